// The codeword tile of vector quantisation against the sample counts it must divide: one
// refusal, worded the same in every tool, that names the tile that fits.
#pragma once

#include <array>
#include <string>
#include <vector>

// The tile of --tile: four powers of two. "" when `text` is that (tile filled), else the
// refusal ("--tile: 3x3x3x3 is not four powers of two UxVxSxT (such as 2x2x2x2)").
std::string tileFormProblem(const std::string &text, int tile[4]);

// The largest tile, each side a power of two at most `tile`'s, that divides the u, v, s, t
// sample counts of every slab in `slabs`.
std::array<int, 4> tileThatFits(const int tile[4], const std::vector<std::array<int, 4>> &slabs);

// "" when `tile` divides the sample counts of every slab, else the refusal: "--tile 2x2x2x2
// does not divide the 17 x 17 x 256 x 256 samples of a slab (along u and v); --tile 1x1x2x2
// fits" ("of slab N" when there are several).
std::string tileFitProblem(const int tile[4], const std::vector<std::array<int, 4>> &slabs);
