// The scale bar of depth maps, with its numbers in a small built-in bitmap font.
#include "tools/common/scale_bar.h"

#include <cstdio>
#include <cstring>

#include "lf/depth.h"

namespace {

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost pixel.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
};

const Glyph *glyph(char c) {
  for (const Glyph &g : kFont)
    if (g.c == c)
      return &g;
  return nullptr;
}

struct Canvas {
  std::vector<uint8_t> &rgb;
  int width, height;
  void set(int x, int y, const uint8_t *colour) {
    if (x < 0 || y < 0 || x >= width || y >= height)
      return;
    std::memcpy(&rgb[(size_t(y) * width + x) * 3], colour, 3);
  }
  // Text with its top left at (x, y), one glyph pixel per image pixel.
  void text(int x, int y, const char *s, const uint8_t *colour) {
    for (; *s; s++, x += 6)
      if (const Glyph *g = glyph(*s))
        for (int r = 0; r < 7; r++)
          for (int c = 0; c < 5; c++)
            if (g->rows[r] & (0x10 >> c))
              set(x + c, y + r, colour);
  }
};

} // namespace

std::vector<uint8_t> withScaleBar(const std::vector<uint8_t> &rgb, int width, int height, double lo,
                                  double hi) {
  const int out_w = width + LF_SCALE_BAR_WIDTH;
  std::vector<uint8_t> out(size_t(out_w) * height * 3, 0);
  for (int y = 0; y < height; y++)
    std::memcpy(&out[size_t(y) * out_w * 3], &rgb[size_t(y) * width * 3], size_t(width) * 3);
  Canvas canvas{out, out_w, height};
  // The bar: 12 pixels wide, 6 from the image, inset by 4 rows at each end.
  const int x0 = width + 6, top = 4, bottom = height - 5;
  const int span = bottom > top ? bottom - top : 1;
  for (int y = top; y <= bottom; y++) {
    uint8_t colour[3];
    lfDepthColour(1 - double(y - top) / span, colour);
    for (int x = x0; x < x0 + 12; x++)
      canvas.set(x, y, colour);
  }
  if (height < 40)
    return out;
  const uint8_t white[3] = {235, 235, 235};
  const int ys[3] = {top, top + span / 2 - 3, bottom - 6};
  const double values[3] = {lo, (lo + hi) / 2, hi};
  for (int k = 0; k < 3; k++) {
    char label[16];
    std::snprintf(label, sizeof label, "%.3g", values[k]);
    // The tick stops 4 pixels short of the label, so that it never reads as a minus sign.
    canvas.text(x0 + 18, ys[k], label, white);
    for (int x = x0 + 12; x < x0 + 14; x++)
      canvas.set(x, k == 0 ? top : k == 2 ? bottom : top + span / 2, white);
  }
  return out;
}
