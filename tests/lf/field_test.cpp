// A light field through its accessors: which slabs it holds, and each slab's sizes,
// planes, samples, codebook and depth as the records hold them, in the layouts the
// header documents (checked here by decoding them by hand).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "lf/depth.h"
#include "lf/field.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/status.h"
#include "lf/view.h"
#include "tests/support/lf_test.h"

namespace {

// Renders an 8 by 8 view and throws the frame away. Callers want only what drawing does to the
// slabs: 3-byte samples or codeword elements become 4-byte cells. Both planes of the slab are set
// before each call.
void drawOnce() {
  LFView view;
  view.width = view.height = 8;
  std::vector<uint8_t> frame(lfViewFrameBytes(&view));
  lftest::capture([&] { lfRenderView(&view, frame.data(), frame.size()); });
}

// Plane `plane` of slab `n` as lfSlabGeometry takes it: a square of side 2 * half at
// depth z, plane coordinates 0..1.
void setPlane(int n, int plane, double half, double z, double x0 = 0) {
  // Four corners of six doubles each: x, y, z, w, then the two plane coordinates.
  double values[24];
  for (int k = 0; k < 4; k++) {
    // For k = 0 to 3, (a, b) runs (0,0), (1,0), (1,1), (0,1), so the corners go round the square
    // instead of crossing it, and corner 2 has both coordinates at 1.
    const double a = (k == 1 || k == 2) ? 1 : 0, b = k >= 2 ? 1 : 0;
    // 2 * a - 1 turns 0 and 1 into -1 and 1. With half 0.25 and x0 4, corner 2 lands at x = 4 +
    // 0.25 = 4.25 and y = 0.25. Only x is shifted by x0.
    const double corner[6] = {x0 + (2 * a - 1) * half, (2 * b - 1) * half, z, 1, a, b};
    std::memcpy(values + 6 * k, corner, sizeof corner);
  }
  // The mask has the single bit n, so the geometry reaches that slab and leaves the others as they
  // were.
  lfBegin(1 << n, nullptr);
  lfSlabGeometry(plane, values);
  lfEnd();
}

TEST(FieldAccessors, EveryGetterGivesItsFailureValueForNoSlab) {
  lfInit();
  // The 7s make an untouched array visible: on failure the counts must be overwritten with 0 and
  // the tile sizes with 1.
  int count[4] = {7, 7, 7, 7}, tile[4] = {7, 7, 7, 7};
  LFVertex corners[4];
  // Neither 0 nor a likely result, so the check after the depth getters shows that a failing one
  // leaves its output alone.
  float value = 5;
  EXPECT_FALSE(lfSlabSampleCounts(nullptr, count));
  EXPECT_EQ(std::vector<int>(count, count + 4), std::vector<int>(4, 0));
  EXPECT_FALSE(lfSlabTile(nullptr, tile));
  EXPECT_EQ(std::vector<int>(tile, tile + 4), std::vector<int>(4, 1));
  EXPECT_EQ(lfSlabNumber(nullptr), -1);
  EXPECT_EQ(lfSlabKind(nullptr), LF_SLAB_NONE);
  EXPECT_EQ(lfSlabElementBytes(nullptr), 0);
  EXPECT_FALSE(lfSlabWidened(nullptr));
  EXPECT_FALSE(lfSlabQuad(nullptr, LF_UV_PLANE, corners));
  EXPECT_EQ(lfSlabSamples(nullptr), nullptr);
  EXPECT_EQ(lfSlabIndices(nullptr), nullptr);
  EXPECT_EQ(lfSlabCodewords(nullptr), 0);
  EXPECT_EQ(lfSlabCodewordElementBytes(nullptr), 0);
  EXPECT_EQ(lfSlabCodewordBytes(nullptr), 0);
  EXPECT_EQ(lfSlabCodebook(nullptr), nullptr);
  EXPECT_EQ(lfSlabDepth(nullptr), nullptr);
  EXPECT_FALSE(lfSlabDisparities(nullptr, &value));
  EXPECT_FALSE(lfSlabConfidences(nullptr, &value));
  EXPECT_EQ(value, 5);

  // A slab named in a mask but never loaded is a record without samples or description.
  lfBegin(1, nullptr);
  lfEnd();
  EXPECT_EQ(lfSlab(0), nullptr);
  EXPECT_EQ(lfDescribedSlab(0), nullptr);
  EXPECT_EQ(lfSlabCount(), 0);
  // The 9s show that failing bounds are not written.
  double lo[3] = {9, 9, 9}, hi[3] = {9, 9, 9};
  EXPECT_FALSE(lfFieldBounds(lo, hi));
  EXPECT_EQ(lo[0], 9);

  LFContext *ctx = lfDetachContext(); // no context at all
  for (int n : {-1, 0, 29, 30})
    EXPECT_EQ(lfSlab(n), nullptr) << n;
  EXPECT_EQ(lfSlabCount(), 0);
  EXPECT_EQ(lfContextSlab(nullptr, 0), nullptr);
  lfRestoreContext(ctx);
}

TEST(FieldAccessors, ARawFieldsSlabsSizesAndSamples) {
  // Four different counts, so that two dimensions swapped in a getter cannot pass unnoticed.
  const int nu = 2, nv = 3, ns = 4, nt = 5;
  // Bits 0 and 2 leave a gap at slab 1, so the count of 2 differs from the highest slab number
  // plus one.
  lftest::makeField(0b101, nu, nv, ns, nt, 3);
  EXPECT_EQ(lfSlabCount(), 2);
  EXPECT_EQ(lfSlab(1), nullptr);
  for (int n : {-1, 30})
    EXPECT_EQ(lfSlab(n), nullptr) << n;
  for (int n : {0, 2}) {
    const LFSlab *slab = lfSlab(n);
    ASSERT_NE(slab, nullptr) << n;
    EXPECT_EQ(lfDescribedSlab(n), slab);
    EXPECT_EQ(lfSlabNumber(slab), n);
    EXPECT_EQ(lfSlabKind(slab), LF_SLAB_RAW);
    int count[4];
    ASSERT_TRUE(lfSlabSampleCounts(slab, count));
    EXPECT_EQ(std::vector<int>(count, count + 4), (std::vector<int>{nu, nv, ns, nt}));
    EXPECT_EQ(lfSlabElementBytes(slab), 3);
    EXPECT_FALSE(lfSlabWidened(slab));
    EXPECT_EQ(lfSlabIndices(slab), nullptr);
    EXPECT_EQ(lfSlabCodewords(slab), 0);
    EXPECT_EQ(lfSlabCodebook(slab), nullptr);
    const std::vector<uint8_t> expected = lftest::patternSlab(n, nu, nv, ns, nt, 3);
    ASSERT_NE(lfSlabSamples(slab), nullptr);
    EXPECT_EQ(std::memcmp(lfSlabSamples(slab), expected.data(), expected.size()), 0);
  }

  // Drawn, the samples are held in 4-byte cells, the fill byte first.
  setPlane(0, LF_UV_PLANE, 1, 1.2);
  setPlane(0, LF_ST_PLANE, 0.5, 0);
  drawOnce();
  const LFSlab *slab = lfSlab(0);
  EXPECT_TRUE(lfSlabWidened(slab));
  EXPECT_EQ(lfSlabElementBytes(slab), 4);
  EXPECT_EQ(lfSlabColourBytes(slab), 3);
  const uint8_t *held = lfSlabSamples(slab);
  const std::vector<uint8_t> expected = lftest::patternSlab(0, nu, nv, ns, nt, 3);
  // Cell i starts at byte 4 * i and its colour one byte later: sample 2 compares held bytes 9 to
  // 11 with pattern bytes 6 to 8.
  for (size_t i = 0; i < expected.size() / 3; i++)
    ASSERT_EQ(std::memcmp(held + 4 * i + 1, expected.data() + 3 * i, 3), 0) << "sample " << i;

  // A detached context is read through its handle alone.
  LFContext *ctx = lfDetachContext();
  EXPECT_EQ(lfSlab(0), nullptr);
  // The same pointer as before detaching: the slab's record stays where it was, only the way to
  // reach it changes.
  EXPECT_EQ(lfContextSlab(ctx, 0), slab);
  EXPECT_EQ(lfContextSlab(ctx, 1), nullptr);
  lfFreeContext(ctx);
}

// Sample (u, v, s, t) decoded by hand from the indices and codewords as the header lays
// them out.
std::vector<uint8_t> decodeByHand(const LFSlab *slab) {
  int n[4], tile[4];
  lfSlabSampleCounts(slab, n);
  lfSlabTile(slab, tile);
  // width - bytes is the fill before the colour: 0 while elements are 3 bytes, 1 once drawing has
  // widened them to 4. The same decoding therefore serves both states.
  const int width = lfSlabCodewordElementBytes(slab), bytes = lfSlabColourBytes(slab);
  const uint16_t *index = lfSlabIndices(slab);
  const uint8_t *words = lfSlabCodebook(slab);
  std::vector<uint8_t> out;
  for (int u = 0; u < n[0]; u++)
    for (int v = 0; v < n[1]; v++)
      for (int s = 0; s < n[2]; s++)
        for (int t = 0; t < n[3]; t++) {
          // Tiles are numbered with t fastest and u slowest. For counts 2, 2, 4, 6 and tiles 1, 1,
          // 2, 2 the grid is 2 x 2 x 2 x 3, and sample (1, 0, 3, 4) falls in tile ((1 * 2 + 0) * 2
          // + 1) * 3 + 2 = 17. This relies on each count being a multiple of its tile size.
          const int64_t tile_number =
              ((int64_t(u / tile[0]) * (n[1] / tile[1]) + v / tile[1]) * (n[2] / tile[2]) +
               s / tile[2]) *
                  (n[3] / tile[3]) +
              t / tile[3];
          // The position inside the tile, in the same order: sample (1, 0, 3, 4) has s % 2 = 1 and
          // t % 2 = 0, hence element 1 * 2 + 0 = 2, which starts 6 bytes into a codeword of 3-byte
          // elements.
          const int within =
              ((u % tile[0] * tile[1] + v % tile[1]) * tile[2] + s % tile[2]) * tile[3] +
              t % tile[3];
          const uint8_t *sample = words + index[tile_number] * lfSlabCodewordBytes(slab) +
                                  within * width + (width - bytes);
          // Appended with t fastest and without fill, the layout patternSlab gives, so the two
          // vectors can be compared whole.
          out.insert(out.end(), sample, sample + bytes);
        }
  return out;
}

TEST(FieldAccessors, AQuantisedSlabsCodebookAndIndicesDecodeToItsSamples) {
  const int nu = 2, nv = 2, ns = 4, nt = 6;
  lftest::makeField(1, nu, nv, ns, nt, 3);
  lftest::makeExactVQ(lfSlab(0), 5);
  const LFSlab *slab = lfSlab(0);
  EXPECT_EQ(lfSlabKind(slab), LF_SLAB_VQ);
  int tile[4];
  ASSERT_TRUE(lfSlabTile(slab, tile));
  EXPECT_EQ(std::vector<int>(tile, tile + 4), (std::vector<int>{1, 1, 2, 2}));
  // One codeword for each of the 2 * 2 * 2 * 3 = 24 tiles, plus the 5 skipped by the offset: 29.
  EXPECT_EQ(lfSlabCodewords(slab), nu * nv * 2 * 3 + 5);
  // For a quantised slab the element is the index, a uint16_t, not the colour.
  EXPECT_EQ(lfSlabElementBytes(slab), 2);
  EXPECT_EQ(lfSlabCodewordElementBytes(slab), 3);
  EXPECT_EQ(lfSlabCodewordBytes(slab), 4 * 3);
  EXPECT_EQ(lfSlabSamples(slab), nullptr);
  EXPECT_FALSE(lfSlabWidened(slab));
  EXPECT_EQ(lfSlabIndices(slab)[0], 5); // makeExactVQ numbers the tiles from the offset
  EXPECT_EQ(decodeByHand(slab), lftest::patternSlab(0, nu, nv, ns, nt, 3));

  // The same after drawing widened the codewords to 4 bytes.
  setPlane(0, LF_UV_PLANE, 1, 1.2);
  setPlane(0, LF_ST_PLANE, 0.5, 0);
  drawOnce();
  slab = lfSlab(0);
  // Widening changes the codeword stride from 12 to 16 bytes, so sizes read before a draw must not
  // be used after it.
  EXPECT_EQ(lfSlabCodewordElementBytes(slab), 4);
  EXPECT_EQ(lfSlabCodewordBytes(slab), 4 * 4);
  EXPECT_EQ(decodeByHand(slab), lftest::patternSlab(0, nu, nv, ns, nt, 3));
}

TEST(FieldAccessors, AStreamedSlabKeepsItsDescriptionWithoutSamples) {
  // The process number keeps test runs going on at the same time from writing the same file.
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("lumarel-field-" + std::to_string(::getpid()) + ".lif"))
                              .string();
  lfInit();
  const double end[] = {LF_ATTR_END};
  const double vq[] = {LF_ATTR_TILE_SIZE, 1, 2, 1, 2, LF_ATTR_CODEWORDS, 4, LF_ATTR_END};
  // Reading, compressing and writing share one block, and lfEndStatus gives the outcome for all of
  // it.
  lfBegin(LF_ALL_SLABS, nullptr);
  lfReadFile(end, (std::string(LUMAREL_TEST_DATA) + "/small_rgb.lif").c_str());
  lfCompress(LF_METHOD_COMPRESS_VQ, vq);
  lfWrite(LF_METHOD_WRITE_LIF, end, out.c_str());
  ASSERT_EQ(lfEndStatus(), 0);
  EXPECT_EQ(lfSlab(0), nullptr);
  EXPECT_EQ(lfSlabCount(), 0);
  const LFSlab *described = lfDescribedSlab(0);
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(lfSlabKind(described), LF_SLAB_VQ);
  EXPECT_EQ(lfSlabIndices(described), nullptr);
  // Copied out now, because the lfInit below starts afresh and the record is not to be relied on
  // after it.
  const int codewords = lfSlabCodewords(described);
  EXPECT_GT(codewords, 0);

  lfInit(); // the file holds the codebook as trained
  ASSERT_EQ(lfLoadFile(out.c_str()), 0);
  std::filesystem::remove(out);
  EXPECT_EQ(lfSlabCodewords(lfSlab(0)), codewords);
}

TEST(FieldAccessors, PlanesAndTheFieldsBounds) {
  lftest::makeField(0b11, 1, 1, 2, 2, 3);
  setPlane(0, LF_UV_PLANE, 1, 1.2);
  setPlane(0, LF_ST_PLANE, 0.5, 0);
  setPlane(1, LF_UV_PLANE, 0.25, 3, 4);
  setPlane(1, LF_ST_PLANE, 0.25, -2, 4);
  LFVertex corners[4];
  ASSERT_TRUE(lfSlabQuad(lfSlab(1), LF_ST_PLANE, corners));
  EXPECT_EQ(corners[2].x, 4.25);
  EXPECT_EQ(corners[2].y, 0.25);
  EXPECT_EQ(corners[2].z, -2);
  EXPECT_EQ(corners[2].w, 1);
  EXPECT_EQ(corners[2].coord[0], 1);
  EXPECT_EQ(corners[2].coord[1], 1);
  ASSERT_TRUE(lfSlabQuad(lfSlab(0), LF_UV_PLANE, corners));
  EXPECT_EQ(corners[0].x, -1);
  EXPECT_EQ(corners[0].z, 1.2);
  EXPECT_FALSE(lfSlabQuad(lfSlab(0), 83, corners));

  double lo[3], hi[3];
  ASSERT_TRUE(lfFieldBounds(lo, hi));
  // The box spans both slabs and both planes: -1 comes from slab 0's uv plane, z = -2 from slab
  // 1's st plane, and the upper corner 4.25, 1, 3 takes x and z from slab 1 and y from slab 0.
  EXPECT_EQ(std::vector<double>(lo, lo + 3), (std::vector<double>{-1, -1, -2}));
  EXPECT_EQ(std::vector<double>(hi, hi + 3), (std::vector<double>{4.25, 1, 3}));

  // Homogeneous corners count as the points they stand for; one at infinity has no box.
  double values[24];
  for (int k = 0; k < 4; k++) {
    // With w = 2 these stand for x of 10 or -1, y of 1 or -1, and z = 1. Bounds taken without the
    // division would reach 20 and -2.
    const double corner[6] = {k == 1 || k == 2 ? 20.0 : -2.0, k >= 2 ? 2.0 : -2.0, 2, 2, 0, 0};
    std::memcpy(values + 6 * k, corner, sizeof corner);
  }
  lfBegin(0b1, nullptr);
  lfSlabGeometry(LF_UV_PLANE, values);
  lfEnd();
  ASSERT_TRUE(lfFieldBounds(lo, hi));
  EXPECT_EQ(hi[0], 10);
  EXPECT_EQ(lo[0], -1);
  // Entry 3 is the w of the first corner. That one corner at infinity is enough to leave the whole
  // field without bounds, though slab 1 is still finite.
  values[3] = 0;
  lfBegin(0b1, nullptr);
  lfSlabGeometry(LF_UV_PLANE, values);
  lfEnd();
  EXPECT_FALSE(lfFieldBounds(lo, hi));
}

TEST(FieldAccessors, DepthComesBackAsItWasSet) {
  const int nu = 2, nv = 2, ns = 3, nt = 2, count = nu * nv * ns * nt;
  lftest::makeField(0b11, nu, nv, ns, nt, 3);
  std::vector<float> disparity(count), confidence(count);
  for (int i = 0; i < count; i++) {
    // The 24 values run from -2 to 3.75, so both signs and zero pass through the fixed point.
    disparity[size_t(i)] = -2.0f + 0.25f * float(i);
    confidence[size_t(i)] = float(i % 3) / 2.0f;
  }
  ASSERT_EQ(lfSetDepth(lfSlab(0), disparity.data(), confidence.data()), 0);
  ASSERT_EQ(lfSetDepth(lfSlab(1), disparity.data(), nullptr), 0);

  // 99 lies outside the range of both inputs, so an entry the getter skipped would fail the
  // comparison.
  std::vector<float> got(count, 99.0f);
  ASSERT_NE(lfSlabDepth(lfSlab(0)), nullptr);
  ASSERT_TRUE(lfSlabDisparities(lfSlab(0), got.data()));
  const double step = lfSlabDepth(lfSlab(0))->scale; // one step of the fixed point
  for (int i = 0; i < count; i++)
    EXPECT_NEAR(got[size_t(i)], disparity[size_t(i)], step) << i;
  ASSERT_TRUE(lfSlabConfidences(lfSlab(0), got.data()));
  // Confidences come back in steps of 1/255: 0.5 * 255 = 127.5 rounds to 128, giving about 0.502,
  // while 0 and 1 return exactly.
  for (int i = 0; i < count; i++)
    EXPECT_EQ(got[size_t(i)], std::round(confidence[size_t(i)] * 255) / 255.0f) << i;

  std::fill(got.begin(), got.end(), 99.0f);
  EXPECT_TRUE(lfSlabDisparities(lfSlab(1), got.data()));
  EXPECT_FALSE(lfSlabConfidences(lfSlab(1), got.data())) << "a depth without confidences";
  lfClearDepth(lfSlab(1));
  EXPECT_EQ(lfSlabDepth(lfSlab(1)), nullptr);
  EXPECT_FALSE(lfSlabDisparities(lfSlab(1), got.data()));
}

} // namespace
