// One palette of at most 256 colours for all the frames of a GIF animation, by median cut
// over their colours, and the frames mapped to it.
#pragma once

#include <cstdint>
#include <vector>

struct GifPalette {
  std::vector<uint32_t> colours; // 0xFFRRGGBB, at most 256; one per distinct colour when few
  std::vector<uint8_t> lookup;   // 32768 entries: the nearest colour of each 5-5-5-bit RGB cell
};

// The colours of the frames: per 5-5-5-bit RGB cell, the pixels in it and their sums.
struct GifHistogram {
  std::vector<uint64_t> count; // 32768 cells once counted
  std::vector<uint64_t> sum;   // 3 per cell: red, green, blue
};

// Adds `pixels` RGB pixels (3 bytes each) to the histogram.
void gifCountColours(const uint8_t *rgb, int64_t pixels, GifHistogram *histogram);

// The palette of a histogram: boxes of cells cut at their weighted median along their
// longest side until there are 256 or no box can be cut, each box's colour the mean of
// its pixels (so a frame of at most 256 colours, each in a cell of its own, keeps them
// exactly); every cell then maps to its nearest colour.
GifPalette gifPalette(const GifHistogram &histogram);

// `pixels` RGB pixels as palette indices into `indices`.
void gifMapColours(const GifPalette &palette, const uint8_t *rgb, int64_t pixels, uint8_t *indices);
