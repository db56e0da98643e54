"""The scores of light-field depth benchmarks: MSE x 100 and BadPix."""
import numpy as np

BADPIX_THRESHOLDS = (0.07, 0.03, 0.01)


def depth_metrics(estimate, truth, border=15, mask=None):
    """Scores a disparity map against the truth as the 4D light-field benchmark does.

    estimate, truth: (height, width) disparities of one view (pixels per camera step;
      both in one sign).
    border: pixels left out along every edge (the benchmark's 15).
    mask: optionally, a (height, width) bool array of the pixels to score (within the
      border), such as a benchmark's region masks.

    Returns a dict: "mse_x100", the mean squared error times 100; "badpix_0.07",
    "badpix_0.03", "badpix_0.01", the percentage of pixels off by more than that; and
    "pixels", the number scored. An estimate that is not finite at a pixel counts as
    off there by infinity.
    """
    e = np.asarray(estimate, dtype=np.float64)
    t = np.asarray(truth, dtype=np.float64)
    if e.ndim != 2 or e.shape != t.shape:
        raise ValueError(f"estimate: shape {e.shape}; expected the truth's, {t.shape}, of "
                         "(height, width)")
    b = int(border)
    if isinstance(border, bool) or b != border or b < 0 or 2 * b >= min(e.shape):
        raise ValueError(f"border: {border!r} pixels leaves nothing of a {e.shape[0]} x "
                         f"{e.shape[1]} map to score")
    keep = np.zeros(e.shape, bool)
    keep[b:e.shape[0] - b, b:e.shape[1] - b] = True
    if mask is not None:
        m = np.asarray(mask)
        if m.shape != e.shape:
            raise ValueError(f"mask: shape {m.shape}; expected {e.shape}")
        keep &= m.astype(bool)
    keep &= np.isfinite(t)
    n = int(keep.sum())
    if n == 0:
        raise ValueError("mask: no pixel left to score")
    err = np.abs(e[keep] - t[keep])
    err[~np.isfinite(err)] = np.inf
    with np.errstate(over="ignore", invalid="ignore"):
        mse = float(np.mean(err * err))
    out = {"mse_x100": 100.0 * mse}
    for k in BADPIX_THRESHOLDS:
        out[f"badpix_{k}"] = 100.0 * float(np.count_nonzero(err > k)) / n
    out["pixels"] = n
    return out
