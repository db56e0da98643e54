// Training and encoding throughput of our vector quantiser, and the PSNR it reaches, at
// 1024, 4096 and 16384 codewords on a synthetic field and the camera-grid photographs.
//
// Arguments: field (0 synthetic, 1 knights), codewords. Counters: tiles per second of
// training (training tiles) and of encoding (all tiles), and the PSNR of the field.
// LUMAREL_VQ_THREADS sets our thread count (default: the library's count, the CPUs this process may
// run on), to match the peer's OMP_NUM_THREADS.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "bench/vq_fields.h"
#include "lf/vq.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void runOurs(benchmark::State &state, int exact) {
  vqbench::Tiles *f = vqbench::field(int(state.range(0)));
  if (!f) {
    state.SkipWithError("camera-grid photographs not found");
    return;
  }
  const int wanted = int(state.range(1));
  LFVQOptions o = lfVQGetOptions();
  o.exact_search = exact;
  if (const char *threads = std::getenv("LUMAREL_VQ_THREADS")) // match OMP_NUM_THREADS
    o.threads = std::atoi(threads);
  if (const char *beam = std::getenv("LUMAREL_VQ_BEAM")) // the search's width (default 16)
    o.beam = std::max(1, std::atoi(beam));
  lfVQSetOptions(o);
  const std::vector<uint8_t> &train = vqbench::trainFor(*f, wanted);
  const int64_t n = f->count();
  double train_s = 0, encode_s = 0, psnr = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    int tiles = 0;
    void *tree = lfVQTrain(train.data(), train.size(), 1, wanted, vqbench::kDim, &tiles);
    const auto t1 = Clock::now();
    std::vector<uint16_t> idx(n);
    const int desc[8] = {2, 2, 2, 2, int(n), 1, 1, 1};
    int bits = 0;
    lfVQEncode(tree, f->all.data(), 8, desc, 3, 1, 16, reinterpret_cast<uint8_t *>(idx.data()),
               &bits);
    const auto t2 = Clock::now();
    train_s += seconds(t0, t1);
    encode_s += seconds(t1, t2);
    const uint8_t *words = lfVQCodewords(tree);
    std::vector<uint8_t> decoded(f->all.size());
    for (int64_t i = 0; i < n; i++)
      std::memcpy(&decoded[i * vqbench::kDim], words + size_t(idx[i]) * vqbench::kDim,
                  vqbench::kDim);
    psnr = vqbench::psnr(f->all, decoded);
    lfVQFreeTree(tree);
  }
  const double it = double(state.iterations());
  state.counters["train_tiles"] = double(train.size() / vqbench::kDim);
  state.counters["train_s"] = train_s / it;
  state.counters["encode_s"] = encode_s / it;
  state.counters["train_tiles_per_s"] = double(train.size() / vqbench::kDim) * it / train_s;
  state.counters["encode_tiles_per_s"] = double(n) * it / encode_s;
  state.counters["psnr_db"] = psnr;
  state.SetLabel(f->name);
}

void BM_VQTree(benchmark::State &state) { runOurs(state, 0); }
void BM_VQTreeExactEncode(benchmark::State &state) { runOurs(state, 1); }

void sizes(benchmark::internal::Benchmark *b) {
  for (int field : {0, 1})
    for (int k : {1024, 4096, 16384})
      b->Args({field, k});
  b->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
}

BENCHMARK(BM_VQTree)->Apply(sizes);
BENCHMARK(BM_VQTreeExactEncode)->Apply([](benchmark::internal::Benchmark *b) {
  for (int field : {0, 1})
    b->Args({field, 1024});
  b->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
});

} // namespace
