// Loading from memory against loading from a file: the input, plain or gzip-compressed, is
// loaded both ways into contexts of their own, the memory named as the file. Both give
// the same status (0 or 1), the same first report and the same light field. A plain
// input's load keeps at most twice its size allocated, as a file's does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lf/checked_size.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"

namespace {

// Heap bytes of a loaded context beyond its samples, indices and codewords.
constexpr size_t kRecordAllowance = 64 * 1024;

struct Load {
  int status;
  std::string reason;
  LFContext *ctx;
};

template <typename How> Load load(How how) {
  lfInit();
  const int status = how();
  return {status, lfFailureReason(), lfDetachContext()};
}

bool sameVertices(const LFVertex *a, const LFVertex *b) {
  for (int k = 0; k < 4; k++) {
    const double x[6] = {a[k].x, a[k].y, a[k].z, a[k].w, a[k].coord[0], a[k].coord[1]};
    const double y[6] = {b[k].x, b[k].y, b[k].z, b[k].w, b[k].coord[0], b[k].coord[1]};
    if (std::memcmp(x, y, sizeof x) != 0)
      return false;
  }
  return true;
}

// The active slabs of two loads hold the same descriptions, samples and codewords.
bool sameField(const LFContext *a, const LFContext *b) {
  if (a->slab_cnt != b->slab_cnt)
    return false;
  for (int i = 0; i < a->slab_cnt; i++) {
    const LFSlab *s = a->slabs[i], *t = b->slabs[i];
    if (s->index != t->index || !sameVertices(s->uv_quad, t->uv_quad) ||
        !sameVertices(s->st_quad, t->st_quad) || !s->shared != !t->shared ||
        !s->samples != !t->samples)
      return false;
    if (!s->shared || !s->samples)
      continue;
    const LFShared *p = s->shared, *q = t->shared;
    if (p->nu != q->nu || p->nv != q->nv || p->ns != q->ns || p->nt != q->nt ||
        p->bytes_per_sample != q->bytes_per_sample || !p->vq != !q->vq)
      return false;
    int64_t bytes = lfSaturatedProduct({p->nu, p->nv, p->ns, p->nt, p->bytes_per_sample});
    if (const LFVQ *v = p->vq, *w = q->vq; v) {
      const int bits = v->ubits + v->vbits + v->sbits + v->tbits;
      if (v->tiles != w->tiles || v->elem_bytes != w->elem_bytes || v->ubits != w->ubits ||
          v->vbits != w->vbits || v->sbits != w->sbits || v->tbits != w->tbits ||
          std::memcmp(v->codebook, w->codebook,
                      size_t(lfSaturatedProduct({v->elem_bytes, v->tiles, int64_t(1) << bits}))))
        return false;
      bytes = (lfSaturatedProduct({p->nu, p->nv, p->ns, p->nt}) >> bits) * 2;
    }
    if (std::memcmp(s->samples, t->samples, size_t(bytes)) != 0)
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::inputFile(data, size, "input.lif");
  LFKeepGoing keep_going;
  const Load file = load([&] { return lfLoadFile(path.c_str()); });
  const size_t before = LUMAREL_HEAP_BYTES();
  const Load memory = load([&] { return lfLoadMemory(data, size, path.c_str()); });
  const size_t after = LUMAREL_HEAP_BYTES();
  fuzz::require(file.status == 0 || file.status == 1, "load status 0 or 1");
  fuzz::require(memory.status == file.status, "the same status from memory as from the file");
  fuzz::require(memory.reason == file.reason, "the same first report from memory");
  fuzz::require(sameField(file.ctx, memory.ctx), "the same light field from memory");
  const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  fuzz::require(gzip || after <= before + 2 * size + kRecordAllowance,
                "a light field loaded from memory takes at most twice its size");
  lfFreeContext(file.ctx);
  lfFreeContext(memory.ctx);
  return 0;
}
