// Camera paths: the views of an animation or a quilt made from one view (lf/view.h). An
// arc of the orbit around the centre; a path over the camera plane; and the sheared
// views a light-field display's horizontal camera track sees, which all keep the plane
// through the view's centre where the view shows it.
#pragma once

#include "lf/view.h"

// The eye of view i of n (0 <= i < n) on an arc of `arc` degrees (0 < arc <= 360) of the
// horizontal circle around `center` through `eye`. The full circle is lfOrbitEye's (view 0
// the eye, turning as a drag to the right turns the viewer, n views apart by 360 / n); a
// shorter arc runs from arc / 2 to the left of the eye to arc / 2 to its right, both ends
// included (n == 1: the eye itself).
void lfOrbitArcEye(const double eye[3], const double center[3], double arc, int i, int n,
                   double out[3]);

// Paths over the camera plane.
constexpr int LF_CAMERA_PATH_CIRCLE = 0; // once round an ellipse, anticlockwise from the right
constexpr int LF_CAMERA_PATH_RASTER = 1; // rows top to bottom, each the other way from the last
// How far a camera path goes from the eye along the view's right and up axes: 0.8 of half
// the width and height of the UV plane of the field's first slab with samples, where the
// cameras of a camera grid lie. False, with both 0, when no slab holds samples.
bool lfCameraPlaneReach(double *across, double *up);
// The displacement (right, up) of the eye for view i of n of `path` (LF_CAMERA_PATH_*)
// reaching `across` and `up`: the circle's views 360 / n degrees apart; the raster's on
// ceil(sqrt(n)) columns and as many rows as n needs, its ends on the reach.
void lfCameraPathOffset(int path, double across, double up, int i, int n, double *right,
                        double *raise);

// The displacement along the view's right axis of view i of n (left to right) of a
// horizontal camera track that spans `arc` degrees (0 < arc < 180) as seen from the
// centre, at the eye's distance from it (n == 1: no displacement).
double lfTrackOffset(double distance, double arc, int i, int n);

// The view seen from `view`'s eye moved by `right` and `raise` along its right and up axes,
// looking the same way, its picture shifted (shift_x, shift_y) so that the plane through
// view->center perpendicular to the view direction stays where `view` shows it: the
// off-axis view of a light-field display's camera. Into *out; returns 0, or 1 (out
// unchanged) for a frame of no pixels, a camera that cannot be oriented or a field of view
// outside (0, 180).
int lfShiftedView(const LFView *view, double right, double raise, LFView *out);
