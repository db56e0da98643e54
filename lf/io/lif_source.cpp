// Opening a read stage's source: a plain LIF file as it is, LIF bytes in memory through a
// stream over them, gzip input decompressed into memory as far as its layout reaches.
#include "lf/io/lif_source.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "lf/base/alloc.h"
#include "lf/io/lif_image.h"
#include "lf/io/lif_parse.h"
#include "lf/limits.h"

namespace {

bool gzipMagic(const uint8_t *bytes, int64_t size) {
  return size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

bool startsWithGzipMagic(FILE *file) {
  uint8_t magic[2] = {0, 0};
  const bool gzip = std::fread(magic, 1, 2, file) == 2 && gzipMagic(magic, 2);
  std::rewind(file);
  return gzip;
}

// Decompresses and parses the header of a gzip source.
bool openGzip(LFOpenedSource *out, const char *name, LFSlab **scratch, int count) {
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
  source->data = static_cast<const uint8_t *>(data);
  source->size = size;
  return source;
}

bool lfOpenSource(const LFReadSource *source, LFOpenedSource *out, LFSlab **scratch, int count) {
  if (!source->path) {
    out->gzip = gzipMagic(source->data, source->size);
    if (out->gzip) {
      out->pending.reset(new LFGzipLIF(source->data, size_t(source->size), source->name));
      return openGzip(out, source->name, scratch, count);
    }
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
  out->gzip = startsWithGzipMagic(file);
  if (out->gzip) {
    out->pending.reset(new LFGzipLIF(file, source->name));
    return openGzip(out, source->name, scratch, count);
  }
  out->file = lfParseLIFStream(file, source->name, -1, &out->hdr, scratch, count);
  return out->file != nullptr;
}

bool lfInflateSource(LFOpenedSource *out, const LFDataRange *keep, int n, int64_t end) {
  LFImage *image = out->pending->inflateData(keep, n, end);
  out->pending.reset();
  if (!image)
    return false;
  out->hdr->file_size = image->size;
  out->file = lfOpenImage(image);
  if (!out->file) {
    lfError("%s: cannot read the decompressed data\n", out->hdr->path);
    return false;
  }
  return true;
}
