// Index tables of slab descriptions and sample widening.
#include "lf/render/index_tables.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lf/context.h"

namespace {

constexpr int LF_MAX_TILE_BITS = 16;

bool validBits(int b) { return b >= 0 && b <= LF_MAX_TILE_BITS; }

int tileSize(int b) { return validBits(b) ? 1 << b : 0; }

bool divides(int n, int b) { return validBits(b) && n % (1 << b) == 0; }

void fatal(const char *message) {
  std::fputs(message, stderr);
  std::fflush(stderr);
  lfFail(1);
}

// Allocates the tables of `sh`; false after the report when it cannot.
bool allocate(LFShared *sh) {
  const int n[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
  const size_t total = 2 * (size_t(n[0]) + n[1] + n[2] + n[3]) + 8;
  int *block = static_cast<int *>(std::calloc(total, sizeof(int)));
  if (!block) {
    fatal("lfMakeIndices: can't allocate storage\n");
    return false;
  }
  int *p = block;
  for (int a = 0; a < 4; a++) {
    sh->hi[a] = p;
    p += n[a] + 1;
  }
  for (int a = 0; a < 4; a++) {
    sh->lo[a] = p;
    p += n[a] + 1;
  }
  return true;
}

// Entry i of each table from a function of i; the last entry repeats the one before.
template <typename Hi, typename Lo> void fill(int *hi, int *lo, int n, Hi h, Lo l) {
  for (int i = 0; i < n; i++) {
    hi[i] = static_cast<int>(h(int64_t(i)));
    lo[i] = static_cast<int>(l(int64_t(i)));
  }
  hi[n] = hi[n - 1];
  lo[n] = lo[n - 1];
}

} // namespace

bool lfMakeIndices(LFShared *sh) {
  std::free(sh->hi[0]);
  std::memset(sh->hi, 0, sizeof sh->hi);
  std::memset(sh->lo, 0, sizeof sh->lo);

  const int64_t nu = sh->nu, nv = sh->nv, ns = sh->ns, nt = sh->nt;
  const LFVQ *vq = sh->vq;
  const int bu = vq ? vq->ubits : ops->draw.tile[0];
  const int bv = vq ? vq->vbits : ops->draw.tile[1];
  const int bs = vq ? vq->sbits : ops->draw.tile[2];
  const int bt = vq ? vq->tbits : ops->draw.tile[3];

  // Tiles that do not divide the counts would address outside the sample or index
  // array, for a VQ description too.
  if (nu < 1 || nv < 1 || ns < 1 || nt < 1 || !divides(sh->nu, bu) || !divides(sh->nv, bv) ||
      !divides(sh->ns, bs) || !divides(sh->nt, bt)) {
    std::fprintf(stderr,
                 "lfMakeIndices: nu = %d, nv = %d, ns = %d, nt = %d\nnot multiples of tile size "
                 "[%d, %d, %d, %d]\n",
                 sh->nu, sh->nv, sh->ns, sh->nt, tileSize(bu), tileSize(bv), tileSize(bs),
                 tileSize(bt));
    std::fflush(stderr);
    lfFail(1);
    return false;
  }
  if (nu * nv * ns * nt > INT_MAX || (vq && int64_t(vq->tiles) << (bu + bv + bs + bt) > INT_MAX)) {
    std::fprintf(stderr,
                 "lfMakeIndices: nu = %d, nv = %d, ns = %d, nt = %d\ntoo many samples to index\n",
                 sh->nu, sh->nv, sh->ns, sh->nt);
    std::fflush(stderr);
    lfFail(1);
    return false;
  }
  if (!allocate(sh))
    return false;

  const int64_t mu = (1 << bu) - 1, mv = (1 << bv) - 1, ms = (1 << bs) - 1, mt = (1 << bt) - 1;
  if (vq) {
    fill(
        sh->hi[0], sh->lo[0], sh->nu,
        [&](int64_t i) { return ((i >> bu) * nt * ns * nv) >> (bv + bs + bt); },
        [&](int64_t i) { return (i & mu) << (bv + bs + bt); });
    fill(
        sh->hi[1], sh->lo[1], sh->nv, [&](int64_t j) { return ((j >> bv) * nt * ns) >> (bs + bt); },
        [&](int64_t j) { return (j & mv) << (bs + bt); });
    fill(
        sh->hi[2], sh->lo[2], sh->ns, [&](int64_t k) { return ((k >> bs) * nt) >> bt; },
        [&](int64_t k) { return (k & ms) << bt; });
    fill(
        sh->hi[3], sh->lo[3], sh->nt, [&](int64_t l) { return l >> bt; },
        [&](int64_t l) { return l & mt; });
  } else {
    fill(
        sh->hi[0], sh->lo[0], sh->nu, [&](int64_t i) { return ((i >> bu) * nt * ns * nv) << bu; },
        [&](int64_t i) { return (i & mu) << (bv + bs + bt); });
    fill(
        sh->hi[1], sh->lo[1], sh->nv, [&](int64_t j) { return ((j >> bv) * nt * ns) << (bu + bv); },
        [&](int64_t j) { return (j & mv) << (bs + bt); });
    fill(
        sh->hi[2], sh->lo[2], sh->ns, [&](int64_t k) { return ((k >> bs) * nt) << (bu + bv + bs); },
        [&](int64_t k) { return (k & ms) << bt; });
    fill(
        sh->hi[3], sh->lo[3], sh->nt, [&](int64_t l) { return (l >> bt) << (bu + bv + bs + bt); },
        [&](int64_t l) { return l & mt; });
  }
  return true;
}

uint8_t *widenSamples(LFSlab *slab, int fill, int width, int fill_first) {
  LFShared *sh = slab->shared;
  if (!sh)
    return nullptr;
  LFVQ *vq = sh->vq;
  int old_width;
  uint8_t *source;
  int64_t count;
  if (vq) {
    if (vq->elem_bytes == width)
      return static_cast<uint8_t *>(vq->codebook);
    old_width = vq->elem_bytes;
    source = static_cast<uint8_t *>(vq->codebook);
    const int bits = vq->ubits + vq->vbits + vq->sbits + vq->tbits;
    count = bits >= 0 && bits <= 30 && vq->tiles > 0 ? int64_t(vq->tiles) << bits : 0;
  } else {
    if (slab->sample_size == width)
      return slab->samples;
    old_width = sh->bytes_per_sample;
    source = slab->samples;
    count = int64_t(sh->nu) * sh->nv * sh->ns * sh->nt;
  }
  if (!source || count <= 0 || old_width < 1 || old_width > width) {
    lfError("widenSamples: slab %d has no samples of a width to widen (%d bytes)\n", slab->index,
            old_width);
    lfFail(1);
    return nullptr;
  }
  const uint64_t bytes = uint64_t(count) * uint64_t(width);
  uint8_t *out = bytes <= SIZE_MAX ? static_cast<uint8_t *>(std::malloc(size_t(bytes))) : nullptr;
  if (!out) {
    lfError("widenSamples: can't allocate storage for slab %d\n", slab->index);
    lfFail(1);
    return nullptr;
  }
  const int d = width - old_width;
  uint8_t *o = out;
  const uint8_t *in = source;
  for (int64_t i = 0; i < count; i++) {
    if (fill_first) {
      std::memset(o, fill, size_t(d));
      std::memcpy(o + d, in, size_t(old_width));
    } else {
      std::memcpy(o, in, size_t(old_width));
      std::memset(o + old_width, fill, size_t(d));
    }
    o += width;
    in += old_width;
  }
  std::free(source);
  if (vq) {
    vq->codebook = out;
    vq->elem_bytes = width;
  } else {
    slab->samples = out;
    slab->sample_size = width;
  }
  return out;
}
