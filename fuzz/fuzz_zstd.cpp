// The Zstandard input path: recognition by the magic bytes, decompression into memory as
// far as the header's layout reaches, the load of what came out; nothing is ever written
// to the temporary directory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"

namespace {

std::string zstd_temp_dir;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zstd_temp_dir = fuzz::ownTempDir("decompressed-zstd");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::inputFile(data, size, "input.lif.zst");
  lfInit();
  LFKeepGoing keep_going;
  const int status = lfLoadFile(path.c_str());
  fuzz::require(status == 0 || status == 1, "load status 0 or 1");
  fuzz::require(fuzz::entries(zstd_temp_dir) == 0, "nothing written to the temporary directory");
  return 0;
}
