// Camera matrices shared by the viewer and the tools.
#include "lf/camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lf/lf.h"

namespace {

// Computes the model-view matrix; on failure returns the status and the message.
int modelMatrix(const double o[3], const double c[3], double m[16], const char **message) {
  // z points from the centre back to the observer, so the camera looks down its own negative z
  // axis. Each failing check returns before m is written.
  const double zx = o[0] - c[0], zy = o[1] - c[1], zz = o[2] - c[2];
  const double a = std::sqrt(zx * zx + zy * zy + zz * zz);
  if (a == 0) {
    *message = "vekFindModelMatrix(): A is zero\n";
    return 16;
  }
  const double z[3] = {zx / a, zy / a, zz / a};
  const double b = std::sqrt((c[0] - o[0]) * (c[0] - o[0]) + (o[2] - c[2]) * (o[2] - c[2]));
  // b is the horizontal distance, zero when the view is straight up or down: the world's y axis
  // then fixes no sideways direction.
  if (b == 0) {
    *message = "vekFiondModelMatrix(): B is zero\n";
    return 17;
  }
  // The x axis is world up (0, 1, 0) cross z, so it stays level and the camera never rolls.
  const double x[3] = {(o[2] - c[2]) / b, 0.0, (c[0] - o[0]) / b};
  const double e[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2],
                       z[0] * x[1] - z[1] * x[0]};
  const double cl = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  if (cl == 0) {
    *message = "vekFindModelMatrix(): C is zero\n";
    return 18;
  }
  const double y[3] = {e[0] / cl, e[1] / cl, e[2] / cl};

  // F has the columns x, y, z; R = F^-1 = adj(F) / det(F), which for an orthonormal F has
  // the rows x, y, z.
  const double f[3][3] = {{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}};
  const double delta = f[0][0] * (f[1][1] * f[2][2] - f[1][2] * f[2][1]) -
                       f[0][1] * (f[1][0] * f[2][2] - f[1][2] * f[2][0]) +
                       f[0][2] * (f[1][0] * f[2][1] - f[1][1] * f[2][0]);
  if (delta == 0) {
    *message = "vekFindModelMatrix(): delta is zero\n";
    return 18;
  }
  double r[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      // cofactor of f[j][i] (transposed: the adjugate)
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      // The cyclic indices give the cofactor its sign: i = 0, j = 1 yields f[2][1] * f[0][2] -
      // f[2][2] * f[0][1], already negated.
      r[i][j] = (f[r0][c0] * f[r1][c1] - f[r0][c1] * f[r1][c0]) / delta;
    }
  std::memset(m, 0, 16 * sizeof(double));
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++)
      m[4 * i + j] = r[i][j];
    // Row-major, translation in the last column, taking the observer to the origin: from (0, 0, 5)
    // towards (0, 0, 0), m[11] is -5.
    m[4 * i + 3] = -(r[i][0] * o[0] + r[i][1] * o[1] + r[i][2] * o[2]);
  }
  m[15] = 1.0;
  return 0;
}

} // namespace

// Degrees about the vertical axis, from -90 up to 270: an observer offset of (1, 1) in x and z
// gives 45, (1, -1) gives -45 + 180 = 135.
double lfCameraHeading(const double o[3], const double c[3]) {
  const double zx = o[0] - c[0], zz = o[2] - c[2];
  if (std::fabs(zz) < 0.001)
    return zx >= 0 ? 90.0 : -90.0;
  const double phi = std::atan(zx / zz) * LF_DEG_PER_RAD;
  return o[2] < c[2] ? phi + 180.0 : phi;
}

int lfCameraModelMatrix(const double observer[3], const double center[3], double matrix[16]) {
  const char *message = nullptr;
  int status = modelMatrix(observer, center, matrix, &message);
  if (status == 16) {
    std::printf("xobs:%f, yobs:%f, zobs:%f\n", observer[0], observer[1], observer[2]);
    std::printf("xcenter:%f, ycenter:%f, zcenter:%f\n", center[0], center[1], center[2]);
    std::printf("zx:%f, zy:%f, zz:%f\n", observer[0] - center[0], observer[1] - center[1],
                observer[2] - center[2]);
    std::fflush(stdout);
  }
  if (status)
    lfError("%s", message);
  return status;
}

// Runs the same checks as lfCameraModelMatrix but drops the message, so probing a position neither
// prints nor sets the failure reason.
bool lfCameraValid(const double observer[3], const double center[3]) {
  double m[16];
  const char *message = nullptr;
  return modelMatrix(observer, center, m, &message) == 0;
}

void lfCameraProjection(double field_of_view, double m[16]) {
  // The cotangent of half the angle, given in degrees: 90 gives 1. Both axes share it, so the
  // frame's aspect ratio plays no part here.
  const double f = 1.0 / std::tan(field_of_view * (LF_CAMERA_PI / 360.0));
  std::memset(m, 0, 16 * sizeof(double));
  m[0] = f;
  m[5] = f;
  // Infinite far plane: at eye z = -0.001 depth over w is (0.001 - 0.002) / 0.001 = -1, the near
  // plane, and it tends to 1 with distance.
  m[10] = -1.0;
  m[11] = -0.002;
  m[14] = -1.0;
}

void lfCameraViewport(int win_width, int win_height, int pixel_zoom, bool full_resolution,
                      int *width, int *height) {
  // Keeps the divisions below from dividing by zero.
  if (pixel_zoom < 1)
    pixel_zoom = 1;
  *width = full_resolution ? win_width : win_width / pixel_zoom;
  *height = full_resolution ? win_height : win_height / pixel_zoom;
  // Integer division can reach 0, as 3 / 4 does; a frame keeps at least one pixel each way.
  if (*width < 1)
    *width = 1;
  if (*height < 1)
    *height = 1;
}
