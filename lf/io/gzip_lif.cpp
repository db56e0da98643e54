// Decompressing gzip LIF input into memory: the header first, then the channels its
// layout needs, stopping there.
#include "lf/io/gzip_lif.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lf/lf.h"
#include "lf/limits.h"

namespace {

constexpr size_t kInputChunk = 64 * 1024;
constexpr int64_t kOutputChunk = 64 * 1024;
// zlib counts in 32-bit units; memory input is handed over in pieces of this size.
constexpr size_t kMaxPiece = size_t(1) << 30;

} // namespace

LFGzipLIF::LFGzipLIF(FILE *file, const char *name) : file_(file), in_(kInputChunk), name_(name) {
  ready_ = inflateInit2(&zs_, 15 + 16) == Z_OK; // gzip wrapper only
}

LFGzipLIF::LFGzipLIF(const void *data, size_t size, const char *name)
    : cursor_(static_cast<const uint8_t *>(data)), end_(cursor_ + size), name_(name) {
  ready_ = inflateInit2(&zs_, 15 + 16) == Z_OK;
}

LFGzipLIF::~LFGzipLIF() {
  if (ready_)
    inflateEnd(&zs_);
  if (file_)
    std::fclose(file_);
}

void LFGzipLIF::damaged(const char *what) {
  lfError("%s: the compressed data is damaged (%s)\n", name_, what);
}

// Hands zlib more compressed bytes after those it has not used yet. False when there
// are no more.
bool LFGzipLIF::refill() {
  const uInt before = zs_.avail_in;
  if (file_) {
    if (before)
      std::memmove(in_.data(), zs_.next_in, before);
    const size_t got = std::fread(in_.data() + before, 1, in_.size() - before, file_);
    zs_.next_in = in_.data();
    zs_.avail_in = uInt(before + got);
  } else {
    const uint8_t *at = before ? zs_.next_in : cursor_;
    zs_.next_in = const_cast<Bytef *>(at);
    zs_.avail_in = uInt(std::min(size_t(end_ - at), kMaxPiece));
    cursor_ = at + zs_.avail_in;
  }
  return zs_.avail_in > before;
}

// After the end of a member: another member follows when the next bytes are the gzip
// magic; anything else is ignored, as gzip itself ignores it.
bool LFGzipLIF::nextMember() {
  while (zs_.avail_in < 2 && refill()) {
  }
  if (zs_.avail_in < 2 || zs_.next_in[0] != 0x1f || zs_.next_in[1] != 0x8b)
    return false;
  return inflateReset(&zs_) == Z_OK;
}

int64_t LFGzipLIF::inflateSome(uint8_t *out, int64_t n) {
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
        damaged("unexpected end of file");
        return -1;
      }
    } else if (ret != Z_OK) {
      damaged(zs_.msg ? zs_.msg : "invalid data");
      return -1;
    }
  }
  return int64_t(wanted - zs_.avail_out);
}

bool LFGzipLIF::inflateHeader() {
  header_.clear();
  for (;;) {
    const size_t old = header_.size();
    if (int64_t(old) >= LF_MAX_HEADER_BYTES) {
      lfError("%s: no NUL byte ends the header within its first %lld bytes\n", name_,
              static_cast<long long>(LF_MAX_HEADER_BYTES));
      return false;
    }
    const int64_t want = std::min<int64_t>(kOutputChunk, LF_MAX_HEADER_BYTES - int64_t(old));
    header_.resize(old + size_t(want));
    const int64_t got = inflateSome(header_.data() + old, want);
    if (got < 0)
      return false;
    header_.resize(old + size_t(got));
    const auto nul = std::find(header_.begin() + long(old), header_.end(), uint8_t(0));
    if (nul != header_.end()) {
      carry_.assign(nul + 1, header_.end());
      header_.erase(nul + 1, header_.end());
      return true;
    }
    if (got == 0) // the whole stream is header
      return true;
  }
}

LFImage *LFGzipLIF::inflateData(const LFDataRange *keep, int n, int64_t end) {
  LFImage *image = new (std::nothrow) LFImage;
  if (!image) {
    lfError("%s: not enough memory to decompress\n", name_);
    return nullptr;
  }
  const int64_t header = int64_t(header_.size());
  try {
    // The ranges to keep, in ascending order, overlapping ones merged.
    std::vector<LFDataRange> sorted(keep, keep + n);
    std::sort(sorted.begin(), sorted.end(),
              [](const LFDataRange &a, const LFDataRange &b) { return a.offset < b.offset; });
    image->ranges.push_back({0, header, nullptr, header_});
    for (const LFDataRange &r : sorted) {
      if (r.size <= 0)
        continue;
      LFImageRange &last = image->ranges.back();
      if (image->ranges.size() > 1 && header + r.offset <= last.end)
        last.end = std::max(last.end, header + r.offset + r.size);
      else
        image->ranges.push_back({header + r.offset, header + r.offset + r.size, nullptr, {}});
    }
    // Bytes at data offset `pos` go to the ranges that hold them; they arrive in order.
    int64_t pos = 0;
    size_t next = 1;
    auto keepBytes = [&](const uint8_t *bytes, int64_t count) {
      const int64_t from = pos, to = pos + count;
      for (size_t r = next; r < image->ranges.size(); r++) {
        LFImageRange &range = image->ranges[r];
        const int64_t b = std::max(from, range.begin - header),
                      e = std::min(to, range.end - header);
        if (range.end - header <= from)
          next = r + 1;
        if (range.begin - header >= to)
          break;
        if (b < e) {
          // Room grows with what arrives, never past what the range declares.
          std::vector<uint8_t> &f = range.filled;
          const size_t need = f.size() + size_t(e - b);
          if (need > f.capacity())
            f.reserve(size_t(std::min<int64_t>(
                range.end - range.begin, std::max<int64_t>(int64_t(need), 2 * f.capacity()))));
          f.insert(f.end(), bytes + (b - from), bytes + (e - from));
        }
      }
      pos = to;
    };

    keepBytes(carry_.data(), std::min<int64_t>(int64_t(carry_.size()), end));
    std::vector<uint8_t> chunk(static_cast<size_t>(kOutputChunk));
    while (pos < end) {
      const int64_t got = inflateSome(chunk.data(), std::min(kOutputChunk, end - pos));
      if (got < 0) {
        delete image;
        return nullptr;
      }
      if (got == 0)
        break;
      keepBytes(chunk.data(), got);
    }
    for (int64_t looked = 0; pos >= end && looked < LF_GZIP_LOOK_AHEAD;) {
      const int64_t got = inflateSome(chunk.data(), LF_GZIP_LOOK_AHEAD - looked);
      if (got < 0) {
        delete image;
        return nullptr;
      }
      if (got == 0)
        break;
      looked += got;
    }
    image->size = header + pos;
  } catch (const std::bad_alloc &) {
    lfError("%s: not enough memory to decompress the light field\n", name_);
    delete image;
    return nullptr;
  }
  return image;
}
