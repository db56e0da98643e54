// The viewer's camera as the renderer's get_view callback sees it.
#pragma once

// The get_view callback: viewport (0, 0, frame width, frame height), model-view and
// projection matrices (16 doubles each, row-major) from the viewer's camera. The frame is
// the whole rendering area when a full-resolution refinement is due, else the area
// divided by pixel_zoom; always at least 1 x 1.
void viewerGetView(double *model_view, double *projection, int *x, int *y, int *width, int *height);

// Model-view matrix of the viewer's camera. On a camera it cannot orient (observer on
// the centre, straight above or below it) it reports the problem and fails the running
// batch with status 16, 17 or 18; the matrix is then the identity.
void vekFindModelMatrix(double *matrix);
// Projection matrix for the viewer's field_of_view.
void findProjectionMatrix(double *matrix);

// True when a projection exists for `field_of_view` degrees: above 0, at most 180, and
// with a finite scale.
bool viewerFieldOfViewUsable(double field_of_view);
