// Auto-refinement: what a redraw with no mouse button held does better.
#pragma once

constexpr int REFINE_UVST = 1; // refine with the full filter (532)
constexpr int REFINE_ZOOM = 2; // refine at one frame pixel per window pixel
constexpr int REFINE_UV = 4;   // refine with the uv filter (531)

// True when no mouse button is held.
bool viewerNoButtonHeld();
// The filter value of this redraw: 532 or 531 when a refinement asks for it and no
// button is held, else the filter value of filter_attributes.
int viewerRefineFilter();
// True when this redraw renders at the full window resolution.
bool viewerRefineFullResolution();
