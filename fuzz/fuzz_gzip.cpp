// The gzip input path: recognition by the magic bytes, decompression into memory as far
// as the header's layout reaches, the load of what came out; nothing is ever written to
// the temporary directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "fuzz/fuzz_support.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"

namespace {

// Entries of a directory other than "." and "..".
int entries(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  fuzz::require(d != nullptr, "temporary directory readable");
  int n = 0;
  while (const dirent *e = readdir(d))
    n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
  closedir(d);
  return n;
}

std::string temp_dir;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Temporary files would go to a directory of their own, so that any file written
  // shows.
  temp_dir = fuzz::privateDir() + "/decompressed";
  mkdir(temp_dir.c_str(), 0700);
  setenv("TMPDIR", temp_dir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz::startsZstd(data, size))
    return 0;
  const std::string path = fuzz::inputFile(data, size, "input.lif.gz");
  lfInit();
  LFKeepGoing keep_going;
  const int status = lfLoadFile(path.c_str());
  fuzz::require(status == 0 || status == 1, "load status 0 or 1");
  fuzz::require(entries(temp_dir) == 0, "nothing written to the temporary directory");
  return 0;
}
