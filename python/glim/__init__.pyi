# Type hints of the glim module (Micro QR Code symbols written and read).
import os
from typing import Iterable, Literal, Optional, Union, overload

import numpy as np
import numpy.typing as npt
from PIL import Image as _PILImage

Mode = Literal["numeric", "alphanumeric", "byte", "kanji", "mixed", "auto"]
FormatName = Literal["M1", "M2-L", "M2-M", "M3-L", "M3-M", "M4-L", "M4-M", "M4-Q", "auto"]
Passes = Literal["all", "slices"]
ImageArgument = Union[
    str, os.PathLike, bytes, bytearray, memoryview, npt.NDArray[np.uint8], _PILImage.Image
]

MODES: tuple[str, ...]
FORMATS: tuple[str, ...]
PASSES: tuple[str, ...]
MAX_WIDTH: int
MAX_HEIGHT: int
MAX_SIDE: int

class WriteError(ValueError):
    message: str
    status: int
    def __init__(self, message: str, status: int) -> None: ...

class DataTooLong(WriteError): ...

class ImageError(Exception):
    message: str
    status: int
    file: Optional[str]
    cause: Optional[str]
    def __init__(
        self, message: str, status: int, file: Optional[str] = None, cause: Optional[str] = None
    ) -> None: ...

class Symbol:
    @property
    def matrix(self) -> npt.NDArray[np.bool_]: ...
    @property
    def version(self) -> int: ...
    @property
    def level(self) -> Optional[Literal["L", "M", "Q"]]: ...
    @property
    def format(self) -> str: ...
    @property
    def mask(self) -> int: ...
    @property
    def size(self) -> int: ...
    @property
    def plain(self) -> bool: ...
    def to_bmp(self, module: int = 4, depth: int = 24) -> bytes: ...
    def to_png(self, module: int = 4, depth: int = 24) -> bytes: ...
    def to_svg(self, module: int = 4) -> bytes: ...
    def to_eps(self, module: int = 4) -> bytes: ...
    def to_pdf(self, module: int = 4) -> bytes: ...

class Result:
    status: int
    message: str
    text: str
    bytes: bytes
    version: int
    level: Optional[Literal["L", "M", "Q"]]
    corrected: int
    used_percent: int
    pass_name: Optional[str]
    slice: Optional[int]
    corners: Optional[np.ndarray]
    angle: Optional[float]
    module_px: Optional[float]
    mirrored: bool
    inverted: bool
    mask: Optional[int]
    @property
    def format(self) -> Optional[str]: ...
    def __bool__(self) -> bool: ...

def encode(
    data: Union[str, bytes],
    mode: Mode = "auto",
    format: FormatName = "auto",
    *,
    plain: bool = True,
    mask: Optional[int] = None,
    border: int = 4,
    dark: str = "#000000",
    light: str = "#ffffff",
    dpi: int = 0,
) -> Symbol: ...
def read(image: ImageArgument, *, passes: Passes = "all") -> Optional[Result]: ...
def read_outcome(image: ImageArgument, *, passes: Passes = "all") -> Result: ...
def read_all(image: ImageArgument, *, passes: Passes = "all") -> list[Result]: ...

GRADE_PARAMETERS: tuple[str, ...]

class Grade:
    status: int
    message: str
    text: str
    way: str
    parameters: dict[str, tuple[Optional[float], int]]
    overall: int
    print_growth: tuple[Optional[float], Optional[float]]
    global_threshold: Optional[float]
    module_pixels: Optional[float]
    picture: Optional[bytes]
    @staticmethod
    def letter(grade: float) -> str: ...
    def __bool__(self) -> bool: ...

def grade(
    image: ImageArgument, *, aperture: float = 0.8, white: int = 255, black: int = 0,
    picture: bool = False
) -> Grade: ...
@overload
def read_many(
    images: Iterable[ImageArgument],
    *,
    threads: Optional[int] = None,
    passes: Passes = "all",
    raise_errors: Literal[False] = False,
) -> list[Result]: ...
@overload
def read_many(
    images: Iterable[ImageArgument],
    *,
    threads: Optional[int] = None,
    passes: Passes = "all",
    raise_errors: Literal[True],
) -> list[Optional[Result]]: ...
