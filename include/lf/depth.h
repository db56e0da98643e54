// Depth from the light field: a disparity for every sample of a slab, estimated from its
// views or set by the caller, kept in LIF files, and drawn with.
//
//     lfInit();
//     lfLoadFile("grid.lif");
//     LFDepthOptions options;               // the sweep's range found from the field
//     if (lfEstimateDepth(LF_ALL_SLABS, &options) == 0)
//       ...                                 // every slab in memory has slab->depth
//
// Disparity. Sample (u, v, s, t) of a slab is the ray from UV sample (u, v) through ST
// sample (s, t); the surface it meets lies at the fraction lambda of the way from its UV
// point to its ST point (0 on the UV plane, 1 on the ST plane, larger beyond it). Its
// disparity is
//
//     D = k (1 - 1 / lambda),    k = lfDisparityUnit(slab),
//
// in ST samples per UV sample step: on the parallel, square-sampled slabs every tool of
// lumarel makes, the surface point's image moves D ST samples when the view moves one UV
// sample: it is seen at s + D from UV sample u + 1 when it is seen at s from u (and at
// t + D from v + 1). D is 0 on the ST plane, negative between the planes (nearer the UV
// plane) and positive beyond the ST plane, approaching k at infinity. A point that
// nothing hits (the background of a ray-cast scene) has disparity k with confidence 0.
//
// In memory and in files the disparity is 16-bit fixed point, D = offset + scale * value,
// with an 8-bit confidence beside it (0 nothing known, 255 certain) when there is one.
// In a LIF file a slab's depth is a segment "bgnsegment depth N ... endsegment" after
// the slab and codebook segments, with its channels after theirs; readers that know no
// such segment skip it, so such files load unchanged everywhere (lfSetDepthReading(0)
// makes this reader one of them).
#pragma once

#include <cstdint>

#include "lf/lf.h"

// A slab's depth: one disparity (and confidence) per sample, in the order of a raw slab's
// samples, (u, v, s, t) with t fastest: element ((u * nv + v) * ns + s) * nt + t.
struct LFDepth {
  int nu, nv, ns, nt;   // the slab's sample counts
  double scale, offset; // disparity = offset + scale * value; scale > 0
  uint16_t *disparity;  // nu * nv * ns * nt values
  uint8_t *confidence;  // the same count, 0 nothing known .. 255 certain; null when none
  float lo, hi;         // smallest and largest disparity with confidence above 0 (lo > hi
                        // when there is none)
};

// Disparity of element i.
inline double lfDepthAt(const LFDepth *depth, int64_t i) {
  return depth->offset + depth->scale * depth->disparity[i];
}

// Largest magnitude of a disparity (and of offset + 65535 scale) that a depth holds: ST
// samples per UV sample step.
constexpr double LF_MAX_DISPARITY = 65536;

// k of the definition above: the ST samples that one UV sample step moves a point at
// infinity, the square root of the area of a UV sample cell as it lands on the ST plane in
// ST samples. 0 for a slab without a description or with degenerate planes.
double lfDisparityUnit(const LFSlab *slab);
// The disparity of the point at fraction `lambda` along the rays of `slab` (infinity gives
// k; lambda <= 0, on or behind the UV plane, gives -LF_MAX_DISPARITY), and back: the
// fraction of a disparity (+infinity for D >= k). Both need lfDisparityUnit(slab) > 0.
double lfDisparityOfFraction(const LFSlab *slab, double lambda);
double lfFractionOfDisparity(const LFSlab *slab, double disparity);

// Gives `slab` (which must have a description) the disparities at `disparity` (nu * nv *
// ns * nt values in sample order) and, when `confidence` is not null, their confidences in
// 0..1 (clamped). The fixed point spans the values' range; values that are not finite
// get confidence 0 and the nearest end of the range. Replaces the slab's earlier depth.
// Returns 0, or 1 after a report when a value's magnitude exceeds LF_MAX_DISPARITY or
// memory runs out (the slab keeps its earlier depth).
int lfSetDepth(LFSlab *slab, const float *disparity, const float *confidence);
// Removes a slab's depth (null and a slab without depth are allowed).
void lfClearDepth(LFSlab *slab);
// A copy of a depth record and its arrays, or null when memory runs out; released with
// lfFreeDepth (null allowed).
LFDepth *lfCopyDepth(const LFDepth *depth);
void lfFreeDepth(LFDepth *depth);

// Attribute of lfWrite and lfWriteFile: LF_ATTR_DEPTH_ERROR e writes each slab's depth as a
// packed depth segment ("bgnsegment packed_depth N"): every view predicted from its
// neighbours by moving their samples by their disparities, and only where that prediction
// is wrong stored, as runs and corrections. With e = 0 the code holds the depth exactly;
// with e > 0 (ST samples) every disparity read back is within e of the one in memory,
// confidences keep 16 levels, samples of confidence 0 read back as the most common of
// their disparities, and along a silhouette a sample may take its neighbour's side (the
// silhouette moves by at most one sample). Without the attribute depth is written as two
// plain channels of 16-bit disparities and 8-bit confidences ("bgnsegment depth N").
// Either segment is skipped by readers that know no depth, and both are read here.
constexpr int LF_ATTR_DEPTH_ERROR = 294;
// The error of lfWrite's packed depth that the tools use unless told: a quarter of an ST
// sample, below what the estimator resolves.
constexpr double LF_DEPTH_DEFAULT_ERROR = 0.25;

// Whether the LIF reader reads depth segments (on by default). Off, it skips them as a
// reader that does not know them does: the slabs load without depth, and a damaged depth
// segment refuses nothing. Returns the previous setting.
int lfSetDepthReading(int on);

// ---------------------------------------------------------------------------
// Estimation

// The method of lfEstimateDepth, for one view (UV sample) at a time:
//  - every view of the grid (every stride-th along u and v on grids wider than 9, so that
//    about 9 span each way) scores each disparity hypothesis: the sum over red, green and
//    blue of the absolute difference between the view's colour and the reference's, read
//    where the hypothesis puts the sample (bilinear, to 1/16 of a sample), cut at 20
//    levels;
//  - occlusion-aware: near an occluding edge the views on one side of the reference see the
//    occluder, and the line that parts them from those that see the point has the edge's
//    orientation and passes by the reference. So the views are also scored in the eight
//    halves of the grid cut by the lines through the reference at 0, 45, 90 and 135
//    degrees, and a sample takes the cheapest half's mean where it beats all the views'
//    by 6 levels;
//  - semi-global aggregation along eight paths (across rows, columns and diagonals), the
//    penalty of a jump in disparity falling across colour edges of the reference;
//  - the cheapest hypothesis refined to a fraction of a step by the matching cost around it
//    (the vertex of a V through its three neighbouring hypotheses, summed over 5 x 5
//    samples); its confidence is how much cheaper it is than the best hypothesis two or more
//    steps away;
//  - the samples of low confidence (no texture, saturated) kept within the range of their
//    confident surroundings, the depth edges put on the reference's colour edges (a joint
//    weighted median near them) and isolated samples given their neighbours' median.
// The hypotheses cover the range found by a coarse estimate of the middle view, half an ST
// sample apart at the middle view's farthest views. Integer arithmetic, and floats whose
// every operation the code writes: the same disparities and confidences at every
// instruction-set level and for every thread count.
struct LFDepthOptions {
  double min_disparity = 0;     // the range of hypotheses, ST samples per UV step; both 0:
  double max_disparity = 0;     // found from a coarse estimate of the middle view
  double step = 0;              // between hypotheses; 0: half a sample at the middle view's
                                // farthest views, widened so that at most 160 cover the range
  int threads = 0;              // 0: lfRenderThreads()
  int view_u = -1, view_v = -1; // estimate this view alone (the others get confidence 0,
                                // as a light-field benchmark scores one view); -1, -1: every
                                // view of every slab
};

// The most hypotheses an estimate takes (a range and a step that make more are refused).
constexpr int LF_DEPTH_MAX_HYPOTHESES = 512;

// Estimates the depth of every slab of the current light field in `mask` (bits 0..29)
// that holds samples, raw or vector-quantised, and sets it as lfSetDepth would. Reports
// progress (lf/progress.h) as the phase LF_PHASE_DEPTH in units of "views", on the
// caller's thread. Returns 0; 1 after a report for options out of range (a range whose
// ends are not finite, are not ordered or exceed LF_MAX_DISPARITY; a negative step or
// thread count; more than LF_DEPTH_MAX_HYPOTHESES hypotheses; a view that is not two
// whole numbers, or one the slab does not have), a slab with fewer than 2 UV samples
// along both u and v, or memory running out; slabs estimated before the failure keep their
// new depth.
int lfEstimateDepth(int mask, const LFDepthOptions *options);

// The scores of light-field depth benchmarks for one view of an estimate against the
// truth, over the view's samples where the truth has confidence above 0 (all of them when
// it has no confidence).
constexpr double LF_DEPTH_BAD_THRESHOLDS[3] = {0.07, 0.03, 0.01};
struct LFDepthScores {
  int64_t samples; // samples scored
  double mse100;   // mean squared disparity error, times 100
  double bad[3];   // fractions of them off by more than LF_DEPTH_BAD_THRESHOLDS[k]
};
// Scores view (u, v). Returns 0; 1 after a report when the two depths differ in their
// counts or (u, v) is not one of their views.
int lfScoreDepth(const LFDepth *estimate, const LFDepth *truth, int u, int v, LFDepthScores *out);

// The same scores for one view given as maps: estimate[ns * nt] against truth[ns * nt]
// (sample (s, t) at s * nt + t, both in one sign convention), over the samples at least
// `border` samples from every side of the view where `mask` (ns * nt values, null for
// all) is not 0. A sample whose estimate or truth is not finite counts as wrong at every
// threshold (and adds nothing to the squared error). *out holds 0 samples when none is
// left.
void lfScoreDisparity(const float *estimate, const float *truth, const uint8_t *mask, int ns,
                      int nt, int border, LFDepthScores *out);

// The samples near depth edges of a map: band[i] = 1 for the samples within `radius`
// samples (along s and t, a square) of two neighbouring samples whose disparities differ
// by more than `jump`, else 0. disparity and band hold ns * nt values.
void lfDepthEdgeBand(const float *disparity, int ns, int nt, double jump, int radius,
                     uint8_t *band);

// ---------------------------------------------------------------------------
// Drawing with depth (attributes of LF_METHOD_DRAW_FOCUS, lf/focus.h)

// LF_DEPTH_CORRECT 1: every slab with depth is drawn depth-corrected. Per pixel the
// surface seen along the eye ray is found from the depth of the four UV samples around
// the ray's (u, v) at its ST point, refined by two fixed-point steps; with radius 0 the
// four UV samples reproject through that surface point (all in focus). With an aperture
// the rays of a thin lens on the UV plane through the focus (each slab's ST plane by
// default) are each drawn depth-corrected, on a grid finer than the UV samples where the
// surface lies far from the focus, so the blur follows the scene without copies.
// Slabs without depth are drawn as without the attribute.
constexpr int LF_DEPTH_CORRECT = 309;
// LF_DEPTH_VIEW 1: the disparity of the surface seen at each pixel (as LF_DEPTH_CORRECT
// finds it) in false colour (lfDepthColour) between the drawn slabs' lo and hi (or the
// range LF_DEPTH_RANGE gives); pixels of samples with confidence 0 are black, slabs
// without depth are not drawn.
constexpr int LF_DEPTH_VIEW = 310;
// LF_DEPTH_RANGE lo hi: the disparities of the colour map's ends (lo < hi).
constexpr int LF_DEPTH_RANGE = 311;

// The colour map of depth views: viridis, from dark violet at x = 0 to yellow at x = 1
// (x clamped to 0..1). Depth views give the nearest disparity (lo) x = 1.
void lfDepthColour(double x, uint8_t rgb[3]);

// The disparity range LF_DEPTH_VIEW colours with when no LF_DEPTH_RANGE is given: the
// union of lo..hi over the current light field's slabs with depth. False when no slab
// has a disparity with confidence above 0.
bool lfDepthRange(double *lo, double *hi);
