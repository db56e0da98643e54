// The focus-and-aperture draw method (LF_METHOD_DRAW_FOCUS, lf/focus.h): the draw operator's
// pass with the focus kernel in place of the filter's.
#pragma once

#include "lf/lf.h"

// Setup of a focus draw stage: the draw operator's setup (get_view, frame, filter
// attribute, slab preparation) with lfDrawFocusBlock as the block routine, then the focus
// and aperture of the stage's attributes. Returns the batch's settings as user_data; null
// after a failure (status 1, reported) as lfDrawSetup.
void *lfDrawFocusSetup(LFContext *ctx, LFStage *stage);
// Draws the slab at pos->pos_slab of the active slabs with the batch's focus and aperture.
// Returns 0.
int lfDrawFocusBlock(LFContext *ctx, int slab_count, LFPosition *pos, double *attrs, void *in,
                     int in_size, void *out, int out_size, void *user_data);

// Reads LF_FOCUS, LF_APERTURE and LF_APERTURE_SHAPE from an attribute list (null allowed):
// each takes the next element as its value, kept when in range (lf/focus.h); the values of
// LF_INTERP and of the depth attributes (lf/depth.h) are passed over; other elements are
// skipped one at a time.
void lfReadFocusAttrs(const double *attrs, double *focus, double *aperture, int *shape);

// The depth attributes of a focus batch (lf/depth.h).
struct LFDepthAttrs {
  bool correct = false;   // LF_DEPTH_CORRECT 1
  bool view = false;      // LF_DEPTH_VIEW 1
  bool has_range = false; // LF_DEPTH_RANGE lo hi with lo < hi, both finite
  double lo = 0, hi = 1;
};
// Reads LF_DEPTH_CORRECT and LF_DEPTH_VIEW (values 0 or 1; others leave the setting as it
// is) and LF_DEPTH_RANGE from an attribute list (null allowed), passing over the values
// of the focus attributes and LF_INTERP; other elements are skipped one at a time.
void lfReadDepthAttrs(const double *attrs, LFDepthAttrs *out);
