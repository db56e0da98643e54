// Malformed LIF files: each is refused with a message naming the file and the problem,
// then "Cannot read <file>", status 1, and no slab changed. Run under the sanitizers,
// these also show that nothing is read out of bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

// 31 is odd, so any 256 bytes in a row are all different and a channel read from a slightly wrong
// offset would not compare equal. One of those values is 0, so the pattern is not text without
// NULs.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++)
    s[i] = char(i * 31 + 7);
  return s;
}

// A sound file: raw RGB slab 0 (2x2x2x2, 48 bytes) and VQ slab 1 (2x2x4x4, tiles
// 1x1x2x2, 1-byte indices: 16 bytes) with codebook 0 of 4 codewords of 12 bytes.
struct Field {
  SlabDesc raw, vq;
  CodebookDesc book;
  std::string data;
  // The data is laid out as slab 0 in bytes 0..47, the indices in 48..63 and the codebook in
  // 64..111. Cases that change bytes or cut the data rely on these places, so move them together
  // with the offsets.
  Field() {
    raw.size = 48;
    vq.number = 1;
    vq.format = vq.channel = "index";
    vq.type = "int8";
    vq.codebook = 0;
    vq.ns = vq.nt = 4;
    vq.offset = 48;
    // The slab has 2 * 2 * 4 * 4 = 64 samples and a tile covers 1 * 1 * 2 * 2 = 4, which leaves 16
    // indices of one byte.
    vq.size = 16;
    book.tiles = 4;
    book.tilesize[0] = book.tilesize[1] = 1;
    book.offset = 64;
    // 4 codewords of 4 samples of 3 bytes; the last two tile sizes keep their default of 2.
    book.size = 48;
    data = pattern(48);
    // The indices run 0, 1, 2, 3 and repeat, all below the 4 codewords, as a load requires.
    for (int i = 0; i < 16; i++)
      data.push_back(char(i % 4));
    data += pattern(48);
  }
  // The header is written anew at each call. Its datasize follows the current length of data,
  // while offsets and sizes are printed as they stand, so an edit to one of them stays a
  // contradiction in the file.
  std::string file() const {
    return lifFile(headerText({raw, vq}, {book}, int64_t(data.size())), data);
  }
};

class MalformedTest : public testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so no test writes to a path without a
  // folder in front of it.
  void SetUp() override {
    dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    file = dir + "/bad.lif";
  }
  void TearDown() override { removeTree(dir); }
  // Loads the bytes into a fresh context; returns status and standard error.
  int load(const std::string &bytes, std::string *err) {
    writeFile(file, bytes);
    // A fresh context means that samples seen after a refused load can have come only from that
    // load.
    lfInit();
    int status = 0;
    *err = lftest::capture([&] { status = lfLoadFile(file.c_str()); }).err;
    return status;
  }
  // Loads the bytes from memory, named as the file, into a fresh context.
  int loadMemory(const std::string &bytes, std::string *err) {
    lfInit();
    int status = 0;
    *err = lftest::capture([&] {
             // The file's path serves as the name, so the reports of both ways of loading can be
             // compared as whole strings.
             status = lfLoadMemory(bytes.data(), bytes.size(), file.c_str());
           }).err;
    return status;
  }
  // Looks through the field's slab slots rather than the list of active slabs, so samples left
  // behind in a slab that was never made active are found as well. Slots may be null.
  bool anySamples() const {
    for (const LFSlab *s : ops->cur_field->slab)
      if (s && s->samples)
        return true;
    return false;
  }
  std::string dir, file;
};

// The baseline for the cases below. If the unedited field were refused, they could pass for a
// reason other than their own edit.
TEST_F(MalformedTest, SoundFieldLoads) {
  std::string err;
  ASSERT_EQ(load(Field().file(), &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(ops->slab_cnt, 2);
}

struct BadCase {
  const char *name;
  // A function, so that a file is built when its case runs; one of them is over a megabyte.
  std::function<std::string()> bytes;
  std::string message; // expected within the first report, after "Error: <file>: "
};

// The change is made to the descriptions and data before the file is written, so it reaches both
// the header and the bytes behind it.
std::string edit(const std::function<void(Field &)> &change) {
  Field f;
  change(f);
  return f.file();
}

// Malformed files, each with the start of its first report.
std::vector<BadCase> badCases() {
  // Messages are matched as parts of the report and may stop early. Those beginning with "Error: "
  // carry no file name, and the test that runs the table tells them apart by that prefix; keep it
  // when adding such a case.
  return {
      {"slab number above 29", [] { return edit([](Field &f) { f.raw.number = 30; }); },
       "slab number \"30\" is outside 0..29"},
      {"codebook number above 29", [] { return edit([](Field &f) { f.book.number = 31; }); },
       "codebook number \"31\" is outside 0..29"},
      {"compression names a codebook above 29",
       [] { return edit([](Field &f) { f.vq.codebook = 99; }); },
       "codebook number \"99\" is outside 0..29"},
      {"format index without compression",
       [] { return edit([](Field &f) { f.vq.codebook = -1; }); },
       "slab 1 has format index but names no codebook"},
      {"format index naming an undeclared codebook",
       [] { return edit([](Field &f) { f.vq.codebook = 2; }); },
       "slab 1 names codebook 2, which the file does not declare"},
      {"zero sample count", [] { return edit([](Field &f) { f.raw.nu = 0; }); },
       "slab 0 has 0 x 2 x 2 x 2 samples (each count must be 1 to 65536)"},
      {"negative sample count", [] { return edit([](Field &f) { f.raw.nt = -2; }); },
       "slab 0 has 2 x 2 x 2 x -2 samples"},
      {"count beyond 32 bits", [] { return edit([](Field &f) { f.raw.ns = int(2147483647); }); },
       "slab 0 has 2 x 2 x 2147483647 x 2 samples"},
      {"product beyond the slab limit",
       [] {
         // 65536 * 65536 * 2 * 2 is 17179869184 samples. The channel size is set to match, 12
         // bytes for each u-v pair, so the sample limit is the complaint and not a size that
         // disagrees.
         return edit([](Field &f) {
           f.raw.nu = f.raw.nv = 65536;
           f.raw.size = int64_t(65536) * 65536 * 12;
         });
       },
       "slab 0 has 17179869184 samples, more than the 536870912 a slab may hold"},
      {"product beyond 64 bits",
       [] { return edit([](Field &f) { f.raw.nu = f.raw.nv = f.raw.ns = f.raw.nt = 65536; }); },
       "slab 0 has 65536 x 65536 x 65536 x 65536 samples, more than the 536870912 a slab may "
       "hold"},
      {"product of 2^63",
       [] {
         // 2^16 three times and 2^15 make 2^63, one more than a signed 64-bit integer holds. A
         // wrapped product would be negative and slip under an upper limit, so the report must
         // list the counts instead of a product.
         return edit([](Field &f) {
           f.raw.nu = f.raw.nv = f.raw.ns = 65536;
           f.raw.nt = 32768;
         });
       },
       "slab 0 has 65536 x 65536 x 65536 x 32768 samples, more than the 536870912 a slab may "
       "hold"},
      {"vector-quantised counts and tiles of 65536",
       [] {
         // Counts and tile sizes are equal, so the slab would be a single tile with one index. The
         // limit therefore has to be applied to the samples, not to the number of indices.
         return edit([](Field &f) {
           f.vq.nu = f.vq.nv = f.vq.ns = f.vq.nt = 65536;
           for (int &t : f.book.tilesize)
             t = 65536;
           f.book.tiles = 65536;
         });
       },
       "slab 1 has 65536 x 65536 x 65536 x 65536 samples, more than the 536870912 a slab may "
       "hold"},
      {"tile size 0", [] { return edit([](Field &f) { f.book.tilesize[2] = 0; }); },
       "the tiles of codebook 0 do not divide the 2 x 2 x 4 x 4 samples of slab 1"},
      {"tiles that do not divide the counts",
       [] { return edit([](Field &f) { f.book.tilesize[3] = 8; }); },
       "the tiles of codebook 0 do not divide"},
      {"raw channel size disagrees with the counts",
       [] { return edit([](Field &f) { f.raw.size = 47; }); },
       "slab 0 channel holds 47 bytes, but 2 x 2 x 2 x 2 samples of 3 bytes take 48"},
      {"index channel size disagrees", [] { return edit([](Field &f) { f.vq.size = 32; }); },
       "slab 1 channel holds 32 bytes, but 2 x 2 x 4 x 4 samples in tiles of codebook 0 take 16 "
       "bytes of indices"},
      {"codebook size disagrees", [] { return edit([](Field &f) { f.book.size = 36; }); },
       "codebook 0 channel holds 36 bytes, but 4 codewords of 1 x 1 x 2 x 2 samples of 3 bytes "
       "take 48"},
      {"codebook without codewords", [] { return edit([](Field &f) { f.book.tiles = 0; }); },
       "codebook 0 has 0 codewords"},
      {"codebook without a colour format",
       [] { return edit([](Field &f) { f.book.format = "grey"; }); },
       "codebook 0 has no format rgb or rgba"},
      {"channel past the end of the file",
       [] { return edit([](Field &f) { f.data.resize(100); }); },
       "codebook 0 channel (offset 64, 48 bytes) extends past the end of the file (100 bytes of "
       "data)"},
      {"channel offset far beyond the file",
       [] { return edit([](Field &f) { f.raw.offset = int64_t(1) << 62; }); },
       "slab 0 channel (offset 4611686018427387904, 48 bytes) extends past the end"},
      {"channel overlapping the header", [] { return edit([](Field &f) { f.raw.offset = -10; }); },
       "slab 0 channel at offset -10 overlaps the header"},
      {"slab without a format", [] { return edit([](Field &f) { f.raw.format = "yuv"; }); },
       "slab 0 has no format"},
      {"raw format and channel type disagree",
       [] { return edit([](Field &f) { f.raw.type = "int8x4"; }); },
       "slab 0 has format rgb but its channel type is not int8x3"},
      {"raw slab naming a codebook", [] { return edit([](Field &f) { f.raw.codebook = 0; }); },
       "slab 0 names codebook 0 but has format rgb"},
      {"index not below the codebook's tiles",
       [] { return edit([](Field &f) { f.data[48 + 9] = 4; }); },
       "slab 1: codeword index 4 in the tile at u 1, v 0 is not below the number of codewords"},
      {"channels that alias exceed the memory bound",
       [] {
         // Each slab is valid by itself, and all of them point at the same 3072 bytes. Together
         // they would take 30 * 3072 = 92160 bytes, so a small file could ask for much memory
         // unless the sum is compared with the file's size.
         Field f;
         std::vector<SlabDesc> slabs;
         // Thirty slabs use up all the allowed numbers, 0 to 29.
         for (int n = 0; n < 30; n++) {
           SlabDesc s = f.raw;
           s.number = n;
           s.nu = 128; // 128 x 2 x 2 x 2 x 3 = 3072 bytes, all at offset 0
           s.size = 3072;
           slabs.push_back(s);
         }
         return lifFile(headerText(slabs, {}, 3072), pattern(3072));
       },
       "its slabs would take 92160 bytes of memory, more than 2 times the file's"},
      {"no NUL and no endlightfield",
       [] {
         Field f;
         std::string h = headerText({f.raw}, {}, 48);
         // Cutting just before "endlightfield" removes the NUL and the data as well, so the parser
         // runs into the end of its input between segments.
         return h.substr(0, h.find("endlightfield"));
       },
       "Error: Unexpected end of file header."},
      {"header of binary garbage",
       [] {
         std::string s = pattern(3000);
         s[2000] = '\0';
         return s;
       },
       "Error: unexpected token"},
      {"header longer than the limit without a NUL",
       [] { return "LIF1.0 datasize 0 bgnlightfield 1 " + std::string(1 << 20, 'x'); },
       "no NUL byte ends the header within its first 1048576 bytes"},
  };
}

TEST_F(MalformedTest, FilesAreRefusedWithAClearMessage) {
  const std::vector<BadCase> cases = badCases();
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(load(c.bytes(), &err), 1);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // The closing report has to be the very last thing printed, so it is compared with the end of
    // the output, not just searched for.
    const std::string tail = "Error: Cannot read " + file + "\n\n";
    // Stops the test if the output is shorter than the tail; the subtraction below would wrap and
    // substr would throw.
    ASSERT_GE(err.size(), tail.size());
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
    if (c.message.rfind("Error: ", 0) != 0) { // our own reports name the file
      EXPECT_NE(err.find("Error: " + file + ": " + c.message), std::string::npos) << err;
    }
    EXPECT_FALSE(anySamples());
  }
}

// Every case, the sound field and a spread of its truncated prefixes, plain and
// gzip-compressed, each loaded from a file and from memory named as the file: the same
// status, the same reports, the same light field. Gzip input loads what its plain bytes
// load.
TEST_F(MalformedTest, FileAndMemoryLoadsAgree) {
  // The sound field comes first, so the comparison also covers a load that succeeds and not just
  // refusals.
  std::vector<std::pair<std::string, std::string>> inputs = {{"sound field", Field().file()}};
  for (const BadCase &c : badCases())
    inputs.push_back({c.name, c.bytes()});
  const std::string whole = Field().file();
  // A step of 13 bytes samples cuts in the header and in the data without loading each prefix four
  // times.
  for (size_t n = 0; n < whole.size(); n += 13)
    inputs.push_back({"prefix of " + std::to_string(n) + " bytes", whole.substr(0, n)});
  for (const auto &[name, plain] : inputs) {
    SCOPED_TRACE(name);
    int plain_status = -1;
    std::string plain_field;
    // Plain has to come before gzip: its round stores the status and field that the gzip round is
    // compared with.
    for (const bool gzip : {false, true}) {
      SCOPED_TRACE(gzip ? "gzip" : "plain");
      const std::string bytes = gzip ? gzipBytes(plain) : plain;
      std::string file_err, memory_err;
      const int from_file = load(bytes, &file_err);
      // Taken before loadMemory, which starts a new context; afterwards the field loaded from the
      // file could no longer be read.
      const std::string file_field = fieldSnapshot();
      EXPECT_EQ(loadMemory(bytes, &memory_err), from_file);
      EXPECT_EQ(memory_err, file_err);
      EXPECT_EQ(fieldSnapshot(), file_field);
      if (!gzip) {
        plain_status = from_file;
        plain_field = file_field;
      } else {
        EXPECT_EQ(from_file, plain_status);
        // For refused inputs gzip must agree with plain in status alone. Their fields and the
        // wording of their reports are not compared across the two.
        if (plain_status == 0) {
          EXPECT_EQ(file_field, plain_field);
        }
      }
    }
  }
}

TEST_F(MalformedTest, WideIndicesMustFitSixteenBits) {
  // 70000 codewords: 4-byte indices. One index of 65536 cannot be held in memory.
  Field f;
  f.book.tiles = 70000;
  f.book.size = 70000 * 12;
  // 16 indices of 4 bytes.
  f.vq.size = 64;
  f.vq.type = "int32";
  std::string data = pattern(48);
  for (int i = 0; i < 16; i++) {
    // 65536 is below the 70000 codewords, so the check against the codebook's size lets it
    // through, and the width check has to catch it. The other indices are at most 15000.
    const uint32_t v = i == 5 ? 65536 : uint32_t(i * 1000);
    // Lowest byte first: 65536 is written as 0, 0, 1, 0.
    for (int j = 0; j < 4; j++)
      data.push_back(char((v >> (8 * j)) & 0xFF));
  }
  // The wider indices push the codebook from offset 64 to 48 + 64 = 112. The offset is taken
  // before the codebook's bytes are appended.
  f.book.offset = int64_t(data.size());
  data += pattern(size_t(f.book.size));
  f.data = data;
  std::string err;
  EXPECT_EQ(load(f.file(), &err), 1);
  // The 16 indices form 4 slices of 4, with v running faster than u. Index 5 is in slice 5 / 4 =
  // 1, which is u 0, v 1.
  EXPECT_NE(err.find("codeword index 65536 in the tile at u 0, v 1 is wider than 16 bits"),
            std::string::npos)
      << err;
}

// The codebook ends exactly at the last data byte, so even a file one byte short cuts into a
// declared channel. The whole file is left out of the loop because it loads.
TEST_F(MalformedTest, EveryTruncatedPrefixIsRefused) {
  const std::string whole = Field().file();
  for (size_t n = 0; n < whole.size(); n++) {
    std::string err;
    ASSERT_EQ(load(whole.substr(0, n), &err), 1) << "prefix of " << n << " bytes";
    ASSERT_FALSE(anySamples()) << n;
  }
}

// Corruptions of a sound file (digits of the header changed, bytes flipped anywhere):
// each load either succeeds with every kept slab holding samples, or fails with status 1
// and a report. Under the sanitizers this also shows every load stays in bounds.
TEST_F(MalformedTest, RandomCorruptionsLoadOrFailCleanly) {
  const std::string whole = Field().file();
  // The first NUL is the separator, as the header before it is plain text.
  const size_t header = whole.find('\0');
  // A fixed seed gives the same corruptions on each run, so a round number in a failure is enough
  // to repeat it.
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so they are dropped.
    return state >> 8;
  };
  int loaded = 0;
  for (int round = 0; round < 200; round++) {
    std::string bytes = whole;
    const int edits = 1 + int(next() % 3);
    for (int e = 0; e < edits; e++) {
      // Even rounds change numbers in the header, which mostly still parses and so reaches the
      // later checks. Odd rounds overwrite bytes anywhere, the separator and the data included.
      if (round % 2 == 0) {
        size_t at = next() % header;
        // Moves on from a random place to the next digit. Past the header's last digit there is
        // none before the NUL, and the edit is skipped.
        while (at < header && (bytes[at] < '0' || bytes[at] > '9'))
          at++;
        // The 12 characters hold one minus sign, so about one edit in twelve tries to make a
        // number negative or break it. A digit may also be replaced by itself.
        if (at < header)
          bytes[at] = "0123456789-9"[next() % 12];
      } else {
        bytes[next() % bytes.size()] = char(next());
      }
    }
    std::string err;
    const int status = load(bytes, &err);
    ASSERT_TRUE(status == 0 || status == 1) << round;
    // A corrupted file may still be valid, so success is allowed, but then each active slab must
    // have its samples.
    if (status == 0) {
      loaded++;
      for (int i = 0; i < ops->slab_cnt; i++)
        EXPECT_NE(ops->slabs[i]->samples, nullptr) << round;
    } else {
      EXPECT_NE(err.find("Error: Cannot read " + file), std::string::npos) << round;
    }
  }
  EXPECT_GT(loaded, 0); // some corruptions only touch sample bytes
}

TEST_F(MalformedTest, FailedLoadKeepsTheSlabsLoadedBefore) {
  writeFile(file, Field().file());
  lfInit();
  ASSERT_EQ(lfLoadFile(file.c_str()), 0);
  // Keeps both the slab's address and a copy of its 48 bytes, since the second load could replace
  // the slab or overwrite its samples in place.
  LFSlab *before = ops->cur_field->slab[0];
  const std::vector<uint8_t> samples(before->samples, before->samples + 48);
  // The same path now holds a file that is refused, 47 bytes against the 48 its counts need.
  // lfInit is not called again, so this load works on the context that already holds the first
  // field.
  writeFile(file, edit([](Field &f) { f.raw.size = 47; }));
  auto c = lftest::capture([&] { EXPECT_EQ(lfLoadFile(file.c_str()), 1); });
  EXPECT_EQ(ops->cur_field->slab[0], before);
  // Stops before the comparison below would read through a null pointer.
  ASSERT_NE(before->samples, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(before->samples, before->samples + 48), samples);
}

} // namespace
