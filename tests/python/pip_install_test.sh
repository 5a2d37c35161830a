#!/usr/bin/env bash
# The pip route, offline: a virtual environment over the system's packages,
# `pip install --no-build-isolation --no-index` of the repository root, then a
# round trip through the installed module, run from outside the sources.
# Usage: pip_install_test.sh PYTHON SOURCE_DIR WORK_DIR
set -euo pipefail
python=$1
source_dir=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
"$python" -m venv --system-site-packages "$work/venv"
# A copy of the sources, so that the build folders setuptools makes in the
# tree stay inside this test's folder.
mkdir "$work/src"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/src" -xf -
(cd "$work/src" && "$work/venv/bin/pip" install -q --no-build-isolation --no-index .)
cd "$work"
"$work/venv/bin/python" - <<'PY'
import glim, os
assert os.path.dirname(glim.__file__).startswith(os.path.abspath("venv")), glim.__file__
assert os.path.exists(os.path.join(os.path.dirname(glim.__file__), "__init__.pyi"))
symbol = glim.encode("HELLO WORLD")
result = glim.read(symbol.to_bmp())
assert (result.text, result.format) == ("HELLO WORLD", symbol.format), result
print("pip route: glim", symbol.format, "read back from", glim.__file__)
PY
