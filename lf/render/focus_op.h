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
// each takes the next element as its value, kept when in range (lf/focus.h); LF_INTERP's
// value is passed over; other elements are skipped one at a time.
void lfReadFocusAttrs(const double *attrs, double *focus, double *aperture, int *shape);
