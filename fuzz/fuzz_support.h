// Shared by the fuzz targets: each input becomes a file that the code under test opens by
// name, in a directory private to the fuzzing process; the heap in use, under the
// sanitizer, for the targets that bound what a load keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define LUMAREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMAREL_ASAN 1
#endif
#endif
#ifdef LUMAREL_ASAN
// The sanitizer runtime's count of heap bytes in use (GCC ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define LUMAREL_HEAP_BYTES() __sanitizer_get_current_allocated_bytes()
#endif
#ifndef LUMAREL_HEAP_BYTES
#define LUMAREL_HEAP_BYTES() size_t(0) // no allocator statistics without the sanitizer
#endif

namespace fuzz {

// A new directory under TMPDIR (or /tmp), made once per process and removed with what it
// holds when the process exits.
inline const std::string &privateDir() {
  // A plain array: it is still there when the exit handler runs.
  static char removed_at_exit[4096];
  static const std::string dir = [] {
    const char *tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumarel-fuzz-XXXXXX";
    if (d.size() >= sizeof removed_at_exit || !mkdtemp(d.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::memcpy(removed_at_exit, d.c_str(), d.size() + 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed_at_exit, ignored);
    });
    return d;
  }();
  return dir;
}

// Writes the input to `name` in the private directory and returns its path.
inline std::string inputFile(const uint8_t *data, size_t size, const char *name) {
  const std::string path = privateDir() + "/" + name;
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
}

// Ends the run as a finding when a property of the code under test does not hold.
inline void require(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz property violated: %s\n", what);
    std::abort();
  }
}

// Makes `name` in the private directory the process's TMPDIR, so that any temporary file
// the code under test writes shows there; returns its path.
inline std::string ownTempDir(const char *name) {
  const std::string dir = privateDir() + "/" + name;
  mkdir(dir.c_str(), 0700);
  setenv("TMPDIR", dir.c_str(), 1);
  return dir;
}

// Entries of a directory other than "." and "..".
inline int entries(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  require(d != nullptr, "temporary directory readable");
  int n = 0;
  while (const dirent *e = readdir(d))
    n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
  closedir(d);
  return n;
}

// True for input that starts a Zstandard frame or a skippable frame, which is read as
// Zstandard under any name: its decoder may take a window of up to 128 MiB before any
// byte of the field, beyond the allocation limit of the targets for plain and gzip input.
// Those leave it to fuzz_zstd and fuzz_lif_memory, which allow for the window.
inline bool startsZstd(const uint8_t *data, size_t size) {
  if (size < 4)
    return false;
  const uint32_t magic = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                         uint32_t(data[3]) << 24;
  return magic == 0xFD2FB528u || (magic & 0xFFFFFFF0u) == 0x184D2A50u;
}

} // namespace fuzz
