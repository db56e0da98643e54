// Every view of a slab as the depth estimator reads it: 8-bit colour planes, one view
// after another, each with one column and one row repeated past its end so that a
// bilinear read at the last sample stays inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lf/lf.h"

namespace lf {

struct LFGridViews {
  int nu = 0, nv = 0, ns = 0, nt = 0;
  int stride = 0;            // bytes from one row s to the next: nt + 1
  size_t plane_size = 0;     // (ns + 1) * stride
  std::vector<uint8_t> data; // plane c (0 red, 1 green, 2 blue) of view (u, v) at
                             // ((u * nv + v) * 3 + c) * plane_size
  const uint8_t *plane(int u, int v, int c) const {
    return data.data() + (size_t(u * nv + v) * 3 + size_t(c)) * plane_size;
  }
  uint8_t *plane(int u, int v, int c) {
    return data.data() + (size_t(u * nv + v) * 3 + size_t(c)) * plane_size;
  }
};

// True when the slab holds samples the estimator can read: raw samples of 3 or 4 bytes (as
// loaded, or widened for drawing) or codeword indices with their codewords.
bool gridViewsReadable(const LFSlab *slab);

// Decodes every view of a readable slab into *out (RGBA slabs give their first three
// bytes; an index without a codeword gives black). Throws std::bad_alloc when memory runs
// out.
void gridViewsDecode(const LFSlab *slab, LFGridViews *out);

// The views at half the size each way (rounded down, at least 1): each sample the rounded
// mean of a 2 x 2 block.
void gridViewsHalve(const LFGridViews &in, LFGridViews *out);

} // namespace lf
