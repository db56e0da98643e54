// The benchmarks' light fields and camera.
#include "bench/bench_fields.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <vector>

#include "lf/camera.h"
#include "lf/depth.h"
#include "lf/field.h"
#include "lf/filter.h"
#include "lf/focus.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/status.h"

namespace benchfields {

namespace {

// Builds or loads light fields into the library's current context, draws them from a fixed camera
// and measures the frames. The library asks getView for the camera and hands each finished frame
// to present, which keeps only its pointer for lastFrame and coveredPixels. The frame size is
// shared through g_width and g_height, so loadField or useBenchCamera has to run before the
// drawing functions. Loading a field starts from lfInit and so replaces what the context held.
int g_width = 384, g_height = 384;

void getView(double *mv, double *proj, int *x, int *y, int *w, int *h) {
  const double eye[3] = {0.3, 0.2, 2.1}, center[3] = {0, 0, 0};
  lfCameraModelMatrix(eye, center, mv);
  lfCameraProjection(30, proj);
  *x = *y = 0;
  *w = g_width;
  *h = g_height;
}
const uint8_t *g_frame = nullptr; // the last frame presented
void present(int, int, int, int, int, int, uint8_t *frame) { g_frame = frame; }
LFGraphicsCallbacks g_callbacks = {getView, present};

// Textured plane seen from the (u, v) grid: detail in s and t, a parallax shift with u
// and v, so that neighbouring samples differ along all four axes.
int texture(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int, void *) {
  int n[4];
  lfSlabSampleCounts(slab, n);
  const int ns = n[2], nt = n[3];
  const int du = pos->pos_u - n[0] / 2, dv = pos->pos_v - n[1] / 2;
  // Samples are stored s by s, three bytes each: with nt = 256, s = 1 and t = 2 start at byte 3 *
  // 258 = 774. One grid step in u or v shifts the pattern by two samples, so u = 9 of 16 has du =
  // 1 and x = s + 2.
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++) {
      const int x = s + 2 * du, y = t + 2 * dv;
      const uint32_t h = uint32_t(x * 73856093) ^ uint32_t(y * 19349663);
      uint8_t *p = out + 3 * (size_t(s) * nt + t);
      p[0] = uint8_t(x + ((x >> 4 ^ y >> 4) & 1) * 96);
      p[1] = uint8_t(y * 2 + (h >> 28));
      p[2] = uint8_t((x * y) >> 5);
    }
  return 1;
}

// Four corners of six numbers each; generateSlab turns the first and third, x and z. The uv plane
// lies at z = 1.2, between the bench camera and the st plane at z = 0.
const double kUV[24] = {-0.65, 0.65,  1.2, 1, 0, 0, 0.65,  0.65,  1.2, 1, 1, 0,
                        0.65,  -0.65, 1.2, 1, 1, 1, -0.65, -0.65, 1.2, 1, 0, 1};
const double kST[24] = {-0.56, 0.56,  0, 1, 0, 0, 0.56,  0.56,  0, 1, 1, 0,
                        0.56,  -0.56, 0, 1, 1, 1, -0.56, -0.56, 0, 1, 0, 1};

// Generates raw slab `index` of 16 x 16 x n x n samples, its planes turned by `angle`
// radians about the vertical axis.
void generateSlab(int index, int n, double angle) {
  LFGenerator g{texture, nullptr, nullptr};
  const double attrs[] = {257, 16, 16, 258, double(n), double(n), 259, 513, LF_ATTR_END};
  // The batch mask has only this slab's bit, so slabs generated earlier are left alone.
  lfBegin(1 << index, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs, &g);
  lfEnd();
  double uv[24], st[24];
  std::memcpy(uv, kUV, sizeof uv);
  std::memcpy(st, kST, sizeof st);
  const double c = std::cos(angle), s = std::sin(angle);
  for (double *q : {uv, st})
    for (int k = 0; k < 4; k++) {
      // Both old values are read before either is written, as each new one needs both. A quarter
      // turn takes the corner x = -0.65, z = 1.2 to x = 1.2, z = 0.65.
      const double x = q[6 * k], z = q[6 * k + 2];
      q[6 * k] = c * x + s * z;
      q[6 * k + 2] = -s * x + c * z;
    }
  lfBegin(1 << index, nullptr);
  lfSlabGeometry(LF_UV_PLANE, uv);
  lfSlabGeometry(LF_ST_PLANE, st);
  lfEnd();
}

// Replaces the raw slab's samples by a codebook of 1 x 1 x 2 x 2 tiles, 65536 codewords
// of them repeating over the slab: the slab's records rebuilt by hand, a quantised slab
// without the minutes a trained codebook of that size would take.
void quantise(LFSlab *slab) {
  // Expects a raw slab with three-byte samples and even ns and nt. The new buffers come from
  // malloc and calloc and pass to the slab's records, so nothing here frees them.
  LFShared *sh = slab->shared;
  const int tiles = sh->nu * sh->nv * (sh->ns / 2) * (sh->nt / 2);
  // The raw field of 16 x 16 x 256 x 256 samples has 4194304 tiles, so 32768 codewords are used
  // 128 times each, and every index fits in 16 bits.
  const int codes = std::min(tiles, 32768);
  uint8_t *codebook = static_cast<uint8_t *>(std::malloc(size_t(codes) * 12));
  uint16_t *idx = static_cast<uint16_t *>(std::malloc(size_t(tiles) * 2));
  for (int k = 0; k < tiles; k++) {
    idx[k] = uint16_t(k % codes);
    // A codeword is 12 bytes, four samples of three bytes, taken from the start of the old
    // samples; these can be freed only after this loop.
    if (k < codes)
      std::memcpy(codebook + size_t(k) * 12, slab->samples + size_t(k) * 12, 12);
  }
  std::free(slab->samples);
  slab->samples = reinterpret_cast<uint8_t *>(idx);
  slab->sample_size = 2;
  // calloc leaves the fields not set below at zero.
  LFVQ *q = static_cast<LFVQ *>(std::calloc(1, sizeof(LFVQ)));
  q->tiles = codes;
  q->sbits = q->tbits = 1;
  q->elem_bytes = 3;
  q->codebook = codebook;
  sh->vq = q;
  sh->bytes_per_sample = 2;
}

bool loadSample(const char *name) {
  const std::string path = samplePath(name);
  return !path.empty() && readField(path) == 0 && lfSlabCount() > 0;
}

} // namespace

std::string samplePath(const char *name) {
  char exe[PATH_MAX];
  // readlink adds no terminator, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return "";
  exe[n] = '\0';
  // Two steps up leave the bin folder: /b/bin/bench looks in /b/samples.
  const std::filesystem::path p =
      std::filesystem::path(exe).parent_path().parent_path() / "samples" / name;
  std::error_code error;
  // With the error code, a path that cannot be examined counts as absent instead of throwing.
  return std::filesystem::is_regular_file(p, error) ? p.string() : "";
}

const char *fieldName(Field f) {
  switch (f) {
  case Field::Raw: return "raw";
  case Field::VQ: return "vq";
  default: return "eight";
  }
}

void useBenchCamera(int width, int height) {
  g_width = width;
  g_height = height;
  lfSetGraphics(&g_callbacks);
}

bool loadField(Field f, int width, int height) {
  lfInit();
  std::fflush(stdout);
  switch (f) {
  case Field::Raw: generateSlab(0, 256, 0); break;
  case Field::VQ:
    if (!loadSample("app.lif")) {
      // The context is initialised again so that the substitute does not build on whatever an
      // unsuccessful read left there.
      lfInit();
      generateSlab(0, 256, 0);
      quantise(lfSlab(0));
    }
    break;
  case Field::Eight:
    if (!loadSample("app3.lif")) {
      lfInit();
      // Eight slabs at steps of 45 degrees form a full ring; each has 160 samples along s and t
      // instead of 256.
      for (int i = 0; i < 8; i++)
        generateSlab(i, 160, i * 3.1415926 / 4);
    }
    break;
  }
  if (lfSlabCount() == 0) {
    std::fprintf(stderr, "bench: no slab for the %s field\n", fieldName(f));
    return false;
  }
  // One draw prepares every slab (index tables, 4-byte samples) and sets up the frame.
  useBenchCamera(width, height);
  const double attrs[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfDraw(LF_METHOD_DRAW, attrs, nullptr);
  lfEnd();
  return g_frame != nullptr;
}

const uint8_t *lastFrame() { return g_frame; }

bool writeRawField(const std::string &path) {
  // This discards the slabs loaded before the call and leaves the raw field in their place.
  lfInit();
  generateSlab(0, 256, 0);
  const double attrs[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfWrite(LF_METHOD_WRITE_LIF, attrs, path.c_str());
  return lfEndStatus() == 0;
}

void drawFrame(int interp) {
  // Only the low two bits of interp count, so 5 draws as 1.
  const double attrs[] = {double(LF_INTERP), double(lfFilterInterpValue(interp & 3)), LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfDraw(LF_METHOD_DRAW, attrs, nullptr);
  lfEnd();
}

double uvstMilliseconds() {
  // Other load on the machine can only add time, so the minimum is the steadiest estimate. The
  // huge start value gives way to the first counted frame.
  double best = 1e300;
  for (int i = 0; i < 18; i++) {
    const auto start = std::chrono::steady_clock::now();
    drawFrame(3);
    const double t =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (i >= 3)
      best = std::min(best, t);
  }
  return best;
}

double coveredPixels(int interp) {
  // The arrays the kernels read: 4-byte samples of raw slabs, 4-byte codewords of VQ
  // slabs; each painted white for one frame, then given its bytes back. (The benchmark
  // writes into the library's own buffers: a frame of the same slabs, only white.)
  struct Saved {
    uint8_t *where;
    std::vector<uint8_t> kept;
  };
  std::vector<Saved> saved;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const LFSlab *slab = lfSlab(n);
    const bool vq = lfSlabKind(slab) == LF_SLAB_VQ;
    const uint8_t *buffer = vq ? lfSlabCodebook(slab) : lfSlabSamples(slab);
    if (!buffer)
      continue;
    const size_t bytes = vq ? size_t(lfSlabCodewords(slab)) * size_t(lfSlabCodewordBytes(slab))
                            : size_t(lfSlabSampleBytes(slab));
    uint8_t *where = const_cast<uint8_t *>(buffer);
    // Saving a shared buffer twice would record white bytes the second time, and the final loop
    // would then restore white over the real data.
    if (std::any_of(saved.begin(), saved.end(), [&](const Saved &s) { return s.where == where; }))
      continue; // a codebook that slabs share
    saved.push_back({where, std::vector<uint8_t>(buffer, buffer + bytes)});
    std::memset(where, 255, bytes);
  }
  drawFrame(interp);
  double covered = 0;
  for (size_t i = 0; i < size_t(g_width) * size_t(g_height); i++)
    covered += (g_frame[4 * i + 1] | g_frame[4 * i + 2] | g_frame[4 * i + 3]) != 0;
  for (const Saved &s : saved)
    std::memcpy(s.where, s.kept.data(), s.kept.size());
  return covered;
}

void drawFocusFrame(double focus, double aperture) {
  const double attrs[] = {double(LF_FOCUS), focus, double(LF_APERTURE), aperture, LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfDraw(LF_METHOD_DRAW_FOCUS, attrs, nullptr);
  lfEnd();
}

bool setEstimatedDepth(Field field) {
  // The cache is keyed by the kind of field alone, so the caller must have that same field loaded:
  // the stored disparities are applied to whatever slabs are current.
  static std::map<int, std::vector<std::vector<float>>> made;
  auto it = made.find(int(field));
  if (it == made.end()) {
    std::vector<std::vector<float>> slabs;
    LFDepthOptions options;
    // A failed estimate stores an empty list, so later calls for this field return false without
    // trying again.
    if (lfEstimateDepth(LF_ALL_SLABS, &options) == 0)
      for (int n = 0; n < LF_MAX_SLABS; n++) {
        std::vector<float> disparity;
        if (const LFSlab *slab = lfSlab(n); lfSlabDepth(slab)) {
          int count[4];
          lfSlabSampleCounts(slab, count);
          disparity.resize(size_t(count[0]) * count[1] * count[2] * count[3]);
          lfSlabDisparities(slab, disparity.data());
        }
        // Slabs without depth add an empty entry, which keeps positions in the list equal to slab
        // numbers.
        slabs.push_back(std::move(disparity));
      }
    it = made.emplace(int(field), std::move(slabs)).first;
  }
  const std::vector<std::vector<float>> &depth = it->second;
  size_t set = 0;
  for (int n = 0; n < LF_MAX_SLABS && size_t(n) < depth.size(); n++) {
    LFSlab *slab = lfSlab(n);
    if (slab && !depth[size_t(n)].empty()) {
      if (lfSetDepth(slab, depth[size_t(n)].data(), nullptr) != 0)
        return false;
      set++;
    }
  }
  // One slab given depth is enough for success; slabs without an estimate are passed over.
  return set > 0;
}

int readField(const std::string &path) {
  // No lfInit here: the caller chooses the context's state before reading.
  const double attrs[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfRead(LF_METHOD_READ_LIF, attrs, path.c_str());
  return lfEndStatus();
}

} // namespace benchfields
