// Depth estimation of a whole slab by the occlusion-aware method (view_estimate.h): the
// range of hypotheses, one view or every view, the views shared out among threads,
// progress, and the result as the slab's depth.
#pragma once

#include "lf/depth.h"

namespace lf {

// Estimates the depth of `slab` (readable, with parallax) as lfEstimateDepth describes,
// with options already checked. `first`: the first slab of the call (for progress).
// Returns 0, or 1 after a report; the slab keeps its earlier depth on failure.
int estimateSlabViews(LFSlab *slab, const LFDepthOptions &options, bool first);

} // namespace lf
