// Load time of a raw and a vector-quantised LIF file against reading the same bytes, the
// file in the page cache for all: "read bytes" reads it through one reused 1 MiB
// buffer as `cat FILE >/dev/null` does; "read into memory" reads it into a fresh buffer
// of the file's size, the least any loader does (its pages are faulted in anew).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_fields.h"
#include "lf/container.h"
#include "lf/depth.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"

namespace {

// The benchmark's files: the VQ sample app.lif (else none) and a raw 16 x 16 x 256 x 256
// field written once into the temporary folder.
std::string benchFile(int kind) {
  if (kind == 1)
    return benchfields::samplePath("app.lif");
  static const std::string raw = [] {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("lumarel-bench-raw-" + std::to_string(getpid()) + ".lif"))
                                 .string();
    if (!benchfields::writeRawField(path))
      return std::string();
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove(benchFile(0), error);
    });
    return path;
  }();
  return raw;
}

void readBytes(const std::string &path, std::vector<char> &buffer) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return;
  while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
  }
  std::fclose(f);
}

void BM_LoadFile(benchmark::State &state) {
  const std::string path = benchFile(int(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("no file (make samples builds app.lif)");
    return;
  }
  const double bytes = double(std::filesystem::file_size(path));
  std::vector<char> buffer(1 << 20);
  readBytes(path, buffer);
  for (auto _ : state) {
    if (state.range(1) == 0) {
      readBytes(path, buffer);
    } else if (state.range(1) == 2) {
      char *whole = static_cast<char *>(std::malloc(size_t(bytes)));
      std::FILE *f = std::fopen(path.c_str(), "rb");
      if (f) {
        benchmark::DoNotOptimize(std::fread(whole, 1, size_t(bytes), f));
        std::fclose(f);
      }
      benchmark::DoNotOptimize(whole);
      std::free(whole);
    } else {
      lfInit();
      if (benchfields::readField(path) != 0) {
        state.SkipWithError("cannot load the file");
        break;
      }
    }
    benchmark::ClobberMemory();
  }
  lfInit();
  state.SetBytesProcessed(int64_t(double(state.iterations()) * bytes));
  const char *const modes[] = {"read bytes", "load", "read into memory"};
  state.SetLabel(std::string(state.range(0) ? "vq " : "raw ") + modes[state.range(1)]);
}
BENCHMARK(BM_LoadFile)
    ->ArgsProduct({{0, 1}, {0, 2, 1}})
    ->ArgNames({"vq", "load"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a compressed file costs at load on one core: the dragon sample as make samples
// makes it, plain (app.lif, colour only), as .lif.zst of the colour alone (written once
// into the temporary folder), and as the site's app.lif.zst (colour and its packed exact
// depth), read with depth and with depth reading off (so the depth's decoding shows apart).
std::string colourZstd() {
  static const std::string path = [] {
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("lumarel-bench-colour-" + std::to_string(getpid()) + ".lif.zst"))
                                .string();
    lfInit();
    if (benchfields::readField(benchfields::samplePath("app.lif")) != 0)
      return std::string();
    const double end[] = {LF_ATTR_END};
    lfBegin(LF_ALL_SLABS, nullptr);
    lfWriteFile(end, out.c_str());
    if (lfEndStatus() != 0)
      return std::string();
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove(colourZstd(), error);
    });
    return out;
  }();
  return path;
}

void BM_LoadCompressed(benchmark::State &state) {
  const int kind = int(state.range(0));
  const std::string path = kind == 0   ? benchfields::samplePath("app.lif")
                           : kind == 1 ? colourZstd()
                                       : benchfields::samplePath("app.lif.zst");
  if (path.empty() || !std::filesystem::exists(path)) {
    state.SkipWithError("no file (make samples builds app.lif and app.lif.zst)");
    return;
  }
  const int depth_was = lfSetDepthReading(kind != 3);
  for (auto _ : state) {
    lfInit();
    if (lfLoadFile(path.c_str()) != 0) {
      state.SkipWithError("cannot load the file");
      break;
    }
    benchmark::ClobberMemory();
  }
  lfSetDepthReading(depth_was);
  lfInit();
  const double bytes = double(std::filesystem::file_size(path));
  state.counters["file_MB"] = bytes / 1e6;
  const char *const labels[] = {"app.lif (VQ, colour)", "colour .lif.zst",
                                "app.lif.zst (colour + packed depth)",
                                "app.lif.zst, depth reading off"};
  state.SetLabel(labels[kind]);
}
BENCHMARK(BM_LoadCompressed)
    ->DenseRange(0, 3)
    ->ArgNames({"file"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
