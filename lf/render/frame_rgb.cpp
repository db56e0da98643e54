// Presented frames as 24-bit pixel rows: for image files and for Windows bitmaps.
#include <climits>

#include "lf/draw.h"

int lfBitmapStride(int width) {
  if (width < 1 || width > (INT_MAX - 3) / 3)
    return 0;
  return 4 * ((3 * width + 3) / 4);
}

bool lfFrameToRGB(const uint8_t *frame, int width, int height, uint8_t *rgb, int stride,
                  int flags) {
  if (!frame || !rgb || width < 1 || height < 1 || width > INT_MAX / 3 || stride < 3 * width)
    return false;
  // Frame byte 1 is red: it goes to byte 0, or to byte 2 of a blue-green-red pixel.
  const int r = flags & LF_RGB_BGR ? 2 : 0, b = 2 - r;
  const size_t frame_row = size_t(width) * LF_PIXEL_BYTES;
  for (int y = 0; y < height; y++) {
    const int row = flags & LF_RGB_TOP_DOWN ? height - 1 - y : y;
    const uint8_t *src = frame + size_t(row) * frame_row;
    uint8_t *dst = rgb + size_t(y) * size_t(stride);
    for (int x = 0; x < width; x++, src += LF_PIXEL_BYTES, dst += 3) {
      dst[r] = src[1];
      dst[1] = src[2];
      dst[b] = src[3];
    }
  }
  return true;
}
