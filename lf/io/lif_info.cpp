// Describing a LIF file from its header alone.
#include "lf/lif_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lf/io/lif_header.h"
#include "lf/io/lif_parse.h"
#include "lf/io/lif_source.h"
#include "lf/limits.h"
#include "lf/status.h"

namespace {

// Bytes past the header up to the end of the farthest channel the header declares,
// within what compressed input may decompress to.
int64_t declaredDataEnd(const slabHdr *hdr) {
  // The header's length is taken off first, so hdr_length plus the result never exceeds
  // LF_MAX_DECOMPRESSED_BYTES.
  const int64_t limit = LF_MAX_DECOMPRESSED_BYTES - hdr->hdr_length;
  int64_t end = 0;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    for (const segHdr *seg : {&hdr->slab_seg[n], &hdr->vq_seg[n], &hdr->depth_seg[n].disparity,
                              &hdr->depth_seg[n].confidence, &hdr->depth_seg[n].code}) {
      // Size 0 marks a channel that is not in the file. Dropping offsets beyond the limit keeps
      // limit - offset below from going negative.
      if (seg->offset < 0 || seg->size <= 0 || seg->offset > limit)
        continue;
      // Comparing with the room left avoids overflowing the sum when a header declares a huge
      // size. With limit 1000, offset 900 and size 200, 200 > 100, so the end is 1000.
      end = std::max(end, seg->size > limit - seg->offset ? limit : seg->offset + seg->size);
    }
  }
  return end;
}

// Undoes the parser's lowestBit: a tile size of 4 is stored as 2 and comes back as 4. The -1
// stored for sizes that are not positive gives 0, as do shifts too large for an int.
int tileSize(int bits) { return bits < 0 || bits > 30 ? 0 : 1 << bits; }

LFLIFChannelInfo channelInfo(const segHdr &seg) {
  return {lfTypeName(seg.type), seg.offset, seg.size};
}

void describe(const slabHdr *hdr, LFSlab *const *scratch, LFLIFInfo *info) {
  info->file_size = hdr->file_size;
  info->header_length = hdr->hdr_length;
  info->datasize = hdr->datasize;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const segHdr &seg = hdr->slab_seg[n];
    if (seg.size == 0)
      continue;
    const LFShared *sh = scratch[n]->shared;
    // Entries are packed without gaps, so slab 3 may land in slabs[0]; `number` keeps its place in
    // the header.
    LFLIFSlabInfo &s = info->slabs[info->slab_count++];
    s.number = n;
    s.storage = seg.format == LF_FORMAT_INDEX ? "vq" : lfFormatName(seg.format);
    s.codebook = hdr->slab_codebook[n];
    const int counts[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
    std::memcpy(s.samples, counts, sizeof counts);
    std::memcpy(s.uv_quad, scratch[n]->uv_quad, sizeof s.uv_quad);
    std::memcpy(s.st_quad, scratch[n]->st_quad, sizeof s.st_quad);
    s.channel = channelInfo(seg);
    const depthHdr &d = hdr->depth_seg[n];
    if (d.declared) {
      s.depth.present = true;
      const int declared[4] = {d.nu, d.nv, d.ns, d.nt};
      std::memcpy(s.depth.samples, declared, sizeof declared);
      s.depth.scale = d.scale;
      s.depth.offset = d.offset;
      s.depth.disparity = channelInfo(d.disparity);
      s.depth.confidence = channelInfo(d.confidence);
      s.depth.packed = d.packed;
      // The LF_TYPE_* codes have none for bytes, so channelInfo could not name this type.
      s.depth.code = {d.packed ? "bytes" : "none", d.code.offset, d.code.size};
    }
  }
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    // The parser sets an owner for each codebook segment it reads, so a codebook is listed even
    // when its channel size is 0, unlike a slab.
    const LFVQ *vq = static_cast<const LFVQ *>(hdr->vq_seg[n].owner);
    if (!vq)
      continue;
    LFLIFCodebookInfo &c = info->codebooks[info->codebook_count++];
    c.number = n;
    c.tiles = vq->tiles;
    const int bits[4] = {vq->ubits, vq->vbits, vq->sbits, vq->tbits};
    for (int k = 0; k < 4; k++)
      c.tile_size[k] = tileSize(bits[k]);
    c.format = lfFormatName(hdr->vq_seg[n].format);
    c.channel = channelInfo(hdr->vq_seg[n]);
  }
}

} // namespace

int lfDescribeLIF(const char *path, LFLIFInfo *info) {
  *info = LFLIFInfo{};
  lfClearFailureReason();
  LFSlab block[LF_MAX_SLABS] = {};
  LFSlab *scratch[LF_MAX_SLABS];
  for (int i = 0; i < LF_MAX_SLABS; i++)
    scratch[i] = &block[i];
  const LFReadSource source{path, path, nullptr, 0};
  LFOpenedSource opened;
  // Of a compressed file only the header is decompressed: its size is what the layout
  // declares, so that describing a field costs the same whatever its size (a load then
  // finds a stream that falls short).
  bool ok = lfOpenSource(&source, &opened, scratch, LF_MAX_SLABS);
  // Set before `ok` is looked at, so the caller gets the container even when opening failed.
  info->gzip = opened.container == LF_CONTAINER_GZIP;
  info->container = opened.container;
  // Must precede describe(), which copies file_size. A 60000-byte header whose farthest channel
  // ends at 5000 gives 65000.
  if (ok && opened.packed())
    opened.hdr->file_size = opened.hdr->hdr_length + declaredDataEnd(opened.hdr);
  slabHdr *hdr = opened.hdr;
  if (ok)
    describe(hdr, scratch, info);
  else
    lfError("Cannot read %s\n", path);
  if (opened.file)
    std::fclose(opened.file);
  // Runs after failures too, when hdr may be null. It must come before the delete, since it
  // reaches the codebook records through hdr->vq_seg.
  lfReleaseParse(hdr, scratch, LF_MAX_SLABS);
  delete hdr;
  return ok ? 0 : 1;
}
