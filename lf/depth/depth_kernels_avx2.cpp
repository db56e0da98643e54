// The depth estimator's loops for AVX2: 16 lanes of 16 bits a step.
#include "lf/depth/depth_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define LF_DEPTH_NS depth_avx2
#include "lf/depth/depth_kernels_impl.h"
#undef LF_DEPTH_NS

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
