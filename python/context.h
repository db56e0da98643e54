// One light field of the Python module: a library context of its own (FieldContext),
// detached while no call works on it, the sample buffers that NumPy views show, and the
// batches the module runs on it.
//
// Each field has its own lock: calls on one field run one at a time, calls on different
// fields (from different threads) run at once, each thread with the field's context as
// its current one (the library keeps one per thread) for the call's duration (Session).
// Nothing in this file touches Python: the bindings check arguments and build arrays
// outside the locks, so a Python finaliser can never run while one is held.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lf/lf.h"
#include "lf/view.h"

namespace lumarel_py {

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
  std::mutex lock; // held by every call on the field
  LFContext *ctx = nullptr;
  std::weak_ptr<SampleBuffer> views[LF_MAX_SLABS]; // the buffer each slab's views show
  ~FieldContext();                                 // releases the (detached) context

  // The slab with this number that holds samples, or null (lock held).
  LFSlab *slab(int number) const;
  std::vector<int> slabNumbers() const;
  // Gives every view of a buffer that `change` would replace a buffer of its own.
  // False when a copy could not be allocated.
  bool protectViews(Change change);
};

// The field's lock with its context current on this thread; the context is detached
// again when the session ends, and the thread's earlier current context (a session of
// another field, from inside whose call a progress callable called) made current again.
// `field` may hold no context yet (a fresh one is made).
class Session {
public:
  explicit Session(FieldContext &field);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

private:
  std::lock_guard<std::mutex> lock_;
  FieldContext &field_;
  LFContext *previous_;
};

// The batches. Each runs in a session the caller holds (python/call.h) and returns 0 or
// the library's failure status, its reason in lfFailureReason().

// Loads a LIF file (plain or gzip) into the field.
int loadFile(const std::string &path);
// The same for LIF bytes in memory, which messages call `name`.
int loadBytes(const void *data, size_t size, const std::string &name);

// One slab to make: its planes (24 values each, as lfSlabGeometry takes them), sample
// counts, colour bytes, the generator that fills it slice by slice, and optionally its
// depth in the library's order and sign (nu * nv * ns * nt disparities, confidences).
struct SlabRecipe {
  double uv[24], st[24];
  int nu, nv, ns, nt, bps;
  LFGenerator *generator;
  const float *disparity = nullptr, *confidence = nullptr;
};
// Makes the field's slabs with one create batch per slab (slab i from recipes[i]).
int createSlabs(const std::vector<SlabRecipe> &recipes);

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
// that file compressed into `path`, in contexts of their own (the field's is current
// again afterwards).
int saveField(FieldContext &field, const std::string &path, const VQRequest *vq,
              const WriteRequest &write);

// Sample differences of two fields of the same shape (raw or vector-quantised).
struct Difference {
  int64_t bytes = 0;
  double squared_error = 0;
  int max_error = 0;
  double psnr() const; // dB for peak 255; +infinity for identical fields
};
// Both fields' locks taken here. False with the reason in *error when the fields' slabs
// differ in number or shape.
bool compareFields(FieldContext &a, FieldContext &b, Difference *out, std::string *error);
// The same with a's lock held by the caller (b may be a).
bool compareHeld(FieldContext &a, FieldContext &b, Difference *out, std::string *error);

// A slab's depth as floats, in sample order (u, v, s, t), t fastest.
struct DepthCopy {
  int shape[4] = {0, 0, 0, 0};
  std::vector<float> disparity;  // ST samples per UV sample step
  std::vector<float> confidence; // 0..1; empty when the depth has none
};
// Copies the depth of slab `number` into *out, the disparities or the confidences (when
// it has them); false when the slab holds no depth. Takes the field's lock.
bool copyDepth(FieldContext &field, int number, bool confidence, DepthCopy *out);

// Renders one view into `rgb` (height x width x 3 bytes, top row first).
int renderField(FieldContext &field, const LFView &view, uint8_t *rgb);

} // namespace lumarel_py
