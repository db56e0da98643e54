#include "tests/io/lif_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace liftest {

std::string headerText(const std::vector<SlabDesc> &slabs, const std::vector<CodebookDesc> &books,
                       int64_t datasize) {
  std::ostringstream h;
  h << "LIF1.0\ndatasize " << datasize << "\n\nbgnlightfield 1\n";
  for (const SlabDesc &s : slabs) {
    h << "  bgnsegment slab " << s.number << "\n";
    if (s.codebook >= 0)
      h << "    compression vq " << s.codebook << "\n";
    else
      h << "    compression none\n";
    h << "    format " << s.format << "\n";
    h << "    bgnchannel " << s.channel << "\n      type " << s.type << "\n      offset "
      << s.offset << "\n      size " << s.size << "\n    endchannel\n";
    h << "    samples_uv " << s.nu << " " << s.nv << "\n    samples_st " << s.ns << " " << s.nt
      << "\n";
    h << "    geometry_uv 0 0 0 1 0 0  1 0 0 1 1 0  1 1 0 1 1 1  0 1 0 1 0 1\n";
    h << "    geometry_st 0 0 1 1 0 0  1 0 1 1 1 0  1 1 1 1 1 1  0 1 1 1 0 1\n";
    h << "  endsegment # " << s.number << "\n";
  }
  for (const CodebookDesc &b : books) {
    h << "  bgnsegment vq " << b.number << "\n    format " << b.format << "\n";
    h << "    bgnchannel " << b.format << "\n      type " << b.type << "\n      offset " << b.offset
      << "\n      size " << b.size << "\n    endchannel\n";
    h << "    tiles " << b.tiles << "\n    tilesize " << b.tilesize[0] << " " << b.tilesize[1]
      << " " << b.tilesize[2] << " " << b.tilesize[3] << "\n  endsegment # " << b.number << "\n";
  }
  h << "endlightfield # 1\nendheader\n";
  return h.str();
}

std::string lifFile(const std::string &header, const std::string &data) {
  return header + std::string(1, '\0') + data;
}

std::string makeTempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumarel-io-XXXXXX";
  char *dir = mkdtemp(pattern.data());
  return dir ? std::string(dir) : std::string();
}

void removeTree(const std::string &dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace liftest
