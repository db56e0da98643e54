// The process's pool of drawing threads. A frame's rows are split into interleaved bands
// of LF_ROW_BAND rows; part p of n owns the bands b with b % n == p. Each part runs the
// same stepping as the single-threaded renderer and draws only its own rows, so frames
// are identical for every thread count.
#pragma once

#include "lf/draw.h" // LF_MAX_RENDER_THREADS, lfRenderThreads, lfSetRenderThreads

// Rows per band of the row interleaving.
constexpr int LF_ROW_BAND = 8;

// True when row r belongs to part `part` of `parts`.
inline bool lfOwnsRow(int r, int part, int parts) {
  return parts <= 1 || (r / LF_ROW_BAND) % parts == part;
}

// Runs fn(part, parts, user) for every part 0 .. parts - 1 and returns when all have
// finished: part 0 on the calling thread, the others on the pool's threads (started the
// first time they are needed and kept until the process ends). parts is clamped to
// 1..LF_MAX_RENDER_THREADS. Not reentrant: fn must not call lfRunParts.
void lfRunParts(int parts, void (*fn)(int part, int parts, void *user), void *user);
