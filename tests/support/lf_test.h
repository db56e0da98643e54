// Helpers shared by the library tests: output capture, pattern generators that author
// small light fields through the create operator, and attribute-list builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lf/lf.h"

namespace lftest {

constexpr double END = LF_ATTR_END;

// Captures what the code under test writes to standard output / error.
struct Captured {
  std::string out, err;
};
Captured capture(const std::function<void()> &fn);

// A sample byte that encodes its own position: byte k of sample (u, v, s, t) of slab
// `slab`. Distinct positions of small fields give distinct samples.
inline uint8_t patternByte(int slab, int u, int v, int s, int t, int k) {
  switch (k) {
  case 0: return uint8_t(u * 16 + v + slab * 64);
  case 1: return uint8_t(s * 3 + 1);
  case 2: return uint8_t(t * 5 + 2);
  default: return uint8_t(200 + slab);
  }
}

// Generator of pattern samples for the create operator; records every position it is
// called at.
struct PatternGenerator {
  LFGenerator gen{};
  int bps = 3;
  int calls = 0, finishes = 0;
  std::vector<LFPosition> positions;
  std::vector<int> out_sizes;
  PatternGenerator();
};

// Fresh context with the given slabs made by [create] with pattern samples.
void makeField(int mask, int nu, int nv, int ns, int nt, int bps,
               int method = LF_METHOD_CREATE_SLICE);

// The expected raw samples of a pattern slab, in (u, v, s, t) order.
std::vector<uint8_t> patternSlab(int slab, int nu, int nv, int ns, int nt, int bps);

// Writes every slab of the current context that holds samples to `path` with one
// [write] batch, failures recorded rather than fatal. Returns lfStatus().
int writeCurrentField(const std::string &path);

// Turns the raw pattern slab `slab` (3-byte samples) into a vector-quantised slab with
// tiles of 1 x 1 x 2 x 2 samples whose codebook reproduces the samples exactly; tile k
// gets codeword number (k + code_offset) and the codebook holds tiles + code_offset
// codewords.
void makeExactVQ(LFSlab *slab, int code_offset = 0);

// Attribute lists for creating fields.
std::vector<double> createAttrs(int nu, int nv, int ns, int nt, int bps);

// Folder `name` of the optional real data (the knights camera grid): under $LUMAREL_DATA
// when it is set, else under the folder the build was configured with. Empty when the
// folder is not there.
std::string realDataDir(const char *name);

} // namespace lftest

// Skips the running test, with the reason, when the real data folder `name` is absent;
// otherwise sets `dir` (a std::string) to it.
#define LFTEST_REAL_DATA_OR_SKIP(dir, name)                                                        \
  const std::string dir = lftest::realDataDir(name);                                               \
  if (dir.empty())                                                                                 \
  GTEST_SKIP() << "no real data folder \"" << name                                                 \
               << "\" (set LUMAREL_DATA to the folder that holds it; see docs/building.md)"
