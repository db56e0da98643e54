// The plane sweep of one view for AVX2 and FMA: the loops of sweep_impl.h, 8 floats a step.
#include "lf/depth/sweep.h"

#if LF_SIMD_X86

LF_TARGET_BEGIN(LF_TARGET_AVX2)

#define LF_SWEEP_NS sweep_avx2
#include "lf/depth/sweep_impl.h"
#undef LF_SWEEP_NS

LF_TARGET_END

#endif
