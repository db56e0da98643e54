// The instruction-set levels of the library's kernels (resampling, depth-corrected drawing,
// the depth sweep): what each level's code needs of the CPU, the check of those features,
// the LUMAREL_SIMD setting and the level in force. The public side is in lf/draw.h.
//
// A level's code is compiled for the features its target names (LF_TARGET_AVX2, ...) and
// runs only where the CPU and the operating system provide every one of them; each level
// includes the levels below it.
#pragma once

#include <string>

#include "lf/draw.h"

// The AVX2 and AVX-512 code exists only in x86 builds; elsewhere it is not compiled and
// nothing can call it.
#if defined(__x86_64__) || defined(__i386__)
#define LF_SIMD_X86 1
#else
#define LF_SIMD_X86 0
#endif

// Compiler targets of the levels' code. A feature added here must be checked in
// lf::simdFeatures (simd.cpp), which names the same features.
#define LF_TARGET_AVX2 "avx2,fma"
#define LF_TARGET_AVX512 "avx512f,avx512bw,avx2,fma"

// Compiles the functions between LF_TARGET_BEGIN(features) and LF_TARGET_END for
// `features`, one of the targets above. Include every header before it: an inline function
// or template a header defines inside would be compiled for the target too, and the linker
// could pick that copy for code that runs at a lower level.
#define LF_PRAGMA(...) _Pragma(#__VA_ARGS__)
#if defined(__clang__)
#define LF_TARGET_BEGIN(features)                                                                  \
  LF_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define LF_TARGET_END LF_PRAGMA(clang attribute pop)
#else
#define LF_TARGET_BEGIN(features) LF_PRAGMA(GCC push_options) LF_PRAGMA(GCC target(features))
#define LF_TARGET_END LF_PRAGMA(GCC pop_options)
#endif

namespace lf {

// The CPU features a level's code uses, comma-separated as in its target ("" for scalar).
const char *simdFeatures(int level);

// The levels this CPU (and its operating system) runs, as a bit set: bit L for level L.
// Bit LF_SIMD_SCALAR is always set; off x86 a WebAssembly SIMD build has LF_SIMD_SSE2,
// whose kernels Emscripten maps onto its instructions.
unsigned simdSupported();

// The highest level of a set of levels.
int simdBest(unsigned supported);
inline int simdBest() { return simdBest(simdSupported()); }

// The level a LUMAREL_SIMD value asks for among the `supported` levels: `text` null or
// empty gives the best of them. An unknown name or a level outside the set gives the best
// too, and sets *message to the one line that refuses it, naming the levels there are
// (otherwise *message is left empty).
int simdFromSetting(const char *text, unsigned supported, std::string *message);

// The level LUMAREL_SIMD gives on this CPU; the first call writes its refusal, if any, to
// standard error (once per process, also when lfSetErrorOutput has silenced the library's
// reports: a setting of the environment that is not obeyed is always said).
int simdDefault();

// The level in force, as lfSimdLevel, cheap enough to read once per span from any thread.
int simdLevel();

} // namespace lf
