// Small LIF files for the viewer's tests, written by the library from pattern fields.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "lf/lf.h"
#include "tests/support/lf_test.h"

namespace viewertest {

// Makes a fresh context holding a pattern field on the slabs of `mask` and writes it to
// `path`; the context stays current. Returns lfStatus() of the write.
inline int writePatternLif(const std::string &path, int mask, int nu, int nv, int ns, int nt) {
  lftest::makeField(mask, nu, nv, ns, nt, 3);
  return lftest::writeCurrentField(path);
}

// Makes a fresh context holding a one-slab light field of nu x nv x ns x nt RGB samples from
// `gen`, on planes that fill the starting camera's view: UV at z = 1.2, ST at z = 0.
// Returns lfStatus().
inline int makeViewField(const LFGenerator &gen, int nu, int nv, int ns, int nt) {
  const double uv[24] = {-0.65, 0.65,  1.2, 1, 0, 0, 0.65,  0.65,  1.2, 1, 1, 0,
                         0.65,  -0.65, 1.2, 1, 1, 1, -0.65, -0.65, 1.2, 1, 0, 1};
  const double st[24] = {-0.56, 0.56,  0, 1, 0, 0, 0.56,  0.56,  0, 1, 1, 0,
                         0.56,  -0.56, 0, 1, 1, 1, -0.56, -0.56, 0, 1, 0, 1};
  lfInit();
  const int previous = lfSetExitOnFailure(0);
  lfBegin(0x1, nullptr);
  lfSlabGeometry(LF_UV_PLANE, uv);
  lfSlabGeometry(LF_ST_PLANE, st);
  lfEnd();
  const auto attrs = lftest::createAttrs(nu, nv, ns, nt, 3);
  LFGenerator copy = gen;
  lfBegin(0x1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &copy);
  lfEnd();
  lfSetExitOnFailure(previous);
  return lfStatus();
}

// makeViewField's 4 x 4 x 16 x 16 field of constant colour (r, g, b). Returns lfStatus().
inline int makeConstantField(uint8_t r, uint8_t g, uint8_t b) {
  struct Colour {
    uint8_t rgb[3];
  } colour{{r, g, b}};
  LFGenerator gen{};
  gen.block = [](const LFSlab *, const LFPosition *, uint8_t *out, int out_size, void *user) {
    const uint8_t *c = static_cast<Colour *>(user)->rgb;
    for (int i = 0; i + 2 < out_size; i += 3)
      out[i] = c[0], out[i + 1] = c[1], out[i + 2] = c[2];
    return 1;
  };
  gen.user = &colour;
  return makeViewField(gen, 4, 4, 16, 16);
}

// Writes the field of makeConstantField to `path`; the context stays current.
inline int writeConstantLif(const std::string &path, uint8_t r, uint8_t g, uint8_t b) {
  if (int status = makeConstantField(r, g, b))
    return status;
  const double end[] = {LF_ATTR_END};
  const int previous = lfSetExitOnFailure(0);
  lfBegin(0x1, nullptr);
  lfWrite(LF_METHOD_WRITE_LIF, end, path.c_str());
  lfEnd();
  lfSetExitOnFailure(previous);
  return lfStatus();
}

// A fresh scratch directory under the system's temporary directory.
inline std::string scratchDir(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumarel-" + name + "-XXXXXX";
  if (!mkdtemp(dir.data()))
    ADD_FAILURE() << "cannot make " << dir;
  return dir;
}

// Runs in `dir` as the working directory for its lifetime.
struct WorkingDirectory {
  std::string previous;
  explicit WorkingDirectory(const std::string &dir) {
    char buf[4096];
    previous = getcwd(buf, sizeof buf) ? buf : ".";
    if (chdir(dir.c_str()) != 0)
      ADD_FAILURE() << "cannot enter " << dir;
  }
  ~WorkingDirectory() {
    if (chdir(previous.c_str()) != 0)
      ADD_FAILURE() << "cannot go back to " << previous;
  }
};

} // namespace viewertest
