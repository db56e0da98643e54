// Drawing: what a caller of lfDraw needs besides lf.h — the draw operator's switches,
// the drawing threads, and the conversion of a presented frame into 24-bit pixel rows
// for an image or a bitmap.
//
// A draw batch (lfBegin, lfDraw(LF_METHOD_DRAW, ...), lfEnd) asks get_view for the camera
// and hands the finished frame to present_frame (LFGraphicsCallbacks in lf.h). The frame
// is width x height pixels of LF_PIXEL_BYTES bytes, row 0 the bottom row, no padding;
// byte 0 of a pixel is 0 and bytes 1, 2, 3 carry the colour in the samples' byte order.
#pragma once

#include <cstdint>

#include "lf/lf.h"

// Bytes of one frame pixel.
constexpr int LF_PIXEL_BYTES = 4;

// ---------------------------------------------------------------------------
// Switches of the draw operator.

// lfDraw writes a line of 49 asterisks to standard output each time it queues a draw
// operator (on by default). Callers whose standard output carries data (an image, a
// table) turn it off. The setting is the calling thread's (lfDraw prints on the thread that
// calls it). Returns the previous setting.
int lfSetDrawBanner(int on);

// ---------------------------------------------------------------------------
// Threads. The library has one pool of worker threads and one thread count: a frame's
// rows are shared out among the threads in interleaved bands, depth estimation shares out
// views and the vector quantiser chunks of its work (lf/depth.h and lf/vq.h take a count
// of their own per call, 0 meaning this one). Frames, depth and codebooks are the same,
// byte for byte, for every thread count. Callbacks still run on the caller's thread only.

// Largest number of threads.
constexpr int LF_MAX_RENDER_THREADS = 64;

// The library's thread count: the last lfSetRenderThreads value when positive, else
// LUMAREL_THREADS when it is a whole number from 1 to LF_MAX_RENDER_THREADS, else the
// number of CPUs this process may run on (its affinity mask; at most
// LF_MAX_RENDER_THREADS).
int lfRenderThreads();

// Overrides the thread count for the rest of the process (clamped to
// 1..LF_MAX_RENDER_THREADS); 0 returns to LUMAREL_THREADS or the CPU count.
void lfSetRenderThreads(int threads);

// ---------------------------------------------------------------------------
// Instruction sets. The resampling kernels, the depth-corrected kernel and the depth
// sweep come in one version per level, chosen at run time; every level draws the same
// frame and estimates the same depth, byte for byte. A level runs only where the CPU and
// the operating system have every feature its code is compiled for.

constexpr int LF_SIMD_SCALAR = 0; // plain C++, one byte of one pixel at a time
constexpr int LF_SIMD_SSE2 = 1;   // one pixel a step, its four bytes at once
constexpr int LF_SIMD_AVX2 = 2;   // 8 pixels a step (AVX2 and FMA)
constexpr int LF_SIMD_AVX512 = 3; // 16 pixels a step (AVX-512F and AVX-512BW, with AVX2's)

// The level in force: the last level lfSetSimdLevel accepted, else the one LUMAREL_SIMD
// names ("scalar", "sse2", "avx2" or "avx512") when this CPU runs it, else the highest
// this CPU runs. A LUMAREL_SIMD value that is unknown or beyond the CPU is refused, the
// first time a level is needed, with one line on standard error (even with the library's
// reports turned off, lf/status.h) that names the levels this CPU runs, such as
//     LUMAREL_SIMD=avx512 refused: this CPU runs scalar, sse2, avx2; using avx2
// and the highest of them is used.
int lfSimdLevel();
// True when this CPU (and its operating system) can run the kernels of `level`.
bool lfSimdSupported(int level);
// Forces `level` for the rest of the process; -1 returns to the default above. Returns 0,
// or -1 after a report when the level is unknown or this CPU lacks it (nothing changes).
int lfSetSimdLevel(int level);
// "scalar", "sse2", "avx2", "avx512", or "unknown".
const char *lfSimdName(int level);

// ---------------------------------------------------------------------------
// Frames as 24-bit pixel rows.

// Flags of lfFrameToRGB.
constexpr int LF_RGB_TOP_DOWN = 1; // first output row is the top of the image (image files);
                                   // without it the bottom row comes first (a Windows DIB)
constexpr int LF_RGB_BGR = 2;      // blue, green, red (a Windows DIB) instead of red, green, blue

// Bytes of one row of a 24-bit bitmap `width` pixels wide, padded to a multiple of 4 as a
// Windows device-independent bitmap's rows are; 0 when width is not positive or the row
// would not fit an int.
int lfBitmapStride(int width);

// Converts a presented frame of width x height pixels into `rgb`: height rows of `stride`
// bytes, each holding width pixels of 3 bytes (frame bytes 1, 2, 3 as red, green, blue,
// or reversed with LF_RGB_BGR); row padding is left as it was. `rgb` must hold
// stride x height bytes. Returns false, writing nothing, when a pointer is null, width or
// height is not positive, or stride is below 3 x width.
bool lfFrameToRGB(const uint8_t *frame, int width, int height, uint8_t *rgb, int stride, int flags);
