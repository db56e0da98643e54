// The instruction-set level of the resampling kernels: detection, the LUMAREL_SIMD
// setting and the level in force (public side in lf/draw.h).
#pragma once

#include <string>

#include "lf/draw.h"

namespace lf {

// The highest level this CPU runs (off x86: LF_SIMD_SSE2 with WebAssembly SIMD, else
// LF_SIMD_SCALAR).
int simdBest();

// The level a LUMAREL_SIMD value asks for, given the best level the CPU runs: `text`
// null or empty gives `best`; an unknown name or a level above `best` gives `best` and
// sets *message to the report (otherwise *message is left empty).
int simdFromSetting(const char *text, int best, std::string *message);

// The level in force, as lfSimdLevel, cheap enough to read once per span from any thread.
int simdLevel();

} // namespace lf
