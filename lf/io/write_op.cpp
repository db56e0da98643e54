// The write operator: data behind a reserved header, codebooks at the end of the pass,
// then the header text, all in a temporary file renamed over the target at the end.
#include "lf/io/write_op.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lf/attrs.h"
#include "lf/codewords.h"
#include "lf/container.h"
#include "lf/context.h"
#include "lf/context_state.h"
#include "lf/depth.h"
#include "lf/io/depth_segment.h"
#include "lf/io/gzip_lif.h"
#include "lf/io/lif_blocks.h"
#include "lf/io/lif_checks.h"
#include "lf/io/zstd_lif.h"
#include "lf/output_file.h"
#include "lf/stage.h"

namespace {

// Accepts null and sets the pointer to null, so discard can call it for both files whether or not
// a scratch file was ever opened, and a second call does nothing.
void dropOutput(LFOutputFile *&out) {
  if (out) {
    lfOutputDiscard(out);
    delete out;
    out = nullptr;
  }
}

// Closes and removes the new files; the target stays as it was.
void discard(slabHdr **hdr) {
  slabHdr *h = *hdr;
  // hdr->file is not closed separately, because it is only a borrowed copy of the stream of one of
  // these two files.
  dropOutput(h->output);
  dropOutput(h->plain);
  delete h;
  *hdr = nullptr;
}

// A write's attributes: the Zstandard level (LF_ATTR_ZSTD_LEVEL; 0 when none is given) and
// the packed depth's error bound (LF_ATTR_DEPTH_ERROR; negative when none is given).
// False after reporting a level outside 1..22 or a bound that is negative or not finite.
bool writeAttrs(const double *attrs, const char *path, int *level, double *depth_error) {
  *level = 0;
  *depth_error = -1;
  bool ok = true;
  // The list is code, value, code, value up to an end mark, and a null list counts as empty.
  // Unknown codes are skipped together with their value, and when a code repeats, the last
  // accepted value wins.
  for (const double *a = attrs; a && !lfIsAttrEnd(*a);) {
    const int code = lfAttrInt(*a++);
    // A code followed directly by the end mark has no value, so the loop stops before reading past
    // the list.
    if (lfIsAttrEnd(*a))
      break;
    const double value = *a++;
    if (code == LF_ATTR_ZSTD_LEVEL) {
      if (!(value >= 1 && value <= 22)) { // NaN too; only then is the conversion defined
        lfError("%s: Zstandard levels are 1 to 22\n", path);
        ok = false;
      } else {
        *level = int(value);
      }
    } else if (code == LF_ATTR_DEPTH_ERROR) {
      *depth_error = value;
      // Written as a negated range so that NaN fails as well. Both attributes are checked before
      // returning, so one call can report a bad level and a bad bound.
      if (!(value >= 0 && value <= LF_MAX_DISPARITY)) {
        lfError("%s: the depth's error bound must be 0 or more ST samples, not %g\n", path, value);
        ok = false;
      }
    }
  }
  return ok;
}

// "% f": fixed notation, six decimals, a space where a plus sign would be; the same in
// every locale.
void appendReal(std::string &out, double value) {
  // The longest finite double in this notation has a sign, 309 digits, a point and 6 decimals, 317
  // characters in all, so it fits.
  char buf[400];
#if defined(__cpp_lib_to_chars)
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  std::string text(buf, res.ec == std::errc() ? res.ptr : buf);
#else
  // A standard library without floating-point to_chars (Emscripten's): "%.6f" prints the
  // same in the "C" locale, the only one such a build has.
  const int n = std::snprintf(buf, sizeof buf, "%.6f", value);
  std::string text(buf, n > 0 && n < int(sizeof buf) ? size_t(n) : 0);
#endif
  // Overrides what the library printed, so both branches above give the same text and a NaN never
  // carries a sign.
  if (!std::isfinite(value))
    text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  // 1.5 becomes " 1.500000" and -1.5 becomes "-1.500000", which keeps the columns aligned.
  if (text.empty() || text[0] != '-')
    out += ' ';
  out += text;
}

// Writes one line for each of the four corners, with six numbers on each. Only the first line
// carries the name; the others have 11 spaces there, the length of "geometry_uv".
void appendQuad(std::string &out, const char *name, const LFVertex *quad) {
  for (int k = 0; k < 4; k++) {
    out += "    ";
    out += k == 0 ? name : "           ";
    const LFVertex &v = quad[k];
    for (double x : {v.x, v.y, v.z, v.w, v.coord[0], v.coord[1]}) {
      out += ' ';
      appendReal(out, x);
    }
    out += '\n';
  }
}

// Serves raw slabs and codebooks alike. Any format other than RGB is given the four-byte type, so
// callers must first check that the format is RGB or RGBA.
void appendRawChannel(std::string &out, const segHdr &seg) {
  const char *name = lfFormatName(seg.format);
  out += std::string("    format ") + name + "\n    bgnchannel " + name + "\n      type " +
         lfTypeName(seg.format == LF_FORMAT_RGB ? LF_TYPE_INT8X3 : LF_TYPE_INT8X4) +
         "\n      offset " + std::to_string(seg.offset) + "\n      size " +
         std::to_string(seg.size) + "\n    endchannel\n";
}

// Reports the first reason it finds: the one recorded in the output file, then errno, then EIO. It
// marks only the writer as failed, so callers must fail the batch themselves, and they must call
// it before discard, which frees hdr.
bool writeFailed(slabHdr *hdr) {
  const int reason = lfOutputFailure(hdr->output);
  lfError("%s: cannot write the file: %s\n", hdr->path,
          std::strerror(reason  ? reason
                        : errno ? errno
                                : EIO));
  hdr->failed = true;
  return false;
}

// Reports nothing; the caller has already done so where there is something to say. Either mark set
// here makes lfWriteFileFinish discard the files.
void failWrite(slabHdr *hdr) {
  hdr->failed = true;
  lfFail(1);
}

} // namespace

// Needs hdr_length of at least 1 for the closing NUL. On return the stream stands at byte 0, not
// behind the reservation.
bool lf::ReserveHdr(slabHdr *hdr, FILE *file) {
  std::string blank(size_t(hdr->hdr_length), ' ');
  blank.back() = '\0';
  std::rewind(file);
  const bool ok = std::fwrite(blank.data(), 1, blank.size(), file) == blank.size();
  std::rewind(file);
  return ok;
}

// The caller owns *out, while the returned stream belongs to hdr->output and must not be closed
// directly. The path is kept as a pointer, so its text must outlive *out. Every failure leaves
// *out null.
FILE *lf::OpenLIFForWrite(const char *path, slabHdr **out) {
  *out = nullptr;
  LFOutputFile *output = new (std::nothrow) LFOutputFile{};
  if (!output) {
    lfError("Error: No memory for slabHdr struct.\n");
    return nullptr;
  }
  if (!lfOutputOpen(output, path)) {
    // The reason first: it is the failure's reason, kept for the caller.
    lfError("%s: cannot write the file: %s\n", path, std::strerror(output->reason));
    lfError("Error: cannot open file %s\n", path);
    delete output;
    return nullptr;
  }
  slabHdr *hdr = new (std::nothrow) slabHdr{};
  if (!hdr) {
    lfOutputDiscard(output);
    delete output;
    lfError("Error: No memory for slabHdr struct.\n");
    return nullptr;
  }
  hdr->path = path;
  hdr->output = output;
  hdr->file = output->stream;
  hdr->hdr_length = LIF_HDR_RESERVE;
  *out = hdr;
  if (!lf::ReserveHdr(hdr, hdr->file)) {
    writeFailed(hdr);
    discard(out);
    return nullptr;
  }
  return hdr->file;
}

// Only LF_METHOD_WRITE_FILE picks the container from the file name; any other method writes plain
// LIF whatever the name says.
void *lfWriteFileSetup(LFContext *ctx, LFStage *stage) {
  const char *path = static_cast<const char *>(stage->arg);
  slabHdr *hdr = nullptr;
  int container = LF_CONTAINER_LIF, level = 0;
  double depth_error = -1;
  if (stage->method == LF_METHOD_WRITE_FILE) {
    container = lfContainerOfName(path);
    if (container == LF_CONTAINER_NONE) {
      lfError("%s: %s\n", path, lfContainerNameProblem(path));
      lfFail(1);
      return nullptr;
    }
  }
  // Attributes are checked before any file is opened, so a bad value leaves nothing to remove.
  if (!writeAttrs(stage->attrs, path, &level, &depth_error)) {
    lfFail(1);
    return nullptr;
  }
  if (!lf::OpenLIFForWrite(path, &hdr)) {
    lfError("Cannot read %s\n", path);
    lfFail(1);
    return nullptr;
  }
  hdr->container = container;
  hdr->zstd_level = level;
  // A bound of 0 counts as given and turns packing on; only the negative default leaves it off.
  hdr->pack_depth = depth_error >= 0;
  hdr->depth_error = depth_error;
  if (container != LF_CONTAINER_LIF) {
    // The plain LIF bytes go to a scratch file beside the target (the one just opened,
    // never put in place); the packed ones to the file that replaces the target.
    hdr->plain = hdr->output;
    // hdr->file still points to the scratch file's stream, so blocks, codebooks, depth and header
    // all go there. The new output receives bytes only when WriteLIFHdr packs the finished scratch
    // file.
    hdr->output = new (std::nothrow) LFOutputFile{};
    if (!hdr->output || !lfOutputOpen(hdr->output, path)) {
      if (hdr->output)
        lfError("%s: cannot write the file: %s\n", path, std::strerror(hdr->output->reason));
      lfError("Cannot read %s\n", path);
      // This file was never opened, so it is deleted and cleared here; discard would otherwise
      // treat it as an open one. discard then removes just the scratch file.
      delete hdr->output;
      hdr->output = nullptr;
      discard(&hdr);
      lfFail(1);
      return nullptr;
    }
  }
  // The callbacks are installed only after everything has succeeded, so they can rely on a
  // non-null hdr.
  stage->block_cb = lfWriteFileBlock;
  stage->finish_cb = lfWriteFileFinish;
  stage->advance_cb = lfSourceAdvance(ctx);
  return hdr;
}

int lfWriteFileBlock(LFContext *ctx, int, LFPosition *pos, double *, void *in, int in_size, void *,
                     int, void *user_data) {
  slabHdr *hdr = static_cast<slabHdr *>(user_data);
  LFSlab *slab = ctx->slabs[pos->pos_slab];
  // pos_slab is a place in the list of active slabs, while index is the slab's number in the file,
  // the one that selects slab_seg and is printed in "bgnsegment slab".
  const int number = slab->index;
  const LFShared *sh = slab->shared;
  const int u = pos->pos_u, v = pos->pos_v;
  int result;
  if (const LFVQ *vq = sh->vq) {
    // The number selects an entry of hdr->vq_seg, so it must be in range before anything is stored
    // under it.
    if (vq->number < 0 || vq->number >= LF_MAX_SLABS) {
      lfError("%s: the codebook of slab %d has number %d, outside 0..29\n", hdr->path, number,
              vq->number);
      failWrite(hdr);
      return 0;
    }
    if (in_size != lfIndexTileBytes(slab)) {
      lfError("%s: slab %d: a tile of %d bytes is not one tile of 16-bit indices\n", hdr->path,
              number, in_size);
      failWrite(hdr);
      return 0;
    }
    const int width = lfIndexWidth(vq->tiles);
    const int type = width == 1 ? LF_TYPE_INT8 : width == 2 ? LF_TYPE_INT16 : LF_TYPE_INT32;
    // Both ranges are inclusive: with ubits 1, a tile at u = 4 covers u 4 to 5. The incoming
    // indices are 16-bit, whatever width the type gives for the file.
    result = lfWriteBlock(in, number, slab, hdr, hdr->file, u, u + (1 << vq->ubits) - 1, v,
                          v + (1 << vq->vbits) - 1, LF_FORMAT_INDEX, type);
  } else {
    const int bps = sh->bytes_per_sample;
    // Drawn RGB samples are held widened (sample_size 4); the fetch stage narrows them.
    const bool drawn_rgb = bps == 3 && slab->sample_size == 4;
    // A sample_size of 0 passes. With 3 bytes per sample, sizes 3 and 4 are accepted; with 4
    // bytes, only 4 is.
    if ((bps != 3 && bps != 4) ||
        (slab->sample_size != 0 && slab->sample_size != bps && !drawn_rgb)) {
      lfError("%s: slab %d does not hold raw samples of 3 or 4 bytes\n", hdr->path, number);
      failWrite(hdr);
      return 0;
    }
    // The cast comes first so that the whole product is computed in 64 bits. A 256 x 256 RGB slice
    // must be 3 * 256 * 256 = 196608 bytes.
    if (int64_t(in_size) != int64_t(bps) * sh->ns * sh->nt) {
      lfError("%s: slab %d: a slice of %d bytes is not %d x %d samples\n", hdr->path, number,
              in_size, sh->ns, sh->nt);
      failWrite(hdr);
      return 0;
    }
    result = lfWriteBlock(in, number, slab, hdr, hdr->file, u, u, v, v,
                          bps == 3 ? LF_FORMAT_RGB : LF_FORMAT_RGBA,
                          bps == 3 ? LF_TYPE_INT8X3 : LF_TYPE_INT8X4);
  }
  if (!result) {
    // The flag has to be tested before failWrite sets it: here it tells a failed write, whose
    // system reason is still to be reported, from other refusals.
    if (hdr->failed)
      writeFailed(hdr);
    failWrite(hdr);
  }
  return result;
}

int lfWriteFileFinish(LFContext *ctx, LFStage *, void *user_data) {
  slabHdr *hdr = static_cast<slabHdr *>(user_data);
  // The cause was reported when the batch or the writer failed, so the files are removed without
  // another message.
  if (lfState(ctx).status != 0 || hdr->failed) {
    discard(&hdr);
    return 0;
  }
  for (int i = 0; i < ctx->slab_cnt; i++) {
    LFSlab *slab = ctx->slabs[i];
    LFVQ *vq = slab->shared ? slab->shared->vq : nullptr;
    // Skips slabs without a codebook and slabs that do not own the segment under their number,
    // such as those for which nothing was written.
    if (!vq || hdr->slab_seg[slab->index].owner != slab)
      continue;
    lfPrepareCodebook(vq);
    // A codebook that was widened from 3 bytes is stored as 3-byte elements again, so the widening
    // does not reach the file.
    if (!lfWriteCodebook(vq->codebook, vq->number, slab, hdr, hdr->file, LF_FORMAT_CODEBOOK,
                         vq->elem_bytes == 3 || vq->widened_from == 3 ? LF_TYPE_INT8X3
                                                                      : LF_TYPE_INT8X4)) {
      if (hdr->failed)
        writeFailed(hdr);
      discard(&hdr);
      lfFail(1);
      return 0;
    }
  }
  // Depth after the codebooks, for every slab written whose depth still fits it.
  for (int i = 0; i < ctx->slab_cnt; i++) {
    const LFSlab *slab = ctx->slabs[i];
    const LFDepth *d = slab->depth;
    const LFShared *sh = slab->shared;
    if (!d || !sh || hdr->slab_seg[slab->index].owner != slab)
      continue;
    // Depth made for other sample counts is left out with a verbose note, and the write still
    // succeeds.
    if (d->nu != sh->nu || d->nv != sh->nv || d->ns != sh->ns || d->nt != sh->nt) {
      lfVerbose("skipping the depth of slab %d: it was made for other sample counts\n",
                slab->index);
      continue;
    }
    if (!lfWriteDepth(hdr, slab)) {
      writeFailed(hdr);
      discard(&hdr);
      lfFail(1);
      return 0;
    }
  }
  // WriteLIFHdr frees hdr on success and on failure alike, so nothing may use it or discard it
  // afterwards.
  if (!lf::WriteLIFHdr(&hdr, hdr->file)) {
    lfFail(1);
    return 0;
  }
  return 1;
}

// Offsets, sizes and datasize are read from hdr, so the text is right only once the last segment
// has been written. The owners are dereferenced too: slabs and codebooks must still exist. Entries
// without an owner are left out.
std::string lfHeaderText(const slabHdr *hdr) {
  std::string out = "LIF1.0\ndatasize " + std::to_string(hdr->datasize) + "\n\n";
  out += "bgnlightfield 1\n";
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const segHdr &seg = hdr->slab_seg[n];
    const LFSlab *slab = static_cast<const LFSlab *>(seg.owner);
    if (!slab)
      continue;
    const LFShared *sh = slab->shared;
    out += "  bgnsegment slab " + std::to_string(n) + "\n";
    if (sh->vq) {
      out += "    compression vq " + std::to_string(sh->vq->number) + "\n";
      out += "    format index\n    bgnchannel index    # vq codebook indices\n";
      out += std::string("      type ") + lfTypeName(seg.type) + "\n      offset " +
             std::to_string(seg.offset) + "\n      size " + std::to_string(seg.size) +
             "\n    endchannel\n";
    } else {
      out += "    compression none\n";
      if (seg.format == LF_FORMAT_RGB || seg.format == LF_FORMAT_RGBA)
        appendRawChannel(out, seg);
    }
    out += "    samples_uv " + std::to_string(sh->nu) + " " + std::to_string(sh->nv) + "\n";
    out += "    samples_st " + std::to_string(sh->ns) + " " + std::to_string(sh->nt) + "\n";
    appendQuad(out, "geometry_uv", slab->uv_quad);
    appendQuad(out, "geometry_st", slab->st_quad);
    out += "  endsegment # " + std::to_string(n) + "\n";
  }
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const segHdr &seg = hdr->vq_seg[n];
    const LFVQ *vq = static_cast<const LFVQ *>(seg.owner);
    if (!vq)
      continue;
    out += "  bgnsegment vq " + std::to_string(n) + "\n";
    if (seg.format == LF_FORMAT_RGB || seg.format == LF_FORMAT_RGBA)
      appendRawChannel(out, seg);
    out += "    tiles " + std::to_string(vq->tiles) + "\n";
    // The fields hold powers of two: bits of 1, 1, 2 and 2 give "tilesize 2 2 4 4".
    out += "    tilesize " + std::to_string(1 << vq->ubits) + " " + std::to_string(1 << vq->vbits) +
           " " + std::to_string(1 << vq->sbits) + " " + std::to_string(1 << vq->tbits) + "\n";
    out += "  endsegment # " + std::to_string(n) + "\n";
  }
  for (int n = 0; n < LF_MAX_SLABS; n++)
    lfAppendDepthSegment(out, hdr, n);
  out += "endlightfield # 1\nendheader\n";
  return out;
}

int lf::WriteLIFHdr(slabHdr **hdrp, FILE *file) {
  slabHdr *hdr = *hdrp;
  const std::string text = lfHeaderText(hdr);
  // The last reserved byte stays the NUL, so a reservation of 60000 bytes takes at most 59999
  // bytes of text. Longer text would run into the data behind it.
  if (int64_t(text.size()) > hdr->hdr_length - 1) {
    lfError("%s: the header text takes %zu bytes, more than the %lld reserved for it\n", hdr->path,
            text.size(), static_cast<long long>(hdr->hdr_length - 1));
    discard(hdrp);
    return 0;
  }
  std::rewind(file);
  // Cleared so that writeFailed cannot report an errno left over from an earlier, unrelated call.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    writeFailed(hdr);
    discard(hdrp);
    return 0;
  }
  if (hdr->container != LF_CONTAINER_LIF) {
    errno = 0;
    // The header may still sit in the stream's buffer. Flushing exposes late write errors before
    // the size is measured, and ferror also catches those of earlier writes.
    bool ok = std::fflush(file) == 0 && !std::ferror(file) && std::fseek(file, 0, SEEK_END) == 0;
    const int64_t size = ok ? int64_t(ftello(file)) : -1;
    if (!ok || size < 0) {
      writeFailed(hdr);
      discard(hdrp);
      return 0;
    }
    ok = hdr->container == LF_CONTAINER_ZSTD
             ? lfZstdPack(file, size, hdr->output->stream,
                          hdr->zstd_level > 0 ? hdr->zstd_level : LF_ZSTD_DEFAULT_LEVEL, hdr->path)
             : lfGzipPack(file, size, hdr->output->stream, hdr->path);
    if (!ok) {
      discard(hdrp);
      return 0;
    }
    // The scratch file is no longer needed once packed. This leaves hdr->file dangling for packed
    // containers, which is why it is cleared next.
    dropOutput(hdr->plain);
  }
  hdr->file = nullptr;
  if (!lfOutputCommit(hdr->output)) {
    lfError("%s: cannot write the file: %s\n", hdr->path, std::strerror(hdr->output->reason));
    hdr->failed = true;
    discard(hdrp);
    return 0;
  }
  // Deleted without lfOutputDiscard, because the committed file has to stay.
  delete hdr->output;
  hdr->output = nullptr;
  delete hdr;
  *hdrp = nullptr;
  return 1;
}
