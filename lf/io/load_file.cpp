// Loading a LIF or gzip-compressed LIF file with one read batch.
#include "lf/io/load_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

#include "lf/io/lif_parse.h"
#include "lf/lf.h"
#include "lf/limits.h"

// Turns a path into one read batch on the current context. lfLoadFile asks lfPlainLIF for a name
// that can be opened directly, which is the path itself or a decompressed temporary copy, and
// hands it to lfLoadPlainFile. The LFPlainLIF object owns the copy, so it has to outlive the
// batch. A file that cannot be opened or has fewer than two bytes counts as not gzip, which leaves
// the plain reader to report it.
bool lfIsGzipFile(const char *path) {
  FILE *file = std::fopen(path, "rb");
  if (!file)
    return false;
  unsigned char magic[2] = {0, 0};
  const bool gzip = std::fread(magic, 1, 2, file) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
  std::fclose(file);
  return gzip;
}

std::string lfGunzipToTemp(const char *path) {
  const char *dir = std::getenv("TMPDIR");
  std::string temp = std::string(dir && *dir ? dir : "/tmp") + "/lumarel-XXXXXX";
  // mkstemp replaces the X's in place, so `temp` holds the real name from here on.
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    lfError("%s: cannot make a temporary file to decompress into: %s\n", path,
            std::strerror(errno));
    return {};
  }
  gzFile in = gzopen(path, "rb");
  if (!in) {
    lfError("Error: cannot open file %s\n", path);
    close(fd);
    unlink(temp.c_str());
    return {};
  }
  std::string problem;
  static char buffer[1 << 16];
  int64_t total = 0;
  for (;;) {
    const int n = gzread(in, buffer, sizeof buffer);
    if (n < 0) {
      int code = 0;
      const char *message = gzerror(in, &code);
      problem = std::string("the compressed data is damaged (") + message + ")";
      break;
    }
    if (n == 0) {
      int code = Z_OK;
      const char *message = gzerror(in, &code);
      if (code != Z_OK) // a stream cut short ends without an error from gzread
        problem = std::string("the compressed data is damaged (") + message + ")";
      break;
    }
    total += n;
    // Tested before the write, so the temporary file itself never grows past the limit.
    if (total > LF_MAX_DECOMPRESSED_BYTES) {
      problem =
          "it decompresses to more than " + std::to_string(LF_MAX_DECOMPRESSED_BYTES) + " bytes";
      break;
    }
    // write may take fewer bytes than asked for; `done` moves on by what was taken and the rest is
    // tried again.
    for (int done = 0; done < n;) {
      const ssize_t w = write(fd, buffer + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR)
          continue;
        problem = std::string("cannot write the decompressed data: ") + std::strerror(errno);
        break;
      }
      done += int(w);
    }
    // The break above leaves only the inner loop; this one ends the decompression.
    if (!problem.empty())
      break;
  }
  gzclose(in);
  // close can report a delayed write error. An earlier problem is kept in preference to it.
  if (close(fd) != 0 && problem.empty())
    problem = std::string("cannot write the decompressed data: ") + std::strerror(errno);
  if (!problem.empty()) {
    lfError("%s: %s\n", path, problem.c_str());
    unlink(temp.c_str());
    return {};
  }
  return temp;
}

int lfLoadPlainFile(const char *path) {
  if (!ops)
    lfInit();
  const int exit_on_failure = lfSetExitOnFailure(0);
  const double end[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfRead(LF_METHOD_READ_LIF, end, path);
  lfEnd();
  lfSetExitOnFailure(exit_on_failure);
  return lfStatus();
}

LFPlainLIF::~LFPlainLIF() {
  if (!temp.empty()) {
    lfSetDisplayName(nullptr, nullptr);
    unlink(temp.c_str());
  }
}

bool lfPlainLIF(const char *path, LFPlainLIF *out) {
  out->read_path = path;
  if (!lfIsGzipFile(path))
    return true;
  out->gzip = true;
  out->temp = lfGunzipToTemp(path);
  if (out->temp.empty()) {
    lfError("Cannot read %s\n", path);
    return false;
  }
  out->read_path = out->temp;
  lfSetDisplayName(out->temp.c_str(), path);
  return true;
}

int lfLoadFile(const char *path) {
  // Declared before the batch runs, so the temporary copy is removed only after the status has
  // been computed.
  LFPlainLIF plain;
  if (!lfPlainLIF(path, &plain))
    return 1;
  return lfLoadPlainFile(plain.read_path.c_str());
}
