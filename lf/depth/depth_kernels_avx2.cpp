// The depth estimator's loops for AVX2: 16 lanes of 16 bits a step (integer loops: the
// FMA the target allows changes nothing).
#include "lf/depth/depth_kernels.h"

#if LF_SIMD_X86

LF_TARGET_BEGIN(LF_TARGET_AVX2)

#define LF_DEPTH_NS depth_avx2
#include "lf/depth/depth_kernels_impl.h"
#undef LF_DEPTH_NS

LF_TARGET_END

#endif
