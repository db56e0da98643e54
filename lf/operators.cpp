// The table of stage setups: every operator the engine can run, by type and method.
#include "lf/operators.h"

#include "lf/compress.h"
#include "lf/context.h"
#include "lf/create.h"
#include "lf/fetch.h"
#include "lf/io/read_op.h"
#include "lf/io/write_op.h"
#include "lf/load.h"
#include "lf/render/draw_op.h"
#include "lf/render/focus_op.h"

namespace {

// A read method this library does not have: the batch fails with status 38.
void *unavailableRead(LFContext *, LFStage *) {
  lfFail(38);
  return nullptr;
}

constexpr int kAnyMethod = -1;

struct SetupRow {
  int type, method; // method kAnyMethod: every method of the type
  LFSetupFn setup;
};

const SetupRow kSetups[] = {
    {LF_OP_DRAW, LF_METHOD_DRAW_FOCUS, lfDrawFocusSetup},
    {LF_OP_DRAW, kAnyMethod, lfDrawSetup},
    {LF_OP_CREATE, kAnyMethod, lfCreateSetup},
    {LF_OP_COMPRESS, kAnyMethod, lfEncodeSetup},
    {LF_OP_WRITE, kAnyMethod, lfWriteFileSetup},
    {LF_OP_READ, LF_METHOD_READ_LIF, lfReadFileSetup},
    {LF_OP_READ, LF_METHOD_READ_SOURCE, lfReadSourceSetup},
    {LF_OP_READ, LF_METHOD_READ_OTHER, unavailableRead},
    {LF_OP_TRAIN, kAnyMethod, lfTrainSetup},
    {LF_OP_FETCH, kAnyMethod, lfFetchSetup},
    {LF_OP_GATHER, kAnyMethod, lfGatherSetup},
};

} // namespace

LFSetupFn lfFindSetup(int type, int method) {
  for (const SetupRow &row : kSetups)
    if (row.type == type && (row.method == kAnyMethod || row.method == method))
      return row.setup;
  return nullptr;
}
