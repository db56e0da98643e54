// A whole load of a LIF file through the read operator, raw and vector-quantised slabs
// alike, followed by a draw of what loaded with every filter from the starting camera.
// A load either succeeds or reports its failure with status 1; it never ends the process,
// and what it keeps allocated stays within twice the file's size plus a fixed allowance
// for the context's records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "lf/camera.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"

namespace {

constexpr int FRAME_SIDE = 24;
// Heap bytes of a loaded context beyond its samples, indices and codewords: slab,
// description and codebook records, the operator queue.
constexpr size_t RECORD_ALLOWANCE = 64 * 1024;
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

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // One drawing thread: waking a pool for frames of a few rows would cost more than the
  // draw, and the frames are the same for every thread count.
  setenv("LUMAREL_THREADS", "1", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz::startsZstd(data, size))
    return 0;
  const std::string path = fuzz::inputFile(data, size, "input.lif");
  lfInit();
  lfSetGraphics(&callbacks);
  LFKeepGoing keep_going;
  const size_t before = LUMAREL_HEAP_BYTES();
  const double end[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfRead(LF_METHOD_READ_LIF, end, path.c_str());
  const int status = lfEndStatus();
  fuzz::require(status == 0 || status == 1, "load status 0 or 1");
  const size_t after = LUMAREL_HEAP_BYTES();
  fuzz::require(after <= before + 2 * size + RECORD_ALLOWANCE,
                "a loaded light field takes at most twice the file's size");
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
  return 0;
}
