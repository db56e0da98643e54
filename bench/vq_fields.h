// Tiles of the light fields that the vector-quantisation benchmarks compress: a
// synthetic field and the real camera-grid photographs, cut into 2 x 2 x 2 x 2 tiles of
// RGB samples in codeword order, plus the training sample and the PSNR helper shared
// by our benchmark and the peer's.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef LUMAREL_BENCH_IMAGES
#include "image/image_read.h"
#endif

namespace vqbench {

constexpr int kTile = 2;                                // samples per tile side
constexpr int kDim = kTile * kTile * kTile * kTile * 3; // bytes per tile

struct Tiles {
  std::string name;
  std::vector<uint8_t> all;   // every tile of the field, kDim bytes each
  std::vector<uint8_t> train; // the training sample
  int64_t count() const { return int64_t(all.size() / kDim); }
  bool empty() const { return all.empty(); }
};

// Cuts a field of nu x nv x ns x nt RGB samples ((u, v, s, t) order) into tiles.
inline std::vector<uint8_t> cutTiles(const std::vector<uint8_t> &f, int nu, int nv, int ns,
                                     int nt) {
  std::vector<uint8_t> out;
  out.reserve(f.size());
  for (int u0 = 0; u0 < nu; u0 += kTile)
    for (int v0 = 0; v0 < nv; v0 += kTile)
      for (int s0 = 0; s0 < ns; s0 += kTile)
        for (int t0 = 0; t0 < nt; t0 += kTile)
          for (int u = u0; u < u0 + kTile; u++)
            for (int v = v0; v < v0 + kTile; v++)
              for (int s = s0; s < s0 + kTile; s++)
                for (int t = t0; t < t0 + kTile; t++) {
                  const uint8_t *p = &f[((((size_t(u) * nv + v) * ns + s) * nt) + t) * 3];
                  out.insert(out.end(), p, p + 3);
                }
  return out;
}

// The training sample: whole blocks of tiles (as the sampling pass takes whole u-v
// blocks), every k-th block so that it holds about `wanted` tiles.
inline std::vector<uint8_t> trainingSample(const std::vector<uint8_t> &all, int64_t block_tiles,
                                           int64_t wanted) {
  const int64_t count = int64_t(all.size() / kDim);
  const int64_t blocks = std::max<int64_t>(1, count / block_tiles);
  const int64_t step = std::max<int64_t>(1, blocks * block_tiles / std::max<int64_t>(wanted, 1));
  std::vector<uint8_t> out;
  for (int64_t b = 0; b < blocks; b += step)
    out.insert(out.end(), all.begin() + b * block_tiles * kDim,
               all.begin() + (b + 1) * block_tiles * kDim);
  return out;
}

// A synthetic field: smooth colour gradients with a moving edge and sensor noise.
inline Tiles syntheticField(int nu = 8, int nv = 8, int ns = 256, int nt = 256) {
  std::vector<uint8_t> f(size_t(nu) * nv * ns * nt * 3);
  uint32_t state = 12345;
  auto noise = [&]() {
    state = state * 1664525u + 1013904223u;
    return int((state >> 24) % 9) - 4;
  };
  size_t i = 0;
  for (int u = 0; u < nu; u++)
    for (int v = 0; v < nv; v++)
      for (int s = 0; s < ns; s++)
        for (int t = 0; t < nt; t++) {
          const double x = t + 0.7 * u, y = s + 0.7 * v;
          const bool inside = (x - 128) * (x - 128) + (y - 128) * (y - 128) < 70 * 70;
          const int c[3] = {int(128 + 100 * std::sin(x * 0.031) * std::cos(y * 0.017)),
                            inside ? 200 - s / 3 : 40 + t / 4,
                            int(60 + 0.5 * ((x * 3 + y * 2) / 5))};
          for (int k = 0; k < 3; k++)
            f[i++] = uint8_t(std::clamp(c[k] + noise(), 0, 255));
        }
  return {"synthetic", cutTiles(f, nu, nv, ns, nt), {}};
}

// The camera-grid photographs: the first 16 x 16 views (u row, v column) of
// `dir`; empty when the images cannot be read.
inline Tiles knightsField(const std::string &dir) {
  Tiles tiles;
  tiles.name = "knights";
#ifdef LUMAREL_BENCH_IMAGES
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".jpg")
      names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  if (names.size() < 17 * 17)
    return tiles;
  const int n = 16;
  int ns = 0, nt = 0;
  std::vector<uint8_t> f;
  for (int u = 0; u < n; u++)
    for (int v = 0; v < n; v++) {
      Image img;
      std::string err;
      if (!imageRead(names[size_t(u) * 17 + v], &img, &err))
        return tiles;
      if (f.empty()) {
        ns = img.height & ~1;
        nt = img.width & ~1;
        f.resize(size_t(n) * n * ns * nt * 3);
      }
      for (int s = 0; s < ns; s++) // s counts rows from the bottom
        std::copy_n(&img.rgb[(size_t(img.height - 1 - s) * img.width) * 3], size_t(nt) * 3,
                    &f[(((size_t(u) * n + v) * ns + s) * nt) * 3]);
    }
  tiles.all = cutTiles(f, n, n, ns, nt);
#else
  (void)dir;
#endif
  return tiles;
}

// PSNR of the encoded tiles (peak 255, error over every byte).
inline double psnr(const std::vector<uint8_t> &all, const std::vector<uint8_t> &decoded) {
  double e = 0;
  for (size_t i = 0; i < all.size(); i++) {
    const double d = double(all[i]) - decoded[i];
    e += d * d;
  }
  const double mse = e / double(all.size());
  return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// Training tiles per codeword that both trainers get.
constexpr int64_t kTrainPerCodeword = 64;

// The two fields with the training sample for K codewords (blocks of 2 x 2 slices).
inline std::vector<Tiles *> fields() {
  static Tiles synthetic = syntheticField();
#ifdef LUMAREL_SHARED_DATA_DIR
  static Tiles knights = knightsField(std::string(LUMAREL_SHARED_DATA_DIR) + "/knights");
#else
  static Tiles knights;
#endif
  std::vector<Tiles *> out{&synthetic};
  if (!knights.empty())
    out.push_back(&knights);
  return out;
}

inline Tiles *field(int which) {
  std::vector<Tiles *> f = fields();
  return which < int(f.size()) ? f[which] : nullptr;
}

// Tiles per u-v block of both fields: 2 x 2 slices of 256 x 256 samples.
inline int64_t blockTiles(const Tiles &) { return 128 * 128; }

inline const std::vector<uint8_t> &trainFor(Tiles &t, int64_t codewords) {
  t.train = trainingSample(t.all, blockTiles(t), kTrainPerCodeword * codewords);
  return t.train;
}

} // namespace vqbench
