// The views lumarel-render draws in one run: one view, or a sequence of them (an orbit or
// an arc of it, a focus sweep, a path over the camera plane, the views of a quilt), each
// drawn as lf/camera_path.h says. Paths over the camera plane and quilts are drawn with
// square pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/headless_view.h"

enum class SequenceKind { Single, Orbit, FocusSweep, CameraPath, Quilt };

struct ViewSequence {
  SequenceKind kind = SequenceKind::Single;
  HeadlessView view;                     // the start: the camera, the frame size, the drawing
  int views = 1;                         // views of the sequence
  double arc = 360;                      // degrees an orbit turns, or a quilt's track spans
  double focus_from = 0, focus_to = 0;   // a focus sweep's ends
  int path = 0;                          // LF_CAMERA_PATH_CIRCLE or LF_CAMERA_PATH_RASTER
  double reach_across = 0, reach_up = 0; // a camera path's reach (lfCameraPlaneReach)
  int quilt_cols = 0, quilt_rows = 0;
};

// View i (0 <= i < s.views) of the sequence, into *out. False for a camera path or a
// quilt whose view cannot be sheared (lfShiftedView).
bool planView(const ViewSequence &s, int i, HeadlessView *out);

// Quilts: the views of a horizontal camera track in a grid of cols x rows tiles, view 0
// (the leftmost camera) at the bottom left, left to right along each row, the rows from
// the bottom up, the last view (the rightmost) at the top right, as light-field displays
// take them. Copies the tile (tile_w x tile_h RGB) of view k into the quilt (cols * tile_w
// x rows * tile_h RGB, top row first).
void quiltPlace(std::vector<uint8_t> *quilt, int cols, int rows, int tile_w, int tile_h, int k,
                const std::vector<uint8_t> &tile);
// The name displays' software reads a quilt's layout from: "NAME_qsCOLSxROWSaASPECT.png"
// beside the input (ASPECT a tile's width over its height, to at most 4 digits).
std::string quiltDefaultName(const std::string &input, int cols, int rows, int tile_w, int tile_h);
