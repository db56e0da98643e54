// A light field as its callers read it: slabs by number and their sizes, planes,
// samples, codebooks and depth.
#include "lf/field.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lf/base/checked_size.h"
#include "lf/depth.h"
#include "lf/samples.h"
#include "lf/stage.h"
#include "lf/vq.h"

namespace {

const LFShared *described(const LFSlab *slab) { return slab ? slab->shared : nullptr; }

// Null for a null slab, one without a description, or a raw one, so the codebook getters below
// need a single test.
const LFVQ *codebookOf(const LFSlab *slab) {
  const LFShared *sh = described(slab);
  return sh ? sh->vq : nullptr;
}

// The number is checked before it indexes the array; an empty slot also comes back as null.
LFSlab *fieldSlab(LFContext *ctx, int number) {
  if (!ctx || !ctx->cur_field || number < 0 || number >= LF_MAX_SLABS)
    return nullptr;
  return ctx->cur_field->slab[number];
}

} // namespace

// Asks for samples as well as a description. lfDescribedSlab drops the first condition, so its
// result may have null samples.
LFSlab *lfContextSlab(LFContext *ctx, int number) {
  LFSlab *slab = fieldSlab(ctx, number);
  return slab && slab->shared && slab->samples ? slab : nullptr;
}

LFSlab *lfSlab(int number) { return lfContextSlab(ops, number); }

LFSlab *lfDescribedSlab(int number) {
  LFSlab *slab = fieldSlab(ops, number);
  return slab && slab->shared ? slab : nullptr;
}

// Slab numbers may have gaps: with only slabs 0 and 3 loaded this is 2, so it is no upper limit
// for a loop over numbers.
int lfSlabCount() {
  int count = 0;
  for (int n = 0; n < LF_MAX_SLABS; n++)
    count += lfSlab(n) != nullptr;
  return count;
}

int lfSlabNumber(const LFSlab *slab) { return slab ? slab->index : -1; }

// The box around both quads of each slab with samples. It is gathered in locals, so lo and hi stay
// untouched when the result is false.
bool lfFieldBounds(double lo[3], double hi[3]) {
  double box_lo[3], box_hi[3];
  bool any = false;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const LFSlab *slab = lfSlab(n);
    if (!slab)
      continue;
    for (const LFVertex *quad : {slab->uv_quad, slab->st_quad})
      for (int k = 0; k < 4; k++) {
        const LFVertex &c = quad[k];
        // Corners are homogeneous: (2, 4, 6, 2) is the point (1, 2, 3). With w = 0 there is no
        // finite point, and one such corner makes the whole call fail.
        if (c.w == 0)
          return false;
        const double p[3] = {c.x / c.w, c.y / c.w, c.z / c.w};
        for (int i = 0; i < 3; i++) {
          if (!std::isfinite(p[i]))
            return false;
          // The first corner seeds the uninitialised box. For that, `any` may change only after
          // all three axes are done.
          box_lo[i] = any ? std::min(box_lo[i], p[i]) : p[i];
          box_hi[i] = any ? std::max(box_hi[i], p[i]) : p[i];
        }
        any = true;
      }
  }
  if (!any)
    return false;
  std::copy(box_lo, box_lo + 3, lo);
  std::copy(box_hi, box_hi + 3, hi);
  return true;
}

int lfSlabKind(const LFSlab *slab) {
  const LFShared *sh = described(slab);
  return !sh ? LF_SLAB_NONE : sh->vq ? LF_SLAB_VQ : LF_SLAB_RAW;
}

// Without a description the four counts are still written, as zeros.
bool lfSlabSampleCounts(const LFSlab *slab, int count[4]) {
  const LFShared *sh = described(slab);
  const int n[4] = {sh ? sh->nu : 0, sh ? sh->nv : 0, sh ? sh->ns : 0, sh ? sh->nt : 0};
  std::copy(n, n + 4, count);
  return sh != nullptr;
}

int lfSlabElementBytes(const LFSlab *slab) {
  const LFShared *sh = described(slab);
  if (!sh)
    return 0;
  // A vector-quantised slab stores 16-bit indices, whatever the size of its decoded samples.
  if (sh->vq)
    return 2;
  // A nonzero sample_size is the size held in memory and wins over the stored one: RGB widened for
  // drawing gives 4, not 3.
  return slab->sample_size ? slab->sample_size : sh->bytes_per_sample;
}

bool lfSlabWidened(const LFSlab *slab) {
  // The kind test comes first because it fails for a null slab, before sample_size is read.
  return lfSlabKind(slab) == LF_SLAB_RAW && slab->sample_size == 4;
}

bool lfSlabQuad(const LFSlab *slab, int plane, LFVertex corners[4]) {
  if (!slab || (plane != LF_UV_PLANE && plane != LF_ST_PLANE))
    return false;
  // Corners are copied undivided, with their w.
  std::memcpy(corners, plane == LF_UV_PLANE ? slab->uv_quad : slab->st_quad, 4 * sizeof(LFVertex));
  return true;
}

const uint8_t *lfSlabSamples(const LFSlab *slab) {
  return lfSlabKind(slab) == LF_SLAB_RAW ? slab->samples : nullptr;
}

bool lfSlabTile(const LFSlab *slab, int tile[4]) {
  const LFVQ *vq = codebookOf(slab);
  // Sizes are powers of two: ubits = 1 and sbits = 2 give 2 and 4. Without a codebook each size is
  // 1.
  const int t[4] = {vq ? 1 << vq->ubits : 1, vq ? 1 << vq->vbits : 1, vq ? 1 << vq->sbits : 1,
                    vq ? 1 << vq->tbits : 1};
  std::copy(t, t + 4, tile);
  return vq != nullptr;
}

// Points into the slab's own memory, so it must not be freed by the caller or used once the
// samples are gone.
const uint16_t *lfSlabIndices(const LFSlab *slab) {
  return codebookOf(slab) ? reinterpret_cast<const uint16_t *>(slab->samples) : nullptr;
}

int lfSlabCodewords(const LFSlab *slab) {
  const LFVQ *vq = codebookOf(slab);
  return vq ? vq->tiles : 0;
}

int lfSlabCodewordElementBytes(const LFSlab *slab) {
  const LFVQ *vq = codebookOf(slab);
  return vq ? vq->elem_bytes : 0;
}

int64_t lfSlabCodewordBytes(const LFSlab *slab) {
  const LFVQ *vq = codebookOf(slab);
  // Widened to 64 bits before the shift. With 3-byte elements and 6 codeword bits the result is 3
  // << 6 = 192.
  return vq ? int64_t(vq->elem_bytes) << lfCodewordBits(vq) : 0;
}

const uint8_t *lfSlabCodebook(const LFSlab *slab) {
  const LFVQ *vq = codebookOf(slab);
  if (!vq)
    return nullptr;
  // Plain codewords, or those of a codebook object still as the trainer made it.
  return vq->type == 0 ? static_cast<const uint8_t *>(vq->codebook) : lfVQCodewords(vq->codebook);
}

const LFDepth *lfSlabDepth(const LFSlab *slab) { return slab ? slab->depth : nullptr; }

// `out` needs room for nu * nv * ns * nt floats, by the depth record's own counts. It is not
// written when the slab has no depth.
bool lfSlabDisparities(const LFSlab *slab, float *out) {
  const LFDepth *d = lfSlabDepth(slab);
  if (!d)
    return false;
  const int64_t n = lfSaturatedProduct({d->nu, d->nv, d->ns, d->nt});
  for (int64_t i = 0; i < n; i++)
    out[i] = float(lfDepthAt(d, i));
  return true;
}

// Also false when the depth carries no confidence array, although lfDepthFindRange then counts
// each sample as confident. Byte 51 reads as 0.2.
bool lfSlabConfidences(const LFSlab *slab, float *out) {
  const LFDepth *d = lfSlabDepth(slab);
  if (!d || !d->confidence)
    return false;
  const int64_t n = lfSaturatedProduct({d->nu, d->nv, d->ns, d->nt});
  for (int64_t i = 0; i < n; i++)
    out[i] = float(d->confidence[i] / 255.0);
  return true;
}
