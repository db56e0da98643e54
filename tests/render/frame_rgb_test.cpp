// Presented frames as 24-bit rows: row order, colour order, row padding and refusals.
#include <gtest/gtest.h>

#include <vector>

#include "lf/draw.h"

namespace {

// A 2 x 3 frame whose pixel (col, row) holds (0, 10 * row + col, 100 + row, 200 + col).
std::vector<uint8_t> testFrame() {
  std::vector<uint8_t> frame(2 * 3 * 4);
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 2; col++) {
      // Pixel (1, 2) holds (0, 21, 102, 201). The red, green and blue ranges don't meet, so a
      // swapped colour or row shows up as a wrong value.
      uint8_t *p = &frame[size_t(row * 2 + col) * 4];
      p[0] = 0;
      p[1] = uint8_t(10 * row + col);
      p[2] = uint8_t(100 + row);
      p[3] = uint8_t(200 + col);
    }
  return frame;
}

TEST(FrameToRGB, RowAndColourOrderFollowTheFlags) {
  struct Case {
    const char *name;
    int flags;
    bool top_down, bgr;
  } cases[] = {
      {"image rows", LF_RGB_TOP_DOWN, true, false},
      {"bitmap rows", LF_RGB_BGR, false, true},
      {"bottom-up rgb", 0, false, false},
      {"top-down bgr", LF_RGB_TOP_DOWN | LF_RGB_BGR, true, true},
  };
  const std::vector<uint8_t> frame = testFrame();
  const int stride = lfBitmapStride(2); // 8: two bytes of padding per row
  ASSERT_EQ(stride, 8);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Prefilled with 0xee (238), a value no pixel byte of the frame takes, so the padding checks
    // below can tell an untouched byte from a written one.
    std::vector<uint8_t> rgb(size_t(stride) * 3, 0xee);
    ASSERT_TRUE(lfFrameToRGB(frame.data(), 2, 3, rgb.data(), stride, c.flags));
    for (int y = 0; y < 3; y++) {
      // Frame row 0 is the bottom of the picture: with three rows, output row 0 of a top-down
      // image comes from frame row 2.
      const int row = c.top_down ? 2 - y : y;
      for (int col = 0; col < 2; col++) {
        const uint8_t *p = &rgb[size_t(y * stride + 3 * col)];
        const int red = 10 * row + col, blue = 200 + col;
        EXPECT_EQ(p[0], c.bgr ? blue : red) << "row " << y << " col " << col;
        EXPECT_EQ(p[1], 100 + row) << "row " << y << " col " << col;
        EXPECT_EQ(p[2], c.bgr ? red : blue) << "row " << y << " col " << col;
      }
      EXPECT_EQ(rgb[size_t(y * stride + 6)], 0xee) << "padding of row " << y;
      EXPECT_EQ(rgb[size_t(y * stride + 7)], 0xee) << "padding of row " << y;
    }
  }
}

TEST(FrameToRGB, RefusesWhatItCannotConvert) {
  const std::vector<uint8_t> frame = testFrame();
  std::vector<uint8_t> rgb(64, 0xee);
  EXPECT_FALSE(lfFrameToRGB(nullptr, 2, 3, rgb.data(), 6, 0));
  EXPECT_FALSE(lfFrameToRGB(frame.data(), 2, 3, nullptr, 6, 0));
  EXPECT_FALSE(lfFrameToRGB(frame.data(), 0, 3, rgb.data(), 6, 0));
  EXPECT_FALSE(lfFrameToRGB(frame.data(), 2, -1, rgb.data(), 6, 0));
  // Two pixels need 2 * 3 = 6 bytes per row, so a stride of 5 is too short.
  EXPECT_FALSE(lfFrameToRGB(frame.data(), 2, 3, rgb.data(), 5, 0));
  // A refused call must leave the output as it was.
  EXPECT_EQ(rgb, std::vector<uint8_t>(64, 0xee));
}

TEST(BitmapStride, PadsRowsToFourBytes) {
  // Width 5 takes 15 bytes, rounded up to 16; 384 takes 1152, already a multiple of 4. Widths of
  // zero or below give 0, as does 1 << 30, whose three bytes per pixel don't fit in an int.
  const int cases[][2] = {{1, 4}, {3, 12}, {5, 16}, {384, 1152}, {0, 0}, {-4, 0}, {1 << 30, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(lfBitmapStride(c[0]), c[1]) << "width " << c[0];
}

} // namespace
