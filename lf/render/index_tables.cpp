// Index tables of slab descriptions and sample widening.
#include "lf/render/index_tables.h"
#include "lf/base/checked_size.h"
#include "lf/base/log.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lf/context.h"
#include "lf/stage.h"

namespace {

// Builds per-axis lookup tables whose int entries add up to a sample's place, and widens samples
// or codewords to larger elements. lfIndexLayout derives each axis's shift, mask and step from the
// counts and tile logarithms, which come from the VQ description if there is one and otherwise
// from ops->draw.tile. lfMakeIndices fills the tables from that layout, and lfIndicesCurrent
// recomputes the same entries to detect stale ones. Both go through hiEntry and loEntry, so a
// changed formula reaches both.
constexpr int LF_MAX_TILE_BITS = 16;

bool validBits(int b) { return b >= 0 && b <= LF_MAX_TILE_BITS; }

// Serves the error report, where 0 stands for a logarithm outside 0 to 16.
int tileSize(int b) { return validBits(b) ? 1 << b : 0; }

// The range test must come first, since shifting by a negative or too large b is undefined. With b
// = 2, n = 12 passes and n = 10 leaves 2.
bool divides(int n, int b) { return validBits(b) && n % (1 << b) == 0; }

// The builder's reports go straight to standard error as they stand (no "Error: "),
// unless error output is off.
void fatal(const char *message) {
  lfDirectReport(stderr, message);
  lfFail(1);
}

// Allocates the tables of `sh`; false after the report when it cannot.
bool allocate(LFShared *sh) {
  const int n[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
  // Eight tables of n + 1 entries: counts 4, 4, 8, 8 need 2 * 24 + 8 = 56 ints. The size_t cast
  // keeps the sum out of int arithmetic.
  const size_t total = 2 * (size_t(n[0]) + n[1] + n[2] + n[3]) + 8;
  int *block = static_cast<int *>(std::calloc(total, sizeof(int)));
  if (!block) {
    fatal("lfMakeIndices: can't allocate storage\n");
    return false;
  }
  // hi[0] must stay the start of the block, because lfMakeIndices frees all eight tables through
  // it.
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

// Entry i of the coarse and fine tables of one axis.
int64_t hiEntry(const LFAxisLayout &axis, int64_t i) { return (i >> axis.shift) * axis.step; }
int64_t loEntry(const LFAxisLayout &axis, int64_t i) { return (i & axis.mask) << axis.fine_shift; }

} // namespace

// Raw descriptions use the tile setting in force at the call, so changing it makes tables built
// earlier stale. axes is written only once all checks have passed.
bool lfIndexLayout(const LFShared *sh, LFAxisLayout axes[4]) {
  const int64_t n[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
  const LFVQ *q = sh->vq;
  const int *tile = ops->draw.tile;
  const int b[4] = {q ? q->ubits : tile[0], q ? q->vbits : tile[1], q ? q->sbits : tile[2],
                    q ? q->tbits : tile[3]};
  int64_t total = 1;
  for (int a = 0; a < 4; a++) {
    if (n[a] < 1 || !divides(int(n[a]), b[a]))
      return false;
    total *= n[a];
  }
  if (total > INT_MAX)
    return false;
  for (int a = 0; a < 4; a++) {
    // Raw counts 4, 4, 8, 8 with tile logarithms 1, 1, 2, 2 give the s axis stride 8, after 2 and
    // upto 4. Its step is 8 << 4 = 128, so s = 5 splits into coarse (5 >> 2) * 128 = 128 and fine
    // (5 & 3) << 2 = 4. As a VQ description the step would be 8 >> 2 = 2 tile numbers.
    int64_t stride = 1; // samples of the axes after a
    int after = 0, upto = 0;
    for (int k = a + 1; k < 4; k++) {
      stride *= n[k];
      after += b[k];
    }
    for (int k = 0; k <= a; k++)
      upto += b[k];
    // Tile numbers of a VQ description: stride is a multiple of 2^after, the tile sizes
    // dividing the counts. Raw tiles hold 2^upto samples of the axes up to a per step.
    axes[a].step = int(q ? stride >> after : stride << upto);
    axes[a].shift = b[a];
    axes[a].mask = (1 << b[a]) - 1;
    axes[a].fine_shift = after;
  }
  return true;
}

bool lfMakeIndices(LFShared *sh) {
  std::free(sh->hi[0]);
  // Clearing the pointers leaves no dangling tables if a check below fails, and lfIndicesCurrent
  // then answers false.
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
    char text[256];
    std::snprintf(text, sizeof text,
                  "lfMakeIndices: nu = %d, nv = %d, ns = %d, nt = %d\nnot multiples of tile size "
                  "[%d, %d, %d, %d]\n",
                  sh->nu, sh->nv, sh->ns, sh->nt, tileSize(bu), tileSize(bv), tileSize(bs),
                  tileSize(bt));
    fatal(text);
    return false;
  }
  // Table entries are ints, so the sample count must fit one. For VQ the codebook, tiles times the
  // samples of a codeword, must fit as well.
  if (lfSaturatedProduct({nu, nv, ns, nt}) > INT_MAX ||
      (vq && int64_t(vq->tiles) << (bu + bv + bs + bt) > INT_MAX)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "lfMakeIndices: nu = %d, nv = %d, ns = %d, nt = %d\ntoo many samples to index\n",
                  sh->nu, sh->nv, sh->ns, sh->nt);
    fatal(text);
    return false;
  }
  LFAxisLayout axes[4];
  // The checks above cover those of lfIndexLayout, so a failure here comes from allocate, which
  // has already reported it.
  if (!lfIndexLayout(sh, axes) || !allocate(sh))
    return false;

  const int n_axis[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
  for (int a = 0; a < 4; a++) {
    const int n = n_axis[a];
    for (int i = 0; i < n; i++) {
      sh->hi[a][i] = static_cast<int>(hiEntry(axes[a], i));
      sh->lo[a][i] = static_cast<int>(loEntry(axes[a], i));
    }
    // A lookup at i + 1 from the last sample thus finds that same sample instead of leaving the
    // table.
    sh->hi[a][n] = sh->hi[a][n - 1];
    sh->lo[a][n] = sh->lo[a][n - 1];
  }
  return true;
}

bool lfIndicesCurrent(const LFShared *sh) {
  LFAxisLayout axes[4];
  if (!sh->hi[0] || !lfIndexLayout(sh, axes))
    return false;
  for (int a = 0; a < 4; a++)
    if (!sh->hi[a] || !sh->lo[a])
      return false;
  const int n_axis[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
  for (int a = 0; a < 4; a++) {
    const int n = n_axis[a];
    for (int i = 0; i <= n; i++) {
      const int64_t k = i < n ? i : n - 1;
      if (sh->hi[a][i] != hiEntry(axes[a], k) || sh->lo[a][i] != loEntry(axes[a], k))
        return false;
    }
  }
  return true;
}

namespace lf {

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
    const int bits = lfCodewordBits(vq);
    // A codeword size outside 0 to 30 bits or an empty codebook gives count 0, which the test
    // below refuses.
    count = bits >= 0 && bits <= 30 && vq->tiles > 0 ? int64_t(vq->tiles) << bits : 0;
  } else {
    if (slab->sample_size == width)
      return slab->samples;
    old_width = sh->bytes_per_sample;
    source = slab->samples;
    count = lfSaturatedProduct({sh->nu, sh->nv, sh->ns, sh->nt});
  }
  if (!source || count <= 0 || old_width < 1 || old_width > width) {
    lfError("widenSamples: slab %d has no samples of a width to widen (%d bytes)\n", slab->index,
            old_width);
    lfFail(1);
    return nullptr;
  }
  size_t bytes = 0;
  uint8_t *out = lfAllocationSize(lfSaturatedProduct({count, width}), &bytes)
                     ? static_cast<uint8_t *>(std::malloc(bytes))
                     : nullptr;
  if (!out) {
    lfError("widenSamples: can't allocate storage for slab %d\n", slab->index);
    lfFail(1);
    return nullptr;
  }
  const int d = width - old_width;
  uint8_t *o = out;
  const uint8_t *in = source;
  // Going from 3 to 4 bytes, d is 1: fill_first writes fill, b0, b1, b2, otherwise b0, b1, b2,
  // fill.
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
  // The old array is released only after the copy, so every failure above leaves the slab
  // unchanged. After success, pointers to the old array are invalid.
  std::free(source);
  if (vq) {
    vq->codebook = out;
    // Must be set before elem_bytes is overwritten only in meaning, not in order: it keeps the
    // width the codewords had. For a raw slab sh->bytes_per_sample still holds it.
    vq->widened_from = old_width;
    vq->elem_bytes = width;
  } else {
    slab->samples = out;
    slab->sample_size = width;
  }
  return out;
}

} // namespace lf
