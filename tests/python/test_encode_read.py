"""encode -> picture -> read round trips over every format and mode, the
symbol's matrix against its picture, the auto format, and the writer's errors."""

import io

import numpy as np
import pytest
from PIL import Image

import glim
from glim import _glim
from conftest import MODE_TEXTS

needs_png = pytest.mark.skipif(
    not (_glim.has_feature("png_output") and _glim.has_feature("picture_formats")),
    reason="this build neither writes nor reads PNG (image formats not merged)",
)
needs_kanji_text = pytest.mark.skipif(
    not _glim.has_feature("kanji_text"),
    reason="the reader's text does not convert kanji segments yet (glimsa --json text rule not merged)",
)

CASES = [(mode, fmt) for mode, (_, formats) in MODE_TEXTS.items() for fmt in formats]


def data_bytes(data, mode):
    if isinstance(data, bytes):
        return data
    return data.encode("cp932" if mode == "kanji" else "utf-8")


@pytest.mark.parametrize("mode,format_name", CASES)
def test_round_trip_through_bmp(mode, format_name):
    data, _ = MODE_TEXTS[mode]
    symbol = glim.encode(data, mode, format_name)
    assert symbol.format == format_name
    assert symbol.size == 2 * symbol.version + 9
    assert symbol.level == (None if format_name == "M1" else format_name[-1])
    # Sizes the slice loop reads at every depth: 1-bit pictures of small
    # modules are left to the reader's own tests.
    for module, depth in ((8, 1), (4, 4), (5, 8), (4, 24), (11, 24)):
        result = glim.read(symbol.to_bmp(module=module, depth=depth))
        assert result is not None, (module, depth)
        assert (result.bytes, result.format, result.status) == (data_bytes(data, mode), format_name, 0)
        if mode != "kanji" and isinstance(data, str):
            assert result.text == data


@needs_png
@pytest.mark.parametrize("mode,format_name", CASES)
def test_round_trip_through_png(mode, format_name):
    data, _ = MODE_TEXTS[mode]
    symbol = glim.encode(data, mode, format_name)
    for module, depth in ((8, 1), (4, 4), (4, 8), (4, 24)):
        png = symbol.to_png(module=module, depth=depth)
        assert png.startswith(b"\x89PNG")
        bmp = symbol.to_bmp(module=module, depth=depth)
        bmp_pixels = np.asarray(Image.open(io.BytesIO(bmp)).convert("RGB"))
        assert np.array_equal(np.asarray(Image.open(io.BytesIO(png)).convert("RGB")), bmp_pixels)
        assert glim.read(png).bytes == data_bytes(data, mode)


@needs_png
def test_plain_pictures_hold_only_the_symbol_in_its_quiet_zone():
    symbol = glim.encode("HELLO", format="M2-L", plain=True)
    pixels = np.asarray(Image.open(io.BytesIO(symbol.to_png(module=4))).convert("L"))
    side = (symbol.size + 8) * 4
    assert pixels.shape == (side, side)
    dark = pixels[16:-16:4, 16:-16:4] < 128
    assert np.array_equal(dark, symbol.matrix)
    assert glim.read(symbol.to_bmp()).text == "HELLO"
    assert b"<svg" in symbol.to_svg()


@needs_kanji_text
def test_kanji_text_reads_back_as_str():
    assert glim.read(glim.encode("漢字", "kanji").to_bmp()).text == "漢字"
    mixed, _ = MODE_TEXTS["mixed"]
    assert glim.read(glim.encode(mixed, "mixed").to_bmp()).text == "AB漢01234"


def test_matrix_is_the_drawn_symbol():
    symbol = glim.encode("HELLO WORLD", "alphanumeric", "M3-M")
    matrix = symbol.matrix
    assert matrix.dtype == np.bool_ and matrix.shape == (15, 15)
    with pytest.raises(ValueError):
        matrix[0, 0] = False
    # The finder: a dark ring of 7 x 7, a light ring, a dark 3 x 3 core.
    assert matrix[0, :7].all() and matrix[:7, 0].all() and not matrix[1, 1:6].any()
    assert matrix[2:5, 2:5].all()
    # Each module's centre pixel in the BMP (4 px a module behind a 4-module
    # quiet zone), rows counted from the top.
    pixels = np.asarray(Image.open(io.BytesIO(symbol.to_bmp(module=4))).convert("L"))
    centres = pixels[18 : 18 + 15 * 4 : 4, 18 : 18 + 15 * 4 : 4]
    assert np.array_equal(centres < 128, matrix)
    assert 0 <= symbol.mask <= 3


@pytest.mark.parametrize(
    "data,mode,expected",
    [
        ("12345", "numeric", "M1"),
        ("12345", "auto", "M1"),
        ("HELLO WORLD", "alphanumeric", "M3-M"),
        ("HELLO WORLD", "auto", "M3-M"),
        ("1" * 21, "numeric", "M3-L"),
        ("a" * 9, "byte", "M3-L"),
        ("a" * 10, "byte", "M4-M"),
        ("a" * 15, "byte", "M4-L"),
        ("漢字", "kanji", "M3-M"),
    ],
)
def test_auto_format_is_the_smallest_at_its_highest_level(data, mode, expected):
    symbol = glim.encode(data, mode)
    assert symbol.format == expected
    assert glim.read(symbol.to_bmp()).bytes == data_bytes(data, mode)


@pytest.mark.parametrize(
    "call,kind,status",
    [
        (lambda: glim.encode("1" * 6, "numeric", "M1"), glim.DataTooLong, 3),
        (lambda: glim.encode("a" * 16, "byte"), glim.DataTooLong, 3),
        (lambda: glim.encode("12a", "numeric"), glim.WriteError, 4),
        (lambda: glim.encode("ab", "byte", "M1"), glim.WriteError, 4),
        (lambda: glim.encode(b"a\0b", "byte"), glim.WriteError, 4),
        (lambda: glim.encode("😀", "kanji"), glim.WriteError, 4),
        (lambda: glim.encode("1").to_bmp(module=2), glim.WriteError, 15),
        (lambda: glim.encode("1").to_bmp(module=23), glim.WriteError, 15),
        (lambda: glim.encode("1").to_bmp(depth=16), glim.WriteError, 14),
        # Far out of range: the writer's status, never the binding's TypeError.
        (lambda: glim.encode("1").to_bmp(module=2**40), glim.WriteError, 15),
        (lambda: glim.encode("1").to_bmp(module=-(2**70)), glim.WriteError, 15),
        (lambda: glim.encode("1").to_bmp(depth=2**64 + 24), glim.WriteError, 14),
        (lambda: glim.encode("1").to_bmp(module=65540), glim.WriteError, 15),
    ],
)
def test_writer_errors_carry_the_writers_status_and_english_text(call, kind, status):
    with pytest.raises(kind) as caught:
        call()
    error = caught.value
    assert isinstance(error, ValueError)
    assert error.status == status
    assert error.message.endswith(_glim.write_message(status))
    assert str(error) == f"{error.message} (status {status})"
    assert "unknown status" not in error.message


@pytest.mark.parametrize(
    "kwargs,status,named",
    [
        ({"mode": "decimal"}, 1, "'decimal'"),
        ({"format": "M5"}, 2, "'M5'"),
        ({"format": "m4-q", "mode": "NUMERIC"}, None, None),
    ],
)
def test_mode_and_format_names(kwargs, status, named):
    if status is None:
        assert glim.encode("1", **kwargs).format == "M4-Q"
        return
    with pytest.raises(glim.WriteError) as caught:
        glim.encode("1", **kwargs)
    assert caught.value.status == status and named in str(caught.value)


# Kana, and kanji of JIS level 1: each has one code page 932 code, so that it
# comes back as it went.
JAPANESE = (
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    "がぎぐげござじずぜぞだでどばびぶべぼぱぴぷぺぽゃゅょっ"
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
    "ガギグゲゴザジズゼゾダデドバビブベボパピプペポャュョッー"
    "日本語漢字東京大阪山川田中林森花鳥風月雨雪空海島国人名前時間年週曜朝昼夜今先後上下左右北南西"
    "金銀銅鉄石水火木土天気電車駅道町村市県都府会社学校生読書話聞見行来出入食飲買売安高新古長短白黒"
)
ASCII = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -./:"


def test_a_thousand_random_japanese_texts_come_back_as_they_went():
    """str in, str out: kanji mode for Japanese alone, auto for Japanese
    mixed with ASCII, through the picture and the reader."""
    rng = np.random.default_rng(24)
    done = kanji_mode = 0
    while done < 1000:
        kanji_only = rng.integers(3) == 0
        length = int(rng.integers(1, 8))
        text = "".join(
            ASCII[rng.integers(len(ASCII))] if not kanji_only and rng.integers(3) == 0
            else JAPANESE[rng.integers(len(JAPANESE))]
            for _ in range(length)
        )
        try:
            symbol = glim.encode(text, "kanji" if kanji_only else "auto")
        except glim.DataTooLong:
            continue  # more than M4 holds: another text
        result = glim.read(symbol.to_bmp(module=3))
        assert result is not None and result.text == text, text
        if kanji_only:
            assert result.bytes == text.encode("cp932")
            kanji_mode += 1
        done += 1
    assert kanji_mode > 200


def test_a_mixed_text_makes_kanji_segments_and_other_scripts_stay_utf8():
    # Five kanji and kana fit M3 as a kanji segment; as UTF-8 they would need 15 bytes.
    assert glim.encode("漢字テスト", "auto").version == 3
    assert glim.read(glim.encode("漢字テスト", "auto").to_bmp()).bytes == "漢字テスト".encode("cp932")
    for text in ("café漢字", "한국어", "ｶﾀｶﾅ"):
        result = glim.read(glim.encode(text, "auto").to_bmp())
        assert (result.text, result.bytes) == (text, text.encode("utf-8"))
    with pytest.raises(glim.WriteError, match="'a' has no kanji mode"):
        glim.encode("漢a", "kanji")
