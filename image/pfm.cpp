// Portable float maps: greyscale, written little-endian, read in either byte order.
#include "image/pfm.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lf/output_file.h"

namespace {

// At this limit a map has 65536 * 65536 = 2^32 floats, more than an int can count, so sizes and
// row offsets are widened to size_t before they are multiplied.
constexpr int kMaxSide = 65536;

bool hostLittleEndian() {
  const uint16_t one = 1;
  uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Reverses the byte order through an integer copy of the bits: 1.0f, held as 0x3F800000, becomes
// 0x0000803F.
float swapped(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  bits = (bits >> 24) | ((bits >> 8) & 0xFF00) | ((bits << 8) & 0xFF0000) | (bits << 24);
  std::memcpy(&v, &bits, 4);
  return v;
}

} // namespace

bool pfmWrite(const std::string &path, const float *values, int width, int height,
              std::string *error) {
  if (width <= 0 || height <= 0) {
    *error = path + ": a float map of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels";
    return false;
  }
  LFOutputFile out{};
  if (!lfOutputOpen(&out, path.c_str())) {
    *error = out.error;
    return false;
  }
  std::FILE *f = out.stream;
  errno = 0;
  bool ok = std::fprintf(f, "Pf\n%d %d\n-1.0\n", width, height) > 0;
  std::vector<float> row(static_cast<size_t>(width));
  // The last row goes out first because the format runs bottom to top. Each row is copied so that
  // a swap leaves the caller's values alone.
  for (int y = height - 1; y >= 0 && ok; y--) {
    std::memcpy(row.data(), values + size_t(y) * size_t(width), row.size() * 4);
    if (!hostLittleEndian())
      for (float &v : row)
        v = swapped(v);
    ok = std::fwrite(row.data(), 4, row.size(), f) == row.size();
  }
  if (!ok) {
    // EIO stands in when neither the output file nor errno gives a reason, so the message never
    // reports success.
    const int e = lfOutputFailure(&out) ? lfOutputFailure(&out) : errno ? errno : EIO;
    lfOutputDiscard(&out);
    *error = path + ": " + std::strerror(e);
    return false;
  }
  if (!lfOutputCommit(&out)) {
    *error = out.error;
    return false;
  }
  return true;
}

bool pfmRead(const std::string &path, std::vector<float> *values, int *width, int *height,
             std::string *error) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  char magic[3] = {0, 0, 0};
  int w = 0, h = 0;
  double scale = 0;
  // fgetc takes exactly one byte after the scale. A blank in the scanf format would also swallow
  // leading sample bytes that happen to look like whitespace.
  const bool header = std::fread(magic, 1, 2, f) == 2 && std::strcmp(magic, "Pf") == 0 &&
                      std::fscanf(f, "%d %d %lf", &w, &h, &scale) == 3 && std::fgetc(f) != EOF;
  if (!header || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || scale == 0) {
    std::fclose(f);
    *error = path + ": not a greyscale PFM file of at most " + std::to_string(kMaxSide) +
             " pixels a side";
    return false;
  }
  values->assign(size_t(w) * size_t(h), 0.0f);
  // Only the sign of the scale matters here: on a little-endian host -1.0 needs no swap and 1.0
  // does.
  const bool swap = (scale < 0) != hostLittleEndian();
  bool ok = true;
  for (int y = h - 1; y >= 0 && ok; y--) {
    float *row = values->data() + size_t(y) * size_t(w);
    ok = std::fread(row, 4, size_t(w), f) == size_t(w);
    if (swap)
      for (int x = 0; x < w; x++)
        row[x] = swapped(row[x]);
  }
  std::fclose(f);
  // On a short read *values has already been resized and partly filled, while *width and *height
  // keep their old values.
  if (!ok) {
    *error = path + ": the float map ends early";
    return false;
  }
  *width = w;
  *height = h;
  return true;
}
