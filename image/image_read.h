// Reading PNG and JPEG images (libpng, libjpeg) as 8-bit RGB, with size limits, for
// the camera-grid importer. The format is recognised by the file's first bytes, not
// its name. Nothing here trusts the file: dimensions are checked before any pixel
// buffer is allocated, and a corrupt or truncated file gives an error, never a crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Largest image accepted: per side, and in pixels.
constexpr int IMAGE_MAX_SIDE = 16384;
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(1) << 26; // 64 Mpixel, 192 MB as RGB

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb; // width * height * 3 bytes, rows top to bottom
};

// The image's width and height from its header alone. Returns false and sets `error`
// ("not a PNG or JPEG image", "image too large: ...") when it cannot.
bool imageReadSize(const std::string &path, int *width, int *height, std::string *error);
// Decodes the whole image as RGB (grey, palette, 16-bit and alpha images are
// converted; alpha is dropped). Returns false and sets `error` on any failure.
bool imageRead(const std::string &path, Image *image, std::string *error);
