// Intersection of two convex polygons in the plane: the subject is clipped against
// every edge of the clip polygon in turn (Sutherland-Hodgman). Points are (x, y) in
// normalised device coordinates.
#pragma once

// A 2-D point.
struct LFPoint2 {
  double x, y;
};

// Capacity of the working polygons: two polygons of at most 9 vertices each meet in at
// most 18 vertices.
constexpr int LF_CLIP_POINTS = 20;

namespace lf {

// Intersection of two convex polygons of either orientation, written counter-clockwise
// to `out` (room for n_subject + n_clip points). Returns the number of points, 0 when
// they do not overlap. Preconditions: each count is 0 or at least 3, and
// n_subject + n_clip <= LF_CLIP_POINTS.
int intersectPolygons(const LFPoint2 *subject, int n_subject, const LFPoint2 *clip, int n_clip,
                      LFPoint2 *out);

// 1 when the polygon turns counter-clockwise at the first triple from `start` whose
// turn m has |m| >= threshold, 0 when it turns clockwise there, 2 when no triple
// decides. The first triple is (vertex before start, start, vertex after start).
int polygonOrientation(const LFPoint2 *polygon, int n, int start, double threshold);

// Clips a convex polygon to the left of the directed line A -> B (points on the line
// are inside) into `out` (room for n + 1 points). Returns the number of points. A
// polygon of fewer than 3 points is fatal: "clipPolygonAgainstEdge: not a polygon" on
// standard output, then failure status 1 and a result of 0.
int clipPolygonAgainstEdge(const LFPoint2 *polygon, int n, LFPoint2 A, LFPoint2 B, LFPoint2 *out);

// The point where segment P-Q meets the line a x + b y + c = 0. When P and Q are at the
// same distance from the line the message "findIntersection(): d1==d2" goes to standard
// output, the batch fails with status 1, and `out` is P.
void findIntersection(LFPoint2 P, LFPoint2 Q, double a, double b, double c, LFPoint2 *out);

} // namespace lf
