// Writing 8-bit RGB PNG images with libpng: the one PNG writer of the tools and the
// viewer's platform layer, so that an image saved from the viewer has the bytes
// lumarel-render writes for the same frame.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height pixels of 3 bytes (R, G, B), top row first, as an 8-bit RGB
// PNG to `path`, or to standard output when path is "-". Returns false with a message
// naming the file in *error when the file cannot be written or the size is not positive;
// a file that failed part-way is left as far as it got.
bool pngWriteRGB(const std::string &path, const uint8_t *rgb, int width, int height,
                 std::string *error);

// As pngWriteRGB to a file, but `path` is replaced only by a whole image: the image is
// written under a temporary name in the same folder and renamed over `path` once
// complete. On failure the temporary file is removed, `path` is as it was, and *error
// names `path` and the problem. The new file gets the permissions of a newly created one.
bool pngSaveRGB(const std::string &path, const uint8_t *rgb, int width, int height,
                std::string *error);
