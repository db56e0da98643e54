// Writing 8-bit RGB PNG images with libpng: the one PNG writer of the tools and the
// viewer's platform layer, so that an image saved from the viewer has the bytes
// lumarel-render writes for the same frame.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height pixels of 3 bytes (R, G, B), top row first, as an 8-bit RGB
// PNG to `path`, or to standard output when path is "-". A file is replaced only by a
// whole image (lf/output_file.h): on any failure it is as it was and nothing is left
// beside it. Returns false with "NAME: reason" in *error when the image cannot be written
// or the size is not positive.
bool pngWriteRGB(const std::string &path, const uint8_t *rgb, int width, int height,
                 std::string *error);
