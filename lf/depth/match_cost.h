// The matching cost of one reference view: for every sample and every disparity
// hypothesis, how well the other views agree with the reference's colour where the
// hypothesis puts the sample in them. Every view of the grid takes part (or every
// `stride`-th along u and v on larger grids), and the cost is occlusion-aware: near an
// occluding edge the views on one side of the reference see the occluder instead, and
// the line that separates them from those that see the point has the edge's orientation
// (and passes by the reference, since the reference sees the point). So the views are
// also scored in the eight halves of the grid cut by the four lines through the reference
// at 0, 45, 90 and 135 degrees, and a sample takes the best half where that beats all the
// views by a margin.
#pragma once

#include <cstdint>
#include <vector>

#include "lf/depth/grid_views.h"

namespace lf {

constexpr int LF_MATCH_HALVES = 8;
constexpr int LF_MATCH_MAX_CLASSES = 16; // the 8 open sectors and the 8 rays between the lines

// Costs are in 1/64 of a colour level (the sum over red, green and blue of the absolute
// difference, as a mean over the views counted).
constexpr int LF_COST_ONE = 64;

// The most a view's cost is cut at (1/16 of a level): 81 views of it still fit 16 bits.
constexpr int LF_MATCH_MAX_TRUNC = 50 * 16;

struct LFMatchSetup {
  int ns = 0, nt = 0;
  int ref_u = 0, ref_v = 0;
  int labels = 0; // hypotheses: disparity first + k step, k < labels
  double first = 0, step = 1;
  struct View {
    int u, v; // the view
    int cls;  // its class: the side of each line through the reference it lies on
  };
  std::vector<View> views; // every view compared with the reference
  int classes = 0;
  uint32_t half_classes[LF_MATCH_HALVES] = {}; // bit c: class c lies in the (closed) half
  struct Shift {
    int is, it;     // whole samples the view is read away from the reference sample
    uint8_t fs, ft; // and the fraction, in 1/16 of a sample
  };
  std::vector<Shift> shift;    // labels x views, label-major
  uint16_t trunc = 20 * 16;    // a view's cost is cut here (1/16 of a level) on plain
                               // colour, and up to LF_MATCH_MAX_TRUNC where the reference's
                               // colour changes from one sample to the next (the error of
                               // reading between samples is larger there)
  int bias = 12 * LF_COST_ONE; // how much cheaper a half must be than all the views
};

// The views of a grid of nu x nv that reference (ref_u, ref_v) is compared with: every
// `stride`-th along u and along v counted from the reference, itself excluded.
// m is LFDepthGeometry::m (the ST shift of one UV step per unit of disparity).
LFMatchSetup matchSetup(int nu, int nv, int ns, int nt, const double m[4], int ref_u, int ref_v,
                        int stride, double first, double step, int labels);

// One thread's buffers; they only grow.
struct LFMatchScratch {
  std::vector<uint16_t> acc, ref, sum;
  std::vector<int32_t> count;
};

// The cost of row s of the reference for every hypothesis: out[k * nt + t], k < labels.
// A sample that no view sees at hypothesis k (every view's read lies outside) gets the
// largest cost, LF_MATCH_MAX_TRUNC * 4.
void matchCostRow(const LFGridViews &views, const LFMatchSetup &setup, int s,
                  LFMatchScratch *scratch, uint16_t *out);

} // namespace lf
