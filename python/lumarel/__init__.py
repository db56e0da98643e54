"""lumarel: light fields in the LIF format, as NumPy arrays.

Load, make, render, refocus, estimate depth, import camera grids, save and compress
two-plane light fields with the lumarel library:

    import lumarel
    lf = lumarel.read_grid("scene/")              # a folder of views (or lumarel.load("x.lif"))
    lf.views.shape                                # (rows, columns, height, width, 3)
    photo = lf.view(4, 4)                         # camera row 4, column 4: its photograph
    between = lf.view(3.5, 4)                     # between cameras, in the same frame
    refocused = lf.render(focus_disparity=0.8, aperture=4)
    lf.estimate_depth()
    sharp = lf.all_in_focus()
    lf.save("scene.lif", vq=True)

One axis order everywhere: image-stack order.

    views[row, column, y, x, channel]

            column (x of the camera, u) ->
         +-------+-------+-------+
    row  | 0,0   | 0,1   | 0,2   |   each view: height x width pixels,
    (v)  +-------+-------+-------+   y (t) down, x (s) right, top row first
     |   | 1,0   | 1,1   | 1,2   |
     v   +-------+-------+-------+

Grid positions are (row, column), sizes (height, width), like NumPy shapes. The file's own
order, (u, v, s, t) = (column, row, x, y), is there when asked for: Slab.samples,
Slab.depth, LightField.from_array(..., layout="uvst"). Disparities in image order are in
the sign of the 4D light-field benchmark: pixels per camera step, positive nearer than
the focal plane (the file's own sign is the opposite).

Failures of the library raise lumarel.LIFError with its reason; files that are missing
or cannot be written raise FileNotFoundError (or the OSError the system gives); bad
arguments raise TypeError or ValueError naming the argument. The library's warnings
come as lumarel.LIFWarning through the warnings module; nothing goes to standard error.
Ctrl-C stops a load, save, render or depth estimate (KeyboardInterrupt; the field stays
as it was). Long calls take progress=, a callable given a lumarel.Progress.

Calls release the GIL. Calls on different light fields run at once on different threads
(each field has its own library context); calls on one field run one at a time. Frames
are drawn on lumarel.render_threads() threads (LUMAREL_THREADS).
"""
from ._lumarel import (  # noqa: F401
    LIFError,
    LIFWarning,
    LightField,
    Progress,
    Slab,
    __version__,
    render_threads,
    set_render_threads,
)
from ._field import grid_import, load  # noqa: F401  (also adds LightField's methods)
from ._grid_folders import read_grid  # noqa: F401
from ._metrics import depth_metrics  # noqa: F401
from ._pfm import read_pfm, write_pfm  # noqa: F401

__all__ = [
    "LIFError",
    "LIFWarning",
    "LightField",
    "Progress",
    "Slab",
    "depth_metrics",
    "grid_import",
    "load",
    "read_grid",
    "read_pfm",
    "render_threads",
    "set_render_threads",
    "write_pfm",
]
