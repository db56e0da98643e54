// The containers of LIF files: recognised by their first bytes when read, chosen by the
// name when written (the write itself is queued in lf/batch/load.cpp).
#include "lf/container.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "lf/io/zstd_lif.h"

namespace {

struct Ending {
  const char *text;
  LFContainer container;
};
// Longest first, so that ".lif.gz" is not taken for ".gz".
constexpr Ending kEndings[] = {
    {".lif.zst", LF_CONTAINER_ZSTD}, {".lif.gz", LF_CONTAINER_GZIP}, {".lif", LF_CONTAINER_LIF}};
// Endings of compressed files that lack the ".lif" before them.
constexpr const char *kBareCompressed[] = {".zst", ".zstd", ".gz", ".gzip"};

bool endsWith(const std::string &name, const char *ending) {
  const size_t n = std::strlen(ending);
  if (name.size() <= n) // a bare ending is no name
    return false;
  for (size_t i = 0; i < n; i++)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ending[i])
      return false;
  return true;
}

} // namespace

LFContainer lfContainerOfName(const char *name) {
  const std::string n = name ? name : "";
  for (const Ending &e : kEndings)
    if (endsWith(n, e.text))
      return e.container;
  return LF_CONTAINER_NONE;
}

LFContainer lfContainerOfBytes(const void *data, size_t size) {
  const uint8_t *b = static_cast<const uint8_t *>(data);
  if (size >= 2 && b[0] == 0x1f && b[1] == 0x8b)
    return LF_CONTAINER_GZIP;
  if (lfZstdMagic(b, size))
    return LF_CONTAINER_ZSTD;
  return LF_CONTAINER_LIF;
}

LFContainer lfContainerOfFile(const char *path) {
  FILE *file = std::fopen(path, "rb");
  if (!file)
    return LF_CONTAINER_NONE;
  uint8_t magic[4] = {0, 0, 0, 0};
  const size_t got = std::fread(magic, 1, 4, file);
  std::fclose(file);
  return lfContainerOfBytes(magic, got);
}

const char *lfContainerName(LFContainer container) {
  switch (container) {
  case LF_CONTAINER_LIF: return "lif";
  case LF_CONTAINER_GZIP: return "gzip";
  case LF_CONTAINER_ZSTD: return "zstd";
  default: return "none";
  }
}

const char *lfContainerNameProblem(const char *name) {
  thread_local std::string problem;
  problem.clear();
  if (lfContainerOfName(name) != LF_CONTAINER_NONE)
    return problem.c_str();
  const std::string n = name ? name : "";
  problem = "a light field is written under a name ending in .lif, .lif.gz or .lif.zst (plain, "
            "gzip or Zstandard), which says what the file holds";
  for (const char *bare : kBareCompressed)
    if (endsWith(n, bare)) {
      const std::string stem = n.substr(0, n.size() - std::strlen(bare));
      const char *container = bare[1] == 'z' ? ".zst" : ".gz";
      problem +=
          ": did you mean " + stem + (endsWith(stem, ".lif") ? "" : ".lif") + container + "?";
      break;
    }
  return problem.c_str();
}
