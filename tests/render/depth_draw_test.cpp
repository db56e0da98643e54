// Depth-corrected drawing and the depth view (LF_DEPTH_CORRECT, LF_DEPTH_VIEW of the
// focus-and-aperture method): a slab whose depth is its ST plane draws as the pinhole on it,
// a fronto-parallel depth as a focus on that plane, left-out views of a scene with depth come
// out far closer to the truth than two-plane interpolation gives them, and the depth view
// shows the colour map of the disparity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/focus.h"
#include "lf/lf.h"
#include "lf/render/focus_op.h"
#include "lf/view.h"
#include "tests/render/render_fixture.h"
#include "tests/support/lf_test.h"
#include "tests/support/two_planes.h"

namespace {

using lftest::END;

// Pattern slab 0 of 6 x 5 x 24 x 20 samples on the example geometry (raw or quantised),
// with the constant disparity `d` (confidence `c`).
void makeField(bool vq, double d, float c = 1.0f) {
  lftest::makeField(0x1, 6, 5, 24, 20, 3);
  LFSlab *slab = ops->cur_field->slab[0];
  rtest::setExampleGeometry(slab, 0.7);
  if (vq)
    lftest::makeExactVQ(slab);
  const size_t n = 6 * 5 * 24 * 20;
  std::vector<float> disparity(n, float(d)), confidence(n, c);
  ASSERT_EQ(lfSetDepth(slab, disparity.data(), confidence.data()), 0);
}

std::vector<uint8_t> draw(const double eye[3], int method, const std::vector<double> &attrs,
                          int size = 80) {
  const double center[3] = {0, 0, 0};
  rtest::installCamera(rtest::viewerCamera(eye, center, 40, size, size));
  return rtest::drawFrameWith(method, LF_ALL_SLABS, attrs.data());
}

size_t lit(const std::vector<uint8_t> &frame) {
  size_t n = 0;
  for (size_t i = 0; i < frame.size(); i += 4)
    n += (frame[i + 1] | frame[i + 2] | frame[i + 3]) != 0;
  return n;
}

const double kCorrect[] = {double(LF_DEPTH_CORRECT), 1, END};

// Disparity 0 is the ST plane: every UV sample's ray lands on the pixel's own (s, t), and
// the frame is the quadrilinear frame byte for byte, raw and quantised, from any camera.
TEST(DepthDraw, DepthOnTheSTPlaneIsThePinholeOnIt) {
  const double eyes[][3] = {{0, 0, 2.6}, {1.3, -0.6, 1.9}, {-0.2, 0.3, 1.4}};
  for (const bool vq : {false, true}) {
    makeField(vq, 0.0);
    for (const auto &eye : eyes) {
      SCOPED_TRACE(testing::Message()
                   << (vq ? "vq" : "raw") << ", eye " << eye[0] << "," << eye[1] << "," << eye[2]);
      const std::vector<uint8_t> uvst =
          draw(eye, LF_METHOD_DRAW, {double(LF_INTERP), double(LF_INTERP_UVST), END});
      ASSERT_GT(lit(uvst), uvst.size() / 4 / 8);
      EXPECT_EQ(draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}), uvst);
    }
  }
}

// A slab seen head-on whose depth is one plane parallel to its own: depth-corrected, it
// is the pinhole focused on that plane, within one colour level (the ST points are worked
// out in single rather than double precision, and the disparity is 16-bit fixed point).
TEST(DepthDraw, AFrontoParallelDepthIsAFocusOnThatPlane) {
  const double eye[3] = {0, 0, 2.6};
  for (const double lambda : {0.6, 1.8}) {
    SCOPED_TRACE(lambda);
    makeField(false, 0.0);
    LFSlab *slab = ops->cur_field->slab[0];
    const size_t n = 6 * 5 * 24 * 20;
    std::vector<float> disparity(n, float(lfDisparityOfFraction(slab, lambda)));
    ASSERT_EQ(lfSetDepth(slab, disparity.data(), nullptr), 0);
    // The UV plane at z = 1, the ST plane at z = 0: the plane lies at z = 1 - lambda.
    const double focus = eye[2] - (1 - lambda);
    const std::vector<uint8_t> focused =
        draw(eye, LF_METHOD_DRAW_FOCUS, {double(LF_FOCUS), focus, END});
    const std::vector<uint8_t> corrected =
        draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3});
    ASSERT_EQ(focused.size(), corrected.size());
    size_t differ = 0;
    int worst = 0;
    for (size_t i = 0; i < focused.size(); i++) {
      const int e = std::abs(int(focused[i]) - int(corrected[i]));
      worst = std::max(worst, e);
      differ += e != 0;
    }
    EXPECT_LT(differ, focused.size() / 10);
    EXPECT_LE(worst, 1);
  }
}

double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b,
            const std::vector<bool> &mask) {
  double se = 0;
  size_t n = 0;
  for (size_t p = 0; p < mask.size(); p++) {
    if (!mask[p])
      continue;
    for (int k = 1; k < 4; k++) {
      const double e = double(a[4 * p + k]) - double(b[4 * p + k]);
      se += e * e;
      n++;
    }
  }
  return 10 * std::log10(255.0 * 255.0 * double(n) / std::max(se, 1e-9));
}

// Left-out views: the two-plane scene from every other camera (5 x 5 of 9 x 9), drawn from
// the cameras left out (on its UV plane) against the full field's own views there.
// Depth-corrected with the exact depth, the views are many dB closer to the truth than
// two-plane interpolation gives them; with an estimated depth too.
TEST(DepthDraw, LeftOutViewsComeOutCloseToTheTruth) {
  const int size = 64;
  struct Frames {
    std::vector<uint8_t> truth, plain, exact, estimated;
  };
  std::vector<Frames> views;
  const int cams[][2] = {{1, 1}, {3, 4}, {4, 5}};
  auto eyeOf = [](const int *c, double eye[3]) {
    eye[0] = -0.65 + 1.3 * c[0] / 8;
    eye[1] = 0.65 - 1.3 * c[1] / 8;
    eye[2] = 1.2;
  };
  ASSERT_EQ(lftest::makeTwoPlaneField(9, 9, 48, 48), 0);
  for (const auto &c : cams) {
    double eye[3];
    eyeOf(c, eye);
    views.push_back({draw(eye, LF_METHOD_DRAW_FOCUS, {END}, size), {}, {}, {}});
  }
  ASSERT_EQ(lftest::makeTwoPlaneField(5, 5, 48, 48), 0);
  LFSlab *slab = ops->cur_field->slab[0];
  for (size_t k = 0; k < views.size(); k++) {
    double eye[3];
    eyeOf(cams[k], eye);
    views[k].plain = draw(eye, LF_METHOD_DRAW_FOCUS, {END}, size);
  }
  ASSERT_EQ(lftest::setTwoPlaneDepth(slab), 0);
  for (size_t k = 0; k < views.size(); k++) {
    double eye[3];
    eyeOf(cams[k], eye);
    views[k].exact = draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}, size);
  }
  LFDepthOptions options;
  options.min_disparity = -8;
  options.max_disparity = 6;
  ASSERT_EQ(lfEstimateDepth(LF_ALL_SLABS, &options), 0);
  for (size_t k = 0; k < views.size(); k++) {
    double eye[3];
    eyeOf(cams[k], eye);
    views[k].estimated = draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}, size);
  }
  for (size_t k = 0; k < views.size(); k++) {
    SCOPED_TRACE(k);
    // The middle of the frame, where every method draws.
    std::vector<bool> mask(size_t(size) * size, false);
    for (int y = size / 4; y < 3 * size / 4; y++)
      for (int x = size / 4; x < 3 * size / 4; x++)
        mask[size_t(y) * size + x] = true;
    const double plain = psnr(views[k].plain, views[k].truth, mask);
    const double exact = psnr(views[k].exact, views[k].truth, mask);
    const double estimated = psnr(views[k].estimated, views[k].truth, mask);
    EXPECT_GT(exact, plain + 6) << plain << " " << exact;
    EXPECT_GT(estimated, plain + 3) << plain << " " << estimated;
  }
}

// The front plane of the two-plane scene against nothing, as ray-cast scenes have it: the
// back plane's samples black, their disparity infinity (lfDisparityUnit) with confidence 0.
void blackenTheBack(LFSlab *slab) {
  const LFShared *sh = slab->shared;
  const double front = lfDisparityOfFraction(slab, (1.2 - lftest::TWO_PLANES_FRONT_Z) /
                                                       1.2); // the UV plane lies at z = 1.2
  std::vector<float> disparity, confidence;
  uint8_t *sample = slab->samples;
  for (int u = 0; u < sh->nu; u++)
    for (int v = 0; v < sh->nv; v++)
      for (int s = 0; s < sh->ns; s++)
        for (int t = 0; t < sh->nt; t++, sample += sh->bytes_per_sample) {
          const double d = lftest::twoPlaneDisparity(slab, u, v, s, t);
          const bool seen = std::fabs(d - front) < 1e-9;
          if (!seen)
            std::fill(sample, sample + sh->bytes_per_sample, 0);
          disparity.push_back(float(seen ? d : lfDisparityUnit(slab)));
          confidence.push_back(seen ? 1.0f : 0.0f);
        }
  ASSERT_EQ(lfSetDepth(slab, disparity.data(), confidence.data()), 0);
}

// Left-out views of an object against nothing (every other camera of 9 x 9, drawn from
// cameras left out): depth-corrected with the exact depth, the rays that pass the object
// show nothing, as the truth does, rather than the object as the views beside them see
// it in their direction, and the views come out far closer to the truth than two-plane
// interpolation gives them.
TEST(DepthDraw, LeftOutViewsShowNoCopiesOfAnObjectAgainstNothing) {
  const int size = 64;
  const int cams[][2] = {{1, 1}, {3, 4}, {5, 3}};
  auto eyeOf = [](const int *c, double eye[3]) {
    eye[0] = -0.65 + 1.3 * c[0] / 8;
    eye[1] = 0.65 - 1.3 * c[1] / 8;
    eye[2] = 1.2;
  };
  std::vector<std::vector<uint8_t>> truth;
  ASSERT_EQ(lftest::makeTwoPlaneField(9, 9, 48, 48), 0);
  blackenTheBack(ops->cur_field->slab[0]);
  for (const auto &c : cams) {
    double eye[3];
    eyeOf(c, eye);
    truth.push_back(draw(eye, LF_METHOD_DRAW_FOCUS, {END}, size));
  }
  ASSERT_EQ(lftest::makeTwoPlaneField(5, 5, 48, 48), 0);
  blackenTheBack(ops->cur_field->slab[0]);
  std::vector<bool> all(size_t(size) * size, true);
  for (size_t k = 0; k < truth.size(); k++) {
    SCOPED_TRACE(k);
    double eye[3];
    eyeOf(cams[k], eye);
    const std::vector<uint8_t> plain = draw(eye, LF_METHOD_DRAW_FOCUS, {END}, size);
    const std::vector<uint8_t> corrected =
        draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}, size);
    size_t nothing = 0, copies = 0;
    for (size_t p = 0; p < all.size(); p++) {
      if (truth[k][4 * p + 1] | truth[k][4 * p + 2] | truth[k][4 * p + 3])
        continue;
      nothing++;
      copies += corrected[4 * p + 1] + corrected[4 * p + 2] + corrected[4 * p + 3] > 3 * 40;
    }
    ASSERT_GT(nothing, all.size() / 4);
    EXPECT_LT(copies, nothing / 50) << nothing;
    EXPECT_GT(psnr(corrected, truth[k], all), psnr(plain, truth[k], all) + 6);
  }
}

// Its outline antialiased as ray casting gives it: a back sample beside a front one along s
// carries half the front one's colour, its depth still infinity (its centre ray passes the
// front plane).
void antialiasTheOutline(LFSlab *slab) {
  const LFShared *sh = slab->shared;
  const double front = lfDisparityOfFraction(slab, (1.2 - lftest::TWO_PLANES_FRONT_Z) / 1.2);
  const size_t bps = size_t(sh->bytes_per_sample);
  auto isFront = [&](int u, int v, int s, int t) {
    return std::fabs(lftest::twoPlaneDisparity(slab, u, v, s, t) - front) < 1e-9;
  };
  for (int u = 0; u < sh->nu; u++)
    for (int v = 0; v < sh->nv; v++)
      for (int s = 0; s < sh->ns; s++)
        for (int t = 0; t < sh->nt; t++) {
          if (isFront(u, v, s, t))
            continue;
          for (int n : {s - 1, s + 1})
            if (n >= 0 && n < sh->ns && isFront(u, v, n, t)) {
              auto at = [&](int ss) {
                return slab->samples +
                       bps * (((size_t(u) * sh->nv + v) * sh->ns + size_t(ss)) * sh->nt + t);
              };
              for (size_t k = 0; k < bps; k++)
                at(s)[k] = uint8_t(at(n)[k] / 2);
              break;
            }
        }
}

// Depth-corrected through infinity, the rays of the UV samples beside a ray that passes the
// object would land a whole view's shift away, on half-lit samples of the outline that say
// they see nothing, and leave copies of the outline over the background. Drawn on the ST
// plane from the samples that see nothing there (or through the object when one of them
// sees it at the ray's ST point), left-out views show no copies, and come out closer to the
// truth than plain ones in the band round the silhouette and over the whole frame.
TEST(DepthDraw, AnAntialiasedOutlineLeavesNoCopiesAndNoHalo) {
  const int size = 64;
  const int cams[][2] = {{1, 1}, {3, 4}, {5, 3}, {7, 6}};
  auto eyeOf = [](const int *c, double eye[3]) {
    eye[0] = -0.65 + 1.3 * c[0] / 8;
    eye[1] = 0.65 - 1.3 * c[1] / 8;
    eye[2] = 1.2;
  };
  auto make = [](int n) {
    ASSERT_EQ(lftest::makeTwoPlaneField(n, n, 48, 48), 0);
    LFSlab *slab = ops->cur_field->slab[0];
    blackenTheBack(slab);
    antialiasTheOutline(slab);
  };
  std::vector<std::vector<uint8_t>> truth;
  make(9);
  for (const auto &c : cams) {
    double eye[3];
    eyeOf(c, eye);
    truth.push_back(draw(eye, LF_METHOD_DRAW_FOCUS, {END}, size));
  }
  make(5);
  std::vector<bool> all(size_t(size) * size, true);
  for (size_t k = 0; k < truth.size(); k++) {
    SCOPED_TRACE(k);
    double eye[3];
    eyeOf(cams[k], eye);
    const std::vector<uint8_t> plain = draw(eye, LF_METHOD_DRAW_FOCUS, {END}, size);
    const std::vector<uint8_t> corrected =
        draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}, size);
    // Lit in the truth or not, and the band of 3 pixels either side of the outline; a copy
    // is a pixel of the rest that is lit where the truth is black.
    auto lit = [&](const std::vector<uint8_t> &f, int x, int y) {
      const size_t p = 4 * (size_t(y) * size + size_t(x));
      return (f[p + 1] | f[p + 2] | f[p + 3]) != 0;
    };
    std::vector<bool> band(all.size(), false);
    size_t nothing = 0, copies = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        const bool on = lit(truth[k], x, y);
        bool edge = false;
        for (int dx = -3; dx <= 3; dx++)
          edge |= x + dx >= 0 && x + dx < size && lit(truth[k], x + dx, y) != on;
        band[size_t(y) * size + x] = edge;
        if (on || edge)
          continue;
        nothing++;
        const uint8_t *c = &corrected[4 * (size_t(y) * size + size_t(x))];
        copies += c[1] + c[2] + c[3] > 3 * 20;
      }
    ASSERT_GT(nothing, all.size() / 4);
    EXPECT_EQ(copies, 0u) << nothing;
    EXPECT_GT(psnr(corrected, truth[k], band), psnr(plain, truth[k], band) + 1);
    EXPECT_GT(psnr(corrected, truth[k], all), psnr(plain, truth[k], all) + 6);
  }
}

// The depth view: the colour map of the disparity between the range's ends, black where
// the confidence is 0, nothing of slabs without depth.
TEST(DepthDraw, TheDepthViewShowsTheColourMapOfTheDisparity) {
  const double eye[3] = {0.2, 0.1, 2.4};
  makeField(false, 1.5);
  const std::vector<uint8_t> frame = draw(
      eye, LF_METHOD_DRAW_FOCUS, {double(LF_DEPTH_VIEW), 1, double(LF_DEPTH_RANGE), 0, 3, END});
  uint8_t expected[3];
  lfDepthColour(0.5, expected);
  ASSERT_GT(lit(frame), frame.size() / 4 / 8);
  for (size_t i = 0; i < frame.size(); i += 4) {
    if ((frame[i + 1] | frame[i + 2] | frame[i + 3]) == 0)
      continue;
    ASSERT_EQ(frame[i + 1], expected[0]) << i;
    ASSERT_EQ(frame[i + 2], expected[1]) << i;
    ASSERT_EQ(frame[i + 3], expected[2]) << i;
  }
  // Confidence 0 everywhere: black.
  makeField(false, 1.5, 0.0f);
  EXPECT_EQ(lit(draw(eye, LF_METHOD_DRAW_FOCUS, {double(LF_DEPTH_VIEW), 1, END})), 0u);
  // A slab without depth: nothing.
  lfClearDepth(ops->cur_field->slab[0]);
  EXPECT_EQ(lit(draw(eye, LF_METHOD_DRAW_FOCUS, {double(LF_DEPTH_VIEW), 1, END})), 0u);
  // ... and depth correction draws it as without.
  EXPECT_EQ(draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}),
            draw(eye, LF_METHOD_DRAW_FOCUS, {END}));
}

// The depth view of an object against nothing, from eyes between the cameras: rays that
// pass the object are black, as the background's confidence is 0, even where the nearest
// view sees the object in their direction (3 x 3 cameras: far apart, so that it does).
TEST(DepthDraw, TheDepthViewIsBlackWhereTheRaysPassTheObject) {
  const int size = 64;
  ASSERT_EQ(lftest::makeTwoPlaneField(3, 3, 48, 48), 0);
  blackenTheBack(ops->cur_field->slab[0]);
  const double eyes[][3] = {{0.13, -0.07, 1.2}, {-0.3, 0.21, 1.6}, {0.25, 0.3, 2.2}};
  for (const auto &eye : eyes) {
    SCOPED_TRACE(eye[0]);
    const std::vector<uint8_t> colour =
        draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}, size);
    const std::vector<uint8_t> view =
        draw(eye, LF_METHOD_DRAW_FOCUS, {double(LF_DEPTH_VIEW), 1, END}, size);
    size_t mapped = 0, stray = 0;
    for (size_t p = 0; p < view.size(); p += 4) {
      if ((view[p + 1] | view[p + 2] | view[p + 3]) == 0)
        continue;
      mapped++;
      stray += colour[p + 1] + colour[p + 2] + colour[p + 3] < 3 * 8;
    }
    ASSERT_GT(mapped, size_t(size) * size / 8);
    EXPECT_LT(stray, mapped / 50) << mapped;
  }
}

// Gradient energy of the frame's pixels in columns [x0, x1) of the middle rows.
double energy(const std::vector<uint8_t> &frame, int size, int x0, int x1) {
  double e = 0;
  for (int y = size / 4; y < 3 * size / 4; y++)
    for (int x = x0; x + 1 < x1; x++)
      for (int k = 1; k < 4; k++) {
        const double d = double(frame[4 * (size_t(y) * size + x + 1) + k]) -
                         double(frame[4 * (size_t(y) * size + x) + k]);
        e += d * d;
      }
  return e;
}

// An aperture with depth correction: focused on the front plane it stays as sharp there as
// the pinhole, while the back plane, far from the focus, blurs; focused on the back plane,
// the other way round.
TEST(DepthDraw, AnApertureBlursWhatLiesOffTheFocus) {
  ASSERT_EQ(lftest::makeTwoPlaneField(9, 9, 48, 48), 0);
  ASSERT_EQ(lftest::setTwoPlaneDepth(ops->cur_field->slab[0]), 0);
  const double eye[3] = {0, 0, lftest::TWO_PLANES_EYE_Z};
  const int size = 96;
  const double front = lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_FRONT_Z;
  const double back = lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_BACK_Z;
  const std::vector<uint8_t> pinhole =
      draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}, size);
  // The front plane covers the left of the frame, the back plane the right.
  const double pin_front = energy(pinhole, size, 8, size / 2 - 8);
  const double pin_back = energy(pinhole, size, size / 2 + 8, size - 8);
  for (const double focus : {front, back}) {
    SCOPED_TRACE(focus);
    const std::vector<uint8_t> frame = draw(
        eye, LF_METHOD_DRAW_FOCUS,
        {double(LF_DEPTH_CORRECT), 1, double(LF_FOCUS), focus, double(LF_APERTURE), 3, END}, size);
    const double e_front = energy(frame, size, 8, size / 2 - 8) / pin_front;
    const double e_back = energy(frame, size, size / 2 + 8, size - 8) / pin_back;
    const double sharp = focus == front ? e_front : e_back;
    const double blurred = focus == front ? e_back : e_front;
    EXPECT_GT(sharp, 0.7);
    EXPECT_LT(blurred, 0.5);
    EXPECT_GT(sharp, 2 * blurred);
  }
}

// Autofocus reads the stored depth: pixels of each plane give its distance within 0.5 %,
// even where its colours are all one (where the colour search finds nothing).
TEST(DepthDraw, AutofocusUsesTheStoredDepth) {
  ASSERT_EQ(lftest::makeTwoPlaneField(9, 9, 48, 48), 0);
  LFSlab *slab = ops->cur_field->slab[0];
  ASSERT_EQ(lftest::setTwoPlaneDepth(slab), 0);
  // Drawn once, so that its samples are 4 bytes; then one colour everywhere.
  LFView v;
  v.width = v.height = 128;
  std::vector<uint8_t> frame(lfViewFrameBytes(&v));
  ASSERT_EQ(lfRenderView(&v, frame.data(), frame.size()), 0);
  for (size_t i = 0; i < size_t(9 * 9 * 48 * 48); i++)
    slab->samples[4 * i + 1] = slab->samples[4 * i + 2] = slab->samples[4 * i + 3] = 90;
  const double front = lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_FRONT_Z;
  const double back = lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_BACK_Z;
  const struct {
    int x, y;
    double depth;
  } cases[] = {{30, 64, front}, {40, 30, front}, {98, 64, back}, {90, 100, back}};
  for (const auto &c : cases) {
    double found = -1;
    ASSERT_EQ(lfAutofocus(&v, c.x, c.y, &found), 0) << c.x << "," << c.y;
    EXPECT_NEAR(found, c.depth, 0.005 * c.depth) << c.x << "," << c.y;
  }
  // A depth at infinity has no distance; without confidence the colours decide (flat here).
  const size_t n = size_t(9 * 9 * 48 * 48);
  std::vector<float> far(n, float(lfDisparityUnit(slab))), none(n, 0.0f), sure(n, 1.0f);
  ASSERT_EQ(lfSetDepth(slab, far.data(), sure.data()), 0);
  double found = 7;
  EXPECT_EQ(lfAutofocus(&v, 64, 64, &found), LF_AUTOFOCUS_FLAT);
  ASSERT_EQ(lfSetDepth(slab, far.data(), none.data()), 0);
  EXPECT_EQ(lfAutofocus(&v, 64, 64, &found), LF_AUTOFOCUS_FLAT);
  EXPECT_EQ(found, 7);
}

TEST(DepthDraw, FramesAreIdenticalForEveryThreadCount) {
  ASSERT_EQ(lftest::makeTwoPlaneField(5, 5, 32, 32), 0);
  ASSERT_EQ(lftest::setTwoPlaneDepth(ops->cur_field->slab[0]), 0);
  const double eye[3] = {0.3, -0.2, 2.1};
  for (const std::vector<double> &attrs :
       {std::vector<double>{kCorrect, kCorrect + 3},
        std::vector<double>{double(LF_DEPTH_CORRECT), 1, double(LF_APERTURE), 2, END},
        std::vector<double>{double(LF_DEPTH_VIEW), 1, END}}) {
    lfSetRenderThreads(1);
    const std::vector<uint8_t> single = draw(eye, LF_METHOD_DRAW_FOCUS, attrs, 96);
    EXPECT_GT(lit(single), single.size() / 4 / 8);
    for (int threads : {2, 8}) {
      lfSetRenderThreads(threads);
      EXPECT_EQ(draw(eye, LF_METHOD_DRAW_FOCUS, attrs, 96), single) << threads;
    }
  }
  lfSetRenderThreads(0);
}

// The pinhole kernel's wide search against the scalar reference, whole frames byte for
// byte: raw and quantised fields, the exact depth with and without confidence, an object
// against a confidence-0 background, and a depth of random disparities whose candidates
// disagree from pixel to pixel; eyes off the UV plane, on it, and on a UV sample (corners
// without weight). The frame width is no multiple of 8, so spans end in part-filled steps.
class DepthDrawLevel : public testing::TestWithParam<int> {
protected:
  void SetUp() override {
    if (!lfSimdSupported(GetParam()))
      GTEST_SKIP() << "this CPU cannot run the " << lfSimdName(GetParam())
                   << " kernels: they were not compared here";
  }
};

TEST_P(DepthDrawLevel, FramesAreTheScalarKernelsByteForByte) {
  enum Depth { kExact, kNoConfidence, kAgainstNothing, kRandom };
  const struct {
    const char *name;
    bool vq;
    Depth depth;
  } fields[] = {{"raw, exact", false, kExact},
                {"quantised, exact", true, kExact},
                {"raw, no confidence", false, kNoConfidence},
                {"quantised, no confidence", true, kNoConfidence},
                {"raw, object against nothing", false, kAgainstNothing},
                {"raw, random", false, kRandom},
                {"quantised, random", true, kRandom}};
  const double eyes[][3] = {
      {0.3, -0.2, 2.1}, {-0.2, 0.15, 1.2}, {-0.325, 0.325, 1.2}, {0.5, 0.4, 3.0}};
  for (const auto &field : fields) {
    SCOPED_TRACE(field.name);
    ASSERT_EQ(lftest::makeTwoPlaneField(5, 6, 32, 30), 0);
    LFSlab *slab = ops->cur_field->slab[0];
    if (field.vq)
      lftest::makeExactVQ(slab);
    const LFShared *sh = slab->shared;
    std::vector<float> disparity;
    for (int u = 0; u < sh->nu; u++)
      for (int v = 0; v < sh->nv; v++)
        for (int s = 0; s < sh->ns; s++)
          for (int t = 0; t < sh->nt; t++)
            disparity.push_back(float(lftest::twoPlaneDisparity(slab, u, v, s, t)));
    switch (field.depth) {
    case kExact: ASSERT_EQ(lftest::setTwoPlaneDepth(slab), 0); break;
    case kNoConfidence: ASSERT_EQ(lfSetDepth(slab, disparity.data(), nullptr), 0); break;
    case kAgainstNothing: blackenTheBack(slab); break;
    case kRandom: {
      std::mt19937 rng(7);
      std::uniform_real_distribution<float> any(-4, 3);
      for (float &d : disparity)
        d = rng() % 4 == 0 ? disparity[0] : any(rng);
      ASSERT_EQ(lfSetDepth(slab, disparity.data(), nullptr), 0);
      break;
    }
    }
    for (const auto &eye : eyes) {
      SCOPED_TRACE(testing::Message() << eye[0] << ", " << eye[1] << ", " << eye[2]);
      ASSERT_EQ(lfSetSimdLevel(LF_SIMD_SCALAR), 0);
      const std::vector<uint8_t> reference =
          draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}, 93);
      ASSERT_EQ(lfSetSimdLevel(GetParam()), 0);
      const std::vector<uint8_t> frame =
          draw(eye, LF_METHOD_DRAW_FOCUS, {kCorrect, kCorrect + 3}, 93);
      lfSetSimdLevel(-1);
      EXPECT_GT(lit(reference), reference.size() / 4 / 16);
      size_t differ = 0;
      for (size_t i = 0; i < frame.size(); i++)
        differ += frame[i] != reference[i];
      EXPECT_EQ(differ, 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, DepthDrawLevel,
                         testing::Values(LF_SIMD_SSE2, LF_SIMD_AVX2, LF_SIMD_AVX512),
                         [](const testing::TestParamInfo<int> &info) {
                           return std::string(lfSimdName(info.param));
                         });

// The attributes: values other than 0 and 1 leave a switch as it is, a range must be
// ordered, and the focus attributes never take the depth attributes' values for codes.
TEST(DepthDraw, AttributesAreReadWithTheirValues) {
  LFDepthAttrs a;
  const double list[] = {
      LF_DEPTH_CORRECT, 2,        LF_DEPTH_VIEW, 1,  LF_DEPTH_RANGE, 4, 3, LF_DEPTH_CORRECT, 1,
      LF_DEPTH_RANGE,   LF_FOCUS, 400,           END};
  lfReadDepthAttrs(list, &a);
  EXPECT_TRUE(a.correct);
  EXPECT_TRUE(a.view);
  EXPECT_TRUE(a.has_range);
  EXPECT_EQ(a.lo, double(LF_FOCUS));
  EXPECT_EQ(a.hi, 400);
  double focus = 0, aperture = 0;
  int shape = LF_APERTURE_DISC;
  lfReadFocusAttrs(list, &focus, &aperture, &shape);
  EXPECT_EQ(focus, 0); // 306 there is a range's value
}

} // namespace
