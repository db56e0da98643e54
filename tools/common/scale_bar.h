// The scale bar of a depth map: the colour map of depth views (lfDepthColour) beside an
// image, from its nearer end at the top to its farther end at the bottom, with the
// disparities of both ends and of its middle written beside it.
#pragma once

#include <cstdint>
#include <vector>

// Bytes per row added to an image: the bar's width in pixels.
constexpr int LF_SCALE_BAR_WIDTH = 72;

// The image `rgb` (width x height pixels of 3 bytes, top row first) with the bar to its
// right: (width + LF_SCALE_BAR_WIDTH) x height pixels. `lo` is the disparity of the
// colour map's top (x = 1, the nearest), `hi` its bottom. Images less than 40 pixels high
// get the bar without numbers.
std::vector<uint8_t> withScaleBar(const std::vector<uint8_t> &rgb, int width, int height, double lo,
                                  double hi);
