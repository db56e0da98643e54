"""Folders of camera-grid photographs, read as light fields (lumarel.read_grid)."""
from . import _lumarel
from ._field import _flag


def read_grid(folder, *, grid_shape=None, view_shape=None, shift=0.0, baseline=None,
              flip_rows=None, flip_cols=None, progress=None):
    """A light field of one slab from a folder of rectified camera views.

    The folder's names say which files are the views, their order and the grid, as
    lumarel-make grid FOLDER reads them:
      - the 4D light-field benchmark's scene folder: parameters.cfg beside
        input_Cam000.png ... (row-major from the top-left camera); its geometry gives the
        grid's disparities the benchmark's scale, 0 at its focus distance;
      - names that carry the camera's row and column, as camera-array archives name
        them: out_RR_CC_Y_X.jpg (the camera's position too: a grid numbered against its
        positions is flipped), view_RR_CC.png, RR_CC.png;
      - numbered views in row-major order (view_000.png ...): a square grid, or give
        grid_shape=(rows, columns).
    The other options are grid_import's; flip_rows, flip_cols and baseline replace what
    the folder says when given. Raises FileNotFoundError for a folder that is not there,
    ValueError naming what in the folder does not fit.
    """
    found = _lumarel._grid_folder(folder, grid_shape)
    fr = found["flip_rows"] if flip_rows is None else _flag(flip_rows, "flip_rows")
    fc = found["flip_cols"] if flip_cols is None else _flag(flip_cols, "flip_cols")
    infinity = found["infinity_disparity"] if baseline is None else 0.0
    return _lumarel._grid_import(found["images"], found["grid_shape"], view_shape, shift, fr, fc,
                                 1.0 if baseline is None else baseline, infinity, progress)
