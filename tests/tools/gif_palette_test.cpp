// The GIF palette: few colours kept exactly, many brought to at most 256 with a small error.
#include "tools/video/gif_palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

uint32_t packed(const uint8_t *px) { return 0xFF000000u | px[0] << 16 | px[1] << 8 | px[2]; }

TEST(GifPalette, FewColoursStayExact) {
  // 200 colours, each in a 5-5-5-bit cell of its own, repeated unevenly.
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 200; i++)
    for (int n = 0; n <= i % 7; n++)
      rgb.insert(rgb.end(), {uint8_t(8 * (i % 32) + 3), uint8_t(8 * (i / 32) + 5), uint8_t(250)});
  GifHistogram histogram;
  const int64_t pixels = int64_t(rgb.size() / 3);
  gifCountColours(rgb.data(), pixels, &histogram);
  const GifPalette palette = gifPalette(histogram);
  EXPECT_EQ(palette.colours.size(), 200u);
  std::vector<uint8_t> indices(size_t(pixels), 0);
  gifMapColours(palette, rgb.data(), pixels, indices.data());
  for (int64_t i = 0; i < pixels; i++)
    ASSERT_EQ(palette.colours[indices[size_t(i)]], packed(&rgb[size_t(3 * i)])) << i;
}

TEST(GifPalette, ManyColoursBecome256WithASmallError) {
  // Two frames of smooth gradients over the whole cube.
  std::vector<uint8_t> rgb;
  for (int frame = 0; frame < 2; frame++)
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++)
        rgb.insert(rgb.end(), {uint8_t(2 * x), uint8_t(2 * y), uint8_t(frame ? 255 - x : x + y)});
  GifHistogram histogram;
  const int64_t pixels = int64_t(rgb.size() / 3);
  gifCountColours(rgb.data(), pixels / 2, &histogram);
  gifCountColours(rgb.data() + 3 * (pixels / 2), pixels / 2, &histogram);
  const GifPalette palette = gifPalette(histogram);
  EXPECT_EQ(palette.colours.size(), 256u);
  std::vector<uint8_t> indices(size_t(pixels), 0);
  gifMapColours(palette, rgb.data(), pixels, indices.data());
  double error = 0;
  for (int64_t i = 0; i < pixels; i++)
    for (int c = 0; c < 3; c++)
      error += std::abs(int((palette.colours[indices[size_t(i)]] >> (16 - 8 * c)) & 0xFF) -
                        int(rgb[size_t(3 * i + c)]));
  EXPECT_LT(error / double(3 * pixels), 6.0);
  // An empty histogram still gives a colour to map to.
  EXPECT_EQ(gifPalette(GifHistogram{}).colours.size(), 1u);
}

} // namespace
