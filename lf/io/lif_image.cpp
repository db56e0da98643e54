// A stdio stream over an image of LIF bytes in memory (fopencookie).
#include "lf/io/lif_image.h"

#include <cerrno>
#include <cstring>

namespace {

// One per stream, passed to the callbacks as their cookie. It owns the image, and closeImage frees
// both.
struct Cursor {
  LFImage *image;
  int64_t pos = 0;
  size_t range = 0; // where the last read was found: reads mostly follow on
};

// Resumes at the remembered range and restarts from the first when pos lies before it or the last
// search ran off the end. Stopping at the first range that begins after pos relies on their
// ascending order.
const LFImageRange *rangeAt(Cursor *c, int64_t pos) {
  const std::vector<LFImageRange> &ranges = c->image->ranges;
  if (c->range >= ranges.size() || pos < ranges[c->range].begin)
    c->range = 0;
  for (; c->range < ranges.size(); c->range++) {
    const LFImageRange &r = ranges[c->range];
    if (pos < r.begin)
      return nullptr;
    // Tests the bytes held, not the declared end, so a partly filled range ends early.
    if (pos < r.begin + r.held())
      return &r;
  }
  return nullptr;
}

// Copies from one range at most. With 50 bytes held from position 100, a read of 4096 at 140
// returns 10; the next call looks up 150, and 0 there means end of file.
ssize_t readImage(void *cookie, char *buf, size_t n) {
  Cursor *c = static_cast<Cursor *>(cookie);
  const LFImageRange *r = rangeAt(c, c->pos);
  if (!r)
    return 0;
  const int64_t available = r->begin + r->held() - c->pos;
  const size_t k = available < int64_t(n) ? size_t(available) : n;
  std::memcpy(buf, r->bytes() + (c->pos - r->begin), k);
  c->pos += int64_t(k);
  return ssize_t(k);
}

int seekImage(void *cookie, off64_t *offset, int whence) {
  Cursor *c = static_cast<Cursor *>(cookie);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? c->pos : c->image->size;
  // Positions past the image's size are accepted; reads there return 0.
  if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) ||
      (*offset < 0 && base < -*offset) || (*offset > 0 && base > INT64_MAX - *offset)) {
    errno = EINVAL;
    return -1;
  }
  c->pos = base + *offset;
  *offset = c->pos;
  return 0;
}

int closeImage(void *cookie) {
  Cursor *c = static_cast<Cursor *>(cookie);
  delete c->image;
  delete c;
  return 0;
}

} // namespace

FILE *lfOpenImage(LFImage *image) {
  Cursor *cursor = new Cursor{image};
  const cookie_io_functions_t functions = {readImage, nullptr, seekImage, closeImage};
  FILE *file = fopencookie(cursor, "rb", functions);
  // Without a stream closeImage never runs, so both objects are freed here.
  if (!file) {
    delete image;
    delete cursor;
  }
  return file;
}

LFImage *lfBorrowedImage(const void *data, int64_t size) {
  LFImage *image = new LFImage;
  image->size = size;
  if (size > 0)
    image->ranges.push_back({0, size, static_cast<const uint8_t *>(data), {}});
  return image;
}
