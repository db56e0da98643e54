// What the gzip and Zstandard input tests share: a sound field larger than the first chunk
// a header is decompressed in, and a fixture that loads bytes from a file and from memory
// and checks that both ways agree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

namespace liftest {

// Bytes that the compressors hardly compress.
inline std::string noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    s[i] = char(seed >> 24);
  }
  return s;
}

// A raw RGB slab 0 of 16 x 16 x 16 x 8 samples (98304 bytes of noise, more than the first
// chunk the header is decompressed in) and a vector-quantised slab 1 of 2 x 2 x 4 x 4
// samples with codebook 0 (4 codewords of 1 x 1 x 2 x 2).
inline std::string soundField(int64_t raw_offset = 0) {
  SlabDesc raw, vq;
  raw.nu = raw.nv = raw.ns = 16;
  raw.nt = 8;
  raw.offset = raw_offset;
  raw.size = 98304;
  vq.number = 1;
  vq.format = vq.channel = "index";
  vq.type = "int8";
  vq.codebook = 0;
  vq.ns = vq.nt = 4;
  vq.offset = 98304;
  vq.size = 16;
  CodebookDesc book;
  book.tiles = 4;
  book.tilesize[0] = book.tilesize[1] = 1;
  book.offset = 98320;
  book.size = 48;
  std::string data = noise(98304, 7);
  for (int i = 0; i < 16; i++)
    data.push_back(char(i % 4));
  data += noise(48, 9);
  return lifFile(headerText({raw, vq}, {book}, int64_t(data.size())), data);
}

struct Loaded {
  int status = -1;
  std::string err, field;
};

// A case of a table: the bytes to load and a text the reports hold ("" for a load that
// succeeds silently).
struct CompressedCase {
  const char *name;
  std::function<std::string()> bytes;
  std::string message;
};

// Loads bytes as the file `name` in a scratch directory, and from memory under that name.
class CompressedInputTest : public testing::Test {
protected:
  explicit CompressedInputTest(const char *name) : name_(name) {}
  void SetUp() override {
    dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    path = dir + "/" + name_;
  }
  void TearDown() override { removeTree(dir); }
  Loaded fromFile(const std::string &bytes) {
    writeFile(path, bytes);
    return load([&] { return lfLoadFile(path.c_str()); });
  }
  Loaded fromMemory(const std::string &bytes) {
    return load([&] { return lfLoadMemory(bytes.data(), bytes.size(), path.c_str()); });
  }
  Loaded load(const std::function<int()> &how) {
    lfInit();
    Loaded r;
    r.err = lftest::capture([&] { r.status = how(); }).err;
    r.field = fieldSnapshot();
    return r;
  }
  // Loads both ways; they must agree. Returns the file's outcome.
  Loaded bothWays(const std::string &bytes) {
    const Loaded file = fromFile(bytes), memory = fromMemory(bytes);
    EXPECT_EQ(memory.status, file.status);
    EXPECT_EQ(memory.err, file.err);
    EXPECT_TRUE(memory.field == file.field);
    return file;
  }
  std::string dir, path;

private:
  const char *name_;
};

} // namespace liftest
