// Gzip input, decompressed into memory only as far as the header's layout reaches: what a
// stream holds beyond the layout is ignored, damage or a cut before its end is refused,
// and memory follows the checked layout. Every case loads from a file and from memory
// with the same outcome.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <zlib.h>

#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/compressed_input.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

class GzipInputTest : public CompressedInputTest {
protected:
  GzipInputTest() : CompressedInputTest("field.lif.gz") {}
};

TEST_F(GzipInputTest, StreamsLoadAsFarAsTheirLayoutReaches) {
  const std::string plain = soundField();
  const std::string gz = gzipBytes(plain);
  const std::string sound = fromFile(plain).field;
  ASSERT_FALSE(sound.empty());
  const std::string damaged = "the compressed data is damaged";
  const CompressedCase cases[] = {
      {"one member", [&] { return gz; }, ""},
      {"two members",
       [&] { return gzipBytes(plain.substr(0, 50000)) + gzipBytes(plain.substr(50000)); }, ""},
      {"bytes after the stream", [&] { return gz + "not gzip at all"; }, ""},
      {"more data in the stream after the layout",
       [&] { return gzipBytes(plain + noise(1 << 20, 3)); }, ""},
      {"damage far past the layout is never decompressed",
       [&] {
         std::string s = gzipBytes(plain + noise(1 << 20, 3));
         s[s.size() - 8] ^= 0x55; // the checksum
         s[s.size() - 5000] ^= 0x55;
         return s;
       },
       ""},
      {"damage within the look past the layout",
       [&] {
         std::string s = gzipBytes(plain + noise(1000, 3));
         s[s.size() - 8] ^= 1;
         return s;
       },
       damaged + " (incorrect data check)"},
      {"cut in the header", [&] { return gz.substr(0, 30); },
       damaged + " (unexpected end of file)"},
      {"cut in the data", [&] { return gz.substr(0, gz.size() / 2); },
       damaged + " (unexpected end of file)"},
      {"cut in the trailer", [&] { return gz.substr(0, gz.size() - 3); },
       damaged + " (unexpected end of file)"},
      {"wrong checksum",
       [&] {
         std::string s = gz;
         s[s.size() - 8] ^= 1;
         return s;
       },
       damaged + " (incorrect data check)"},
      {"not deflate after the magic", [] { return std::string("\x1f\x8b\x08\x00garbage", 11); },
       damaged},
      {"a complete stream that ends before the layout",
       [&] { return gzipBytes(plain.substr(0, plain.size() - 10)); },
       "codebook 0 channel (offset 98320, 48 bytes) extends past the end of the file (98358 "
       "bytes of data)"},
      {"a channel beyond what gzip input may decompress to",
       [] { return gzipBytes(soundField(int64_t(8) << 30)); },
       "slab 0 channel (offset 8589934592, 98304 bytes) ends beyond the 8589934592 bytes that "
       "gzip input may decompress to"},
      {"a header with no NUL within the limit",
       [] { return gzipBytes("LIF1.0 datasize 0 bgnlightfield 1 " + std::string(1 << 20, 'x')); },
       "no NUL byte ends the header within its first 1048576 bytes"},
      {"memory checked against the layout before the data is decompressed",
       [] {
         // 30 slabs on one 4 MiB channel, which the stream does not even hold.
         std::vector<SlabDesc> slabs;
         for (int n = 0; n < 30; n++) {
           SlabDesc s;
           s.number = n;
           s.nu = s.nv = 512;
           s.ns = s.nt = 4;
           s.size = 512 * 512 * 16 * 3;
           slabs.push_back(s);
         }
         return gzipBytes(lifFile(headerText(slabs, {}, 0), ""));
       },
       "its slabs would take 377487360 bytes of memory, more than 2 times the file's"},
  };
  for (const CompressedCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded r = bothWays(c.bytes());
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.field, sound);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("Error: " + path + ": " + c.message), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("Error: Cannot read " + path + "\n"), std::string::npos) << r.err;
      EXPECT_EQ(r.field, "");
    }
  }
}

// A gzip stream of `field` followed by `zeros_mib` MiB of zeros, made without deflating
// them all: after a full flush deflate starts afresh, so every further MiB of zeros
// compresses to the same bytes, which are repeated. About 1 KB per MiB.
std::string fieldThenZeros(const std::string &field, int zeros_mib) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
  auto deflateAll = [&](const std::string &in, int flush) {
    std::string chunk(deflateBound(&zs, uLong(in.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(chunk.data());
    zs.avail_out = uInt(chunk.size());
    deflate(&zs, flush);
    chunk.resize(chunk.size() - zs.avail_out);
    return chunk;
  };
  out += deflateAll(field, Z_FULL_FLUSH);
  const std::string mib(1 << 20, '\0');
  const std::string zeros = deflateAll(mib, Z_FULL_FLUSH);
  EXPECT_EQ(deflateAll(mib, Z_FULL_FLUSH), zeros); // the premise of the repetition
  for (int i = 0; i < zeros_mib; i++)
    out += zeros;
  out += deflateAll("", Z_FINISH);
  deflateEnd(&zs);
  uLong crc = crc32(0, reinterpret_cast<const Bytef *>(field.data()), uInt(field.size()));
  const uLong crc_mib = crc32(0, reinterpret_cast<const Bytef *>(mib.data()), uInt(mib.size()));
  for (int i = 0; i < zeros_mib; i++)
    crc = crc32_combine(crc, crc_mib, z_off_t(mib.size()));
  const uint32_t trailer[2] = {uint32_t(crc),
                               uint32_t(field.size() + size_t(zeros_mib) * mib.size())};
  for (uint32_t v : trailer)
    for (int k = 0; k < 4; k++)
      out.push_back(char(v >> (8 * k)));
  return out;
}

// A small field followed by 2 GiB of zeros, about 2 MB compressed: the zeros are never
// decompressed, so the field loads at once, written nowhere (time and memory: docs/limits.md).
TEST_F(GzipInputTest, TwoGibibytesOfZerosAfterASmallFieldAreIgnored) {
  const std::string plain = soundField();
  const std::string gz = fieldThenZeros(plain, 2048);
  EXPECT_LT(gz.size(), size_t(3) << 20);
  const Loaded r = bothWays(gz);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.field, fromFile(plain).field);
}

} // namespace
