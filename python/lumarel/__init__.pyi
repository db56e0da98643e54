# Type stubs of the package lumarel: what lumarel/__init__.py and the extension
# lumarel._lumarel define, as callers see it. Arrays are numpy.ndarray; image order is
# (camera row, camera column, pixel row, pixel column, channel).
import os
from typing import Any, Callable, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

__version__: str

PathLike = Union[str, "os.PathLike[str]"]
Pair = Union[int, Tuple[int, int]]
ProgressCallable = Optional[Callable[["Progress"], Any]]


class Progress(NamedTuple):
    phase: str  # "stream", "sample", "train", "encode", "draw", "depth"
    done: int
    total: int
    unit: str   # "slices", "steps", "slabs", "views"


class LIFError(Exception): ...
class LIFWarning(UserWarning): ...


class Slab:
    @property
    def number(self) -> int: ...
    @property
    def shape(self) -> Tuple[int, int, int, int]: ...  # (nu, nv, ns, nt), the file's order
    @property
    def grid_shape(self) -> Tuple[int, int]: ...  # (rows, columns) of cameras
    @property
    def view_shape(self) -> Tuple[int, int]: ...  # (height, width) of a view
    @property
    def channels(self) -> int: ...
    @property
    def quantised(self) -> bool: ...
    @property
    def views(self) -> np.ndarray: ...  # (rows, columns, height, width, channels) uint8
    @property
    def samples(self) -> Optional[np.ndarray]: ...  # (nu, nv, ns, nt, channels) uint8
    def decode(self) -> np.ndarray: ...
    @property
    def codebook(self) -> Optional[np.ndarray]: ...
    @property
    def indices(self) -> Optional[np.ndarray]: ...
    @property
    def tile(self) -> Optional[Tuple[int, int, int, int]]: ...
    @property
    def uv_quad(self) -> np.ndarray: ...
    @property
    def st_quad(self) -> np.ndarray: ...
    @property
    def depth(self) -> Optional[np.ndarray]: ...  # (nu, nv, ns, nt) float32, the file's sign
    @depth.setter
    def depth(self, value: Optional[np.ndarray]) -> None: ...
    @property
    def depth_confidence(self) -> Optional[np.ndarray]: ...


class LightField:
    @staticmethod
    def from_array(views: Union[np.ndarray, Sequence[np.ndarray]], *, layout: str = "image",
                   depth: Union[None, np.ndarray, Sequence[Optional[np.ndarray]]] = None,
                   confidence: Union[None, np.ndarray, Sequence[Optional[np.ndarray]]] = None,
                   uv_quad: Union[None, np.ndarray, Sequence[np.ndarray]] = None,
                   st_quad: Union[None, np.ndarray, Sequence[np.ndarray]] = None,
                   progress: ProgressCallable = None) -> "LightField": ...
    @property
    def slabs(self) -> List[Slab]: ...
    @property
    def views(self) -> np.ndarray: ...
    @property
    def shape(self) -> Tuple[int, int, int, int]: ...  # (rows, columns, height, width)
    @property
    def disparity(self) -> Optional[np.ndarray]: ...  # (rows, columns, height, width)
    @property
    def confidence(self) -> Optional[np.ndarray]: ...
    def __len__(self) -> int: ...
    def set_depth(self, disparity: Optional[np.ndarray], confidence: Optional[np.ndarray] = None,
                  *, slab: Optional[int] = None, layout: str = "image") -> None: ...
    def epi(self, *, row: Optional[int] = None, y: Optional[int] = None,
            column: Optional[int] = None, x: Optional[int] = None,
            slab: Optional[int] = None) -> np.ndarray: ...
    def view(self, row: float, column: float, *, filter: str = "uv", shape: Optional[Pair] = None,
             focus_disparity: Optional[float] = None, aperture: float = 0.0,
             aperture_shape: str = "disc", depth_correct: bool = False, depth_view: bool = False,
             plane_view: bool = False, slab: Optional[int] = None,
             progress: ProgressCallable = None) -> np.ndarray: ...
    def render(self, eye: Sequence[float] = (0.0, 0.0, 2.1),
               center: Sequence[float] = (0.0, 0.0, 0.0), fov: float = 30.0,
               shape: Pair = (384, 384), filter: str = "uvst", plane_view: bool = False,
               focus: float = 0.0, focus_disparity: Optional[float] = None,
               aperture: float = 0.0, aperture_shape: str = "disc", depth_correct: bool = False,
               depth_view: bool = False, *, progress: ProgressCallable = None) -> np.ndarray: ...
    def orbit(self, n: Optional[int] = None, path: str = "circle", *,
              radius: Optional[float] = None, shape: Optional[Pair] = None,
              filter: Optional[str] = None, focus_disparity: Optional[float] = None,
              aperture: float = 0.0, aperture_shape: str = "disc", depth_correct: bool = False,
              slab: Optional[int] = None, eye: Sequence[float] = (0.0, 0.0, 2.1),
              center: Sequence[float] = (0.0, 0.0, 0.0), fov: float = 30.0,
              progress: ProgressCallable = None) -> np.ndarray: ...
    def focal_stack(self, disparities: Sequence[float], *, row: Optional[float] = None,
                    column: Optional[float] = None, aperture: Optional[float] = None,
                    aperture_shape: str = "disc", shape: Optional[Pair] = None,
                    slab: Optional[int] = None, progress: ProgressCallable = None) -> np.ndarray: ...
    def all_in_focus(self, *, row: Optional[float] = None, column: Optional[float] = None,
                     shape: Optional[Pair] = None, slab: Optional[int] = None,
                     progress: ProgressCallable = None) -> np.ndarray: ...
    def estimate_depth(self, *, view: Optional[Tuple[int, int]] = None,
                       range: Optional[Tuple[float, float]] = None, step: Optional[float] = None,
                       threads: int = 0,
                       progress: ProgressCallable = None) -> Optional[np.ndarray]: ...
    def save(self, path: PathLike, vq: Union[None, bool, Dict[str, Any]] = None, *,
             depth_error: Optional[float] = None,
             progress: ProgressCallable = None) -> Optional[Dict[str, float]]: ...
    def to_bytes(self) -> bytes: ...
    def compare(self, other: "LightField") -> Dict[str, float]: ...


def load(source: Union[PathLike, bytes, bytearray, memoryview], name: Optional[str] = None, *,
         progress: ProgressCallable = None) -> LightField: ...
def grid_import(images: Union[np.ndarray, Sequence[PathLike]],
                grid_shape: Optional[Tuple[int, int]] = None,
                view_shape: Optional[Pair] = None, shift: float = 0.0, flip_rows: bool = False,
                flip_cols: bool = False, baseline: float = 1.0, *,
                progress: ProgressCallable = None) -> LightField: ...
def read_grid(folder: PathLike, *, grid_shape: Optional[Tuple[int, int]] = None,
              view_shape: Optional[Pair] = None, shift: float = 0.0,
              baseline: Optional[float] = None, flip_rows: Optional[bool] = None,
              flip_cols: Optional[bool] = None, progress: ProgressCallable = None) -> LightField: ...
def read_pfm(path: PathLike) -> np.ndarray: ...
def write_pfm(path: PathLike, image: np.ndarray) -> None: ...
def depth_metrics(estimate: np.ndarray, truth: np.ndarray, border: int = 15,
                  mask: Optional[np.ndarray] = None) -> Dict[str, float]: ...
def render_threads() -> int: ...
def set_render_threads(threads: int) -> None: ...
