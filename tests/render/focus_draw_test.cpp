// The focus-and-aperture draw method: its pinhole, on the ST plane and focused at a
// distance, against a direct evaluation of the rays in the test; its apertures keep to the
// slab, its frames do not depend on the thread count, and a focus on either plane of a
// scene with depth sharpens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

// ---------------------------------------------------------------------------
// The pinhole against the geometry, evaluated pixel by pixel with nothing of the library's
// drawing code: the ray from the eye through the pixel's centre, where it meets the slab's
// planes (axis-aligned rectangles here), the fixed-point coordinates there (6 fraction bits
// per sample), and the blends of the resampling filters on the pattern samples the field
// was made of. The library finds the same points on its own path (clipping, perspective-
// correct stepping across triangles), so a coordinate can come out a hair from where it
// lies here: where one lies within 1e-7 (relative) of a fixed-point step, both values
// are accepted, and pixels within 1e-6 of a plane's edge, whose coverage the rasteriser's
// edge rule decides, are not checked. Where a refocused pixel blends only the corners
// whose rays meet the ST plane, the kernel normalises their weights in single precision:
// there its bytes may differ by one from the value here.

using Mat = std::array<double, 16>; // row-major, acting on column vectors

Mat product(const double *a, const double *b) {
  Mat m{};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 4; k++)
        m[size_t(4 * i + j)] += a[4 * i + k] * b[4 * k + j];
  return m;
}

// Gauss-Jordan elimination with partial pivoting.
Mat inverse(const double *m) {
  double a[4][8];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 8; j++)
      a[i][j] = j < 4 ? m[4 * i + j] : (j - 4 == i ? 1.0 : 0.0);
  for (int c = 0; c < 4; c++) {
    int pivot = c;
    for (int r = c + 1; r < 4; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
        pivot = r;
    std::swap(a[c], a[pivot]);
    const double d = a[c][c];
    for (double &x : a[c])
      x /= d;
    for (int r = 0; r < 4; r++)
      if (r != c) {
        const double f = a[r][c];
        for (int j = 0; j < 8; j++)
          a[r][j] -= f * a[c][j];
      }
  }
  Mat inv;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      inv[size_t(4 * i + j)] = a[i][j + 4];
  return inv;
}

// The point M (x, y, z, 1), divided by its w.
std::array<double, 3> transform(const Mat &m, double x, double y, double z) {
  double out[4];
  for (int i = 0; i < 4; i++)
    out[i] = m[size_t(4 * i)] * x + m[size_t(4 * i + 1)] * y + m[size_t(4 * i + 2)] * z +
             m[size_t(4 * i + 3)];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// A slab plane as setPlane makes it: coordinates (0, 0) at (x0, y0), (1, 1) at (x1, y1).
struct Rect {
  double x0, y0, x1, y1, z;
};

Rect rectOf(const LFVertex *q) {
  EXPECT_TRUE(q[0].z == q[2].z && q[0].y == q[1].y && q[0].x == q[3].x && q[1].coord[0] == 1 &&
              q[2].coord[1] == 1)
      << "not a plane of setPlane";
  return {q[0].x, q[0].y, q[2].x, q[2].y, q[0].z};
}

// Where the ray from o along d (the whole line through o and o + d when `line`) meets the
// plane, in its coordinates; false when it does not.
bool meet(const Rect &r, const std::array<double, 3> &o, const std::array<double, 3> &d,
          double c[2], bool line = false) {
  const double k = (r.z - o[2]) / d[2];
  if (!std::isfinite(k) || !(line ? k != 0 : k > 0))
    return false;
  c[0] = (o[0] + k * d[0] - r.x0) / (r.x1 - r.x0);
  c[1] = (o[1] + k * d[1] - r.y0) / (r.y1 - r.y0);
  return true;
}

bool nearEdge(const double c[2]) {
  for (int k = 0; k < 2; k++)
    if (std::fabs(c[k]) < 1e-6 || std::fabs(c[k] - 1) < 1e-6)
      return true;
  return false;
}

bool inside(const double c[2]) { return c[0] >= 0 && c[0] <= 1 && c[1] >= 0 && c[1] <= 1; }

// The truncations of x that a hair's difference can give.
std::vector<int> fixedPoint(double x) {
  const double eps = 1e-7 * (1 + std::fabs(x));
  const int a = int(x - eps), b = int(x + eps);
  return a == b ? std::vector<int>{a} : std::vector<int>{a, b};
}

struct Colour {
  int b[3];       // frame bytes 1, 2, 3
  bool tolerance; // a normalised blend in single precision: each byte +-1
};

// The pixel colours one slab can give a pixel; `draws` false when the pixel is drawn but
// not written (no refocused ray meets the ST plane), `unsure` when the pixel is too close
// to a decision to be checked.
struct SlabPixel {
  bool covered = false, unsure = false, draws = false;
  std::vector<Colour> colours;
};

struct PinholeReference {
  const LFSlab *slab;
  int n[4];
  std::vector<uint8_t> samples; // as made: 3 bytes per sample
  Rect uv, st;
  bool vq;

  explicit PinholeReference(const LFSlab *s)
      : slab(s), n{s->shared->nu, s->shared->nv, s->shared->ns, s->shared->nt},
        samples(lftest::patternSlab(s->index, n[0], n[1], n[2], n[3], 3)), uv(rectOf(s->uv_quad)),
        st(rectOf(s->st_quad)), vq(s->shared->vq != nullptr) {}

  // Byte k (0..2) of sample (u, v, s, t), each index held at its axis's last sample.
  int sample(int u, int v, int s, int t, int k) const {
    const int i[4] = {std::min(u, n[0] - 1), std::min(v, n[1] - 1), std::min(s, n[2] - 1),
                      std::min(t, n[3] - 1)};
    return samples[(((size_t(i[0]) * n[1] + i[1]) * n[2] + i[2]) * n[3] + i[3]) * 3 + size_t(k)];
  }
  static int lerp(int a, int b, int w) { return a + (((b - a) * w) >> 6); }
  static int clampTo(int c, int max) { return std::clamp(c, 0, max); }
  int max(int a) const { return (n[a] << 6) - 1; }

  // The s, t blend at UV sample (i, j) of fixed-point (s, t), byte k.
  int stBlend(int i, int j, int s, int t, int k) const {
    const int is = s >> 6, it = t >> 6, ws = s & 63, wt = t & 63;
    return lerp(lerp(sample(i, j, is, it, k), sample(i, j, is + 1, it, k), ws),
                lerp(sample(i, j, is, it + 1, k), sample(i, j, is + 1, it + 1, k), ws), wt);
  }

  Colour tinted(const int value[3], bool tolerance) const {
    const int t1 = vq && plane_view ? 30 : 0, t2 = vq && plane_view ? 10 : 0;
    return {{(value[0] + t1) & 255, (value[1] + t2) & 255, value[2] & 255}, tolerance};
  }

  // The quadrilinear filter at fixed-point (u, v, s, t).
  Colour quadrilinear(int u, int v, int s, int t) const {
    u = clampTo(u, max(0)), v = clampTo(v, max(1)), s = clampTo(s, max(2)), t = clampTo(t, max(3));
    const int iu = u >> 6, iv = v >> 6, wu = u & 63, wv = v & 63;
    int value[3];
    for (int k = 0; k < 3; k++)
      value[k] = lerp(lerp(stBlend(iu, iv, s, t, k), stBlend(iu + 1, iv, s, t, k), wu),
                      lerp(stBlend(iu, iv + 1, s, t, k), stBlend(iu + 1, iv + 1, s, t, k), wu), wv);
    return tinted(value, false);
  }

  // The pixel's ray (from the eye through its centre) and, with a focus distance, its point
  // at that depth in front of the eye.
  struct Ray {
    std::array<double, 3> eye, dir, focal;
  };

  SlabPixel at(const Ray &ray, double focus) const {
    SlabPixel out;
    double cuv[2], cst[2];
    if (!meet(uv, ray.eye, ray.dir, cuv) || !meet(st, ray.eye, ray.dir, cst))
      return out;
    if (nearEdge(cuv) || nearEdge(cst)) {
      out.unsure = true;
      return out;
    }
    if (!inside(cuv) || !inside(cst))
      return out;
    out.covered = true;
    const double U = cuv[0] * ((n[0] - 1) << 6), V = cuv[1] * ((n[1] - 1) << 6);
    for (int u : fixedPoint(U))
      for (int v : fixedPoint(V)) {
        if (focus == 0) {
          out.draws = true;
          for (int s : fixedPoint(cst[0] * ((n[2] - 1) << 6)))
            for (int t : fixedPoint(cst[1] * ((n[3] - 1) << 6)))
              out.colours.push_back(quadrilinear(u, v, s, t));
        } else if (!refocused(ray, clampTo(u, max(0)), clampTo(v, max(1)), &out)) {
          out.unsure = true;
          return out;
        }
      }
    return out;
  }

  // The four UV samples around (u, v), each read where its ray through the focal point
  // meets the ST plane. False when a ray passes within a hair of the plane's edge.
  bool refocused(const Ray &ray, int u, int v, SlabPixel *out) const {
    const int iu = u >> 6, iv = v >> 6, wu = u & 63, wv = v & 63;
    const int ci[2] = {iu, std::min(iu + 1, n[0] - 1)}, cj[2] = {iv, std::min(iv + 1, n[1] - 1)};
    std::vector<int> s_options[2][2], t_options[2][2];
    bool valid[2][2];
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++) {
        const double a = n[0] > 1 ? double(ci[du]) / (n[0] - 1) : 0;
        const double b = n[1] > 1 ? double(cj[dv]) / (n[1] - 1) : 0;
        const std::array<double, 3> q = {uv.x0 + a * (uv.x1 - uv.x0), uv.y0 + b * (uv.y1 - uv.y0),
                                         uv.z};
        const std::array<double, 3> d = {ray.focal[0] - q[0], ray.focal[1] - q[1],
                                         ray.focal[2] - q[2]};
        double c[2];
        valid[du][dv] = false;
        if (!meet(st, q, d, c, true)) // a light field's ray is a line: P may lie before Q
          continue;
        const double S = c[0] * ((n[2] - 1) << 6), T = c[1] * ((n[3] - 1) << 6);
        const double smax = (n[2] - 1) << 6, tmax = (n[3] - 1) << 6;
        for (double x : {S, S - smax, T, T - tmax})
          if (std::fabs(x) < 1e-7 * (1 + smax + tmax))
            return false;
        valid[du][dv] = S >= 0 && S <= smax && T >= 0 && T <= tmax;
        s_options[du][dv] = fixedPoint(S);
        t_options[du][dv] = fixedPoint(T);
      }
    int n_valid = 0;
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        n_valid += valid[du][dv];
    if (n_valid == 0)
      return true; // drawn, not written
    out->draws = true;
    // Every combination of the corners' fixed-point points (nearly always one).
    std::vector<std::array<int, 8>> points(1);
    for (int k = 0; k < 4; k++) {
      const int du = k & 1, dv = k >> 1;
      if (!valid[du][dv])
        continue;
      std::vector<std::array<int, 8>> more;
      for (const auto &p : points)
        for (int s : s_options[du][dv])
          for (int t : t_options[du][dv]) {
            auto q = p;
            q[size_t(2 * k)] = s;
            q[size_t(2 * k + 1)] = t;
            more.push_back(q);
          }
      points = more;
    }
    for (const auto &p : points) {
      int value[3];
      for (int k = 0; k < 3; k++) {
        int corner[2][2];
        for (int c = 0; c < 4; c++)
          if (valid[c & 1][c >> 1])
            corner[c & 1][c >> 1] =
                stBlend(ci[c & 1], cj[c >> 1], p[size_t(2 * c)], p[size_t(2 * c + 1)], k);
        if (n_valid == 4) {
          value[k] =
              lerp(lerp(corner[0][0], corner[1][0], wu), lerp(corner[0][1], corner[1][1], wu), wv);
        } else {
          // The valid corners by their bilinear weights, normalised.
          const int wus[2] = {64 - wu, wu}, wvs[2] = {64 - wv, wv};
          double sum = 0, weight = 0;
          for (int c = 0; c < 4; c++)
            if (valid[c & 1][c >> 1]) {
              const double w = double(wus[c & 1] * wvs[c >> 1]);
              sum += w * (corner[c & 1][c >> 1] & 255);
              weight += w;
            }
          value[k] = weight > 0 ? std::min(255, int(sum / weight + 0.5)) : 0;
        }
      }
      out->colours.push_back(tinted(value, n_valid < 4));
    }
    return true;
  }
};

struct ReferenceCount {
  size_t checked = 0, lit = 0, partial = 0;
};

// Checks every pixel of `frame`, drawn with the camera of `view` and focus distance `focus`
// (0: the ST plane), against the reference of the field's slabs, drawn in slab order.
ReferenceCount checkAgainstReference(const std::vector<uint8_t> &frame, const View &view,
                                     double focus) {
  const double center[3] = {0, 0, 0};
  const rtest::Camera cam =
      rtest::viewerCamera(view.eye, center, view.fov, view.width, view.height);
  const Mat to_object = inverse(product(cam.projection, cam.model_view).data());
  const Mat to_eye = inverse(cam.projection), mv_inverse = inverse(cam.model_view);
  std::vector<PinholeReference> slabs;
  for (const LFSlab *s : ops->cur_field->slab)
    if (s && s->samples)
      slabs.emplace_back(s);
  const double cx = (view.width - 1) / 2.0, cy = (view.height - 1) / 2.0;
  ReferenceCount count;
  int wrong = 0;
  for (int r = 0; r < view.height; r++)
    for (int c = 0; c < view.width; c++) {
      const double x = (c - cx) / cx, y = (r - cy) / cy;
      PinholeReference::Ray ray;
      ray.eye = transform(mv_inverse, 0, 0, 0);
      const std::array<double, 3> far = transform(to_object, x, y, 0);
      for (int k = 0; k < 3; k++)
        ray.dir[k] = far[k] - ray.eye[k];
      if (focus > 0) {
        std::array<double, 3> e = transform(to_eye, x, y, 0); // in eye space
        const double scale = -focus / e[2];
        ray.focal = transform(mv_inverse, e[0] * scale, e[1] * scale, e[2] * scale);
      }
      std::vector<Colour> expected = {{{0, 0, 0}, false}}; // the cleared frame
      bool unsure = false;
      for (const PinholeReference &ref : slabs) {
        const SlabPixel p = ref.at(ray, focus);
        unsure = unsure || p.unsure;
        if (p.covered && p.draws)
          expected = p.colours;
      }
      const uint8_t *px = &frame[4 * (size_t(r) * size_t(view.width) + size_t(c))];
      if (px[1] | px[2] | px[3])
        count.lit++;
      if (unsure)
        continue;
      count.checked++;
      bool match = false;
      count.partial += expected[0].tolerance;
      for (const Colour &e : expected) {
        bool same = px[0] == 0;
        for (int k = 0; k < 3; k++) {
          const int d = (px[k + 1] - e.b[k]) & 255;
          same = same && (d == 0 || (e.tolerance && (d == 1 || d == 255)));
        }
        match = match || same;
      }
      if (!match && wrong++ < 5)
        ADD_FAILURE() << "pixel (" << c << ", " << r << "): " << int(px[1]) << " " << int(px[2])
                      << " " << int(px[3]) << " instead of " << expected[0].b[0] << " "
                      << expected[0].b[1] << " " << expected[0].b[2];
    }
  return count;
}

// The pinhole of the default focus is the quadrilinear filter on the ST plane: the focus
// method (defaults, explicit zeros) and LF_METHOD_DRAW's uvst filter both draw the
// reference's frame.
TEST(FocusDraw, PinholeOnTheSTPlaneIsTheGeometrysQuadrilinearBlend) {
  for (const FieldCase &field : kFields) {
    makeCaseField(field.kind);
    plane_view = field.plane_view;
    for (const View &view : kViews) {
      SCOPED_TRACE(testing::Message() << field.name << ", eye " << view.eye[0] << "," << view.eye[1]
                                      << "," << view.eye[2]);
      const std::vector<std::vector<double>> lists = {
          {END}, {double(LF_FOCUS), 0, double(LF_APERTURE), 0, double(LF_INTERP), 529, END}};
      for (const std::vector<double> &attrs : lists) {
        const ReferenceCount n =
            checkAgainstReference(draw(view, LF_METHOD_DRAW_FOCUS, attrs), view, 0);
        EXPECT_GT(n.lit, size_t(view.width * view.height) / 8);
        EXPECT_GT(n.checked, size_t(view.width * view.height) * 9 / 10);
      }
      checkAgainstReference(
          draw(view, LF_METHOD_DRAW, {double(LF_INTERP), double(LF_INTERP_UVST), END}), view, 0);
    }
    plane_view = false;
  }
}

// A focus distance at radius 0: the focus kernel's own pinhole, each of the four UV samples
// around the pixel's (u, v) read where its ray through the pixel's focal point meets the ST
// plane, against the reference's rays.
TEST(FocusDraw, PinholeFocusedAtADistanceFollowsTheRays) {
  size_t partial = 0;
  for (const FieldCase &field : kFields) {
    makeCaseField(field.kind);
    plane_view = field.plane_view;
    for (const View &view : kViews)
      for (double focus : {1.2, 2.2, 3.1}) {
        SCOPED_TRACE(testing::Message()
                     << field.name << ", eye " << view.eye[0] << "," << view.eye[1] << ","
                     << view.eye[2] << ", focus " << focus);
        const ReferenceCount n = checkAgainstReference(
            draw(view, LF_METHOD_DRAW_FOCUS, {double(LF_FOCUS), focus, END}), view, focus);
        EXPECT_GT(n.lit, size_t(view.width * view.height) / 10);
        EXPECT_GT(n.checked, size_t(view.width * view.height) * 9 / 10);
        partial += n.partial;
      }
    plane_view = false;
  }
  EXPECT_GT(partial, 0u); // some pixels blend fewer than four rays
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

// Every instruction-set level draws the focus method's frames of the scalar level byte for
// byte, on 1 and 3 threads: refocused pinholes (near foci leave some of a pixel's rays off
// the ST plane, which the wide kernels hand to the one-pixel loop), apertures of both
// profiles on the ST plane and focused, over raw, tiled raw and quantised slabs (plane view
// tint), overlapping slabs, a slab whose UV plane is tilted against its ST plane and one
// whose ST plane is turned against its UV plane. A level the CPU lacks is skipped by name.
class FocusLevel : public testing::TestWithParam<int> {
protected:
  void SetUp() override {
    if (!lfSimdSupported(GetParam()))
      GTEST_SKIP() << "this CPU cannot run the " << lfSimdName(GetParam())
                   << " kernels: they were not compared here";
  }
};

INSTANTIATE_TEST_SUITE_P(Levels, FocusLevel,
                         testing::Values(LF_SIMD_SSE2, LF_SIMD_AVX2, LF_SIMD_AVX512),
                         [](const testing::TestParamInfo<int> &info) {
                           return std::string(lfSimdName(info.param));
                         });

TEST_P(FocusLevel, FramesAreTheScalarLevelsByteForByte) {
  enum class Field { Raw, RawTiled, VQ, VQPlaneView, ThreeSlabs, TiltedUV, TurnedST };
  const struct {
    const char *name;
    Field field;
  } fields[] = {{"raw", Field::Raw},
                {"raw tiled", Field::RawTiled},
                {"vq", Field::VQ},
                {"vq plane view", Field::VQPlaneView},
                {"three slabs", Field::ThreeSlabs},
                {"tilted UV plane", Field::TiltedUV},
                {"ST plane turned in its plane", Field::TurnedST}};
  const double gauss = double(LF_APERTURE_GAUSS);
  const std::vector<std::vector<double>> settings = {
      {double(LF_FOCUS), 1.2, END},
      {double(LF_FOCUS), 3.1, END},
      {double(LF_APERTURE), 2, END},
      {double(LF_APERTURE), 1.5, double(LF_APERTURE_SHAPE), gauss, END},
      {double(LF_FOCUS), 2.0, double(LF_APERTURE), 2.5, END},
      {double(LF_FOCUS), 1.4, double(LF_APERTURE), 1, double(LF_APERTURE_SHAPE), gauss, END},
  };
  for (const auto &f : fields) {
    // 6 x 4 x 24 x 20 samples: counts the tiles of 2 x 4 x 4 x 2 divide.
    lftest::makeField(f.field == Field::ThreeSlabs ? 7 : 1, 6, 4, 24, 20, 3);
    LFSlab **slab = ops->cur_field->slab;
    rtest::setExampleGeometry(slab[0], 0.7);
    if (f.field == Field::RawTiled) {
      const int tile[4] = {1, 2, 2, 1};
      std::memcpy(ops->draw.tile, tile, sizeof tile);
    }
    if (f.field == Field::VQ || f.field == Field::VQPlaneView)
      lftest::makeExactVQ(slab[0]);
    if (f.field == Field::ThreeSlabs)
      rtest::setOverlappingSlabs(slab);
    if (f.field == Field::TiltedUV)
      for (int k = 0; k < 4; k++)
        slab[0]->uv_quad[k].z = 1 + 0.3 * slab[0]->uv_quad[k].x;
    if (f.field == Field::TurnedST) // parallel planes, s and t each along both u and v
      for (int k = 0; k < 4; k++) {
        LFVertex &q = slab[0]->st_quad[k];
        const double x = q.x, y = q.y;
        q.x = 0.87 * x - 0.5 * y;
        q.y = 0.5 * x + 0.87 * y;
      }
    plane_view = f.field == Field::VQPlaneView;
    for (const View &view : kViews)
      for (const std::vector<double> &attrs : settings) {
        SCOPED_TRACE(testing::Message() << f.name << ", eye " << view.eye[0] << ", attrs "
                                        << attrs[0] << " " << attrs[1]);
        ASSERT_EQ(lfSetSimdLevel(LF_SIMD_SCALAR), 0);
        lfSetRenderThreads(1);
        const std::vector<uint8_t> reference = draw(view, LF_METHOD_DRAW_FOCUS, attrs);
        EXPECT_GT(lit(reference), reference.size() / 4 / 16);
        ASSERT_EQ(lfSetSimdLevel(GetParam()), 0);
        for (int threads : {1, 3}) {
          lfSetRenderThreads(threads);
          EXPECT_EQ(draw(view, LF_METHOD_DRAW_FOCUS, attrs), reference) << threads << " threads";
        }
      }
    plane_view = false;
    const int untiled[4] = {0, 0, 0, 0};
    std::memcpy(ops->draw.tile, untiled, sizeof untiled);
  }
  lfSetSimdLevel(-1);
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
