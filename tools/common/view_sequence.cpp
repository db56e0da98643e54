// The views of one lumarel-render run.
#include "tools/common/view_sequence.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lf/camera_path.h"

namespace {

// The focus distance of view i of n from `from` to `to`, in even steps of 1 / distance.
double sweepFocus(double from, double to, int i, int n) {
  // A single view would make the division below 0 / 0.
  if (n == 1)
    return from;
  const double k = double(i) / (n - 1);
  // The mean is taken over reciprocals: from 1 to 3 in three views, the middle one is 1 / (0.5 +
  // 0.5 / 3) = 1.5, not 2. Both ends must be non-zero.
  return 1 / ((1 - k) / from + k / to);
}

double eyeDistance(const HeadlessView &v) {
  double sum = 0;
  for (int k = 0; k < 3; k++)
    sum += (v.eye[k] - v.center[k]) * (v.eye[k] - v.center[k]);
  return std::sqrt(sum);
}

} // namespace

// Each view is worked out from s.view and i alone, never from the view before, so views can be
// planned in any order and no rounding error builds up.
bool planView(const ViewSequence &s, int i, HeadlessView *out) {
  *out = s.view;
  switch (s.kind) {
  case SequenceKind::Single: return true;
  case SequenceKind::Orbit:
    lfOrbitArcEye(s.view.eye, s.view.center, s.arc, i, s.views, out->eye);
    return true;
  case SequenceKind::FocusSweep:
    out->focus = sweepFocus(s.focus_from, s.focus_to, i, s.views);
    return true;
  case SequenceKind::CameraPath: {
    HeadlessView square = s.view;
    // The flag is set on a copy because s is const; lfShiftedView then derives *out from that
    // copy.
    square.square_pixels = true;
    double right = 0, raise = 0;
    lfCameraPathOffset(s.path, s.reach_across, s.reach_up, i, s.views, &right, &raise);
    return lfShiftedView(&square, right, raise, out) == 0;
  }
  case SequenceKind::Quilt: {
    HeadlessView square = s.view;
    square.square_pixels = true;
    // The track's length follows from the angle s.arc and the distance between eye and centre, so
    // moving the eye back widens the steps between views.
    const double right = lfTrackOffset(eyeDistance(s.view), s.arc, i, s.views);
    return lfShiftedView(&square, right, 0, out) == 0;
  }
  }
  return false;
}

void quiltPlace(std::vector<uint8_t> *quilt, int cols, int rows, int tile_w, int tile_h, int k,
                const std::vector<uint8_t> &tile) {
  const size_t quilt_row = size_t(cols) * size_t(tile_w) * 3, tile_row = size_t(tile_w) * 3;
  // The first call sizes the quilt; later calls with the same layout leave the size and the tiles
  // already placed as they are, so tiles may come in any order.
  quilt->resize(quilt_row * size_t(rows) * size_t(tile_h));
  // Rows are stored from the top but views count from the bottom: in 8 x 6 tiles, view 0 lands in
  // column 0 of row 5 and view 47 in column 7 of row 0. k must stay below cols * rows.
  const int col = k % cols, row_from_top = rows - 1 - k / cols;
  for (int y = 0; y < tile_h; y++)
    std::memcpy(quilt->data() + quilt_row * (size_t(row_from_top) * size_t(tile_h) + size_t(y)) +
                    tile_row * size_t(col),
                tile.data() + tile_row * size_t(y), tile_row);
}

std::string quiltDefaultName(const std::string &input, int cols, int rows, int tile_w, int tile_h) {
  std::string stem = input;
  // ".gz" is tried first, so that "a.lif.gz" loses both endings in one pass. A name that consists
  // only of an ending is kept, as the stem must not become empty.
  for (const char *end : {".gz", ".lif", ".LIF"}) {
    const size_t n = std::strlen(end);
    if (stem.size() > n && stem.compare(stem.size() - n, n, end) == 0)
      stem.erase(stem.size() - n);
  }
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "_qs%dx%da%.4g.png", cols, rows, double(tile_w) / tile_h);
  return stem + suffix;
}
