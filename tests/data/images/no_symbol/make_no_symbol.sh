#!/bin/bash
# Draws the pictures that hold no Micro QR symbol, for the reader's
# false-positive test: full-size QR Codes and other symbologies by zint, pages
# of text and lines, photo-like clutter, uniform and binary noise, all with
# fixed seeds. Run it here; it rewrites the PNG files next to it.
set -euo pipefail
cd "$(dirname "$0")"
z() { zint "$@"; }
z -b 58 --vers=1 -d "HELLO" --scale=4 -o qr_v1.png
z -b 58 --vers=3 -d "https://example.org/a/longer/path?q=1" --scale=3 -o qr_v3.png
z -b 58 --vers=7 --secure=4 -d "The quick brown fox jumps over the lazy dog 0123456789" --scale=2 -o qr_v7.png
z -b 58 -d "01234" --scale=1 -o qr_scale1.png
z -b 20 -d "Code 128 sample 42" --scale=2 -o code128.png
z -b 71 -d "Data Matrix sample" --scale=6 -o datamatrix.png
z -b 71 -d "DM" --scale=3 -o datamatrix_small.png
z -b 92 -d "Aztec sample text" --scale=5 -o aztec.png
z -b 57 -d "MaxiCode sample" --scale=2 -o maxicode.png
z -b 55 -d "PDF417 sample text" --scale=2 -o pdf417.png
z -b 13 -d "501234567890" --scale=3 -o ean13.png
z -b 128 -d "Aztec runes 7" --scale=4 -o aztec_runes.png 2>/dev/null || true
z -b 145 -d "rMQR sample" --scale=4 -o rmqr.png 2>/dev/null || true
convert -size 640x480 xc:white -font DejaVu-Sans -pointsize 18 -fill black \
    -annotate +20+40 "Lorem ipsum dolor sit amet, consectetur adipiscing elit," \
    -annotate +20+70 "sed do eiusmod tempor incididunt ut labore et dolore magna." \
    -annotate +20+100 "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ [] {} ## @@ %%" \
    -annotate +20+130 "Ut enim ad minim veniam, quis nostrud exercitation ullamco." \
    -pointsize 40 -annotate +20+220 "LARGE TYPE ■ □ ▪ ▫" \
    -pointsize 10 -annotate +20+260 "small print small print small print small print small print" \
    text_page.png
convert -size 600x400 xc:white -stroke black -strokewidth 3 \
    -draw "line 20,20 580,20" -draw "line 20,60 580,60" -draw "line 20,20 20,380" \
    -draw "rectangle 100,100 160,160" -draw "rectangle 112,112 148,148" \
    -fill black -draw "rectangle 122,122 138,138" -fill none \
    -draw "rectangle 300,100 400,200" -draw "circle 480,300 520,300" \
    -draw "line 20,380 580,100" lines_boxes.png
convert -size 320x240 -seed 7 plasma:fractal -colorspace Gray clutter_plasma.png
convert -size 320x240 -seed 11 plasma:fractal -colorspace Gray -threshold 50% clutter_binary.png
convert -size 320x240 xc:gray50 uniform_grey.png
convert -size 320x240 xc:white uniform_white.png
convert -size 320x240 xc:black uniform_black.png
convert -size 320x240 -seed 3 xc:gray50 +noise Random -colorspace Gray noise_grey.png
convert -size 320x240 -seed 5 xc:gray50 +noise Random -colorspace Gray -threshold 50% -type bilevel noise_binary.png
convert -size 160x120 -seed 9 xc:gray50 +noise Random -colorspace Gray -threshold 50% \
    -scale 400% -type bilevel noise_blocks.png
convert -size 640x480 pattern:checkerboard -colorspace Gray checkerboard.png
convert qr_v3.png -negate qr_v3_negated.png
convert datamatrix.png -negate -flop datamatrix_negated_mirrored.png
for f in *.png; do convert "$f" -strip "$f"; done
