// The plane sweep of one view for AVX2 and FMA: the loops of sweep_impl.h, 8 floats a step.
#include "lf/depth/sweep.h"

#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#define LF_SWEEP_NS sweep_avx2
#include "lf/depth/sweep_impl.h"
#undef LF_SWEEP_NS

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
