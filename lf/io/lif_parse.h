// The LIF header's two-pass parser. Pass 1 makes a record for every codebook segment,
// pass 2 reads the slab segments, so a slab may name a codebook declared after it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lf/io/lif_header.h"
#include "lf/io/lif_tokens.h"
#include "lf/lf.h"

namespace lf {

// Header length of an open file: the position of the first NUL byte plus one, or the
// file's length when it has none. Returns -1 when the header would be longer than
// LF_MAX_HEADER_BYTES or the file cannot be read. Leaves the file rewound.
int64_t GetHdrLength(FILE *file);

} // namespace lf

// Parses header text into `hdr` and the 30 scratch slab records, each of which must
// already own a zero-filled LFShared record. Codebook segments get new LFVQ records in
// hdr->vq_seg[N].owner (owned by the caller). Returns true when the header is
// well formed up to "endlightfield"; false after reporting the problem. `hdr->path`
// names the file in the reports.
bool lfParseLIFText(LIFTokens *in, slabHdr *hdr, LFSlab **scratch, int count);
namespace lf {

// Parse one codebook / slab segment; called after "bgnsegment vq" / "bgnsegment slab".
// Return 1 when the segment ended with "endsegment", 0 when input ended first (or, for a
// codebook, after "format index"), -1 when the segment was refused (reported).
int ParseVQHdr(LIFTokens *in, slabHdr *hdr, LFSlab **scratch, int count);
int ParseSlabHdr(LIFTokens *in, slabHdr *hdr, LFSlab **scratch, int count);

} // namespace lf

namespace lf {

// Opens the LIF file at path read-only, allocates *out (hdr_length, file_size and path
// set), gives each scratch record a new zero-filled LFShared record and parses the
// header. Returns the open file, or null after reporting why; *out and the scratch
// records' shared records then still belong to the caller (lfReleaseParse, delete).
FILE *ReadLIFHdr(const char *path, slabHdr **out, LFSlab **scratch, int count);

} // namespace lf

// As ReadLIFHdr, with messages (and hdr->path) naming the file `name`.
FILE *lfReadLIFHdrAs(const char *path, const char *name, slabHdr **out, LFSlab **scratch,
                     int count);
// As ReadLIFHdr for a stream already open for reading at its start: `size` is its length
// in bytes, or -1 to take it from the open file, which must then be a regular file.
// `name` must outlive *out. Closes the stream on failure.
FILE *lfParseLIFStream(FILE *file, const char *name, int64_t size, slabHdr **out, LFSlab **scratch,
                       int count);
// The common end of both: sets hdr->hdr_length to `length`, gives each scratch record a
// new zero-filled LFShared record and parses the header text (`length` bytes, its NUL
// included when it has one). Returns false after reporting the problem.
bool lfParseLIFHeader(const char *text, size_t length, slabHdr *hdr, LFSlab **scratch, int count);

// Reader side: frees the scratch records' shared records and the codebook records
// still held by hdr->vq_seg (with their codewords), setting them null. Null arguments
// are allowed.
void lfReleaseParse(slabHdr *hdr, LFSlab **scratch, int count);
