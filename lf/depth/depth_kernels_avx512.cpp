// The depth estimator's loops for AVX-512 (F and BW): 32 lanes of 16 bits a step.
#include "lf/depth/depth_kernels.h"

#if LF_SIMD_X86

LF_TARGET_BEGIN(LF_TARGET_AVX512)

#define LF_DEPTH_NS depth_avx512
#include "lf/depth/depth_kernels_impl.h"
#undef LF_DEPTH_NS

LF_TARGET_END

#endif
