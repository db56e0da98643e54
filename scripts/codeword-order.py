#!/usr/bin/env python3
"""What the numbering of codewords does to a compressed file: the indices and codebook of a
vector-quantised LIF file through Zstandard (the .lif.zst writer's settings: level 19,
long-distance matching), numbered as the trainer numbers them (depth first through its
tree, so that siblings, which are alike, get neighbouring numbers), at random, by how often
each is used, and by brightness. Prints a Markdown table.

    python3 scripts/codeword-order.py build/samples/app2.lif    (numpy and the zstd program)
"""
import re
import subprocess
import sys

import numpy as np


def parse(path):
    data = open(path, "rb").read()
    length = data.index(b"\0") + 1
    tokens = re.sub(rb"#[^\n]*", b"", data[:length - 1]).decode().split()
    slabs, books, current = {}, {}, None
    for i, t in enumerate(tokens):
        if t == "bgnsegment":
            current = {}
            (slabs if tokens[i + 1] == "slab" else books if tokens[i + 1] == "vq" else {})[
                int(tokens[i + 2])] = current
        elif current is not None and t in ("offset", "size", "tiles") and t not in current:
            current[t] = int(tokens[i + 1])
    channel = lambda seg: data[length + seg["offset"]:length + seg["offset"] + seg["size"]]
    return slabs, books, channel


def zstd_size(blob):
    out = subprocess.run(["zstd", "-q", "-c", "-19", "--long=25"], input=blob,
                         capture_output=True, check=True).stdout
    return len(out)


def main(path):
    slabs, books, channel = parse(path)
    if len(books) != 1:
        sys.exit(f"{path}: one codebook expected, {len(books)} found")
    (book,) = books.values()
    tiles = book["tiles"]
    if tiles <= 256:
        sys.exit(f"{path}: 2-byte indices expected")
    indices = np.frombuffer(b"".join(channel(s) for s in slabs.values()), dtype="<u2")
    words = np.frombuffer(channel(book), dtype=np.uint8).reshape(tiles, -1)
    use = np.bincount(indices, minlength=tiles)
    orders = {
        "as trained (depth first through the tree)": np.arange(tiles),
        "at random": np.random.default_rng(1).permutation(tiles),
        "most used first": np.argsort(-use, kind="stable"),
        "by brightness": np.argsort(words.astype(np.int64).sum(axis=1), kind="stable"),
    }
    base = None
    print(f"{path}: {len(slabs)} slabs, {tiles} codewords, {len(indices)} indices")
    print()
    print("| numbering | indices + codebook through zstd (bytes) | against the trainer's |")
    print("|---|---|---|")
    for name, order in orders.items():
        rank = np.empty_like(order)
        rank[order] = np.arange(tiles)
        size = zstd_size(rank[indices].astype("<u2").tobytes() + words[order].tobytes())
        base = base or size
        print(f"| {name} | {size} | {100 * (size - base) / base:+.1f} % |")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
