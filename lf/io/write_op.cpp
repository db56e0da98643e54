// Temporary write operator: reports that LIF output is not built yet.
#include "lf/io/write_op.h"

#include "lf/context.h"

void *lfWriteFileSetup(LFContext *, LFStage *stage) {
  lfError("Cannot read %s\n", static_cast<const char *>(stage->arg));
  lfFail(1);
  return nullptr;
}
