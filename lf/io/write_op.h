// The write operator: stores the active slabs and their codebooks as a LIF file.
#pragma once

#include "lf/lf.h"

// Setup of a write stage (method 33). Returns the writer's state as user data; on
// failure reports and fails the batch with status 1.
void *lfWriteFileSetup(LFContext *ctx, LFStage *stage);
