// Depth segments of LIF files: parsing, checks, reading and writing the two channels.
#include "lf/io/depth_segment.h"
#include "lf/base/checked_size.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lf/depth.h"
#include "lf/depth_record.h"
#include "lf/io/lif_blocks.h"
#include "lf/io/lif_checks.h"
#include "lf/limits.h"

namespace {

std::atomic<bool> g_reading{true};

bool tokenIs(const char *token, const char *keyword) { return std::strcmp(token, keyword) == 0; }

int64_t readInt64(LIFTokens *in) {
  char token[LF_TOKEN_LEN];
  lf::ReadToken(in, token, sizeof token);
  return lfTokenInt(token);
}

int readCount(LIFTokens *in) {
  const int64_t v = readInt64(in);
  return v < 0 || v > LF_MAX_AXIS_SAMPLES ? -1 : int(v);
}

double readReal(LIFTokens *in) {
  char token[LF_TOKEN_LEN];
  lf::ReadToken(in, token, sizeof token);
  return lfTokenReal(token);
}

// The channel body after "bgnchannel NAME": "type" T, "offset" O, "size" S, "endchannel",
// read by position as every channel is. `type` is `wanted` when T names it, else -1.
void readChannel(LIFTokens *in, segHdr *seg, const char *wanted, int wanted_type) {
  char token[LF_TOKEN_LEN];
  lf::ExpectToken(in, "type");
  lf::ReadToken(in, token, sizeof token);
  seg->type = tokenIs(token, wanted) ? wanted_type : -1;
  lf::ExpectToken(in, "offset");
  seg->offset = readInt64(in);
  lf::ExpectToken(in, "size");
  seg->size = readInt64(in);
  lf::ExpectToken(in, "endchannel");
}

int64_t countOf(const depthHdr &d) { return lfSaturatedProduct({d.nu, d.nv, d.ns, d.nt}); }

// Shortest text that reads back as the same double, in every locale.
void appendExact(std::string &out, double value) {
  char buf[64];
#if defined(__cpp_lib_to_chars)
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ec == std::errc() ? res.ptr : buf);
#else
  const int n = std::snprintf(buf, sizeof buf, "%.17g", value);
  out.append(buf, n > 0 && n < int(sizeof buf) ? size_t(n) : 0);
#endif
}

void appendChannel(std::string &out, const char *name, const char *type, const segHdr &seg) {
  out += std::string("    bgnchannel ") + name + "\n      type " + type + "\n      offset " +
         std::to_string(seg.offset) + "\n      size " + std::to_string(seg.size) +
         "\n    endchannel\n";
}

} // namespace

int lfSetDepthReading(int on) { return g_reading.exchange(on != 0) ? 1 : 0; }

bool lfDepthReadingOn() { return g_reading.load(); }

int lf::ParseDepthHdr(LIFTokens *in, slabHdr *hdr) {
  char token[LF_TOKEN_LEN];
  lf::ReadToken(in, token, sizeof token);
  const int64_t n = lfTokenInt(token);
  if (n < 0 || n >= LF_MAX_SLABS) {
    lfError("%s: depth segment for slab \"%s\", outside 0..29\n", hdr->path, token);
    return -1;
  }
  lfVerbose("reading depth hdr info for slab %d\n", int(n));
  depthHdr &d = hdr->depth_seg[n];
  d = depthHdr{};
  d.declared = true;
  while (lf::ReadToken(in, token, sizeof token)) {
    if (tokenIs(token, "endsegment")) {
      return 1;
    } else if (tokenIs(token, "samples_uv")) {
      d.nu = readCount(in);
      d.nv = readCount(in);
    } else if (tokenIs(token, "samples_st")) {
      d.ns = readCount(in);
      d.nt = readCount(in);
    } else if (tokenIs(token, "scale")) {
      d.scale = readReal(in);
    } else if (tokenIs(token, "offset")) {
      d.offset = readReal(in);
    } else if (tokenIs(token, "bgnchannel")) {
      lf::ReadToken(in, token, sizeof token);
      if (tokenIs(token, "disparity")) {
        readChannel(in, &d.disparity, "int16", LF_TYPE_INT16);
      } else if (tokenIs(token, "confidence")) {
        readChannel(in, &d.confidence, "int8", LF_TYPE_INT8);
      } else {
        segHdr ignored{};
        readChannel(in, &ignored, "", -1);
      }
    }
  }
  return 0;
}

bool lfCheckDepth(const slabHdr *hdr, const LFSlab *slab) {
  const int n = slab->index;
  const depthHdr &d = hdr->depth_seg[n];
  if (!d.declared)
    return true;
  const LFShared *sh = slab->shared;
  if (d.nu != sh->nu || d.nv != sh->nv || d.ns != sh->ns || d.nt != sh->nt) {
    lfError("%s: the depth of slab %d declares %d x %d x %d x %d samples, but the slab has "
            "%d x %d x %d x %d\n",
            hdr->path, n, d.nu, d.nv, d.ns, d.nt, sh->nu, sh->nv, sh->ns, sh->nt);
    return false;
  }
  const double top = d.offset + 65535 * d.scale;
  if (!std::isfinite(d.scale) || !std::isfinite(d.offset) || !(d.scale > 0) ||
      !(std::fabs(d.offset) <= LF_MAX_DISPARITY) || !(std::fabs(top) <= LF_MAX_DISPARITY)) {
    lfError("%s: the depth of slab %d has scale %g and offset %g: disparities must span a "
            "range within +-%g with a positive scale\n",
            hdr->path, n, d.scale, d.offset, LF_MAX_DISPARITY);
    return false;
  }
  const int64_t count = countOf(d);
  struct Channel {
    const segHdr &seg;
    const char *name, *type;
    int type_code, width;
    bool required;
  } const channels[] = {{d.disparity, "disparity", "int16", LF_TYPE_INT16, 2, true},
                        {d.confidence, "confidence", "int8", LF_TYPE_INT8, 1, false}};
  for (const Channel &c : channels) {
    if (c.seg.size == 0 && !c.required)
      continue;
    if (c.seg.size == 0) {
      lfError("%s: the depth of slab %d has no %s channel\n", hdr->path, n, c.name);
      return false;
    }
    if (c.seg.type != c.type_code) {
      lfError("%s: the %s channel of the depth of slab %d is not of type %s\n", hdr->path, c.name,
              n, c.type);
      return false;
    }
    if (c.seg.size != count * c.width) {
      lfError("%s: the %s channel of the depth of slab %d holds %lld bytes, but %lld samples "
              "of %d bytes take %lld\n",
              hdr->path, c.name, n, static_cast<long long>(c.seg.size),
              static_cast<long long>(count), c.width, static_cast<long long>(count * c.width));
      return false;
    }
    if (!lfCheckChannelBounds(hdr, c.seg, c.required ? "depth disparity" : "depth confidence", n))
      return false;
  }
  return true;
}

int64_t lfDepthMemoryBytes(const slabHdr *hdr, int n) {
  const depthHdr &d = hdr->depth_seg[n];
  if (!d.declared)
    return 0;
  return countOf(d) * (d.confidence.size > 0 ? 3 : 2);
}

LFDepth *lfReadDepth(slabHdr *hdr, const LFSlab *slab, bool *failed) {
  *failed = false;
  const int n = slab->index;
  const depthHdr &d = hdr->depth_seg[n];
  if (!d.declared)
    return nullptr;
  LFDepth *depth = lfNewDepth(d.nu, d.nv, d.ns, d.nt, d.confidence.size > 0);
  if (!depth) {
    lfError("%s: out of memory for the depth of slab %d\n", hdr->path, n);
    *failed = true;
    return nullptr;
  }
  depth->scale = d.scale;
  depth->offset = d.offset;
  const int64_t count = countOf(d);
  if (lf::ReadRawBlock(hdr->file, hdr->hdr_length + d.disparity.offset, depth->disparity, count, 2,
                       2) != 0 ||
      (depth->confidence && lf::ReadRawBlock(hdr->file, hdr->hdr_length + d.confidence.offset,
                                             depth->confidence, count, 1, 1) != 0)) {
    lfError("%s: cannot read the depth of slab %d (the file ends early)\n", hdr->path, n);
    lfFreeDepth(depth);
    *failed = true;
    return nullptr;
  }
  lfDepthFindRange(depth);
  return depth;
}

bool lfWriteDepth(slabHdr *hdr, const LFSlab *slab) {
  const LFDepth *depth = slab->depth;
  depthHdr &d = hdr->depth_seg[slab->index];
  d = depthHdr{};
  d.declared = true;
  d.nu = depth->nu, d.nv = depth->nv, d.ns = depth->ns, d.nt = depth->nt;
  d.scale = depth->scale;
  d.offset = depth->offset;
  const int64_t count = countOf(d);
  d.disparity = {LF_FORMAT_INDEX, LF_TYPE_INT16, hdr->datasize, 2 * count, nullptr};
  hdr->datasize += d.disparity.size;
  if (depth->confidence) {
    d.confidence = {LF_FORMAT_INDEX, LF_TYPE_INT8, hdr->datasize, count, nullptr};
    hdr->datasize += d.confidence.size;
  }
  lfVerbose("upping datasize by depth: %lld\n",
            static_cast<long long>(d.disparity.size + d.confidence.size));
  if (lf::WriteRawBlock(hdr->file, hdr->hdr_length + d.disparity.offset, depth->disparity, count, 2,
                        2) != 0 ||
      (depth->confidence && lf::WriteRawBlock(hdr->file, hdr->hdr_length + d.confidence.offset,
                                              depth->confidence, count, 1, 1) != 0)) {
    hdr->failed = true;
    return false;
  }
  return true;
}

void lfAppendDepthSegment(std::string &out, const slabHdr *hdr, int n) {
  const depthHdr &d = hdr->depth_seg[n];
  if (!d.declared)
    return;
  out += "  bgnsegment depth " + std::to_string(n) + "\n";
  out += "    samples_uv " + std::to_string(d.nu) + " " + std::to_string(d.nv) + "\n";
  out += "    samples_st " + std::to_string(d.ns) + " " + std::to_string(d.nt) + "\n";
  out += "    scale ";
  appendExact(out, d.scale);
  out += "    # disparity = offset + scale * value, ST samples per UV sample step\n";
  out += "    offset ";
  appendExact(out, d.offset);
  out += "\n";
  appendChannel(out, "disparity", "int16", d.disparity);
  if (d.confidence.size > 0)
    appendChannel(out, "confidence", "int8", d.confidence);
  out += "  endsegment # " + std::to_string(n) + "\n";
}
