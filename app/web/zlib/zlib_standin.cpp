// The web build's zlib stand-in: the page hands the library only decompressed files, so
// a gzip file that still reaches it is refused here.
#include "zlib.h"

#include <cstdio>

extern "C" {

gzFile gzopen(const char *path, const char *) {
  std::fprintf(stderr, "%s: gzip input is decompressed by the page, not by this build\n", path);
  return nullptr;
}

int gzread(gzFile, void *, unsigned) { return -1; }

const char *gzerror(gzFile, int *code) {
  if (code)
    *code = Z_ERRNO;
  return "gzip input is decompressed by the page";
}

int gzclose(gzFile) { return Z_ERRNO; }

} // extern "C"
