// The viewer's pinhole camera: an observer looking at a centre with +y up and a square
// field of view. The viewer and the tools take their matrices from here.
//
// Matrices are 16 doubles, row-major, acting on column vectors. Angles use pi taken as
// 3.1415926, as the viewer always has.
#pragma once

// pi as the viewer's camera arithmetic takes it.
constexpr double LF_CAMERA_PI = 3.1415926;
constexpr double LF_DEG_PER_RAD = 180.0 / LF_CAMERA_PI; // 57.295780490442965
constexpr double LF_RAD_PER_DEG = LF_CAMERA_PI / 180.0; // 0.017453292222222222

// The starting camera.
constexpr double LF_START_OBSERVER[3] = {0.0, 0.0, 2.1};
constexpr double LF_START_CENTER[3] = {0.0, 0.0, 0.0};
constexpr double LF_START_FOV = 30.0;

// Model-view matrix of an observer at `observer` looking at `center`. Returns 0, or for
// a camera it cannot orient the exit status that names the problem after reporting it:
// 16 observer on the centre ("A is zero", with the three value lines on standard
// output), 17 straight above or below it ("B is zero"), 18 a degenerate basis.
int lfCameraModelMatrix(const double observer[3], const double center[3], double matrix[16]);
// True when lfCameraModelMatrix accepts the camera (no report).
bool lfCameraValid(const double observer[3], const double center[3]);
// The observer's heading around the centre in degrees, as the viewer's orbit turns it:
// the angle of (observer - centre) in the x-z plane from +z towards +x, in (-90, 270]
// (+-90 when the observer is within 0.001 of the centre's x-y plane along z).
double lfCameraHeading(const double observer[3], const double center[3]);

// Perspective projection for a square field of view in degrees: near plane 0.001, no
// far plane.
void lfCameraProjection(double field_of_view, double matrix[16]);

// The frame size of a redraw: the window's rendering area at one frame pixel per
// pixel_zoom x pixel_zoom window pixels, or the whole area when full_resolution; at
// least 1 x 1.
void lfCameraViewport(int win_width, int win_height, int pixel_zoom, bool full_resolution,
                      int *width, int *height);
