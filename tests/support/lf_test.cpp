#include "tests/support/lf_test.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lftest {

Captured capture(const std::function<void()> &fn) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  std::fflush(stdout);
  std::fflush(stderr);
  Captured c;
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

namespace {

int generatePattern(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size,
                    void *user) {
  PatternGenerator *g = static_cast<PatternGenerator *>(user);
  g->calls++;
  g->positions.push_back(*pos);
  g->out_sizes.push_back(out_size);
  const LFShared *sh = slab->shared;
  const int bps = sh->bytes_per_sample;
  const int samples = out_size / bps;
  int s = pos->pos_s, t = pos->pos_t;
  for (int i = 0; i < samples; i++) {
    for (int k = 0; k < bps; k++)
      out[i * bps + k] = patternByte(slab->index, pos->pos_u, pos->pos_v, s, t, k);
    if (++t == sh->nt) {
      t = 0;
      s++;
    }
  }
  return 1;
}

void finishPattern(void *user) { static_cast<PatternGenerator *>(user)->finishes++; }

} // namespace

PatternGenerator::PatternGenerator() {
  gen.block = generatePattern;
  gen.finish = finishPattern;
  gen.user = this;
}

std::vector<double> createAttrs(int nu, int nv, int ns, int nt, int bps) {
  return {double(LF_ATTR_SAMPLES_UV),
          double(nu),
          double(nv),
          double(LF_ATTR_SAMPLES_ST),
          double(ns),
          double(nt),
          double(LF_ATTR_FORMAT),
          double(bps == 4 ? LF_CREATE_RGBA : LF_CREATE_RGB),
          END};
}

void makeField(int mask, int nu, int nv, int ns, int nt, int bps, int method) {
  lfInit();
  PatternGenerator g;
  auto attrs = createAttrs(nu, nv, ns, nt, bps);
  lfBegin(mask, nullptr);
  lfGenerate(method, attrs.data(), &g.gen);
  lfEnd();
}

int writeCurrentField(const std::string &path) {
  const double end[] = {END};
  const int previous = lfSetExitOnFailure(0);
  lfBegin(LF_ALL_SLABS, nullptr);
  lfWrite(LF_METHOD_WRITE_LIF, end, path.c_str());
  lfEnd();
  lfSetExitOnFailure(previous);
  return lfStatus();
}

std::vector<uint8_t> patternSlab(int slab, int nu, int nv, int ns, int nt, int bps) {
  std::vector<uint8_t> v;
  v.reserve(size_t(nu) * nv * ns * nt * bps);
  for (int u = 0; u < nu; u++)
    for (int vv = 0; vv < nv; vv++)
      for (int s = 0; s < ns; s++)
        for (int t = 0; t < nt; t++)
          for (int k = 0; k < bps; k++)
            v.push_back(patternByte(slab, u, vv, s, t, k));
  return v;
}

std::string realDataDir(const char *name) {
  const char *env = std::getenv("LUMAREL_DATA");
  const std::string dir = std::string(env && *env ? env : LUMAREL_SHARED_DATA) + "/" + name;
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

} // namespace lftest
