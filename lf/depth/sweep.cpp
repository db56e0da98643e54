// The plane sweep of one view at the baseline instruction set, and the choice of version.
#include "lf/depth/sweep.h"

#define LF_SWEEP_NS sweep_base
#include "lf/depth/sweep_impl.h"
#undef LF_SWEEP_NS

namespace lf {

void sweepView(const LFSweepSetup &setup, const LFSweepViews &views, LFSweepScratch *scratch,
               float *disparity, float *confidence) {
#if LF_SIMD_X86
  if (simdLevel() >= LF_SIMD_AVX2) {
    sweep_avx2::sweepView(setup, views, scratch, disparity, confidence);
    return;
  }
#endif
  sweep_base::sweepView(setup, views, scratch, disparity, confidence);
}

} // namespace lf
