// Mouse and keyboard navigation: button bookkeeping with mouse capture, the drag
// arithmetic (orbit, dolly, pan) and the keys.
#pragma once

// Largest |drag_dy| one dolly step uses: the observer gets at most ten times nearer or
// farther per step and never reaches or crosses the centre.
constexpr double VIEWER_DOLLY_LIMIT = 0.9;

// The drag arithmetic on explicit camera state; drag steps as the common tail computes
// them (a drag over the whole rendering area is a step of 2).
// Orbit around the centre; with shift the observer's height is kept.
void viewerOrbit(double observer[3], const double center[3], double drag_dx, double drag_dy,
                 bool shift);
// Towards (drag_dy < 0) or away from the centre; drag_dy is bounded by VIEWER_DOLLY_LIMIT.
void viewerDolly(double observer[3], const double center[3], double drag_dy);
// Moves centre and observer sideways and up or down; with shift only the centre.
void viewerPan(double observer[3], double center[3], double drag_dx, double drag_dy, bool shift);

// Step 3 of the common tail: applies the case of the buttons held to the viewer's camera.
// A step whose result the model matrix would refuse (observer on the centre, straight
// above or below it, or not finite) is not taken.
void viewerCameraStep();

// Capture rules for a button-down / button-up message (left, middle or right).
void viewerButtonDown(unsigned message);
void viewerButtonUp(unsigned message);

// Key messages with their virtual-key code.
void viewerKeyDown(unsigned key);
void viewerKeyUp(unsigned key);
