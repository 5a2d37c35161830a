#!/usr/bin/env bash
# The build keeps the programs on the public face: a program linked as they
# are (glim::glim and apps/common) builds with <glim/...>, and the same
# program fails to compile the moment it includes a stage's header.
# Usage: face_boundary_test.sh <build dir>
set -u
BUILD=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$BUILD" --target face_probe >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: a program on the public face does not build"
    exit 1
fi
if cmake --build "$BUILD" --target face_stage_probe >"$log" 2>&1; then
    echo "FAIL: a program on the public face reached locate/binarize.h"
    exit 1
fi
if ! grep -q "locate/binarize.h: No such file" "$log"; then
    cat "$log"
    echo "FAIL: the probe failed, but not for want of the stage's header"
    exit 1
fi
echo "the public face builds; a stage's header is out of reach"
