// Frame set-up and the graphics callback table.
#include "lf/render/draw_state.h"
#include "lf/base/checked_size.h"

#include <cstdlib>
#include <cstring>

#include "lf/base/thread_pool.h"
#include "lf/render/row_bands.h"

LFGraphicsCallbacks *lf_graphics = nullptr;
bool plane_view = false;

void lfSetGraphics(LFGraphicsCallbacks *callbacks) { lf_graphics = callbacks; }

namespace lf {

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
  const int64_t frame_bytes = lfSaturatedProduct({width, d.pixel_size, height});
  const int64_t span_bytes = lfSaturatedProduct({width, int64_t(sizeof(LFSpanCoord))});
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

namespace {

// Frames smaller than this are cleared on the calling thread.
constexpr int kParallelClearBytes = 1 << 18;

void clearPart(int part, int parts, void *) {
  const LFDrawState &d = ops->draw;
  const size_t row_bytes = size_t(d.frame_size) / size_t(d.view_height);
  for (int band = part; band * LF_ROW_BAND < d.view_height; band += parts) {
    const int r0 = band * LF_ROW_BAND;
    const int rows = d.view_height - r0 < LF_ROW_BAND ? d.view_height - r0 : LF_ROW_BAND;
    std::memset(d.frame + size_t(r0) * row_bytes, 0, size_t(rows) * row_bytes);
  }
}

} // namespace

void clearFrame() {
  LFDrawState &d = ops->draw;
  if (!d.frame)
    return;
  // Each thread clears the bands it draws next, so they are in its cache.
  const bool rows_known = d.view_height > 0 && d.frame_size % d.view_height == 0;
  if (d.frame_size < kParallelClearBytes || !rows_known || lfRenderThreads() <= 1) {
    std::memset(d.frame, 0, static_cast<size_t>(d.frame_size));
    return;
  }
  lfRunParts(lfRenderThreads(), clearPart, nullptr);
}

} // namespace lf
