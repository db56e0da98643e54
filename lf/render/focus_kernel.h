// The span kernel of the focus-and-aperture draw method: per pixel, the rays of the
// aperture around the pixel's (u, v) through its focal point, each sampled bilinearly in
// s and t where it meets the ST plane, blended by the aperture's weights.
//
// Coordinates are in fixed-point sample units (LF_FRAC_BITS fraction bits), as the
// rasteriser writes them into the span: u = 64 i is UV sample i.
#pragma once

#include <vector>

#include "lf/draw.h"
#include "lf/lf.h"
#include "lf/render/draw_state.h"

namespace lf {

// Where the rays of one slab go for a frame and a focus distance. For UV sample (i, j) at
// the point Q(i, j) and the pixel (c, r)'s focal point P(c, r), the ray from Q through P
// meets the ST plane at lambda = (h_st - n.Q) / (n.P - n.Q) along it, where its fixed-point
// (s, t) is (s, t)(Q) + lambda ((s, t)(P) - (s, t)(Q)); every term is affine in (i, j) or
// in (c, r), so the kernel evaluates them from these coefficients.
struct LFFocusGeometry {
  bool refocus = false;  // false: every ray meets the ST plane at the pixel's own (s, t)
  bool parallel = false; // the UV plane is parallel to the ST plane: one lambda per pixel
  double h_st = 0;       // n.X of the ST plane's points (n its unit normal)
  double nq0 = 0, nq_i = 0, nq_j = 0; // n.Q(i, j) = nq0 + i nq_i + j nq_j
  double sq0 = 0, sq_i = 0, sq_j = 0; // s(Q(i, j)), likewise
  double tq0 = 0, tq_i = 0, tq_j = 0;
  double np0 = 0, np_c = 0, np_r = 0; // n.P(c, r) = np0 + c np_c + r np_r
  double sp0 = 0, sp_c = 0, sp_r = 0; // s(P(c, r)), likewise
  double tp0 = 0, tp_c = 0, tp_r = 0;
};

// The geometry of `slab` (prepared for drawing) for the draw state's camera and a focus
// `distance` in front of the eye: without refocus for a distance of 0, planes without a
// map (lf/base/plane_map.h) or a camera whose rays cannot be placed.
LFFocusGeometry focusGeometry(const LFSlab *slab, const LFDrawState &draw, double distance);

// The aperture of a batch: its radius (0 or at least LF_MIN_APERTURE), the distance within
// which samples can weigh, and the weight by squared distance.
struct LFAperture {
  double radius = 0;
  double support = 0;
  std::vector<float> weights; // weights[int(d * d * kSteps)], 0 past the support
  size_t past = 0;            // entries up to the last that is not 0
  size_t plateau = 0;         // entries from the first that equal the first

  float weight(double d2) const {
    const size_t k = size_t(d2 * kSteps);
    return k < weights.size() ? weights[k] : 0.0f;
  }
  static constexpr double kSteps = 64; // table entries per squared UV sample step
};

// The aperture of radius `radius` (below LF_MIN_APERTURE: a pinhole) and profile `shape`
// (LF_APERTURE_DISC or LF_APERTURE_GAUSS).
LFAperture makeAperture(double radius, int shape);

// The spans of a slab that an aperture keeps until the slab's rows of one drawing thread
// are rasterised, and then draws tile by tile: the rays of the samples of a UV window are
// read for a band of rows at once, while their samples are still in the cache. Per thread;
// the buffers only grow.
struct LFFocusSpans {
  struct Span {
    int row, x0, count;
    size_t first; // of its coordinates in `coords`
  };
  struct Part {
    std::vector<Span> spans;
    std::vector<LFSpanCoord> coords;
  };
  Part part[LF_MAX_RENDER_THREADS];
};

// What one slab's spans need.
struct LFFocusJob {
  LFFocusGeometry geometry;
  const LFAperture *aperture;
  LFFocusSpans *spans;
};

// The kernel (an LFSpanSink's draw and done, `job` an LFFocusJob): draws `count` pixels of
// row `row` from column x0 from the span's coordinates (rasterised without rounding
// offsets); with an aperture it keeps them for focusDone, which draws the part's pixels.
// Preconditions as spanRaw's and spanVQ's.
void focusSpan(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, int part,
               const void *job);
void focusDone(const LFSlab *slab, int part, const void *job);

// The colour that UV sample (i, j) of `slab` (prepared for drawing) gives the fixed-point
// ST point (s, t), bilinearly in s and t, as the kernel samples it: false when (i, j) is
// not a sample of the slab or (s, t) lies off its ST plane.
bool focusSample(const LFSlab *slab, int i, int j, double s, double t, float rgb[3]);

} // namespace lf
