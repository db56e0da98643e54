"""LightField's methods in image order, over the extension's calls (lumarel._lumarel)."""
import math
import operator

import numpy as np

from . import _lumarel
from ._lumarel import LightField, Progress

_UNSET = object()


# ---------------------------------------------------------------------------
# Small checks of the arguments only this layer uses.

def _flag(value, name):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name}: expected True or False, got {type(value).__name__}")
    return bool(value)


def _count(value, name, lo, hi):
    try:
        n = operator.index(value)
    except TypeError:
        raise TypeError(f"{name}: expected an integer, got {type(value).__name__}") from None
    if isinstance(value, bool) or not lo <= n <= hi:
        raise ValueError(f"{name}: {value!r} is out of range; {lo} to {hi}")
    return n


def _number(value, name):
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name}: expected a number, got {type(value).__name__}")
    v = float(value)
    if not math.isfinite(v):
        raise ValueError(f"{name}: {value!r} is not a finite number")
    return v


def _report(progress, done, total, unit="views"):
    if progress is not None:
        progress(Progress("draw", done, total, unit))


# ---------------------------------------------------------------------------
# Making light fields.

def load(source, name=None, *, progress=None):
    """Loads a LIF light field, plain or gzip-compressed.

    source: a path (str or os.PathLike), or the file's bytes in memory (bytes, bytearray
      or memoryview), which the library checks exactly as a file; `name` is what its
      messages call them (default "(memory)").
    progress: None, or a callable given a lumarel.Progress after every step.

    Every slab the file holds is read into memory. Raises FileNotFoundError (or the
    OSError the system gives) for a file that cannot be opened, lumarel.LIFError with
    the reason for one that is not a sound LIF light field ("a PNG image, not a LIF
    light field", the reader's report for a damaged header or channel).
    """
    return _lumarel._load(source, name, progress)


def grid_import(images, grid_shape=None, view_shape=None, shift=0.0, flip_rows=False,
                flip_cols=False, baseline=1.0, *, progress=None):
    """One slab from a regular grid of rectified camera views, as lumarel-make grid.

    images: a (rows, columns, height, width, 3) uint8 array of views (any strides), or a
      list of PNG/JPEG files in row-major order (file k is camera row k // columns,
      column k % columns).
    grid_shape: (rows, columns) of cameras; needed with a list of files.
    view_shape: (height, width) of samples per view; the views are resampled (area
      average when shrinking). By default their own size, at most 1024 per side.
    shift: disparity in pixels between neighbouring views that lands on the ST plane.
    flip_rows, flip_cols: the files' camera rows run bottom to top / columns right to left.
    baseline: width of the camera grid relative to the ST plane's (0 to 100).

    Camera (row, column) becomes UV sample (u, v) = (column, row), so the light field's
    views are the images (shifted by `shift`); save() writes the bytes lumarel-make grid
    writes for the same grid. lumarel.read_grid reads a folder with the grid worked out.
    """
    return _lumarel._grid_import(images, grid_shape, view_shape, shift,
                                 _flag(flip_rows, "flip_rows"), _flag(flip_cols, "flip_cols"),
                                 baseline, 0.0, progress)


def from_array(views, *, layout="image", depth=None, confidence=None, uv_quad=None,
               st_quad=None, progress=None):
    """A light field made from arrays of samples.

    views: a uint8 array with 3 (RGB) or 4 (RGBA) channels for one slab, or a list of
      such arrays for slabs 0, 1, ... (any strides): in image order (rows, columns,
      height, width, channels) by default, or with layout="uvst" in the file's order
      (nu, nv, ns, nt, channels) = (columns, rows, width, height, channels).
    depth, confidence: each slab's disparity (and confidence 0..1), float arrays in the
      same order without the channel axis (a list of them for a list of views): in image
      order the benchmarks' disparity, positive nearer; with layout="uvst" the file's
      own (Slab.depth).
    uv_quad, st_quad: each slab's planes as (4, 6) arrays (per corner x, y, z, w and the
      two plane coordinates), or lists of them; by default the planes grid_import gives
      a grid of those views (ST plane 1.1 across at z = 0, UV plane at z = 1.2, facing
      the starting camera at z = 2.1).

    The samples are copied into the library through its create operator.
    """
    field = _lumarel._from_array(views, layout, uv_quad, st_quad, progress)
    if depth is not None:
        many = isinstance(views, (list, tuple))
        depths = depth if many else [depth]
        confidences = confidence if confidence is not None else [None] * len(depths)
        if not many:
            confidences = [confidence]
        if len(depths) != len(field.slabs) or len(confidences) != len(depths):
            raise ValueError(f"depth: {len(depths)} depths for {len(field.slabs)} slabs")
        for number, (d, c) in enumerate(zip(depths, confidences)):
            if d is not None:
                field.set_depth(d, c, slab=number, layout=layout)
    elif confidence is not None:
        raise ValueError("confidence: there is no depth to give confidences to")
    return field


# ---------------------------------------------------------------------------
# The field's contents in image order.

def _slab(self, slab):
    slabs = self.slabs
    if not slabs:
        raise ValueError("the light field holds no slab")
    if slab is None:
        return slabs[0]
    number = _count(slab, "slab", 0, 29)
    for s in slabs:
        if s.number == number:
            return s
    raise ValueError(f"slab: the light field holds no slab {number} "
                     f"(it holds {', '.join(str(s.number) for s in slabs)})")


def _views(self):
    """The first slab's views: (rows, columns, height, width, channels), uint8.

    A read-only view of the library's memory for a raw slab, a new array for a
    vector-quantised one (Slab.views; slabs[i].views for the others).
    """
    return _slab(self, None).views


def _shape(self):
    """The first slab's (rows, columns, height, width): cameras and pixels of a view."""
    s = _slab(self, None)
    return s.grid_shape + s.view_shape


def _disparity(self):
    """The first slab's disparity, (rows, columns, height, width) float32, or None.

    In the sign of light-field depth benchmarks: pixels per camera step, positive nearer
    than the ST plane (the focal plane); Slab.depth holds the file's own sign and order.
    """
    d = _slab(self, None).depth
    return None if d is None else np.negative(d.transpose(1, 0, 3, 2))


def _confidence(self):
    """The first slab's depth confidence, (rows, columns, height, width) 0..1, or None."""
    c = _slab(self, None).depth_confidence
    return None if c is None else np.ascontiguousarray(c.transpose(1, 0, 3, 2))


def _depth_values(values, name, want, layout):
    a = np.asarray(values, dtype=np.float32)
    order = "(rows, columns, height, width)" if layout == "image" else "(nu, nv, ns, nt)"
    if a.shape != want:
        raise ValueError(f"{name}: shape {a.shape}; the slab's depth is {order} = {want}")
    return a


def set_depth(self, disparity, confidence=None, *, slab=None, layout="image"):
    """Gives a slab depth: a disparity for every sample, and optionally its confidence.

    disparity: (rows, columns, height, width) floats in the benchmarks' sign (pixels per
      camera step, positive nearer than the ST plane); with layout="uvst", (nu, nv, ns,
      nt) in the file's sign (Slab.depth). None removes the slab's depth.
    confidence: the same shape, 0 (nothing known) to 1 (certain); None: full confidence.
    slab: the slab's number (default: the first slab).

    Values that are not finite get confidence 0. render(depth_correct=True),
    all_in_focus() and save() use the depth.
    """
    s = _slab(self, slab)
    if layout not in ("image", "uvst"):
        raise ValueError(f"layout: {layout!r} is not \"image\" or \"uvst\"")
    if disparity is None:
        if confidence is not None:
            raise ValueError("confidence: there is no depth to give confidences to")
        s._set_depth(None, None)
        return
    if layout == "image":
        want = s.grid_shape + s.view_shape
        d = -_depth_values(disparity, "disparity", want, layout).transpose(1, 0, 3, 2)
        c = None
        if confidence is not None:
            c = _depth_values(confidence, "confidence", want, layout).transpose(1, 0, 3, 2)
    else:
        d, c = disparity, confidence
    s._set_depth(np.ascontiguousarray(d, dtype=np.float32),
                 None if c is None else np.ascontiguousarray(c, dtype=np.float32))


def epi(self, *, row=None, y=None, column=None, x=None, slab=None):
    """An epipolar-plane image of the views.

    epi(row=r, y=y): image row y of every camera of camera row r, one above the other:
      (columns, width, channels), camera column down, pixel column across.
    epi(column=c, x=x): image column x of every camera of camera column c:
      (rows, height, channels), camera row down, pixel row across.
    A point at disparity d (pixels per camera step) draws a line of slope -d.
    """
    views = _slab(self, slab).views
    rows, cols, height, width = views.shape[:4]
    if row is not None and y is not None and column is None and x is None:
        return np.ascontiguousarray(views[_count(row, "row", 0, rows - 1), :,
                                          _count(y, "y", 0, height - 1)])
    if column is not None and x is not None and row is None and y is None:
        return np.ascontiguousarray(views[:, _count(column, "column", 0, cols - 1), :,
                                          _count(x, "x", 0, width - 1)])
    raise TypeError("epi: give row= and y=, or column= and x=")


# ---------------------------------------------------------------------------
# Views.

def view(self, row, column, *, filter="uv", shape=None, focus_disparity=None, aperture=0.0,
         aperture_shape="disc", depth_correct=False, depth_view=False, plane_view=False,
         slab=None, progress=None):
    """The view from the camera at (row, column) of a slab's camera grid.

    row, column: the camera's position in camera steps (fractions lie between cameras),
      0 to rows - 1 and 0 to columns - 1.
    The frame is the slab's own pixel grid: (height, width, 3) uint8, the ST plane
    seen from that point of the UV plane through an off-axis frustum, so at a camera of
    the grid it is that camera's photograph (views[row, column]) byte for byte, and
    between cameras the neighbours' photographs blended in the same frame (filter "uv",
    the default; "uvst" also blends neighbouring pixels, "none" takes the nearest
    camera). shape=(height, width) resamples the frame.
    focus_disparity: focus on the plane at that disparity (the benchmarks' sign), with
      an aperture of `aperture` camera steps (aperture_shape "disc" or "gauss").
    depth_correct: reproject the neighbours through the slab's depth (estimate_depth,
      set_depth): sharp everywhere; depth_view: the depth in false colour instead.
    slab: the slab's number (default: the first slab).
    """
    s = _slab(self, slab)
    return self._render("grid", None, None, None, shape, filter, _flag(plane_view, "plane_view"),
                        0.0, focus_disparity, aperture, aperture_shape,
                        _flag(depth_correct, "depth_correct"), _flag(depth_view, "depth_view"),
                        s.number, row, column, progress)


def render(self, eye=(0.0, 0.0, 2.1), center=(0.0, 0.0, 0.0), fov=30.0, shape=(384, 384),
           filter="uvst", plane_view=False, focus=0.0, focus_disparity=None, aperture=0.0,
           aperture_shape="disc", depth_correct=False, depth_view=False, *, progress=None):
    """Renders one view as the viewer draws it, from a pinhole camera anywhere.

    eye, center: the observer and the point it looks at (x, y, z), +y up.
    fov: square field of view in degrees, in (0, 180).
    shape: (height, width) in pixels (or one int for a square), 1 to 16384 each.
    filter: "none" (point sampling), "uv", "st" (bilinear in those planes) or "uvst".
    plane_view: tint vector-quantised slabs as the viewer's "Ver Plano" does.
    focus: the distance in front of the eye the view is focused at (0: each slab's own
      ST plane), 0.001 to 1000000; or focus_disparity: the plane at that disparity
      (pixels per camera step, positive nearer than the ST plane, as the light-field
      benchmarks count it) where the ray through the frame's centre meets the slab.
    aperture: the aperture radius in camera (UV sample) steps, 0 (a pinhole) to 16, with
      the profile aperture_shape, "disc" or "gauss". With a focus or an aperture the
      view is drawn by the library's focus-and-aperture method, which takes no filter.
    depth_correct: draw the slabs that hold depth through the surface each ray meets
      (as the viewer's "Profundidade"); depth_view: the disparity in false colour
      (viridis, yellow the nearest) instead of the colours.

    Returns a new (height, width, 3) uint8 array, top row first: byte for byte the frame
    lumarel-render writes for the same options. Pixels no slab covers are black.
    """
    return self._render("pinhole", eye, center, fov, shape, filter,
                        _flag(plane_view, "plane_view"), focus, focus_disparity, aperture,
                        aperture_shape, _flag(depth_correct, "depth_correct"),
                        _flag(depth_view, "depth_view"), 0, 0, 0, progress)


def _grid_centre(s):
    rows, cols = s.grid_shape
    return (rows - 1) / 2, (cols - 1) / 2


def _path(s, path, n, radius):
    rows, cols = s.grid_shape
    r0, c0 = _grid_centre(s)
    if path == "circle":
        if n is None:
            raise TypeError("orbit: n, the number of views, is needed on a circle")
        n = _count(n, "n", 1, 3600)
        r = min(r0, c0) if radius is None else _number(radius, "radius")
        if not 0 <= r <= min(r0, c0) + 1e-9:
            raise ValueError(f"radius: {radius!r} camera steps leaves the grid; at most "
                             f"{min(r0, c0):g}")
        return [(r0 - r * math.cos(2 * math.pi * i / n), c0 + r * math.sin(2 * math.pi * i / n))
                for i in range(n)]
    # raster: along every camera row in turn, back and forth.
    if radius is not None:
        raise TypeError("orbit: radius is for path=\"circle\"")
    cameras = [(r, c if r % 2 == 0 else cols - 1 - c) for r in range(rows) for c in range(cols)]
    if n is None:
        return cameras
    n = _count(n, "n", 1, 3600)
    steps = [0.0]
    for a, b in zip(cameras, cameras[1:]):
        steps.append(steps[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
    out, k = [], 0
    for i in range(n):
        at = steps[-1] * i / (n - 1) if n > 1 else 0.0
        while k + 1 < len(steps) - 1 and steps[k + 1] < at:
            k += 1
        if len(cameras) == 1:
            out.append(cameras[0])
            continue
        span = steps[k + 1] - steps[k]
        f = (at - steps[k]) / span if span > 0 else 0.0
        f = min(max(f, 0.0), 1.0)
        (ra, ca), (rb, cb) = cameras[k], cameras[k + 1]
        out.append((ra + f * (rb - ra), ca + f * (cb - ca)))
    return out


def orbit(self, n=None, path="circle", *, radius=None, shape=None, filter=None,
          focus_disparity=None, aperture=0.0, aperture_shape="disc", depth_correct=False,
          slab=None, eye=(0.0, 0.0, 2.1), center=(0.0, 0.0, 0.0), fov=30.0, progress=None):
    """Views along a path, as frames of an animation: (n, height, width, 3) uint8.

    path="circle": n grid views (view()) on the circle around the grid's centre camera
      of `radius` camera steps (default: as far as the grid reaches).
    path="raster": grid views along every camera row in turn, back and forth; by
      default one at every camera, else n evenly spaced along that way.
    path="around": n pinhole views (render()) on the horizontal circle around `center`
      through `eye`, view i turned 360 * i / n degrees as a drag to the right turns the
      viewer (frame i as lumarel-render --orbit writes it).
    The other options are view()'s (render()'s for "around"); progress gets one
    lumarel.Progress("draw", frame, frames, "views") before every frame.
    """
    if path == "around":
        if n is None:
            raise TypeError("orbit: n, the number of views, is needed around the centre")
        n = _count(n, "n", 1, 3600)
        frames = []
        for i in range(n):
            _report(progress, i, n)
            frames.append(render(self, _lumarel._orbit_eye(eye, center, i, n), center, fov,
                                 shape if shape is not None else (384, 384),
                                 filter if filter is not None else "uvst", False, 0.0,
                                 focus_disparity, aperture, aperture_shape, depth_correct))
        _report(progress, n, n)
        return np.stack(frames)
    if path not in ("circle", "raster"):
        raise ValueError(f"path: {path!r} is not \"circle\", \"raster\" or \"around\"")
    s = _slab(self, slab)
    positions = _path(s, path, n, radius)
    frames = []
    for i, (r, c) in enumerate(positions):
        _report(progress, i, len(positions))
        frames.append(view(self, r, c, filter=filter if filter is not None else "uv", shape=shape,
                           focus_disparity=focus_disparity, aperture=aperture,
                           aperture_shape=aperture_shape, depth_correct=depth_correct,
                           slab=s.number))
    _report(progress, len(positions), len(positions))
    return np.stack(frames)


def _whole_grid_aperture(s):
    rows, cols = s.grid_shape
    return min(16.0, math.hypot((rows - 1) / 2, (cols - 1) / 2) + 0.5)


def focal_stack(self, disparities, *, row=None, column=None, aperture=None,
                aperture_shape="disc", shape=None, slab=None, progress=None):
    """Views refocused at each disparity: (len(disparities), height, width, 3) uint8.

    Each frame is view(row, column, focus_disparity=d, aperture=aperture): the rays of
    every camera within `aperture` camera steps (default: the whole grid, up to 16)
    through the plane at disparity d (pixels per camera step, positive nearer than the
    ST plane, as the light-field benchmarks count it), seen from (row, column) (default:
    the grid's centre).
    """
    s = _slab(self, slab)
    r0, c0 = _grid_centre(s)
    values = [_number(d, f"disparities[{i}]") for i, d in enumerate(disparities)]
    radius = _whole_grid_aperture(s) if aperture is None else aperture
    frames = []
    for i, d in enumerate(values):
        _report(progress, i, len(values))
        frames.append(view(self, r0 if row is None else row, c0 if column is None else column,
                           shape=shape, focus_disparity=d, aperture=radius,
                           aperture_shape=aperture_shape, slab=s.number))
    _report(progress, len(values), len(values))
    if not frames:
        height, width = s.view_shape if shape is None else shape
        return np.zeros((0, height, width, 3), np.uint8)
    return np.stack(frames)


def all_in_focus(self, *, row=None, column=None, shape=None, slab=None, progress=None):
    """The view from (row, column) (default: the grid's centre) sharp at every depth.

    The neighbouring cameras reprojected through the slab's depth (estimate_depth() or
    set_depth() gives it): view(..., depth_correct=True). Raises ValueError for a slab
    without depth.
    """
    s = _slab(self, slab)
    if s.depth is None:
        raise ValueError(f"slab {s.number} has no depth: estimate_depth() or set_depth() first")
    r0, c0 = _grid_centre(s)
    return view(self, r0 if row is None else row, c0 if column is None else column, shape=shape,
                depth_correct=True, slab=s.number, progress=progress)


# ---------------------------------------------------------------------------
# Depth, saving, and the field as bytes.

def estimate_depth(self, *, view=None, range=None, step=None, threads=0, progress=None):
    """Estimates the depth of every slab from its views, replacing any it held.

    As lumarel-depth estimates it: every view scored against every other view of its
    grid, occlusion-aware (the best half of the grid near occluding edges), semi-global
    aggregation that stops at colour edges, sub-sample refinement, the samples that tell
    nothing filled from their surroundings (the same disparities for every thread count).
    Options, as the tool's:
    view: (row, column): estimate that camera's view alone, as a benchmark scores one
      view (lumarel-depth --view); the others keep confidence 0. Returns its disparity,
      (height, width) float32 in the benchmarks' sign.
    range: (lo, hi), the disparities the hypotheses cover (the benchmarks' sign: pixels
      per camera step, positive nearer); by default found from the middle view.
    step: between hypotheses (default: half a pixel at the middle view's farthest views).
    threads: 0 (render_threads()) or a count.

    Afterwards `disparity` (and Slab.depth) hold the estimate, render(depth_correct=True)
    and all_in_focus() draw with it, save() writes it. Raises lumarel.LIFError with the
    library's reason for a slab of a single view (nothing to compare).
    """
    if view is not None:
        s = _slab(self, None)
        rows, cols = s.grid_shape
        if isinstance(view, (str, bytes)) or len(view) != 2:
            raise TypeError("view: expected (row, column)")
        view = (_count(view[0], "view[0]", 0, rows - 1), _count(view[1], "view[1]", 0, cols - 1))
    self._estimate_depth(range, step, view, threads, progress)
    if view is None:
        return None
    return np.ascontiguousarray(_disparity(self)[view])


def save(self, path, vq=None, *, depth_error=None, progress=None):
    """Writes the light field to a LIF file.

    path: the file to write, "x.lif", "x.lif.gz" or "x.lif.zst": the name says the
      container (plain, gzip or Zstandard; inside either stream is the plain file), and
      another name is refused with LIFError. The file is replaced only once the new one
      is complete.
    vq: None writes the slabs as they are. True or a dict vector-quantises raw slabs:
      tile  -- tile size (Tu, Tv, Ts, Tt) in the file's order, or one int for all four:
               powers of two dividing every slab's sample counts (default: 2 along each
               axis where 2 divides every slab's count, else 1);
      codewords -- codebook size, 1 to 65536 (default 16384);
      train_frac -- fraction of the slices that trains the codebook, in (0, 1] (default:
               enough for 64 training tiles per codeword);
      quality -- instead of tile and codewords: the PSNR (dB) to reach; the tile shapes
               and codebook sizes whose compressed file is smallest at it are chosen (as
               lumarel-convert --quality does), through a temporary raw file beside path.
      A field whose slabs are all vector-quantised already is written as it is.
    depth_error: None writes depth as plain channels; a number (ST samples) packs it,
      every disparity within that of the one in memory (0: exactly).

    The field streams through one library batch ([write], or [compress, write]); the
    field in memory is not changed. Returns None, or with vq a dict: psnr (dB, of the
    written file against this field), max_error, codewords and bytes (the file's size).
    Raises FileNotFoundError when the folder does not exist, PermissionError when it
    cannot be written, lumarel.LIFError with the reason when writing fails.
    """
    return self._save(path, vq, depth_error, progress)


def to_bytes(self):
    """The light field as the bytes of a LIF file (what save() writes, vq=None)."""
    return self._to_bytes()


def _reduce(self):
    return (load, (self._to_bytes(),))


def _len(self):
    return len(self.slabs)


load.__module__ = grid_import.__module__ = "lumarel"

for _name, _value in {
    "from_array": staticmethod(from_array),
    "views": property(_views),
    "shape": property(_shape),
    "disparity": property(_disparity),
    "confidence": property(_confidence),
    "set_depth": set_depth,
    "epi": epi,
    "view": view,
    "render": render,
    "orbit": orbit,
    "focal_stack": focal_stack,
    "all_in_focus": all_in_focus,
    "estimate_depth": estimate_depth,
    "save": save,
    "to_bytes": to_bytes,
    "__reduce__": _reduce,
    "__len__": _len,
}.items():
    function = _value.__func__ if isinstance(_value, staticmethod) else _value
    if not isinstance(function, property):
        function.__name__ = _name
        function.__qualname__ = f"LightField.{_name}"
        function.__module__ = "lumarel"
    setattr(LightField, _name, _value)
