// The matching cost of a reference view against the others, by halves of the grid.
#include "lf/depth/match_cost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lf/depth/depth_kernels.h"

namespace lf {

namespace {

int sign(int x) { return (x > 0) - (x < 0); }
constexpr int kMinShare = 10; // a half counts at least 1 / kMinShare of the views

// The sides of the four lines through the reference, at 0, 45, 90 and 135 degrees in the
// (du, dv) plane, that a view offset lies on: -1, 0 (on the line) or +1 each.
void sides(int du, int dv, int out[4]) {
  out[0] = sign(dv);
  out[1] = sign(dv - du);
  out[2] = sign(-du);
  out[3] = sign(dv + du);
}

} // namespace

LFMatchSetup matchSetup(int nu, int nv, int ns, int nt, const double m[4], int ref_u, int ref_v,
                        int stride, double first, double step, int labels) {
  LFMatchSetup st;
  st.ns = ns, st.nt = nt;
  st.ref_u = ref_u, st.ref_v = ref_v;
  st.first = first, st.step = step, st.labels = labels;
  stride = std::max(1, stride);
  // Classes by the sides of the four lines, numbered in the order of their codes.
  int class_of_code[81];
  bool present[81] = {};
  struct Offset {
    int u, v, code;
  };
  std::vector<Offset> offsets;
  for (int u = ref_u % stride; u < nu; u += stride)
    for (int v = ref_v % stride; v < nv; v += stride) {
      if (u == ref_u && v == ref_v)
        continue;
      int s[4];
      sides(u - ref_u, v - ref_v, s);
      const int code = (s[0] + 1) + 3 * (s[1] + 1) + 9 * (s[2] + 1) + 27 * (s[3] + 1);
      present[code] = true;
      offsets.push_back({u, v, code});
    }
  for (int code = 0; code < 81; code++)
    if (present[code]) {
      class_of_code[code] = st.classes++;
      for (int j = 0; j < 4; j++) {
        const int side = code / (j == 0 ? 1 : j == 1 ? 3 : j == 2 ? 9 : 27) % 3 - 1;
        if (side >= 0)
          st.half_classes[2 * j] |= 1u << class_of_code[code];
        if (side <= 0)
          st.half_classes[2 * j + 1] |= 1u << class_of_code[code];
      }
    }
  for (const Offset &o : offsets)
    st.views.push_back({o.u, o.v, class_of_code[o.code]});

  const size_t n = st.views.size();
  st.shift.resize(size_t(labels) * n);
  for (int k = 0; k < labels; k++) {
    const double d = first + k * step;
    for (size_t j = 0; j < n; j++) {
      const double du = st.views[j].u - ref_u, dv = st.views[j].v - ref_v;
      const double ss = d * (m[0] * du + m[1] * dv), tt = d * (m[2] * du + m[3] * dv);
      const long qs = std::lround(ss * 16), qt = std::lround(tt * 16);
      LFMatchSetup::Shift &sh = st.shift[size_t(k) * n + j];
      sh.is = int(qs >> 4), sh.it = int(qt >> 4);
      sh.fs = uint8_t(qs & 15), sh.ft = uint8_t(qt & 15);
    }
  }
  return st;
}

void matchCostRow(const LFGridViews &views, const LFMatchSetup &st, int s, LFMatchScratch *scratch,
                  uint16_t *out) {
  const LFDepthKernels &kern = depthKernels();
  const int nt = st.nt, ns = st.ns;
  const size_t row = size_t(nt);
  constexpr int kSums = 1 + LF_MATCH_HALVES; // all the views, then each half
  scratch->ref.resize(4 * row);
  scratch->acc.resize(size_t(st.classes) * row);
  scratch->sum.resize(kSums * row);
  scratch->count.resize(kSums * (row + 1));
  uint16_t *ref = scratch->ref.data();
  for (int c = 0; c < 3; c++) {
    const uint8_t *p = views.plane(st.ref_u, st.ref_v, c) + size_t(s) * views.stride;
    for (int t = 0; t < nt; t++)
      ref[c * row + t] = uint16_t(p[t] << 8);
  }
  // Where a view's cost is cut at each sample: trunc, and half of the largest colour step
  // to a neighbour of the reference's (sum over red, green and blue) more.
  uint16_t *cut = ref + 3 * row;
  {
    const uint8_t *p[3];
    for (int c = 0; c < 3; c++)
      p[c] = views.plane(st.ref_u, st.ref_v, c) + size_t(s) * views.stride;
    const ptrdiff_t up = s > 0 ? -ptrdiff_t(views.stride) : 0;
    const ptrdiff_t down = s + 1 < ns ? ptrdiff_t(views.stride) : 0;
    for (int t = 0; t < nt; t++) {
      const ptrdiff_t left = t > 0 ? -1 : 0, right = t + 1 < nt ? 1 : 0;
      int step = 765;
      for (const ptrdiff_t d : {up, down, left, right}) {
        int sum = 0;
        for (int c = 0; c < 3; c++)
          sum += std::abs(int(p[c][t]) - int(p[c][t + d]));
        step = std::min(step, sum);
      }
      cut[t] = uint16_t(std::min<int>(LF_MATCH_MAX_TRUNC, st.trunc + step * 4));
    }
  }
  const uint32_t worst = uint32_t(LF_MATCH_MAX_TRUNC) * (LF_COST_ONE / 16);
  const size_t nviews = st.views.size();
  auto inSum = [&](int h, int cls) { return h == 0 || (st.half_classes[h - 1] >> cls & 1); };
  for (int k = 0; k < st.labels; k++) {
    uint16_t *acc = scratch->acc.data();
    int32_t *count = scratch->count.data();
    std::fill(scratch->acc.begin(), scratch->acc.end(), uint16_t(0));
    std::fill(scratch->count.begin(), scratch->count.end(), 0);
    // The views' costs by class, and where each sum counts its views: a view counts on
    // t0 <= t < t1 (its reads inside the view), so the counts are constant on
    // inner_lo <= t < inner_hi and change only towards the row's ends.
    int inner_lo = 0, inner_hi = nt;
    const LFMatchSetup::Shift *shift = st.shift.data() + size_t(k) * nviews;
    for (size_t j = 0; j < nviews; j++) {
      const LFMatchSetup::Shift &sh = shift[j];
      const int r = s + sh.is;
      const int t0 = std::max(0, -sh.it), t1 = std::min(nt, nt - sh.it);
      if (r < 0 || r >= ns || t0 >= t1)
        continue;
      const LFMatchSetup::View &w = st.views[j];
      const uint8_t *src[3];
      const uint16_t *refp[3];
      for (int c = 0; c < 3; c++) {
        src[c] = views.plane(w.u, w.v, c) + size_t(r) * views.stride + (sh.it + t0);
        refp[c] = ref + c * row + t0;
      }
      kern.accumulate_view(src, views.stride, sh.fs, sh.ft, refp, cut + t0, t1 - t0,
                           acc + size_t(w.cls) * row + t0);
      inner_lo = std::max(inner_lo, t0);
      inner_hi = std::min(inner_hi, t1);
      for (int h = 0; h < kSums; h++)
        if (inSum(h, w.cls)) {
          count[h * (row + 1) + t0]++;
          count[h * (row + 1) + t1]--;
        }
    }
    inner_hi = std::max(inner_hi, inner_lo);

    // The cost sums of all the views and of each half.
    uint16_t *sum = scratch->sum.data();
    std::memset(sum, 0, kSums * row * sizeof(uint16_t));
    for (int c = 0; c < st.classes; c++) {
      const uint16_t *a = acc + size_t(c) * row;
      for (int h = 0; h < kSums; h++)
        if (inSum(h, c)) {
          uint16_t *to = sum + h * row;
          for (int t = 0; t < nt; t++)
            to[t] = uint16_t(to[t] + a[t]);
        }
    }
    const uint16_t *sums[kSums];
    for (int h = 0; h < kSums; h++)
      sums[h] = sum + h * row;

    // The mean of all the views, unless a half that counts at least a tenth of them is
    // cheaper by the bias: at t with the views counted there.
    auto setFactors = [&](const int n[kSums], uint32_t mult[kSums], uint32_t add[kSums]) {
      for (int h = 0; h < kSums; h++) {
        const bool use = n[h] > 0 && (h == 0 || n[h] * kMinShare >= n[0]);
        mult[h] = use ? uint32_t((65536 + n[h] / 2) / n[h]) : 0;
        add[h] = !use ? LF_COST_NONE : h == 0 ? 0 : uint32_t(st.bias);
      }
    };
    uint16_t *o = out + size_t(k) * row;
    int n[kSums] = {};
    uint32_t mult[kSums], add[kSums];
    for (int t = 0; t < nt; t++) {
      for (int h = 0; h < kSums; h++)
        n[h] += count[h * (row + 1) + t];
      if (t == inner_lo && t < inner_hi) {
        // The inner part at once: the counts hold there.
        setFactors(n, mult, add);
        kern.finish_costs(sums, mult, add, kSums, inner_lo, inner_hi, worst, o);
        t = inner_hi - 1;
        continue;
      }
      setFactors(n, mult, add);
      kern.finish_costs(sums, mult, add, kSums, t, t + 1, worst, o);
    }
  }
}

} // namespace lf
