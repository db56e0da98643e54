// The read operator: header parse and slab installation at setup, one slice or u-v tile
// of indices per block call, file closed at the finish.
#include "lf/io/read_op.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lf/base/memory_budget.h"
#include "lf/context.h"
#include "lf/context_state.h"
#include "lf/depth.h"
#include "lf/depth_record.h"
#include "lf/io/depth_segment.h"
#include "lf/io/layout_read.h"
#include "lf/io/lif_blocks.h"
#include "lf/io/lif_checks.h"
#include "lf/io/lif_parse.h"
#include "lf/io/lif_source.h"
#include "lf/limits.h"
#include "lf/stage.h"

namespace {

// The 30 scratch slab records of one header parse.
struct Scratch {
  LFSlab *block = static_cast<LFSlab *>(std::calloc(LF_MAX_SLABS, sizeof(LFSlab)));
  LFSlab *ptr[LF_MAX_SLABS];
  Scratch() {
    for (int i = 0; i < LF_MAX_SLABS; i++)
      ptr[i] = block + i;
  }
  ~Scratch() { std::free(block); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
};

void failRead(const char *name) {
  lfError("Cannot read %s\n", name);
  lfFail(1);
}

// In a later pass of a group the slabs were installed by the first pass; the file must
// still describe them the same way.
bool sameAsInstalled(LFContext *ctx, slabHdr *hdr, LFSlab **scratch) {
  for (int i = 0; i < ctx->slab_cnt; i++) {
    const LFSlab *slab = ctx->slabs[i];
    const int n = slab->index;
    LFSlab *file_slab = scratch[n];
    if (hdr->slab_seg[n].size == 0 || !lfCheckSlab(hdr, file_slab)) {
      lfError("%s: slab %d is no longer in the file\n", hdr->path, n);
      return false;
    }
    const LFShared *a = slab->shared, *b = file_slab->shared;
    bool same = a && a->nu == b->nu && a->nv == b->nv && a->ns == b->ns && a->nt == b->nt;
    if (same && hdr->slab_seg[n].format == LF_FORMAT_INDEX)
      same = a->vq && a->vq->tiles == b->vq->tiles && a->vq->ubits == b->vq->ubits &&
             a->vq->vbits == b->vq->vbits && a->vq->sbits == b->vq->sbits &&
             a->vq->tbits == b->vq->tbits;
    else if (same)
      same = a->bytes_per_sample == b->bytes_per_sample;
    if (!same) {
      lfError("%s: slab %d changed in the file during the batch\n", hdr->path, n);
      return false;
    }
  }
  return true;
}

// The active slabs that the file holds, in their order.
int keptSlabs(const LFContext *ctx, const slabHdr *hdr, LFSlab **kept) {
  int n = 0;
  for (int i = 0; i < ctx->slab_cnt; i++)
    if (hdr->slab_seg[ctx->slabs[i]->index].size != 0)
      kept[n++] = ctx->slabs[i];
  return n;
}

// Checks the file's descriptions of the kept slabs; adds up the memory that their
// samples and codebooks (each once, collected in `codebooks`) will take.
bool checkKept(const slabHdr *hdr, LFSlab *const *kept, int n, LFSlab **scratch,
               std::set<LFVQ *> *codebooks, int64_t *memory) {
  for (int i = 0; i < n; i++) {
    LFSlab *desc = scratch[kept[i]->index];
    if (!lfCheckSlab(hdr, desc) || !lfCheckDepth(hdr, desc))
      return false;
    *memory += lfSlabMemoryBytes(desc) + lfDepthMemoryBytes(hdr, desc->index);
    if (desc->shared->vq && codebooks->insert(desc->shared->vq).second)
      *memory += lfCodebookBytes(desc->shared->vq);
  }
  return true;
}

bool memoryWithin(const slabHdr *hdr, int64_t memory, int64_t file_size) {
  // What the machine and the process can hold, before anything is allocated or inflated.
  const LFMemoryBudget budget = lfMemoryBudget();
  if (memory > budget.bytes) {
    lfError("%s: its slabs would take %lld bytes of memory, more than the %lld bytes of %s\n",
            hdr->path, static_cast<long long>(memory), static_cast<long long>(budget.bytes),
            budget.source.c_str());
    return false;
  }
  if (memory > LF_MAX_MEMORY_FACTOR * file_size) {
    lfError("%s: its slabs would take %lld bytes of memory, more than %lld times the file's "
            "%lld bytes\n",
            hdr->path, static_cast<long long>(memory), static_cast<long long>(LF_MAX_MEMORY_FACTOR),
            static_cast<long long>(file_size));
    return false;
  }
  return true;
}

// A channel that a compressed source's layout places beyond what such a source may
// decompress to. Channels with a negative offset or size are left to lfCheckSlab.
bool withinPackedLimit(const slabHdr *hdr, const segHdr &seg, const char *what, int n,
                       const char *format) {
  const int64_t data = LF_MAX_DECOMPRESSED_BYTES - hdr->hdr_length;
  if (seg.offset < 0 || seg.size < 0 || (seg.offset <= data && seg.size <= data - seg.offset))
    return true;
  lfError("%s: %s %d channel (offset %lld, %lld bytes) ends beyond the %lld bytes that %s "
          "input may decompress to\n",
          hdr->path, what, n, static_cast<long long>(seg.offset), static_cast<long long>(seg.size),
          static_cast<long long>(LF_MAX_DECOMPRESSED_BYTES), format);
  return false;
}

// A compressed source: decompresses what the batch will read. The kept slabs are checked
// first, against the most such a source may decompress to, and only their channels and
// codebooks are kept, so the memory taken follows the checked layout and never the
// stream's expansion; decompression stops at the end of the last of them.
bool inflateForBatch(LFContext *ctx, LFOpenedSource *source, LFSlab **scratch, bool streamed) {
  slabHdr *hdr = source->hdr;
  const char *format = source->container == LF_CONTAINER_ZSTD ? "Zstandard" : "gzip";
  auto within = [&](const segHdr &seg, const char *what, int n) {
    return withinPackedLimit(hdr, seg, what, n, format);
  };
  LFSlab *kept[LF_MAX_SLABS];
  const int kept_cnt = keptSlabs(ctx, hdr, kept);
  for (int i = 0; i < kept_cnt; i++) {
    const int n = kept[i]->index;
    const LFVQ *vq = scratch[n]->shared->vq;
    const depthHdr &d = hdr->depth_seg[n];
    if (!within(hdr->slab_seg[n], "slab", n) ||
        (vq && !within(hdr->vq_seg[vq->number], "codebook", vq->number)) ||
        (d.declared &&
         (!within(d.disparity, "depth disparity", n) ||
          !within(d.confidence, "depth confidence", n) || !within(d.code, "depth code", n))))
      return false;
  }
  std::set<LFVQ *> codebooks;
  int64_t memory = 0;
  if (!checkKept(hdr, kept, kept_cnt, scratch, &codebooks, &memory))
    return false;
  std::vector<LFDataRange> keep;
  for (int i = 0; i < kept_cnt; i++) {
    const int n = kept[i]->index;
    keep.push_back({hdr->slab_seg[n].offset, hdr->slab_seg[n].size});
    const depthHdr &d = hdr->depth_seg[n];
    if (d.declared)
      for (const segHdr *seg : {&d.disparity, &d.confidence, &d.code})
        if (seg->size > 0)
          keep.push_back({seg->offset, seg->size});
  }
  for (const LFVQ *vq : codebooks)
    keep.push_back({hdr->vq_seg[vq->number].offset, hdr->vq_seg[vq->number].size});
  int64_t end = 0;
  for (const LFDataRange &r : keep)
    end = std::max(end, r.offset + r.size);
  if (!memoryWithin(hdr, memory, hdr->hdr_length + end))
    return false;
  // Streamed: the setup decompresses the layout straight into the slabs (readWhole).
  return streamed || lfInflateSource(source, keep.data(), int(keep.size()), end);
}

bool littleEndianHost() { return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__; }

// Makes the file's descriptions of the kept slabs (checked, their codebooks and depth read)
// the slabs' own, releasing what the slabs held before.
void installKept(LFContext *ctx, slabHdr *hdr, LFSlab *const *kept, int kept_cnt, LFSlab **scratch,
                 const std::set<LFVQ *> &codebooks, LFDepth **depth) {
  lfDropSlabData(ctx, const_cast<LFSlab **>(kept), kept_cnt);
  for (int i = 0; i < kept_cnt; i++) {
    LFSlab *slab = kept[i];
    LFSlab *desc = scratch[slab->index];
    *slab = *desc;
    slab->samples = nullptr;
    slab->sample_size = 0;
    slab->depth = depth[i];
    desc->shared = nullptr;
    ctx->slabs[i] = slab;
  }
  ctx->slab_cnt = kept_cnt;
  for (segHdr &seg : hdr->vq_seg)
    if (codebooks.count(static_cast<LFVQ *>(seg.owner)))
      seg.owner = nullptr;
}

// True when the running pass is a plain load: the read stage alone, each slab's blocks in
// order into chain memory of its own, which becomes the slab's samples.
bool loadsWholeSlabs(LFContext *ctx) { return lfState(ctx).takes_filled; }

// What one whole read makes before anything is installed; released unless taken.
struct WholeRead {
  uint8_t *samples[LF_MAX_SLABS] = {};
  std::vector<std::pair<LFVQ *, uint8_t *>> codewords;
  ~WholeRead() {
    for (uint8_t *s : samples)
      std::free(s);
    for (auto &c : codewords)
      std::free(c.second);
  }
};

// Reads the kept slabs' channels, their codebooks and depth in one pass over the file
// (lf/io/layout_read.h) into buffers of their own: the samples go to the pass as the
// slabs' chain memory (hdr->whole marks them), the codewords and depth to the records.
// Nothing of the context changes; false after reporting the first problem.
bool readWhole(LFContext *ctx, slabHdr *hdr, LFDataSource *source, LFSlab *const *kept,
               int kept_cnt, LFSlab **scratch, const std::set<LFVQ *> &codebooks, LFDepth **depth) {
  WholeRead made;
  std::vector<LFLayoutPart> parts;
  std::deque<std::string> names; // stays where it is as it grows: parts point into it
  auto add = [&](const segHdr &seg, uint8_t *dest, int width, const LFSlab *slab,
                 std::string what) {
    names.push_back(std::move(what));
    parts.push_back({seg.offset, seg.size, dest, width, slab, names.back().c_str()});
  };
  const LFSlab *descs[LF_MAX_SLABS];
  for (int i = 0; i < kept_cnt; i++)
    descs[i] = scratch[kept[i]->index];
  LFDepthRead depth_read;
  if (!lfStartDepthRead(hdr, descs, kept_cnt, &depth_read))
    return false;
  for (const LFDepthChannel &c : depth_read.channels)
    add(*c.seg, c.dest, 0, nullptr, std::string(c.kind) + " " + std::to_string(c.slab));
  bool ok = true;
  for (int i = 0; i < kept_cnt && ok; i++) {
    const LFSlab *desc = descs[i];
    const int n = desc->index;
    const int64_t bytes = lfSlabMemoryBytes(desc);
    made.samples[n] = static_cast<uint8_t *>(std::malloc(size_t(bytes > 0 ? bytes : 1)));
    const LFVQ *vq = desc->shared->vq;
    add(hdr->slab_seg[n], made.samples[n], vq ? lfIndexWidth(vq->tiles) : 0, desc,
        "slab " + std::to_string(n));
    ok = made.samples[n] != nullptr;
  }
  for (LFVQ *vq : codebooks) {
    if (!ok)
      break;
    const int64_t bytes = lfCodebookBytes(vq);
    uint8_t *words = static_cast<uint8_t *>(std::malloc(size_t(bytes > 0 ? bytes : 1)));
    made.codewords.emplace_back(vq, words);
    ok = words != nullptr;
    if (ok)
      add(hdr->vq_seg[vq->number], words, 0, nullptr, "codebook " + std::to_string(vq->number));
  }
  if (!ok) {
    lfError("%s: not enough memory for its light field\n", hdr->path);
    return false;
  }
  LFStreamSource stream(hdr);
  if (!lfReadLayout(hdr, source ? source : &stream, parts) ||
      !lfFinishDepthRead(hdr, descs, kept_cnt, &depth_read, depth))
    return false;

  LFContextState &state = lfState(ctx);
  for (int i = 0; i < kept_cnt; i++) {
    const int n = kept[i]->index;
    std::free(state.filled[n]);
    state.filled[n] = made.samples[n];
    state.filled_size[n] = lfSlabMemoryBytes(scratch[n]);
    hdr->whole[n] = made.samples[n];
    made.samples[n] = nullptr;
  }
  for (auto &[vq, words] : made.codewords) {
    std::free(vq->codebook);
    vq->codebook = words;
    vq->type = 0;
    words = nullptr;
  }
  return true;
}

} // namespace

bool lf::InstallSlabs(LFContext *ctx, slabHdr *hdr, LFSlab **scratch, LFDataSource *source) {
  LFSlab *kept[LF_MAX_SLABS];
  const int kept_cnt = keptSlabs(ctx, hdr, kept);

  // Check everything before changing anything.
  std::set<LFVQ *> codebooks;
  int64_t memory = 0;
  if (!checkKept(hdr, kept, kept_cnt, scratch, &codebooks, &memory) ||
      !memoryWithin(hdr, memory, hdr->file_size))
    return false;
  LFDepth *depth[LF_MAX_SLABS] = {};
  if (loadsWholeSlabs(ctx) && littleEndianHost()) {
    if (!readWhole(ctx, hdr, source, kept, kept_cnt, scratch, codebooks, depth)) {
      for (int k = 0; k < kept_cnt; k++)
        lfFreeDepth(depth[k]);
      return false;
    }
    installKept(ctx, hdr, kept, kept_cnt, scratch, codebooks, depth);
    return true;
  }
  for (int i = 0; i < kept_cnt; i++) {
    const LFSlab *desc = scratch[kept[i]->index];
    if (desc->shared->vq && !lfCheckIndices(hdr, desc))
      return false;
  }
  for (LFVQ *vq : codebooks) {
    if (!lfReadCodebook(vq, nullptr, hdr, hdr->file))
      return false;
    vq->type = 0;
  }
  const LFSlab *descs[LF_MAX_SLABS];
  for (int i = 0; i < kept_cnt; i++)
    descs[i] = scratch[kept[i]->index];
  if (!lfReadDepths(hdr, descs, kept_cnt, depth))
    return false;

  installKept(ctx, hdr, kept, kept_cnt, scratch, codebooks, depth);
  return true;
}

void lf::CloseLIF(slabHdr **hdr) {
  if (!*hdr)
    return;
  if ((*hdr)->file)
    std::fclose((*hdr)->file);
  delete *hdr;
  *hdr = nullptr;
}

namespace {

// The rest of a read stage's setup once the header of `file` is parsed into `hdr` (both
// null when that failed): the slabs installed (or, in a later pass, checked), the
// callbacks set. `name` is what messages call the source. A compressed source read whole
// has no file: `streamed` is its data.
void *finishSetup(LFContext *ctx, LFStage *stage, FILE *file, slabHdr *hdr, LFSlab **scratch,
                  const char *name, LFDataSource *streamed = nullptr) {
  if (hdr)
    hdr->file = file;
  bool ok = hdr && (file != nullptr || streamed != nullptr);
  if (ok)
    ok = (ctx->flags & LF_DF_PARSE) ? lf::InstallSlabs(ctx, hdr, scratch, streamed)
                                    : sameAsInstalled(ctx, hdr, scratch);
  lfReleaseParse(hdr, scratch, LF_MAX_SLABS);
  if (!ok) {
    lf::CloseLIF(&hdr);
    failRead(name);
    return nullptr;
  }
  stage->block_cb = lfReadFileBlock;
  stage->finish_cb = lfReadFileFinish;
  stage->advance_cb = lfSourceAdvance(ctx);
  return hdr;
}

} // namespace

void *lfReadFileSetup(LFContext *ctx, LFStage *stage) {
  const char *path = static_cast<const char *>(stage->arg);
  Scratch scratch;
  slabHdr *hdr = nullptr;
  FILE *file = lf::ReadLIFHdr(path, &hdr, scratch.ptr, LF_MAX_SLABS);
  return finishSetup(ctx, stage, file, hdr, scratch.ptr, path);
}

void *lfReadSourceSetup(LFContext *ctx, LFStage *stage) {
  const LFReadSource *source = static_cast<const LFReadSource *>(stage->arg);
  Scratch scratch;
  LFOpenedSource opened;
  bool ok = lfOpenSource(source, &opened, scratch.ptr, LF_MAX_SLABS);
  // A plain load of a compressed source decompresses straight into the slabs' memory.
  const bool streamed = ok && opened.packed() && loadsWholeSlabs(ctx) &&
                        (ctx->flags & LF_DF_PARSE) && littleEndianHost();
  if (ok && opened.packed())
    ok = inflateForBatch(ctx, &opened, scratch.ptr, streamed);
  if (!ok && opened.file) {
    std::fclose(opened.file);
    opened.file = nullptr;
  }
  std::unique_ptr<LFPackedSource> data;
  if (ok && streamed)
    data = std::make_unique<LFPackedSource>(opened.pending.get(), opened.hdr);
  return finishSetup(ctx, stage, opened.file, opened.hdr, scratch.ptr, source->name, data.get());
}

int lfReadFileBlock(LFContext *ctx, int, LFPosition *pos, double *, void *, int, void *out,
                    int out_size, void *user_data) {
  slabHdr *hdr = static_cast<slabHdr *>(user_data);
  LFSlab *slab = ctx->slabs[pos->pos_slab];
  const int number = slab->index;
  const LFShared *sh = slab->shared;
  if (number >= 0 && number < LF_MAX_SLABS && hdr->whole[number] &&
      hdr->whole[number] == ctx->chain_mem)
    return 1;       // read with the whole slab by the setup, straight into this chain memory
  if (!hdr->file) { // a compressed source streamed into memory the pass did not take
    lfError("%s: slab %d: its data has passed\n", hdr->path, number);
    failRead(hdr->path);
    return 0;
  }
  int result;
  if (hdr->slab_seg[number].format == LF_FORMAT_INDEX) {
    if (!lfUnitsAreIndices(ctx, slab) || out_size != lfIndexTileBytes(slab)) {
      lfError("%s: slab %d holds codeword indices, which this batch cannot take as samples\n",
              hdr->path, number);
      failRead(hdr->path);
      return 0;
    }
    const LFVQ *vq = sh->vq;
    result = lfReadBlock(out, number, slab, hdr, hdr->file, pos->pos_u,
                         pos->pos_u + (1 << vq->ubits) - 1, pos->pos_v,
                         pos->pos_v + (1 << vq->vbits) - 1, 2, 3);
  } else {
    if (int64_t(out_size) != int64_t(sh->bytes_per_sample) * sh->ns * sh->nt) {
      lfError("%s: slab %d: the batch asks for %d bytes per slice, not %d\n", hdr->path, number,
              out_size, sh->bytes_per_sample * sh->ns * sh->nt);
      failRead(hdr->path);
      return 0;
    }
    result = lfReadBlock(out, number, slab, hdr, hdr->file, pos->pos_u, pos->pos_u, pos->pos_v,
                         pos->pos_v, 1, 2);
  }
  if (!result)
    failRead(hdr->path);
  return result;
}

int lfReadFileFinish(LFContext *, LFStage *, void *user_data) {
  slabHdr *hdr = static_cast<slabHdr *>(user_data);
  lf::CloseLIF(&hdr);
  return 1;
}
