#!/usr/bin/env bash
# The installed library: `cmake --install` of a build into a fresh prefix
# yields libglim.a (the pipeline's stages and nothing of the platform layer or
# the front ends), the headers, the CMake package and glim.pc; examples/
# builds against the package alone, warnings as errors, and each example
# exits 0; one example also builds by hand from `pkg-config --cflags --libs`.
# Usage: library_package_test.sh <build dir> <source dir> <C++ compiler>
set -u

BUILD=$1
SOURCE=$2
CXX=$3

PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/glim-package-test.XXXXXX")
trap 'rm -rf "$PREFIX"' EXIT

FAILURES=0
fail() {
    echo "FAIL: $*"
    FAILURES=$((FAILURES + 1))
}

if ! cmake --install "$BUILD" --prefix "$PREFIX" >"$PREFIX/install.log" 2>&1; then
    cat "$PREFIX/install.log"
    echo "FAIL: cmake --install $BUILD --prefix $PREFIX"
    exit 1
fi

archive=$(find "$PREFIX" -name libglim.a | head -n 1)
pc_file=$(find "$PREFIX" -name glim.pc | head -n 1)
[ -n "$archive" ] || fail "libglim.a is not installed"
[ -n "$pc_file" ] || fail "glim.pc is not installed"
for header in glim.h encode.h read.h status.h bitmap.h; do
    [ -f "$PREFIX/include/glim/$header" ] || fail "include/glim/$header is not installed"
done
for file in glimConfig.cmake glimConfigVersion.cmake glimTargets.cmake; do
    [ -n "$(find "$PREFIX" -path "*/cmake/glim/$file")" ] || fail "cmake/glim/$file is not installed"
done
if [ -n "$archive" ]; then
    objects=$(ar t "$archive")
    for object in clipboard console command_line result_report data_input console_picture main; do
        if grep -q "^$object" <<<"$objects"; then
            fail "libglim.a holds $object, which is not part of the library"
        fi
    done
fi

# The examples see the install prefix only: a header that reached into src/
# would not be found.
cp -r "$SOURCE/examples" "$PREFIX/examples"
cd "$PREFIX" || exit 1
if ! cmake -S examples -B examples-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Wshadow -Werror" >examples.log 2>&1 ||
    ! cmake --build examples-build >>examples.log 2>&1; then
    cat examples.log
    fail "examples/ does not build against the installed package"
else
    text='glim 01234 ABC'
    examples-build/write_bmp "$text" sym.bmp >/dev/null || fail "write_bmp exits $?"
    output=$(examples-build/read_file sym.bmp 2>/dev/null)
    status=$?
    [ "$status" -eq 0 ] || fail "read_file exits $status"
    [ "$output" = "$text" ] || fail "read_file read '$output' from write_bmp's symbol, not '$text'"
    # The library's file is glimko's plain file (the library draws the plain
    # symbol by default), and the installed glimsa reads it.
    "$PREFIX/bin/glimko" --plain 4 5 "*$text" glimko.bmp 6 >/dev/null
    cmp -s sym.bmp glimko.bmp || fail "write_bmp's file differs from glimko's for the same settings"
    output=$("$PREFIX/bin/glimsa" sym.bmp)
    [ "$output" = "$text" ] || fail "glimsa read '$output' from write_bmp's symbol, not '$text'"
    examples-build/round_trip >round_trip.log || { cat round_trip.log; fail "round_trip exits non-zero"; }
fi

if command -v pkg-config >/dev/null 2>&1; then
    export PKG_CONFIG_PATH
    PKG_CONFIG_PATH=$(dirname "$pc_file")
    flags=$(pkg-config --cflags --libs glim) || fail "pkg-config does not know glim"
    # shellcheck disable=SC2086 # the flags are words
    if "$CXX" -std=c++20 -Wall -Wextra -Werror examples/round_trip.cpp $flags -o round_trip_pc; then
        ./round_trip_pc >/dev/null || fail "round_trip built through pkg-config exits non-zero"
    else
        fail "round_trip does not build with: $flags"
    fi
else
    echo "pkg-config is not installed: the build through glim.pc is skipped"
fi

if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES library package check(s) failed"
    exit 1
fi
echo "library package: libglim.a, headers, CMake package and glim.pc; examples built and run"
