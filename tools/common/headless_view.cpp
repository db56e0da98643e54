// Headless draw batches for the tools.
#include "tools/common/headless_view.h"

#include <cstdio>
#include <cstring>

#include "lf/draw.h"
#include "lf/lf.h"

// The vector is sized from the view before drawing, since lfRenderView gets its data pointer and
// size. A failed draw empties it, so no partial picture is left behind the non-zero status.
int headlessRender(const HeadlessView &view, std::vector<uint8_t> *frame) {
  // lfRenderView writes every byte of the frame: no need to clear it first.
  frame->resize(lfViewFrameBytes(&view));
  const int status = lfRenderView(&view, frame->data(), frame->size());
  if (status)
    frame->clear();
  return status;
}

std::vector<uint8_t> frameToRGB(const std::vector<uint8_t> &frame, int width, int height) {
  // The buffer starts as zeros, so a frame that is too short, such as the empty one after a failed
  // headlessRender, gives a black image of full size.
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  if (frame.size() >= size_t(width) * size_t(height) * LF_PIXEL_BYTES)
    lfFrameToRGB(frame.data(), width, height, rgb.data(), 3 * width, LF_RGB_TOP_DOWN);
  return rgb;
}

std::string numberedPath(const std::string &path, int i) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%03d", i);
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot in a folder name or at the start of the file name begins no extension: "out.d/view"
  // becomes "out.d/view-007".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}
