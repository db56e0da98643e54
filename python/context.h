// One light field of the Python module: a library context of its own (FieldContext),
// detached while no call works on it, the sample buffers that NumPy views show, and the
// batches the module runs on it.
//
// The library keeps one current context and its calls must not overlap, so every call
// here takes the module's library lock (released GIL or not) and makes the field's
// context current for its duration (Session). Nothing in this file touches Python: the
// bindings (field.cpp, slab.cpp, render.cpp) check arguments and build arrays outside the
// lock, so a Python finaliser can never run while the lock is held.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lf/lf.h"
#include "lf/view.h"

namespace lumarel_py {

// Serialises every library call of the process.
std::mutex &libraryLock();

struct FieldContext;

// A slab's sample buffer as NumPy views see it. While it is the slab's own buffer the
// field (and so the context that owns it) is kept alive; once the library is about to
// replace it, the buffer is handed over (lfTakeSamples) and released here.
struct SampleBuffer {
  std::shared_ptr<FieldContext> field;
  const uint8_t *data = nullptr;
  uint8_t *taken = nullptr; // data, once handed over; released with the buffer
  ~SampleBuffer();
};

// What a batch is about to do to the slabs' buffers.
enum class Change { Draw, Compress };

struct FieldContext {
  LFContext *ctx = nullptr;
  std::weak_ptr<SampleBuffer> views[LF_MAX_SLABS]; // the buffer each slab's views show
  ~FieldContext();                                 // releases the (detached) context

  // The slab with this number that holds samples, or null.
  LFSlab *slab(int number) const;
  std::vector<int> slabNumbers() const;
  // Gives every view of a buffer that `change` would replace a buffer of its own.
  // False when a copy could not be allocated.
  bool protectViews(Change change);
};

// The library lock with the field's context current; the context is detached again
// when the session ends. `field` may hold no context yet (a fresh one is made).
class Session {
public:
  explicit Session(FieldContext &field);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

private:
  std::lock_guard<std::mutex> lock_;
  FieldContext &field_;
};

// Loads a LIF or gzip LIF file into a new field; null and the library's reason in
// *error when it cannot be read.
std::shared_ptr<FieldContext> loadField(const std::string &path, std::string *error);
// The same for LIF bytes in memory (plain or gzip), which messages call `name`.
std::shared_ptr<FieldContext> loadBytes(const void *data, size_t size, const std::string &name,
                                        std::string *error);

// One slab to make: its planes (24 values each, as lfSlabGeometry takes them), sample
// counts, colour bytes and the generator that fills it slice by slice.
struct SlabRecipe {
  double uv[24], st[24];
  int nu, nv, ns, nt, bps;
  LFGenerator *generator;
};
// Makes a field in memory with one create batch per slab (slab i from recipes[i]).
// Null and the reason in *error when a batch fails.
std::shared_ptr<FieldContext> createField(const std::vector<SlabRecipe> &recipes,
                                          std::string *error);

// Compression settings of a save.
struct VQRequest {
  int tile[4];
  int codewords;
  double train_frac; // fraction of slices that trains the codebook; 0: automatic
  double quality;    // > 0: tiles and codebooks chosen by lfPlanVQ for this PSNR (dB)
};
// How a save writes: the container by the name, the depth packed within depth_error (ST
// samples; < 0 plain channels).
struct WriteRequest {
  double depth_error = -1;
};
// Writes the field to `path` (.lif, .lif.gz or .lif.zst) with one batch, [write] or
// [compress, write] (streamed, the file replaced only when complete); for a quality, the
// raw field goes to a temporary file beside `path` first, the plan is made from it and
// that file compressed into `path`. Returns 0, or 1 with the reason in *error.
int saveField(FieldContext &field, const std::string &path, const VQRequest *vq,
              const WriteRequest &write, std::string *error);

// Sample differences of two fields of the same shape (raw or vector-quantised).
struct Difference {
  int64_t bytes = 0;
  double squared_error = 0;
  int max_error = 0;
  double psnr() const; // dB for peak 255; +infinity for identical fields
};
// False with the reason in *error when the fields' slabs differ in number or shape.
bool compareFields(FieldContext &a, FieldContext &b, Difference *out, std::string *error);

// A slab's depth as floats, in sample order (u, v, s, t), t fastest.
struct DepthCopy {
  int shape[4] = {0, 0, 0, 0};
  std::vector<float> disparity;  // ST samples per UV sample step
  std::vector<float> confidence; // 0..1; empty when the depth has none
};
// Copies the depth of slab `number` into *out, the disparities or the confidences (when
// it has them); false when the slab holds no depth.
bool copyDepth(FieldContext &field, int number, bool confidence, DepthCopy *out);
// Estimates the depth of every slab of the field (lfEstimateDepth, lf/depth.h) on
// `threads` threads (0: the library's render threads). Returns 0, or 1 with the reason in
// *error.
int estimateDepth(FieldContext &field, int threads, std::string *error);

// Renders one view into `rgb` (height x width x 3 bytes, top row first). Returns 0, or the
// library's status with its reason in *error.
int renderField(FieldContext &field, const LFView &view, uint8_t *rgb, std::string *error);

} // namespace lumarel_py
