#!/usr/bin/env bash
# The desktop clipboard for real: starts a private Xvfb server, then moves text
# and bitmaps through glimko and glimsa over the X11 clipboard in both
# directions and checks what xclip itself sees there.
# Usage: desktop_clipboard_test.sh <glimko> <glimsa>. Exit 77 (skipped) without Xvfb or xclip.
set -u

GLIMKO=$(realpath "$1")
GLIMSA=$(realpath "$2")
IMAGES=$(cd "$(dirname "$0")/../data/images" && pwd)

for tool in Xvfb xclip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed; the X11 clipboard cannot be tested here"
        exit 77
    fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/glim-desktop-test.XXXXXX")
XVFB_PID=
cleanup() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# A free display from :90 up; -displayfd tells when the server is ready.
DISPLAY_NUMBER=
for n in $(seq 90 139); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
        continue
    fi
    : >"$WORK/displayfd"
    Xvfb ":$n" -nolisten tcp -screen 0 320x240x24 -displayfd 3 3>"$WORK/displayfd" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    # Ready (it wrote the number), gone (the display was taken), or still
    # starting after 30 s, which ends the search.
    for _ in $(seq 1 300); do
        if grep -q '[0-9]' "$WORK/displayfd" || ! kill -0 "$XVFB_PID" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    if grep -q '[0-9]' "$WORK/displayfd"; then
        DISPLAY_NUMBER=$n
        break
    fi
    still_starting=no
    kill -0 "$XVFB_PID" 2>/dev/null && still_starting=yes
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
    [ "$still_starting" = yes ] && break
done
if [ -z "$DISPLAY_NUMBER" ]; then
    echo "SKIP: no Xvfb server could be started (displays from :90 up)"
    cat "$WORK/xvfb.log" 2>/dev/null
    exit 77
fi

# The desktop clipboard is used only without a forced folder and without Wayland.
unset GLIM_CLIPBOARD_DIR WAYLAND_DISPLAY
export DISPLAY=":$DISPLAY_NUMBER"
cd "$WORK" || exit 1

FAILURES=0
fail() {
    echo "FAIL: $*"
    FAILURES=$((FAILURES + 1))
}

# Runs glimko and expects its success line and exit status 0.
write_symbol() {
    local output
    output=$("$GLIMKO" "$@")
    local status=$?
    if [ "$status" -ne 0 ] || ! printf '%s' "$output" | grep -q '^    success!!$'; then
        fail "glimko $* (exit $status): $(printf '%s' "$output" | tail -n 2 | tr '\n' ' ')"
    fi
}

# Runs glimsa and expects the exit status and standard output given.
expect_read() {
    local expected_status=$1 expected_output=$2
    shift 2
    local output
    output=$("$GLIMSA" "$@")
    local status=$?
    if [ "$status" -ne "$expected_status" ] || [ "$output" != "$expected_output" ]; then
        fail "glimsa $*: exit $status, output '$output'; wanted exit $expected_status, '$expected_output'"
    fi
}

clipboard_targets() { xclip -selection clipboard -o -t TARGETS 2>/dev/null; }

# xclip -i exits before its serving copy has claimed the selection: it forks
# with the claim still in its output buffer, and the copy sends it only when it
# first waits for a request. Until then the previous owner answers every read.
# So after each change of the clipboard (by xclip here, or by glimko and glimsa
# through it) the test waits until the clipboard serves the bytes of file $2
# as target $1, and only then looks at it; false when it never does.
await_clipboard() {
    local target=$1 expected=$2
    for _ in $(seq 1 200); do
        if xclip -selection clipboard -o -t "$target" 2>/dev/null | cmp -s - "$expected"; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# Puts the bytes of file $2 on the clipboard as target $1, as another program would.
copy_to_clipboard() {
    xclip -selection clipboard -i -t "$1" <"$2" >/dev/null 2>&1
    await_clipboard "$1" "$2" || fail "xclip's copy of $2 as $1 never reached the clipboard"
}

# The same picture by a decoder of our own choosing: raw RGB from ImageMagick when it is there.
same_picture() {
    if ! cmp -s "$1" "$2"; then
        return 1
    fi
    if command -v convert >/dev/null 2>&1; then
        convert "$1" rgb:"$WORK/a.rgb" && convert "$2" rgb:"$WORK/b.rgb" && cmp -s "$WORK/a.rgb" "$WORK/b.rgb"
    fi
}

# xclip's serving copies keep their output open: it goes to /dev/null, not to CTest.

# 1. Text copied by another program becomes the writer's data (@cb in).
printf 'Vesk 01234' >vesk.txt
copy_to_clipboard text/plain vesk.txt
write_symbol 4 5 @cb from_text.bmp
expect_read 0 'Vesk 01234' from_text.bmp

# 2. The writer's bitmap on the clipboard (@cb out) is a BMP that xclip hands
#    out byte for byte as the writer's own file, at every depth (6-pixel modules).
for depth in 24 8 4 1; do
    write_symbol 0 0 '*01234' "file$depth.bmp/$depth" 6
    write_symbol 0 0 '*01234' "@cb/$depth" 6
    if ! await_clipboard image/bmp "file$depth.bmp"; then
        fail "depth $depth: the clipboard never serves the writer's BMP"
    fi
    if ! clipboard_targets | grep -qx 'image/bmp'; then
        fail "depth $depth: the clipboard does not offer image/bmp: $(clipboard_targets | tr '\n' ' ')"
    fi
    xclip -selection clipboard -o -t image/bmp >"clip$depth.bmp"
    if ! same_picture "clip$depth.bmp" "file$depth.bmp"; then
        fail "depth $depth: the clipboard's BMP is not the writer's picture"
    fi
    expect_read 0 '01234' "clip$depth.bmp"
done

# 3. A BMP copied by another program is read from the clipboard (@cb in).
copy_to_clipboard image/bmp from_text.bmp
expect_read 0 'Vesk 01234' @cb

# 4. The reader's text goes to the clipboard (@cb out), without a NUL.
expect_read 0 '01234' file24.bmp @cb
printf '01234' >digits.txt
if ! await_clipboard text/plain digits.txt; then
    fail "the clipboard's text after glimsa file24.bmp @cb is not 01234: $(xclip -selection clipboard -o -t text/plain | od -An -c)"
fi

# 4b. A text holding a NUL byte ("A\0B", drawn by segno) reaches the
#     clipboard whole: the NUL is one of its bytes, not its end.
"$GLIMSA" "$IMAGES/nul_inside.png" @cb >/dev/null
printf 'A\000B' >nul.txt
if ! await_clipboard text/plain nul.txt; then
    fail "the clipboard's text after glimsa nul_inside.png @cb is not A NUL B: $(xclip -selection clipboard -o -t text/plain | od -An -c)"
fi

# 5. Text in and bitmap out in one run of the writer.
printf 'MICRO QR' >micro.txt
copy_to_clipboard text/plain micro.txt
write_symbol 1 5 '*MICRO QR' micro.bmp/8
write_symbol 1 5 @cb @cb/8
await_clipboard image/bmp micro.bmp || fail "the writer's bitmap of the clipboard's text never reached the clipboard"
xclip -selection clipboard -o -t image/bmp >both.bmp
expect_read 0 'MICRO QR' both.bmp
expect_read 0 'MICRO QR' @cb

# 6. A picture offered only as image/png is read as that PNG file (glimko's
#    own PNG here); one that ends after its signature is too short (122); a
#    GIF is no bitmap (131).
write_symbol 1 5 '*PNG ONLY' only.png
copy_to_clipboard image/png only.png
expect_read 0 'PNG ONLY' @cb
printf '\211PNG\r\n\032\n' >only.png
copy_to_clipboard image/png only.png
expect_read 122 '?E122' @cb
printf 'GIF89a' >only.gif
copy_to_clipboard image/gif only.gif
expect_read 131 '?E131' @cb

# 7. A failed read puts its three digits on the clipboard.
expect_read 121 '?E121' missing.bmp @cb
printf '121' >status.txt
if ! await_clipboard text/plain status.txt; then
    fail "the clipboard does not hold 121 after glimsa missing.bmp @cb"
fi

if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES desktop clipboard check(s) failed on $DISPLAY"
    exit 1
fi
echo "desktop clipboard: all checks passed on $DISPLAY"
