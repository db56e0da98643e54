// The depth estimator's loops at the baseline instruction set, and the choice of level.
#include "lf/depth/depth_kernels.h"

#define LF_DEPTH_NS depth_base
#include "lf/depth/depth_kernels_impl.h"
#undef LF_DEPTH_NS

namespace lf {

const LFDepthKernels &depthKernels() {
#if LF_SIMD_X86
  const int level = simdLevel();
  if (level >= LF_SIMD_AVX512)
    return depth_avx512::kernels;
  if (level >= LF_SIMD_AVX2)
    return depth_avx2::kernels;
#endif
  return depth_base::kernels;
}

} // namespace lf
