// The gzip container: members inflated one after the other for the reader, one member
// deflated for the writer.
#include "lf/io/gzip_lif.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "lf/lf.h"

namespace {

constexpr int64_t kOutputChunk = 64 * 1024;
// zlib counts in 32-bit units; input is handed over in pieces of at most this size.
constexpr size_t kMaxPiece = size_t(1) << 30;

class GzipDecompressor : public LFDecompressor {
public:
  GzipDecompressor(std::unique_ptr<LFPackedInput> in, const char *name)
      : in_(std::move(in)), name_(name) {
    ready_ = inflateInit2(&zs_, 15 + 16) == Z_OK; // gzip wrapper only
  }
  ~GzipDecompressor() override {
    if (ready_)
      inflateEnd(&zs_);
  }
  int64_t decompress(uint8_t *out, int64_t n) override;

private:
  // Hands zlib more compressed bytes after those it has not used yet. False when there
  // are no more.
  bool refill() {
    const bool more = in_->refill(zs_.avail_in, kMaxPiece);
    zs_.next_in = const_cast<Bytef *>(in_->data());
    zs_.avail_in = uInt(in_->size());
    return more;
  }
  // After the end of a member: another member follows when the next bytes are the gzip
  // magic; anything else is ignored, as gzip itself ignores it.
  bool nextMember() {
    while (zs_.avail_in < 2 && refill()) {
    }
    if (zs_.avail_in < 2 || zs_.next_in[0] != 0x1f || zs_.next_in[1] != 0x8b)
      return false;
    return inflateReset(&zs_) == Z_OK;
  }

  std::unique_ptr<LFPackedInput> in_;
  const char *name_;
  z_stream zs_{};
  bool ready_ = false; // inflateInit2 succeeded
  bool ended_ = false; // the last member has ended
};

int64_t GzipDecompressor::decompress(uint8_t *out, int64_t n) {
  if (!ready_) {
    lfError("%s: cannot start decompressing: out of memory\n", name_);
    return -1;
  }
  zs_.next_out = out;
  zs_.avail_out = uInt(std::min<int64_t>(n, kOutputChunk));
  const uInt wanted = zs_.avail_out;
  while (zs_.avail_out > 0 && !ended_) {
    if (zs_.avail_in == 0)
      refill();
    const int ret = inflate(&zs_, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) {
      if (!nextMember())
        ended_ = true;
    } else if (ret == Z_BUF_ERROR) { // no progress without more input
      if (zs_.avail_in > 0 || !refill()) {
        lfReportDamage(name_, "unexpected end of file");
        return -1;
      }
    } else if (ret != Z_OK) {
      lfReportDamage(name_, zs_.msg ? zs_.msg : "invalid data");
      return -1;
    }
  }
  return int64_t(wanted - zs_.avail_out);
}

} // namespace

std::unique_ptr<LFDecompressor> lfGzipDecompressor(std::unique_ptr<LFPackedInput> in,
                                                   const char *name) {
  return std::make_unique<GzipDecompressor>(std::move(in), name);
}

bool lfGzipPack(FILE *in, int64_t size, FILE *out, const char *name) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    lfError("%s: cannot start compressing: out of memory\n", name);
    return false;
  }
  std::vector<uint8_t> src(size_t(1) << 20), dst(size_t(1) << 20);
  std::rewind(in);
  int64_t left = size;
  bool ok = true;
  int flush = Z_NO_FLUSH;
  while (ok && flush != Z_FINISH) {
    const size_t want = size_t(std::min<int64_t>(left, int64_t(src.size())));
    const size_t got = std::fread(src.data(), 1, want, in);
    if (got != want) {
      lfError("%s: cannot read the file being compressed: %s\n", name,
              std::strerror(errno ? errno : EIO));
      ok = false;
      break;
    }
    left -= int64_t(got);
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = src.data();
    zs.avail_in = uInt(got);
    do {
      zs.next_out = dst.data();
      zs.avail_out = uInt(dst.size());
      deflate(&zs, flush);
      const size_t made = dst.size() - zs.avail_out;
      if (std::fwrite(dst.data(), 1, made, out) != made) {
        lfError("%s: cannot write the file: %s\n", name, std::strerror(errno ? errno : EIO));
        ok = false;
        break;
      }
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return ok;
}
