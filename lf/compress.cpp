// Vector-quantisation stages: setup, gather, train, encode and codebook preparation.
#include "lf/compress.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "lf/attrs.h"
#include "lf/base/alloc.h"
#include "lf/base/assert.h"
#include "lf/base/checked_size.h"
#include "lf/context.h"
#include "lf/context_state.h"
#include "lf/progress_report.h"
#include "lf/stage.h"
#include "lf/vq.h"

namespace {

// The single-precision 0.01 that the train fraction defaults to.
constexpr double kDefaultTrainFrac = static_cast<double>(0.01f);

// This goes through the slab's sample description without testing it, so call it only once
// lfVQSetup, or an earlier pass, has given the slab a codebook record.
LFVQ *slabVQ(const LFContext *ctx, int pos_slab) { return ctx->slabs[pos_slab]->shared->vq; }

// A slab with no sample description counts as lacking a codebook too. One such slab is enough for
// lfGatherSetup to set up a new codebook for the whole batch.
bool anyActiveWithoutVQ(const LFContext *ctx) {
  for (int i = 0; i < ctx->slab_cnt; i++)
    if (!ctx->slabs[i]->shared || !ctx->slabs[i]->shared->vq)
      return true;
  return false;
}

// Lowest codebook number of the current light field that no slab outside the batch uses.
int freeCodebookNumber(const LFContext *ctx) {
  // Bit n stands for codebook number n. If slabs outside the batch use 0, 1 and 3, the mask is
  // binary 1011 and the search below returns 2.
  unsigned used = 0;
  for (const LFSlab *slab : ctx->cur_field->slab) {
    if (!slab || !slab->shared || !slab->shared->vq)
      continue;
    // Numbers held by active slabs stay available, because lfVQSetup is about to replace the
    // codebooks of those slabs.
    bool active = false;
    for (int i = 0; i < ctx->slab_cnt; i++)
      active |= ctx->slabs[i] == slab;
    int number = slab->shared->vq->number;
    if (!active && number >= 0 && number < LF_MAX_SLABS)
      used |= 1u << number;
  }
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (!(used & (1u << n)))
      return n;
  return 0;
}

// Fails the batch unless every active slab holds raw colour samples: slabs that hold
// codeword indices cannot be compressed again.
bool allHoldRawSamples(const LFContext *ctx) {
  // The test works because lfEncodeFinish sets bytes_per_sample to 2 on encoded slabs, while raw
  // RGB and RGBA have 3 and 4. The first slab that does not fit ends the check, so one failure is
  // reported per call.
  for (int i = 0; i < ctx->slab_cnt; i++) {
    const LFShared *sh = ctx->slabs[i]->shared;
    if (!sh || (sh->bytes_per_sample != 3 && sh->bytes_per_sample != 4)) {
      lfError("lfCompress: slab %d does not hold raw colour samples (already vector-quantised?)\n",
              ctx->slabs[i]->index);
      lfFail(1);
      return false;
    }
  }
  return true;
}

// A sample description that a slab outside the batch also uses (the create operator
// gives all its slabs one) is copied for the active slabs before they get a codebook,
// so that the other slabs keep describing their raw samples.
void unshareDescriptions(LFContext *ctx) {
  std::map<LFShared *, LFShared *> copies;
  for (int i = 0; i < ctx->slab_cnt; i++) {
    LFShared *sh = ctx->slabs[i]->shared;
    // The active slabs are excepted from the search, so a description shared only within the batch
    // is kept and changed in place.
    if (!lfSharedInUse(ctx, sh, ctx->slabs, ctx->slab_cnt))
      continue;
    // The map makes one copy per original, so active slabs that shared a description before still
    // share one afterwards. The reference is null the first time an original is met, and assigning
    // through it fills the map entry.
    LFShared *&copy = copies[sh];
    if (!copy) {
      copy = lfNewRecord<LFShared>("Compress");
      // The sample counts and the sample size are carried over, but not the codebook or the
      // prepared drawing state. lfVQSetup assigns the new codebook right after this.
      copy->nu = sh->nu;
      copy->nv = sh->nv;
      copy->ns = sh->ns;
      copy->nt = sh->nt;
      copy->bytes_per_sample = sh->bytes_per_sample;
    }
    ctx->slabs[i]->shared = copy;
  }
}

// Drawing widens raw RGB samples to 4 bytes, the fill byte first (sample_size 4); the
// compression stages read samples of bytes_per_sample bytes, so such samples are
// narrowed back first.
void narrowDrawnSamples(LFContext *ctx) {
  for (int i = 0; i < ctx->slab_cnt; i++) {
    LFSlab *slab = ctx->slabs[i];
    const LFShared *sh = slab->shared;
    // The description still says 3 bytes per sample after drawing has widened the data, so only
    // sample_size tells the two forms apart. RGBA samples already fill 4 bytes and are left alone.
    if (!slab->samples || sh->bytes_per_sample != 3 || slab->sample_size != 4)
      continue;
    const size_t count = size_t(lfSaturatedProduct({sh->nu, sh->nv, sh->ns, sh->nt}));
    uint8_t *raw = static_cast<uint8_t *>(lfAllocBytes(count * 3, "Compress"));
    // The extra 1 steps over the fill byte. For k = 2, bytes 9 to 11 of the widened samples go to
    // bytes 6 to 8 of the raw ones.
    for (size_t k = 0; k < count; k++)
      std::memcpy(raw + 3 * k, slab->samples + 4 * k + 1, 3);
    std::free(slab->samples);
    slab->samples = raw;
    slab->sample_size = 0;
  }
}

} // namespace

// The work runs in a fixed order: read the attributes over the defaults, check them against each
// active slab, make the descriptions and samples private and raw, then install one new codebook
// record and release the old ones. The record has no codewords yet; lfTrainBlock supplies them.
void lfVQSetup(LFStage *stage, LFContext *ctx) {
  double train_frac = kDefaultTrainFrac;
  int sizes[4] = {1, 1, 4, 4};
  int tiles = 65536;
  if (const double *a = stage->attrs) {
    while (!lfIsAttrEnd(*a)) {
      int code = lfAttrInt(*a++);
      // Each value is read only after this test, so a list that ends early never runs past its end
      // mark, and values not given keep their defaults.
      auto more = [&]() { return !lfIsAttrEnd(*a); };
      if (code == LF_ATTR_TRAIN_FRAC) {
        if (more())
          train_frac = *a++;
      } else if (code == LF_ATTR_TILE_SIZE) {
        // The sizes come in u, v, s, t order. A list that ends after the values 2 and 2 gives
        // tiles of 2 x 2 x 4 x 4.
        for (int &size : sizes)
          if (more())
            size = lfAttrInt(*a++);
      } else if (code == LF_ATTR_CODEWORDS) {
        if (more())
          tiles = lfAttrInt(*a++);
      } else if (more()) {
        a++; // an unknown code is skipped with one value
      }
    }
  }
  int bits[4];
  for (int i = 0; i < 4; i++)
    bits[i] = lfLog2(sizes[i]);
  if (ctx->slab_cnt == 0)
    return;
  for (int size : sizes) {
    // A power of two has a single bit set, so 8 & 7 is 0 while 6 & 5 is 4 and is refused. Sizes
    // below 1 need their own test, since 0 & -1 is also 0.
    if (size < 1 || (size & (size - 1)) != 0) {
      lfError("lfCompress: tile sizes must be powers of two, not %d x %d x %d x %d\n", sizes[0],
              sizes[1], sizes[2], sizes[3]);
      lfFail(1);
      return;
    }
  }

  // The limit of 65536 codewords is what the 16-bit indices written by lfEncodeBlock can tell
  // apart. Writing the fraction test as a negation refuses NaN as well as zero and negative
  // values. The bit sum caps a tile at 65536 samples: 16 x 16 x 4 x 4 needs 12 bits and passes, 32
  // x 32 x 16 x 16 needs 18 and fails.
  if (tiles < 1 || tiles > 65536 || !(train_frac > 0.0) ||
      bits[0] + bits[1] + bits[2] + bits[3] > 16) {
    lfError("lfCompress: cannot train %d codewords of %d x %d x %d x %d samples\n", tiles,
            1 << bits[0], 1 << bits[1], 1 << bits[2], 1 << bits[3]);
    lfFail(1);
    return;
  }
  for (int i = 0; i < ctx->slab_cnt; i++) {
    const LFShared *sh = ctx->slabs[i]->shared;
    const int n[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
    for (int k = 0; k < 4; k++) {
      // Tiles may not hang over an edge: with a tile size of 4, a count of 256 passes and 250
      // fails.
      if (n[k] % (1 << bits[k]) != 0) {
        lfError("lfCompress: tiles of %d x %d x %d x %d samples do not divide slab %d of "
                "%d x %d x %d x %d samples\n",
                1 << bits[0], 1 << bits[1], 1 << bits[2], 1 << bits[3], ctx->slabs[i]->index,
                sh->nu, sh->nv, sh->ns, sh->nt);
        lfFail(1);
        return;
      }
    }
    if (sh->bytes_per_sample != ctx->slabs[0]->shared->bytes_per_sample) {
      lfError("lfCompress: slabs %d and %d differ in bytes per sample (%d and %d); one codebook "
              "cannot hold both\n",
              ctx->slabs[0]->index, ctx->slabs[i]->index, ctx->slabs[0]->shared->bytes_per_sample,
              sh->bytes_per_sample);
      lfFail(1);
      return;
    }
  }
  if (!allHoldRawSamples(ctx))
    return;
  // The slabs are changed only from here on, after the checks above, so a refused request leaves
  // their descriptions and samples as they were.
  unshareDescriptions(ctx);
  narrowDrawnSamples(ctx);

  // The old codebooks are noted before the loop below overwrites the pointers. The set keeps one
  // entry for a codebook that several slabs share, so it is released once.
  std::set<LFVQ *> old;
  for (int i = 0; i < ctx->slab_cnt; i++)
    if (ctx->slabs[i]->shared->vq)
      old.insert(ctx->slabs[i]->shared->vq);
  LFVQ *vq = lfNewRecord<LFVQ>("Compress");
  vq->number = freeCodebookNumber(ctx);
  vq->tiles = tiles;
  vq->ubits = bits[0];
  vq->vbits = bits[1];
  vq->sbits = bits[2];
  vq->tbits = bits[3];
  vq->train_frac = train_frac;
  // This keeps the raw sample size after lfEncodeFinish has overwritten bytes_per_sample;
  // lfRestoreRawSlabs reads it back from here.
  vq->elem_bytes = ctx->slabs[0]->shared->bytes_per_sample;
  for (int i = 0; i < ctx->slab_cnt; i++) {
    ctx->slabs[i]->shared->vq = vq;
    ctx->slabs[i]->shared->prep_flags &= ~LF_PREP_DRAW; // drawing prepares the new description
    // Two bytes is the size of one codeword index, which is what the slab's data will hold after
    // encoding.
    ctx->slabs[i]->sample_size = 2;
  }
  // The release waits until the active slabs point at the new record. A codebook that a slab
  // outside the batch still uses is then found in use and kept.
  for (LFVQ *r : old)
    if (!lfVQInUse(ctx, r, nullptr, 0))
      lfReleaseVQ(r);
}

void *lfGatherSetup(LFContext *ctx, LFStage *stage) {
  if ((ctx->flags & LF_DF_PARSE) || anyActiveWithoutVQ(ctx))
    lfVQSetup(stage, ctx);
  else
    allHoldRawSamples(ctx);
  // Both branches report trouble through the batch status rather than a return value, so it is
  // tested here, and the callbacks are installed only when it is clear.
  if (lfState(ctx).status)
    return nullptr;
  stage->block_cb = lfGatherBlock;
  stage->finish_cb = lfFinishNone;
  stage->advance_cb = lfAdvanceNone;
  return nullptr;
}

void *lfEncodeSetup(LFContext *, LFStage *stage) {
  stage->block_cb = lfEncodeBlock;
  // The switch to 2 bytes per sample belongs in the finish step, because lfEncodeBlock still needs
  // the raw size to check its input.
  stage->finish_cb = lfEncodeFinish;
  stage->advance_cb = lfAdvanceNone;
  return nullptr;
}

void *lfTrainSetup(LFContext *, LFStage *stage) {
  stage->block_cb = lfTrainBlock;
  stage->finish_cb = lfFinishNone;
  stage->advance_cb = lfAdvanceNone;
  return nullptr;
}

// Reorders one block from slice order to tile order. The input is read straight through, with t
// fastest, then s, v and u, and lfGatherIndex gives the place of each run in the output. Input and
// output have the same size.
int lfGatherBlock(LFContext *ctx, int, LFPosition *pos, double *, void *in, int in_size, void *out,
                  int out_size, void *) {
  const LFShared *shared = ctx->slabs[pos->pos_slab]->shared;
  const LFVQ *vq = shared->vq;
  const int bps = shared->bytes_per_sample;
  const int tu = 1 << vq->ubits, tv = 1 << vq->vbits;
  const int block_size = bps * shared->ns * shared->nt * tu * tv;
  const int input_size = in_size, output_size = out_size;
  LF_ASSERT(block_size == input_size, "Compress");
  LF_ASSERT(block_size == output_size, "Compress");
  const uint8_t *src = static_cast<const uint8_t *>(in);
  uint8_t *dst = static_cast<uint8_t *>(out);
  const int limit = (shared->ns * shared->nt) << lfBlockBits(vq);
  // The samples of one tile along t are consecutive in both layouts: move them as one
  // run of Tt samples; the run's last index is the largest it writes.
  const int tt = 1 << vq->tbits;
  const size_t run = size_t(bps) * tt;
  for (int u = 0; u < tu; u++)
    for (int v = 0; v < tv; v++)
      for (int s = 0; s < shared->ns; s++)
        for (int t = 0; t < shared->nt; t += tt) {
          // For 2 x 2 x 4 x 4 tiles in 8 x 8 slices, u = 1, v = 0, s = 5, t = 4 lies in tile 1 * 2
          // + 1 = 3 at offset 36, so the index is 3 * 64 + 36 = 228.
          const int idx = lfGatherIndex(shared, vq, u, v, s, t);
          LF_ASSERT_TEXT(idx + tt - 1 < limit,
                         "idx < ((shared->ns * shared->nt) << (vq->ubits + vq->vbits))",
                         "Compress");
          std::memcpy(dst + size_t(bps) * idx, src, run);
          src += run;
        }
  return 1;
}

int lfTrainBlock(LFContext *ctx, int, LFPosition *, double *, void *in, int in_size, void *, int,
                 void *) {
  // The first slab's record serves for the batch, since lfVQSetup gives the active slabs one
  // common codebook.
  LFVQ *vq = ctx->slabs[0]->shared->vq;
  const int n = 1 << lfCodewordBits(vq);
  int got = 0;
  const LFVQProgress steps = {
      [](int64_t done, int64_t total, void *) { lfStageProgress(done, total); }, nullptr,
      [](void *) { return lfCancelRequested(); }}; // the batch fails as it stops (lfCancel)
  // A training vector is a whole codeword in bytes: a 1 x 1 x 4 x 4 tile of RGB samples makes 3 *
  // 16 = 48.
  void *tree = lfVQTrainReporting(static_cast<const uint8_t *>(in), size_t(in_size), 1, vq->tiles,
                                  vq->elem_bytes * n, &got, &steps);
  if (!tree || got < 1) {
    lfError("lfCompress: training found no codewords in a sample of %d bytes\n", in_size);
    lfFail(1);
    return 0;
  }
  // The count becomes the number of codewords actually found, which replaces the number asked for.
  // The type must change together with the pointer, because lfReleaseVQ and lfPrepareCodebook
  // choose by type how to treat the codebook.
  vq->codebook = tree;
  vq->tiles = got;
  vq->type = LF_VQ_TREE_VQ;
  return 1;
}

int lfEncodeBlock(LFContext *ctx, int, LFPosition *pos, double *, void *in, int in_size, void *out,
                  int out_size, void *) {
  const LFShared *shared = ctx->slabs[pos->pos_slab]->shared;
  LFVQ *vq = slabVQ(ctx, pos->pos_slab);
  const int bps = shared->bytes_per_sample;
  const int block_size = bps * shared->nt * shared->ns << lfBlockBits(vq);
  const int input_size = in_size, output_size = out_size;
  LF_ASSERT(input_size == block_size, "Compress");
  // Encoding needs the trained codebook object, so it has to run before lfPrepareCodebook turns
  // the codebook into plain codewords of type 0.
  LF_ASSERT(vq->type == LF_VQ_LINEAR_VQ || vq->type == LF_VQ_TREE_VQ, "Compress");
  // The extents run from the fastest coordinate to the slowest: first t, s, v, u within a tile,
  // then the grid of tiles in the block. This is the tile order that lfGatherBlock writes.
  const int desc[8] = {1 << vq->tbits,
                       1 << vq->sbits,
                       1 << vq->vbits,
                       1 << vq->ubits,
                       shared->nt >> vq->tbits,
                       shared->ns >> vq->sbits,
                       1,
                       1};
  int last_bit_offset = 0;
  lfVQEncode(vq->codebook, static_cast<const uint8_t *>(in), 8, desc, vq->elem_bytes, 1, 16,
             static_cast<uint8_t *>(out), &last_bit_offset);
  // One 16-bit index per tile must fill the output exactly: a 64 x 64 slice in 4 x 4 tiles gives
  // 256 indices, or 4096 bits in 512 bytes.
  LF_ASSERT(last_bit_offset == (output_size * 8), "Compress");
  return 1;
}

int lfEncodeFinish(LFContext *ctx, LFStage *, void *) {
  for (int i = 0; i < ctx->slab_cnt; i++)
    if (ctx->slabs[i]->shared->vq)
      ctx->slabs[i]->shared->bytes_per_sample = 2;
  return 1;
}

void lfRestoreRawSlabs(LFContext *ctx) {
  std::set<LFVQ *> dropped;
  for (int i = 0; i < ctx->slab_cnt; i++) {
    LFSlab *slab = ctx->slabs[i];
    LFShared *sh = slab->shared;
    // A slab without samples in memory has no raw data to describe again, so it keeps its
    // codebook.
    if (!slab->samples || !sh || !sh->vq)
      continue;
    dropped.insert(sh->vq);
    // The raw sample size has to be taken from the codebook record before the pointer to it is
    // cleared.
    sh->bytes_per_sample = sh->vq->elem_bytes;
    sh->vq = nullptr;
    sh->prep_flags &= ~LF_PREP_DRAW;
    slab->sample_size = 0;
  }
  for (LFVQ *vq : dropped)
    if (!lfVQInUse(ctx, vq, nullptr, 0))
      lfReleaseVQ(vq);
}
