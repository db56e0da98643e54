// The LIF text header: its records, the tokenizer and the two-pass parser.
//
// A LIF file is a text header that ends with its first NUL byte (the NUL belongs to the
// header; without one the header is the whole file), followed by the binary data
// region. Every channel offset in the header is relative to the header's length.
// The header is a stream of tokens; `#` starts a comment up to the end of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lf/lf.h"

// Channel formats (segHdr::format); LF_FORMAT_CODEBOOK is used only as a block kind.
constexpr int LF_FORMAT_RGB = 0;
constexpr int LF_FORMAT_RGBA = 1;
constexpr int LF_FORMAT_INDEX = 2;
constexpr int LF_FORMAT_CODEBOOK = 3;

// Channel element types (segHdr::type).
constexpr int LF_TYPE_INT8 = 0;   // 1-byte indices
constexpr int LF_TYPE_INT8X3 = 1; // RGB samples
constexpr int LF_TYPE_INT8X4 = 2; // RGBA samples
constexpr int LF_TYPE_INT16 = 3;  // 2-byte indices
constexpr int LF_TYPE_INT32 = 4;  // 4-byte indices

constexpr int LIF_HDR_RESERVE = 60000; // header length of files this writer makes
constexpr int LF_TOKEN_LEN = 200;      // token buffer: at most 199 characters are kept

// One channel description.
struct segHdr {
  int format;     // LF_FORMAT_*
  int type;       // LF_TYPE_*
  int64_t offset; // byte position of the channel relative to hdr_length
  int64_t size;   // bytes of the channel; 0: this slab or codebook is not in the file
  void *owner;    // vq_seg: its LFVQ record; slab_seg: the slab record (writer only)
};

// A parsed header (reader) or the writer's bookkeeping. Allocated with new, value-
// initialised; owned by the operator that opened the file.
struct slabHdr {
  int64_t hdr_length;              // header length L: data starts at this file position
  int64_t datasize;                // "datasize" (reader); data bytes written (writer)
  segHdr slab_seg[LF_MAX_SLABS];   // entry N: the channel of slab N
  segHdr vq_seg[LF_MAX_SLABS];     // entry N: the channel of codebook N
  FILE *file;                      // the open LIF file
  const char *path;                // the file's name as the caller gave it, for messages
  int64_t file_size;               // bytes of the file (reader)
  int slab_codebook[LF_MAX_SLABS]; // codebook number slab N names, -1 for none (reader)
  bool failed;                     // a write failed: the file must not replace its target
  char *temp_path;                 // writer: the temporary file renamed over `path` at the end
};

// Tokenizer input: the header text held in memory. Input ends at `len` or at a NUL.
struct LIFTokens {
  const char *text;
  size_t len;
  size_t pos; // next byte to read
};

// Reads the next token into buf (len bytes, len >= 2; longer tokens are cut to len - 1
// characters). Returns 1 when a token was read, 0 at the end of input (buf is "").
int ReadToken(LIFTokens *in, char *buf, int len);
// Reads one token and compares it with keyword; on a mismatch or at the end of input
// reports it and returns 0, else returns 1. The token is consumed either way.
int ExpectToken(LIFTokens *in, const char *keyword);
// Reads tokens up to and including "endsegment": 1, or 0 when input ends first.
int SkipSegment(LIFTokens *in);

// Lenient numbers: the optional sign and decimal digits that start the token (0 when
// none; saturated to the int64 range), and the longest decimal floating-point prefix
// (0 when none; no hexadecimal, infinity or NaN forms).
int64_t lfTokenInt(const char *token);
double lfTokenReal(const char *token);

// Header length of an open file: the position of the first NUL byte plus one, or the
// file's length when it has none. Returns -1 when the header would be longer than
// LF_MAX_HEADER_BYTES or the file cannot be read. Leaves the file rewound.
int64_t GetHdrLength(FILE *file);

// Parses header text into `hdr` and the 30 scratch slab records, each of which must
// already own a zero-filled LFShared record. Codebook segments get new LFVQ records in
// hdr->vq_seg[N].owner (owned by the caller). Returns true when the header is
// well formed up to "endlightfield"; false after reporting the problem. `hdr->path`
// names the file in the reports.
bool lfParseLIFText(LIFTokens *in, slabHdr *hdr, LFSlab **scratch, int count);
// Parse one codebook / slab segment; called after "bgnsegment vq" / "bgnsegment slab".
// Return 1 when the segment ended with "endsegment", 0 when input ended first (or, for a
// codebook, after "format index"), -1 when the segment was refused (reported).
int ParseVQHdr(LIFTokens *in, slabHdr *hdr, LFSlab **scratch, int count);
int ParseSlabHdr(LIFTokens *in, slabHdr *hdr, LFSlab **scratch, int count);

// Messages about the file at `path` name it `shown` (the user's name of a decompressed
// temporary file); a null path clears it. lfDisplayName returns the name to show.
void lfSetDisplayName(const char *path, const char *shown);
const char *lfDisplayName(const char *path);

// Opens the LIF file at path read-only, allocates *out (hdr_length, file_size and path
// set), gives each scratch record a new zero-filled LFShared record and parses the
// header. Returns the open file, or null after reporting why; *out and the scratch
// records' shared records then still belong to the caller (lfReleaseParse, delete).
FILE *ReadLIFHdr(const char *path, slabHdr **out, LFSlab **scratch, int count);

// Index width in bytes for a codebook of `tiles` codewords: 1, 2 or 4.
int lfIndexWidth(int tiles);
// Checks that slab N's description (scratch record `slab`) is sound and fits the file:
// sample counts, format, channel type and size, codebook tiles and size, channel bounds.
// Reports the first problem naming the file and returns false. On success a slab with
// indices gets bytes_per_sample 2, the width of the 16-bit indices it holds in memory.
bool lfCheckSlab(const slabHdr *hdr, LFSlab *slab);
// Bytes the samples (or 16-bit indices) of a checked slab take in memory.
int64_t lfSlabMemoryBytes(const LFSlab *slab);
// Bytes of the codewords of a checked codebook.
int64_t lfCodebookBytes(const LFVQ *vq);

// Reader side: frees the scratch records' shared records and the codebook records
// still held by hdr->vq_seg (with their codewords), setting them null. Null arguments
// are allowed.
void lfReleaseParse(slabHdr *hdr, LFSlab **scratch, int count);
