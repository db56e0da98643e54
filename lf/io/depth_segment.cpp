// Depth segments of LIF files: parsing, checks, reading and writing the two channels.
#include "lf/io/depth_segment.h"
#include "lf/base/checked_size.h"
#include "lf/base/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "lf/base/depth_geometry.h"
#include "lf/depth.h"
#include "lf/depth_record.h"
#include "lf/io/depth_code.h"
#include "lf/io/lif_blocks.h"
#include "lf/io/lif_checks.h"
#include "lf/limits.h"

namespace {

// Process-wide switch, atomic because one thread may flip it while others ask. The parsing, checks
// and reads of this file do not consult it themselves, so a caller that wants to honour it has to
// ask lfDepthReadingOn.
std::atomic<bool> g_reading{true};

bool tokenIs(const char *token, const char *keyword) { return std::strcmp(token, keyword) == 0; }

// Each count may be as large as 65536, and the product of four such counts, 2^64, does not fit in
// int64_t, hence the saturated product.
int64_t countOf(const depthHdr &d) { return lfSaturatedProduct({d.nu, d.nv, d.ns, d.nt}); }

// Shortest text that reads back as the same double, in every locale.
void appendExact(std::string &out, double value) {
  char buf[64];
#if defined(__cpp_lib_to_chars)
  // On an error the range passed to append is empty, so nothing is written rather than part of a
  // number.
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ec == std::errc() ? res.ptr : buf);
#else
  // 17 significant digits identify a double: 0.1 is written as 0.10000000000000001 and still reads
  // back the same.
  const int n = std::snprintf(buf, sizeof buf, "%.17g", value);
  out.append(buf, n > 0 && n < int(sizeof buf) ? size_t(n) : 0);
#endif
}

// The order type, offset, size, endchannel is the one StrictSegment::channel insists on. The
// offset is relative: reading and writing both add hdr->hdr_length to it.
void appendChannel(std::string &out, const char *name, const char *type, const segHdr &seg) {
  out += std::string("    bgnchannel ") + name + "\n      type " + type + "\n      offset " +
         std::to_string(seg.offset) + "\n      size " + std::to_string(seg.size) +
         "\n    endchannel\n";
}

constexpr int kTypeBytes = 100; // a channel of bytes ("type bytes")
// Largest magnitude of warp_s and warp_t terms: keeps their arithmetic within 64 bits.
constexpr int64_t kMaxWarp = int64_t(1) << 40;
// Samples a packed depth's code may cover per byte: a run number of at most 1023 samples
// takes two bytes from 128 on (lf/io/depth_code.h), so no sound code covers more.
constexpr int64_t kPackedSamplesPerByte = 512;

// The narrowing to int loses nothing once checkPacked has held step and void_value to 16 bits, so
// call this only for a depth that passed lfCheckDepth.
LFDepthCodeParams codeParams(const depthHdr &d) {
  LFDepthCodeParams p{};
  p.nu = d.nu, p.nv = d.nv, p.ns = d.ns, p.nt = d.nt;
  p.confidence = d.has_confidence;
  p.step = int(d.step);
  p.void_value = int(d.void_value);
  for (int k = 0; k < 2; k++)
    p.warp_s[k] = d.warp_s[k], p.warp_t[k] = d.warp_t[k];
  return p;
}

// The tests form one chain, so only the first problem is reported. The missing channel is tested
// before the type, because a channel that was never given has no meaningful type. The last test
// ties the sample count to the bytes present: 1,000,000 samples need at least 1954 bytes of code
// after the 24 bytes of stream sizes (1953 x 512 is 999,936), which stops a short code from
// claiming a huge array.
bool checkPacked(const slabHdr *hdr, const depthHdr &d, int n, int64_t count) {
  const char *problem = nullptr;
  if (d.step < 1 || d.step > 65535)
    problem = "a step outside 1..65535";
  else if (d.void_value < 0 || d.void_value > 65535)
    problem = "a void value outside 0..65535";
  else if (std::max({std::llabs(d.warp_s[0]), std::llabs(d.warp_s[1]), std::llabs(d.warp_t[0]),
                     std::llabs(d.warp_t[1])}) > kMaxWarp)
    problem = "a warp beyond 2^40";
  else if (d.code.size == 0)
    problem = "no code channel";
  else if (d.code.type != kTypeBytes)
    problem = "a code channel not of type bytes";
  else if (d.code.size < 24 || (d.code.size - 24) * kPackedSamplesPerByte < count)
    problem = "a code too short for its samples";
  if (problem) {
    lfError("%s: the packed depth of slab %d has %s\n", hdr->path, n, problem);
    return false;
  }
  return lfCheckChannelBounds(hdr, d.code, "depth code", n);
}

// Must write each item that ParseDepthHdr marks as required for a packed segment, once and under
// the same name, or the file cannot be read back.
void appendPackedSegment(std::string &out, const depthHdr &d, int n) {
  auto pair = [](const int64_t *w) { return std::to_string(w[0]) + " " + std::to_string(w[1]); };
  out += "  bgnsegment packed_depth " + std::to_string(n) + "\n";
  out += "    samples_uv " + std::to_string(d.nu) + " " + std::to_string(d.nv) + "\n";
  out += "    samples_st " + std::to_string(d.ns) + " " + std::to_string(d.nt) + "\n";
  out += "    scale ";
  // std::to_string would keep only six decimals: a scale of 0.0000004 would become 0.000000, which
  // lfCheckDepth refuses as not positive.
  appendExact(out, d.scale);
  out += "    # disparity = offset + scale * value, ST samples per UV sample step\n";
  out += "    offset ";
  appendExact(out, d.offset);
  // A flag rather than a channel, because the confidences of a packed depth are inside its code. A
  // plain depth shows the same by having a confidence channel or not.
  out += "\n    confidence " + std::string(d.has_confidence ? "1" : "0") + "\n";
  out += "    step " + std::to_string(d.step) + "    # residuals are multiples of this\n";
  out += "    void " + std::to_string(d.void_value) + "    # the value where nothing is seen\n";
  out += "    warp_s " + pair(d.warp_s) + "    # value x moves (A + B x) / 65536 along s per u\n";
  out += "    warp_t " + pair(d.warp_t) + "\n";
  out += "    bgnchannel code    # views predicted from their neighbours: runs and events\n";
  out += "      type bytes\n      offset " + std::to_string(d.code.offset) + "\n      size " +
         std::to_string(d.code.size) + "\n    endchannel\n";
  out += "  endsegment # " + std::to_string(n) + "\n";
}

// A packed depth read but not yet decoded: its record and its code.
} // namespace

// Sets and fetches in one atomic step and returns the former setting as 1 or 0, so that a caller
// can put it back afterwards.
int lfSetDepthReading(int on) { return g_reading.exchange(on != 0) ? 1 : 0; }

bool lfDepthReadingOn() { return g_reading.load(); }

namespace {

// A depth segment's tokens read strictly: this segment is lumarel's own, so every item,
// number and keyword must be as the writer writes them; the first that is not is reported
// and the header refused. (The LIF header's own items stay as lenient as LIF readers are.)
struct StrictSegment {
  LIFTokens *in;
  const slabHdr *hdr;
  int n;
  // Cleared by the first failure and not set again. The loop of ParseDepthHdr runs only while it
  // holds.
  bool ok = true;

  // Reports the first problem: "FILE: the depth of slab N has ...".
  bool fail(const std::string &problem) {
    // Later failures stay silent, so one damaged segment gives one message. The result is always
    // false, which lets a caller report and leave in one statement.
    if (ok)
      lfError("%s: the depth of slab %d %s\n", hdr->path, n, problem.c_str());
    ok = false;
    return false;
  }
  // The token buffer must hold LF_TOKEN_LEN characters.
  bool next(char *token) {
    if (!lf::ReadToken(in, token, LF_TOKEN_LEN))
      return fail("is cut short by the end of the header");
    return true;
  }
  // A whole token of digits with an optional sign, within int64.
  bool integer(const char *what, int64_t *out) {
    char token[LF_TOKEN_LEN];
    if (!next(token))
      return false;
    const bool digits = lfTokenIsInt(token);
    const int64_t v = digits ? lfTokenInt(token) : 0;
    // The limits themselves are refused too, which covers a token clamped to one of them. On
    // failure *out keeps its old value.
    if (!digits || v == INT64_MAX || v == -INT64_MAX)
      return fail(std::string("has ") + what + " \"" + token + "\", which is not a whole number");
    *out = v;
    return true;
  }
  bool count(const char *what, int *out) {
    int64_t v;
    if (!integer(what, &v))
      return false;
    // Tested as 64 bits before the narrowing, so that a huge number cannot wrap round to a valid
    // count.
    if (v < 1 || v > LF_MAX_AXIS_SAMPLES)
      return fail(std::string("has ") + what + " " + std::to_string(v) +
                  ": each count must be 1 to 65536");
    *out = int(v);
    return true;
  }
  // A whole token that is a decimal number ([sign] digits [. digits] [e [sign] digits]) and
  // finite: no "nan", "inf", or a value beyond the doubles.
  bool real(const char *what, double *out) {
    char token[LF_TOKEN_LEN];
    if (!next(token))
      return false;
    // lfTokenReal holds a value beyond the doubles at their largest: taken as beyond them.
    const double v = lfTokenReal(token);
    // The text is tested as well as the value, since a number alone does not show whether the
    // whole token was one.
    if (!lfTokenIsReal(token) || !std::isfinite(v) ||
        std::fabs(v) >= std::numeric_limits<double>::max())
      return fail(std::string("has ") + what + " \"" + token + "\", which is not a finite number");
    *out = v;
    return true;
  }
  bool keyword(const char *wanted, const char *where) {
    char token[LF_TOKEN_LEN];
    if (!next(token))
      return false;
    if (std::strcmp(token, wanted) != 0)
      return fail(std::string("has \"") + token + "\" where its " + where + " channel has \"" +
                  wanted + "\"");
    return true;
  }
  // The channel body after "bgnchannel NAME": type, offset, size, endchannel, in order.
  bool channel(const char *name, segHdr *seg, const char *wanted, int wanted_type) {
    char token[LF_TOKEN_LEN];
    if (!keyword("type", name) || !next(token))
      return false;
    // An unexpected type is not an error here: it is kept as -1, and lfCheckDepth later refuses
    // the channel with a message about its type.
    seg->type = std::strcmp(token, wanted) == 0 ? wanted_type : -1;
    // The && chain reads the tokens strictly in this order and stops at the first that is wrong.
    // Offset and size are stored as given; whether they suit the file and the sample counts is for
    // lfCheckDepth to find.
    return keyword("offset", name) && integer("a channel offset", &seg->offset) &&
           keyword("size", name) && integer("a channel size", &seg->size) &&
           keyword("endchannel", name);
  }
};

} // namespace

// Reads one segment from its slab number up to "endsegment" into hdr->depth_seg. Returns 1 when
// the segment is complete, 0 when the input ends between two items, and -1 after a problem that
// has been reported. Only the form is checked here; lfCheckDepth compares the values with the
// slab.
int lf::ParseDepthHdr(LIFTokens *in, slabHdr *hdr, bool packed) {
  char token[LF_TOKEN_LEN];
  lf::ReadToken(in, token, sizeof token);
  // The first character must be a digit, so that a signed number such as "+3" is refused along
  // with "-1". Whatever is no plain number becomes -1 and fails the range test.
  const bool number = token[0] >= '0' && token[0] <= '9' && lfTokenIsInt(token);
  const int64_t n = number ? lfTokenInt(token) : -1;
  if (n < 0 || n >= LF_MAX_SLABS) {
    lfError("%s: depth segment for slab \"%s\", outside 0..29\n", hdr->path, token);
    return -1;
  }
  lfVerbose("reading depth hdr info for slab %d\n", int(n));
  depthHdr &d = hdr->depth_seg[n];
  StrictSegment seg{in, hdr, int(n)};
  // Tested before the record is cleared below, so a second segment does not overwrite the first.
  if (d.declared) {
    seg.fail("is given twice: one depth segment per slab");
    return -1;
  }
  d = depthHdr{};
  d.declared = true;
  d.packed = packed;
  // Every item once; those a segment needs, at its end.
  struct Item {
    // The names are keys into the table. "confidence channel" stands for the confidence channel of
    // a plain depth, to keep it apart from the 0 or 1 item "confidence" of a packed one.
    const char *name;
    bool packed_only, plain_only, required;
    int seen;
  } items[] = {
      {"samples_uv", false, false, true, 0}, {"samples_st", false, false, true, 0},
      {"scale", false, false, true, 0},      {"offset", false, false, true, 0},
      {"confidence", true, false, true, 0},  {"step", true, false, true, 0},
      {"void", true, false, true, 0},        {"warp_s", true, false, true, 0},
      {"warp_t", true, false, true, 0},      {"disparity", false, true, true, 0},
      {"code", true, false, true, 0},        {"confidence channel", false, true, false, 0}};
  // Ticks off an item and returns true if it may be read: it belongs to this kind of segment and
  // has not come before. Otherwise the problem is reported and false returned.
  auto seen = [&](const char *name) -> bool {
    for (Item &it : items)
      if (std::strcmp(it.name, name) == 0 && (packed ? !it.plain_only : !it.packed_only)) {
        // The old count is tested and the new one stored, so the first sight passes and the second
        // fails.
        if (it.seen++)
          return seg.fail(std::string("has \"") + name + "\" twice");
        return true;
      }
    return seg.fail(std::string("has an item \"") + name + "\" that a " +
                    (packed ? "packed_depth" : "depth") + " segment does not hold");
  };
  while (seg.ok) {
    // Only an end between items arrives here. An end inside an item goes through
    // StrictSegment::next, which reports it and makes the result -1.
    if (!lf::ReadToken(in, token, sizeof token))
      return 0; // input ends before "endsegment": pass 2 says so
    if (tokenIs(token, "endsegment")) {
      // Items may come in any order, so what is missing can only be known at the end. Of the items
      // a plain segment may hold, its confidence channel alone can be left out.
      for (const Item &it : items)
        if (it.required && !it.seen && (packed ? !it.plain_only : !it.packed_only)) {
          seg.fail(std::string("has no \"") + it.name + "\"");
          return -1;
        }
      return 1;
    }
    if (tokenIs(token, "samples_uv")) {
      // The && stops at the first part that fails. Its result can be dropped, because each failure
      // has cleared seg.ok, which ends the loop.
      seen(token) && seg.count("samples_uv", &d.nu) && seg.count("samples_uv", &d.nv);
    } else if (tokenIs(token, "samples_st")) {
      seen(token) && seg.count("samples_st", &d.ns) && seg.count("samples_st", &d.nt);
    } else if (tokenIs(token, "scale")) {
      seen(token) && seg.real("scale", &d.scale);
    } else if (tokenIs(token, "offset")) {
      seen(token) && seg.real("offset", &d.offset);
    } else if (packed && tokenIs(token, "confidence")) {
      int64_t v = 0;
      if (seen(token) && seg.integer("confidence", &v) && v != 0 && v != 1)
        seg.fail("has confidence " + std::to_string(v) + ": 0 or 1");
      d.has_confidence = v == 1;
    } else if (packed && tokenIs(token, "step")) {
      seen(token) && seg.integer("step", &d.step);
    } else if (packed && tokenIs(token, "void")) {
      seen(token) && seg.integer("void", &d.void_value);
    } else if (packed && (tokenIs(token, "warp_s") || tokenIs(token, "warp_t"))) {
      // Character 5 of "warp_s" or "warp_t" is the letter that tells the two apart.
      int64_t *w = token[5] == 's' ? d.warp_s : d.warp_t;
      const std::string what = token;
      seen(token) && seg.integer(what.c_str(), &w[0]) && seg.integer(what.c_str(), &w[1]);
    } else if (tokenIs(token, "bgnchannel")) {
      if (!seg.next(token))
        break;
      if (!packed && tokenIs(token, "disparity"))
        seen("disparity") && seg.channel("disparity", &d.disparity, "int16", LF_TYPE_INT16);
      else if (!packed && tokenIs(token, "confidence"))
        seen("confidence channel") &&
            seg.channel("confidence", &d.confidence, "int8", LF_TYPE_INT8);
      else if (packed && tokenIs(token, "code"))
        seen("code") && seg.channel("code", &d.code, "bytes", kTypeBytes);
      else
        seg.fail(std::string("has a channel \"") + token + "\" that a " +
                 (packed ? "packed_depth" : "depth") + " segment does not hold");
    } else {
      seen(token); // an item this segment does not hold: reported
    }
  }
  // Reached only after a failure has been reported, by the loop's condition or by the break above.
  return -1;
}

// Needs the whole header to be parsed: before that, a size of 0 may only mean that the slab's own
// segment has not been read yet.
bool lfCheckDepthSlabs(const slabHdr *hdr) {
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    if (hdr->depth_seg[n].declared && hdr->slab_seg[n].size == 0) {
      lfError("%s: the depth of slab %d is for a slab the file does not hold\n", hdr->path, n);
      return false;
    }
  }
  return true;
}

// Must pass before the depth is read: lfStartDepthRead allocates by the sample counts while the
// channels are read by their stated sizes, and this is where the two are made to agree. A slab
// without a depth passes.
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
  // The disparity of the largest 16-bit value. Disparity is linear in the value, so testing both
  // ends covers all between: offset -10 and scale 0.001 span -10 to 55.535.
  const double top = d.offset + 65535 * d.scale;
  // The comparisons are written as negations so that a NaN, for which each comparison is false, is
  // refused as well.
  if (!std::isfinite(d.scale) || !std::isfinite(d.offset) || !(d.scale > 0) ||
      !(std::fabs(d.offset) <= LF_MAX_DISPARITY) || !(std::fabs(top) <= LF_MAX_DISPARITY)) {
    lfError("%s: the depth of slab %d has scale %g and offset %g: disparities must span a "
            "range within +-%g with a positive scale\n",
            hdr->path, n, d.scale, d.offset, LF_MAX_DISPARITY);
    return false;
  }
  const int64_t count = countOf(d);
  if (d.packed)
    return checkPacked(hdr, d, n, count);
  // One row per channel of a plain depth; width is the bytes per sample. A size of 0 stands for a
  // channel that is not there.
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
    // The size must match exactly, since this many bytes go into an array allocated for the
    // counts: 2 x 2 x 4 x 4 samples are 64, so 128 bytes of disparity and 64 of confidence.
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
  // A packed depth is bounded by its code instead (lfCheckDepth).
  if (!d.declared || d.packed)
    return 0;
  // Two bytes of disparity for each sample, and one of confidence when that channel is there.
  return countOf(d) * (d.confidence.size > 0 ? 3 : 2);
}

// A null result has two meanings, told apart by *failed: false when the slab has no depth, true
// when reading it went wrong.
LFDepth *lfReadDepth(slabHdr *hdr, const LFSlab *slab, bool *failed) {
  const LFSlab *one[1] = {slab};
  LFDepth *out[1] = {nullptr};
  *failed = !lfReadDepths(hdr, one, 1, out);
  return out[0];
}

// Frees the depths that were not handed over, so each early return of the reading functions can
// simply leave. lfFinishDepthRead nulls the entries it passes on.
LFDepthRead::~LFDepthRead() {
  for (LFDepth *d : depth)
    lfFreeDepth(d);
}

// Allocates the destinations and lists in r->channels what has to be read, but reads nothing
// itself. The caller fills each listed destination and then calls lfFinishDepthRead. The list
// points into hdr and r, so both must stay in place until then.
bool lfStartDepthRead(slabHdr *hdr, const LFSlab *const *slabs, int n, LFDepthRead *r) {
  r->depth.assign(size_t(n), nullptr);
  // Sized once for all slabs: the channel list keeps pointers to the bytes of these vectors, so
  // they must not be resized after they are listed.
  r->code.assign(size_t(n), {});
  r->channels.clear();
  for (int i = 0; i < n; i++) {
    const int number = slabs[i]->index;
    const depthHdr &d = hdr->depth_seg[number];
    if (!d.declared)
      continue;
    LFDepth *depth =
        lfNewDepth(d.nu, d.nv, d.ns, d.nt, d.packed ? d.has_confidence : d.confidence.size > 0);
    // Stored before anything else can fail, so that the destructor of r frees it on each later
    // error.
    r->depth[size_t(i)] = depth;
    bool room = depth != nullptr;
    if (room && d.packed) {
      try {
        r->code[size_t(i)].resize(size_t(d.code.size));
      } catch (const std::bad_alloc &) {
        room = false;
      }
    }
    if (!room) {
      lfError("%s: out of memory for the depth of slab %d\n", hdr->path, number);
      return false;
    }
    depth->scale = d.scale;
    depth->offset = d.offset;
    if (d.packed) {
      // The code goes to a buffer of its own and is decoded later. The channels of a plain depth
      // are read straight into the arrays of its record.
      r->channels.push_back({&d.code, r->code[size_t(i)].data(), 1, number, "depth code"});
    } else {
      r->channels.push_back({&d.disparity, reinterpret_cast<uint8_t *>(depth->disparity), 2, number,
                             "depth disparity"});
      if (depth->confidence)
        r->channels.push_back({&d.confidence, depth->confidence, 1, number, "depth confidence"});
    }
  }
  return true;
}

// Requires the destinations of r->channels to be filled. Ownership passes to out only if all slabs
// succeed; on failure out is left untouched and r still owns the depths.
bool lfFinishDepthRead(slabHdr *hdr, const LFSlab *const *slabs, int n, LFDepthRead *r,
                       LFDepth **out) {
  // The codes are read; their decoding, the work, runs a slab to a thread.
  std::vector<const char *> problem(size_t(n), nullptr);
  // Each call touches only the entries of its own slab in problem and r, so no lock is needed.
  lfRunChunks(n, 0, [&](int64_t i) {
    LFDepth *depth = r->depth[size_t(i)];
    if (!depth)
      return;
    const depthHdr &d = hdr->depth_seg[slabs[i]->index];
    if (d.packed)
      problem[size_t(i)] =
          lfDecodeDepthCode(r->code[size_t(i)].data(), d.code.size, codeParams(d), depth);
    if (!problem[size_t(i)])
      lfDepthFindRange(depth);
  });
  // Reported after the threads are done and in slab order, so the same file gives the same message
  // however the threads ran.
  for (int i = 0; i < n; i++) {
    if (problem[size_t(i)]) {
      lfError("%s: the depth code of slab %d is damaged: %s\n", hdr->path, slabs[i]->index,
              problem[size_t(i)]);
      return false;
    }
  }
  for (int i = 0; i < n; i++) {
    out[i] = r->depth[size_t(i)];
    // Without this the destructor of r would free a depth the caller now owns.
    r->depth[size_t(i)] = nullptr;
  }
  return true;
}

// Reads the channels one after another, then decodes. The outputs are nulled first, so after a
// failure the caller finds null for each slab.
bool lfReadDepths(slabHdr *hdr, const LFSlab *const *slabs, int n, LFDepth **out) {
  for (int i = 0; i < n; i++)
    out[i] = nullptr;
  LFDepthRead r;
  if (!lfStartDepthRead(hdr, slabs, n, &r))
    return false;
  for (const LFDepthChannel &c : r.channels) {
    // The block is read in elements, not bytes: a disparity channel of 128 bytes and width 2 is 64
    // elements.
    if (lf::ReadRawBlock(hdr->file, hdr->hdr_length + c.seg->offset, c.dest, c.seg->size / c.width,
                         c.width, c.width) != 0) {
      lfError("%s: cannot read the depth of slab %d (the file ends early)\n", hdr->path, c.slab);
      return false;
    }
  }
  return lfFinishDepthRead(hdr, slabs, n, &r, out);
}

namespace {

// Residuals of a packed depth with an error bound are multiples of 2 kTolerance + 1
// quanta, and a quantum is the bound / (kTolerance + 1/2): each value is off by at most
// half a quantum from rounding and kTolerance quanta from the residual. Fine quanta keep
// the predicted positions exact: on the samples' exact depth, tolerances of 1, 2, 4 and
// 16 quanta for the same bound pack to 538, 517, 509 and 507 KB.
constexpr int kTolerance = 4;

// The most common value of the samples of confidence 0 (0 when there are none).
int commonVoidValue(const LFDepth *d, int64_t count) {
  if (!d->confidence)
    return 0;
  std::vector<int64_t> histogram(65536, 0);
  for (int64_t i = 0; i < count; i++)
    if (d->confidence[i] == 0)
      histogram[d->disparity[i]]++;
  // max_element returns the first of equal maxima, so a tie goes to the smallest value, and a
  // histogram of zeros gives 0.
  return int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
}

// The depth as the packed code takes it, and its parameters: exact (error 0) or
// quantised to the error bound.
LFDepth *packable(const LFDepth *depth, double error, LFDepthCodeParams *p,
                  LFDepthCodeOptions *options) {
  // Works on a copy and leaves the slab's depth as it is; the caller frees the result. With an
  // error of 0 the copy keeps its values, scale and offset, and the options stay at a tolerance of
  // 0.
  const int64_t count = int64_t(depth->nu) * depth->nv * depth->ns * depth->nt;
  LFDepth *q = lfCopyDepth(depth);
  if (!q)
    return nullptr;
  const int void_raw = commonVoidValue(depth, count);
  p->void_value = void_raw;
  if (error > 0) {
    options->tolerance = kTolerance;
    options->silhouettes = true;
    const double void_disparity = depth->offset + depth->scale * void_raw;
    // The range starts at the void disparity, so that it too has a level within the new scale.
    double lo = void_disparity, hi = lo;
    for (int64_t i = 0; i < count; i++) {
      const double x = lfDepthAt(depth, i);
      lo = std::min(lo, x), hi = std::max(hi, x);
    }
    // Leaves `tolerance` levels free at both ends, so that a value moved by its rounded residual
    // still fits in 16 bits: with a tolerance of 4 the levels used run from 4 to 65531.
    const int levels = 65535 - 2 * options->tolerance;
    // For a bound of 0.09 the quantum is 0.09 / 4.5 = 0.02: at most 0.01 is lost by rounding to a
    // quantum and 4 x 0.02 by the residual, 0.09 together.
    double quantum = error / (options->tolerance + 0.5);
    // Here the bound gives way to the range: a span of 1000 with a bound of 0.045 would need
    // 100,000 levels, so the quantum grows from 0.01 to about 0.01526 and values may be off by
    // about 0.069.
    if ((hi - lo) / quantum > levels) // a range too wide for 16 bits at this bound
      quantum = (hi - lo) / levels;
    q->scale = quantum;
    q->offset = lo - options->tolerance * quantum;
    auto level = [&](double x) {
      return uint16_t(std::clamp(std::lround((x - q->offset) / quantum), 0L, 65535L));
    };
    p->void_value = level(void_disparity);
    for (int64_t i = 0; i < count; i++) {
      // Void (nothing seen) is confidence 0 at the common value. An estimate's samples of
      // confidence 0 elsewhere hold disparities too, which they keep within the bound like
      // the rest, and the lowest confidence there is (0 or the lowest level above it).
      if (q->confidence && q->confidence[i] == 0 && depth->disparity[i] == void_raw) {
        q->disparity[i] = uint16_t(p->void_value);
        continue;
      }
      q->disparity[i] = level(lfDepthAt(depth, i));
      // Rounds to one of 16 multiples of 17, then lifts 0 to 1: 200 gives (3000 + 127) / 255 = 12,
      // so 204, while 0 to 8 all give 1. No other sample can then be mistaken for void, even if
      // its disparity has the void level.
      if (q->confidence) // 16 levels, 0 kept for void alone
        q->confidence[i] = uint8_t(std::max(1, (q->confidence[i] * 15 + 127) / 255 * 17));
    }
  }
  // The encoder works out its step from the tolerance, while the decoder takes it from the header.
  // The two must be the same number or the residuals decode to other values.
  p->step = 2 * options->tolerance + 1;
  return q;
}

bool writePacked(slabHdr *hdr, const LFSlab *slab) {
  const LFDepth *depth = slab->depth;
  depthHdr &d = hdr->depth_seg[slab->index];
  d = depthHdr{};
  d.declared = true;
  d.packed = true;
  d.nu = depth->nu, d.nv = depth->nv, d.ns = depth->ns, d.nt = depth->nt;
  LFDepthCodeParams p{};
  p.nu = d.nu, p.nv = d.nv, p.ns = d.ns, p.nt = d.nt;
  p.confidence = depth->confidence != nullptr;
  LFDepthCodeOptions options;
  LFDepth *q = packable(depth, hdr->depth_error, &p, &options);
  // A point of disparity D moves D m ST samples per UV step; on the plane axes m[0] along s
  // for a step in u and m[3] along t for a step in v.
  const lf::LFDepthGeometry g = lf::depthGeometry(slab);
  // Without a valid geometry a disparity of 1 is taken to move one sample per step. The moves only
  // steer the prediction: a poor one makes the code longer but not wrong, as long as the decoder
  // gets the same integers.
  const double move[2] = {g.valid ? g.m[0] : 1.0, g.valid ? g.m[3] : 1.0};
  std::vector<uint8_t> code;
  LFDepth *decoded = nullptr;
  if (q) {
    for (int k = 0; k < 2; k++) {
      int64_t *w = k == 0 ? p.warp_s : p.warp_t;
      // The limit of 1e12 lies below the 2^40 that checkPacked allows, so what is written can be
      // read again. A scale of 0.02 with a move of 1 gives 1310.72, stored as 1311.
      w[0] = std::llround(std::clamp(q->offset * move[k] * LF_DEPTH_WARP_ONE, -1e12, 1e12));
      w[1] = std::llround(std::clamp(q->scale * move[k] * LF_DEPTH_WARP_ONE, -1e12, 1e12));
    }
    // Encodes q, not the slab's own depth, because the warps were worked out from the scale and
    // offset of q. The returned depth serves here only to show success and is freed below.
    decoded = lfEncodeDepthCode(q, p, options, &code);
  }
  if (!decoded) {
    lfFreeDepth(q);
    lfError("%s: out of memory to pack the depth of slab %d\n", hdr->path, slab->index);
    hdr->failed = true;
    return false;
  }
  // These come from q: with an error bound the code holds values in the new quanta, which the
  // depth's own scale would turn into wrong disparities.
  d.scale = q->scale;
  d.offset = q->offset;
  d.has_confidence = p.confidence;
  d.step = p.step;
  d.void_value = p.void_value;
  for (int k = 0; k < 2; k++)
    d.warp_s[k] = p.warp_s[k], d.warp_t[k] = p.warp_t[k];
  lfFreeDepth(q);
  lfFreeDepth(decoded);
  // The code is placed at the present end of the data, and datasize then moves past it, so the
  // next block lands behind it.
  d.code = {LF_FORMAT_INDEX, kTypeBytes, hdr->datasize, int64_t(code.size()), nullptr};
  hdr->datasize += d.code.size;
  lfVerbose("upping datasize by packed depth: %lld\n", static_cast<long long>(d.code.size));
  if (lf::WriteRawBlock(hdr->file, hdr->hdr_length + d.code.offset, code.data(), d.code.size, 1,
                        1) != 0) {
    hdr->failed = true;
    return false;
  }
  return true;
}

} // namespace

// Writes the samples and records where they lie in hdr->depth_seg, replacing what was there. The
// slab must have a depth. A failed write also sets hdr->failed.
bool lfWriteDepth(slabHdr *hdr, const LFSlab *slab) {
  if (hdr->pack_depth)
    return writePacked(hdr, slab);
  const LFDepth *depth = slab->depth;
  depthHdr &d = hdr->depth_seg[slab->index];
  d = depthHdr{};
  d.declared = true;
  d.nu = depth->nu, d.nv = depth->nv, d.ns = depth->ns, d.nt = depth->nt;
  d.scale = depth->scale;
  d.offset = depth->offset;
  const int64_t count = countOf(d);
  // The channels lie back to back. With 64 samples and a datasize of 1000, disparity takes 1000 to
  // 1127 and confidence 1128 to 1191, and datasize becomes 1192.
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

// Call it after lfWriteDepth, which sets the offsets and sizes printed here. A slab without a
// depth adds nothing.
void lfAppendDepthSegment(std::string &out, const slabHdr *hdr, int n) {
  const depthHdr &d = hdr->depth_seg[n];
  if (!d.declared)
    return;
  if (d.packed) {
    appendPackedSegment(out, d, n);
    return;
  }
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
  // The size stays 0 when the depth has no confidences. The channel is then left out, which the
  // parser accepts for this channel alone.
  if (d.confidence.size > 0)
    appendChannel(out, "confidence", "int8", d.confidence);
  out += "  endsegment # " + std::to_string(n) + "\n";
}
