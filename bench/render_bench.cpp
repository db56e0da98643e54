// Renderer speed: whole frames of a 16 x 16 x 64 x 64 slab at the viewer's frame sizes
// (384 x 384 while dragging, 768 x 768 refined), for each filter, raw and quantised.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "lf/context.h"
#include "lf/lf.h"
#include "lf/render/camera.h"
#include "lf/render/draw_op.h"
#include "lf/render/draw_state.h"

namespace {

int gradient(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int, void *) {
  const LFShared *sh = slab->shared;
  for (int s = 0; s < sh->ns; s++)
    for (int t = 0; t < sh->nt; t++) {
      uint8_t *p = out + 3 * (s * sh->nt + t);
      p[0] = uint8_t(s * 4 + pos->pos_u);
      p[1] = uint8_t(t * 4 + pos->pos_v);
      p[2] = uint8_t((s ^ t) * 8);
    }
  return 1;
}

void getView(double *mv, double *proj, int *x, int *y, int *w, int *h) {
  const double eye[3] = {0.3, 0.2, 2.1}, center[3] = {0, 0, 0};
  lfCameraModelMatrix(eye, center, mv);
  lfCameraProjection(30, proj);
  *x = *y = 0;
  *w = *h = 384;
}
void present(int, int, int, int, int, int, uint8_t *) {}
LFGraphicsCallbacks callbacks = {getView, present};

// A prepared slab; vq replaces its samples by a codebook of 1 x 1 x 2 x 2 tiles.
LFSlab *makeSlab(bool vq) {
  lfInit();
  LFGenerator g{gradient, nullptr, nullptr};
  const double attrs[] = {257, 16, 16, 258, 64, 64, 259, 513, LF_ATTR_END};
  lfBegin(1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs, &g);
  lfEnd();
  const double uv[24] = {-1, -1, 1, 1, 0, 0, 1,  -1, 1, 1, 1, 0,
                         1,  1,  1, 1, 1, 1, -1, 1,  1, 1, 0, 1};
  const double st[24] = {-0.8, -0.8, 0, 1, 0, 0, 0.8,  -0.8, 0, 1, 1, 0,
                         0.8,  0.8,  0, 1, 1, 1, -0.8, 0.8,  0, 1, 0, 1};
  lfBegin(1, nullptr);
  lfSlabGeometry(LF_UV_PLANE, uv);
  lfSlabGeometry(LF_ST_PLANE, st);
  LFSlab *slab = ops->slabs[0];
  if (vq) {
    LFShared *sh = slab->shared;
    const int tiles = 16 * 16 * 32 * 32;
    uint8_t *codebook = static_cast<uint8_t *>(std::malloc(size_t(tiles) * 4 * 3));
    uint16_t *idx = static_cast<uint16_t *>(std::malloc(size_t(tiles) * 2));
    for (int k = 0; k < tiles; k++) {
      idx[k] = uint16_t(k % 65536);
      std::memcpy(codebook + size_t(k % 65536) * 12, slab->samples + size_t(k) * 12, 12);
    }
    std::free(slab->samples);
    slab->samples = reinterpret_cast<uint8_t *>(idx);
    slab->sample_size = 2;
    LFVQ *q = static_cast<LFVQ *>(std::calloc(1, sizeof(LFVQ)));
    q->tiles = 65536;
    q->sbits = q->tbits = 1;
    q->elem_bytes = 3;
    q->codebook = codebook;
    sh->vq = q;
    sh->bytes_per_sample = 2;
  }
  lfSetGraphics(&callbacks);
  std::fflush(stdout);
  LFStage stage{};
  const double end[] = {LF_ATTR_END};
  stage.attrs = const_cast<double *>(end);
  lfDrawSetup(ops, &stage);
  return slab;
}

void BM_Frame(benchmark::State &state) {
  const int size = int(state.range(0));
  LFSlab *slab = makeSlab(state.range(2) != 0);
  setupFrame(0, 0, size, size);
  ops->draw.interp = int(state.range(1));
  for (auto _ : state) {
    clearFrame();
    renderSlab(slab);
    benchmark::DoNotOptimize(ops->draw.frame[size * size * 2 + 1]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(size) * size);
  state.SetLabel(state.range(2) ? "vq" : "raw");
}

BENCHMARK(BM_Frame)
    ->ArgsProduct({{384, 768}, {0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"size", "interp", "vq"})
    ->Unit(benchmark::kMillisecond);

} // namespace
