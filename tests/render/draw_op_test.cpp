#include "lf/render/draw_op.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lf/camera.h"
#include "lf/render/draw_state.h"
#include "lf/render/index_tables.h"
#include "tests/render/render_fixture.h"
#include "tests/support/lf_test.h"

namespace {

using lftest::END;

constexpr int NU = 4, NV = 3, NS = 8, NT = 6;

// A pattern slab 0 with the given geometry; st_half is the half size of the ST square.
void patternField(double st_half, int bps = 3) {
  lftest::makeField(1, NU, NV, NS, NT, bps);
  rtest::setExampleGeometry(ops->cur_field->slab[0], st_half);
}

// Sample index of plane coordinate c on an axis of n samples under point sampling, or -1
// when c is too close to a rounding boundary to tell.
int nearest(double c, int n) {
  const double f = c * (n - 1) + 0.5;
  if (std::fabs(f - std::round(f)) < 1e-6)
    return -1;
  return int(std::floor(f));
}

// Checks every pixel of a point-sampled frame of the pattern slab against the sample
// its ray must show: the eye's ray through the pixel centre meets the UV plane z = 1
// and the ST plane z = 0 of the example geometry.
void checkPatternFrame(const std::vector<uint8_t> &frame, const double eye[3],
                       const double center[3], double fov, int w, int h, double st_half,
                       int slab_index = 0) {
  double mv[16], proj[16];
  lfCameraModelMatrix(eye, center, mv);
  lfCameraProjection(fov, proj);
  const double f = proj[0];
  int drawn = 0;
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      const double hx = (w - 1) / 2.0, hy = (h - 1) / 2.0;
      const double ex = (c - hx) / hx / f, ey = (r - hy) / hy / f; // eye direction (ex, ey, -1)
      double d[3];
      for (int i = 0; i < 3; i++) // world direction: rows of the rotation transposed
        d[i] = mv[i] * ex + mv[4 + i] * ey - mv[8 + i];
      const double tu = (1 - eye[2]) / d[2], ts = (0 - eye[2]) / d[2];
      const double ux = eye[0] + tu * d[0], uy = eye[1] + tu * d[1];
      const double sx = eye[0] + ts * d[0], sy = eye[1] + ts * d[1];
      const uint8_t *p = &frame[4 * size_t(r * w + c)];
      const bool near_edge =
          std::fabs(std::fabs(sx) - st_half) < 1e-6 || std::fabs(std::fabs(sy) - st_half) < 1e-6 ||
          std::fabs(std::fabs(ux) - 1) < 1e-6 || std::fabs(std::fabs(uy) - 1) < 1e-6;
      if (near_edge)
        continue;
      const bool inside = std::fabs(sx) < st_half && std::fabs(sy) < st_half && std::fabs(ux) < 1 &&
                          std::fabs(uy) < 1;
      ASSERT_EQ(p[0], 0) << c << "," << r;
      if (!inside) {
        ASSERT_EQ(p[1] | p[2] | p[3], 0) << "pixel " << c << "," << r << " outside the slab";
        continue;
      }
      drawn++;
      const int u = nearest((ux + 1) / 2, NU), v = nearest((uy + 1) / 2, NV);
      const int s = nearest((sx / st_half + 1) / 2, NS), t = nearest((sy / st_half + 1) / 2, NT);
      if (u >= 0 && v >= 0) {
        ASSERT_EQ(p[1], lftest::patternByte(slab_index, u, v, 0, 0, 0))
            << "pixel " << c << "," << r;
      }
      if (s >= 0) {
        ASSERT_EQ(p[2], lftest::patternByte(0, 0, 0, s, 0, 1)) << "pixel " << c << "," << r;
      }
      if (t >= 0) {
        ASSERT_EQ(p[3], lftest::patternByte(0, 0, 0, 0, t, 2)) << "pixel " << c << "," << r;
      }
    }
  EXPECT_GT(drawn, w * h / 8);
}

struct ViewCase {
  const char *name;
  double eye[3];
  double fov;
  int w, h;
  double st_half;
};

class PatternFrame : public testing::TestWithParam<ViewCase> {};

// Point-sampled frames: every pixel shows the sample of its own ray, and pixels whose
// ray misses either plane stay zero.
TEST_P(PatternFrame, EveryPixelShowsItsSample) {
  const ViewCase &c = GetParam();
  patternField(c.st_half);
  const double center[3] = {0, 0, 0};
  rtest::installCamera(rtest::viewerCamera(c.eye, center, c.fov, c.w, c.h));
  const double attrs[] = {LF_INTERP, LF_INTERP_NONE, END};
  std::vector<uint8_t> frame = rtest::drawFrame(1, attrs);
  ASSERT_EQ(frame.size(), size_t(c.w) * c.h * 4);
  checkPatternFrame(frame, c.eye, center, c.fov, c.w, c.h, c.st_half);
}

INSTANTIATE_TEST_SUITE_P(Views, PatternFrame,
                         testing::Values(ViewCase{"start_camera", {0, 0, 2.1}, 30, 48, 48, 0.5},
                                         ViewCase{"oblique", {0.7, -0.4, 2.3}, 35, 40, 30, 0.6},
                                         ViewCase{"wide_st", {0.2, 0.3, 3.0}, 40, 33, 47, 0.9}),
                         [](const testing::TestParamInfo<ViewCase> &info) {
                           return info.param.name;
                         });

TEST(DrawOperator, ConstantFieldIsConstantUnderEveryFilter) {
  for (int filter : {LF_INTERP_NONE, LF_INTERP_UV, LF_INTERP_ST, LF_INTERP_UVST}) {
    lftest::makeField(1, 3, 3, 5, 5, 3);
    LFSlab *slab = ops->cur_field->slab[0];
    rtest::setExampleGeometry(slab, 0.5);
    for (int i = 0; i < 3 * 3 * 5 * 5; i++) {
      slab->samples[3 * i] = 17, slab->samples[3 * i + 1] = 130, slab->samples[3 * i + 2] = 250;
    }
    const double eye[3] = {0.1, 0.2, 2.1}, center[3] = {0, 0, 0};
    rtest::installCamera(rtest::viewerCamera(eye, center, 30, 32, 32));
    const double attrs[] = {LF_INTERP, double(filter), END};
    std::vector<uint8_t> frame = rtest::drawFrame(1, attrs);
    int drawn = 0;
    for (size_t p = 0; p < frame.size(); p += 4) {
      if (frame[p + 1] == 0 && frame[p + 2] == 0 && frame[p + 3] == 0)
        continue;
      drawn++;
      ASSERT_EQ(frame[p], 0);
      ASSERT_EQ(frame[p + 1], 17) << filter;
      ASSERT_EQ(frame[p + 2], 130) << filter;
      ASSERT_EQ(frame[p + 3], 250) << filter;
    }
    EXPECT_GT(drawn, 100) << filter;
  }
}

// The same field raw and vector-quantised with a codebook that reproduces it exactly;
// the codeword numbers are offset beyond 32768, which must read as unsigned.
TEST(DrawOperator, RawAndExactVQRenderIdenticalFrames) {
  const double eye[3] = {0.4, -0.3, 2.2}, center[3] = {0, 0, 0};
  for (int filter : {LF_INTERP_NONE, LF_INTERP_UV, LF_INTERP_ST, LF_INTERP_UVST}) {
    const double attrs[] = {LF_INTERP, double(filter), END};
    patternField(0.7);
    rtest::installCamera(rtest::viewerCamera(eye, center, 30, 40, 36));
    std::vector<uint8_t> raw = rtest::drawFrame(1, attrs);
    patternField(0.7);
    lftest::makeExactVQ(ops->cur_field->slab[0], 40000);
    std::vector<uint8_t> vq = rtest::drawFrame(1, attrs);
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw, vq) << "filter " << filter;
    plane_view = true;
    std::vector<uint8_t> tinted = rtest::drawFrame(1, attrs);
    plane_view = false;
    EXPECT_NE(raw, tinted);
  }
}

// Two slabs over the same pixels: the later one in the list shows. The create operator
// gives both one description; each slab's own samples are widened.
TEST(DrawOperator, LaterSlabOverwritesEarlier) {
  lftest::makeField(3, NU, NV, NS, NT, 3);
  for (int i = 0; i < 2; i++)
    rtest::setExampleGeometry(ops->cur_field->slab[i], 0.5);
  ASSERT_EQ(ops->cur_field->slab[0]->shared, ops->cur_field->slab[1]->shared);
  const double eye[3] = {0.3, 0.1, 2.1}, center[3] = {0, 0, 0};
  rtest::installCamera(rtest::viewerCamera(eye, center, 30, 32, 32));
  const double attrs[] = {LF_INTERP, LF_INTERP_NONE, END};
  std::vector<uint8_t> frame = rtest::drawFrame(3, attrs);
  EXPECT_EQ(ops->cur_field->slab[0]->sample_size, 4);
  EXPECT_EQ(ops->cur_field->slab[1]->sample_size, 4);
  checkPatternFrame(frame, eye, center, 30, 32, 32, 0.5, 1);
}

TEST(DrawOperator, FilterAttributeAndPreparationPersist) {
  patternField(0.5);
  const double eye[3] = {0, 0, 2.1}, center[3] = {0, 0, 0};
  rtest::installCamera(rtest::viewerCamera(eye, center, 30, 16, 16));
  struct Step {
    std::vector<double> attrs;
    int interp;
  } steps[] = {
      {{LF_INTERP, LF_INTERP_ST, END}, 2},
      {{END}, 2},                               // an empty list keeps the filter
      {{7, LF_INTERP, LF_INTERP_UVST, END}, 3}, // 7 is skipped alone
      {{LF_INTERP, 600, END}, 3},               // unknown value ignored
      {{LF_INTERP, END}, 3},                    // a missing value ends the list
      {{999, LF_INTERP, LF_INTERP_UV, END}, 1},
  };
  LFSlab *slab = ops->cur_field->slab[0];
  uint8_t *samples = nullptr;
  int *tables = nullptr;
  for (const Step &s : steps) {
    rtest::drawFrame(1, s.attrs.data());
    EXPECT_EQ(ops->draw.interp, s.interp);
    if (!samples) {
      samples = slab->samples;
      tables = slab->shared->hi[0];
    }
    EXPECT_EQ(slab->samples, samples);      // not widened again
    EXPECT_EQ(slab->shared->hi[0], tables); // tables not rebuilt
    EXPECT_EQ(slab->shared->frac[2], LF_FRAC_BITS);
  }
  EXPECT_EQ(rtest::presented().size(), std::size(steps));
}

TEST(DrawOperator, FrameReuseAndEmptyFrames) {
  patternField(0.5);
  const double eye[3] = {0, 0, 2.1}, center[3] = {0, 0, 0};
  rtest::Camera cam = rtest::viewerCamera(eye, center, 30, 100, 200);
  rtest::installCamera(cam);
  rtest::drawFrame(1);
  uint8_t *frame = ops->draw.frame;
  rtest::drawFrame(1);
  EXPECT_EQ(ops->draw.frame, frame);
  cam.width = 200, cam.height = 100; // same bytes: reused
  rtest::installCamera(cam);
  rtest::drawFrame(1);
  EXPECT_EQ(ops->draw.frame_size, 200 * 100 * 4);
  EXPECT_EQ(ops->draw.span_size, 200 * int(sizeof(LFSpanCoord)));
  EXPECT_DOUBLE_EQ(ops->draw.half_width, 99.5);
  EXPECT_DOUBLE_EQ(ops->draw.center_y, 49.5);
  // Looking away from the slab: a frame of zeros is still presented.
  const double away[3] = {0, 0, 5};
  cam = rtest::viewerCamera(eye, away, 30, 1, 1);
  rtest::installCamera(cam);
  std::vector<uint8_t> zeros = rtest::drawFrame(1);
  EXPECT_EQ(zeros, std::vector<uint8_t>(4, 0));
  EXPECT_DOUBLE_EQ(ops->draw.half_width, 0);
}

TEST(DrawOperator, MissingCallbacksFailTheBatch) {
  patternField(0.5);
  lfSetGraphics(nullptr);
  lfSetExitOnFailure(0);
  auto c = lftest::capture([] {
    lfBegin(1, nullptr);
    const double end[] = {END};
    lfDraw(LF_METHOD_DRAW, end, nullptr);
    lfEnd();
  });
  EXPECT_EQ(lfStatus(), 1);
  EXPECT_NE(c.err.find("lfDrawSetup"), std::string::npos);
  lfSetExitOnFailure(1);
}

} // namespace

namespace {

// A description prepared as raw whose samples were then quantised in memory (as a
// compress does to the same record): its tables are rebuilt for the index layout
// before the next frame, which matches the raw frame.
TEST(DrawOperator, DescriptionChangedAfterPreparationIsPreparedAgain) {
  const double eye[3] = {0.2, 0.1, 2.1}, center[3] = {0, 0, 0};
  const double attrs[] = {LF_INTERP, LF_INTERP_UVST, END};
  patternField(0.6);
  rtest::installCamera(rtest::viewerCamera(eye, center, 30, 24, 24));
  std::vector<uint8_t> raw = rtest::drawFrame(1, attrs);

  patternField(0.6);
  lftest::makeExactVQ(ops->cur_field->slab[0]);
  LFShared *vsh = ops->cur_field->slab[0]->shared;
  vsh->vq->ubits = 0; // build the raw layout's tables into the VQ description
  LFVQ *vq = vsh->vq;
  vsh->vq = nullptr;
  ASSERT_TRUE(lfMakeIndices(vsh));
  vsh->vq = vq;
  vsh->prep_flags = 1;
  for (int &f : vsh->frac)
    f = LF_FRAC_BITS;
  ASSERT_FALSE(lfIndicesCurrent(vsh));
  std::vector<uint8_t> quantised = rtest::drawFrame(1, attrs);
  EXPECT_TRUE(lfIndicesCurrent(vsh));
  EXPECT_EQ(raw, quantised);
}

} // namespace

namespace {

// 1024 samples along s: coordinates beyond 16 bits must still address the right sample.
// Byte 1 and 2 of sample s hold s's low and high byte; along a row s rises to the last
// sample.
TEST(DrawOperator, LargeSampleCountsKeepExactCoordinates) {
  constexpr int ns = 1024;
  lftest::makeField(1, 1, 1, ns, 1, 3);
  LFSlab *slab = ops->cur_field->slab[0];
  for (int s = 0; s < ns; s++) {
    slab->samples[3 * s] = uint8_t(s & 255);
    slab->samples[3 * s + 1] = uint8_t(s >> 8);
    slab->samples[3 * s + 2] = 1;
  }
  rtest::setExampleGeometry(slab, 0.5);
  const double eye[3] = {0, 0, 2.1}, center[3] = {0, 0, 0};
  constexpr int W = 256;
  rtest::installCamera(rtest::viewerCamera(eye, center, 30, W, 8));
  const double attrs[] = {LF_INTERP, LF_INTERP_NONE, END};
  std::vector<uint8_t> frame = rtest::drawFrame(1, attrs);
  const uint8_t *row = &frame[size_t(4) * W * 4];
  int last = -1, first_s = -1;
  for (int x = 0; x < W; x++) {
    if (row[4 * x + 3] == 0)
      continue;
    const int s = row[4 * x + 1] | (row[4 * x + 2] << 8);
    if (first_s < 0)
      first_s = s;
    EXPECT_GE(s, last) << "column " << x;
    last = s;
  }
  EXPECT_LE(first_s, 4);
  EXPECT_GE(last, ns - 5);
}

} // namespace
