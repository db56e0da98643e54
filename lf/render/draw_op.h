// The draw operator: renders every active slab into the frame and presents it.
#pragma once

#include "lf/lf.h"

// Setup of a draw stage: asks get_view for the camera, sets up and clears the frame,
// reads the filter from the stage's attributes and prepares the slabs for drawing.
void *lfDrawSetup(LFContext *ctx, LFStage *stage);
