// Opening a read stage's source: a plain LIF file as it is, LIF bytes in memory through a
// stream over them, compressed input decompressed into memory as far as its layout reaches.
#include "lf/io/lif_source.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "lf/base/alloc.h"
#include "lf/io/gzip_lif.h"
#include "lf/io/lif_image.h"
#include "lf/io/lif_parse.h"
#include "lf/io/zstd_lif.h"
#include "lf/limits.h"

namespace {

// The container of a stream by its first bytes, which stay to be read.
// The container the first bytes of an open file say: read by position, so that the
// stream's first read is the header's and nothing seeks back.
LFContainer containerOfStream(FILE *file) {
  uint8_t magic[4] = {0, 0, 0, 0};
  ssize_t got = pread(fileno(file), magic, sizeof magic, 0);
  if (got < 0) { // not a descriptor that reads by position
    got = ssize_t(std::fread(magic, 1, 4, file));
    std::rewind(file);
  }
  return lfContainerOfBytes(magic, size_t(got));
}

std::unique_ptr<LFDecompressor> decoderFor(LFContainer container, std::unique_ptr<LFPackedInput> in,
                                           const char *name) {
  return container == LF_CONTAINER_ZSTD ? lfZstdDecompressor(std::move(in), name)
                                        : lfGzipDecompressor(std::move(in), name);
}

// Decompresses and parses the header of a compressed source.
bool openPacked(LFOpenedSource *out, std::unique_ptr<LFPackedInput> in, const char *name,
                LFSlab **scratch, int count) {
  out->pending.reset(new LFPackedLIF(decoderFor(out->container, std::move(in), name), name));
  slabHdr *hdr = new (std::nothrow) slabHdr{};
  out->hdr = hdr;
  if (!hdr) {
    lfError("Error: No memory for slabHdr struct.\n");
    return false;
  }
  hdr->path = name;
  hdr->file_size = LF_MAX_DECOMPRESSED_BYTES;
  if (!out->pending->inflateHeader())
    return false;
  const std::vector<uint8_t> &text = out->pending->header();
  return lfParseLIFHeader(reinterpret_cast<const char *>(text.data()), text.size(), hdr, scratch,
                          count);
}

} // namespace

LFReadSource *lfNewReadSource(const char *path, const char *name, const void *data, int64_t size) {
  if (!name)
    name = path;
  // At least one of path and name must be given. The block holds the record, then the path, then
  // the name: for path "a.lif" and no name, both lengths are 6 and the name starts 6 bytes after
  // the record. Without a path the name follows the record directly.
  const size_t path_len = path ? std::strlen(path) + 1 : 0, name_len = std::strlen(name) + 1;
  char *block =
      static_cast<char *>(lfAllocBytes(sizeof(LFReadSource) + path_len + name_len, "Api"));
  LFReadSource *source = reinterpret_cast<LFReadSource *>(block);
  char *strings = block + sizeof(LFReadSource);
  if (path)
    std::memcpy(strings, path, path_len);
  std::memcpy(strings + path_len, name, name_len);
  source->path = path ? strings : nullptr;
  source->name = strings + path_len;
  // Only the pointer is kept; the bytes are not copied.
  source->data = static_cast<const uint8_t *>(data);
  source->size = size;
  return source;
}

bool lfOpenSource(const LFReadSource *source, LFOpenedSource *out, LFSlab **scratch, int count) {
  if (!source->path) {
    out->container = lfContainerOfBytes(source->data, size_t(source->size));
    if (out->packed())
      return openPacked(out, std::make_unique<LFPackedInput>(source->data, size_t(source->size)),
                        source->name, scratch, count);
    FILE *file = lfOpenImage(lfBorrowedImage(source->data, source->size));
    if (!file) {
      lfError("%s: cannot read the bytes in memory\n", source->name);
      return false;
    }
    out->file = lfParseLIFStream(file, source->name, source->size, &out->hdr, scratch, count);
    return out->file != nullptr;
  }
  FILE *file = std::fopen(source->path, "rb");
  if (!file) {
    lfError("Error: cannot open file %s\n", source->name);
    return false;
  }
  out->container = containerOfStream(file);
  if (out->packed())
    return openPacked(out, std::make_unique<LFPackedInput>(file), source->name, scratch, count);
  out->file = lfParseLIFStream(file, source->name, -1, &out->hdr, scratch, count);
  return out->file != nullptr;
}

// Works once per source, after lfOpenSource has succeeded on gzip input: pending is given up
// whether or not decompression worked, and a second call would find it null.
bool lfInflateSource(LFOpenedSource *out, const LFDataRange *keep, int n, int64_t end) {
  LFImage *image = out->pending->inflateData(keep, n, end);
  out->pending.reset();
  if (!image)
    return false;
  // Replaces the upper limit that openGzip put there with the size actually reached.
  out->hdr->file_size = image->size;
  out->file = lfOpenImage(image);
  if (!out->file) {
    lfError("%s: cannot read the decompressed data\n", out->hdr->path);
    return false;
  }
  return true;
}
