// Frame set-up and the graphics callback table.
#include "lf/render/draw_state.h"

#include <cstdlib>
#include <cstring>

LFGraphicsCallbacks *lf_graphics = nullptr;
bool plane_view = false;

void lfSetGraphics(LFGraphicsCallbacks *callbacks) { lf_graphics = callbacks; }

namespace {

// Replaces `buffer` by one of `bytes` bytes when its recorded size differs.
void resize(uint8_t *&buffer, int &size, int64_t bytes) {
  if (bytes == size && buffer)
    return;
  std::free(buffer);
  buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(bytes)));
  size = buffer ? static_cast<int>(bytes) : 0;
}

} // namespace

bool setupFrame(int x, int y, int width, int height) {
  LFDrawState &d = ops->draw;
  const int64_t frame_bytes = int64_t(width) * d.pixel_size * height;
  const int64_t span_bytes = int64_t(width) * int64_t(sizeof(LFSpanCoord));
  if (width <= 0 || height <= 0 || frame_bytes > LF_MAX_FRAME_BYTES ||
      span_bytes > LF_MAX_FRAME_BYTES)
    return false;
  d.view_x = x;
  d.view_y = y;
  d.view_width = width;
  d.view_height = height;
  d.half_width = (width - 1) / 2.0;
  d.center_x = d.half_width + x;
  d.half_height = (height - 1) / 2.0;
  d.center_y = d.half_height + y;
  resize(d.frame, d.frame_size, frame_bytes);
  resize(d.span_buffer, d.span_size, span_bytes);
  return d.frame && d.span_buffer;
}

void clearFrame() {
  LFDrawState &d = ops->draw;
  if (d.frame)
    std::memset(d.frame, 0, static_cast<size_t>(d.frame_size));
}
