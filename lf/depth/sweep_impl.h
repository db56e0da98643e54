// The plane sweep's loops, compiled once per instruction set: sweep.cpp (the baseline)
// and sweep_avx2.cpp each include this file inside their own namespace, LF_SWEEP_NS.
// Every loop runs over contiguous floats with no dependence between iterations, so the
// compiler vectorises them for the instruction set of its translation unit.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lf/depth/sweep.h"

namespace lf::LF_SWEEP_NS {

namespace {

constexpr float kInvalid = 1e30f; // a cost no neighbour gave (its samples lie off the view)
constexpr float kValid = 1e29f;   // costs below this are real

// Planes of ns x nt floats carved out of the scratch buffer.
struct Work {
  int ns, nt;
  size_t n;
  float *mean_i, *inv_var; // the guide's local mean and 1 / (variance + eps)
  float *cost, *ip, *mp, *mip, *a, *b, *tmp, *q, *prev, *prev2; // prev: k - 1, prev2: k - 2
  float *best, *left, *right;
  float *low1, *low2; // the two lowest local minima of the cost over the hypotheses so far
  float *index;       // of the best hypothesis, -1 before the first (floats, as the other planes)
  float *row_sum[LF_SWEEP_DIRECTIONS], *row_cnt[LF_SWEEP_DIRECTIONS], *row_cost;
  float *blend[5];            // one neighbour's row of each channel, blended
  float *inv_rows, *inv_cols; // 1 / samples of a window, by row and by column
};

Work carve(LFSweepScratch *scratch, int ns, int nt) {
  Work w;
  w.ns = ns, w.nt = nt;
  w.n = size_t(ns) * size_t(nt);
  const size_t planes = 18, rows = 2 * LF_SWEEP_DIRECTIONS + 1 + 5;
  const size_t need = planes * w.n + rows * size_t(nt) + size_t(ns) + size_t(nt);
  if (scratch->buf.size() < need)
    scratch->buf.resize(need);
  float *p = scratch->buf.data();
  auto take = [&p](size_t count) {
    float *at = p;
    p += count;
    return at;
  };
  w.mean_i = take(w.n), w.inv_var = take(w.n), w.cost = take(w.n), w.ip = take(w.n);
  w.mp = take(w.n), w.mip = take(w.n), w.a = take(w.n), w.b = take(w.n), w.tmp = take(w.n);
  w.q = take(w.n), w.prev = take(w.n), w.best = take(w.n), w.left = take(w.n);
  w.right = take(w.n), w.prev2 = take(w.n), w.low1 = take(w.n), w.low2 = take(w.n);
  w.index = take(w.n);
  for (int d = 0; d < LF_SWEEP_DIRECTIONS; d++) {
    w.row_sum[d] = take(size_t(nt));
    w.row_cnt[d] = take(size_t(nt));
  }
  w.row_cost = take(size_t(nt));
  for (float *&b : w.blend)
    b = take(size_t(nt));
  w.inv_rows = take(size_t(ns));
  w.inv_cols = take(size_t(nt));
  return w;
}

// here = above + enter - leave (a null row adds or takes nothing).
void slideRow(const float *__restrict above, const float *__restrict enter,
              const float *__restrict leave, float *__restrict here, int nt) {
  if (enter && leave)
    for (int t = 0; t < nt; t++)
      here[t] = above[t] + enter[t] - leave[t];
  else if (enter)
    for (int t = 0; t < nt; t++)
      here[t] = above[t] + enter[t];
  else if (leave)
    for (int t = 0; t < nt; t++)
      here[t] = above[t] - leave[t];
  else
    for (int t = 0; t < nt; t++)
      here[t] = above[t];
}

// Sums over a window of radius r along s (rows) into out, clipped at the edges; then along
// t; then times the window's inverse size. in and out are distinct; tmp is scratch.
void boxFilter(const Work &w, int r, const float *__restrict in, float *__restrict out) {
  const int ns = w.ns, nt = w.nt;
  float *__restrict acc = w.tmp; // rows summed: acc row s = sum of in rows s - r .. s + r
  {
    float *first = acc;
    for (int t = 0; t < nt; t++)
      first[t] = 0;
    for (int s = 0; s <= std::min(r, ns - 1); s++) {
      const float *row = in + size_t(s) * nt;
      for (int t = 0; t < nt; t++)
        first[t] += row[t];
    }
    for (int s = 1; s < ns; s++)
      slideRow(acc + size_t(s - 1) * nt, s + r < ns ? in + size_t(s + r) * nt : nullptr,
               s - r - 1 >= 0 ? in + size_t(s - r - 1) * nt : nullptr, acc + size_t(s) * nt, nt);
  }
  for (int s = 0; s < ns; s++) {
    const float *row = acc + size_t(s) * nt;
    float *o = out + size_t(s) * nt;
    float run = 0;
    for (int t = 0; t <= std::min(r, nt - 1); t++)
      run += row[t];
    const float inv_row = w.inv_rows[s];
    for (int t = 0; t < nt; t++) {
      o[t] = run * inv_row * w.inv_cols[t];
      if (t + r + 1 < nt)
        run += row[t + r + 1];
      if (t - r >= 0)
        run -= row[t - r];
    }
  }
}

// The rows one neighbour's samples come from for one row of the reference: its colour
// and gradient planes at row r0 (and r0 + 1), column offset c0 (and c0 + 1).
struct RowPlanes {
  const float *ref[5], *n0[5], *n1[5];
};

// out[t] for t in lo .. hi: the neighbour's channel blended from a (row r0) and b (row
// r0 + 1) at columns t and t + 1 with the weights of (fs, ft).
template <bool Rows, bool Cols>
void blendRow(const float *__restrict a, const float *__restrict b, float fs, float ft, int lo,
              int hi, float *__restrict out) {
  const float w00 = (1 - fs) * (1 - ft), w01 = (1 - fs) * ft, w10 = fs * (1 - ft), w11 = fs * ft;
  for (int t = lo; t <= hi; t++) {
    if constexpr (Rows && Cols)
      out[t] = w00 * a[t] + w01 * a[t + 1] + w10 * b[t] + w11 * b[t + 1];
    else if constexpr (Rows)
      out[t] = w00 * a[t] + w10 * b[t];
    else if constexpr (Cols)
      out[t] = w00 * a[t] + w01 * a[t + 1];
    else
      out[t] = a[t];
  }
}

// The cost of the blended neighbour row against the reference row, added to sum and 1 to
// cnt for the columns lo .. hi.
void costRow(const LFSweepSetup &st, const RowPlanes &p, const float *const *blend, int lo, int hi,
             float *__restrict sum, float *__restrict cnt) {
  const float *__restrict r0 = p.ref[0], *__restrict r1 = p.ref[1], *__restrict r2 = p.ref[2];
  const float *__restrict r3 = p.ref[3], *__restrict r4 = p.ref[4];
  const float *__restrict x0 = blend[0], *__restrict x1 = blend[1], *__restrict x2 = blend[2];
  const float *__restrict x3 = blend[3], *__restrict x4 = blend[4];
  const float tc = st.tau_colour, tg = st.tau_grad;
  const float kc = (1 - st.alpha) / 3, kg = st.alpha / 2;
  for (int t = lo; t <= hi; t++) {
    const float colour = std::min(std::fabs(r0[t] - x0[t]), tc) +
                         std::min(std::fabs(r1[t] - x1[t]), tc) +
                         std::min(std::fabs(r2[t] - x2[t]), tc);
    const float grad =
        std::min(std::fabs(r3[t] - x3[t]), tg) + std::min(std::fabs(r4[t] - x4[t]), tg);
    sum[t] += kc * colour + kg * grad;
    cnt[t] += 1;
  }
}

// The cost of one neighbour at one hypothesis for row s, added to the direction's row
// sums and counts where its samples lie on the view.
void neighbourRow(const LFSweepSetup &st, const Work &w, const LFViewPlanes &ref,
                  const LFViewPlanes &nb, int s, double shift_s, double shift_t, float *sum,
                  float *cnt) {
  const int ns = w.ns, nt = w.nt;
  const double at_s = s + shift_s;
  const int r0 = int(std::floor(at_s));
  const float fs = float(at_s - r0);
  const bool two_rows = fs > 0;
  if (r0 < 0 || r0 + (two_rows ? 1 : 0) > ns - 1)
    return;
  const int c0 = int(std::floor(shift_t));
  const float ft = float(shift_t - c0);
  const bool two_cols = ft > 0;
  const int t_lo = std::max(0, -c0), t_hi = std::min(nt - 1, nt - 1 - c0 - (two_cols ? 1 : 0));
  if (t_lo > t_hi)
    return;
  // Offsets of the neighbour's samples from the reference sample's column t.
  const ptrdiff_t row0 = ptrdiff_t(r0) * nt + c0, row1 = row0 + (two_rows ? nt : 0);
  const size_t here = size_t(s) * nt;
  const int planes[5] = {LF_VIEW_R, LF_VIEW_G, LF_VIEW_B, LF_VIEW_DS, LF_VIEW_DT};
  RowPlanes p;
  for (int k = 0; k < 5; k++) {
    p.ref[k] = ref.plane(planes[k]) + here;
    p.n0[k] = nb.plane(planes[k]) + row0;
    p.n1[k] = nb.plane(planes[k]) + row1;
  }
  for (int k = 0; k < 5; k++) {
    if (two_rows && two_cols)
      blendRow<true, true>(p.n0[k], p.n1[k], fs, ft, t_lo, t_hi, w.blend[k]);
    else if (two_rows)
      blendRow<true, false>(p.n0[k], p.n1[k], fs, ft, t_lo, t_hi, w.blend[k]);
    else if (two_cols)
      blendRow<false, true>(p.n0[k], p.n1[k], fs, ft, t_lo, t_hi, w.blend[k]);
    else
      blendRow<false, false>(p.n0[k], p.n1[k], fs, ft, t_lo, t_hi, w.blend[k]);
  }
  costRow(st, p, w.blend, t_lo, t_hi, sum, cnt);
}

// The cost of row s: per direction the mean over its neighbours, then the mean of the
// better two directions (the better one alone when only one has samples there).
void combineRow(const Work &w, float worst, float *out) {
  const int nt = w.nt;
  const float *s0 = w.row_sum[0], *s1 = w.row_sum[1], *s2 = w.row_sum[2], *s3 = w.row_sum[3];
  const float *n0 = w.row_cnt[0], *n1 = w.row_cnt[1], *n2 = w.row_cnt[2], *n3 = w.row_cnt[3];
  for (int t = 0; t < nt; t++) {
    const float d0 = n0[t] > 0 ? s0[t] / n0[t] : kInvalid;
    const float d1 = n1[t] > 0 ? s1[t] / n1[t] : kInvalid;
    const float d2 = n2[t] > 0 ? s2[t] / n2[t] : kInvalid;
    const float d3 = n3[t] > 0 ? s3[t] / n3[t] : kInvalid;
    const float a = std::min(d0, d1), b = std::max(d0, d1);
    const float c = std::min(d2, d3), d = std::max(d2, d3);
    const float lo = std::min(a, c), second = std::min(std::max(a, c), std::min(b, d));
    out[t] = second < kValid ? 0.5f * (lo + second) : (lo < kValid ? lo : worst);
  }
}

void multiply(const float *__restrict a, const float *__restrict b, float *__restrict out,
              size_t n) {
  for (size_t i = 0; i < n; i++)
    out[i] = a[i] * b[i];
}

// The linear coefficients of the guided filter from the box means of the cost (mp) and of
// guide times cost (mip).
void coefficients(const float *__restrict mp, const float *__restrict mip,
                  const float *__restrict mean_i, const float *__restrict inv_var,
                  float *__restrict a, float *__restrict b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const float ai = (mip[i] - mean_i[i] * mp[i]) * inv_var[i];
    a[i] = ai;
    b[i] = mp[i] - ai * mean_i[i];
  }
}

void apply(const float *__restrict ma, const float *__restrict mb, const float *__restrict guide,
           float *__restrict q, size_t n) {
  for (size_t i = 0; i < n; i++)
    q[i] = ma[i] * guide[i] + mb[i];
}

// w.q = the guided filter of w.cost, the grey view as guide (He, Sun and Tang's filter:
// locally the cost is a linear function of the guide, so edges of the view stay edges).
void guidedFilter(const Work &w, int r, const float *grey) {
  multiply(grey, w.cost, w.ip, w.n);
  boxFilter(w, r, w.cost, w.mp);
  boxFilter(w, r, w.ip, w.mip);
  coefficients(w.mp, w.mip, w.mean_i, w.inv_var, w.a, w.b, w.n);
  boxFilter(w, r, w.a, w.mip);
  boxFilter(w, r, w.b, w.mp);
  apply(w.mip, w.mp, grey, w.q, w.n);
}

// Folds the aggregated cost of hypothesis k (q; prev and prev2 hold those of k - 1 and
// k - 2, null before there were any) into the best so far, with the costs on either side
// of it for the sub-sample refinement, and into the two lowest local minima of the cost
// (the confidence compares them: a flat or repeating cost has no clear minimum).
void keepBest(const float *__restrict q, const float *__restrict prev,
              const float *__restrict prev2, float *__restrict best, float *__restrict left,
              float *__restrict right, float *__restrict low1, float *__restrict low2,
              float *__restrict index, size_t n, int k) {
  const float here = float(k), before_here = float(k - 1);
  for (size_t i = 0; i < n; i++) {
    const float c = q[i];
    const float p = prev ? prev[i] : kInvalid, pp = prev2 ? prev2[i] : kInvalid;
    // Hypothesis k - 1 is a local minimum (plateaus count at every step).
    const float m = prev && p <= pp && p <= c ? p : kInvalid;
    const float l1 = low1[i];
    low2[i] = m < l1 ? l1 : std::min(low2[i], m);
    low1[i] = std::min(l1, m);
    const float r = index[i] == before_here ? c : right[i];
    const bool better = c < best[i];
    right[i] = better ? kInvalid : r;
    left[i] = better ? p : left[i];
    best[i] = better ? c : best[i];
    index[i] = better ? here : index[i];
  }
}

// The last hypothesis's cost (q; prev that of the one before, or null) as a local minimum.
void keepLast(const float *__restrict q, const float *__restrict prev, float *__restrict low1,
              float *__restrict low2, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const float m = !prev || q[i] <= prev[i] ? q[i] : kInvalid;
    const float l1 = low1[i];
    low2[i] = m < l1 ? l1 : std::min(low2[i], m);
    low1[i] = std::min(l1, m);
  }
}

} // namespace

void sweepView(const LFSweepSetup &st, const LFSweepViews &views, LFSweepScratch *scratch,
               float *disparity, float *confidence) {
  const LFViewPlanes &ref = *views.ref;
  Work w = carve(scratch, ref.ns, ref.nt);
  const int ns = w.ns, nt = w.nt, r = std::max(0, st.radius);
  const size_t n = w.n;
  for (int s = 0; s < ns; s++)
    w.inv_rows[s] = 1.0f / float(std::min(ns - 1, s + r) - std::max(0, s - r) + 1);
  for (int t = 0; t < nt; t++)
    w.inv_cols[t] = 1.0f / float(std::min(nt - 1, t + r) - std::max(0, t - r) + 1);

  // The guide: the view's grey image, its local mean and variance.
  const float *grey = ref.plane(LF_VIEW_GREY);
  for (size_t i = 0; i < n; i++)
    w.ip[i] = grey[i] * grey[i];
  boxFilter(w, r, grey, w.mean_i);
  boxFilter(w, r, w.ip, w.mip);
  for (size_t i = 0; i < n; i++)
    w.inv_var[i] = 1.0f / (std::max(0.0f, w.mip[i] - w.mean_i[i] * w.mean_i[i]) + st.eps);

  for (size_t i = 0; i < n; i++) {
    w.best[i] = kInvalid;
    w.left[i] = kInvalid;
    w.right[i] = kInvalid;
    w.low1[i] = kInvalid;
    w.low2[i] = kInvalid;
    w.index[i] = -1;
  }
  const float worst = (1 - st.alpha) * st.tau_colour + st.alpha * st.tau_grad;

  for (int k = 0; k < st.count; k++) {
    const double disp = st.first + k * st.step;

    // Photo-consistency, row by row.
    for (int s = 0; s < ns; s++) {
      for (int d = 0; d < LF_SWEEP_DIRECTIONS; d++)
        for (int t = 0; t < nt; t++)
          w.row_sum[d][t] = w.row_cnt[d][t] = 0;
      for (int d = 0; d < LF_SWEEP_DIRECTIONS; d++)
        for (int j = 0; j < views.count[d]; j++) {
          const LFSweepViews::Neighbour &nb = views.n[d][j];
          const double shift_s = disp * (st.m[0] * nb.a + st.m[1] * nb.b);
          const double shift_t = disp * (st.m[2] * nb.a + st.m[3] * nb.b);
          neighbourRow(st, w, ref, *nb.view, s, shift_s, shift_t, w.row_sum[d], w.row_cnt[d]);
        }
      combineRow(w, worst, w.cost + size_t(s) * nt);
    }

    guidedFilter(w, r, grey);

    // The best hypothesis so far, with the costs on either side of it.
    keepBest(w.q, k > 0 ? w.prev : nullptr, k > 1 ? w.prev2 : nullptr, w.best, w.left, w.right,
             w.low1, w.low2, w.index, n, k);
    if (k == st.count - 1)
      keepLast(w.q, k > 0 ? w.prev : nullptr, w.low1, w.low2, n);
    // The planes move on: this cost becomes prev, prev becomes prev2.
    float *oldest = w.prev2;
    w.prev2 = w.prev;
    w.prev = w.q;
    w.q = oldest;
  }

  // Costs of a few hundredths of a colour level tell nothing apart.
  const float floor = 0.05f * worst;
  for (size_t i = 0; i < n; i++) {
    double offset = 0;
    const float l = w.left[i], b = w.best[i], rt = w.right[i];
    if (l < kValid && rt < kValid) {
      const float curve = l - 2 * b + rt;
      if (curve > 0)
        offset = std::clamp(0.5 * double(l - rt) / double(curve), -0.5, 0.5);
    }
    disparity[i] = float(st.first + (std::max(0.0f, w.index[i]) + offset) * st.step);
    const float second = std::min(w.low2[i], worst);
    confidence[i] =
        b < kValid ? std::clamp(1.0f - (b + floor) / (second + floor), 0.0f, 1.0f) : 0.0f;
  }
}

} // namespace lf::LF_SWEEP_NS
