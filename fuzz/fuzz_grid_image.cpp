// The camera-grid importer's image input: format recognition, the size checks on the
// header alone, the PNG and JPEG decoders with their conversions to 8-bit RGB, and the
// resampling of a decoded view to the slab's size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "image/image_read.h"
#include "tools/authoring/grid_import.h"

namespace {
// Larger images are valid input but take seconds to decode under the sanitizers; their
// headers are still checked.
constexpr int64_t DECODE_MAX_PIXELS = int64_t(1) << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::inputFile(data, size, "view");
  int width = 0, height = 0;
  std::string error;
  const bool sized = imageReadSize(path, &width, &height, &error);
  if (sized) {
    fuzz::require(width >= 1 && height >= 1 && width <= IMAGE_MAX_SIDE &&
                      height <= IMAGE_MAX_SIDE && int64_t(width) * height <= IMAGE_MAX_PIXELS,
                  "size within the importer's limits");
  } else {
    fuzz::require(!error.empty(), "a refused header says why");
  }
  if (sized && int64_t(width) * height > DECODE_MAX_PIXELS)
    return 0;

  Image image;
  error.clear();
  if (!imageRead(path, &image, &error)) {
    fuzz::require(!error.empty(), "a refused image says why");
    return 0;
  }
  fuzz::require(sized && image.width == width && image.height == height,
                "decoded size as the header says");
  fuzz::require(image.rgb.size() == size_t(width) * size_t(height) * 3, "RGB buffer size");

  int ns = 0, nt = 0;
  gridDefaultSize(width, height, &ns, &nt);
  fuzz::require(ns >= 1 && nt >= 1 && ns <= 512 && nt <= 512, "default view size");
  const int w = width > 8 ? 8 : width, h = height > 8 ? 8 : height;
  const Image view = resampleImage(image, w, h);
  fuzz::require(view.width == w && view.height == h && view.rgb.size() == size_t(w * h * 3),
                "resampled size");
  uint8_t slice[8 * 8 * 4];
  gridSlice(view, 1, 0, 3, 2, 1.5, 4, slice);
  return 0;
}
