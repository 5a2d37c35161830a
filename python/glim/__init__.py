"""Micro QR Code symbols: write them from a text, read them from an image.

glim is the Python face of the glim C++ library, the core of the glimko
writer and the glimsa reader.

Writing::

    >>> import glim
    >>> symbol = glim.encode("HELLO WORLD")
    >>> symbol.format, symbol.size
    ('M3-M', 15)
    >>> bmp = symbol.to_bmp(module=4)           # the bytes of a BMP file

Reading::

    >>> result = glim.read(bmp)                 # a path, file bytes, an array or a Pillow image
    >>> result.text, result.format, result.corrected
    ('HELLO WORLD', 'M3-M', 0)

``read`` returns None when the image holds no symbol it can read, and raises
ImageError (naming the file) when the image cannot be loaded at all.
``read_outcome`` returns the outcome either way, with the reader's status.
Reads release the GIL, so threads read in parallel; ``read_many`` does that
over a pool of threads and gives an outcome for every image.

Texts are str in and out: kanji mode takes a str's characters as Shift_JIS
(code page 932) pairs, and the mixed modes make kanji segments of them, as
glimko does under a UTF-8 locale; a read's text is the one glimsa prints
there, by the same converter of the C library.
"""

from __future__ import annotations

import concurrent.futures
import dataclasses
import os
import sys
from typing import Iterable, Optional, Union

import numpy as np

from glim import _glim

__all__ = [
    "encode",
    "read",
    "read_outcome",
    "read_all",
    "read_many",
    "grade",
    "Grade",
    "Symbol",
    "Result",
    "WriteError",
    "DataTooLong",
    "ImageError",
    "MODES",
    "FORMATS",
    "PASSES",
    "MAX_WIDTH",
    "MAX_HEIGHT",
    "MAX_SIDE",
]

#: The data modes of ``encode``: "mixed" splits the text into numeric,
#: alphanumeric, byte and kanji segments by the writer's run rules (glimko's
#: mode 4); "auto" takes the split of the shortest bit stream, so that with
#: format "auto" the symbol is the smallest there is.
MODES = ("numeric", "alphanumeric", "byte", "kanji", "mixed", "auto")

#: The symbol formats (version and error correction level) of ``encode``;
#: "auto" is the smallest that holds the data, at its highest level.
FORMATS = ("M1", "M2-L", "M2-M", "M3-L", "M3-M", "M4-L", "M4-M", "M4-Q", "auto")

#: The reads of ``read``: "all" the threshold slices and, when every slice
#: fails, the second chances (holes closed, mirrored, inverted, dark areas,
#: small modules, perspective, bands);
#: "slices" the threshold slices alone.
PASSES = ("all", "slices")

#: The largest image the reader reads in one piece, in pixels. Larger ones,
#: up to MAX_SIDE pixels a side, are read reduced to this size by area
#: averaging, then, when that fails, at full resolution in overlapping
#: windows of this size.
MAX_WIDTH = _glim.MAX_WIDTH
MAX_HEIGHT = _glim.MAX_HEIGHT
#: The longest side of an image the reader takes at all, in pixels.
MAX_SIDE = _glim.MAX_SIDE

# The writer's and the reader's codes that the module raises on.
_DATA_TOO_LONG = 3
_MODE_INVALID = 1
_FORMAT_INVALID = 2
_DATA_INVALID = 4
_MASK_INVALID = 5
_QUIET_ZONE_INVALID = 16
_FIRST_IMAGE_STATUS = 41  # below: no symbol read; from here on: the image is unusable

_LEVELS = {0: "L", 1: "M", 2: "Q"}
_OUTPUTS = {"bmp": 0, "png": 1, "svg": 2, "eps": 3, "pdf": 4}


class _StatusError:
    """The English text and status code both error classes carry."""

    def __init__(self, message: str, status: int):
        super().__init__(message, status)
        self.message = message
        self.status = status

    def __str__(self) -> str:
        return f"{self.message} (status {self.status})"


class WriteError(_StatusError, ValueError):
    """The writer refused the data or the drawing settings.

    ``status`` is the writer's status code (glimko's), ``message`` its
    English text.
    """


class DataTooLong(WriteError):
    """The data does not fit the format asked for, or any format (status 3)."""


class ImageError(_StatusError, Exception):
    """The image could not be loaded or is outside the reader's limits.

    ``status`` is the reader's status code (glimsa's ?E code), ``message``
    its English text; ``file`` the path read (None for bytes, arrays and
    pictures), ``cause`` what stood in the way when it is known ("no such
    file", "it is a folder", "no permission to read it", "the file is
    empty"), else None.
    """

    def __init__(self, message: str, status: int, file: Optional[str] = None,
                 cause: Optional[str] = None):
        super().__init__(message, status)
        self.file = file
        self.cause = cause

    def __str__(self) -> str:
        where = f"{self.file}: " if self.file is not None else ""
        why = f": {self.cause}" if self.cause else ""
        return f"{where}{self.message}{why} (status {self.status})"


def _write_error(status: int, detail: str = "") -> WriteError:
    message = _glim.write_message(status)
    if detail:
        message = f"{detail}: {message}"
    kind = DataTooLong if status == _DATA_TOO_LONG else WriteError
    return kind(message, status)


def _format_name(version: int, level: Optional[str]) -> Optional[str]:
    if version == 0:
        return None
    return f"M{version}" if level is None else f"M{version}-{level}"


class Symbol:
    """One Micro QR symbol, as ``encode`` made it. Read-only.

    ``matrix`` is a read-only numpy array of bool, ``[row, column]`` from the
    top-left corner where the finder sits, True for a dark module.
    """

    __slots__ = ("_core", "_matrix", "_plain", "_look")

    def __init__(self, *args, **kwargs):
        raise TypeError("glim.Symbol is made by glim.encode()")

    @classmethod
    def _wrap(cls, core, plain: bool, look: dict) -> "Symbol":
        symbol = object.__new__(cls)
        symbol._core = core
        symbol._plain = plain
        symbol._look = look
        matrix = core.matrix()
        matrix.flags.writeable = False
        symbol._matrix = matrix
        return symbol

    @property
    def matrix(self) -> np.ndarray:
        """size x size bool array, True = dark module (read-only)."""
        return self._matrix

    @property
    def version(self) -> int:
        """1..4 for M1..M4."""
        return self._core.version

    @property
    def level(self) -> Optional[str]:
        """The error correction level "L", "M" or "Q"; None for M1."""
        return _LEVELS.get(self._core.ec_level)

    @property
    def format(self) -> str:
        """The format name, "M1" .. "M4-Q"."""
        return FORMATS[self._core.format]

    @property
    def mask(self) -> int:
        """The data mask the writer chose, 0..3."""
        return self._core.mask

    @property
    def size(self) -> int:
        """Modules on a side: 11, 13, 15 or 17."""
        return self._core.side

    @property
    def plain(self) -> bool:
        """True when the pictures leave out the band and the watermark."""
        return self._plain

    def _render(self, output: str, module: int, depth: int) -> bytes:
        for name, value in (("module", module), ("depth", depth)):
            if isinstance(value, bool) or not isinstance(value, int):
                raise TypeError(f"{name} must be an int, not {type(value).__name__}")
        if output != "bmp" and not _glim.has_feature(f"{output}_output"):
            raise NotImplementedError(f"this build of glim does not write {output.upper()}")
        if self._plain and not _glim.has_feature("plain_output"):
            raise NotImplementedError("this build of glim does not draw plain symbols")
        # A number beyond what the binding's int holds is out of range all
        # the same: -1 lets the writer give its own status, never a TypeError.
        module, depth = (v if 0 <= v <= 0xFFFF else -1 for v in (module, depth))
        look = self._look
        status, data = _glim.render(self._core, _OUTPUTS[output], module, depth, self._plain,
                                    look["border"], look["dark"], look["light"], look["dpi"])
        if status != 0:
            raise _write_error(status)
        return data

    def to_bmp(self, module: int = 4, depth: int = 24) -> bytes:
        """The BMP file of the symbol, byte for byte as glimko writes it.

        ``module`` is the pixels per module side (3..22), ``depth`` the bits
        per pixel (1, 4, 8 or 24; the colours of ``encode`` at 24). Raises
        WriteError (status 15 or 14) for a value outside its range.
        """
        return self._render("bmp", module, depth)

    def to_png(self, module: int = 4, depth: int = 24) -> bytes:
        """The PNG file of the symbol: the pixels of ``to_bmp`` with the same settings
        (RGBA when a colour of ``encode`` is not opaque)."""
        return self._render("png", module, depth)

    def to_svg(self, module: int = 4) -> bytes:
        """The SVG file of the symbol: the picture of ``to_bmp`` in vector form,
        in units of its pixels at ``module`` pixels a module."""
        return self._render("svg", module, 24)

    def to_eps(self, module: int = 4) -> bytes:
        """The EPS file of the symbol: the picture of ``to_svg``, one point a
        pixel (72 / dpi points with a dpi)."""
        return self._render("eps", module, 24)

    def to_pdf(self, module: int = 4) -> bytes:
        """The one-page PDF file of the symbol: the picture of ``to_eps``."""
        return self._render("pdf", module, 24)

    def __repr__(self) -> str:
        plain = ", plain" if self._plain else ""
        return f"<glim.Symbol {self.format} {self.size}x{self.size} mask {self.mask}{plain}>"


def _data_bytes(data: Union[str, bytes, bytearray, memoryview], mode_index: int) -> tuple:
    """The bytes encode takes and the library's mode to encode them in."""
    library_mode = mode_index  # the library's modes in the order of MODES
    if isinstance(data, str):
        # The library's converter, as glimko's under a UTF-8 locale: kanji
        # mode takes Shift_JIS pairs, mixed mode makes kanji segments of them
        # (or keeps UTF-8 in byte mode for a text with characters kanji mode
        # lacks); the other modes take the UTF-8 bytes.
        utf8 = data.encode("utf-8", "surrogatepass")
        status, text, mode, fault = _glim.text_from_utf8(utf8, library_mode)
        if status == _DATA_INVALID:
            character = utf8[fault:].decode("utf-8", "replace")[:1]
            raise WriteError(
                f"{character!r} has no kanji mode (Shift_JIS) code: " + _glim.write_message(status),
                status,
            )
        if status != 0:
            raise _write_error(status)
        return text, mode
    if isinstance(data, (bytes, bytearray, memoryview)):
        return bytes(data), library_mode
    raise TypeError(f"data must be str or bytes, not {type(data).__name__}")


def _choice(name: str, value, choices: tuple, status: int) -> int:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    for index, choice in enumerate(choices):
        if value.lower() == choice.lower():
            return index
    listed = ", ".join(repr(c) for c in choices)
    raise WriteError(f"{name} {value!r} is not one of {listed}", status)


def _colour(name: str, value) -> list:
    """A colour "#rrggbb" or "#rrggbbaa" as [red, green, blue, alpha]."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    digits = value[1:]
    if value[:1] != "#" or len(digits) not in (6, 8) or any(c not in "0123456789abcdefABCDEF" for c in digits):
        raise WriteError(f"{name} {value!r} is not #rrggbb or #rrggbbaa", _FORMAT_INVALID)
    parts = [int(digits[k:k + 2], 16) for k in range(0, len(digits), 2)]
    return parts + [255] * (4 - len(parts))


def _whole(name: str, value, low: int, high: int, status: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise WriteError(f"{name} {value} is not {low} to {high}", status)
    return value


def encode(
    data: Union[str, bytes],
    mode: str = "auto",
    format: str = "auto",
    *,
    plain: bool = True,
    mask: Optional[int] = None,
    border: int = 4,
    dark: str = "#000000",
    light: str = "#ffffff",
    dpi: int = 0,
) -> Symbol:
    """Encodes ``data`` as a Micro QR symbol.

    ``data`` is bytes, or a str: its characters as Shift_JIS in the kanji
    mode; in "mixed" and "auto" the characters kanji mode holds as Shift_JIS,
    so that they make kanji segments, unless the text holds other non-ASCII
    characters (é, 😀), when it stays UTF-8 in one byte segment; UTF-8 in
    every other mode. ``mode`` is one of MODES: "auto" takes the segments of
    the shortest bit stream, "mixed" glimko's mode 4 (its own run rules, or
    the shortest split where those fit no format asked for). ``format`` is
    one of FORMATS; "auto" takes the smallest symbol that holds the data, at
    the highest error correction level of that version.

    The symbol's pictures: ``plain`` (the default) leaves out glimko's band
    and watermark, for any scanner; ``plain=False`` draws glimko's own look.
    ``mask`` (0..3) overrides the writer's choice of data mask, ``border`` is
    the quiet zone in modules (0..100), ``dark`` and ``light`` the colours
    ("#rrggbb" or "#rrggbbaa"; alpha in PNG and SVG), ``dpi`` the resolution
    the files record (0 for none; 1..10000).

    Raises DataTooLong when the data does not fit, WriteError (a ValueError)
    for a mode, format or setting outside its range or a character the mode
    cannot encode, TypeError for an argument of the wrong type.
    """
    mode_index = _choice("mode", mode, MODES, _MODE_INVALID)
    format_index = _choice("format", format, FORMATS, _FORMAT_INVALID)
    if not isinstance(plain, bool):
        raise TypeError(f"plain must be a bool, not {type(plain).__name__}")
    mask_value = -1 if mask is None else _whole("mask", mask, 0, 3, _MASK_INVALID)
    look = {
        "border": _whole("border", border, 0, 100, _QUIET_ZONE_INVALID),
        "dark": _colour("dark", dark),
        "light": _colour("light", light),
        "dpi": 0 if dpi == 0 else _whole("dpi", dpi, 1, 10000, _QUIET_ZONE_INVALID),
    }
    text, library_mode = _data_bytes(data, mode_index)
    library_format = -1 if FORMATS[format_index] == "auto" else format_index
    status, core = _glim.encode(text, library_mode, library_format, mask_value)
    if status != 0:
        raise _write_error(status)
    return Symbol._wrap(core, plain, look)


@dataclasses.dataclass(frozen=True)
class Result:
    """The outcome of one read.

    On success ``status`` is 0 and the rest describe the symbol. From
    ``read_outcome`` a failure has the reader's status and message, an empty
    text, ``pass_name`` None, and the version and level once the format
    information was read (0 and None before).
    """

    #: The reader's status: 0 when the symbol was read, else glimsa's ?E code.
    status: int
    #: The status's English text ("success" for 0).
    message: str
    #: The data as a str, as glimsa prints it under a UTF-8 locale: kanji
    #: segments converted from Shift_JIS, a byte segment as UTF-8 when it is,
    #: else as Shift_JIS when it all is, else each byte that is no UTF-8 as
    #: the character of its value; as glimsa --json gives it.
    text: str
    #: The data bytes as decoded.
    bytes: bytes
    #: 1..4 for M1..M4; 0 when the format information was not read.
    version: int
    #: "L", "M" or "Q"; None for M1 and when not read.
    level: Optional[str]
    #: Codewords the error correction repaired.
    corrected: int
    #: The data's share of the symbol's data capacity, 0..100.
    used_percent: int
    #: The pass that read the symbol: "slices" for the slice loop, else the
    #: second chance's name ("holes", "mirrored", "inverted", "dark areas",
    #: "small modules", "perspective", "bands", "edge", "turned", "format",
    #: "oblique", "finder windows"), as glimsa --json names it;
    #: None on a failure.
    pass_name: Optional[str]
    #: The threshold slice that read it, 0..16 (glimsa --json's "slice");
    #: None on a failure.
    slice: Optional[int] = None
    #: Where the symbol lies: its four corners in the picture's pixels, a
    #: 4 x 2 float array of (x, y), clockwise on the symbol from the
    #: finder's outer corner (anticlockwise on the picture when read
    #: mirrored), (0, 0) the top left corner of the top left pixel; None on
    #: a failure or when the pass that read kept no grid.
    corners: Optional[np.ndarray] = dataclasses.field(default=None, compare=False)
    #: The direction of the symbol's first row, 0..360 degrees clockwise.
    angle: Optional[float] = None
    #: Picture pixels a module, along the first row.
    module_px: Optional[float] = None
    #: Read with the grid transposed (a symbol seen from behind).
    mirrored: bool = False
    #: Read light on dark.
    inverted: bool = False
    #: The data mask, 0..3; None on a failure.
    mask: Optional[int] = None

    @property
    def format(self) -> Optional[str]:
        """The format name, "M1" .. "M4-Q"; None when not read."""
        return _format_name(self.version, self.level)

    def __bool__(self) -> bool:
        return self.status == 0


def _result(outcome: tuple) -> Result:
    status, message, text, data, version, ec_level, corrected, used, pass_name, slice_, place = outcome
    corners, angle, module_px, mirrored, inverted, mask = place or (None, None, None, False, False, None)
    return Result(
        corners=None if corners is None else np.array(corners, dtype=np.float64).reshape(4, 2),
        angle=angle,
        module_px=module_px,
        mirrored=mirrored,
        inverted=inverted,
        mask=mask,
        status=status,
        message=message,
        text=text,
        bytes=data,
        version=version,
        level=_LEVELS.get(ec_level) if version != 0 else None,
        corrected=corrected,
        used_percent=used,
        pass_name=pass_name,
        slice=slice_,
    )


# Pillow modes read as they are, and the layout of their array.
_PILLOW_CHANNELS = {"L": 1, "RGB": 3, "RGBA": 4}


def _pillow_array(image) -> tuple:
    mode = image.mode
    if mode == "1":
        # A 1-bit picture has two values only, as a 1-bit BMP: one slice reads it.
        return np.asarray(image.convert("L")), True
    if mode not in _PILLOW_CHANNELS:
        has_alpha = "A" in image.getbands() or "transparency" in image.info
        image = image.convert("RGBA" if has_alpha else "RGB")
    return np.asarray(image), False


def _read_array(array: np.ndarray, passes: int, two_level: bool = False, every: bool = False):
    if array.dtype != np.uint8:
        raise TypeError(f"an image array must have dtype uint8, not {array.dtype}")
    if array.ndim == 2:
        channels = 1
    elif array.ndim == 3 and array.shape[2] in (3, 4):
        channels = array.shape[2]
    else:
        raise TypeError(
            f"an image array must be H x W grey or H x W x 3 / H x W x 4 RGB(A), not shape {array.shape}"
        )
    read_pixels = _glim.read_all_pixels if every else _glim.read_pixels
    return read_pixels(np.ascontiguousarray(array), channels, two_level, passes)


def _is_pillow_image(image) -> bool:
    pil = sys.modules.get("PIL.Image")
    return pil is not None and isinstance(image, pil.Image)


def _passes_index(passes: str) -> int:
    if not isinstance(passes, str):
        raise TypeError(f"passes must be a str, not {type(passes).__name__}")
    if passes not in PASSES:
        raise ValueError(f"passes {passes!r} is not one of {', '.join(map(repr, PASSES))}")
    return PASSES.index(passes)


def _outcome(image, passes: str, every: bool = False):
    passes_index = _passes_index(passes)
    if isinstance(image, (str, os.PathLike)):
        path = os.fsencode(image)
        if b"\0" in path:
            raise ValueError("embedded null byte in the image path")
        return (_glim.read_all_file if every else _glim.read_file)(path, passes_index)
    if isinstance(image, (bytes, bytearray, memoryview)):
        return (_glim.read_all_bytes if every else _glim.read_bytes)(bytes(image), passes_index)
    if isinstance(image, np.ndarray):
        return _read_array(image, passes_index, every=every)
    if _is_pillow_image(image):
        pixels, two_level = _pillow_array(image)
        return _read_array(pixels, passes_index, two_level, every=every)
    raise TypeError(
        "image must be a path (str or os.PathLike), the bytes of an image file, "
        f"a numpy uint8 array or a Pillow image, not {type(image).__name__}"
    )


def read_outcome(image, *, passes: str = "all") -> Result:
    """Reads ``image`` and returns the outcome whatever it is.

    Takes the same ``image`` as ``read``. The Result's ``status`` is 0 when
    the symbol was read, else the reader's status (as glimsa --json reports
    it) with its English ``message``; it raises only TypeError and
    ValueError for arguments of the wrong kind.
    """
    return _result(_outcome(image, passes))


def read(image, *, passes: str = "all") -> Optional[Result]:
    """Reads the Micro QR symbol on ``image``.

    ``image`` is a path (str or os.PathLike), the bytes of an image file, a
    numpy uint8 array (H x W grey, or H x W x 3 / H x W x 4 RGB(A), any
    strides) or a Pillow image. ``passes`` is one of PASSES.

    Images up to MAX_SIDE pixels a side are taken; those beyond MAX_WIDTH x
    MAX_HEIGHT are read reduced, then in full-resolution windows.

    Returns a Result, or None when no symbol was found or decoded. Raises
    ImageError (with the reader's status) when the image cannot be loaded
    or is outside the reader's limits, TypeError for an argument of another
    type. The GIL is released while the reader works.
    """
    result = read_outcome(image, passes=passes)
    if result.status == 0:
        return result
    if result.status >= _FIRST_IMAGE_STATUS:
        raise _image_error(image, result)
    return None


def read_all(image, *, passes: str = "all") -> list:
    """Reads every Micro QR symbol on ``image``, as glimsa --all does.

    Takes the same ``image`` and ``passes`` as ``read``. Returns a list of
    Result, one per distinct symbol (by its text and position) in reading
    order: top to bottom by the symbol's centre, a row left to right; each
    with its ``corners`` and the rest of its position. An empty list when no
    symbol was read. Raises ImageError as ``read`` does. At most 64 symbols.
    """
    outcomes = [_result(outcome) for outcome in _outcome(image, passes, every=True)]
    if len(outcomes) == 1 and outcomes[0].status != 0:
        if outcomes[0].status >= _FIRST_IMAGE_STATUS:
            raise _image_error(image, outcomes[0])
        return []
    return outcomes


#: The graded parameters in glimsa's order, as Grade.parameters names them.
GRADE_PARAMETERS = (
    "decode",
    "symbol_contrast",
    "modulation",
    "reflectance_margin",
    "fixed_pattern_damage",
    "axial_non_uniformity",
    "grid_non_uniformity",
    "unused_error_correction",
    "format_information",
)


@dataclasses.dataclass(frozen=True)
class Grade:
    """The print-quality grade of one picture of a symbol, as glimsa --grade gives it.

    Every grade is numeric, 4 (A) to 0 (F); ``letter`` spells one.
    ``parameters`` maps each name of GRADE_PARAMETERS to (value, grade),
    the value None where it was not measured. ``overall`` is the lowest
    parameter's grade. ``way`` is "graded", "not read" (every grade 0) or
    "no grid" (a symbol the grader found no grid for: decode 4, the rest 0).
    """

    #: The reader's status: 0 when the symbol was read.
    status: int
    #: The status's English text.
    message: str
    #: The data as ``read`` gives it; "" when not read.
    text: str
    #: "graded", "not read" or "no grid".
    way: str
    #: name -> (value or None, grade 0..4), for every name of GRADE_PARAMETERS.
    parameters: dict
    #: The lowest parameter's grade, 0..4.
    overall: int
    #: The dark modules' growth along the rows and the columns, in modules
    #: (negative: shrunk); not graded. None when not graded.
    print_growth: tuple
    #: The reflectance halfway between the lightest and darkest module, %.
    global_threshold: Optional[float]
    #: Picture pixels a module along the rows.
    module_pixels: Optional[float]
    #: The PNG of the picture with the grid and the modules' grades drawn,
    #: when asked for and graded; else None.
    picture: Optional[bytes]

    @staticmethod
    def letter(grade: float) -> str:
        """The letter of a grade or of a mean of grades: A from 3.5, B from 2.5, C from 1.5, D from 0.5, else F."""
        for letter, floor in (("A", 3.5), ("B", 2.5), ("C", 1.5), ("D", 0.5)):
            if grade >= floor:
                return letter
        return "F"

    def __bool__(self) -> bool:
        return self.status == 0


def grade(image, *, aperture: float = 0.8, white: int = 255, black: int = 0,
          picture: bool = False) -> Grade:
    """Reads the Micro QR symbol on ``image`` and grades its print quality.

    ``image`` is what ``read`` takes. ``aperture`` is the synthetic
    aperture's diameter as a fraction of the module (0.1..1.5); ``white``
    and ``black`` the grey levels taken as 100% and 0% reflectance; with
    ``picture`` the Grade carries the PNG of the grid and grades drawn.
    Several pictures of one symbol grade as the mean of their ``overall``.

    >>> g = grade(encode("12345", format="M2-L", plain=True).to_png(module=12))
    >>> g.overall, Grade.letter(g.overall), g.parameters["decode"]
    (4, 'A', (1.0, 4))
    """
    if isinstance(aperture, bool) or not isinstance(aperture, (int, float)):
        raise TypeError(f"aperture must be a number, not {type(aperture).__name__}")
    if not 0.1 <= aperture <= 1.5:
        raise ValueError(f"aperture must be from 0.1 to 1.5, not {aperture}")
    for name, value in (("white", white), ("black", black)):
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError(f"{name} must be an int, not {type(value).__name__}")
        if not 0 <= value <= 255:
            raise ValueError(f"{name} must be from 0 to 255, not {value}")
    settings = (float(aperture), white, black, bool(picture))
    if isinstance(image, (str, os.PathLike)):
        path = os.fsencode(image)
        if b"\0" in path:
            raise ValueError("embedded null byte in the image path")
        outcome = _glim.grade_file(path, *settings)
    elif isinstance(image, (bytes, bytearray, memoryview)):
        outcome = _glim.grade_bytes(bytes(image), *settings)
    elif isinstance(image, np.ndarray) or _is_pillow_image(image):
        two_level = False
        array = image
        if _is_pillow_image(image):
            array, two_level = _pillow_array(image)
        if array.dtype != np.uint8:
            raise TypeError(f"an image array must have dtype uint8, not {array.dtype}")
        if array.ndim == 2:
            channels = 1
        elif array.ndim == 3 and array.shape[2] in (3, 4):
            channels = array.shape[2]
        else:
            raise TypeError(f"an image array must be H x W grey or H x W x 3 / H x W x 4, not {array.shape}")
        outcome = _glim.grade_pixels(np.ascontiguousarray(array), channels, two_level, *settings)
    else:
        raise TypeError(
            "image must be a path (str or os.PathLike), the bytes of an image file, "
            f"a numpy uint8 array or a Pillow image, not {type(image).__name__}"
        )
    return Grade(**outcome)


def _file_cause(path: str) -> Optional[str]:
    """What stands in the way of reading ``path``, when the system tells."""
    try:
        with open(path, "rb") as file:
            if not file.read(1):
                return "the file is empty"
    except FileNotFoundError:
        return "no such file"
    except IsADirectoryError:
        return "it is a folder"
    except PermissionError:
        return "no permission to read it"
    except OSError as error:
        return error.strerror
    return None


def _image_error(image, result: Result) -> ImageError:
    if isinstance(image, (str, os.PathLike)):
        path = os.fsdecode(image)
        return ImageError(result.message, result.status, path, _file_cause(path))
    return ImageError(result.message, result.status)


# The status of an item read_many could not read at all: not an image.
_NOT_AN_IMAGE = 101


def _outcome_of(image, *, passes: str) -> Result:
    """read_outcome, with an item of the wrong kind as a failed Result."""
    try:
        return read_outcome(image, passes=passes)
    except (TypeError, ValueError) as error:
        return Result(status=_NOT_AN_IMAGE, message=str(error), text="", bytes=b"", version=0,
                      level=None, corrected=0, used_percent=0, pass_name=None)


def read_many(
    images: Iterable,
    *,
    threads: Optional[int] = None,
    passes: str = "all",
    raise_errors: bool = False,
) -> list:
    """Reads every image of ``images`` on a pool of threads.

    Returns a list in the order given with a Result for every image, as
    ``read_outcome`` gives it: a failure is a Result with the reader's
    status and message (falsy), and an item that is no image at all one with
    status 101 and the TypeError's or ValueError's text. No failure stops
    the others. ``threads`` defaults to the number of processors. The reads
    of the process share one memory budget, as glimsa's threads do: a read of
    a picture beyond 1920 x 1280 waits while the others hold so much that it
    would pass it.

    With ``raise_errors`` it answers as ``read`` does: a Result or None for
    each image, and once every read has finished, the first ImageError
    (naming its file), TypeError or ValueError is raised.
    """
    if threads is not None and (isinstance(threads, bool) or not isinstance(threads, int)):
        raise TypeError(f"threads must be an int or None, not {type(threads).__name__}")
    if threads is not None and threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    if not isinstance(raise_errors, bool):
        raise TypeError(f"raise_errors must be a bool, not {type(raise_errors).__name__}")
    _passes_index(passes)
    items = list(images)
    workers = threads or os.cpu_count() or 1
    read_one = read if raise_errors else _outcome_of
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        futures = [pool.submit(read_one, image, passes=passes) for image in items]
        concurrent.futures.wait(futures)
    return [future.result() for future in futures]
