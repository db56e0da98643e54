// Drawing with a chosen focus and aperture: the draw method LF_METHOD_DRAW_FOCUS (lf/lf.h),
// its attributes, and autofocus.
//
// The renderer (LF_METHOD_DRAW) sees every slab through a pinhole focused on the
// slab's own ST plane. LF_METHOD_DRAW_FOCUS draws the same pixels of the same slabs, with:
//
//   - a focus: a plane perpendicular to the camera's viewing direction, LF_FOCUS world
//     units in front of the eye, shared by all slabs; by default (0) each slab's own ST
//     plane, as LF_METHOD_DRAW;
//   - an aperture on each slab's UV plane: LF_APERTURE, a radius in UV sample steps
//     (0, the default, is a pinhole), with the profile LF_APERTURE_SHAPE.
//
// For a pixel whose eye ray meets the UV plane at (u0, v0) and the focus at P, every UV
// sample (i, j) of the aperture around (u0, v0) contributes the ray from that sample
// through P: where that ray meets the ST plane the slab is sampled bilinearly in s and t
// (raw and vector-quantised slabs alike, "Ver Plano"'s tint included), and the
// contributions are weighted by the profile and normalised. With the default focus every
// ray meets the ST plane at the pixel's own (s, t).
//
//   - Radius 0: the four UV samples around (u0, v0) with bilinear weights. With the default
//     focus the frame is byte for byte LF_METHOD_DRAW's LF_INTERP_UVST frame (it is
//     drawn by the same kernels); with a focus distance it is two-plane interpolation
//     corrected for that one depth, with the same integer blends.
//   - Disc of radius R: weight 1 within R - 1/2 of (u0, v0), falling linearly to 0 at
//     R + 1/2, so the image does not step as samples enter the disc. Radii below
//     LF_MIN_APERTURE draw as 0.
//   - Gaussian: weight exp(-d^2 / (2 sigma^2)) with sigma = R / 2 (the spread of the disc
//     of radius R), over the samples within 1.5 R (at least 1) of (u0, v0).
//
// Samples outside the slab do not contribute: UV samples past its edges, and rays that
// meet the ST plane off its quad (outside the first to the last sample). A pixel no
// contribution reaches is left as it is: cleared, or an earlier slab's colour. When some
// of the four radius-0 samples drop out this way the others are blended by their
// normalised bilinear weights, rounded to the nearest colour value, as the apertures are.
//
// The attribute list may hold, besides LF_INTERP (read as for LF_METHOD_DRAW, which sets
// the filter later LF_METHOD_DRAW batches keep; this method itself always blends as
// described): LF_FOCUS d, LF_APERTURE r, LF_APERTURE_SHAPE shape. Each batch starts from
// the defaults; a value out of range leaves that setting at its default. LF_METHOD_DRAW
// skips these codes. The focus needs a camera whose model-view matrix is affine
// and whose projection is a perspective centred at the eye (every camera of lf/camera.h);
// with another camera the default focus is used.
//
// Cost: radius 0 costs about as much as LF_METHOD_DRAW's LF_INTERP_UVST frame; an aperture
// of radius R blends about pi R^2 rays per pixel (README, "Focus and aperture"). The rows
// are shared among the drawing threads (lf/draw.h) and the frame is the same for every
// thread count.
#pragma once

#include "lf/lf.h"

struct LFView;

// Attribute codes of LF_METHOD_DRAW_FOCUS.
constexpr int LF_FOCUS = 306;          // focus distance in front of the eye; 0 each ST plane
constexpr int LF_APERTURE = 307;       // aperture radius in UV sample steps; 0 pinhole
constexpr int LF_APERTURE_SHAPE = 308; // LF_APERTURE_DISC or LF_APERTURE_GAUSS
constexpr int LF_APERTURE_DISC = 545;
constexpr int LF_APERTURE_GAUSS = 546;

// Accepted ranges: a focus distance is 0 or within [LF_MIN_FOCUS, LF_MAX_FOCUS]; an
// aperture radius within [0, LF_MAX_APERTURE].
constexpr double LF_MIN_FOCUS = 0.001; // the viewer's near distance
constexpr double LF_MAX_FOCUS = 1e6;
constexpr double LF_MAX_APERTURE = 16;
constexpr double LF_MIN_APERTURE = 0.25; // smaller radii are a pinhole

// True for a focus distance LF_FOCUS takes (0, or LF_MIN_FOCUS to LF_MAX_FOCUS) and for an
// aperture radius LF_APERTURE takes (0 to LF_MAX_APERTURE).
bool lfFocusInRange(double distance);
bool lfApertureInRange(double radius);

// Results of lfAutofocus besides 0 and the camera statuses.
constexpr int LF_AUTOFOCUS_BAD_VIEW = 1; // a frame of no pixels, or (x, y) outside it (reported)
constexpr int LF_AUTOFOCUS_NOTHING = 2;  // no slab's rays reach that pixel
constexpr int LF_AUTOFOCUS_FLAT = 3;     // the rays agree as well at every depth (no detail)

// The focus distance at which the rays of the aperture agree best at pixel (x, y) of
// `view` (x from the left, y from the top, as in an image): the depth of least colour
// variance among the rays of the aperture (the view's aperture radius, at least 2 UV
// steps, disc profile) over a 7 x 7 pixel window, searched evenly in 1 / depth over the
// depths at which those rays still meet the ST plane of the slab seen at that pixel (the
// last slab in slab order whose rays reach it, as the frame shows it). The slabs of the
// current context that hold samples are prepared for drawing if they are not yet. When
// that slab has depth (lf/depth.h) and more than half the window's samples there have
// some confidence, the distance is instead that of the median disparity of the surface
// the window's rays meet (LF_AUTOFOCUS_FLAT when it lies at infinity).
// Returns 0 and sets *distance; otherwise LF_AUTOFOCUS_BAD_VIEW, LF_AUTOFOCUS_NOTHING,
// LF_AUTOFOCUS_FLAT, or 16..18 for a camera lfCameraModelMatrix cannot orient (reported),
// leaving *distance unchanged. Writes nothing to standard output.
int lfAutofocus(const LFView *view, int x, int y, double *distance);
