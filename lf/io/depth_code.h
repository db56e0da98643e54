// The packed depth code: a slab's disparities and confidences predicted view from view
// and stored as the few places where the prediction is wrong.
//
// Every view (UV sample) is predicted from views decoded before it by moving each of
// their samples along s (for a neighbour in u) or t (for a neighbour in v) by its own
// disparity, as a surface point moves between views; between two neighbouring samples of
// a reference that land less than three samples apart the values are interpolated, and
// where several references land on a sample the nearest surface (smallest value) wins.
// Samples where no reference lands are predicted void (nothing seen: confidence 0 and
// the void value). The views are taken in four groups, so that most are predicted from
// both sides and what one side cannot see the other does:
//
//   1. u and v even, in (u, v) order, from the views two steps back in u and in v;
//   2. u odd, v even, from u - 1 and u + 1;   3. u even, v odd, from v - 1 and v + 1;
//   4. u and v odd, from u - 1, u + 1, v - 1 and v + 1.
//
// The code holds three byte streams one after the other, after their three sizes (8
// bytes each, little-endian):
//
//   runs   per view, samples (in s, t order, t fastest) taking their prediction as it is,
//          each run followed by one sample that does not (an event), the last run
//          reaching the end of the view; unsigned LEB128 numbers;
//   values per event: 0 void, 1..254 a value of residual zz = byte - 1, 255 followed by
//          LEB128 zz - 254; the value is base + step * residual, where zz is the zigzag
//          code of the residual and base the prediction, or for a sample predicted void
//          the sample before it in t, else the one before it in s, else the last value of
//          the view, else 0 (among samples that are not void);
//   confs  per value event of a depth with confidence: the zigzag code of the change from
//          the base's confidence, one byte, or 255 and a byte for codes of 255 to 510.
//
// All arithmetic is on integers, so every build decodes the same bytes to the same depth.
// The encoder chooses how exact the code is (LFDepthCodeOptions); the decoder needs only
// the parameters the segment header states (LFDepthCodeParams).
#pragma once

#include <cstdint>
#include <vector>

#include "lf/depth.h"

struct LFDepthCodeParams {
  int nu, nv, ns, nt; // the slab's sample counts
  bool confidence;    // the depth has confidences
  int step;           // residuals are multiples of this (1: exact), 1..65535
  int void_value;     // the value of void samples, 0..65535 (with confidence only)
  int64_t warp_s[2];  // a sample of value x moves A + B x (1/65536 ST samples) along s
  int64_t warp_t[2];  // per UV step along u; warp_t the same along t per step along v
};

// 1/65536 ST samples, the unit of warp_s and warp_t.
constexpr int64_t LF_DEPTH_WARP_ONE = 65536;

struct LFDepthCodeOptions {
  int tolerance = 0;        // a value may be off by this many units (0: exact); step is
                            // 2 tolerance + 1
  bool silhouettes = false; // a sample next to a sample of the other kind (void or not) in
                            // the depth may take its predicted kind
};

// Encodes `depth` (its counts those of params, params.step from options) into `out`.
// Returns the depth as the code decodes it (the caller's, released with lfFreeDepth), or
// null when memory runs out.
LFDepth *lfEncodeDepthCode(const LFDepth *depth, const LFDepthCodeParams &params,
                           const LFDepthCodeOptions &options, std::vector<uint8_t> *out);

// Decodes `size` bytes at `code` into `out` (allocated for params' counts, its
// confidence array present when params.confidence). Returns null, or a constant message
// naming the first problem of a damaged code.
const char *lfDecodeDepthCode(const uint8_t *code, int64_t size, const LFDepthCodeParams &params,
                              LFDepth *out);
