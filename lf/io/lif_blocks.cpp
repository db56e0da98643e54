// Moving slab blocks and codebooks between a LIF file and memory, little-endian on
// any host.
#include "lf/io/lif_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lf/base/checked_size.h"
#include "lf/io/lif_checks.h"
#include "lf/limits.h"
#include "lf/stage.h"

namespace {

// Moves slab samples, codeword indices and codebooks between memory and a LIF stream through
// lf::ReadRawBlock and lf::WriteRawBlock, plus an index reader that also range-checks. Block calls
// take the channel's place from its segHdr, turn (u, v) into a file position and seek there, so
// blocks may be moved in any order once a channel is placed. While writing, the header is the
// shared state: the first write of a slab or codebook claims its place at hdr->datasize and
// advances it, so the order of first writes fixes the layout. Readers rely on a description that
// lfCheckSlab accepted.
constexpr size_t kChunkBytes = 1 << 16;

// Eight is the ceiling because loadLE, storeMem and loadMem carry values in a uint64_t; callers
// must pass this test first, since the switches below treat every other width as 8.
bool validWidth(int width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// Assembles the value by shifts, so the result is the same on any host and p needs no alignment:
// bytes 34 12 (hex) give 0x1234.
uint64_t loadLE(const uint8_t *p, int width) {
  uint64_t v = 0;
  for (int j = 0; j < width; j++)
    v |= uint64_t(p[j]) << (8 * j);
  return v;
}

// Keeps the low bytes when the value is wider than the slot: 0x12345 stored in 2 bytes becomes
// 0x2345. The copies go through memcpy because p may be unaligned for the integer type.
void storeMem(uint8_t *p, uint64_t v, int width) {
  switch (width) {
  case 1: *p = uint8_t(v); break;
  case 2: {
    uint16_t x = uint16_t(v);
    std::memcpy(p, &x, 2);
    break;
  }
  case 4: {
    uint32_t x = uint32_t(v);
    std::memcpy(p, &x, 4);
    break;
  }
  default: std::memcpy(p, &v, 8); break;
  }
}

uint64_t loadMem(const uint8_t *p, int width) {
  switch (width) {
  // Only this width is sign-extended, so a byte 0xFF written to a 2-byte file field becomes FF FF,
  // while wider values are filled with zeros.
  case 1: return uint64_t(int64_t(int8_t(*p)));
  case 2: {
    uint16_t x;
    std::memcpy(&x, p, 2);
    return x;
  }
  case 4: {
    uint32_t x;
    std::memcpy(&x, p, 4);
    return x;
  }
  default: {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
  }
  }
}

// Indices per u-v tile: one per s-t tile.
int64_t indicesPerTile(const LFShared *sh, const LFVQ *vq) {
  // The cast comes before the multiplication to keep the product in 64 bits. 16 x 16 samples with
  // sbits and tbits of 1 give 8 * 8 = 64 indices.
  return int64_t(sh->ns >> vq->sbits) * (sh->nt >> vq->tbits);
}

bool blockInside(const slabHdr *hdr, int number, const LFShared *sh, int u_lo, int u_hi, int v_lo,
                 int v_hi) {
  // Both ends are inclusive, so u_hi may be at most nu - 1, and an empty range (hi below lo) is
  // refused as well.
  if (u_lo < 0 || v_lo < 0 || u_hi < u_lo || v_hi < v_lo || u_hi >= sh->nu || v_hi >= sh->nv) {
    lfError("%s: slab %d: block u %d..%d, v %d..%d lies outside its %d x %d slices\n", hdr->path,
            number, u_lo, u_hi, v_lo, v_hi, sh->nu, sh->nv);
    return false;
  }
  return true;
}

enum class Side { Read, Write };

// The VQ alignment checks with the messages of each side.
bool tileAligned(Side side, const LFVQ *vq, int u_lo, int u_hi, int v_lo, int v_hi) {
  // Indices are stored in whole u-v tiles, so a block that cuts through one has no contiguous run
  // in the file. With ubits 2 a tile spans 4 values of u, and u_lo may be 0, 4, 8 and so on.
  const int tu = 1 << vq->ubits, tv = 1 << vq->vbits;
  if (u_lo % tu || v_lo % tv) {
    lfError(side == Side::Read
                ? "Error:  for reading in VQ indices, the slice must start\n        on an even "
                  "boundary (Divisible by the tile size)\n"
                : "Error:  for writing out VQ indices, the slice must start\n        on an even "
                  "boundary (Divisible by the tile size)\n");
    return false;
  }
  // The upper ends are inclusive, hence the + 1: with tiles of 4, u 4..7 passes (8 % 4 is 0) and u
  // 4..6 does not.
  if ((u_hi + 1) % tu || (v_hi + 1) % tv) {
    lfError(side == Side::Read
                ? "Error:  for reading in VQ indices, the size of the slice\n        must be "
                  "evenly divisible by the tile size.\n"
                : "Error:  for writing out VQ indices, the size of the slice\n        must be "
                  "evenly divisible by the tile size.\n");
    return false;
  }
  return true;
}

// File position of the indices of the u-v tile that starts at (u_lo, v_lo).
int64_t indexPosition(const slabHdr *hdr, const segHdr &seg, const LFShared *sh, const LFVQ *vq,
                      int u_lo, int v_lo, int width) {
  // Tiles are numbered with v fastest. With ubits and vbits of 1 and nv 8, the tile at (2, 4) is 1
  // * 4 + 2 = 6; at 64 one-byte indices per tile it starts 384 bytes into the channel.
  const int64_t tile = int64_t(u_lo >> vq->ubits) * (sh->nv >> vq->vbits) + (v_lo >> vq->vbits);
  return hdr->hdr_length + seg.offset + tile * indicesPerTile(sh, vq) * width;
}

int64_t slicePosition(const slabHdr *hdr, const segHdr &seg, const LFShared *sh, int u, int v,
                      int b) {
  // Slices are numbered with v fastest, and the cast on u keeps the whole product in 64 bits. With
  // nv 4, slice (1, 2) is number 6; at 2 x 2 samples of 3 bytes it starts at byte 72 of the
  // channel.
  return hdr->hdr_length + seg.offset + (int64_t(u) * sh->nv + v) * sh->ns * sh->nt * b;
}

// Uses fseeko with off_t rather than fseek, whose long offset is 32 bits on some platforms. A
// negative position fails here without touching the stream.
bool seekTo(FILE *file, int64_t position) {
  return position >= 0 && fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

} // namespace

void lfReportBadIndex(const slabHdr *hdr, int number, const LFVQ *vq, uint32_t index, int u,
                      int v) {
  // An index can fail both tests, and the codebook limit is named first: 70000 is "not below" for
  // 66000 codewords, but "wider than 16 bits" for 80000.
  lfError("%s: slab %d: codeword index %u in the tile at u %d, v %d is %s\n", hdr->path, number,
          index, u, v,
          index >= uint32_t(vq->tiles) ? "not below the number of codewords"
                                       : "wider than 16 bits");
}

// True when one of n 16-bit values is above `limit`, sixteen at a time: the saturating
// difference x - limit is 0 exactly for the values at or below it.
bool lfIndicesAbove(const uint16_t *p, int64_t n, uint16_t limit) {
  int64_t i = 0;
#if defined(__SSE2__)
  // The cast to short only changes the type; the 16 bits stay as they are and the unsigned
  // subtraction below reads them as 0 to 65535.
  const __m128i top = _mm_set1_epi16(short(limit));
  __m128i over0 = _mm_setzero_si128(), over1 = _mm_setzero_si128();
  // Differences are gathered with OR and tested once after the loop, so there is no early exit.
  // With limit 255, a value of 256 leaves a 1 that no later OR can clear.
  for (; i + 16 <= n; i += 16) {
    const __m128i *at = reinterpret_cast<const __m128i *>(p + i);
    over0 = _mm_or_si128(over0, _mm_subs_epu16(_mm_loadu_si128(at), top));
    over1 = _mm_or_si128(over1, _mm_subs_epu16(_mm_loadu_si128(at + 1), top));
  }
  const __m128i over = _mm_or_si128(over0, over1);
  // The mask has one bit per byte, set where the byte is zero; 0xffff therefore means that no lane
  // exceeded the limit.
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) != 0xffff)
    return true;
#endif
  // Takes the last n % 16 values, or all of them where SSE2 is not available.
  for (; i < n; i++)
    if (p[i] > limit)
      return true;
  return false;
}

namespace {

// Reads `count` codeword indices of `width` bytes at `position` into 16-bit `out` and
// checks them against the codebook in the same pass: 2-byte indices (any codebook of
// 257 to 65536 codewords) straight into `out`, the others through a chunk. Returns -1
// when the file ends early, else the position in the run of the first index that is too
// large (its value in *bad), or `count` when all are good.
int64_t readIndexRun(FILE *file, int64_t position, int64_t count, int width, const LFVQ *vq,
                     uint16_t *out, uint32_t *bad) {
  // A refused width, a negative count and a failed seek all return the same -1 as a short read, so
  // callers report them alike.
  if (!validWidth(width) || count < 0 || !seekTo(file, position))
    return -1;
  const uint32_t tiles = uint32_t(vq->tiles);
  uint8_t chunk[kChunkBytes];
  const int64_t per_chunk = int64_t(kChunkBytes) / width;
  for (int64_t done = 0; done < count;) {
    const int64_t n = std::min(count - done, width == 2 ? count : per_chunk);
    uint16_t *to = out + done;
    // File and memory layout agree here, so the bytes land in `out` without a copy; they are
    // already stored there when the range check below runs.
    if (width == 2 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
      if (std::fread(to, 2, size_t(n), file) != size_t(n))
        return -1;
    } else {
      if (std::fread(chunk, size_t(width), size_t(n), file) != size_t(n))
        return -1;
      for (int64_t i = 0; i < n; i++) {
        const uint64_t index = loadLE(chunk + i * width, width);
        // Must be tested before the narrowing store, which would turn 65536 into a valid-looking
        // 0. Only 4-byte indices can get here, and that width implies more than 65536 codewords
        // when it comes from lfIndexWidth.
        if (index > 0xFFFF) {
          *bad = uint32_t(std::min<uint64_t>(index, 0xFFFFFFFF));
          return done + i;
        }
        to[i] = uint16_t(index);
      }
    }
    // The fast test only says whether some index is bad; the scan after it finds which. tiles == 0
    // is split off because tiles - 1 would wrap. Above 65536 codewords the limit is capped at
    // 0xFFFF, which no 16-bit value exceeds.
    if (tiles == 0 || lfIndicesAbove(to, n, uint16_t(std::min<uint32_t>(tiles - 1, 0xFFFF))))
      for (int64_t i = 0; i < n; i++)
        if (to[i] >= tiles) {
          *bad = to[i];
          // Counts from the start of the run, not of this batch, so that callers can work out the
          // tile.
          return done + i;
        }
    done += n;
  }
  return count;
}

} // namespace

int lf::ReadRawBlock(FILE *file, int64_t position, void *dest, int64_t count, int file_width,
                     int mem_width) {
  if (!validWidth(mem_width)) {
    lfError("Error: ReadRawBlock:  What kind of number uses %d bytes??\n", mem_width);
    return -1;
  }
  if (!validWidth(file_width) || count < 0 || !seekTo(file, position))
    return -1;
  uint8_t *out = static_cast<uint8_t *>(dest);
  // Equal widths can be copied as they are when the host's order matches the file's; single bytes
  // have no order, so they qualify on any host.
  if (file_width == mem_width && (mem_width == 1 || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) {
    const size_t bytes = static_cast<size_t>(count) * mem_width;
    return std::fread(out, 1, bytes, file) == bytes ? 0 : -1;
  }
  uint8_t chunk[kChunkBytes];
  // Whole integers per chunk, so none is split between two reads. Widths 1, 2, 4 and 8 divide
  // 65536 exactly: 8-byte integers go 8192 at a time.
  const int64_t per_chunk = int64_t(kChunkBytes) / file_width;
  for (int64_t done = 0; done < count;) {
    const int64_t n = count - done < per_chunk ? count - done : per_chunk;
    const size_t bytes = static_cast<size_t>(n) * file_width;
    if (std::fread(chunk, 1, bytes, file) != bytes)
      return -1;
    for (int64_t i = 0; i < n; i++)
      storeMem(out + (done + i) * mem_width, loadLE(chunk + i * file_width, file_width), mem_width);
    done += n;
  }
  return 0;
}

int lf::WriteRawBlock(FILE *file, int64_t position, const void *src, int64_t count, int mem_width,
                      int file_width) {
  if (!validWidth(mem_width)) {
    lfError("Error: WriteRawBlock:  What kind of number uses %d bytes??\n", mem_width);
    return -1;
  }
  // Seeking past the current end is allowed, so channels and blocks need not be written in
  // ascending order of position.
  if (!validWidth(file_width) || count < 0 || !seekTo(file, position))
    return -1;
  const uint8_t *in = static_cast<const uint8_t *>(src);
  if (file_width == mem_width && (mem_width == 1 || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) {
    const size_t bytes = static_cast<size_t>(count) * mem_width;
    return std::fwrite(in, 1, bytes, file) == bytes ? 0 : -1;
  }
  uint8_t chunk[kChunkBytes];
  const int64_t per_chunk = int64_t(kChunkBytes) / file_width;
  for (int64_t done = 0; done < count;) {
    const int64_t n = count - done < per_chunk ? count - done : per_chunk;
    for (int64_t i = 0; i < n; i++) {
      const uint64_t v = loadMem(in + (done + i) * mem_width, mem_width);
      // Emits the least significant byte first whatever the host's order. A file_width below
      // mem_width drops the high bytes without a check, so the caller must know that the values
      // fit.
      for (int j = 0; j < file_width; j++)
        chunk[i * file_width + j] = uint8_t(v >> (8 * j));
    }
    const size_t bytes = static_cast<size_t>(n) * file_width;
    if (std::fwrite(chunk, 1, bytes, file) != bytes)
      return -1;
    done += n;
  }
  return 0;
}

int lfReadBlock(void *dest, int number, LFSlab *slab, slabHdr *hdr, FILE *file, int u_lo, int u_hi,
                int v_lo, int v_hi, int kind, int) {
  if (kind == LF_FORMAT_CODEBOOK) {
    lfError("Error: lfReadBlock called on a codebook!\n");
    return 0;
  }
  const LFShared *sh = slab->shared;
  const segHdr &seg = hdr->slab_seg[number];
  if (!blockInside(hdr, number, sh, u_lo, u_hi, v_lo, v_hi))
    return 0;
  // Raw samples are read as this many consecutive slices in file order, not as a rectangle. With
  // nv 4, u 0..1 and v 0..1 fetch slices 0 to 3, which all lie at u 0; a true rectangle needs a
  // single u or the full range of v.
  const int64_t slices = int64_t(u_hi - u_lo + 1) * (v_hi - v_lo + 1);

  if (seg.format == LF_FORMAT_RGB || seg.format == LF_FORMAT_RGBA) {
    const int b = seg.type == LF_TYPE_INT8X3 ? 3 : 4;
    const int64_t first = int64_t(u_lo) * sh->nv + v_lo;
    if (first + slices > int64_t(sh->nu) * sh->nv) {
      lfError("%s: slab %d: %lld slices from (%d, %d) run past its end\n", hdr->path, number,
              static_cast<long long>(slices), u_lo, v_lo);
      return 0;
    }
    if (lf::ReadRawBlock(file, slicePosition(hdr, seg, sh, u_lo, v_lo, b), dest,
                         slices * sh->ns * sh->nt * b, 1, 1) != 0) {
      lfError("%s: slab %d: cannot read the slice at u %d, v %d (the file ends early)\n", hdr->path,
              number, u_lo, v_lo);
      return 0;
    }
    return 1;
  }
  if (seg.format != LF_FORMAT_INDEX || !sh->vq) {
    lfError("%s: slab %d has no readable channel format\n", hdr->path, number);
    return 0;
  }

  const LFVQ *vq = sh->vq;
  if (!tileAligned(Side::Read, vq, u_lo, u_hi, v_lo, v_hi))
    return 0;
  // The width follows from the codebook size and is not stored with the channel, so reader and
  // writer must both take it from lfIndexWidth.
  const int width = lfIndexWidth(vq->tiles);
  const int64_t per_tile = indicesPerTile(sh, vq);
  const int tu = 1 << vq->ubits, tv = 1 << vq->vbits;
  uint16_t *out = static_cast<uint16_t *>(dest);
  // Tiles of the block in (u, v) order: the layout of the channel and of memory.
  for (int u = u_lo; u <= u_hi; u += tu) {
    for (int v = v_lo; v <= v_hi; v += tv) {
      uint32_t bad = 0;
      // The result has three cases: negative for a failed read, below per_tile for the position of
      // a bad index, and per_tile for a good run. On failure, dest may already hold earlier tiles.
      const int64_t good = readIndexRun(file, indexPosition(hdr, seg, sh, vq, u, v, width),
                                        per_tile, width, vq, out, &bad);
      if (good < 0) {
        lfError("%s: slab %d: cannot read the indices of the tile at u %d, v %d (the file ends "
                "early)\n",
                hdr->path, number, u, v);
        return 0;
      }
      if (good < per_tile) {
        lfReportBadIndex(hdr, number, vq, bad, u, v);
        return 0;
      }
      out += per_tile;
    }
  }
  return 1;
}

int lfWriteBlock(const void *src, int number, LFSlab *slab, slabHdr *hdr, FILE *file, int u_lo,
                 int u_hi, int v_lo, int v_hi, int format, int type) {
  if (format == LF_FORMAT_CODEBOOK) {
    lfError("Error: lfWriteBlock called on a codebook!\n");
    return 0;
  }
  const LFShared *sh = slab->shared;
  const LFVQ *vq = sh->vq;
  segHdr &seg = hdr->slab_seg[number];
  // Size 0 marks a channel not yet placed. The full size is reserved at once, so later calls for
  // the same slab skip this branch and the next channel starts behind it. For 16384 samples, 4
  // codeword bits and 256 codewords that is 16384 * 1 >> 4 = 1024 bytes.
  if (seg.size == 0) {
    const int64_t samples = lfSaturatedProduct({sh->nu, sh->nv, sh->ns, sh->nt});
    seg.format = format;
    seg.type = type;
    seg.owner = slab;
    seg.offset = hdr->datasize;
    if (vq)
      seg.size = (samples * lfIndexWidth(vq->tiles)) >> lfCodewordBits(vq);
    else
      seg.size = samples * (type == LF_TYPE_INT8X4 ? 4 : 3);
    lfVerbose("upping datasize by %lld\n", static_cast<long long>(seg.size));
    hdr->datasize += seg.size;
  }
  if (!blockInside(hdr, number, sh, u_lo, u_hi, v_lo, v_hi))
    return 0;
  const int64_t slices = int64_t(u_hi - u_lo + 1) * (v_hi - v_lo + 1);

  if (seg.format == LF_FORMAT_RGB || seg.format == LF_FORMAT_RGBA) {
    const int b = seg.type == LF_TYPE_INT8X4 ? 4 : 3;
    if (int64_t(u_lo) * sh->nv + v_lo + slices > int64_t(sh->nu) * sh->nv) {
      lfError("%s: slab %d: %lld slices from (%d, %d) run past its end\n", hdr->path, number,
              static_cast<long long>(slices), u_lo, v_lo);
      return 0;
    }
    if (lf::WriteRawBlock(file, slicePosition(hdr, seg, sh, u_lo, v_lo, b), src,
                          slices * sh->ns * sh->nt * b, 1, 1) != 0) {
      hdr->failed = true;
      return 0;
    }
    return 1;
  }
  if (seg.format != LF_FORMAT_INDEX || !vq) {
    lfError("Error: unrecognized data format %d\n", seg.format);
    return 0;
  }

  if (!tileAligned(Side::Write, vq, u_lo, u_hi, v_lo, v_hi))
    return 0;
  const int width = lfIndexWidth(vq->tiles);
  const int64_t per_tile = indicesPerTile(sh, vq);
  const int tu = 1 << vq->ubits, tv = 1 << vq->vbits;
  const uint8_t *in = static_cast<const uint8_t *>(src);
  for (int u = u_lo; u <= u_hi; u += tu) {
    for (int v = v_lo; v <= v_hi; v += tv) {
      // An index the codebook lacks would make a file that no reader accepts.
      for (int64_t i = 0; i < per_tile; i++) {
        uint16_t index;
        // src carries no alignment promise, so the index is copied out rather than read through a
        // uint16_t pointer.
        std::memcpy(&index, in + 2 * i, 2);
        // The whole tile is checked before any of it is written, but tiles before it in the block
        // are already in the file when this refuses.
        if (index >= vq->tiles) {
          lfError("%s: slab %d: codeword index %u in the tile at u %d, v %d is not below the "
                  "%d codewords of its codebook\n",
                  hdr->path, number, index, u, v, vq->tiles);
          return 0;
        }
      }
      // Narrowing to one byte loses nothing: width 1 means at most 256 codewords, and the check
      // above has held each index below that.
      if (lf::WriteRawBlock(file, indexPosition(hdr, seg, sh, vq, u, v, width), in, per_tile, 2,
                            width) != 0) {
        hdr->failed = true;
        return 0;
      }
      in += 2 * per_tile;
    }
  }
  return 1;
}

// Runs through the channel as one stream of indices in fixed-size batches, ignoring tile borders,
// and uses the buffer only for checking. The slab must have passed lfCheckSlab with format index,
// because vq is used without a null test.
bool lfCheckIndices(slabHdr *hdr, const LFSlab *slab) {
  const LFShared *sh = slab->shared;
  const LFVQ *vq = sh->vq;
  const segHdr &seg = hdr->slab_seg[slab->index];
  const int width = lfIndexWidth(vq->tiles);
  const int64_t per_tile = indicesPerTile(sh, vq);
  const int64_t count = seg.size / width;
  const int64_t tiles_v = sh->nv >> vq->vbits;
  std::vector<uint16_t> chunk(kChunkBytes / 2);
  for (int64_t done = 0; done < count;) {
    const int64_t n = std::min<int64_t>(count - done, int64_t(chunk.size()));
    uint32_t bad = 0;
    const int64_t good = readIndexRun(hdr->file, hdr->hdr_length + seg.offset + done * width, n,
                                      width, vq, chunk.data(), &bad);
    if (good < 0) {
      lfError("%s: slab %d: cannot read its indices (the file ends early)\n", hdr->path,
              slab->index);
      return false;
    }
    if (good < n) {
      // Recovers the tile from the index's place in the channel. With 64 indices per tile and 2
      // tiles along v, index 200 is in tile 3, so row 1 and column 1; with 2 x 2 tiles that is u
      // 2, v 2.
      const int64_t tile = (done + good) / per_tile;
      lfReportBadIndex(hdr, slab->index, vq, bad, int((tile / tiles_v) << vq->ubits),
                       int((tile % tiles_v) << vq->vbits));
      return false;
    }
    done += n;
  }
  return true;
}

int lfReadCodebook(LFVQ *vq, LFShared *, slabHdr *hdr, FILE *file) {
  lfVerbose("lfReadCodebook %d\n", vq->number);
  if (vq->codebook) {
    lfWarning("Warning: lfReadCodebook:codebook already contains data!\n");
    std::free(vq->codebook);
    vq->codebook = nullptr;
  }
  const int64_t bytes = lfCodebookBytes(vq);
  // At least one byte is requested because malloc(0) may return null, which would look like
  // running out of memory.
  void *codebook = std::malloc(static_cast<size_t>(bytes > 0 ? bytes : 1));
  if (!codebook) {
    lfError("Error:  Not enough memory to allocate codebook %d!\n", vq->number);
    return 0;
  }
  const segHdr &seg = hdr->vq_seg[vq->number];
  // Bounded by the buffer, so a channel larger than the codebook cannot write past the allocation.
  const int64_t size = seg.size < bytes ? seg.size : bytes;
  if (lf::ReadRawBlock(file, hdr->hdr_length + seg.offset, codebook, size, 1, 1) != 0) {
    lfError("%s: cannot read codebook %d (the file ends early)\n", hdr->path, vq->number);
    std::free(codebook);
    return 0;
  }
  // Stored only after the read succeeded, so a failure never leaves a partly filled codebook
  // behind. The memory comes from malloc and must be released with free.
  vq->codebook = codebook;
  lfVerbose("Done reading %lld bytes of codebook.\n", static_cast<long long>(size));
  return 1;
}

int lfWriteCodebook(const void *, int number, LFSlab *slab, slabHdr *hdr, FILE *file, int kind,
                    int type) {
  lfVerbose("lfWriteCodebook, format %d\n", kind);
  if (kind != LF_FORMAT_CODEBOOK) {
    lfError("Error: lfWriteCodebook called on a non-codebook.\n");
    return 0;
  }
  LFVQ *vq = slab->shared->vq;
  segHdr &seg = hdr->vq_seg[number];
  // A nonzero size means this number was already written. Sharing is judged by the identity of the
  // LFVQ record, not by its contents, so two equal codebooks in separate records clash here.
  if (seg.size != 0) {
    if (seg.owner != vq) {
      lfError("%s: slabs with different codebooks both name codebook %d\n", hdr->path, number);
      return 0;
    }
    lfVerbose("skipping codebook %d -- it's shared by another slab.\n", vq->number);
    return 1;
  }
  if (!vq->codebook || vq->type != 0) {
    lfError("%s: codebook %d of slab %d holds no codewords\n", hdr->path, number, slab->index);
    return 0;
  }
  seg.type = type;
  seg.owner = vq;
  seg.format = type == LF_TYPE_INT8X3 ? LF_FORMAT_RGB : LF_FORMAT_RGBA;
  seg.offset = hdr->datasize;
  seg.size = lfCodebookBytes(vq);
  // RGB codewords that drawing widened to 4 bytes (fill byte first) are written as they
  // were loaded or trained.
  std::vector<uint8_t> narrowed;
  const void *words = vq->codebook;
  // Drops byte 0 of every 4-byte sample and packs the other three: 4096 samples shrink from 16384
  // to 12288 bytes. seg.size has to be corrected before it is added to hdr->datasize, or the next
  // channel would start too far on.
  if (vq->widened_from == 3 && vq->elem_bytes == 4) {
    const int64_t samples = seg.size / 4;
    narrowed.resize(size_t(samples) * 3);
    const uint8_t *in = static_cast<const uint8_t *>(vq->codebook);
    for (int64_t i = 0; i < samples; i++)
      std::memcpy(&narrowed[size_t(i) * 3], in + 4 * i + 1, 3);
    seg.size = samples * 3;
    words = narrowed.data();
  }
  lfVerbose("upping datasize by VQ-codebook: %lld\n", static_cast<long long>(seg.size));
  hdr->datasize += seg.size;
  if (lf::WriteRawBlock(file, hdr->hdr_length + seg.offset, words, seg.size, 1, 1) != 0) {
    hdr->failed = true;
    return 0;
  }
  return 1;
}
