// Loading a whole light field with one read batch, the queue calls of read sources, and
// the write of a file in the container its name asks for.
#include "lf/load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lf/base/alloc.h"
#include "lf/container.h"
#include "lf/context.h"
#include "lf/io/lif_source.h"
#include "lf/status.h"

void lfReadFile(const double *attrs, const char *path) {
  lfQueueOp(LF_OP_READ, LF_METHOD_READ_SOURCE, attrs, lfNewReadSource(path, path));
}

void lfReadMemory(const double *attrs, const LFMemorySource *source) {
  const char *name = source->name ? source->name : LF_MEMORY_NAME;
  lfQueueOp(LF_OP_READ, LF_METHOD_READ_SOURCE, attrs,
            lfNewReadSource(nullptr, name, source->data, int64_t(source->size)));
}

void lfWriteFile(const double *attrs, const char *path) {
  const size_t n = std::strlen(path) + 1;
  char *copy = static_cast<char *>(lfAllocBytes(n, "Api"));
  std::memcpy(copy, path, n);
  lfQueueOp(LF_OP_WRITE, LF_METHOD_WRITE_FILE, attrs, copy);
}

namespace {

// The slab records and the active list as a load found them. After a failed load the
// records its lfBegin made (still empty) go again, so the context is as it was.
struct SlabsBefore {
  bool existed[LF_MAX_SLABS];
  LFSlab *active[LF_MAX_SLABS];
  int active_cnt;
  explicit SlabsBefore(const LFContext *ctx) : active_cnt(ctx->slab_cnt) {
    for (int i = 0; i < LF_MAX_SLABS; i++)
      existed[i] = ctx->cur_field->slab[i] != nullptr;
    std::memcpy(active, ctx->slabs, sizeof active);
  }
  void restore(LFContext *ctx) const {
    for (int i = 0; i < LF_MAX_SLABS; i++) {
      LFSlab *&slab = ctx->cur_field->slab[i];
      if (!existed[i] && slab && !slab->shared && !slab->samples) {
        std::free(slab);
        slab = nullptr;
      }
    }
    std::memcpy(ctx->slabs, active, sizeof active);
    ctx->slab_cnt = active_cnt;
  }
};

// One read batch on all slabs with the read that `queue` adds.
template <typename Queue> int loadBatch(Queue queue) {
  if (!ops)
    lfInit();
  const SlabsBefore before(ops);
  const double end[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  queue(end);
  const int status = lfEndStatus();
  if (status != 0)
    before.restore(ops);
  return status;
}

} // namespace

int lfLoadFile(const char *path) {
  return loadBatch([path](const double *end) { lfReadFile(end, path); });
}

int lfLoadMemory(const void *data, size_t size, const char *name) {
  const LFMemorySource source = {data, size, name};
  return loadBatch([&source](const double *end) { lfReadMemory(end, &source); });
}

bool lfIsGzipFile(const char *path) { return lfContainerOfFile(path) == LF_CONTAINER_GZIP; }
