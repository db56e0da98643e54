// The plane sweep of one view: photo-consistency of every disparity hypothesis against the
// neighbouring views, occlusion-aware, aggregated by a guided filter, the best hypothesis
// refined to sub-sample precision (lf/depth.h describes the method).
//
// The loops run over planes of floats and are compiled once for the baseline instruction
// set and once for AVX2 (sweep_avx2.cpp); every thread and every view uses the version of
// the level in force (lf/base/simd.h). Both perform the same float operations in the same
// order, so they give the same disparities and confidences bit for bit.
#pragma once

#include <vector>

#include "lf/base/simd.h"
#include "lf/depth/views.h"

namespace lf {

// Directions of the neighbours: +u, -u, +v, -v.
constexpr int LF_SWEEP_DIRECTIONS = 4;
constexpr int LF_SWEEP_PER_DIRECTION = 2; // one and two UV steps away

struct LFSweepSetup {
  double m[4] = {1, 0, 0, 1}; // ST shift per UV step and unit of disparity (LFDepthGeometry)
  int count = 0;              // hypotheses: first + k step, k = 0 .. count - 1
  double first = 0, step = 1;
  float alpha = 0.6f;       // share of the gradient term in a sample's cost
  float tau_colour = 24.0f; // colour differences are truncated here (levels of 0..255)
  float tau_grad = 8.0f;    // and gradient differences here
  int radius = 4;           // guided filter window: (2 radius + 1) squared samples
  float eps = 16.0f;        // guided filter regularisation (squared grey levels)
};

// The reference view and its neighbours, by direction, each with its UV offset (a, b)
// from the reference: (k, 0) along +u, (-k, 0) along -u, (0, k) along +v, (0, -k) along -v.
struct LFSweepViews {
  const LFViewPlanes *ref = nullptr;
  struct Neighbour {
    const LFViewPlanes *view;
    int a, b;
  } n[LF_SWEEP_DIRECTIONS][LF_SWEEP_PER_DIRECTION];
  int count[LF_SWEEP_DIRECTIONS] = {0, 0, 0, 0};
};

// One thread's buffers; they only grow.
struct LFSweepScratch {
  std::vector<float> buf;
};

// Sweeps one view: disparity[i] and confidence[i] for its ns * nt samples (disparities in
// the units of the hypotheses; confidence 1 - best / second lowest minimum of the
// aggregated cost, in 0..1).
void sweepView(const LFSweepSetup &setup, const LFSweepViews &views, LFSweepScratch *scratch,
               float *disparity, float *confidence);

namespace sweep_base {
void sweepView(const LFSweepSetup &, const LFSweepViews &, LFSweepScratch *, float *, float *);
}
#if LF_SIMD_X86
namespace sweep_avx2 {
void sweepView(const LFSweepSetup &, const LFSweepViews &, LFSweepScratch *, float *, float *);
}
#endif

} // namespace lf
