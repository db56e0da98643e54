// The 2-D peer of the resampling kernels: pixman's bilinear scaling of a 384 x 384 image
// to 768 x 768, single-threaded.
#pragma once

// Nanoseconds per output pixel of pixman's bilinear scaling, measured once per process
// (about a quarter of a second) and then cached; 0 when pixman is not built in.
double pixmanBilinearNsPerPixel();
