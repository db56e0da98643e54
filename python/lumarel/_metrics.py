"""The scores of light-field depth benchmarks: MSE x 100 and BadPix."""
import numpy as np

from . import _lumarel

BADPIX_THRESHOLDS = (0.07, 0.03, 0.01)


def depth_metrics(estimate, truth, border=15, mask=None):
    """Scores a disparity map against the truth as the 4D light-field benchmark does, and
    as lumarel-depth --compare does.

    estimate, truth: (height, width) disparities of one view (pixels per camera step;
      both in one sign).
    border: pixels left out along every edge (the benchmark's 15).
    mask: optionally, a (height, width) bool array of the pixels to score (within the
      border), such as a benchmark's region masks.

    Returns a dict: "mse_x100", the mean squared error times 100; "badpix_0.07",
    "badpix_0.03", "badpix_0.01", the percentage of pixels off by more than that; and
    "pixels", the number scored. A pixel whose estimate or truth is not finite counts as
    off at every threshold (and adds nothing to the squared error).
    """
    e = np.ascontiguousarray(estimate, dtype=np.float32)
    t = np.ascontiguousarray(truth, dtype=np.float32)
    if e.ndim != 2 or e.shape != t.shape:
        raise ValueError(f"estimate: shape {e.shape}; expected the truth's, {t.shape}, of "
                         "(height, width)")
    if isinstance(border, bool) or int(border) != border or not 0 <= border < min(e.shape) / 2:
        raise ValueError(f"border: {border!r} pixels leaves nothing of a {e.shape[0]} x "
                         f"{e.shape[1]} map to score")
    m = None
    if mask is not None:
        m = np.asarray(mask)
        if m.shape != e.shape:
            raise ValueError(f"mask: shape {m.shape}; expected {e.shape}")
        m = np.ascontiguousarray(m.astype(np.uint8))
    pixels, mse100, bad = _lumarel._score_disparity(e, t, m, int(border))
    if pixels == 0:
        raise ValueError("mask: no pixel left to score")
    out = {"mse_x100": mse100}
    for k, fraction in zip(BADPIX_THRESHOLDS, bad):
        out[f"badpix_{k}"] = 100.0 * fraction
    out["pixels"] = pixels
    return out
