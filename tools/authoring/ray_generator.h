// The create-operator generator that ray casts a scene: every sample (u, v, s, t) of a
// slab is the colour seen along the ray that leaves the UV plane at (u, v) and crosses
// the ST plane at (s, t). One call fills one slice; its rays are shared out among
// worker threads, and since every ray is computed on its own the samples do not depend
// on the number of threads.
//
// Sample index i of an axis with n samples sits at plane coordinate i / (n - 1) (0 when
// n is 1), as the renderer reads it.
#pragma once

#include <cstdint>

#include <vector>

#include "lf/lf.h"
#include "lf/view.h"
#include "tools/authoring/scene_sdf.h"

// The point of a slab plane at plane coordinates (a, b), from the plane's corners and
// their coordinates (an affine map through corners 0, 1 and 3). Returns false when
// those corners' coordinates are degenerate.
bool slabPlanePoint(const LFVertex quad[4], double a, double b, Vec3 *point);

// The ray of sample (u, v, s, t) of a slab with the given sample counts: origin on the
// UV plane, direction to the ST point (not unit length). False for a degenerate plane.
bool slabRay(const LFSlab *slab, int u, int v, int s, int t, Vec3 *origin, Vec3 *direction);

struct RayGenerator {
  LFGenerator gen{}; // hand &gen to lfGenerate (method LF_METHOD_CREATE_SLICE)
  const Scene *scene = nullptr;
  int threads = 1;    // worker threads per slice
  int64_t slices = 0; // slices made so far
};

// Sets up a generator over `scene` (which must outlive it) with `threads` workers
// (0: one per hardware thread). The generator fills RGB (3 bytes) or RGBA (4 bytes,
// alpha 255) slices; it fails a call whose size is not one slice of the slab.
void rayGeneratorInit(RayGenerator &rg, const Scene *scene, int threads);

// Fills one slice (u, v) of `slab` into out, ns * nt samples of bps bytes in (s, t)
// order. With scene.antialias, samples that differ clearly from a neighbour average
// four more rays through the ST plane a quarter of a sample around their own (from the
// same UV point). Returns false for a degenerate slab.
bool rayCastSlice(const Scene &scene, const LFSlab *slab, int u, int v, int bps, uint8_t *out,
                  int threads);

// The view of `scene` that a pinhole camera at `view` sees, framed exactly as the
// renderer frames a light field's view (lf/view.h): pixel (c, r) looks through the
// normalised device point (2c / (width - 1) - 1, 2r / (height - 1) - 1), row 0 at the
// bottom. The truth a light field's rendered views approximate. Each pixel averages
// supersample x supersample rays spread evenly over it (1: one ray through its centre).
// Fills `rgb` with width x height pixels of 3 bytes, top row first. Returns false (and
// leaves `rgb` empty) for a camera lfCameraValid refuses or a frame size outside 1..16384.
bool rayCastView(const Scene &scene, const LFView &view, int supersample, int threads,
                 std::vector<uint8_t> *rgb);
