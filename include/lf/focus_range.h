// The focus distances a view can use, for focus controls that step through them: where
// the slab on the view's axis holds its scene.
#pragma once

#include "lf/view.h"

// Disparities (ST samples per UV sample step, lf/depth.h) either side of the ST plane
// that a slab without depth is taken to hold its scene within.
constexpr double LF_FOCUS_RANGE_DISPARITY = 4;

// Along the view's axis (from the eye through the centre), the first slab with samples
// whose ST plane the axis meets inside its quad (else the first whose planes it meets in
// front of the eye): the distances in front of the eye of its ST plane (*st_plane) and of
// the nearest and farthest depths of its scene: the disparity range of the depth it holds
// (up to 3/4 of the disparity unit, where the distances run off to infinity), or
// LF_FOCUS_RANGE_DISPARITY either side of the ST plane, at most a quarter of the unit (0.8
// to 4/3 of the way from the UV plane to the ST plane); at least half an ST sample wide.
// False, writing nothing, when no slab is on the axis.
bool lfFocusRange(const LFView *view, double *nearest, double *farthest, double *st_plane);
