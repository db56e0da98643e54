// A whole load of a LIF file through the read operator, raw and vector-quantised slabs
// alike, followed by a draw of what loaded with every filter from the starting camera.
// A load either succeeds or reports its failure with status 1; it never ends the process.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "lf/io/load_file.h"
#include "lf/lf.h"
#include "lf/render/camera.h"

namespace {

constexpr int FRAME_SIDE = 24;
int frames = 0;

void getView(double *model_view, double *projection, int *x, int *y, int *width, int *height) {
  *x = *y = 0;
  *width = *height = FRAME_SIDE;
  lfCameraModelMatrix(LF_START_OBSERVER, LF_START_CENTER, model_view);
  lfCameraProjection(LF_START_FOV, projection);
}

void presentFrame(int, int, int width, int height, int, int, uint8_t *frame) {
  fuzz::require(frame && width == FRAME_SIDE && height == FRAME_SIDE, "frame as asked");
  volatile uint8_t sink = 0;
  for (int i = 0; i < width * height * 4; i++) // every pixel readable
    sink = sink ^ frame[i];
  frames++;
}

LFGraphicsCallbacks callbacks = {getView, presentFrame};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::inputFile(data, size, "input.lif");
  lfInit();
  lfSetGraphics(&callbacks);
  lfSetExitOnFailure(0);
  const int status = lfLoadPlainFile(path.c_str());
  fuzz::require(status == 0 || status == 1, "load status 0 or 1");
  if (status == 0) {
    plane_view = size % 2 == 1;
    const int filters[] = {LF_INTERP_NONE, LF_INTERP_ST, LF_INTERP_UV, LF_INTERP_UVST};
    for (int filter : filters) {
      const double attrs[] = {double(LF_INTERP), double(filter), LF_ATTR_END};
      frames = 0;
      lfBegin(LF_ALL_SLABS, nullptr);
      lfDraw(LF_METHOD_DRAW, attrs, nullptr);
      lfEnd();
      fuzz::require(lfStatus() == 0, "a loaded light field draws");
      fuzz::require(frames <= 1, "at most one frame per draw");
    }
    plane_view = false;
  }
  lfSetExitOnFailure(1);
  return 0;
}
