// Depth edges put where the colour edges are: a joint weighted median of the disparity
// around each sample near a depth edge, each neighbour voting with a weight that falls
// with the difference between its colour and the sample's. The aggregation's paths carry
// an object's disparity a sample or two onto what lies beside it wherever the colours
// there are alike; the median gives those samples back to the side whose colour they
// have.
#pragma once

#include <cstdint>

namespace lf {

struct LFEdgeMedian {
  int radius = 2;       // of the window: (2 radius + 1)^2 samples
  float jump = 0.25f;   // a depth edge: neighbouring samples this much apart in disparity;
                        // the samples within `radius` of one are filtered
  float colour = 24.0f; // colour difference (sum over red, green and blue, levels) at which
                        // a neighbour's weight falls to 1/e
};

// Filters disparity[ns * nt] (sample (s, t) at s * nt + t) in place; rgb[c][s * stride + t]
// is the view's colour.
void edgeMedian(const uint8_t *const rgb[3], int stride, int ns, int nt, const LFEdgeMedian &opt,
                float *disparity);

// Isolated samples: a sample that at most one of its eight neighbours agrees with (within
// `jump`) takes the median of the eight. Samples on the view's sides are left alone.
void removeSpeckles(int ns, int nt, float jump, float *disparity);

} // namespace lf
