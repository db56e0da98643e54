// pixman's bilinear scaling 384 x 384 -> 768 x 768 (a8r8g8b8, PIXMAN_OP_SRC), the
// reference for the cost of a 4-tap filter per output pixel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/pixman_peer.h"

#ifdef LUMAREL_BENCH_PIXMAN
#include <pixman.h>

namespace {

constexpr int kSrc = 384, kDst = 768;

// The pixman images wrap the vectors' storage without copying it, so the vectors must not
// reallocate while the images exist.
struct Scaler {
  std::vector<uint32_t> src, dst;
  pixman_image_t *src_image = nullptr, *dst_image = nullptr;

  Scaler() : src(size_t(kSrc) * kSrc), dst(size_t(kDst) * kDst) {
    for (int y = 0; y < kSrc; y++)
      for (int x = 0; x < kSrc; x++)
        src[size_t(y) * kSrc + x] = 0xff000000u | uint32_t((x * 3) & 255) << 16 |
                                    uint32_t((y * 5) & 255) << 8 | uint32_t((x ^ y) & 255);
    src_image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSrc, kSrc, src.data(), kSrc * 4);
    dst_image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kDst, kDst, dst.data(), kDst * 4);
    pixman_transform_t t;
    // The transform maps destination to source coordinates, so doubling the size takes a scale of
    // 384 / 768 = 0.5.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kSrc) / kDst),
                                pixman_double_to_fixed(double(kSrc) / kDst));
    pixman_image_set_transform(src_image, &t);
    pixman_image_set_filter(src_image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Destination column 767 has its centre at 767.5 * 0.5 = 383.75 in the source, so its
    // right-hand tap falls on column 384, outside the image; padding repeats the edge pixel there
    // instead of blending in transparency.
    pixman_image_set_repeat(src_image, PIXMAN_REPEAT_PAD);
  }
  ~Scaler() {
    pixman_image_unref(src_image);
    pixman_image_unref(dst_image);
  }
  void run() {
    // With the SRC operator and no mask, each run overwrites the whole destination, so no frame
    // depends on the one before.
    pixman_image_composite32(PIXMAN_OP_SRC, src_image, nullptr, dst_image, 0, 0, 0, 0, 0, 0, kDst,
                             kDst);
  }
};

void BM_PixmanBilinear(benchmark::State &state) {
  Scaler scaler;
  for (auto _ : state) {
    scaler.run();
    benchmark::DoNotOptimize(scaler.dst.data());
  }
  const double pixels = double(kDst) * kDst;
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mpx/s"] =
      benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
  state.counters["ns/px"] = pixmanBilinearNsPerPixel();
}
BENCHMARK(BM_PixmanBilinear)->Unit(benchmark::kMillisecond);

} // namespace

double pixmanBilinearNsPerPixel() {
  static const double ns = [] {
    Scaler scaler;
    // An untimed frame first, so that first-use costs stay out of the rounds.
    scaler.run();
    // The best of several quarter-second rounds, as steady as the machine allows.
    double best = 0;
    for (int round = 0; round < 3; round++) {
      const auto start = std::chrono::steady_clock::now();
      int frames = 0;
      double elapsed = 0;
      do {
        scaler.run();
        frames++;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      } while (elapsed < 0.08);
      // For example, 100 frames in 0.08 s give 8e7 / (100 * 589824), about 1.36 ns per pixel.
      const double per = elapsed * 1e9 / (double(frames) * kDst * kDst);
      if (best == 0 || per < best)
        best = per;
    }
    return best;
  }();
  return ns;
}

#else

// Zero makes BM_Draw leave out its x_pixman counter.
double pixmanBilinearNsPerPixel() { return 0; }

#endif
