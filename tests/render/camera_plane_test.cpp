// An eye on a slab's UV or ST plane, or nearer to it than the near distance: every ray
// from the eye meets that plane at the eye's foot point, so the frame must be the one an
// eye a little off the plane draws, except where that eye's rays meet the plane elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lf/focus.h"
#include "lf/lf.h"
#include "tests/render/render_fixture.h"
#include "tests/support/lf_test.h"

namespace {

using lftest::END;

constexpr int NU = 9, NV = 9, NS = 16, NT = 16, SIZE = 48;
constexpr double UV_Z = 1.2, UV_HALF = 0.65, ST_HALF = 0.2;
// Reference eyes stand this far from the plane: beyond the near distance (0.001), so the
// clip-space path draws them, and close enough that their rays meet the plane within a
// thousandth of a UV sample step of the foot point.
constexpr double REFERENCE_OFFSET = 2e-3;

// Pattern samples: frame byte 1 depends on (u, v) alone (16 a u step, 1 a v step), bytes 2
// and 3 on s and t alone (3 and 5 a step), so each part of a pixel says where its ray met
// each plane.
void makeSlab(double uv_right = UV_HALF) {
  lftest::makeField(1, NU, NV, NS, NT, 3);
  rtest::setPlane(ops->cur_field->slab[0]->uv_quad, -UV_HALF, -UV_HALF, uv_right, UV_HALF, UV_Z);
  rtest::setPlane(ops->cur_field->slab[0]->st_quad, -ST_HALF, -ST_HALF, ST_HALF, ST_HALF, 0);
}

// A draw: the method with its attribute list.
struct Draw {
  const char *name;
  int method;
  std::vector<double> attrs;
  bool point_uv, point_st; // axes sampled at the nearest sample
  bool refocus = false;    // rays of neighbouring UV samples meet the ST plane elsewhere
};

const Draw kDraws[] = {
    {"point", LF_METHOD_DRAW, {LF_INTERP, LF_INTERP_NONE, END}, true, true},
    {"uv", LF_METHOD_DRAW, {LF_INTERP, LF_INTERP_UV, END}, false, true},
    {"st", LF_METHOD_DRAW, {LF_INTERP, LF_INTERP_ST, END}, true, false},
    {"uvst", LF_METHOD_DRAW, {LF_INTERP, LF_INTERP_UVST, END}, false, false},
    {"focus pinhole", LF_METHOD_DRAW_FOCUS, {END}, false, false},
    {"focus aperture 1.5", LF_METHOD_DRAW_FOCUS, {LF_APERTURE, 1.5, END}, false, false},
    {"focus gauss 2",
     LF_METHOD_DRAW_FOCUS,
     {LF_APERTURE, 2, LF_APERTURE_SHAPE, LF_APERTURE_GAUSS, END},
     false,
     false},
    {"focus at 1.1 aperture 1",
     LF_METHOD_DRAW_FOCUS,
     {LF_FOCUS, 1.1, LF_APERTURE, 1, END},
     false,
     false,
     true},
};

// The view from `eye` towards the middle of the ST quad.
std::vector<uint8_t> frameFrom(const double eye[3], const Draw &draw) {
  const double center[3] = {0, 0, 0};
  rtest::installCamera(rtest::viewerCamera(eye, center, 30, SIZE, SIZE));
  return rtest::drawFrameWith(draw.method, 1, draw.attrs.data());
}

bool drawn(const uint8_t *p) { return (p[1] | p[2] | p[3]) != 0; }

struct EyeCase {
  const char *name;
  double eye[3];
  double reference_z;        // the reference eye: the same x, y at this z
  bool sees_slab;            // the foot point lies inside the UV quad
  bool edge;                 // ... on its edge: the reference eye sees only part of the slab
  double uv_right = UV_HALF; // x of the UV quad's right edge
};

// Foot points keep clear of the midpoints between UV samples, where the nearest sample
// of the reference eye's rays could differ.
const EyeCase kEyes[] = {
    {"on the plane at its centre", {0.0, 0.0, UV_Z}, UV_Z + REFERENCE_OFFSET, true, false},
    {"on the plane off centre", {0.3, -0.2, UV_Z}, UV_Z + REFERENCE_OFFSET, true, false},
    // The UV quad's right edge runs over the middle of the ST quad here, so half the
    // reference eye's rays pass it.
    {"on the plane at its edge", {0.0, 0.05, UV_Z}, UV_Z + REFERENCE_OFFSET, true, true, 0.0},
    {"just in front", {0.1, 0.1, UV_Z + 4e-4}, UV_Z + REFERENCE_OFFSET, true, false},
    {"just behind", {0.1, 0.1, UV_Z - 4e-4}, UV_Z - REFERENCE_OFFSET, true, false},
    {"at the near distance, the viewer's 1.2005",
     {0.1, 0.1, UV_Z + 5e-4},
     UV_Z + REFERENCE_OFFSET,
     true,
     false},
    {"outside its extent", {0.9, 0.0, UV_Z}, UV_Z + REFERENCE_OFFSET, false, false},
};

TEST(CameraPlane, EyeOnTheUVPlaneDrawsWhatAnEyeJustOffItDraws) {
  for (const EyeCase &e : kEyes)
    for (const Draw &draw : kDraws) {
      SCOPED_TRACE(std::string(e.name) + ", " + draw.name);
      lfInit();
      makeSlab(e.uv_right);
      const std::vector<uint8_t> frame = frameFrom(e.eye, draw);
      const double ref_eye[3] = {e.eye[0], e.eye[1], e.reference_z};
      const std::vector<uint8_t> ref = frameFrom(ref_eye, draw);
      ASSERT_EQ(frame.size(), size_t(4 * SIZE * SIZE));
      ASSERT_EQ(ref.size(), frame.size());

      int covered = 0, ref_covered = 0, both = 0, st_steps = 0, apart = 0;
      int uv_value = -1;
      for (size_t i = 0; i < frame.size(); i += 4) {
        const uint8_t *p = &frame[i], *q = &ref[i];
        ASSERT_EQ(p[0], 0);
        covered += drawn(p);
        ref_covered += drawn(q);
        if (!drawn(p) || !drawn(q))
          continue;
        both++;
        if (draw.refocus) {
          // Near the ST quad's edges the rays of some UV samples leave it, and which ones
          // depends on the eye: count the pixels that differ.
          apart +=
              std::abs(p[1] - q[1]) > 1 || std::abs(p[2] - q[2]) > 1 || std::abs(p[3] - q[3]) > 1;
          continue;
        }
        // The UV part: one value over the frame, that of the foot point, which the
        // reference eye's rays (meeting the plane a hair away) give too.
        if (uv_value < 0)
          uv_value = p[1];
        ASSERT_EQ(p[1], uv_value) << "pixel " << i / 4;
        // (A blend rounds down: a ray just short of a sample is a level lower per axis.)
        ASSERT_LE(std::abs(p[1] - q[1]), draw.point_uv ? 0 : 2) << "pixel " << i / 4;
        // The ST part: the rays of both eyes meet the ST plane within a fiftieth of a
        // sample of each other; point sampling may round them to neighbouring samples.
        for (int k = 2; k <= 3; k++) {
          const int step = k == 2 ? 3 : 5, d = std::abs(p[k] - q[k]);
          if (d > 1) {
            ASSERT_TRUE(draw.point_st && d == step) << "pixel " << i / 4 << " byte " << k;
            st_steps++;
          }
        }
      }
      if (!e.sees_slab) {
        EXPECT_EQ(covered, 0);
        EXPECT_EQ(ref_covered, 0);
        continue;
      }
      // The whole ST quad is seen: about a fifth of the frame.
      EXPECT_GT(covered, SIZE * SIZE / 8);
      if (draw.refocus) {
        EXPECT_LE(std::abs(covered - ref_covered), (e.edge ? covered : covered / 10));
        EXPECT_LE(apart, both / 10);
      } else if (e.edge) {
        EXPECT_GT(ref_covered, covered / 4);
        EXPECT_LT(ref_covered, covered * 3 / 4);
        EXPECT_EQ(both, ref_covered);
      } else {
        // The ST quad's outline moves by a fraction of a pixel with the eye.
        EXPECT_LE(covered - both, covered / 50 + 2);
        EXPECT_LE(ref_covered - both, covered / 50 + 2);
      }
      EXPECT_LE(st_steps, both / 10);
    }
}

// The foot point's (u, v) is the one drawn: with point sampling, the nearest UV sample.
TEST(CameraPlane, TheFootPointGivesTheUVSample) {
  lfInit();
  makeSlab();
  const double eye[3] = {0.3, -0.2, UV_Z}; // u = 0.73 (sample 5.85), v = 0.35 (sample 2.77)
  const std::vector<uint8_t> frame = frameFrom(eye, kDraws[0]);
  int covered = 0;
  for (size_t i = 0; i < frame.size(); i += 4)
    if (drawn(&frame[i])) {
      covered++;
      ASSERT_EQ(frame[i + 1], lftest::patternByte(0, 6, 3, 0, 0, 0));
    }
  EXPECT_GT(covered, 0);
}

// The same on the ST plane: the UV plane's region is seen with the foot point's (s, t).
TEST(CameraPlane, EyeOnTheSTPlaneSeesTheFootPointsST) {
  struct Case {
    const char *name;
    double eye[3];
    bool sees_slab;
  } cases[] = {
      {"on the plane", {0.05, -0.1, 0.0}, true},
      {"just in front", {0.05, -0.1, 4e-4}, true},
      {"outside its extent", {0.5, 0.0, 0.0}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    lfInit();
    makeSlab();
    // Looking back at the UV plane from the ST plane.
    const double center[3] = {c.eye[0], c.eye[1], c.eye[2] + 1};
    rtest::installCamera(rtest::viewerCamera(c.eye, center, 30, SIZE, SIZE));
    std::vector<uint8_t> frame;
    const lftest::Captured out = lftest::capture([&] {
      frame = rtest::drawFrame(1, std::vector<double>{LF_INTERP, LF_INTERP_NONE, END}.data());
    });
    EXPECT_EQ(out.err, "");
    int covered = 0;
    // s = (0.05 + 0.2) / 0.4 = 0.625: sample 9.4; t = 0.25: sample 3.75.
    for (size_t i = 0; i < frame.size(); i += 4)
      if (drawn(&frame[i])) {
        covered++;
        ASSERT_EQ(frame[i + 2], lftest::patternByte(0, 0, 0, 9, 0, 1));
        ASSERT_EQ(frame[i + 3], lftest::patternByte(0, 0, 0, 0, 4, 2));
      }
    if (c.sees_slab)
      EXPECT_EQ(covered, SIZE * SIZE); // the UV quad fills the view
    else
      EXPECT_EQ(covered, 0);
  }
}

} // namespace
