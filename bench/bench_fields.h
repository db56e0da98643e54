// Light fields that the draw and load benchmarks use: the viewer's sample fields when
// `make samples` has built them (<build>/samples), otherwise fields made here of the
// same size and kind, and the helpers that put one into the library context.
#pragma once

#include <cstdint>
#include <string>

namespace benchfields {

// "<build>/samples/NAME" beside this executable's bin folder, or "" when it is absent.
std::string samplePath(const char *name);

// Kinds of field: one raw slab of 16 x 16 x 256 x 256 samples; one vector-quantised slab
// (app.lif, or the raw field with a codebook of 2 x 2 x 2 x 2 tiles); eight
// vector-quantised slabs around the object (app3.lif, or eight raw slabs).
enum class Field { Raw, VQ, Eight };
const char *fieldName(Field f);

// Makes the field the current context's slabs and prepares them for drawing with a
// draw batch of the given size. Returns false, after a message, when it cannot.
bool loadField(Field f, int width, int height);

// The draw batch's camera: eye (0.3, 0.2, 2.1) looking at the origin, 30 degrees.
void useBenchCamera(int width, int height);

// The frame the last draw batch presented (width x height of the last useBenchCamera, 4
// bytes a pixel), or null before the first.
const uint8_t *lastFrame();
// One whole draw batch of the current context's slabs with filter `interp` (0 point,
// 1 uv, 2 st, 3 uvst) at the size of the last useBenchCamera.
void drawFrame(int interp);
// The same with LF_METHOD_DRAW_FOCUS: focus distance (0: the ST planes) and aperture radius.
void drawFocusFrame(double focus, double aperture);

// Milliseconds of LF_METHOD_DRAW's uvst frame of the current context's slabs: the fastest
// of 15 frames after 3 warm-ups. Measured again before every benchmark that compares with
// it, so that it sees the same load of a shared machine as the frames it is compared with.
double uvstMilliseconds();

// Pixels of a frame of filter `interp` that the current context's slabs cover, whatever
// their colour: counted on a frame drawn with every sample (or codeword) white. The
// slabs must be prepared for drawing (loadField); they are restored afterwards.
double coveredPixels(int interp);

// Gives the loaded field's slabs the depth lfEstimateDepth finds for them (estimated once per
// kind of field, then kept for the process). False when there is none.
bool setEstimatedDepth(Field f);

// Writes the raw field to a LIF file at `path`. Returns false when it cannot.
bool writeRawField(const std::string &path);

// Reads the plain LIF file at `path` into the current context with one read batch on
// all slabs. Returns 0, or the batch's failure status after the library's report.
int readField(const std::string &path);

} // namespace benchfields
