// lumarel-bench: Google Benchmark's main, and, when the run measured the performance table
// (BM_Table), the table: one column per instruction-set level this CPU runs, each
// cell the lowest multiple measured, the CPU named as /proc/cpuinfo names it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "bench/table.h"
#include "lf/draw.h"

namespace {

// "model name (family F, model M)" of the first processor in /proc/cpuinfo.
std::string cpuName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line, name = "unknown CPU", family = "?", model = "?";
  auto value = [](const std::string &l) {
    const size_t colon = l.find(':');
    return colon == std::string::npos ? std::string()
                                      : l.substr(l.find_first_not_of(" \t", colon + 1));
  };
  bool seen_name = false, seen_family = false, seen_model = false;
  while (std::getline(in, line)) {
    if (!seen_name && line.rfind("model name", 0) == 0)
      name = value(line), seen_name = true;
    else if (!seen_family && line.rfind("cpu family", 0) == 0)
      family = value(line), seen_family = true;
    else if (!seen_model && line.rfind("model", 0) == 0 && line.rfind("model name", 0) != 0)
      model = value(line), seen_model = true;
  }
  return name + " (family " + family + ", model " + model + ")";
}

// Each thread count's best speed-up over one thread.
void printThreads() {
  using namespace benchtable;
  std::map<int, ThreadResult> best;
  for (const ThreadResult &r : threadResults())
    if (auto it = best.find(r.threads);
        it == best.end() || r.one_ms / r.ms > it->second.one_ms / it->second.ms)
      best[r.threads] = r;
  if (best.empty())
    return;
  std::printf("\nThreads, the uvst frame of app.lif at the default level, the process narrowed to "
              "as many CPUs:");
  for (const auto &[threads, r] : best)
    std::printf(" %d threads %.2f ms, %.2fx one thread (%.2f ms);", threads, r.ms, r.one_ms / r.ms,
                r.one_ms);
  std::printf("\n");
}

void printTable() {
  using namespace benchtable;
  const std::vector<Result> &results = tableResults();
  if (results.empty()) {
    printThreads();
    return;
  }
  std::map<std::pair<int, int>, Result> best;
  for (const Result &r : results) {
    const auto key = std::make_pair(r.row, r.level);
    auto it = best.find(key);
    if (it == best.end() || r.ms / r.reference_ms < it->second.ms / it->second.reference_ms)
      best[key] = r;
  }
  std::vector<int> levels;
  for (int level = LF_SIMD_SCALAR; level <= LF_SIMD_AVX512; level++)
    if (lfSimdSupported(level))
      levels.push_back(level);
  std::printf("\nPerformance table: single thread, 768 x 768, fastest frames, multiples measured "
              "in this run\nCPU: %s, %u CPUs\n\n| frame |",
              cpuName().c_str(), std::thread::hardware_concurrency());
  for (int level : levels)
    std::printf(" %s |", lfSimdName(level));
  std::printf(" target |\n|---|");
  for (size_t i = 0; i < levels.size(); i++)
    std::printf("---|");
  std::printf("---|\n");
  for (int row = 0; row < kRowCount; row++) {
    std::printf("| %s |", kRows[row].name);
    for (int level : levels) {
      auto it = best.find({row, kRows[row].kind == Kind::Load ? LF_SIMD_SCALAR : level});
      if (it == best.end())
        std::printf(" - |");
      else
        std::printf(" %.2fx |", it->second.ms / it->second.reference_ms);
    }
    std::printf(" <= %gx |\n", kRows[row].target);
  }
  // The frames behind the multiples: pixman's and the uvst frames (rows 0 and 1), the load.
  std::printf("\nFastest frames, ms: pixman bilinear");
  if (auto it = best.find({0, levels.front()}); it != best.end())
    std::printf(" %.3f", it->second.reference_ms);
  std::printf("; uvst raw / quantised:");
  for (int level : levels) {
    auto raw = best.find({0, level}), vq = best.find({1, level});
    std::printf(" %s %.2f / %.2f;", lfSimdName(level), raw == best.end() ? 0.0 : raw->second.ms,
                vq == best.end() ? 0.0 : vq->second.ms);
  }
  if (auto it = best.find({kRowCount - 1, LF_SIMD_SCALAR}); it != best.end())
    std::printf(" app.lif read into fresh memory %.2f, loaded %.2f", it->second.reference_ms,
                it->second.ms);
  std::printf("\n");
  printThreads();
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  // A run of everything measures the table first and prints it before the long benchmarks
  // (the FAISS peer takes many minutes); a filter runs what it names, the table after it.
  const std::string filter = benchmark::GetBenchmarkFilter();
  if (filter.empty() || filter == "all" || filter == ".") {
    benchmark::RunSpecifiedBenchmarks("BM_Table");
    printTable();
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks("-BM_Table");
  } else {
    benchmark::RunSpecifiedBenchmarks();
    printTable();
  }
  benchmark::Shutdown();
  return 0;
}
