// The Zstandard container: frames decompressed one after the other for the reader, one
// frame over the whole file for the writer.
#include "lf/io/zstd_lif.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <zstd.h>

#include "lf/container.h"
#include "lf/lf.h"

namespace {

// The most that one refill may ask for, 1 GiB.
constexpr size_t kMaxPiece = size_t(1) << 30;

// Builds the value byte by byte, so it does not depend on the machine's byte order. The bytes 28
// B5 2F FD give 0xFD2FB528.
uint32_t le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Keeps its place between calls: buf_ marks the unused compressed bytes and in_frame_ tells
// whether a frame is open, so a caller may fetch the data in pieces of any size. The name is kept
// as a pointer and must outlive the object.
class ZstdDecompressor : public LFDecompressor {
public:
  ZstdDecompressor(std::unique_ptr<LFPackedInput> in, const char *name)
      : in_(std::move(in)), name_(name), dctx_(ZSTD_createDCtx()) {
    // A failed allocation cannot be returned from here; decompress reports it. The window limit
    // makes the decoder refuse frames that would need more memory than that.
    if (dctx_)
      ZSTD_DCtx_setParameter(dctx_, ZSTD_d_windowLogMax, LF_ZSTD_MAX_WINDOW_LOG);
  }
  ~ZstdDecompressor() override { ZSTD_freeDCtx(dctx_); }
  int64_t decompress(uint8_t *out, int64_t n) override;

private:
  // Hands the decoder more compressed bytes after those it has not used yet. False when
  // there are no more.
  bool refill() {
    // The unused byte count is passed along so those bytes stay at the front: with 100 bytes and
    // 97 used, 3 are kept. buf_ is rebuilt even when nothing was added, since the data may have
    // moved.
    const bool more = in_->refill(buf_.size - buf_.pos, kMaxPiece);
    buf_ = {in_->data(), in_->size(), 0};
    return more;
  }
  // Between frames: whether another frame follows.
  bool frameFollows() {
    // A frame's magic number can be split across two pieces. If fewer than 4 bytes remain in the
    // end, lfZstdMagic returns false and the data counts as finished.
    while (buf_.size - buf_.pos < 4 && refill()) {
    }
    const uint8_t *at = static_cast<const uint8_t *>(buf_.src) + buf_.pos;
    return lfZstdMagic(at, buf_.size - buf_.pos);
  }

  std::unique_ptr<LFPackedInput> in_;
  const char *name_;
  ZSTD_DCtx *dctx_;
  ZSTD_inBuffer buf_{nullptr, 0, 0};
  bool in_frame_ = false; // a frame has begun and not ended
  bool ended_ = false;    // no frame follows the last one
};

// Fills out across frame boundaries and returns fewer than n bytes only when no frame follows.
// Returns -1 on failure; a negative n is treated as 0.
int64_t ZstdDecompressor::decompress(uint8_t *out, int64_t n) {
  if (!dctx_) {
    lfError("%s: cannot start decompressing: out of memory\n", name_);
    return -1;
  }
  ZSTD_outBuffer dst{out, size_t(std::max<int64_t>(n, 0)), 0};
  while (dst.pos < dst.size && !ended_) {
    if (!in_frame_) {
      if (!frameFollows()) {
        ended_ = true;
        break;
      }
      in_frame_ = true;
    }
    // The result is ignored on purpose: the decoder may still hold output to deliver after the
    // last input byte.
    if (buf_.pos == buf_.size)
      refill();
    const size_t in_before = buf_.pos, out_before = dst.pos;
    const size_t ret = ZSTD_decompressStream(dctx_, &dst, &buf_);
    if (ZSTD_isError(ret)) {
      lfReportDamage(name_, ZSTD_getErrorName(ret));
      return -1;
    }
    if (ret == 0) {
      // Zero means the frame is fully decoded and delivered, so the next round looks for another
      // frame.
      in_frame_ = false;
    } else if (buf_.pos == in_before && dst.pos == out_before && !refill()) {
      // Reached when a call neither used input nor produced output and no more input exists: the
      // frame is cut short.
      lfReportDamage(name_, "unexpected end of file");
      return -1;
    }
  }
  return int64_t(dst.pos);
}

bool setParameters(ZSTD_CCtx *cctx, int64_t size, int level) {
  // Grows to the first power of two that holds the file, up to the limit: 5000 bytes give 13
  // (8192), if the limit allows it, and 1024 or fewer stay at 10.
  int window = 10; // the smallest window Zstandard has
  while (window < LF_ZSTD_WRITE_WINDOW_LOG && (int64_t(1) << window) < size)
    window++;
  const std::pair<ZSTD_cParameter, int> params[] = {
      {ZSTD_c_compressionLevel, level},
      {ZSTD_c_windowLog, window},
      {ZSTD_c_enableLongDistanceMatching, 1},
      {ZSTD_c_checksumFlag, 1},
      {ZSTD_c_contentSizeFlag, 1},
  };
  for (const auto &[param, value] : params)
    if (ZSTD_isError(ZSTD_CCtx_setParameter(cctx, param, value)))
      return false;
  // With the size pledged, the frame header can record it, and compression fails if the input
  // turns out to have another length.
  return !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(cctx, (unsigned long long)size));
}

} // namespace

bool lfZstdMagic(const uint8_t *bytes, size_t size) {
  if (size < 4)
    return false;
  // Skippable frames count as well; they have 16 magic numbers, hence the mask.
  const uint32_t magic = le32(bytes);
  return magic == ZSTD_MAGICNUMBER ||
         (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

std::unique_ptr<LFDecompressor> lfZstdDecompressor(std::unique_ptr<LFPackedInput> in,
                                                   const char *name) {
  return std::make_unique<ZstdDecompressor>(std::move(in), name);
}

// Reads exactly size bytes from the start of in. Neither stream is closed or flushed here. A size
// of 0 still runs one round and writes an empty frame.
bool lfZstdPack(FILE *in, int64_t size, FILE *out, int level, const char *name) {
  ZSTD_CCtx *cctx = ZSTD_createCCtx();
  if (!cctx || !setParameters(cctx, size, level)) {
    ZSTD_freeCCtx(cctx);
    lfError("%s: cannot start compressing (level %d): out of memory or no such level\n", name,
            level);
    return false;
  }
  std::vector<uint8_t> src(size_t(1) << 20), dst(ZSTD_CStreamOutSize());
  std::rewind(in);
  int64_t left = size;
  bool ok = true, done = false;
  while (ok && !done) {
    const size_t want = size_t(std::min<int64_t>(left, int64_t(src.size())));
    const size_t got = std::fread(src.data(), 1, want, in);
    if (got != want) {
      lfError("%s: cannot read the file being compressed: %s\n", name,
              std::strerror(errno ? errno : EIO));
      ok = false;
      break;
    }
    left -= int64_t(got);
    // Only the last piece ends the frame: 2.5 MiB is read as 1, 1 and 0.5 MiB, and the third is
    // sent with ZSTD_e_end.
    const ZSTD_EndDirective mode = left == 0 ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer ib{src.data(), got, 0};
    for (;;) {
      ZSTD_outBuffer ob{dst.data(), dst.size(), 0};
      const size_t ret = ZSTD_compressStream2(cctx, &ob, &ib, mode);
      if (ZSTD_isError(ret)) {
        lfError("%s: cannot compress: %s\n", name, ZSTD_getErrorName(ret));
        ok = false;
        break;
      }
      if (std::fwrite(dst.data(), 1, ob.pos, out) != ob.pos) {
        lfError("%s: cannot write the file: %s\n", name, std::strerror(errno ? errno : EIO));
        ok = false;
        break;
      }
      // When ending, the result is the number of bytes still to be flushed, so the loop runs until
      // it is 0. Otherwise using up the input is enough, as the encoder keeps the rest for later
      // calls.
      if (mode == ZSTD_e_end ? ret == 0 : ib.pos == ib.size)
        break;
    }
    done = mode == ZSTD_e_end;
  }
  ZSTD_freeCCtx(cctx);
  return ok;
}
