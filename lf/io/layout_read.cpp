// One pass over a load's data region: intervals between the kept channels' edges, in file
// order, each read once, straight into its channel's buffer when only one channel holds
// it and needs no conversion, else through a chunk handed to every channel that holds it.
#include "lf/io/layout_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "lf/io/lif_blocks.h"
#include "lf/io/lif_checks.h"
#include "lf/stage.h"

namespace {

constexpr int64_t kChunk = int64_t(1) << 20;
// Indices read straight into their buffer are checked a piece at a time, while the piece
// is still in the cache.
constexpr int64_t kIndexPiece = int64_t(1) << 18;
// The most one read asks for: what Linux's read(2) gives at once.
constexpr int64_t kMostAtOnce = int64_t(1) << 30;

bool littleEndian() { return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__; }

// A part's progress through its bytes, which arrive in order.
struct Track {
  const LFLayoutPart *part;
  int64_t placed = 0;      // bytes of the part delivered so far
  int64_t indices = 0;     // indices stored (and checked) so far
  uint8_t partial[4] = {}; // bytes of an index not yet complete
  int partial_n = 0;
  bool direct() const {
    return part->index_width == 0 || (part->index_width == 2 && littleEndian());
  }
};

const LFVQ *codebookOf(const Track &t) { return t.part->slab->shared->vq; }

// Reports the bad index number k of the part's slab.
void badIndex(const slabHdr *hdr, const Track &t, int64_t k, uint32_t value) {
  const LFSlab *slab = t.part->slab;
  const LFShared *sh = slab->shared;
  const LFVQ *vq = codebookOf(t);
  const int64_t per_tile = int64_t(sh->ns >> vq->sbits) * (sh->nt >> vq->tbits);
  const int64_t tiles_v = sh->nv >> vq->vbits;
  const int64_t tile = k / per_tile;
  lfReportBadIndex(hdr, slab->index, vq, value, int((tile / tiles_v) << vq->ubits),
                   int((tile % tiles_v) << vq->vbits));
}

// Checks the 16-bit indices stored from t.indices up to `upto`: all of them at once, the
// first bad one only when there is one.
bool checkStored(const slabHdr *hdr, Track &t, int64_t upto) {
  const uint16_t *idx = reinterpret_cast<const uint16_t *>(t.part->dest);
  const uint32_t tiles = uint32_t(codebookOf(t)->tiles);
  if (upto > t.indices &&
      (tiles == 0 || lfIndicesAbove(idx + t.indices, upto - t.indices,
                                    uint16_t(std::min<uint32_t>(tiles - 1, 0xFFFF))))) {
    for (int64_t k = t.indices; k < upto; k++)
      if (idx[k] >= tiles) {
        badIndex(hdr, t, k, idx[k]);
        return false;
      }
  }
  t.indices = upto;
  return true;
}

// Hands n bytes of the part, those from its position t.placed on, to its buffer.
bool deliver(const slabHdr *hdr, Track &t, const uint8_t *bytes, int64_t n) {
  const int width = t.part->index_width;
  if (t.direct()) {
    std::memcpy(t.part->dest + t.placed, bytes, size_t(n));
    t.placed += n;
    return width == 0 || checkStored(hdr, t, t.placed / 2);
  }
  // Indices of 1 or 4 bytes (or 2 on a big-endian host): widened or turned to 16 bits.
  uint16_t *idx = reinterpret_cast<uint16_t *>(t.part->dest);
  const uint32_t tiles = uint32_t(codebookOf(t)->tiles);
  for (int64_t i = 0; i < n; i++) {
    t.partial[t.partial_n++] = bytes[i];
    if (t.partial_n < width)
      continue;
    uint32_t value = 0;
    for (int j = 0; j < width; j++)
      value |= uint32_t(t.partial[j]) << (8 * j);
    t.partial_n = 0;
    if (value > 0xFFFF || value >= tiles) {
      badIndex(hdr, t, t.indices, value);
      return false;
    }
    idx[t.indices++] = uint16_t(value);
  }
  t.placed += n;
  return true;
}

} // namespace

void LFDataSource::reportShort(const slabHdr *hdr, const LFLayoutPart &part) {
  lfError("%s: cannot read the %s channel (the file ends early)\n", hdr->path, part.what);
}

int LFPackedSource::read(int64_t at, uint8_t *out, int64_t n) {
  return packed_->readData(at, out, n);
}

void LFPackedSource::reportShort(const slabHdr *hdr, const LFLayoutPart &part) {
  hdr_->file_size = hdr->hdr_length + packed_->dataRead();
  lfError("%s: %s channel (offset %lld, %lld bytes) extends past the end of the file (%lld "
          "bytes of data)\n",
          hdr->path, part.what, static_cast<long long>(part.offset),
          static_cast<long long>(part.size), static_cast<long long>(packed_->dataRead()));
}

int LFStreamSource::read(int64_t at, uint8_t *out, int64_t n) {
  FILE *file = hdr_->file;
  const int fd = fileno(file);
  const int64_t position = hdr_->hdr_length + at;
  if (!out)
    return 1; // positional reads pass over bytes for nothing
  if (fd >= 0) {
    for (int64_t done = 0; done < n;) {
      const ssize_t got =
          pread(fd, out + done, size_t(std::min(n - done, kMostAtOnce)), off_t(position + done));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return 0;
      done += got;
    }
    return 1;
  }
  // A stream over bytes in memory: its seeks cost nothing.
  return fseeko(file, off_t(position), SEEK_SET) == 0 &&
                 std::fread(out, 1, size_t(n), file) == size_t(n)
             ? 1
             : 0;
}

bool lfReadLayout(const slabHdr *hdr, LFDataSource *source,
                  const std::vector<LFLayoutPart> &parts) {
  std::vector<Track> tracks;
  std::vector<int64_t> edges;
  for (const LFLayoutPart &p : parts) {
    if (p.size <= 0)
      continue;
    Track t;
    t.part = &p;
    tracks.push_back(t);
    edges.push_back(p.offset);
    edges.push_back(p.offset + p.size);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<uint8_t> chunk;
  std::vector<Track *> holders;
  for (size_t e = 0; e + 1 < edges.size(); e++) {
    const int64_t a = edges[e], b = edges[e + 1];
    holders.clear();
    for (Track &t : tracks)
      if (t.part->offset <= a && t.part->offset + t.part->size >= b)
        holders.push_back(&t);
    if (holders.empty())
      continue; // a gap: the source passes over it with the next read
    // A damaged source has reported itself; one that ended first is told here.
    auto failed = [&](int got) {
      if (got == 0)
        source->reportShort(hdr, *holders[0]->part);
      return false;
    };
    if (holders.size() == 1 && holders[0]->direct()) {
      Track &t = *holders[0];
      for (int64_t at = a; at < b;) {
        const int64_t n = std::min(b - at, t.part->index_width ? kIndexPiece : kMostAtOnce);
        if (const int got = source->read(at, t.part->dest + t.placed, n); got != 1)
          return failed(got);
        t.placed += n;
        if (t.part->index_width && !checkStored(hdr, t, t.placed / 2))
          return false;
        at += n;
      }
      continue;
    }
    if (chunk.empty())
      chunk.resize(size_t(kChunk));
    for (int64_t at = a; at < b;) {
      const int64_t n = std::min(b - at, kChunk);
      if (const int got = source->read(at, chunk.data(), n); got != 1)
        return failed(got);
      for (Track *t : holders)
        if (!deliver(hdr, *t, chunk.data(), n))
          return false;
      at += n;
    }
  }
  return source->finish();
}
