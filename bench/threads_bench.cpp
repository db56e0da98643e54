// Thread scaling for the performance table: the uvst frame of the quantised sample with the
// whole process (every thread it has, the pool's workers among them) narrowed to the first
// 1, 2 and 4 CPUs it may run on, as `taskset` would narrow it, and that many drawing
// threads; each frame as a multiple of the one-thread frame measured just before in the
// same run. main.cpp prints the multiples after the table (bench/table.h).
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_fields.h"
#include "bench/table.h"
#include "lf/draw.h"

namespace benchtable {

namespace {

std::vector<ThreadResult> &results() {
  static std::vector<ThreadResult> r;
  return r;
}

// Every thread of this process on the CPUs of `set`; false when one of them cannot be moved.
bool pinProcess(const cpu_set_t &set) {
  bool all = true;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
    if (sched_setaffinity(pid_t(std::stoi(task.path().filename().string())), sizeof set, &set) != 0)
      all = false;
  return all;
}

// The first `count` CPUs of `from`.
cpu_set_t firstCpus(const cpu_set_t &from, int count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&set) < count; cpu++)
    if (CPU_ISSET(cpu, &from))
      CPU_SET(cpu, &set);
  return set;
}

double fastestFrame(int frames) {
  benchfields::drawFrame(3);
  double best = 1e300;
  for (int i = 0; i < frames; i++) {
    const auto t0 = std::chrono::steady_clock::now();
    benchfields::drawFrame(3);
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void BM_TableThreads(benchmark::State &state) {
  const int threads = int(state.range(0));
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0 || CPU_COUNT(&mask) < threads) {
    state.SkipWithError("fewer CPUs than threads");
    return;
  }
  const int banner = lfSetDrawBanner(0);
  if (!benchfields::loadField(benchfields::Field::VQ, 768, 768)) {
    lfSetDrawBanner(banner);
    state.SkipWithError("cannot make the field");
    return;
  }
  ThreadResult r{threads, 0, 0};
  auto on = [&](int n) {
    const cpu_set_t set = firstCpus(mask, n);
    lfSetRenderThreads(n);
    return pinProcess(set);
  };
  bool pinned = on(1);
  r.one_ms = fastestFrame(40);
  pinned = on(threads) && pinned;
  double best = 1e300;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchfields::drawFrame(3);
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  r.ms = best;
  on(1);
  r.one_ms = std::min(r.one_ms, fastestFrame(40));
  pinProcess(mask);
  lfSetRenderThreads(0);
  lfSetDrawBanner(banner);
  if (!pinned) {
    state.SkipWithError("cannot narrow the threads' CPUs");
    return;
  }
  state.counters["ms"] = r.ms;
  state.counters["one_ms"] = r.one_ms;
  state.counters["x_one"] = r.one_ms / r.ms;
  results().push_back(r);
}

BENCHMARK(BM_TableThreads)
    ->Arg(2)
    ->Arg(4)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.3);

} // namespace

const std::vector<ThreadResult> &threadResults() { return results(); }

} // namespace benchtable
