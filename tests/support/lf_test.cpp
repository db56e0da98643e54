/*
 * Builds light fields whose bytes can be predicted from their position, and gathers what the
 * library prints. makeField starts from lfInit and passes a PatternGenerator to lfGenerate inside
 * a batch; the callback fills blocks with patternByte, and patternSlab computes the same bytes
 * independently for comparison. makeExactVQ then rewrites such a raw slab in place as codebook
 * plus indices. The library calls work on one global context, so their order matters.
 */
#include "tests/support/lf_test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lf/context.h"

namespace lftest {

Captured capture(const std::function<void()> &fn) {
  // Text still buffered from before the call would otherwise land in the captured output.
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

// Fills one block from the requested (s, t) onwards with u and v fixed, so a block must stay
// within one slice. The number of samples comes from out_size, which lets the same callback serve
// blocks of different sizes.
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
    // t runs fastest and carries into s: with nt = 6, (2, 5) is followed by (3, 0).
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

// Failures must not end the process here, so exit-on-failure is off for the batch and the caller's
// setting is put back before returning.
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

void makeExactVQ(LFSlab *slab, int code_offset) {
  LFShared *sh = slab->shared;
  const int nu = sh->nu, nv = sh->nv, ns = sh->ns, nt = sh->nt, bps = sh->bytes_per_sample;
  const int tiles = nu * nv * (ns / 2) * (nt / 2);
  // A codeword is 2 x 2 samples of bps bytes. Codewords below code_offset stay zero and no index
  // refers to them: 144 tiles with offset 5 use codes 5 to 148 of 149.
  uint8_t *codebook = static_cast<uint8_t *>(std::calloc(size_t(tiles + code_offset) * 4, bps));
  uint16_t *indices = static_cast<uint16_t *>(std::malloc(size_t(tiles) * 2));
  int k = 0;
  for (int u = 0; u < nu; u++)
    for (int v = 0; v < nv; v++)
      for (int S = 0; S < ns / 2; S++)
        for (int T = 0; T < nt / 2; T++, k++) {
          const int code = k + code_offset;
          indices[k] = uint16_t(code);
          for (int s = 0; s < 2; s++)
            for (int t = 0; t < 2; t++) {
              // Byte offset of the sample in (u, v, s, t) order. With nv = 3, ns = 8, nt = 6 and
              // bps = 3, u = 1, v = 0, S = 1, T = 2, s = 1, t = 0 gives ((3 * 8 + 3) * 6 + 4) * 3
              // = 498.
              const size_t from = ((size_t(u * nv + v) * ns + 2 * S + s) * nt + 2 * T + t) * bps;
              std::memcpy(codebook + (size_t(code) * 4 + s * 2 + t) * bps, slab->samples + from,
                          bps);
            }
        }
  // The raw samples can go only now, as the loop above copies from them.
  std::free(slab->samples);
  slab->samples = reinterpret_cast<uint8_t *>(indices);
  slab->sample_size = 2;
  LFShared *vsh = static_cast<LFShared *>(std::calloc(1, sizeof(LFShared)));
  vsh->nu = nu;
  vsh->nv = nv;
  vsh->ns = ns;
  vsh->nt = nt;
  vsh->bytes_per_sample = 2;
  LFVQ *vq = static_cast<LFVQ *>(std::calloc(1, sizeof(LFVQ)));
  vq->tiles = tiles + code_offset;
  vq->sbits = 1;
  vq->tbits = 1;
  vq->codebook = codebook;
  vq->elem_bytes = bps;
  vsh->vq = vq;
  // The slab gets its own description; the raw one stays with any other slab using it.
  slab->shared = vsh;
  // Checked after the slab has switched to vsh, so its own former use does not keep sh alive.
  if (!lfSharedInUse(ops, sh, nullptr, 0))
    lfReleaseShared(sh);
}

std::string realDataDir(const char *name) {
  const char *env = std::getenv("LUMAREL_DATA");
  const std::string dir = std::string(env && *env ? env : LUMAREL_SHARED_DATA) + "/" + name;
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

} // namespace lftest
