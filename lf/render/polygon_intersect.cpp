// Intersection of two convex polygons in the plane, for the slab intersection.
#include "lf/render/polygon_intersect.h"

#include "lf/base/log.h"

#include <cmath>
#include <cstdio>

#include "lf/base/assert.h"
#include "lf/context.h"

namespace lf {

// Intersects two convex polygons by cutting one with the edges of the other. intersectPolygons
// first turns both counter-clockwise, using the turn sign found here, so that the interior lies
// left of each edge. It then passes the shrinking polygon through clipPolygonAgainstEdge, which
// keeps the left side and gets its new corners from findIntersection.
int polygonOrientation(const LFPoint2 *polygon, int n, int start, double threshold) {
  if (n < 3)
    return 2;
  int i = start;
  do {
    const LFPoint2 &q = polygon[(i + n - 1) % n];
    const LFPoint2 &r = polygon[i];
    const LFPoint2 &s = polygon[(i + 1) % n];
    const double m = (s.y - q.y) * (r.x - q.x) - (r.y - q.y) * (s.x - q.x);
    if (std::fabs(m) >= threshold)
      return m > 0 ? 1 : 0;
    i = (i + 1) % n;
  } while (i != start);
  return 2;
}

void findIntersection(LFPoint2 P, LFPoint2 Q, double a, double b, double c, LFPoint2 *out) {
  const double d1 = a * P.x + b * P.y + c;
  const double d2 = a * Q.x + b * Q.y + c;
  if (d1 - d2 == 0) {
    lfDirectReport(stdout, "findIntersection(): d1==d2\n");
    lfFail(1);
    *out = P;
    return;
  }
  // Signed distances d1 = -1 and d2 = 3 give t = 0.25, a quarter of the way from P to Q.
  const double t = d1 / (d1 - d2);
  out->x = (1 - t) * P.x + t * Q.x;
  out->y = (1 - t) * P.y + t * Q.y;
}

int clipPolygonAgainstEdge(const LFPoint2 *polygon, int n, LFPoint2 A, LFPoint2 B, LFPoint2 *out) {
  if (n < 3) {
    lfDirectReport(stdout, "clipPolygonAgainstEdge: not a polygon\n");
    lfFail(1);
    return 0;
  }
  // The line value is positive to the left of A -> B: A = (0, 0), B = (1, 0) gives a = 0, b = 1, c
  // = 0, so y >= 0 is kept. If A equals B all three are 0 and the polygon passes whole.
  const double a = A.y - B.y;
  const double b = B.x - A.x;
  const double c = -a * A.x - b * A.y;
  int side[LF_CLIP_POINTS];
  LF_ASSERT(n <= LF_CLIP_POINTS, "Inter");
  for (int i = 0; i < n; i++)
    side[i] = a * polygon[i].x + b * polygon[i].y + c >= 0 ? 1 : -1;

  // Edges in the order (n-1 -> 0), (0 -> 1), ..., (n-2 -> n-1): the first crossing
  // gives I1 at start vertex d, the last I2 at start vertex e.
  int crossings = 0, d = 0, e = 0;
  LFPoint2 i1{}, i2{};
  for (int k = 0; k < n; k++) {
    const int from = (k + n - 1) % n, to = k;
    if (side[from] == side[to])
      continue;
    LFPoint2 p;
    findIntersection(polygon[from], polygon[to], a, b, c, &p);
    if (crossings == 0) {
      i1 = p;
      d = from;
    }
    i2 = p;
    e = from;
    crossings++;
  }
  // Side changes around a closed polygon come in pairs, so fewer than two means none, and side[0]
  // speaks for all vertices.
  if (crossings < 2) {
    if (side[0] < 0)
      return 0;
    for (int i = 0; i < n; i++)
      out[i] = polygon[i];
    return n;
  }

  // The inside vertices form one cyclic run from o to last.
  const bool entering = side[d] < 0;
  // Sides 1, -1, -1, 1 give d = 0 and e = 2, so the run goes from o = 3 to last = 0, with length 0
  // - 3 + 1 + 4 = 2. The output is i2, vertex 3, vertex 0, i1, which keeps the direction of the
  // input.
  const int o = entering ? (d + 1) % n : (e + 1) % n;
  const int last = entering ? e : d;
  const int run = last >= o ? last - o + 1 : last - o + 1 + n;
  int m = 0;
  out[m++] = entering ? i1 : i2;
  for (int k = 0; k < run; k++)
    out[m++] = polygon[(o + k) % n];
  out[m++] = entering ? i2 : i1;
  return m;
}

namespace {

// Copies the polygon counter-clockwise.
void copyCounterClockwise(const LFPoint2 *in, int n, LFPoint2 *out) {
  const bool ccw = polygonOrientation(in, n, 0, 0.0) == 1;
  for (int i = 0; i < n; i++)
    out[i] = ccw ? in[i] : in[n - 1 - i];
}

} // namespace

int intersectPolygons(const LFPoint2 *subject, int n_subject, const LFPoint2 *clip, int n_clip,
                      LFPoint2 *out) {
  LF_ASSERT(n_subject >= 0 && n_clip >= 0 && n_subject + n_clip <= LF_CLIP_POINTS, "Inter");
  LFPoint2 subject_ccw[LF_CLIP_POINTS], clip_ccw[LF_CLIP_POINTS];
  LFPoint2 result[2][LF_CLIP_POINTS];
  copyCounterClockwise(subject, n_subject, subject_ccw);
  copyCounterClockwise(clip, n_clip, clip_ccw);

  const LFPoint2 *current = subject_ccw;
  int n = n_subject;
  int next = 0;
  // Stopping at n = 0 matters, as clipPolygonAgainstEdge treats fewer than 3 points as fatal. A
  // cut result has at least one inside vertex and two crossings, so n is otherwise 3 or more.
  for (int k = 0; k < n_clip && n > 0; k++) {
    const LFPoint2 &A = clip_ccw[(k + n_clip - 1) % n_clip];
    const LFPoint2 &B = clip_ccw[k];
    n = clipPolygonAgainstEdge(current, n, A, B, result[next]);
    current = result[next];
    // Switching buffers keeps the next output from overwriting the polygon being read.
    next ^= 1;
  }
  for (int i = 0; i < n; i++)
    out[i] = current[i];
  return n;
}

} // namespace lf
