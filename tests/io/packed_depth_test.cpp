// Packed depth segments: the exact code gives back the depth bit for bit, a bounded code
// keeps every disparity within its bound (but for silhouettes, which may move by one
// sample), both are far smaller than the plain channels on a field whose views agree, a
// reader that knows no depth skips them, and every damaged code is refused cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lf/base/depth_geometry.h"
#include "lf/container.h"
#include "lf/depth.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

constexpr int kNu = 5, kNv = 4, kNs = 24, kNt = 20;
constexpr int kCount = kNu * kNv * kNs * kNt;

// A raw slab 0 whose depth shows, from every view, a near disc (disparity -1) in front
// of a slanted plane (disparity 1 + s0 / 20, on s0 in 2..22) and nothing beyond it
// (confidence 0): each surface point seen where its disparity moves it from view to view.
void makeSceneWithDepth(std::vector<float> *disparity, std::vector<float> *confidence) {
  lftest::makeField(0x1, kNu, kNv, kNs, kNt, 3);
  LFSlab *slab = ops->cur_field->slab[0];
  // Parallel planes: UV 2 x 1.5 at z = 1, ST 1 x 0.8 at z = 0.
  for (int k = 0; k < 4; k++) {
    const double cs = (k == 1 || k == 2) ? 1.0 : 0.0, ct = k >= 2 ? 1.0 : 0.0;
    slab->uv_quad[k] = LFVertex{2 * cs - 1, 1.5 * ct - 0.75, 1, 1, 0, 0, 0, 0, {cs, ct}};
    slab->st_quad[k] = LFVertex{cs - 0.5, 0.8 * ct - 0.4, 0, 1, 0, 0, 0, 0, {cs, ct}};
  }
  const lf::LFDepthGeometry g = lf::depthGeometry(slab);
  ASSERT_TRUE(g.valid);
  disparity->assign(kCount, 0);
  confidence->assign(kCount, 0);
  const double infinity = lfDisparityUnit(slab);
  for (int u = 0; u < kNu; u++)
    for (int v = 0; v < kNv; v++)
      for (int s = 0; s < kNs; s++)
        for (int t = 0; t < kNt; t++) {
          const size_t i = ((size_t(u) * kNv + v) * kNs + s) * kNt + t;
          // Where a point of disparity D seen at (s, t) lies as seen from view (2, 1).
          auto at = [&](double D, double *s0, double *t0) {
            *s0 = s - (u - 2) * D * g.m[0];
            *t0 = t - (v - 1) * D * g.m[3];
          };
          double s0, t0;
          at(-1, &s0, &t0);
          if (std::hypot(s0 - 12, t0 - 10) < 5) {
            (*disparity)[i] = -1;
            (*confidence)[i] = 1;
            continue;
          }
          // The plane: solve D = 1 + s0 / 20 with s0 = s - (u - 2) D m0.
          const double D = (1 + s / 20.0) / (1 + (u - 2) * g.m[0] / 20.0);
          at(D, &s0, &t0);
          if (s0 >= 2 && s0 <= 22) {
            (*disparity)[i] = float(D);
            (*confidence)[i] = 0.5f + 0.02f * float(t % 10);
          } else {
            (*disparity)[i] = float(infinity);
          }
        }
  ASSERT_EQ(lfSetDepth(slab, disparity->data(), confidence->data()), 0);
}

int writeWith(const std::string &path, double error) {
  const double attrs[] = {LF_ATTR_DEPTH_ERROR, error, LF_ATTR_END};
  const int previous = lfSetExitOnFailure(0);
  lfBegin(LF_ALL_SLABS, nullptr);
  lfWriteFile(error >= 0 ? attrs : attrs + 2, path.c_str());
  lfEnd();
  lfSetExitOnFailure(previous);
  return lfStatus();
}

// Whether sample i of a view has a 4-neighbour of the other kind (confidence 0 or not).
bool besideOtherKind(const LFDepth *d, size_t i) {
  const size_t view = i / (kNs * kNt), at = i % (kNs * kNt);
  const int s = int(at / kNt), t = int(at % kNt);
  const bool none = d->confidence[i] == 0;
  const int around[4][2] = {{s - 1, t}, {s + 1, t}, {s, t - 1}, {s, t + 1}};
  for (const auto &n : around)
    if (n[0] >= 0 && n[0] < kNs && n[1] >= 0 && n[1] < kNt &&
        (d->confidence[view * kNs * kNt + size_t(n[0]) * kNt + n[1]] == 0) != none)
      return true;
  return false;
}

class PackedDepthTest : public testing::Test {
protected:
  void SetUp() override {
    dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    makeSceneWithDepth(&disparity, &confidence);
    original = lfCopyDepth(ops->cur_field->slab[0]->depth);
    ASSERT_EQ(writeWith(path("plain.lif"), -1), 0);
  }
  void TearDown() override {
    lfFreeDepth(original);
    removeTree(dir);
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  // Bytes of the file at `name` that are not the raw slab's samples.
  size_t depthBytes(const std::string &name) const {
    return readFile(path(name)).size() - 60000 - size_t(kCount) * 3;
  }
  const LFDepth *loaded(const std::string &name) {
    lfInit();
    EXPECT_EQ(lfLoadFile(path(name).c_str()), 0);
    return ops->cur_field->slab[0]->depth;
  }
  std::vector<float> disparity, confidence;
  LFDepth *original = nullptr;
  std::string dir;
};

TEST_F(PackedDepthTest, TheExactCodeGivesBackTheDepthBitForBit) {
  makeSceneWithDepth(&disparity, &confidence);
  ASSERT_EQ(writeWith(path("exact.lif"), 0), 0);
  const LFDepth *d = loaded("exact.lif");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->scale, original->scale);
  EXPECT_EQ(d->offset, original->offset);
  EXPECT_EQ(std::memcmp(d->disparity, original->disparity, 2 * size_t(kCount)), 0);
  EXPECT_EQ(std::memcmp(d->confidence, original->confidence, size_t(kCount)), 0);
  EXPECT_EQ(d->lo, original->lo);
  EXPECT_EQ(d->hi, original->hi);

  // Read and written again exactly: the same bytes.
  ASSERT_EQ(writeWith(path("again.lif"), 0), 0);
  EXPECT_TRUE(readFile(path("again.lif")) == readFile(path("exact.lif")));
}

TEST_F(PackedDepthTest, ABoundedCodeKeepsEveryDisparityWithinItsBound) {
  for (double bound : {0.05, 0.25, 1.0}) {
    SCOPED_TRACE(bound);
    makeSceneWithDepth(&disparity, &confidence);
    ASSERT_EQ(writeWith(path("bounded.lif"), bound), 0);
    const LFDepth *d = loaded("bounded.lif");
    ASSERT_NE(d, nullptr);
    int moved = 0;
    for (size_t i = 0; i < size_t(kCount); i++) {
      const bool had = original->confidence[i] > 0, has = d->confidence[i] > 0;
      if (had != has) { // a silhouette that moved by a sample
        EXPECT_TRUE(besideOtherKind(original, i)) << i;
        moved++;
        continue;
      }
      // Samples where nothing is seen keep their disparity (infinity's, for all of them).
      EXPECT_LE(std::fabs(lfDepthAt(d, i) - lfDepthAt(original, i)), bound + 1e-9) << i;
      if (!had)
        continue;
      EXPECT_LE(std::abs(d->confidence[i] - original->confidence[i]), 9) << i;
    }
    EXPECT_LT(moved, kCount / 10);
  }
  EXPECT_LT(depthBytes("bounded.lif"), depthBytes("plain.lif") / 3);
}

// An estimate may hold disparities it has no confidence in: those samples are not void
// (nothing seen) and keep their disparities, within the bound like every other, with the
// lowest confidence there is.
TEST_F(PackedDepthTest, UnsureSamplesKeepTheirDisparitiesWithinTheBound) {
  for (double bound : {0.01, 0.25}) {
    SCOPED_TRACE(bound);
    lfInit();
    makeSceneWithDepth(&disparity, &confidence);
    std::vector<bool> seen(kCount), unsure(kCount);
    for (size_t i = 0; i < size_t(kCount); i++) {
      seen[i] = confidence[i] > 0;
      unsure[i] = seen[i] && i % 7 == 0;
      if (unsure[i])
        confidence[i] = 0;
    }
    ASSERT_EQ(lfSetDepth(ops->cur_field->slab[0], disparity.data(), confidence.data()), 0);
    LFDepth *before = lfCopyDepth(ops->cur_field->slab[0]->depth);
    ASSERT_EQ(writeWith(path("unsure.lif"), bound), 0);
    const LFDepth *d = loaded("unsure.lif");
    ASSERT_NE(d, nullptr);
    auto beside_nothing = [&](size_t i) {
      const size_t view = i / (kNs * kNt), at = i % (kNs * kNt);
      const int s = int(at / kNt), t = int(at % kNt);
      const int around[4][2] = {{s - 1, t}, {s + 1, t}, {s, t - 1}, {s, t + 1}};
      for (const auto &n : around)
        if (n[0] >= 0 && n[0] < kNs && n[1] >= 0 && n[1] < kNt &&
            !seen[view * kNs * kNt + size_t(n[0]) * kNt + size_t(n[1])])
          return true;
      return false;
    };
    // Every sample that sees something, unsure or not, within the bound.
    int off = 0, moved = 0, kept = 0;
    for (size_t i = 0; i < size_t(kCount); i++) {
      if (!seen[i])
        continue;
      if (std::fabs(lfDepthAt(d, i) - lfDepthAt(before, i)) > bound + 1e-9) {
        if (beside_nothing(i)) // a silhouette that moved by a sample
          moved++;
        else
          off++;
      } else if (unsure[i]) {
        EXPECT_LE(d->confidence[i], 1) << i; // the lowest there is
        kept++;
      }
    }
    EXPECT_EQ(off, 0);
    EXPECT_LT(moved, kCount / 10);
    EXPECT_GT(kept, 500);
    lfFreeDepth(before);
  }
}

TEST_F(PackedDepthTest, AReaderThatKnowsNoDepthSkipsTheSegment) {
  ASSERT_EQ(writeWith(path("packed.lif"), 0.25), 0);
  const std::string text = readFile(path("packed.lif"));
  EXPECT_NE(text.find("  bgnsegment packed_depth 0\n"), std::string::npos);
  EXPECT_EQ(text.find("bgnsegment depth"), std::string::npos);
  const int previous = lfSetDepthReading(0);
  lfInit();
  EXPECT_EQ(lfLoadFile(path("packed.lif").c_str()), 0);
  EXPECT_EQ(ops->cur_field->slab[0]->depth, nullptr);
  const std::string field = fieldSnapshot();
  lfInit();
  EXPECT_EQ(lfLoadFile(path("plain.lif").c_str()), 0);
  EXPECT_TRUE(fieldSnapshot() == field);
  lfSetDepthReading(previous);
}

TEST_F(PackedDepthTest, HeaderTextOfTheSegment) {
  ASSERT_EQ(writeWith(path("packed.lif"), 0), 0);
  const std::string text = readFile(path("packed.lif"));
  const std::string header = text.substr(0, text.find('\0'));
  for (const char *line :
       {"  bgnsegment packed_depth 0\n    samples_uv 5 4\n    samples_st 24 20\n",
        "    confidence 1\n    step 1    # residuals are multiples of this\n",
        "    bgnchannel code    # views predicted from their neighbours: runs and events\n"
        "      type bytes\n      offset 28800\n"})
    EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
}

// Cuts of the code and changed bytes of it, at some 600 places spread over it: a load that
// fails says why, and nothing else happens (under the sanitizers, no read out of bounds).
TEST_F(PackedDepthTest, DamagedCodesAreRefusedCleanly) {
  ASSERT_EQ(writeWith(path("packed.lif"), 0.25), 0);
  const std::string sound = readFile(path("packed.lif"));
  const size_t code_at = 60000 + size_t(kCount) * 3;
  ASSERT_GT(sound.size(), code_at + 24);
  int refused = 0, cuts = 0;
  const size_t stride = std::max<size_t>(1, (sound.size() - code_at) / 600);
  for (size_t at = code_at; at < sound.size(); at += stride) {
    cuts++;
    for (int cut = 0; cut < 2; cut++) {
      std::string bytes = cut ? sound.substr(0, at) : sound;
      if (!cut)
        bytes[at] = char(bytes[at] ^ 0x5a);
      lfInit();
      int status = -1;
      const std::string err =
          lftest::capture([&] { status = lfLoadMemory(bytes.data(), bytes.size(), "x.lif"); }).err;
      ASSERT_TRUE(status == 0 || status == 1);
      if (status == 1) {
        refused++;
        EXPECT_NE(err.find("Error: x.lif: "), std::string::npos) << err;
      }
    }
  }
  EXPECT_GE(refused, cuts); // every cut at least
}

} // namespace

namespace {

// The packed segment's text is read as strictly as the plain one's.
TEST_F(PackedDepthTest, TheSegmentIsReadStrictly) {
  ASSERT_EQ(writeWith(path("packed.lif"), 0.25), 0);
  const std::string sound = readFile(path("packed.lif"));
  struct Case {
    const char *name, *from, *to;
    std::string message;
  } cases[] = {
      {"confidence 2", "    confidence 1", "    confidence 2", "has confidence 2: 0 or 1"},
      {"a warp of one number", "    warp_t ", "    warp_t x ",
       "has warp_t \"x\", which is not a whole number"},
      {"no step", "    step ", "    stride ", "has an item \"stride\" that a packed_depth segment"},
      {"a disparity channel", "bgnchannel code", "bgnchannel disparity",
       "has a channel \"disparity\" that a packed_depth segment does not hold"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = sound;
    const size_t at = bytes.find(c.from, bytes.find("bgnsegment packed_depth"));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::strlen(c.from), c.to);
    lfInit();
    int status = -1;
    const std::string err =
        lftest::capture([&] { status = lfLoadMemory(bytes.data(), bytes.size(), "x.lif"); }).err;
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("Error: x.lif: the depth of slab 0 " + c.message), std::string::npos) << err;
  }
}

} // namespace
