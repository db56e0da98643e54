// Building small LIF files by hand for the io tests: header text from slab and codebook
// descriptions, data bytes behind a NUL, written to a temporary folder; gzip copies;
// snapshots of what a load gave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace liftest {

struct SlabDesc {
  int number = 0;
  std::string format = "rgb"; // rgb, rgba, index
  int codebook = -1;          // "compression vq N" when >= 0
  int nu = 2, nv = 2, ns = 2, nt = 2;
  std::string channel = "rgb"; // channel name
  std::string type = "int8x3";
  int64_t offset = 0, size = 0;
};

struct CodebookDesc {
  int number = 0;
  std::string format = "rgb";
  int tiles = 2;
  int tilesize[4] = {1, 1, 2, 2};
  std::string type = "int8x3";
  int64_t offset = 0, size = 0;
};

// A depth segment. Numbers are text, so that a test can write any token.
struct DepthDesc {
  int number = 0;
  int nu = 2, nv = 2, ns = 2, nt = 2;
  std::string scale = "0.5", offset = "-1";
  std::string disparity_type = "int16";
  int64_t disparity_offset = 0, disparity_size = 0;
  bool confidence = true; // a confidence channel
  std::string confidence_type = "int8";
  int64_t confidence_offset = 0, confidence_size = 0;
};

// Header text in the writer's layout (with its geometry lines for a unit square), depth
// segments after the codebooks'.
std::string headerText(const std::vector<SlabDesc> &slabs, const std::vector<CodebookDesc> &books,
                       int64_t datasize, const std::vector<DepthDesc> &depths = {});
// header + NUL + data.
std::string lifFile(const std::string &header, const std::string &data);

// The bytes gzip-compressed as one gzip stream (one member).
std::string gzipBytes(const std::string &bytes, int level = 6);
// `bytes` as one Zstandard frame at `level`, with a checksum (and its content size unless
// `content_size` is false).
std::string zstdBytes(const std::string &bytes, int level = 3, bool content_size = true);

// Everything the current context's active slabs hold, as bytes: numbers, planes, sample
// descriptions, samples, codebooks, depth (when a slab has some). Equal snapshots are
// equal light fields.
std::string fieldSnapshot();

// A fresh, empty folder for one test; removed by the caller with removeTree.
std::string makeTempDir();
void removeTree(const std::string &dir);
void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);

} // namespace liftest
