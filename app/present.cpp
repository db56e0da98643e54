// Frame presentation: the library's frame as a 24-bit bitmap stretched over the window.
#include "app/present.h"

#include <cstdint>

#include "app/viewer_state.h"

uint8_t present_buffer[PRESENT_BUFFER_BYTES];
ViewerBitmapHeader present_header;

int viewerPresentStride(int width) { return 4 * ((3 * width + 3) / 4); }

void viewerPresentFrame(int, int, int width, int height, int, int, uint8_t *frame) {
  if (!frame || width < 1 || height < 1 || width > 1024 * 1024)
    return;
  const int64_t stride = viewerPresentStride(width);
  if (stride * height > PRESENT_BUFFER_BYTES)
    return;
  if (present_header.size == 0) {
    present_header.size = 40;
    present_header.planes = 1;
    present_header.bit_count = 24;
    present_header.compression = 0;
  }
  present_header.width = width;
  present_header.height = height;
  present_header.size_image = uint32_t(stride * height);

  // Bitmap pixels are blue, green, red: frame byte 3 goes to byte 0 and byte 1 to
  // byte 2, so that the sample's first colour byte shows as red.
  const uint8_t *src = frame;
  for (int row = 0; row < height; row++) {
    uint8_t *dst = present_buffer + row * stride;
    for (int col = 0; col < width; col++, src += 4, dst += 3) {
      dst[0] = src[3];
      dst[1] = src[2];
      dst[2] = src[1];
    }
  }
  representLastFrame();
}

void representLastFrame() {
  ViewerPlatform *platform = viewerPlatform();
  if (!platform || !viewer.main_window || present_header.size == 0)
    return;
  platform->stretchBitmap(present_header, present_buffer, viewer.win_width, viewer.win_height);
}
