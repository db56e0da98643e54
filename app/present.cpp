// Frame presentation: the library's frame as a 24-bit bitmap stretched over the window.
#include "app/present.h"

#include <cstdint>

#include "app/viewer_state.h"
#include "lf/draw.h"

uint8_t present_buffer[PRESENT_BUFFER_BYTES];
ViewerBitmapHeader present_header;

int viewerPresentStride(int width) { return lfBitmapStride(width); }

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

  // Bitmap pixels are blue, green, red, so that the sample's first colour byte shows as
  // red; rows stay bottom-up.
  lfFrameToRGB(frame, width, height, present_buffer, int(stride), LF_RGB_BGR);
  representLastFrame();
}

void representLastFrame() {
  ViewerPlatform *platform = viewerPlatform();
  if (!platform || !viewer.main_window || present_header.size == 0)
    return;
  platform->stretchBitmap(present_header, present_buffer, viewer.win_width, viewer.win_height);
}
