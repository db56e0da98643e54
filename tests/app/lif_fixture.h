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
  const double end[] = {LF_ATTR_END};
  const int previous = lfSetExitOnFailure(0);
  lfBegin(mask, nullptr);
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
