// The focus-and-aperture draw method: its pinhole with the default focus is LF_METHOD_DRAW's
// quadrilinear frame, its apertures keep to the slab, its frames do not depend on the
// thread count, and a focus on either plane of a scene with depth sharpens it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

enum class Kind { Raw, VQ, ThreeSlabs };

// Pattern slabs of 6 x 5 x 24 x 20 samples; in the three-slab field a tilted and a small
// slab overlap the first.
void makeCaseField(Kind kind) {
  lftest::makeField(kind == Kind::ThreeSlabs ? 7 : 1, 6, 5, 24, 20, 3);
  LFSlab **slab = ops->cur_field->slab;
  rtest::setExampleGeometry(slab[0], 0.7);
  if (kind == Kind::VQ)
    lftest::makeExactVQ(slab[0]);
  if (kind == Kind::ThreeSlabs)
    rtest::setOverlappingSlabs(slab);
}

struct FieldCase {
  const char *name;
  Kind kind;
  bool plane_view;
};

const FieldCase kFields[] = {
    {"raw", Kind::Raw, false},
    {"vq", Kind::VQ, false},
    {"vq plane view", Kind::VQ, true},
    {"three slabs", Kind::ThreeSlabs, false},
};

struct View {
  double eye[3];
  double fov;
  int width, height;
};

// Head-on, oblique with the slab leaving the frame, close up.
const View kViews[] = {
    {{0.0, 0.0, 2.6}, 40, 97, 83},
    {{1.3, -0.6, 1.9}, 35, 120, 64},
    {{-0.2, 0.3, 1.4}, 60, 64, 120},
};

std::vector<uint8_t> draw(const View &view, int method, const std::vector<double> &attrs) {
  const double center[3] = {0, 0, 0};
  rtest::installCamera(rtest::viewerCamera(view.eye, center, view.fov, view.width, view.height));
  return rtest::drawFrameWith(method, LF_ALL_SLABS, attrs.data());
}

size_t lit(const std::vector<uint8_t> &frame) {
  size_t n = 0;
  for (size_t i = 0; i < frame.size(); i += 4)
    n += (frame[i + 1] | frame[i + 2] | frame[i + 3]) != 0;
  return n;
}

TEST(FocusDraw, PinholeOnTheSTPlaneIsTheQuadrilinearFrame) {
  for (const FieldCase &field : kFields) {
    makeCaseField(field.kind);
    plane_view = field.plane_view;
    for (const View &view : kViews) {
      SCOPED_TRACE(testing::Message() << field.name << ", eye " << view.eye[0] << "," << view.eye[1]
                                      << "," << view.eye[2]);
      const std::vector<uint8_t> uvst =
          draw(view, LF_METHOD_DRAW, {double(LF_INTERP), double(LF_INTERP_UVST), END});
      ASSERT_GT(lit(uvst), uvst.size() / 4 / 8);
      // Byte for byte; explicit defaults too, and a filter that the focus method does not use.
      EXPECT_EQ(draw(view, LF_METHOD_DRAW_FOCUS, {END}), uvst);
      EXPECT_EQ(draw(view, LF_METHOD_DRAW_FOCUS,
                     {double(LF_FOCUS), 0, double(LF_APERTURE), 0, double(LF_INTERP),
                      double(LF_INTERP_NONE), END}),
                uvst);
    }
    plane_view = false;
  }
}

// Frames at every thread count, for the pinhole, apertures of both profiles and a focus
// distance, raw and quantised (tinted) and several slabs.
TEST(FocusDraw, FramesAreIdenticalForEveryThreadCount) {
  const std::vector<std::vector<double>> settings = {
      {double(LF_FOCUS), 2.2, END},
      {double(LF_APERTURE), 2, END},
      {double(LF_FOCUS), 2.0, double(LF_APERTURE), 1.5, double(LF_APERTURE_SHAPE),
       double(LF_APERTURE_GAUSS), END},
  };
  for (const FieldCase &field : kFields) {
    makeCaseField(field.kind);
    plane_view = field.plane_view;
    for (const View &view : kViews)
      for (const std::vector<double> &attrs : settings) {
        SCOPED_TRACE(testing::Message() << field.name << ", eye " << view.eye[0] << ", attrs "
                                        << attrs[0] << " " << attrs[1]);
        lfSetRenderThreads(1);
        const std::vector<uint8_t> single = draw(view, LF_METHOD_DRAW_FOCUS, attrs);
        EXPECT_GT(lit(single), single.size() / 4 / 8);
        for (int threads : {2, 8}) {
          lfSetRenderThreads(threads);
          EXPECT_EQ(draw(view, LF_METHOD_DRAW_FOCUS, attrs), single) << threads << " threads";
        }
      }
    plane_view = false;
  }
  lfSetRenderThreads(0);
}

// A field of one colour stays that colour under every focus and aperture, up to the
// slab's edges: samples past them do not count, and the weights are normalised.
TEST(FocusDraw, SamplesOutsideTheSlabDoNotContribute) {
  lfInit();
  lftest::makeField(1, 5, 4, 12, 10, 3);
  LFSlab *slab = ops->cur_field->slab[0];
  rtest::setExampleGeometry(slab, 0.8);
  for (size_t i = 0; i < size_t(5 * 4 * 12 * 10); i++) {
    slab->samples[3 * i] = 90;
    slab->samples[3 * i + 1] = 140;
    slab->samples[3 * i + 2] = 210;
  }
  const View view{{0.2, 0.1, 2.4}, 45, 80, 80};
  const std::vector<uint8_t> pinhole = draw(view, LF_METHOD_DRAW, {END});
  const size_t covered = lit(pinhole);
  ASSERT_GT(covered, 1000u);
  struct Setting {
    const char *name;
    std::vector<double> attrs;
  } settings[] = {
      {"aperture 3", {double(LF_APERTURE), 3, END}},
      {"gauss 4", {double(LF_APERTURE), 4, double(LF_APERTURE_SHAPE), LF_APERTURE_GAUSS, END}},
      {"focus 2.2 aperture 2", {double(LF_FOCUS), 2.2, double(LF_APERTURE), 2, END}},
      {"focus 5 pinhole", {double(LF_FOCUS), 5, END}},
  };
  for (const Setting &s : settings) {
    SCOPED_TRACE(s.name);
    const std::vector<uint8_t> frame = draw(view, LF_METHOD_DRAW_FOCUS, s.attrs);
    size_t drawn = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
      if (!(frame[i + 1] | frame[i + 2] | frame[i + 3]))
        continue;
      drawn++;
      ASSERT_EQ(frame[i], 0);
      ASSERT_EQ(frame[i + 1], 90) << "pixel " << i / 4;
      ASSERT_EQ(frame[i + 2], 140) << "pixel " << i / 4;
      ASSERT_EQ(frame[i + 3], 210) << "pixel " << i / 4;
    }
    // Only pixels of the slab's image, most of them (refocused rays of edge pixels miss).
    EXPECT_LE(drawn, covered);
    EXPECT_GT(drawn, covered * 3 / 4);
  }
  // A focus on the UV plane (seen head-on, 1.4 in front of the eye): the rays of the UV
  // samples through it run along the plane and meet the ST plane nowhere, or far off it.
  // (Only a pixel whose ray meets the UV plane exactly at a sample could keep one.)
  const View head_on{{0, 0, 2.4}, 45, 80, 80};
  const size_t head_on_covered = lit(draw(head_on, LF_METHOD_DRAW, {END}));
  const std::vector<uint8_t> none =
      draw(head_on, LF_METHOD_DRAW_FOCUS, {double(LF_FOCUS), 1.4, double(LF_APERTURE), 1, END});
  EXPECT_LE(lit(none), head_on_covered / 100);
}

TEST(FocusDraw, AttributesAndTheirRanges) {
  struct Case {
    const char *name;
    std::vector<double> attrs;
    double focus, aperture;
    int shape;
  } cases[] = {
      {"empty", {END}, 0, 0, LF_APERTURE_DISC},
      {"all three", {306, 2.5, 307, 3, 308, 546, END}, 2.5, 3, LF_APERTURE_GAUSS},
      {"focus out of range", {306, 1e-4, 307, 1, END}, 0, 1, LF_APERTURE_DISC},
      {"negative aperture", {307, -1, END}, 0, 0, LF_APERTURE_DISC},
      {"aperture past the largest", {307, 17, END}, 0, 0, LF_APERTURE_DISC},
      {"unknown shape", {308, 547, END}, 0, 0, LF_APERTURE_DISC},
      {"not a number", {306, std::nan(""), 307, std::nan(""), END}, 0, 0, LF_APERTURE_DISC},
      // LF_INTERP's value is passed over even when it reads as a code of ours.
      {"interp value", {305, 306, 307, 2, END}, 0, 2, LF_APERTURE_DISC},
      {"other codes one at a time", {7, 306, 1.5, END}, 1.5, 0, LF_APERTURE_DISC},
      {"list ending at a value", {306, END}, 0, 0, LF_APERTURE_DISC},
  };
  for (const Case &c : cases) {
    double focus = 0, aperture = 0;
    int shape = LF_APERTURE_DISC;
    lfReadFocusAttrs(c.attrs.data(), &focus, &aperture, &shape);
    EXPECT_EQ(focus, c.focus) << c.name;
    EXPECT_EQ(aperture, c.aperture) << c.name;
    EXPECT_EQ(shape, c.shape) << c.name;
  }
  // LF_METHOD_DRAW skips the new codes: {306, 2, 305, 530} sets s, t filtering.
  lftest::makeField(1, 2, 2, 2, 2, 3);
  rtest::setExampleGeometry(ops->cur_field->slab[0]);
  ops->draw.interp = 1;
  draw(kViews[0], LF_METHOD_DRAW, {306, 2, 305, 530, END});
  EXPECT_EQ(ops->draw.interp, 2);
}

// The scene with depth at a wide aperture: focused on a plane, that plane's texture keeps
// its detail and the other's blurs; autofocus finds each plane's depth.
class TwoPlanes : public testing::Test {
protected:
  static constexpr int SIZE = 128;
  static constexpr double FRONT = lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_FRONT_Z; // 1.8
  static constexpr double BACK = lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_BACK_Z;   // 2.5

  void SetUp() override { ASSERT_EQ(lftest::makeTwoPlaneField(16, 16, 64, 64), 0); }

  LFView view(double focus, double aperture) const {
    LFView v;
    v.width = v.height = SIZE;
    v.focus = focus;
    v.aperture = aperture;
    return v;
  }

  std::vector<uint8_t> render(const LFView &v) const {
    std::vector<uint8_t> frame(lfViewFrameBytes(&v));
    EXPECT_EQ(lfRenderView(&v, frame.data(), frame.size()), 0);
    return frame;
  }

  // Gradient energy of the green byte over columns [c0, c1) of the middle rows.
  static double energy(const std::vector<uint8_t> &f, int c0, int c1) {
    double e = 0;
    for (int r = 24; r < SIZE - 24; r++)
      for (int c = c0; c < c1; c++) {
        auto g = [&](int cc, int rr) { return double(f[4 * size_t(rr * SIZE + cc) + 2]); };
        const double dx = g(c + 1, r) - g(c, r), dy = g(c, r + 1) - g(c, r);
        e += dx * dx + dy * dy;
      }
    return e;
  }
};

TEST_F(TwoPlanes, FocusingOnEachPlaneSharpensIt) {
  // The front plane fills the left of the frame, the back plane the right.
  const std::vector<uint8_t> on_front = render(view(FRONT, 4));
  const std::vector<uint8_t> on_back = render(view(BACK, 4));
  const double front_when_focused = energy(on_front, 12, 52);
  const double front_when_not = energy(on_back, 12, 52);
  const double back_when_focused = energy(on_back, 76, 116);
  const double back_when_not = energy(on_front, 76, 116);
  EXPECT_GT(front_when_focused, 3 * front_when_not);
  EXPECT_GT(back_when_focused, 3 * back_when_not);
  // LF_METHOD_DRAW, focused on the ST plane between them, blurs both less than a
  // wrong focus with a wide aperture does, and is sharper on neither than the right focus.
  const std::vector<uint8_t> pinhole = render(view(0, 0));
  EXPECT_LT(energy(pinhole, 12, 52), front_when_focused);
  EXPECT_LT(energy(pinhole, 76, 116), back_when_focused);
}

TEST_F(TwoPlanes, AutofocusFindsEachPlanesDepth) {
  struct Case {
    int x, y;
    double depth;
  } cases[] = {{30, 64, FRONT}, {40, 30, FRONT}, {98, 64, BACK}, {90, 100, BACK}};
  for (const Case &c : cases)
    for (double aperture : {0.0, 3.0}) {
      SCOPED_TRACE(testing::Message()
                   << "pixel " << c.x << "," << c.y << ", aperture " << aperture);
      double found = -1;
      const LFView v = view(0, aperture);
      ASSERT_EQ(lfAutofocus(&v, c.x, c.y, &found), 0);
      EXPECT_NEAR(found, c.depth, 0.02 * c.depth);
    }
}

TEST_F(TwoPlanes, AutofocusFailures) {
  double found = 7;
  LFView v = view(0, 0);
  lftest::Captured out = lftest::capture([&] {
    EXPECT_EQ(lfAutofocus(&v, SIZE, 0, &found), LF_AUTOFOCUS_BAD_VIEW);
    EXPECT_EQ(lfAutofocus(&v, 0, -1, &found), LF_AUTOFOCUS_BAD_VIEW);
  });
  EXPECT_NE(out.err.find("lfAutofocus: pixel (128, 0) is not a pixel of a 128 x 128 frame"),
            std::string::npos);
  // Looking past the slab: no ray of it reaches the pixel.
  v.center[0] = 5;
  EXPECT_EQ(lfAutofocus(&v, 64, 64, &found), LF_AUTOFOCUS_NOTHING);
  // A camera that cannot be oriented.
  v = view(0, 0);
  v.center[2] = v.eye[2];
  out = lftest::capture([&] { EXPECT_EQ(lfAutofocus(&v, 64, 64, &found), 16); });
  // A field of one colour agrees at every depth. (Drawn once: its samples are 4 bytes.)
  render(view(0, 0));
  LFSlab *slab = ops->cur_field->slab[0];
  for (size_t i = 0; i < size_t(16 * 16 * 64 * 64); i++)
    slab->samples[4 * i + 1] = slab->samples[4 * i + 2] = slab->samples[4 * i + 3] = 77;
  v = view(0, 0);
  EXPECT_EQ(lfAutofocus(&v, 64, 64, &found), LF_AUTOFOCUS_FLAT);
  EXPECT_EQ(found, 7);
}

} // namespace
