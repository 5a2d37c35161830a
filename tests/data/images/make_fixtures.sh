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

# ---- formats/: one small picture per format and layout the reader takes ----
# From formats/symbol.bmp (glimko 2 5 '*glimsa reads' symbol.bmp 4), each
# written by a real tool: ImageMagick, Pillow (Debian's python3-pil), cwebp,
# or make_bmp_variants.py for the BMP layouts converters do not write on
# demand. The reading-table test reads each back as "glimsa reads".
cd formats
S=symbol.bmp
PY=/usr/bin/python3
# PNG: every colour type and bit depth, tRNS, alpha, interlacing.
$C $S -colorspace Gray -depth 2 -define png:color-type=0 -define png:bit-depth=2 png_grey2.png
$C $S -colorspace Gray -depth 4 -define png:color-type=0 -define png:bit-depth=4 png_grey4.png
$C $S -colorspace Gray -depth 16 -define png:color-type=0 -define png:bit-depth=16 png_grey16.png
$C $S -colorspace Gray -alpha on -depth 16 -define png:color-type=4 -define png:bit-depth=16 png_greyalpha16.png
$C $S -depth 16 PNG48:png_rgb16.png
$C $S -alpha on -depth 16 PNG64:png_rgba16.png
$C $S -interlace PNG PNG24:png_interlaced.png
$PY - "$S" <<'PILLOW'
import sys
from PIL import Image
rgb = Image.open(sys.argv[1]).convert("RGB")
grey = rgb.convert("L")
grey.point(lambda v: 255 if v > 127 else 0).convert("1", dither=Image.Dither.NONE).save("png_grey1.png")
grey.save("png_grey8.png")
grey.save("png_grey8_trns.png", transparency=255)  # white transparent, composited on white again
# Grey and alpha: the light pixels transparent black, the dark ones opaque.
alpha = grey.point(lambda v: 255 - v)
Image.merge("LA", (Image.new("L", grey.size, 0), alpha)).save("png_greyalpha8.png")
rgb.save("png_rgb8.png")
# RGBA: white transparent, the rest opaque in its own colour.
rgba = rgb.convert("RGBA")
rgba.putalpha(grey.point(lambda v: 0 if v == 255 else 255))
rgba.save("png_rgba8.png")
for bits in (1, 2, 4, 8):
    palette = rgb.quantize(colors=min(2 ** bits, 4), dither=Image.Dither.NONE)
    palette.save(f"png_palette{bits}.png", bits=bits)
palette = rgb.quantize(colors=4, dither=Image.Dither.NONE)
white = [i for i, c in enumerate(zip(*[iter(palette.getpalette()[:12])] * 3)) if c == (255, 255, 255)]
palette.save("png_palette_trns.png", transparency=white[0])
# JPEG: baseline, progressive, greyscale.
rgb.save("jpeg_baseline.jpg", quality=90)
rgb.save("jpeg_progressive.jpg", quality=90, progressive=True)
grey.save("jpeg_grey.jpg", quality=90)
# PGM and PPM, binary.
grey.save("pnm_p5.pgm")
rgb.save("pnm_p6.ppm")
PILLOW
# WebP: lossy, lossless, lossless with alpha.
cwebp -quiet -q 90 png_rgb8.png -o webp_lossy.webp
cwebp -quiet -lossless png_rgb8.png -o webp_lossless.webp
cwebp -quiet -lossless -exact png_rgba8.png -o webp_alpha.webp
# PGM and PPM as text, and 16-bit samples.
$C $S -colorspace Gray -compress none pnm_p2.pgm
$C $S -compress none pnm_p3.ppm
$C $S -colorspace Gray -depth 16 pnm_p5_16.pgm
# BMP: RLE8, 5-6-5 bit fields, 32-bit bit fields with alpha (V5), core header.
$C $S -type Palette -compress RLE BMP3:bmp_rle8.bmp
$C $S -define bmp:subtype=RGB565 bmp_565.bmp
$C png_rgba8.png BMP:bmp_argb.bmp
$C $S BMP2:bmp_core.bmp
$PY ../make_bmp_variants.py "$S" .
