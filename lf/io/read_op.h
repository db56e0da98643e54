// The read operator: loads a LIF file into the active slabs of a batch.
#pragma once

#include "lf/lf.h"

// Setup of a read stage (method 33): parses the header of the stage's file, installs
// the file's slabs (with LF_DF_PARSE) and loads their codebooks. Returns the open file's
// state as user data; on failure reports the problem and "Cannot read <file>" and fails
// the batch with status 1.
void *lfReadFileSetup(LFContext *ctx, LFStage *stage);
