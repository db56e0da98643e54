// The create operator: authors slabs from a caller's generator (LFGenerator).
#pragma once

#include "lf/lf.h"
#include "lf/limits.h"

// Setup of a create stage. With LF_DF_PARSE it gives the active slabs one new sample
// description from the stage's attributes. Installs the generator (the stage's arg) as
// the stage's block and finish callbacks; returns it as user data.
void *lfCreateSetup(LFContext *ctx, LFStage *stage);
// Reads codes 257 (nu, nv), 258 (ns, nt), 259 (513 RGB, 514 RGBA) from the stage's
// attributes; fails the batch when the counts are not positive or the field is too large.
void lfCreateAttrs(LFContext *ctx, LFStage *stage);
int lfAdvanceSample(LFContext *ctx, int slab_count, LFStage *stage);
int lfAdvanceSampleBlock(LFContext *ctx, int slab_count, LFStage *stage);
