// Zstandard input, decompressed into memory only as far as the header's layout reaches,
// as gzip input is: what a stream holds beyond the layout is ignored, damage or a cut
// before its end is refused, memory follows the checked layout. Every case loads from a
// file and from memory with the same outcome.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <zstd.h>

#include "lf/container.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/compressed_input.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

// A skippable frame holding `n` bytes.
std::string skippable(uint32_t n) {
  // A skippable frame starts with the magic number 0x184D2A50, stored little-endian. The literal
  // contains no NUL, so all four bytes reach the string.
  std::string s = "\x50\x2a\x4d\x18";
  // The payload length follows as four bytes, lowest first: 100 is written as 64 00 00 00 in
  // hexadecimal.
  for (int k = 0; k < 4; k++)
    s.push_back(char(n >> (8 * k)));
  return s + std::string(n, 'x');
}

// One frame whose header asks for a window of 2^window_log bytes (no content size, so the
// window is not bounded by it).
std::string frameWithWindow(const std::string &bytes, int window_log) {
  ZSTD_CCtx *cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, window_log);
  // Without the content size, the frame header has to state the window, which is the value that
  // the decoder compares with its limit.
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  std::string out(ZSTD_compressBound(bytes.size()) + 64, '\0');
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  ZSTD_outBuffer o{out.data(), out.size(), 0};
  // Fed in two steps, so that the compressor cannot size the window by the input.
  ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_continue);
  // Ending the frame with an empty input adds no data. The call returns the number of bytes still
  // to be flushed, so the loop runs until it returns 0.
  ZSTD_inBuffer none{nullptr, 0, 0};
  while (ZSTD_compressStream2(cctx, &o, &none, ZSTD_e_end) != 0) {
  }
  ZSTD_freeCCtx(cctx);
  // The buffer was allocated for the worst case; o.pos is the length actually written.
  out.resize(o.pos);
  return out;
}

// Fixes the name under which the base class loads the bytes, so each case goes through a name
// ending in .lif.zst.
class ZstdInputTest : public CompressedInputTest {
protected:
  ZstdInputTest() : CompressedInputTest("field.lif.zst") {}
};

TEST_F(ZstdInputTest, StreamsLoadAsFarAsTheirLayoutReaches) {
  const std::string plain = soundField();
  const std::string zst = zstdBytes(plain);
  // The expected field comes from loading the same bytes uncompressed, so the cases test
  // decompression and do not depend on what the field contains.
  const std::string sound = fromFile(plain).field;
  // A refused load leaves an empty field, so an empty reference would let failures pass as
  // matches.
  ASSERT_FALSE(sound.empty());
  const std::string damaged = "the compressed data is damaged";
  // An empty message means that the stream must load without any output; otherwise the error must
  // contain the text given. The field's data is 98320 + 48 = 98368 bytes long, so dropping its
  // last 10 bytes leaves the 98358 named in one message. The window case asks for 2^28 bytes,
  // twice the 2^27 that the Zstandard decoder accepts by default.
  const CompressedCase cases[] = {
      {"one frame", [&] { return zst; }, ""},
      {"one frame without its content size", [&] { return zstdBytes(plain, 3, false); }, ""},
      {"two frames",
       [&] { return zstdBytes(plain.substr(0, 50000)) + zstdBytes(plain.substr(50000)); }, ""},
      {"skippable frames before and between",
       [&] {
         // Covers a skippable frame with a payload and one of length zero, the second at a point
         // where the field's data continues in the next frame.
         return skippable(100) + zstdBytes(plain.substr(0, 70000)) + skippable(0) +
                zstdBytes(plain.substr(70000));
       },
       ""},
      {"bytes after the stream", [&] { return zst + "not zstd at all"; }, ""},
      {"more data in the stream after the layout",
       [&] { return zstdBytes(plain + noise(1 << 20, 3)); }, ""},
      {"damage far past the layout is never decompressed",
       [&] {
         // Noise hardly compresses, so the 1 MiB tail stays about as long in the stream, and a
         // byte 5000 from the end lies far behind the part that holds the field.
         std::string s = zstdBytes(plain + noise(1 << 20, 3));
         s[s.size() - 2] ^= 0x55; // the checksum
         s[s.size() - 5000] ^= 0x55;
         return s;
       },
       ""},
      {"damage within the look past the layout",
       [&] {
         // With only 1000 extra bytes, the end of the frame comes within reach of the reader's
         // look past the layout, so the checksum is verified. Here the data is intact and only the
         // checksum is changed.
         std::string s = zstdBytes(plain + noise(1000, 3));
         s[s.size() - 2] ^= 1;
         return s;
       },
       damaged + " (Restored data doesn't match checksum)"},
      {"cut in the frame header", [&] { return zst.substr(0, 5); },
       damaged + " (unexpected end of file)"},
      {"cut in the data", [&] { return zst.substr(0, zst.size() / 2); },
       damaged + " (unexpected end of file)"},
      {"cut in the checksum", [&] { return zst.substr(0, zst.size() - 2); },
       damaged + " (unexpected end of file)"},
      {"wrong checksum",
       [&] {
         // Works on a copy because the lambda captures zst by reference and the other cases use it
         // too.
         std::string s = zst;
         s[s.size() - 1] ^= 1;
         return s;
       },
       damaged + " (Restored data doesn't match checksum)"},
      {"not a frame after the magic",
       [] { return std::string("\x28\xb5\x2f\xfd\xff\xff\xff\xffgarbage", 15); }, damaged},
      {"a window beyond what the reader holds", [&] { return frameWithWindow(plain, 28); },
       damaged + " (Frame requires too much memory for decoding)"},
      {"a complete stream that ends before the layout",
       [&] { return zstdBytes(plain.substr(0, plain.size() - 10)); },
       "codebook 0 channel (offset 98320, 48 bytes) extends past the end of the file (98358 "
       "bytes of data)"},
      {"a channel beyond what Zstandard input may decompress to",
       [] { return zstdBytes(soundField(int64_t(8) << 30)); },
       "slab 0 channel (offset 8589934592, 98304 bytes) ends beyond the 8589934592 bytes that "
       "Zstandard input may decompress to"},
      {"a header with no NUL within the limit",
       [] { return zstdBytes("LIF1.0 datasize 0 bgnlightfield 1 " + std::string(1 << 20, 'x')); },
       "no NUL byte ends the header within its first 1048576 bytes"},
      {"memory checked against the layout before the data is decompressed",
       [] {
         // Each slab needs 512 * 512 * 16 * 3 = 12582912 bytes, and 30 of them 377487360, the
         // number in the expected message.
         std::vector<SlabDesc> slabs;
         for (int n = 0; n < 30; n++) {
           SlabDesc s;
           s.number = n;
           s.nu = s.nv = 512;
           s.ns = s.nt = 4;
           s.size = 512 * 512 * 16 * 3;
           slabs.push_back(s);
         }
         // No data follows the header. That the error is about memory and not about missing data
         // shows which check comes first.
         return zstdBytes(lifFile(headerText(slabs, {}, 0), ""));
       },
       "its slabs would take 377487360 bytes of memory, more than 2 times the file's"},
  };
  for (const CompressedCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded r = bothWays(c.bytes());
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // Compared inside EXPECT_TRUE so that a mismatch does not print two whole fields.
      EXPECT_TRUE(r.field == sound);
    } else {
      EXPECT_EQ(r.status, 1);
      // Searches for the text instead of comparing the whole output, since some cases give only
      // the start of the message.
      EXPECT_NE(r.err.find("Error: " + path + ": " + c.message), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("Error: Cannot read " + path + "\n"), std::string::npos) << r.err;
      // A refused stream must not leave a partly filled field behind.
      EXPECT_TRUE(r.field.empty());
    }
  }
}

// Every prefix of a small stream, and each of its bytes changed, is refused cleanly or
// loads the field it still holds; nothing else.
TEST_F(ZstdInputTest, EveryCutAndEveryByteChangeIsRefusedOrLoadsTheField) {
  // The smallest useful field, 2 x 2 x 2 x 2 RGB samples = 48 bytes, keeps the stream short enough
  // to try every position twice.
  SlabDesc raw;
  raw.nu = raw.nv = 2;
  raw.ns = raw.nt = 2;
  raw.size = 48;
  const std::string plain = lifFile(headerText({raw}, {}, 48), noise(48, 5));
  const std::string zst = zstdBytes(plain, 19);
  const std::string sound = fromFile(plain).field;
  // Stops short of the full length, so each cut loses at least one byte. Cuts of fewer than four
  // bytes lack the whole magic number and are not even recognised as Zstandard, yet they must be
  // refused as well.
  for (size_t n = 0; n < zst.size(); n++) {
    SCOPED_TRACE(n);
    const Loaded cut = bothWays(zst.substr(0, n));
    EXPECT_EQ(cut.status, 1);
    std::string changed = zst;
    // Exclusive or with a value other than zero changes the byte whatever it was.
    changed[n] ^= 0x21;
    const Loaded r = bothWays(changed);
    // Both outcomes are allowed for a changed byte; what must not happen is a successful load of
    // different data.
    EXPECT_TRUE(r.status == 1 || r.field == sound) << r.err;
  }
}

// A small field followed by 2 GiB of zeros in one frame: the zeros are never
// decompressed, so the field loads at once.
TEST_F(ZstdInputTest, TwoGibibytesOfZerosAfterASmallFieldAreIgnored) {
  const std::string plain = soundField();
  ZSTD_CCtx *cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  std::string zst;
  // The size that the library recommends for output, large enough for a complete compressed block.
  std::string chunk(ZSTD_CStreamOutSize(), '\0');
  const std::string mib(1 << 20, '\0');
  // Compresses one piece into the open frame and appends what comes out. The input record is made
  // outside the loop so that its position carries over from call to call; the output record is new
  // each time because chunk is emptied into zst.
  auto feed = [&](const std::string &in, ZSTD_EndDirective mode) {
    ZSTD_inBuffer ib{in.data(), in.size(), 0};
    for (;;) {
      ZSTD_outBuffer ob{chunk.data(), chunk.size(), 0};
      const size_t left = ZSTD_compressStream2(cctx, &ob, &ib, mode);
      zst.append(chunk.data(), ob.pos);
      // The two modes finish differently. While continuing, it is enough that the input is
      // consumed, as bytes held back come out in later calls. At the end, the compressor must
      // report that nothing is left to flush.
      if (mode == ZSTD_e_end ? left == 0 : ib.pos == ib.size)
        return;
    }
  };
  feed(plain, ZSTD_e_continue);
  // 2048 pieces of 1 MiB make 2 GiB without holding more than one piece in memory.
  for (int i = 0; i < 2048; i++)
    feed(mib, ZSTD_e_continue);
  feed("", ZSTD_e_end);
  ZSTD_freeCCtx(cctx);
  // Confirms the premise: a stream of less than 1 MiB stands for over 2 GiB of data.
  EXPECT_LT(zst.size(), size_t(1) << 20);
  const Loaded r = bothWays(zst);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.field == fromFile(plain).field);
}

TEST(Containers, RecognisedByTheirFirstBytesAndChosenByName) {
  // Content that matches no known magic number counts as LIF, including empty input and the first
  // three bytes of the Zstandard magic. Two bytes are enough for gzip. The skippable frame magics
  // run from 0x184D2A50 to 0x184D2A5F, and the last of them is tried here.
  struct Bytes {
    std::string bytes;
    LFContainer container;
  } const bytes[] = {{"LIF1.0", LF_CONTAINER_LIF},
                     {"", LF_CONTAINER_LIF},
                     {"\x1f\x8b", LF_CONTAINER_GZIP},
                     {"\x28\xb5\x2f\xfd", LF_CONTAINER_ZSTD},
                     {"\x5f\x2a\x4d\x18", LF_CONTAINER_ZSTD},
                     {"\x28\xb5\x2f", LF_CONTAINER_LIF}};
  for (const Bytes &b : bytes)
    EXPECT_EQ(lfContainerOfBytes(b.bytes.data(), b.bytes.size()), b.container) << b.bytes;
  // Upper and lower case are treated alike, and a dot in a directory name does not matter. An
  // extension alone, as in ".lif", is not a file name. Near misses must be answered with the
  // corrected name.
  struct Name {
    const char *name;
    LFContainer container;
    const char *hint; // within the problem; null when the name is accepted
  } const names[] = {
      {"a.lif", LF_CONTAINER_LIF, nullptr},
      {"dir.x/A.LIF", LF_CONTAINER_LIF, nullptr},
      {"a.lif.gz", LF_CONTAINER_GZIP, nullptr},
      {"a.Lif.Zst", LF_CONTAINER_ZSTD, nullptr},
      {"a.zst", LF_CONTAINER_NONE, "did you mean a.lif.zst?"},
      {"a.lif.zstd", LF_CONTAINER_NONE, "did you mean a.lif.zst?"},
      {"a.gz", LF_CONTAINER_NONE, "did you mean a.lif.gz?"},
      {"a.lif.xz", LF_CONTAINER_NONE, "ending in .lif, .lif.gz or .lif.zst"},
      {"a.png", LF_CONTAINER_NONE, "ending in .lif, .lif.gz or .lif.zst"},
      {".lif", LF_CONTAINER_NONE, "ending in .lif"},
      {"", LF_CONTAINER_NONE, "ending in .lif"},
  };
  for (const Name &n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(lfContainerOfName(n.name), n.container);
    const std::string problem = lfContainerNameProblem(n.name);
    // Both functions have to agree: a name that gets a container must have no problem text, and a
    // rejected one must have a text containing the hint.
    if (n.hint)
      EXPECT_NE(problem.find(n.hint), std::string::npos) << problem;
    else
      EXPECT_EQ(problem, "");
  }
}

} // namespace
