// The plane sweep of one view for AVX2 (with FMA available, which the library never
// contracts into: the same floats as the baseline): the loops of sweep_impl.h, 8 a step.
#include "lf/depth/sweep.h"

#if LF_SIMD_X86

// The standard headers the loops use, before the target: what a header defines inside it
// would be compiled for AVX2 too, and the linker could pick such a copy for the baseline.
#include <algorithm>
#include <cmath>
#include <cstddef>

LF_TARGET_BEGIN(LF_TARGET_AVX2)

#define LF_SWEEP_NS sweep_avx2
#include "lf/depth/sweep_impl.h"
#undef LF_SWEEP_NS

LF_TARGET_END

#endif
