#!/bin/sh
# Regenerates the bitmaps of this folder from the three PPM pictures with
# Debian's ImageMagick 6 (/usr/bin/convert). The image acquisition tests load
# each bitmap and compare it with the darkness of its PPM picture.
#   *_40.bmp   BITMAPINFOHEADER (BMP3)
#   *_108.bmp  V4 header (no rendering intent)
#   *_124.bmp  V5 header (ImageMagick's default with a rendering intent)
#   grey8_rle.bmp  the same 8-bit picture compressed with RLE8
set -e
cd "$(dirname "$0")"
C=/usr/bin/convert
for header in 40 108 124; do
    case $header in
        40) out=BMP3: intent=Perceptual ;;
        108) out=BMP: intent=Undefined ;;
        124) out=BMP: intent=Perceptual ;;
    esac
    $C mono.ppm -type Bilevel -intent $intent "${out}mono1_$header.bmp"
    $C colour.ppm -type Palette -intent $intent "${out}colour4_$header.bmp"
    $C grey.ppm -type Palette -compress None -intent $intent "${out}grey8_$header.bmp"
    $C colour.ppm -type TrueColor -intent $intent "${out}colour24_$header.bmp"
done
$C grey.ppm -type Palette -compress RLE BMP3:grey8_rle.bmp
