// Compressed LIF input decompressed into memory: the header first, then the channels its
// layout needs, stopping there. The stream formats themselves are in gzip_lif.cpp and
// zstd_lif.cpp.
#include "lf/io/packed_lif.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lf/lf.h"
#include "lf/limits.h"

namespace {

constexpr size_t kInputChunk = 64 * 1024;
constexpr int64_t kOutputChunk = 64 * 1024;

} // namespace

LFPackedInput::LFPackedInput(FILE *file) : file_(file), buffer_(kInputChunk) {}

// Leaves `file_` null, which is what makes `refill` take its memory branch. `end_` and `piece_`
// are computed from `cursor_`, so `cursor_` must stay declared before them in the class.
LFPackedInput::LFPackedInput(const void *data, size_t size)
    : cursor_(static_cast<const uint8_t *>(data)), end_(cursor_ + size), piece_(cursor_) {}

LFPackedInput::~LFPackedInput() {
  if (file_)
    std::fclose(file_);
}

bool LFPackedInput::refill(size_t unused, size_t most) {
  // Clamped so that stepping back never reaches before the previous piece. On the first call the
  // piece is empty, so nothing is carried over.
  unused = std::min(unused, piece_size_);
  if (file_) {
    if (unused)
      std::memmove(buffer_.data(), piece_ + piece_size_ - unused, unused);
    // `most` counts the carried bytes too: with 100 unused and `most` 65536, up to 65436 are read.
    // When the unused bytes already fill the room, nothing is read and the result is false.
    const size_t room = std::min(buffer_.size(), std::max(most, unused));
    const size_t got =
        room > unused ? std::fread(buffer_.data() + unused, 1, room - unused, file_) : 0;
    piece_ = buffer_.data();
    piece_size_ = unused + got;
    return got > 0;
  }
  // No copy is needed here: a piece always ends at `cursor_`, so stepping back by `unused` lands
  // on the first unconsumed byte. With the cursor at 1000, `unused` 10 and `most` 100, the piece
  // becomes 990..1090, of which 90 bytes are new.
  const uint8_t *at = cursor_ - unused;
  piece_ = at;
  piece_size_ = std::min(size_t(end_ - at), std::max(most, unused));
  const uint8_t *before = cursor_;
  cursor_ = at + piece_size_;
  return cursor_ > before;
}

void lfReportDamage(const char *name, const char *what) {
  lfError("%s: the compressed data is damaged (%s)\n", name, what);
}

LFPackedLIF::LFPackedLIF(std::unique_ptr<LFDecompressor> decoder, const char *name)
    : decoder_(std::move(decoder)), name_(name) {}

bool LFPackedLIF::inflateHeader() {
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
    const int64_t got = decoder_->decompress(header_.data() + old, want);
    if (got < 0)
      return false;
    header_.resize(old + size_t(got));
    // Earlier chunks held no NUL, so only the new bytes are searched.
    const auto nul = std::find(header_.begin() + long(old), header_.end(), uint8_t(0));
    if (nul != header_.end()) {
      // The carry must be copied before the erase drops those bytes. If the first chunk is 65536
      // bytes with its NUL at index 999, the header keeps 1000 bytes and the carry gets 64536.
      carry_.assign(nul + 1, header_.end());
      header_.erase(nul + 1, header_.end());
      return true;
    }
    if (got == 0) // the whole stream is header
      return true;
  }
}

// Starts from the whole carry and draws on the same decoder as `readData`, so an object serves one
// or the other, once. The caller owns the image.
LFImage *LFPackedLIF::inflateData(const LFDataRange *keep, int n, int64_t end) {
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
      // The size test keeps the header's range apart: a range at data offset 0 touches its end,
      // but merged into it would never be filled, as `keepBytes` starts at range 1. Otherwise
      // touching ranges merge too: 100..150 and 120..220 become 100..220.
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
        // The part of this piece inside the range, in data offsets. For a range 65000..70000, a
        // piece 0..65536 gives 536 bytes and the next piece the other 4464.
        const int64_t b = std::max(from, range.begin - header),
                      e = std::min(to, range.end - header);
        // Ranges are ascending and disjoint, so one that ends at or before this piece is finished
        // for good, and the first that begins after it ends the search.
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
      const int64_t got = decoder_->decompress(chunk.data(), std::min(kOutputChunk, end - pos));
      if (got < 0) {
        delete image;
        return nullptr;
      }
      // An early end is not an error here: the ranges stay short and `image->size` tells how far
      // the data went.
      if (got == 0)
        break;
      keepBytes(chunk.data(), got);
    }
    for (int64_t looked = 0; pos >= end && looked < LF_PACKED_LOOK_AHEAD;) {
      // The request is not clipped to the chunk, so LF_PACKED_LOOK_AHEAD must not exceed
      // kOutputChunk; both are 64 KiB.
      const int64_t got = decoder_->decompress(chunk.data(), LF_PACKED_LOOK_AHEAD - looked);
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

// One call draws on either the carry or the decoder, never both, so a short count is normal and
// callers loop until 0 or -1.
int64_t LFPackedLIF::take(uint8_t *out, int64_t n) {
  if (!out) {
    if (chunk_.empty())
      chunk_.resize(size_t(kOutputChunk));
    out = chunk_.data();
    n = std::min(n, kOutputChunk);
  }
  int64_t got;
  if (carried_ < carry_.size()) {
    got = std::min<int64_t>(n, int64_t(carry_.size() - carried_));
    std::memcpy(out, carry_.data() + carried_, size_t(got));
    carried_ += size_t(got);
  } else {
    got = decoder_->decompress(out, n);
  }
  if (got > 0)
    pos_ += got;
  return got;
}

int LFPackedLIF::readData(int64_t at, uint8_t *out, int64_t n) {
  // Data only moves forward. With `pos_` 100, `at` 300 and `n` 50, 200 bytes are passed over, 50
  // delivered, and `pos_` ends at 350.
  while (pos_ < at) {
    const int64_t got = take(nullptr, at - pos_);
    if (got <= 0)
      return got < 0 ? -1 : 0;
  }
  for (int64_t done = 0; done < n;) {
    const int64_t got = take(out ? out + done : nullptr, n - done);
    // Bytes already written to `out` stay there when the stream ends midway; `pos_` counts them.
    if (got <= 0)
      return got < 0 ? -1 : 0;
    done += got;
  }
  return 1;
}

bool LFPackedLIF::lookAhead() {
  if (chunk_.empty())
    chunk_.resize(size_t(kOutputChunk));
  carried_ = carry_.size(); // carried bytes past the layout are not looked at, as in inflateData
  // `pos_` is left alone, so `dataRead` still reports only the layout's data.
  for (int64_t looked = 0; looked < LF_PACKED_LOOK_AHEAD;) {
    const int64_t got =
        decoder_->decompress(chunk_.data(), std::min(kOutputChunk, LF_PACKED_LOOK_AHEAD - looked));
    if (got < 0)
      return false;
    if (got == 0)
      break;
    looked += got;
  }
  return true;
}
