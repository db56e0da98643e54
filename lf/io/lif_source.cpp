// Opening a read stage's source: a plain LIF file as it is, a gzip-compressed one through
// a decompressed copy in an unlinked temporary file.
#include "lf/io/lif_source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "lf/alloc.h"
#include "lf/io/lif_parse.h"
#include "lf/limits.h"

namespace {

bool startsWithGzipMagic(FILE *file) {
  unsigned char magic[2] = {0, 0};
  const bool gzip = std::fread(magic, 1, 2, file) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
  std::rewind(file);
  return gzip;
}

// Decompresses the gzip file at `path` into a temporary file that is unlinked at once, so
// it goes with its last descriptor whatever ends the process. Returns that file,
// rewound, or null after reporting the problem.
FILE *gunzipToUnlinkedFile(const char *path, const char *name) {
  const char *dir = std::getenv("TMPDIR");
  std::string temp = std::string(dir && *dir ? dir : "/tmp") + "/lumarel-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    lfError("%s: cannot make a temporary file to decompress into: %s\n", name,
            std::strerror(errno));
    return nullptr;
  }
  unlink(temp.c_str());
  FILE *out = fdopen(fd, "w+b");
  if (!out) {
    lfError("%s: cannot make a temporary file to decompress into: %s\n", name,
            std::strerror(errno));
    close(fd);
    return nullptr;
  }
  gzFile gz = gzopen(path, "rb");
  if (!gz) {
    lfError("Error: cannot open file %s\n", name);
    std::fclose(out);
    return nullptr;
  }
  std::string problem;
  static char buffer[1 << 16];
  int64_t total = 0;
  for (;;) {
    const int n = gzread(gz, buffer, sizeof buffer);
    int code = Z_OK;
    const char *message = gzerror(gz, &code);
    if (n < 0 || (n == 0 && code != Z_OK)) { // a stream cut short ends without an error
      problem = std::string("the compressed data is damaged (") + message + ")";
      break;
    }
    if (n == 0)
      break;
    total += n;
    if (total > LF_MAX_DECOMPRESSED_BYTES) {
      problem =
          "it decompresses to more than " + std::to_string(LF_MAX_DECOMPRESSED_BYTES) + " bytes";
      break;
    }
    if (std::fwrite(buffer, 1, size_t(n), out) != size_t(n)) {
      problem = std::string("cannot write the decompressed data: ") + std::strerror(errno);
      break;
    }
  }
  gzclose(gz);
  if (problem.empty() && std::fflush(out) != 0)
    problem = std::string("cannot write the decompressed data: ") + std::strerror(errno);
  if (!problem.empty()) {
    lfError("%s: %s\n", name, problem.c_str());
    std::fclose(out);
    return nullptr;
  }
  std::rewind(out);
  return out;
}

} // namespace

LFReadSource *lfNewReadSource(const char *path, const char *name) {
  if (!name)
    name = path;
  const size_t path_len = std::strlen(path) + 1, name_len = std::strlen(name) + 1;
  char *block =
      static_cast<char *>(lfAllocBytes(sizeof(LFReadSource) + path_len + name_len, "Api"));
  LFReadSource *source = reinterpret_cast<LFReadSource *>(block);
  char *strings = block + sizeof(LFReadSource);
  std::memcpy(strings, path, path_len);
  std::memcpy(strings + path_len, name, name_len);
  source->path = strings;
  source->name = strings + path_len;
  return source;
}

FILE *lfOpenLIFSource(const LFReadSource *source, slabHdr **out, LFSlab **scratch, int count,
                      bool *gzip) {
  FILE *file = std::fopen(source->path, "rb");
  if (!file) {
    lfError("Error: cannot open file %s\n", source->name);
    return nullptr;
  }
  const bool compressed = startsWithGzipMagic(file);
  if (gzip)
    *gzip = compressed;
  if (compressed) {
    std::fclose(file);
    if (!(file = gunzipToUnlinkedFile(source->path, source->name)))
      return nullptr;
  }
  return lfParseLIFStream(file, source->name, -1, out, scratch, count);
}
