// Loads read the kept channels in one pass in file order, whatever order and overlaps the
// header gives them: each slab gets exactly its own bytes, as the engine's block-by-block
// read of the same file gives them (a read that feeds a compression, which keeps it).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lf/io/layout_read.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++)
    s[i] = char(i * 31 + seed * 17 + 3);
  return s;
}

std::vector<uint8_t> samplesOf(int n) {
  const LFSlab *slab = ops->cur_field->slab[n];
  const LFShared *sh = slab->shared;
  const size_t bytes = size_t(sh->nu) * sh->nv * sh->ns * sh->nt * sh->bytes_per_sample;
  return std::vector<uint8_t>(slab->samples, slab->samples + bytes);
}

TEST(LayoutRead, ChannelsInAnyOrderAndOverlappingGetTheirOwnBytes) {
  // Raw slabs 0, 1, 2 of 48 bytes and a VQ slab 3 (1-byte indices, 16 of them) with its
  // codebook: slab 2 shares slab 0's bytes, slab 1 lies last, the codebook before slab 0,
  // slab 3's indices overlap the end of the codebook's channel.
  const std::string data = pattern(48, 1) /* codebook 0..47 */ + pattern(48, 2) /* slab 0 */ +
                           pattern(64, 3) /* slab 1 at 96..143 and beyond */;
  SlabDesc s0, s1, s2, s3;
  s0.number = 0, s0.offset = 48, s0.size = 48;
  s1.number = 1, s1.offset = 96, s1.size = 48;
  s2.number = 2, s2.offset = 48, s2.size = 48;
  s3.number = 3, s3.format = s3.channel = "index", s3.type = "int8", s3.codebook = 0;
  s3.ns = s3.nt = 4, s3.offset = 40, s3.size = 16;
  CodebookDesc book;
  book.tiles = 256; // every byte is a valid 1-byte index
  book.tilesize[0] = book.tilesize[1] = 1;
  book.offset = 0;
  book.size = int64_t(256) * 12;
  std::string bytes = data + pattern(size_t(book.size) - 112 + 48, 4);
  const std::string file =
      lifFile(headerText({s0, s1, s2, s3}, {book}, int64_t(bytes.size())), bytes);
  lfInit();
  ASSERT_EQ(lfLoadMemory(file.data(), file.size(), "layout.lif"), 0);
  const auto expect = [&](int64_t offset, int64_t size) {
    return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size);
  };
  EXPECT_EQ(samplesOf(0), expect(48, 48));
  EXPECT_EQ(samplesOf(1), expect(96, 48));
  EXPECT_EQ(samplesOf(2), expect(48, 48));
  const LFSlab *vq = ops->cur_field->slab[3];
  const uint16_t *indices = reinterpret_cast<const uint16_t *>(vq->samples);
  for (int i = 0; i < 16; i++) // in file order: 4 s-t tiles in each of the 4 slices
    EXPECT_EQ(indices[i], uint8_t(bytes[size_t(40 + i)])) << i;
  EXPECT_EQ(std::memcmp(vq->shared->vq->codebook, bytes.data(), size_t(book.size)), 0);
}

// A source over bytes in memory that records every read it is asked for.
struct RecordingSource : LFDataSource {
  const std::string &bytes;
  std::vector<std::pair<int64_t, int64_t>> reads; // at, n
  explicit RecordingSource(const std::string &b) : bytes(b) {}
  int read(int64_t at, uint8_t *out, int64_t n) override {
    reads.emplace_back(at, n);
    if (at + n > int64_t(bytes.size()))
      return 0;
    if (out)
      std::memcpy(out, bytes.data() + at, size_t(n));
    return 1;
  }
};

TEST(LayoutRead, EachByteIsReadOnceInFileOrder) {
  // Overlapping and out-of-order parts with a gap: [100, 300), [0, 50), [200, 260) as
  // 2-byte indices of a codebook of 65535 codewords, [280, 400).
  const std::string bytes = pattern(500, 9);
  LFShared sh{};
  LFVQ vq{};
  vq.tiles = 65535;
  sh.nu = sh.nv = 1, sh.ns = 1, sh.nt = 30, sh.vq = &vq;
  LFSlab slab{};
  slab.shared = &sh;
  std::vector<uint8_t> a(200), b(50), c(60), d(120);
  const std::vector<LFLayoutPart> parts = {{100, 200, a.data(), 0, nullptr, "a"},
                                           {0, 50, b.data(), 0, nullptr, "b"},
                                           {200, 60, c.data(), 2, &slab, "c"},
                                           {280, 120, d.data(), 0, nullptr, "d"}};
  slabHdr hdr{};
  hdr.path = "layout.lif";
  RecordingSource source(bytes);
  ASSERT_TRUE(lfReadLayout(&hdr, &source, parts));
  int64_t end = 0, total = 0;
  for (const auto &[at, n] : source.reads) {
    EXPECT_GE(at, end) << "a read at " << at << " before the end of the last, " << end;
    end = at + n;
    total += n;
  }
  EXPECT_EQ(total, 50 + 300); // [0, 50) and [100, 400): every byte once, the gap never
  for (const auto &[part, dest] : std::vector<std::pair<int, const std::vector<uint8_t> *>>{
           {0, &a}, {1, &b}, {2, &c}, {3, &d}})
    EXPECT_EQ(std::string(dest->begin(), dest->end()),
              bytes.substr(size_t(parts[size_t(part)].offset), dest->size()))
        << parts[size_t(part)].what;
}

} // namespace
