// How a frame's rows are shared out among the drawing threads: interleaved bands of
// LF_ROW_BAND rows; part p of n owns the bands b with b % n == p. Each part runs the same
// stepping as the single-threaded renderer and draws only its own rows, so frames are
// identical for every thread count.
#pragma once

// Rows per band of the row interleaving.
constexpr int LF_ROW_BAND = 8;

// True when row r belongs to part `part` of `parts`.
inline bool lfOwnsRow(int r, int part, int parts) {
  return parts <= 1 || (r / LF_ROW_BAND) % parts == part;
}
