// The samples whose matching tells little (no texture, saturated, seen by few views) take
// their disparity from their confident surroundings: the aggregation has already carried
// the surroundings' disparity into them, and this keeps whatever it left there within the
// range the confident samples around them show. A sample below `unsure` whose disparity
// lies outside that range (widened by `margin`) takes the weighted median of those
// samples, each weighted by how like the sample's colour its own is; the window grows
// (up to max_radius, read at a growing stride) until it holds 16 confident samples.
#pragma once

#include <cstdint>

namespace lf {

struct LFDepthFill {
  float unsure = 0.02f; // confidence below which a sample is filled
  float margin = 0.3f;  // ST samples per UV step beyond the surroundings' range, and a
                        // quarter of that range more
  int radius = 4;       // first window radius
  int max_radius = 64;
};

// Fills disparity[ns * nt] in place (sample (s, t) at s * nt + t, colour rgb[c][s * stride
// + t], confidence[ns * nt] in 0..1, left unchanged).
void fillUnsure(const uint8_t *const rgb[3], int stride, int ns, int nt, const LFDepthFill &opt,
                const float *confidence, float *disparity);

} // namespace lf
