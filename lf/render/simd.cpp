// Which resampling kernels run: the CPU's features, checked once, and the forced level.
#include "lf/render/simd.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "lf/lf.h"

namespace {

const char *const kNames[] = {"scalar", "sse2", "avx2", "avx512"};

// A level lfSetSimdLevel forced, or -1.
std::atomic<int> g_forced{-1};

int detect() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // The compiler's checks include the operating system's support for the wider registers.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    return LF_SIMD_AVX512;
  if (__builtin_cpu_supports("avx2"))
    return LF_SIMD_AVX2;
  if (__builtin_cpu_supports("sse2"))
    return LF_SIMD_SSE2;
#elif defined(__wasm_simd128__) && defined(__SSE2__)
  // WebAssembly SIMD: the SSE2 kernels, which Emscripten maps onto its instructions.
  return LF_SIMD_SSE2;
#endif
  return LF_SIMD_SCALAR;
}

// The level of LUMAREL_SIMD, reported the first time it is asked for.
int fromEnvironment() {
  static const int level = [] {
    std::string message;
    const int chosen = lf::simdFromSetting(std::getenv("LUMAREL_SIMD"), lf::simdBest(), &message);
    if (!message.empty())
      lfError("%s", message.c_str());
    return chosen;
  }();
  return level;
}

} // namespace

namespace lf {

int simdBest() {
  static const int best = detect();
  return best;
}

int simdFromSetting(const char *text, int best, std::string *message) {
  message->clear();
  if (!text || !*text)
    return best;
  for (int level = LF_SIMD_SCALAR; level <= LF_SIMD_AVX512; level++) {
    if (std::strcmp(text, kNames[level]) != 0)
      continue;
    if (level <= best)
      return level;
    *message = std::string("LUMAREL_SIMD=") + text + ": this CPU cannot run the " + text +
               " kernels; drawing with " + kNames[best] + "\n";
    return best;
  }
  *message = std::string("LUMAREL_SIMD=") + text +
             ": not one of scalar, sse2, avx2, avx512; drawing with " + kNames[best] + "\n";
  return best;
}

int simdLevel() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  return forced >= 0 ? forced : fromEnvironment();
}

} // namespace lf

int lfSimdLevel() { return lf::simdLevel(); }

bool lfSimdSupported(int level) { return level >= LF_SIMD_SCALAR && level <= lf::simdBest(); }

int lfSetSimdLevel(int level) {
  if (level == -1) {
    g_forced.store(-1, std::memory_order_relaxed);
    return 0;
  }
  if (level < LF_SIMD_SCALAR || level > LF_SIMD_AVX512) {
    lfError("lfSetSimdLevel: %d is not a level\n", level);
    return -1;
  }
  if (!lfSimdSupported(level)) {
    lfError("lfSetSimdLevel: this CPU cannot run the %s kernels\n", kNames[level]);
    return -1;
  }
  g_forced.store(level, std::memory_order_relaxed);
  return 0;
}

const char *lfSimdName(int level) {
  return level >= LF_SIMD_SCALAR && level <= LF_SIMD_AVX512 ? kNames[level] : "unknown";
}
