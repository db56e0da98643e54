// Depth records as the reader makes them: allocated for a slab's counts, filled from a
// file, their confident range found afterwards.
#pragma once

#include "lf/depth.h"

// A depth record of nu x nv x ns x nt samples with uninitialised arrays (a confidence
// array when asked), scale and offset 0; null when the count is not 1 to
// LF_MAX_SLAB_SAMPLES or memory runs out (not reported). Released with lfFreeDepth.
LFDepth *lfNewDepth(int nu, int nv, int ns, int nt, bool confidence);
// Sets depth->lo and depth->hi from its values.
void lfDepthFindRange(LFDepth *depth);
