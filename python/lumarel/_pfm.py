"""PFM images: the floating-point maps light-field depth benchmarks keep disparity in."""
import os
import re
import tempfile

import numpy as np


def read_pfm(path):
    """Reads a PFM image: (height, width) float32 for "Pf", (height, width, 3) for "PF".

    Top row first, as images are (the file stores the bottom row first); either byte
    order (the sign of the scale says which). Raises ValueError, naming the file, for
    one that is not a sound PFM image.
    """
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"(P[Ff])\s+(\d+)\s+(\d+)\s+([-+0-9.eE]+)\s", data)
    if not m:
        raise ValueError(f"{os.fspath(path)}: not a PFM image (no \"Pf\" or \"PF\" header)")
    channels = 3 if m.group(1) == b"PF" else 1
    width, height = int(m.group(2)), int(m.group(3))
    try:
        scale = float(m.group(4))
    except ValueError:
        scale = 0.0
    if width < 1 or height < 1 or scale == 0 or scale != scale:
        raise ValueError(f"{os.fspath(path)}: a PFM header of {width} x {height} pixels and "
                         f"scale {m.group(4).decode()}")
    count = width * height * channels
    body = data[m.end():]
    if len(body) < 4 * count:
        raise ValueError(f"{os.fspath(path)}: {len(body)} bytes of samples where a {width} x "
                         f"{height} PFM image holds {4 * count}")
    dtype = np.dtype("<f4" if scale < 0 else ">f4")
    values = np.frombuffer(body, dtype=dtype, count=count).astype(np.float32)
    shape = (height, width, 3) if channels == 3 else (height, width)
    return np.ascontiguousarray(values.reshape(shape)[::-1])


def write_pfm(path, image):
    """Writes a (height, width) or (height, width, 3) array as a PFM image (float32,
    little-endian, top row first in the array as read_pfm gives it).

    The file is written beside its name and moved into place only when complete.
    """
    a = np.asarray(image, dtype=np.float32)
    if a.ndim == 3 and a.shape[2] == 3:
        kind = b"PF"
    elif a.ndim == 2:
        kind = b"Pf"
    else:
        raise ValueError(f"image: shape {a.shape}; a PFM image is (height, width) or "
                         "(height, width, 3)")
    if a.shape[0] < 1 or a.shape[1] < 1:
        raise ValueError(f"image: shape {a.shape} holds no pixel")
    header = kind + b"\n%d %d\n-1.0\n" % (a.shape[1], a.shape[0])
    body = np.ascontiguousarray(a[::-1], dtype="<f4").tobytes()
    path = os.fspath(path)
    folder = os.path.dirname(path) or "."
    fd, temp = tempfile.mkstemp(prefix=".pfm-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(header + body)
        os.replace(temp, path)
    except BaseException:
        if os.path.exists(temp):
            os.unlink(temp)
        raise
