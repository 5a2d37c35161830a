#!/usr/bin/env bash
# Installation: `cmake --install` of a build into a fresh prefix yields both
# programs in bin/ and both manual pages in share/man/man1; the installed
# programs run, and `man -l` renders each page without a warning.
# Usage: install_test.sh <build dir>. Exit 77 (skipped) without man.
set -u

BUILD=$1
if ! command -v man >/dev/null 2>&1; then
    echo "SKIP: man is not installed; the manual pages cannot be rendered here"
    exit 77
fi

PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/glim-install-test.XXXXXX")
trap 'rm -rf "$PREFIX"' EXIT

FAILURES=0
fail() {
    echo "FAIL: $*"
    FAILURES=$((FAILURES + 1))
}

if ! cmake --install "$BUILD" --prefix "$PREFIX" >"$PREFIX/install.log" 2>&1; then
    cat "$PREFIX/install.log"
    fail "cmake --install $BUILD --prefix $PREFIX"
fi

for program in glimko glimsa; do
    [ -x "$PREFIX/bin/$program" ] || fail "bin/$program is not installed"
done

# The installed programs work together, away from the build tree.
cd "$PREFIX" || exit 1
export GLIM_CLIPBOARD_DIR="$PREFIX/clipboard"
"$PREFIX/bin/glimko" 0 0 '*01234' sym.bmp >/dev/null
output=$("$PREFIX/bin/glimsa" sym.bmp)
[ "$output" = "01234" ] || fail "the installed glimsa read '$output' from the installed glimko's symbol, not 01234"

# The pages are UTF-8 (their status tables hold the Japanese messages), so they
# are rendered under a UTF-8 locale.
for page in glimko glimsa; do
    file="$PREFIX/share/man/man1/$page.1"
    if [ ! -f "$file" ]; then
        fail "share/man/man1/$page.1 is not installed"
        continue
    fi
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" >"$PREFIX/$page.txt" 2>"$PREFIX/$page.err"
    status=$?
    if [ "$status" -ne 0 ] || [ -s "$PREFIX/$page.err" ]; then
        fail "man -l $page.1 (exit $status) warns: $(head -n 5 "$PREFIX/$page.err")"
    fi
    for heading in NAME SYNOPSIS 'EXIT STATUS' 'STATUS CODES' CLIPBOARD EXAMPLES; do
        grep -q "^$heading" "$PREFIX/$page.txt" || fail "$page.1 renders without its $heading section"
    done
    grep -q '131:クリップボードアクセス不可' "$PREFIX/$page.txt" || fail "$page.1 renders without the Japanese message of 131"
done

if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES installation check(s) failed"
    exit 1
fi
echo "installation: both programs and both manual pages, rendered without warnings"
