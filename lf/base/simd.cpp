// Which kernels run: the CPU's features, checked once against what each level's code is
// compiled for, the LUMAREL_SIMD setting and the forced level.
#include "lf/base/simd.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lf/lf.h"

#if LF_SIMD_X86
#include <cpuid.h>
#endif

namespace {

const char *const kNames[] = {"scalar", "sse2", "avx2", "avx512"};

// A level lfSetSimdLevel forced, or -1.
std::atomic<int> g_forced{-1};

#if LF_SIMD_X86

// The register state the operating system saves on a switch (XCR0): SSE and AVX (bits 1
// and 2) for the 256-bit registers, and the AVX-512 state (bits 5 to 7) for the 512-bit
// ones. 0 when the CPU cannot say (no OSXSAVE).
unsigned osRegisterState() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE))
    return 0;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}

// True when this CPU and its operating system run instructions of `feature`, a name of a
// level's target. A name not listed here counts as missing, so that a target that grows a
// feature without its check here never runs.
bool cpuHas(const char *feature, size_t n) {
  __builtin_cpu_init();
  const unsigned state = osRegisterState();
  const bool ymm = (state & 0x6) == 0x6, zmm = ymm && (state & 0xe0) == 0xe0;
  auto is = [&](const char *name) {
    return std::strlen(name) == n && !std::strncmp(feature, name, n);
  };
  if (is("sse2"))
    return __builtin_cpu_supports("sse2");
  if (is("avx2"))
    return ymm && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2");
  if (is("fma"))
    return ymm && __builtin_cpu_supports("fma");
  if (is("avx512f"))
    return zmm && __builtin_cpu_supports("avx512f");
  if (is("avx512bw"))
    return zmm && __builtin_cpu_supports("avx512bw");
  return false;
}

// True when the CPU has every feature of the comma-separated list.
bool cpuHasAll(const char *features) {
  for (const char *p = features; *p;) {
    const char *end = std::strchr(p, ',');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    if (!cpuHas(p, n))
      return false;
    p += n + (end ? 1 : 0);
  }
  return true;
}

#endif

unsigned detect() {
  unsigned levels = 1u << LF_SIMD_SCALAR;
#if LF_SIMD_X86
  for (int level = LF_SIMD_SSE2; level <= LF_SIMD_AVX512; level++) {
    if (!cpuHasAll(lf::simdFeatures(level)))
      break; // each level includes the ones below
    levels |= 1u << level;
  }
#elif defined(__wasm_simd128__) && defined(__SSE2__)
  levels |= 1u << LF_SIMD_SSE2;
#endif
  return levels;
}

std::string levelList(unsigned supported) {
  std::string list;
  for (int level = LF_SIMD_SCALAR; level <= LF_SIMD_AVX512; level++)
    if (supported & (1u << level))
      list += (list.empty() ? "" : ", ") + std::string(kNames[level]);
  return list;
}

} // namespace

namespace lf {

const char *simdFeatures(int level) {
  switch (level) {
  case LF_SIMD_SSE2: return "sse2";
  case LF_SIMD_AVX2: return LF_TARGET_AVX2;
  case LF_SIMD_AVX512: return LF_TARGET_AVX512;
  default: return "";
  }
}

unsigned simdSupported() {
  static const unsigned supported = detect();
  return supported;
}

int simdBest(unsigned supported) {
  for (int level = LF_SIMD_AVX512; level > LF_SIMD_SCALAR; level--)
    if (supported & (1u << level))
      return level;
  return LF_SIMD_SCALAR;
}

int simdFromSetting(const char *text, unsigned supported, std::string *message) {
  message->clear();
  const int best = simdBest(supported);
  if (!text || !*text)
    return best;
  std::string why = "not a level; this CPU runs ";
  for (int level = LF_SIMD_SCALAR; level <= LF_SIMD_AVX512; level++) {
    if (std::strcmp(text, kNames[level]) != 0)
      continue;
    if (supported & (1u << level))
      return level;
    why = "this CPU runs ";
    break;
  }
  *message = std::string("LUMAREL_SIMD=") + text + " refused: " + why + levelList(supported) +
             "; using " + kNames[best] + "\n";
  return best;
}

int simdDefault() {
  static const int level = [] {
    std::string message;
    const int chosen = simdFromSetting(std::getenv("LUMAREL_SIMD"), simdSupported(), &message);
    if (!message.empty()) {
      std::fflush(stdout);
      std::fputs(message.c_str(), stderr);
    }
    return chosen;
  }();
  return level;
}

int simdLevel() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  return forced >= 0 ? forced : simdDefault();
}

} // namespace lf

int lfSimdLevel() { return lf::simdLevel(); }

bool lfSimdSupported(int level) {
  return level >= LF_SIMD_SCALAR && level <= LF_SIMD_AVX512 &&
         (lf::simdSupported() & (1u << level)) != 0;
}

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
