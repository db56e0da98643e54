// The camera model of the viewer: matrices and viewport for the library's get_view callback.
#include "app/camera_view.h"

#include <cmath>
#include <cstring>

#include "app/refine.h"
#include "app/viewer_state.h"
#include "lf/camera.h"
#include "lf/lf.h"

// Answers the library's view request from the viewer's settings: viewerGetView sizes the viewport
// and then fills both matrices, falling back to an identity model matrix when the camera has no
// orientation.
void vekFindModelMatrix(double *matrix) {
  const int status = lfCameraModelMatrix(viewer.observer, viewer.center, matrix);
  if (status) {
    std::memset(matrix, 0, 16 * sizeof(double));
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0;
    lfFailBatch(status);
  }
}

void findProjectionMatrix(double *matrix) { lfCameraProjection(viewer.field_of_view, matrix); }

void viewerGetView(double *model_view, double *projection, int *x, int *y, int *width,
                   int *height) {
  *x = 0;
  *y = 0;
  lfCameraViewport(viewer.win_width, viewer.win_height, viewer.pixel_zoom,
                   viewerRefineFullResolution(), width, height);
  vekFindModelMatrix(model_view);
  findProjectionMatrix(projection);
}

bool viewerFieldOfViewUsable(double field_of_view) {
  // NaN fails the comparisons, and a tiny angle such as 1e-320 is refused because 1 / tan
  // overflows to infinity.
  return field_of_view > 0.0 && field_of_view <= 180.0 &&
         std::isfinite(1.0 / std::tan(field_of_view * (LF_CAMERA_PI / 360.0)));
}
