// The views of a slab as the depth estimator reads them: one UV sample's ns x nt samples
// as planes of floats (row s, column t, t fastest), with the grey image's gradients.
#pragma once

#include <vector>

#include "lf/lf.h"

namespace lf {

// The planes of one view, each ns * nt floats.
enum : int {
  LF_VIEW_R,
  LF_VIEW_G,
  LF_VIEW_B,
  LF_VIEW_DS,
  LF_VIEW_DT,
  LF_VIEW_GREY,
  LF_VIEW_PLANES
};

struct LFViewPlanes {
  int ns = 0, nt = 0;
  std::vector<float> data; // LF_VIEW_PLANES planes one after the other
  float *plane(int k) { return data.data() + size_t(k) * size_t(ns) * size_t(nt); }
  const float *plane(int k) const { return data.data() + size_t(k) * size_t(ns) * size_t(nt); }
};

// True when the slab holds samples the estimator can read: raw samples of 3 or 4 bytes (as
// loaded, or widened for drawing) or codeword indices with their codewords.
bool viewsReadable(const LFSlab *slab);

// Decodes view (u, v) of a readable slab into *out: its colour (0..255; RGBA slabs give
// their first three bytes), grey = (r + g + b) / 3, and the grey image's central
// differences along s and t (one-sided at the edges). `factor` 2 averages 2 x 2 samples
// into one (a view of half the size, rounded down; at least 1).
void decodeView(const LFSlab *slab, int u, int v, int factor, LFViewPlanes *out);

} // namespace lf
