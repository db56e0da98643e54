// Frame presentation: the bitmap layout, the colour order, the bounds of present_buffer
// and what reaches the platform.
#include "app/present.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/app/fake_platform.h"

namespace {

using namespace viewertest;

// These tests hand viewerPresentFrame frames of four bytes a pixel, then read the result in three
// places: the packed rows in present_buffer, the bitmap description in present_header, and what
// the fake platform recorded. The fixture creates the viewer first, so creation may already have
// shown a frame; tests that count bitmaps therefore compare against a count taken beforehand. The
// buffer and header outlive a call, which is what lets the last frame be shown again and a refused
// frame leave the earlier one in place.
class Present : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    create();
  }
};

TEST_F(Present, HeaderAndStride) {
  // The stride is three bytes a pixel rounded up to a multiple of four: 5 pixels take 15 bytes, so
  // 16, and two such rows give an image size of 32.
  struct Case {
    int width, height, stride;
    uint32_t image_size;
  } cases[] = {{384, 384, 1152, 1152 * 384},
               {5, 2, 16, 32},
               {1, 1, 4, 4},
               {3, 3, 12, 36},
               {1024, 1024, 3072, 3145728}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    std::vector<uint8_t> frame(size_t(c.width) * c.height * 4, 7);
    viewerPresentFrame(0, 0, c.width, c.height, 0, 0, frame.data());
    EXPECT_EQ(viewerPresentStride(c.width), c.stride);
    EXPECT_EQ(present_header.size, 40u);
    EXPECT_EQ(present_header.width, c.width);
    EXPECT_EQ(present_header.height, c.height);
    EXPECT_EQ(present_header.planes, 1);
    EXPECT_EQ(present_header.bit_count, 24);
    EXPECT_EQ(present_header.compression, 0u);
    EXPECT_EQ(present_header.size_image, c.image_size);
    EXPECT_EQ(fake.header.width, c.width);
    // The destination is the rendering area whatever the frame's size, so even the 1 x 1 frame is
    // stretched over it.
    EXPECT_EQ(fake.dst_width, viewer.win_width);
    EXPECT_EQ(fake.dst_height, viewer.win_height);
  }
}

TEST_F(Present, FirstColourByteShowsAsRedAndRowsStayBottomUp) {
  // A 5 x 2 frame: pixel (col, row) holds (0, 10 + col, 20 + row, 30).
  uint8_t frame[5 * 2 * 4];
  for (int row = 0; row < 2; row++)
    for (int col = 0; col < 5; col++) {
      uint8_t *p = frame + (row * 5 + col) * 4;
      p[0] = 0;
      p[1] = uint8_t(10 + col);
      p[2] = uint8_t(20 + row);
      p[3] = 30;
    }
  // The frame fills two rows of 16 bytes. The marker must survive in bytes 15 and 31, the padding,
  // and in byte 32, the first one past the image.
  std::memset(present_buffer, 0xEE, 64);
  viewerPresentFrame(0, 0, 5, 2, 0, 0, frame);
  for (int row = 0; row < 2; row++) {
    for (int col = 0; col < 5; col++) {
      const uint8_t *b = present_buffer + row * 16 + col * 3; // blue, green, red
      EXPECT_EQ(b[0], 30);
      EXPECT_EQ(b[1], 20 + row);
      EXPECT_EQ(b[2], 10 + col) << "red comes from frame byte 1";
    }
    EXPECT_EQ(present_buffer[row * 16 + 15], 0xEE) << "padding is left alone";
  }
  EXPECT_EQ(present_buffer[32], 0xEE);
}

TEST_F(Present, NoFixedColourBand) {
  // 100 x 100 frame: its first 2500 pixels are the bottom 25 rows.
  std::vector<uint8_t> frame(100 * 100 * 4);
  for (size_t i = 0; i < frame.size(); i += 4) {
    frame[i + 1] = 1;
    frame[i + 2] = 2;
    frame[i + 3] = 3;
  }
  viewerPresentFrame(0, 0, 100, 100, 0, 0, frame.data());
  for (int i = 0; i < 100 * 100; i++) {
    const uint8_t *b = present_buffer + (i / 100) * 300 + (i % 100) * 3;
    ASSERT_TRUE(b[0] == 3 && b[1] == 2 && b[2] == 1) << "pixel " << i;
  }
}

TEST_F(Present, FramesThatDoNotFitAreRefused) {
  uint8_t small[4 * 4] = {0, 1, 2, 3};
  viewerPresentFrame(0, 0, 2, 2, 0, 0, small);
  const int shown = fake.bitmaps;
  struct Case {
    int width, height;
  } cases[] = {{1025, 1024}, {1024, 1025}, {0, 5}, {5, 0}, {-3, 4}, {2000000, 1}};
  // This is too short for the 2000000 x 1 case, which would need 8000000 bytes, so the size has to
  // be refused before any pixel is read.
  std::vector<uint8_t> frame(1025 * 1025 * 4);
  for (const Case &c : cases) {
    viewerPresentFrame(0, 0, c.width, c.height, 0, 0, frame.data());
    // Width 2 is left from the small frame above: a refusal must not touch the header, or a later
    // re-show would describe the wrong bitmap.
    EXPECT_EQ(present_header.width, 2) << c.width << " x " << c.height;
  }
  EXPECT_EQ(fake.bitmaps, shown);
}

TEST_F(Present, ReShowUsesTheLastFrameOverTheRenderingArea) {
  fake.rect = {0, 0, 640, 510};
  send(VIEWER_WM_SIZE);
  present_header = {}; // as before the first frame: nothing to show
  const int before = fake.bitmaps;
  representLastFrame();
  EXPECT_EQ(fake.bitmaps, before);
  uint8_t frame[3 * 2 * 4] = {};
  viewerPresentFrame(0, 0, 3, 2, 0, 0, frame);
  EXPECT_EQ(fake.bitmaps, before + 1);
  representLastFrame();
  EXPECT_EQ(fake.bitmaps, before + 2);
  EXPECT_EQ(fake.header.width, 3);
  // The 510-high window less the 30 of the menu gives 480.
  EXPECT_EQ(fake.dst_width, 640);
  EXPECT_EQ(fake.dst_height, 480);
}

} // namespace
