// The operators the engine can run: the setup of every stage type, found by type and
// method in one table. The engine knows operators through this header, and calls the
// compress operator's lfRestoreRawSlabs (lf/compress.h) after compression groups.
#pragma once

#include "lf/lf.h"

// A stage's setup: runs once at the start of every pass the stage takes part in, fills
// the stage's callbacks and returns its user_data. A setup that fails calls lfFail and
// releases what it made itself.
using LFSetupFn = void *(*)(LFContext *ctx, LFStage *stage);

// The setup for a stage of `type` and `method`; null when there is none (the stage then
// has no callbacks).
LFSetupFn lfFindSetup(int type, int method);
