// Temporary read operator: reports that LIF input is not built yet.
#include "lf/io/read_op.h"

#include "lf/context.h"

void *lfReadFileSetup(LFContext *, LFStage *stage) {
  lfError("Cannot read %s\n", static_cast<const char *>(stage->arg));
  lfFail(1);
  return nullptr;
}
