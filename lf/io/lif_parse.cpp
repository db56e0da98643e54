// The LIF header's two-pass parser: the header length, the codebook and slab segments,
// and the opening of a file for reading.
#include "lf/io/lif_parse.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "lf/context.h"
#include "lf/io/depth_segment.h"
#include "lf/limits.h"

namespace {

// Saturates instead of wrapping, so a declared count of 3000000000 becomes INT_MAX and not a
// negative number.
int clampInt(int64_t v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// Position of the lowest set bit of a tile size; -1 for sizes that are not positive.
int lowestBit(int64_t size) {
  // Without this test, size 0 would keep the loop below running forever, since no set bit ever
  // reaches the lowest place.
  if (size <= 0)
    return -1;
  int bit = 0;
  // Size 8 gives 3. A size that is not a power of two gives the position of its largest
  // power-of-two divisor: 12 is 1100 in binary and gives 2, the same as 4.
  while (!(size & 1)) {
    size >>= 1;
    bit++;
  }
  return bit;
}

// The result of ReadToken is not needed: at the end of input the token is empty and reads as 0.
int readInt(LIFTokens *in) {
  char token[LF_TOKEN_LEN];
  lf::ReadToken(in, token, sizeof token);
  return clampInt(lfTokenInt(token));
}

int64_t readInt64(LIFTokens *in) {
  char token[LF_TOKEN_LEN];
  lf::ReadToken(in, token, sizeof token);
  return lfTokenInt(token);
}

double readReal(LIFTokens *in) {
  char token[LF_TOKEN_LEN];
  lf::ReadToken(in, token, sizeof token);
  return lfTokenReal(token);
}

// Reads a segment's number; refuses numbers outside 0..29.
bool readSegmentNumber(LIFTokens *in, const slabHdr *hdr, const char *what, int *number) {
  char token[LF_TOKEN_LEN];
  lf::ReadToken(in, token, sizeof token);
  // Kept in 64 bits until the range is checked; narrowing first could turn 4294967296 into 0 and
  // let it pass as a valid number.
  int64_t n = lfTokenInt(token);
  if (n < 0 || n >= LF_MAX_SLABS) {
    lfError("%s: %s number \"%s\" is outside 0..29\n", hdr->path, what, token);
    return false;
  }
  *number = static_cast<int>(n);
  return true;
}

// The type token of a channel: index types in a slab channel named "index", raw types
// elsewhere; a type not accepted in its place leaves `type` unchanged.
void readChannelType(LIFTokens *in, bool index_channel, int *type) {
  char token[LF_TOKEN_LEN];
  lf::ReadToken(in, token, sizeof token);
  struct Name {
    const char *name;
    int type;
    bool index;
  };
  // The flag must equal index_channel for a name to match, so "int8" is accepted only for an index
  // channel and "int8x3" only outside one.
  static const Name names[] = {{"int8", LF_TYPE_INT8, true},
                               {"int8x3", LF_TYPE_INT8X3, false},
                               {"int8x4", LF_TYPE_INT8X4, false},
                               {"int16", LF_TYPE_INT16, true},
                               {"int32", LF_TYPE_INT32, true}};
  for (const Name &n : names)
    if (n.index == index_channel && std::strcmp(token, n.name) == 0)
      *type = n.type;
}

// The channel body after "bgnchannel": name, "type" T, "offset" O, "size" S,
// "endchannel", read by position.
void readChannel(LIFTokens *in, segHdr *seg, bool slab_channel) {
  char name[LF_TOKEN_LEN];
  lf::ReadToken(in, name, sizeof name);
  // A wrong keyword is reported but does not stop the parse: the token is consumed and reading
  // goes on with the next position. The closing "endchannel" is left for the caller to consume.
  lf::ExpectToken(in, "type");
  readChannelType(in, slab_channel && std::strcmp(name, "index") == 0, &seg->type);
  lf::ExpectToken(in, "offset");
  seg->offset = readInt64(in);
  lf::ExpectToken(in, "size");
  seg->size = readInt64(in);
}

void readQuad(LIFTokens *in, LFVertex *quad) {
  // Takes 24 numbers in a fixed order: for each of the four vertices x, y, z and w, then its two
  // coord values.
  for (int k = 0; k < 4; k++) {
    LFVertex &v = quad[k];
    v.x = readReal(in);
    v.y = readReal(in);
    v.z = readReal(in);
    v.w = readReal(in);
    v.coord[0] = readReal(in);
    v.coord[1] = readReal(in);
  }
}

bool tokenIs(const char *token, const char *keyword) { return std::strcmp(token, keyword) == 0; }

} // namespace

namespace {

// Reads the header from the stream's position, which is its start, into *text: the bytes
// up to and including the first NUL, or all of them when none comes. Reads in blocks (a
// header is usually 60000 bytes) and only once: the stream is left past the header, where
// nothing reads it again (the data is read by position). The header's length, or -1 when
// reading fails or no NUL comes within LF_MAX_HEADER_BYTES.
int64_t readHeaderText(FILE *file, std::string *text) {
  text->clear();
  char block[1 << 16];
  for (;;) {
    const int64_t length = int64_t(text->size());
    const size_t want = size_t(std::min<int64_t>(sizeof block, LF_MAX_HEADER_BYTES - length));
    const size_t got = want ? std::fread(block, 1, want, file) : 0;
    if (const void *nul = got ? std::memchr(block, '\0', got) : nullptr) {
      text->append(block, size_t(static_cast<const char *>(nul) - block + 1));
      return int64_t(text->size());
    }
    text->append(block, got);
    if (int64_t(text->size()) >= LF_MAX_HEADER_BYTES)
      return -1;
    if (got < want)
      return std::ferror(file) ? -1 : int64_t(text->size());
  }
}

} // namespace

int64_t lf::GetHdrLength(FILE *file) {
  std::rewind(file);
  std::string text;
  const int64_t length = readHeaderText(file, &text);
  std::rewind(file);
  return length;
}

int lf::ParseVQHdr(LIFTokens *in, slabHdr *hdr, LFSlab **, int) {
  int n;
  if (!readSegmentNumber(in, hdr, "codebook", &n))
    return -1;
  lfVerbose("ParseVQHdr %d\n", n);
  lfVerbose("reading slab hdr info for VQ codebook %d\n", n);
  // Zero-filled, so a codebook that gives no tile size keeps bit positions of 0, which stand for
  // tiles of size 1 in all four directions.
  LFVQ *vq = static_cast<LFVQ *>(std::calloc(1, sizeof(LFVQ)));
  if (!vq) {
    lfError("Error: Out of memory in ParseVQHdr\n");
    return 0;
  }
  vq->number = n;
  segHdr &seg = hdr->vq_seg[n];
  // A second segment with the same number replaces the first; no slab refers to a
  // codebook record before pass 2.
  std::free(seg.owner);
  // Stored before the body is read, so the record can be reached by lfReleaseParse even when the
  // segment breaks off early.
  seg.owner = vq;
  char token[LF_TOKEN_LEN];
  while (lf::ReadToken(in, token, sizeof token)) {
    if (tokenIs(token, "endsegment")) {
      return 1;
    } else if (tokenIs(token, "format")) {
      lf::ReadToken(in, token, sizeof token);
      if (tokenIs(token, "rgb")) {
        seg.format = LF_FORMAT_RGB;
        vq->elem_bytes = 3;
      } else if (tokenIs(token, "rgba")) {
        seg.format = LF_FORMAT_RGBA;
        vq->elem_bytes = 4;
      } else if (tokenIs(token, "index")) {
        lfError("Error: Codebook %d has format index?!?\n", n);
        seg.format = LF_FORMAT_INDEX;
        // Leaves the rest of the segment unread. Pass 1 then steps over those tokens until it
        // meets the next "bgnsegment".
        return 0;
      }
    } else if (tokenIs(token, "bgnchannel")) {
      readChannel(in, &seg, false);
      lfVerbose("vq %d size %lld\n", n, static_cast<long long>(seg.size));
      lf::ExpectToken(in, "endchannel");
    } else if (tokenIs(token, "tiles")) {
      vq->tiles = readInt(in);
    } else if (tokenIs(token, "tilesize")) {
      int *bits[4] = {&vq->ubits, &vq->vbits, &vq->sbits, &vq->tbits};
      for (int *b : bits)
        *b = lowestBit(readInt64(in));
    }
  }
  return 0;
}

int lf::ParseSlabHdr(LIFTokens *in, slabHdr *hdr, LFSlab **scratch, int) {
  int n;
  if (!readSegmentNumber(in, hdr, "slab", &n))
    return -1;
  lfVerbose("reading slab hdr info for slab %d\n", n);
  // The number may be as high as 29 whatever count the caller passed, so scratch must hold
  // LF_MAX_SLABS records, each with its shared record in place.
  LFSlab *slab = scratch[n];
  LFShared *sh = slab->shared;
  segHdr &seg = hdr->slab_seg[n];
  slab->index = n;
  char token[LF_TOKEN_LEN];
  while (lf::ReadToken(in, token, sizeof token)) {
    if (tokenIs(token, "endsegment")) {
      return 1;
    } else if (tokenIs(token, "compression")) {
      lf::ReadToken(in, token, sizeof token);
      if (tokenIs(token, "vq")) {
        int m;
        if (!readSegmentNumber(in, hdr, "codebook", &m))
          return -1;
        hdr->slab_codebook[n] = m;
        // A borrowed pointer; hdr->vq_seg remains the owner, and several slabs may share one
        // codebook. If pass 1 made no record for m, vq is null while slab_codebook still holds m.
        sh->vq = static_cast<LFVQ *>(hdr->vq_seg[m].owner);
      } else {
        hdr->slab_codebook[n] = -1;
        sh->vq = nullptr;
      }
    } else if (tokenIs(token, "format")) {
      lf::ReadToken(in, token, sizeof token);
      // The width of indices comes from the slab's codebook, known once the segment
      // has been read whole (lfCheckSlab), whatever the order of its items.
      if (tokenIs(token, "rgb")) {
        seg.format = LF_FORMAT_RGB;
        sh->bytes_per_sample = 3;
      } else if (tokenIs(token, "rgba")) {
        seg.format = LF_FORMAT_RGBA;
        sh->bytes_per_sample = 4;
      } else if (tokenIs(token, "index")) {
        seg.format = LF_FORMAT_INDEX;
        sh->bytes_per_sample = 0;
      }
    } else if (tokenIs(token, "bgnchannel")) {
      readChannel(in, &seg, true);
      lfVerbose("slab %d size %lld\n", n, static_cast<long long>(seg.size));
      lf::ExpectToken(in, "endchannel");
    } else if (tokenIs(token, "samples_uv")) {
      sh->nu = readInt(in);
      sh->nv = readInt(in);
    } else if (tokenIs(token, "samples_st")) {
      sh->ns = readInt(in);
      sh->nt = readInt(in);
    } else if (tokenIs(token, "geometry_uv")) {
      readQuad(in, slab->uv_quad);
    } else if (tokenIs(token, "geometry_st")) {
      readQuad(in, slab->st_quad);
    }
  }
  return 0;
}

bool lfParseLIFText(LIFTokens *in, slabHdr *hdr, LFSlab **scratch, int count) {
  for (int &m : hdr->slab_codebook)
    m = -1;
  char token[LF_TOKEN_LEN];
  in->pos = 0;
  lf::ExpectToken(in, "LIF1.0");
  lf::ExpectToken(in, "datasize");
  hdr->datasize = readInt64(in);
  lf::ExpectToken(in, "bgnlightfield");
  lf::ReadToken(in, token, sizeof token);
  const size_t start = in->pos;

  // Pass 1: every codebook record exists before any slab names one.
  while (lf::ReadToken(in, token, sizeof token) && !tokenIs(token, "endlightfield")) {
    if (!tokenIs(token, "bgnsegment"))
      continue;
    lf::ReadToken(in, token, sizeof token);
    if (tokenIs(token, "vq")) {
      if (lf::ParseVQHdr(in, hdr, scratch, count) < 0)
        return false;
    } else {
      lf::SkipSegment(in);
    }
  }

  // Pass 2: slab segments, and the depth segments beside them; only segments may stand
  // between the light field's ends.
  in->pos = start;
  for (;;) {
    if (!lf::ReadToken(in, token, sizeof token)) {
      lfError("Error: Unexpected end of file header.\n");
      return false;
    }
    if (tokenIs(token, "endlightfield"))
      return lfCheckDepthSlabs(hdr);
    if (!tokenIs(token, "bgnsegment")) {
      lfError("Error: unexpected token: \"%s\"\n", token);
      return false;
    }
    lf::ReadToken(in, token, sizeof token);
    if (tokenIs(token, "slab")) {
      if (lf::ParseSlabHdr(in, hdr, scratch, count) < 0)
        return false;
    } else if ((tokenIs(token, "depth") || tokenIs(token, "packed_depth")) && lfDepthReadingOn()) {
      if (lf::ParseDepthHdr(in, hdr, tokenIs(token, "packed_depth")) < 0)
        return false;
    } else {
      lf::SkipSegment(in);
    }
  }
}

FILE *lf::ReadLIFHdr(const char *path, slabHdr **out, LFSlab **scratch, int count) {
  return lfReadLIFHdrAs(path, path, out, scratch, count);
}

// If the file cannot be opened, *out is not written, so a caller that releases it afterwards must
// set it to null first.
FILE *lfReadLIFHdrAs(const char *path, const char *name, slabHdr **out, LFSlab **scratch,
                     int count) {
  FILE *file = std::fopen(path, "rb");
  if (!file) {
    lfError("Error: cannot open file %s\n", name);
    return nullptr;
  }
  return lfParseLIFStream(file, name, -1, out, scratch, count);
}

FILE *lfParseLIFStream(FILE *file, const char *name, int64_t size, slabHdr **out, LFSlab **scratch,
                       int count) {
  slabHdr *hdr = new (std::nothrow) slabHdr{};
  *out = hdr;
  if (!hdr) {
    lfError("Error: No memory for slabHdr struct.\n");
    std::fclose(file);
    return nullptr;
  }
  hdr->path = name;
  if (size < 0) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
      lfError("%s: not a regular file\n", name);
      std::fclose(file);
      return nullptr;
    }
    size = st.st_size;
  }
  hdr->file_size = size;
  std::string text;
  hdr->hdr_length = readHeaderText(file, &text);
  if (hdr->hdr_length < 0) {
    if (std::ferror(file))
      lfError("%s: cannot read the header\n", name);
    else
      lfError("%s: no NUL byte ends the header within its first %lld bytes\n", name,
              static_cast<long long>(LF_MAX_HEADER_BYTES));
    std::fclose(file);
    return nullptr;
  }
  if (!lfParseLIFHeader(text.data(), text.size(), hdr, scratch, count)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

bool lfParseLIFHeader(const char *text, size_t length, slabHdr *hdr, LFSlab **scratch, int count) {
  hdr->hdr_length = int64_t(length);
  lfVerbose("Reading header of length %lld\n", static_cast<long long>(hdr->hdr_length));
  // The old pointer is overwritten, not freed, so a scratch record must not own a shared record
  // when it arrives here.
  for (int i = 0; i < count; i++)
    scratch[i]->shared = static_cast<LFShared *>(std::calloc(1, sizeof(LFShared)));
  LIFTokens in{text, length, 0};
  return lfParseLIFText(&in, hdr, scratch, count);
}

// Slabs hold only borrowed codebook pointers, so freeing codebooks through vq_seg releases each
// one once, even when shared. Pointers are nulled to keep a second call from freeing them again;
// hdr itself is left for the caller to delete.
void lfReleaseParse(slabHdr *hdr, LFSlab **scratch, int count) {
  if (scratch) {
    for (int i = 0; i < count; i++) {
      if (scratch[i]) {
        std::free(scratch[i]->shared);
        scratch[i]->shared = nullptr;
      }
    }
  }
  if (!hdr)
    return;
  for (segHdr &seg : hdr->vq_seg) {
    lfReleaseVQ(static_cast<LFVQ *>(seg.owner));
    seg.owner = nullptr;
  }
}
