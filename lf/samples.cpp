// Slab sample buffers as callers see them: their size, handing one over, decoding and
// comparing them.
#include "lf/samples.h"
#include "lf/base/checked_size.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lf/stage.h"
#include "lf/vq.h"

// Gives 0 for a slab that is null, has no samples or shared header, has a dimension of zero or
// less, or has a size that can't be worked out, so callers test for 0 and not for an error code.
int64_t lfSlabSampleBytes(const LFSlab *slab) {
  const LFShared *sh = slab ? slab->shared : nullptr;
  if (!sh || !slab->samples || sh->nu <= 0 || sh->nv <= 0 || sh->ns <= 0 || sh->nt <= 0)
    return 0;
  const int64_t count = lfSaturatedProduct({sh->nu, sh->nv, sh->ns, sh->nt});
  if (const LFVQ *vq = sh->vq) {
    const int bits = lfCodewordBits(vq);
    // A quantised slab stores one 2-byte index per tile of 2^bits samples: 4096 samples in tiles
    // of 16 (bits = 4) take 8192 >> 4 = 512 bytes.
    return bits >= 0 && bits < 63 ? (2 * count) >> bits : 0;
  }
  const int width = slab->sample_size ? slab->sample_size : sh->bytes_per_sample;
  int64_t bytes;
  return width > 0 && lfCheckedProduct({count, width}, &bytes) ? bytes : 0;
}

// The caller gets the slab's original buffer and the slab keeps a malloc'd copy, so pointers taken
// from slab->samples earlier now refer to the caller's buffer. On failure the result is null and
// the slab is unchanged; only a failed allocation is reported.
uint8_t *lfTakeSamples(LFSlab *slab) {
  const int64_t bytes = lfSlabSampleBytes(slab);
  if (bytes <= 0)
    return nullptr;
  size_t n = 0;
  void *copy = lfAllocationSize(bytes, &n) ? std::malloc(n) : nullptr;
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

// Bytes of colour per sample without the fill that widening adds, so a widened slab and a plain
// one of the same colours give the same number.
int lfSlabColourBytes(const LFSlab *slab) {
  const LFShared *sh = slab ? slab->shared : nullptr;
  if (!sh)
    return 0;
  if (const LFVQ *vq = sh->vq)
    return vq->widened_from ? vq->widened_from : vq->elem_bytes;
  return sh->bytes_per_sample;
}

// Writes ns * nt samples to out, t varying fastest, whichever way the slab is stored; out must
// have room for lfSlabColourBytes per sample.
bool lfDecodeSlice(const LFSlab *slab, int u, int v, uint8_t *out) {
  const LFShared *sh = slab ? slab->shared : nullptr;
  if (!sh || !slab->samples || u < 0 || u >= sh->nu || v < 0 || v >= sh->nv)
    return false;
  const int bytes = lfSlabColourBytes(slab);
  const size_t samples = size_t(sh->ns) * sh->nt;
  const LFVQ *vq = sh->vq;
  if (!vq) {
    // Drawn samples are held widened to 4 bytes, the fill byte first.
    const int width = slab->sample_size ? slab->sample_size : bytes;
    const uint8_t *in = slab->samples + samples * width * (size_t(u) * sh->nv + v);
    if (width == bytes) {
      std::memcpy(out, in, samples * bytes);
      return true;
    }
    for (size_t i = 0; i < samples; i++)
      std::memcpy(out + i * bytes, in + i * width + (width - bytes), size_t(bytes));
    return true;
  }
  // Plain codewords, or those of a codebook object still as the trainer made it.
  // Codewords widened for drawing hold their fill byte first too.
  const uint8_t *words =
      vq->type == 0 ? static_cast<const uint8_t *>(vq->codebook) : lfVQCodewords(vq->codebook);
  if (!words)
    return false;
  const int width = vq->elem_bytes, skip = width - bytes;
  const uint16_t *idx = reinterpret_cast<const uint16_t *>(slab->samples);
  const int ts = 1 << vq->sbits, tt = 1 << vq->tbits;
  const int cs = sh->ns >> vq->sbits, ct = sh->nt >> vq->tbits;
  const size_t n = size_t(1) << lfCodewordBits(vq);
  // Tiles are stored in u, v, s, t order, t fastest. With ubits = vbits = 1, nv = 8 and cs = ct =
  // 4, slice (5, 2) starts at index (2 * 4 + 1) * 16 = 144.
  const size_t block =
      (size_t(u >> vq->ubits) * (sh->nv >> vq->vbits) + (v >> vq->vbits)) * cs * ct;
  const int uu = u & ((1 << vq->ubits) - 1), vv = v & ((1 << vq->vbits) - 1);
  for (int s = 0; s < sh->ns; s++)
    for (int t = 0; t < sh->nt; t++) {
      const unsigned word = idx[block + size_t(s >> vq->sbits) * ct + (t >> vq->tbits)];
      // The sample's place inside its tile, in the same order: with all four bit counts 1, (u, v,
      // s, t) = (5, 2, 3, 0) gives ((1 * 2 + 0) * 2 + 1) * 2 + 0 = 10 of 16.
      const size_t within =
          (((size_t(uu) << vq->vbits) + vv) * ts + (s & (ts - 1))) * tt + (t & (tt - 1));
      uint8_t *o = out + (size_t(s) * sh->nt + t) * bytes;
      // An index past the codebook's last tile decodes to zeros instead of reading beyond the
      // codewords.
      if (word < unsigned(vq->tiles))
        std::memcpy(o, words + (word * n + within) * width + skip, size_t(bytes));
      else
        std::memset(o, 0, size_t(bytes));
    }
  return true;
}

// Compares decoded colours, so a quantised slab can be measured against a plain one. Only one
// slice of each is decoded at a time, and *out is written only on success.
bool lfCompareSlabs(const LFSlab *a, const LFSlab *b, LFSlabDifference *out) {
  const LFShared *ha = a ? a->shared : nullptr, *hb = b ? b->shared : nullptr;
  if (!ha || !hb || ha->nu != hb->nu || ha->nv != hb->nv || ha->ns != hb->ns || ha->nt != hb->nt ||
      lfSlabColourBytes(a) != lfSlabColourBytes(b))
    return false;
  const size_t slice = size_t(ha->ns) * ha->nt * lfSlabColourBytes(a);
  std::vector<uint8_t> xa(slice), xb(slice);
  LFSlabDifference d;
  for (int u = 0; u < ha->nu; u++)
    for (int v = 0; v < ha->nv; v++) {
      if (!lfDecodeSlice(a, u, v, xa.data()) || !lfDecodeSlice(b, u, v, xb.data()))
        return false;
      int64_t sq = 0;
      for (size_t i = 0; i < slice; i++) {
        const int e = std::abs(int(xa[i]) - int(xb[i]));
        sq += e * e;
        d.max_error = std::max(d.max_error, e);
      }
      d.squared_error += double(sq);
      d.bytes += int64_t(slice);
    }
  *out = d;
  return true;
}
