// Depth segments on a sound slab: the input is the text of one or more segments after
// their first "bgnsegment " ("depth 0 ..." or "packed_depth 0 ..."), then a NUL, then the
// bytes behind the slab's samples in the data region. They are placed into a fixed header of one
// raw slab of 2 x 2 x 4 x 3 RGB samples and loaded from memory. A load succeeds or fails with
// status 1; a depth that loads fits its slab, is finite and within LF_MAX_DISPARITY, and draws.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lf/camera.h"
#include "lf/depth.h"
#include "lf/field.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"

namespace {

constexpr int kSamples = 2 * 2 * 4 * 3;
constexpr int kSlabBytes = kSamples * 3;

const char kHeader[] = "LIF1.0\n"
                       "datasize 0\n"
                       "bgnlightfield 1\n"
                       "  bgnsegment slab 0\n"
                       "    compression none\n"
                       "    format rgb\n"
                       "    bgnchannel rgb\n"
                       "      type int8x3\n"
                       "      offset 0\n"
                       "      size 144\n"
                       "    endchannel\n"
                       "    samples_uv 2 2\n"
                       "    samples_st 4 3\n"
                       "    geometry_uv -1 -1 1 1 0 0  1 -1 1 1 1 0  1 1 1 1 1 1  -1 1 1 1 0 1\n"
                       "    geometry_st -0.5 -0.5 0 1 0 0  0.5 -0.5 0 1 1 0  0.5 0.5 0 1 1 1  "
                       "-0.5 0.5 0 1 0 1\n"
                       "  endsegment\n"
                       "  bgnsegment ";

void getView(double *model_view, double *projection, int *x, int *y, int *width, int *height) {
  *x = *y = 0;
  *width = *height = 16;
  lfCameraModelMatrix(LF_START_OBSERVER, LF_START_CENTER, model_view);
  lfCameraProjection(LF_START_FOV, projection);
}

void presentFrame(int, int, int, int, int, int, uint8_t *) {}

LFGraphicsCallbacks callbacks = {getView, presentFrame};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  const size_t text_size = nul ? size_t(nul - data) : size;
  std::string file = kHeader;
  file.append(reinterpret_cast<const char *>(data), text_size);
  file += "\nendlightfield\n";
  file += '\0';
  for (int i = 0; i < kSlabBytes; i++)
    file += char(i * 7);
  if (nul)
    file.append(reinterpret_cast<const char *>(nul + 1), size - text_size - 1);

  lfInit();
  lfSetGraphics(&callbacks);
  LFKeepGoing keep_going;
  const LFQuietErrors quiet;
  const LFKeepWarnings warnings;
  const int status = lfLoadMemory(file.data(), file.size(), "depth.lif");
  fuzz::require(status == 0 || status == 1, "load status 0 or 1");
  if (status != 0)
    return 0;
  // The input may itself begin slab segments ("slab 0 ...", as the header's own segments
  // may), so any slab may be there or not: each depth belongs to a slab that is, and fits it.
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const LFSlab *slab = lfSlab(n);
    const LFDepth *d = slab ? lfSlabDepth(slab) : nullptr;
    if (!d)
      continue;
    int count[4];
    fuzz::require(lfSlabSampleCounts(slab, count), "a slab with depth has samples");
    fuzz::require(d->nu == count[0] && d->nv == count[1] && d->ns == count[2] && d->nt == count[3],
                  "depth fits its slab");
    fuzz::require(std::isfinite(d->scale) && d->scale > 0 && std::isfinite(d->offset),
                  "finite fixed point");
    const int64_t samples = int64_t(count[0]) * count[1] * count[2] * count[3];
    for (int64_t i = 0; i < samples && i < (1 << 16); i++)
      fuzz::require(std::fabs(lfDepthAt(d, i)) <= LF_MAX_DISPARITY, "disparity within range");
  }
  const double attrs[] = {double(LF_INTERP), double(LF_INTERP_UVST), LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfDraw(LF_METHOD_DRAW, attrs, nullptr);
  lfEnd();
  fuzz::require(lfStatus() == 0, "a loaded light field draws");
  return 0;
}
