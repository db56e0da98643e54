// Depth segments in LIF files: loaded and checked like every channel, skipped by a reader
// that does not know them (ours with depth reading off), kept through read -> write and
// read -> compress -> write, and refused cleanly when damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lf/depth.h"
#include "lf/lf.h"
#include "lf/lif_info.h"
#include "lf/load.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

// The tests build LIF bytes from a Field, whose header values and data strings can be changed
// before file() renders them, and pass them to the library through lfLoadFile or lfLoadMemory. The
// outcome shows in the returned status, the captured error text and the global ops->cur_field,
// which slab() looks into. That field outlives a single call, so load() and loadMemory() run
// lfInit() first. The writing tests go the other way: they make a field, attach depth with
// lfSetDepth, write it, read it back and compare.
const double kEnd[] = {LF_ATTR_END};

// Depth reading switched for the life of the record.
struct DepthReading {
  // lfSetDepthReading returns the setting it replaces. The destructor puts that back, even when an
  // ASSERT leaves the enclosing block early, so the switch cannot leak into later tests.
  explicit DepthReading(bool on) : previous(lfSetDepthReading(on)) {}
  ~DepthReading() { lfSetDepthReading(previous); }
  int previous;
};

// Byte i is (31 i + seed) mod 256, so the default seed gives 7, 38, 69 and so on. As 31 is odd,
// values repeat only after 256 bytes; the 48 samples of a Field all differ, and a shifted read
// shows.
std::string pattern(size_t n, int seed = 7) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++)
    s[i] = char(i * 31 + size_t(seed));
  return s;
}

// A raw RGB slab 0 of 2 x 2 x 2 x 2 samples (48 bytes) with its depth: 16 disparities of
// 2 bytes (little-endian value 1000 i + 3) and 16 confidences (15 i), scale 0.5, offset -1.
struct Field {
  SlabDesc raw;
  DepthDesc depth;
  std::string samples = pattern(48), disparity, confidence;
  Field() {
    raw.size = 48;
    // The largest disparity, 15003, stays within a positive int16, and the largest confidence,
    // 225, needs an unsigned byte when read back. For i = 1 the value 1003 is 0x03EB, stored as EB
    // 03.
    for (int i = 0; i < 16; i++) {
      const int v = 1000 * i + 3;
      disparity.push_back(char(v & 0xFF));
      disparity.push_back(char(v >> 8));
      confidence.push_back(char(15 * i));
    }
    // The data region holds samples in bytes 0 to 47, disparities in 48 to 79 and confidences in
    // 80 to 95. These numbers are independent of the strings, so a test can make header and data
    // disagree by changing just one of them.
    depth.disparity_offset = 48;
    depth.disparity_size = 32;
    depth.confidence_offset = 80;
    depth.confidence_size = 16;
  }
  std::string data() const { return samples + disparity + confidence; }
  // The data size is taken when file() is called, so a case that shortens a string gets a header
  // that agrees with the shorter data; only the channel's own offset and size are then wrong.
  std::string file() const {
    return lifFile(headerText({raw}, {}, int64_t(data().size()), {depth}), data());
  }
  // The same slab without its depth segment (the data region holds the depth bytes still).
  std::string withoutDepth() const {
    return lifFile(headerText({raw}, {}, int64_t(data().size())), data());
  }
};

class DepthSegmentTest : public testing::Test {
protected:
  void SetUp() override {
    dir = makeTempDir();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
    // directory.
    ASSERT_FALSE(dir.empty());
    file = dir + "/depth.lif";
  }
  void TearDown() override { removeTree(dir); }
  // Returns the loader's status, 0 for success and 1 for a refusal, and hands the captured error
  // text to err if given. lfInit() comes before the load so that a slab found afterwards must come
  // from these bytes and not from an earlier load.
  int load(const std::string &bytes, std::string *err = nullptr) {
    writeFile(file, bytes);
    lfInit();
    int status = 0;
    const std::string e = lftest::capture([&] { status = lfLoadFile(file.c_str()); }).err;
    if (err)
      *err = e;
    return status;
  }
  // Writes no file: the path is passed only as the name that goes with the bytes. Unlike in
  // load(), err must not be null.
  int loadMemory(const std::string &bytes, std::string *err) {
    lfInit();
    int status = 0;
    *err = lftest::capture([&] {
             status = lfLoadMemory(bytes.data(), bytes.size(), file.c_str());
           }).err;
    return status;
  }
  LFSlab *slab(int n) const { return ops->cur_field->slab[n]; }
  std::string dir, file;
};

TEST_F(DepthSegmentTest, LoadsWithItsSlab) {
  ASSERT_EQ(load(Field().file()), 0);
  const LFDepth *d = slab(0)->depth;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->nu, 2);
  EXPECT_EQ(d->nt, 2);
  EXPECT_EQ(d->scale, 0.5);
  EXPECT_EQ(d->offset, -1.0);
  ASSERT_NE(d->confidence, nullptr);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(d->disparity[i], 1000 * i + 3) << i;
    EXPECT_EQ(d->confidence[i], 15 * i) << i;
    // Exact comparison works because a scale of 0.5 and whole values have exact binary forms:
    // element 1 gives -1 + 0.5 * 1003 = 500.5.
    EXPECT_EQ(lfDepthAt(d, i), -1 + 0.5 * (1000 * i + 3)) << i;
  }
  // Element 0 has confidence 0: the confident range starts at element 1.
  EXPECT_EQ(d->lo, float(-1 + 0.5 * 1003));
  // Element 15 has confidence 225 and gives 7500.5, which a float holds exactly.
  EXPECT_EQ(d->hi, float(-1 + 0.5 * 15003));
}

TEST_F(DepthSegmentTest, ConfidenceIsOptional) {
  Field f;
  // The channel is dropped from the header and its bytes from the data, which then ends at byte
  // 80, right after the disparities.
  f.depth.confidence = false;
  f.confidence.clear();
  ASSERT_EQ(load(f.file()), 0);
  ASSERT_NE(slab(0)->depth, nullptr);
  EXPECT_EQ(slab(0)->depth->confidence, nullptr);
  // Element 0 gives 0.5 here. With confidences it is left out of the range, because its confidence
  // is 0.
  EXPECT_EQ(slab(0)->depth->lo, float(-1 + 0.5 * 3)); // every value counts
}

// A reader that ignores the segment (ours with depth reading off) loads the slab exactly
// as from the file without it, and so does a reader given a damaged segment.
TEST_F(DepthSegmentTest, AReaderThatSkipsItLoadsTheSameField) {
  ASSERT_EQ(load(Field().withoutDepth()), 0);
  // The reference is taken with depth reading on, from a file that has no depth segment.
  const std::string plain = fieldSnapshot();
  {
    // The switch is restored at the end of this block, so the last load of the test reads depth
    // again.
    DepthReading off(false);
    Field damaged;
    // With depth reading on, either of these two changes is enough for a refusal.
    damaged.depth.disparity_size = 7;
    damaged.depth.scale = "nan";
    for (const std::string &bytes : {Field().file(), damaged.file()}) {
      std::string err;
      ASSERT_EQ(load(bytes, &err), 0) << err;
      EXPECT_EQ(err, "");
      EXPECT_EQ(slab(0)->depth, nullptr);
      EXPECT_EQ(fieldSnapshot(), plain);
      LFLIFInfo info;
      // The description follows the same switch as the loader: the segment is reported as absent
      // although the file holds it.
      ASSERT_EQ(lfDescribeLIF(file.c_str(), &info), 0);
      EXPECT_FALSE(info.slabs[0].depth.present);
    }
  }
  ASSERT_EQ(load(Field().file()), 0);
  // Shows that the snapshot covers depth. Without this, the equal snapshots above would say
  // nothing about it.
  EXPECT_NE(fieldSnapshot(), plain);
}

// One way to damage a sound Field. The message is searched for as a substring, so an entry may
// give only the beginning of a long report.
struct BadCase {
  const char *name;
  std::function<void(Field &)> change;
  std::string message; // within the first report, after "Error: <file>: "
};

// Each change leaves the rest of the Field sound, so that one check is met. Four counts of 65536
// multiply to 2^64, which wraps to 0 in 64 bits, so the report has to come from comparing the
// counts themselves. Scale 2 is refused for the whole 16-bit range, since -1 + 2 * 65535 = 131069
// exceeds 65536, although the largest value stored, 15003, would give only 30005. Cutting the
// confidences to 4 bytes leaves 80 + 4 = 84 bytes of data.
std::vector<BadCase> badCases() {
  return {
      {"slab number above 29", [](Field &f) { f.depth.number = 30; },
       "depth segment for slab \"30\", outside 0..29"},
      {"counts that are not the slab's", [](Field &f) { f.depth.ns = 3; },
       "the depth of slab 0 declares 2 x 2 x 3 x 2 samples, but the slab has 2 x 2 x 2 x 2"},
      {"scale 0", [](Field &f) { f.depth.scale = "0"; }, "the depth of slab 0 has scale 0"},
      {"negative scale", [](Field &f) { f.depth.scale = "-0.5"; },
       "the depth of slab 0 has scale -0.5"},
      {"scale that is no number", [](Field &f) { f.depth.scale = "x"; },
       "the depth of slab 0 has scale \"x\", which is not a finite number"},
      {"offset nan", [](Field &f) { f.depth.offset = "nan"; },
       "the depth of slab 0 has offset \"nan\", which is not a finite number"},
      {"offset -inf", [](Field &f) { f.depth.offset = "-inf"; },
       "the depth of slab 0 has offset \"-inf\", which is not a finite number"},
      {"scale beyond the doubles", [](Field &f) { f.depth.scale = "1e999"; },
       "the depth of slab 0 has scale \"1e999\", which is not a finite number"},
      {"scale with trailing letters", [](Field &f) { f.depth.scale = "0.5x"; },
       "the depth of slab 0 has scale \"0.5x\", which is not a finite number"},
      {"a count of 0", [](Field &f) { f.depth.nu = 0; },
       "the depth of slab 0 has samples_uv 0: each count must be 1 to 65536"},
      {"counts of 65536 (2^64 samples)",
       [](Field &f) { f.depth.nu = f.depth.nv = f.depth.ns = f.depth.nt = 65536; },
       "the depth of slab 0 declares 65536 x 65536 x 65536 x 65536 samples, but the slab has 2 x "
       "2 x 2 x 2"},
      {"a depth for a slab the file does not hold", [](Field &f) { f.depth.number = 4; },
       "the depth of slab 4 is for a slab the file does not hold"},
      {"range beyond the largest disparity", [](Field &f) { f.depth.scale = "2"; },
       "the depth of slab 0 has scale 2 and offset -1: disparities must span a range within "
       "+-65536 with a positive scale"},
      {"offset beyond the largest disparity", [](Field &f) { f.depth.offset = "-1e9"; },
       "the depth of slab 0 has scale 0.5 and offset -1e+09"},
      {"disparity channel of another type", [](Field &f) { f.depth.disparity_type = "int8"; },
       "the disparity channel of the depth of slab 0 is not of type int16"},
      {"confidence channel of another type", [](Field &f) { f.depth.confidence_type = "int8x3"; },
       "the confidence channel of the depth of slab 0 is not of type int8"},
      {"disparity channel of the wrong size", [](Field &f) { f.depth.disparity_size = 30; },
       "the disparity channel of the depth of slab 0 holds 30 bytes, but 16 samples of 2 bytes "
       "take 32"},
      {"confidence channel of the wrong size", [](Field &f) { f.depth.confidence_size = 17; },
       "the confidence channel of the depth of slab 0 holds 17 bytes"},
      {"no disparity channel", [](Field &f) { f.depth.disparity_size = 0; },
       "the depth of slab 0 has no disparity channel"},
      {"confidence past the end of the file", [](Field &f) { f.confidence.resize(4); },
       "depth confidence 0 channel (offset 80, 16 bytes) extends past the end of the file (84 "
       "bytes of data)"},
      {"disparity overlapping the header", [](Field &f) { f.depth.disparity_offset = -2; },
       "depth disparity 0 channel at offset -2 overlaps the header"},
  };
}

TEST_F(DepthSegmentTest, DamagedSegmentsAreRefusedWithAClearMessage) {
  for (const BadCase &c : badCases()) {
    SCOPED_TRACE(c.name);
    Field f;
    c.change(f);
    std::string err;
    EXPECT_EQ(load(f.file(), &err), 1);
    EXPECT_NE(err.find("Error: " + file + ": " + c.message), std::string::npos) << err;
    // A refusal gives two reports: the specific reason and the general one that the file cannot be
    // read.
    EXPECT_NE(err.find("Error: Cannot read " + file), std::string::npos) << err;
    // The samples were sound, yet the slab is absent too: damaged depth refuses the whole file and
    // does not just drop the depth.
    EXPECT_EQ(slab(0), nullptr);
  }
}

// The segment's text as lumarel writes it and nothing else: whole numbers, items once, one
// segment per slab (the header around it keeps its lenient reading).
TEST_F(DepthSegmentTest, TheSegmentIsReadStrictly) {
  struct Case {
    const char *name, *from, *to; // the edit of the sound file's header
    std::string message;
  } cases[] = {
      {"slab number that is no number", "bgnsegment depth 0", "bgnsegment depth x",
       "depth segment for slab \"x\", outside 0..29"},
      {"slab number with letters", "bgnsegment depth 0", "bgnsegment depth 0x",
       "depth segment for slab \"0x\", outside 0..29"},
      {"a second segment for the slab", "endsegment # 0\nendlightfield",
       "endsegment # 0\n  bgnsegment depth 0\n  endsegment\nendlightfield",
       "the depth of slab 0 is given twice: one depth segment per slab"},
      {"an item twice", "    offset -1\n", "    offset -1\n    offset -1\n",
       "the depth of slab 0 has \"offset\" twice"},
      {"an item missing", "    offset -1\n", "", "the depth of slab 0 has no \"offset\""},
      {"an unknown item", "    offset -1\n", "    offset -1\n    shift 3\n",
       "the depth of slab 0 has an item \"shift\" that a depth segment does not hold"},
      {"an item of packed depth", "    offset -1\n", "    offset -1\n    step 3\n",
       "the depth of slab 0 has an item \"step\" that a depth segment does not hold"},
      {"an unknown channel", "bgnchannel confidence", "bgnchannel certainty",
       "the depth of slab 0 has a channel \"certainty\" that a depth segment does not hold"},
      {"a channel's keyword misspelt", "      offset 48", "      ofset 48",
       "the depth of slab 0 has \"ofset\" where its disparity channel has \"offset\""},
      {"a channel size that is no whole number", "      size 32", "      size 32.0",
       "the depth of slab 0 has a channel size \"32.0\", which is not a whole number"},
      {"a count with letters", "samples_st 2 2", "samples_st 2 2b",
       "the depth of slab 0 has samples_st \"2b\", which is not a whole number"},
  };
  const std::string sound = Field().file();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = sound;
    const size_t depth = bytes.find("bgnsegment depth 0");
    // The search begins at the depth segment, because texts such as "samples_st 2 2" can also
    // stand in the slab's own segment, where the edit would exercise a different reader.
    const size_t at = bytes.find(c.from, std::strcmp(c.from, "bgnsegment depth 0") ? depth : 0);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::strlen(c.from), c.to);
    std::string err;
    EXPECT_EQ(load(bytes, &err), 1);
    EXPECT_NE(err.find("Error: " + file + ": " + c.message), std::string::npos) << err;
    EXPECT_EQ(slab(0), nullptr);
  }
  // The header's own keywords keep their lenient reading: a misspelt one is a warning.
  std::string lenient = sound;
  // The misspelt word is as long as the original, so the bytes after it stay where they are.
  lenient.replace(lenient.find("datasize"), 8, "datasise");
  std::string err;
  EXPECT_EQ(load(lenient, &err), 0) << err;
  EXPECT_NE(slab(0)->depth, nullptr);
}

// A depth segment of a slab the file holds but the batch does not read is passed over.
TEST_F(DepthSegmentTest, DepthOfASlabNotReadIsPassedOver) {
  Field f;
  // The copy keeps the channel offset and size, so both slabs use the same 48 bytes and the data
  // needs no second block.
  SlabDesc other = f.raw;
  other.number = 4;
  f.depth.scale = "0"; // would be refused for a slab that is read
  const std::string bytes =
      lifFile(headerText({f.raw, other}, {}, int64_t(f.data().size()), {f.depth}), f.data());
  writeFile(file, bytes);
  lfInit();
  // Bit n of the mask selects slab n, so this batch reads slab 4 alone.
  lfBegin(1 << 4, nullptr);
  lfReadFile(kEnd, file.c_str());
  ASSERT_EQ(lfEndStatus(), 0);
  // The segment names slab 0, so slab 4 gets no depth, and slab 0 was not selected at all.
  EXPECT_EQ(slab(4)->depth, nullptr);
  EXPECT_EQ(slab(0), nullptr);
}

// Plain and gzip-compressed, from a file and from memory, and every prefix: the same
// status, reports and field; no prefix that cuts the depth loads.
TEST_F(DepthSegmentTest, GzipMemoryAndTruncatedInputAgree) {
  const std::string whole = Field().file();
  // Steps by 7 bytes until 7 more would reach the end, then by 1. The longest prefixes, which cut
  // into the last confidences, are tried one by one, and the full length is always reached. With
  // 100 bytes the last lengths would be 91, 98, 99 and 100.
  for (size_t n = 0; n <= whole.size(); n += n + 7 < whole.size() ? 7 : 1) {
    SCOPED_TRACE(n);
    const std::string plain = whole.substr(0, n);
    std::string plain_err;
    const int plain_status = load(plain, &plain_err);
    // The confidences are the last bytes of the file, so even a prefix one byte short cuts the
    // depth.
    EXPECT_EQ(plain_status, n == whole.size() ? 0 : 1);
    // Taken now because the loads below replace the current field.
    const std::string plain_field = fieldSnapshot();
    // The prefix is cut first and then compressed, so the gzip stream itself is complete and the
    // outcome depends on the decompressed bytes alone.
    for (const std::string &bytes : {plain, gzipBytes(plain)}) {
      std::string err;
      EXPECT_EQ(loadMemory(bytes, &err), plain_status);
      EXPECT_EQ(fieldSnapshot(), plain_field);
      EXPECT_EQ(load(bytes, &err), plain_status);
      EXPECT_EQ(fieldSnapshot(), plain_field);
    }
  }
}

TEST_F(DepthSegmentTest, DescribeReportsTheSegment) {
  writeFile(file, Field().file());
  LFLIFInfo info;
  ASSERT_EQ(lfDescribeLIF(file.c_str(), &info), 0);
  const LFLIFDepthInfo &d = info.slabs[0].depth;
  EXPECT_TRUE(d.present);
  EXPECT_EQ(d.samples[2], 2);
  EXPECT_EQ(d.scale, 0.5);
  EXPECT_EQ(d.offset, -1.0);
  EXPECT_STREQ(d.disparity.type, "int16");
  EXPECT_EQ(d.disparity.offset, 48);
  EXPECT_EQ(d.disparity.size, 32);
  EXPECT_STREQ(d.confidence.type, "int8");
  EXPECT_EQ(d.confidence.size, 16);
}

// ---------------------------------------------------------------------------
// Writing

// Pattern slabs 0 and 2 (RGB, 3 x 2 x 4 x 5) with depth on slab 2: disparities spread
// over -3.5 .. 2.25, confidence i / n.
void makeFieldWithDepth() {
  // The mask 0x5 has bits 0 and 2 set, and the last argument gives 3 bytes per sample.
  lftest::makeField(0x5, 3, 2, 4, 5, 3);
  LFSlab *s = ops->cur_field->slab[2];
  const int n = 3 * 2 * 4 * 5;
  std::vector<float> disparity(n), confidence(n);
  for (int i = 0; i < n; i++) {
    // 37 and 120 share no factor, so i * 37 % n takes each value from 0 to 119 once, in scrambled
    // order. Both ends of the range therefore occur, and a reordered sample is noticed. For i = 1
    // the disparity is -3.5 + 5.75 * 37 / 119, about -1.71.
    disparity[size_t(i)] = -3.5f + 5.75f * float(i * 37 % n) / float(n - 1);
    confidence[size_t(i)] = float(i) / float(n);
  }
  // A failing ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(lfSetDepth(s, disparity.data(), confidence.data()), 0);
}

TEST_F(DepthSegmentTest, WriteThenReadKeepsTheDepthAndTheBytes) {
  makeFieldWithDepth();
  const std::string written = dir + "/written.lif", again = dir + "/again.lif";
  ASSERT_EQ(lftest::writeCurrentField(written), 0);
  // A copy of its own, since the lfInit() and the load that follow replace the field it came from.
  // The test owns it and frees it after the comparisons.
  const LFDepth *before = lfCopyDepth(ops->cur_field->slab[2]->depth);
  ASSERT_NE(before, nullptr);
  lfInit();
  ASSERT_EQ(lfLoadFile(written.c_str()), 0);
  const LFDepth *after = ops->cur_field->slab[2]->depth;
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(ops->cur_field->slab[0]->depth, nullptr);
  EXPECT_EQ(after->scale, before->scale);
  EXPECT_EQ(after->offset, before->offset);
  EXPECT_EQ(std::memcmp(after->disparity, before->disparity, 2 * 120), 0);
  EXPECT_EQ(std::memcmp(after->confidence, before->confidence, 120), 0);
  EXPECT_EQ(after->lo, before->lo);
  EXPECT_EQ(after->hi, before->hi);
  lfFreeDepth(const_cast<LFDepth *>(before));

  // read -> write in one batch gives the same bytes.
  lfInit();
  lfBegin(LF_ALL_SLABS, nullptr);
  lfReadFile(kEnd, written.c_str());
  lfWrite(LF_METHOD_WRITE_LIF, kEnd, again.c_str());
  ASSERT_EQ(lfEndStatus(), 0);
  // Equal bytes also require that the scale and offset printed in the header read back to the same
  // doubles, or the second header would differ.
  EXPECT_EQ(readFile(again), readFile(written));

  // The depth segment follows the slab segments; its channels follow theirs.
  const std::string text = readFile(written);
  const size_t depth_at = text.find("  bgnsegment depth 2\n");
  ASSERT_NE(depth_at, std::string::npos);
  EXPECT_GT(depth_at, text.find("  bgnsegment slab 2\n"));
  EXPECT_EQ(text.find("bgnsegment depth 0"), std::string::npos);
  LFLIFInfo info;
  ASSERT_EQ(lfDescribeLIF(written.c_str(), &info), 0);
  // The index is the position in the file, not the slab number: slab 2 is the second slab here.
  // Each slab takes 120 * 3 = 360 bytes, so disparities begin at 720, confidences at 720 + 240 =
  // 960, and the data ends at 1080.
  EXPECT_EQ(info.slabs[1].depth.disparity.offset, 2 * 120 * 3);
  EXPECT_EQ(info.slabs[1].depth.confidence.offset, 2 * 120 * 3 + 240);
  EXPECT_EQ(info.datasize, 2 * 120 * 3 + 240 + 120);
}

TEST_F(DepthSegmentTest, HeaderTextOfTheSegment) {
  lftest::makeField(0x1, 1, 1, 1, 2, 3);
  // The two values are the ends of the range, so offset is -1.5 and scale is 4 / 65535, about
  // 6.1e-05, as the expected text shows.
  const float disparity[2] = {-1.5f, 2.5f};
  ASSERT_EQ(lfSetDepth(ops->cur_field->slab[0], disparity, nullptr), 0);
  const std::string path = dir + "/one.lif";
  ASSERT_EQ(lftest::writeCurrentField(path), 0);
  const std::string text = readFile(path);
  const std::string expected = "  bgnsegment depth 0\n"
                               "    samples_uv 1 1\n"
                               "    samples_st 1 2\n"
                               "    scale 6.103608758678569e-05    # disparity = offset + scale "
                               "* value, ST samples per UV sample step\n"
                               "    offset -1.5\n"
                               "    bgnchannel disparity\n"
                               "      type int16\n"
                               "      offset 6\n"
                               "      size 4\n"
                               "    endchannel\n"
                               "  endsegment # 0\n"
                               "endlightfield # 1\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text.substr(0, text.find('\0'));
  // The data region: 6 bytes of samples, then the values 0 and 65535.
  const std::string data = text.substr(60000);
  ASSERT_EQ(data.size(), 10u);
  // The length is given explicitly because the literal begins with NUL bytes, at which a plain C
  // string would end.
  EXPECT_EQ(data.substr(6), std::string("\x00\x00\xff\xff", 4));
}

TEST_F(DepthSegmentTest, ReadCompressWriteKeepsTheDepth) {
  lftest::makeField(0x1, 4, 4, 8, 8, 3);
  const int n = 4 * 4 * 8 * 8;
  std::vector<float> disparity(n);
  // The disparities run from -2 to 2 in steps of 0.25.
  for (int i = 0; i < n; i++)
    disparity[size_t(i)] = float(i % 17) * 0.25f - 2;
  ASSERT_EQ(lfSetDepth(ops->cur_field->slab[0], disparity.data(), nullptr), 0);
  const std::string raw = dir + "/raw.lif", vq = dir + "/vq.lif";
  ASSERT_EQ(lftest::writeCurrentField(raw), 0);
  lfInit();
  const double vq_attrs[] = {LF_ATTR_TILE_SIZE, 2, 2, 2, 2, LF_ATTR_CODEWORDS, 16, LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfReadFile(kEnd, raw.c_str());
  lfCompress(LF_METHOD_COMPRESS_VQ, vq_attrs);
  lfWrite(LF_METHOD_WRITE_LIF, kEnd, vq.c_str());
  ASSERT_EQ(lfEndStatus(), 0);
  lfInit();
  ASSERT_EQ(lfLoadFile(vq.c_str()), 0);
  const LFSlab *s = ops->cur_field->slab[0];
  // Confirms that the file read back really is compressed, so the depth did pass through the
  // compressing batch.
  ASSERT_NE(s->shared->vq, nullptr);
  ASSERT_NE(s->depth, nullptr);
  // The range of 4 gives a quantising step of 4 / 65535, about 6.1e-5. Rounding to the nearest
  // value errs by at most half of that, which lies within the tolerance.
  for (int i = 0; i < n; i++)
    EXPECT_NEAR(lfDepthAt(s->depth, i), disparity[size_t(i)], 1e-4) << i;
}

// A slab whose description was replaced (created again with other counts) loses its depth.
TEST_F(DepthSegmentTest, NewSamplesDropTheDepth) {
  makeFieldWithDepth();
  lftest::PatternGenerator gen;
  const auto attrs = lftest::createAttrs(2, 2, 2, 2, 3);
  // Only slab 2 is created again, now with 2 x 2 x 2 x 2 samples, which the old 3 x 2 x 4 x 5
  // depth no longer fits.
  lfBegin(0x4, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &gen.gen);
  ASSERT_EQ(lfEndStatus(), 0);
  EXPECT_EQ(ops->cur_field->slab[2]->depth, nullptr);
}

TEST(DepthRecord, SetDepthQuantisesOverTheRangeAndRefusesHugeValues) {
  lftest::makeField(0x1, 1, 1, 2, 2, 3);
  LFSlab *s = ops->cur_field->slab[0];
  const float values[4] = {1.0f, NAN, -2.0f, 0.5f};
  const float confidence[4] = {1.0f, 1.0f, 0.2f, 7.0f};
  // The NAN is left out of the range, which therefore runs from -2 to 1: offset -2 and scale 3 /
  // 65535. The low confidence of element 2 does not exclude it.
  ASSERT_EQ(lfSetDepth(s, values, confidence), 0);
  const LFDepth *d = s->depth;
  EXPECT_EQ(d->offset, -2.0);
  EXPECT_EQ(d->scale, 3.0 / 65535);
  EXPECT_EQ(d->disparity[0], 65535);
  EXPECT_EQ(d->disparity[2], 0);
  EXPECT_EQ(d->confidence[1], 0); // not finite: no confidence
  // Confidences from 0 to 1 are stored as 0 to 255: 0.2 * 255 = 51.
  EXPECT_EQ(d->confidence[2], 51);
  EXPECT_EQ(d->confidence[3], 255); // clamped
  // 0.5 lies at 2.5 / 3 * 65535 = 54612.5, halfway between two stored values, so the test allows
  // one whole step and accepts rounding either way.
  EXPECT_NEAR(lfDepthAt(d, 3), 0.5, 3.0 / 65535);
  const float huge[4] = {0, 0, 70000.0f, 0};
  lftest::Captured c = lftest::capture([&] { EXPECT_EQ(lfSetDepth(s, huge, nullptr), 1); });
  EXPECT_NE(c.err.find("disparity 70000 is beyond +-65536"), std::string::npos) << c.err;
  // The same pointer shows that a refused call leaves the slab's existing record attached.
  EXPECT_EQ(s->depth, d); // kept
}

} // namespace
