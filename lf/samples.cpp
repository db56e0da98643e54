// Slab sample buffers as callers see them: their size, and handing one over.
#include "lf/samples.h"

#include <cstdlib>
#include <cstring>

int64_t lfSlabSampleBytes(const LFSlab *slab) {
  const LFShared *sh = slab ? slab->shared : nullptr;
  if (!sh || !slab->samples || sh->nu <= 0 || sh->nv <= 0 || sh->ns <= 0 || sh->nt <= 0)
    return 0;
  const int64_t count = int64_t(sh->nu) * sh->nv * sh->ns * sh->nt;
  if (const LFVQ *vq = sh->vq) {
    const int bits = vq->ubits + vq->vbits + vq->sbits + vq->tbits;
    return bits >= 0 && bits < 63 ? (2 * count) >> bits : 0;
  }
  const int width = slab->sample_size ? slab->sample_size : sh->bytes_per_sample;
  return width > 0 ? count * width : 0;
}

uint8_t *lfTakeSamples(LFSlab *slab) {
  const int64_t bytes = lfSlabSampleBytes(slab);
  if (bytes <= 0)
    return nullptr;
  void *copy = uint64_t(bytes) <= SIZE_MAX ? std::malloc(size_t(bytes)) : nullptr;
  if (!copy) {
    lfError("lfTakeSamples: can't allocate a copy of the %lld bytes of slab %d\n", (long long)bytes,
            slab->index);
    return nullptr;
  }
  std::memcpy(copy, slab->samples, size_t(bytes));
  uint8_t *taken = slab->samples;
  slab->samples = static_cast<uint8_t *>(copy);
  return taken;
}
