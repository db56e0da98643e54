// Writing 8-bit RGB PNG images with libpng.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height pixels of 3 bytes (R, G, B), top row first, as an 8-bit RGB
// PNG to `path`, or to standard output when path is "-". Returns false with a message
// naming the file in *error when the file cannot be written or the size is not positive.
bool pngWriteRGB(const std::string &path, const uint8_t *rgb, int width, int height,
                 std::string *error);
