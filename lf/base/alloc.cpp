// Checked allocation of records and buffers.
#include "lf/base/alloc.h"

#include <cstdlib>

#include "lf/base/assert.h"

// Turns an empty request into one byte, since calloc and malloc may answer zero with null, which
// the check would report as a failure.
void *lfAllocZero(size_t bytes, const char *module) {
  void *p = std::calloc(1, bytes > 0 ? bytes : 1);
  LF_ASSERT_TEXT(p != nullptr, "allocation succeeded", module);
  return p;
}

void *lfAllocBytes(size_t bytes, const char *module) {
  void *p = std::malloc(bytes > 0 ? bytes : 1);
  LF_ASSERT_TEXT(p != nullptr, "allocation succeeded", module);
  return p;
}
