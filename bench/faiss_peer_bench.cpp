// The peer: FAISS k-means (its default 25 iterations) and exact nearest-codeword
// encoding with a flat L2 index, at the same codebook sizes on the same tiles and
// training sample as our vector quantiser (vq_bench.cpp). Built only when FAISS is
// installed.
#include <benchmark/benchmark.h>

#include <faiss/Clustering.h>
#include <faiss/IndexFlat.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/vq_fields.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_FaissKMeans(benchmark::State &state) {
  vqbench::Tiles *f = vqbench::field(int(state.range(0)));
  if (!f) {
    state.SkipWithError("camera-grid photographs not found");
    return;
  }
  const int k = int(state.range(1));
  const int d = vqbench::kDim;
  const std::vector<uint8_t> &train = vqbench::trainFor(*f, k);
  const int64_t nt = int64_t(train.size() / d), n = f->count();
  std::vector<float> xt(train.begin(), train.end()), xa(f->all.begin(), f->all.end());
  double train_s = 0, encode_s = 0, psnr = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    faiss::ClusteringParameters cp; // niter 25, 256 training points per centroid at most
    cp.seed = 1234;
    faiss::Clustering clus(d, k, cp);
    faiss::IndexFlatL2 index(d);
    clus.train(nt, xt.data(), index);
    const auto t1 = Clock::now();
    std::vector<float> dist(n);
    std::vector<faiss::Index::idx_t> label(n);
    index.search(n, xa.data(), 1, dist.data(), label.data());
    const auto t2 = Clock::now();
    train_s += std::chrono::duration<double>(t1 - t0).count();
    encode_s += std::chrono::duration<double>(t2 - t1).count();
    // Codewords rounded to bytes, as a stored codebook would hold them.
    std::vector<uint8_t> decoded(f->all.size());
    for (int64_t i = 0; i < n; i++)
      for (int j = 0; j < d; j++) {
        const float c = clus.centroids[size_t(label[i]) * d + j];
        decoded[size_t(i) * d + j] = uint8_t(std::lround(std::fmin(255.0f, std::fmax(0.0f, c))));
      }
    psnr = vqbench::psnr(f->all, decoded);
  }
  const double it = double(state.iterations());
  state.counters["train_tiles"] = double(nt);
  state.counters["train_s"] = train_s / it;
  state.counters["encode_s"] = encode_s / it;
  state.counters["train_tiles_per_s"] = double(nt) * it / train_s;
  state.counters["encode_tiles_per_s"] = double(n) * it / encode_s;
  state.counters["psnr_db"] = psnr;
  state.SetLabel(f->name);
}

BENCHMARK(BM_FaissKMeans)->Apply([](benchmark::internal::Benchmark *b) {
  for (int field : {0, 1})
    for (int k : {1024, 4096, 16384})
      b->Args({field, k});
  b->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
});

} // namespace
