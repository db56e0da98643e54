// Light fields of the Python module: contexts, sessions, buffers handed to views, and
// the batches the module runs (load, create, save, draw) with their comparisons.
#include "python/field.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/status.h"
#include "lf/vq.h"

namespace lumarel_py {

namespace {

// An attribute list holding just the terminator, for calls that pass no settings.
constexpr double kEnd[] = {LF_ATTR_END};

// Training tiles per codeword of an automatic training fraction (as lumarel-convert).
constexpr double kTrainTilesPerCodeword = 64;

// The library's text may be null or empty; both give way to the fallback, so the caller still has
// something to report.
std::string reason(const char *fallback) {
  const char *r = lfFailureReason();
  return r && r[0] ? r : fallback;
}

} // namespace

// Built on first use, which C++11 makes thread-safe. The mutex is not recursive: code that holds
// it must not call a function here that locks it again.
std::mutex &libraryLock() {
  static std::mutex lock;
  return lock;
}

// Memory is freed here only after a handover; before that it belongs to the context. The `field`
// reference is dropped after this body and may be the last one, which then releases the context as
// well.
SampleBuffer::~SampleBuffer() {
  if (owned)
    std::free(data);
}

// A detached context is plain memory that nothing else refers to: it is released
// without the library lock, so dropping a field can never wait for a running call.
Field::~Field() { lfFreeContext(ctx); }

LFSlab *Field::slab(int number) const {
  if (!ctx || !ctx->cur_field || number < 0 || number >= LF_MAX_SLABS)
    return nullptr;
  LFSlab *s = ctx->cur_field->slab[number];
  return s && s->samples && s->shared ? s : nullptr;
}

// Ascending order is what lets compareFields compare two fields' lists directly.
std::vector<int> Field::slabNumbers() const {
  std::vector<int> out;
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (slab(n))
      out.push_back(n);
  return out;
}

// Needs an open session and must run before the batch starts. Slabs whose views are gone, stale,
// already handed over or quantised are skipped. For a draw, a sample_size of 3 is replaced and its
// buffer handed over, while 4 stays shared.
bool Field::protectViews(Change change) {
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    std::shared_ptr<SampleBuffer> buffer = views[n].lock();
    LFSlab *s = slab(n);
    if (!buffer || !s || buffer->owned || buffer->data != s->samples || s->shared->vq)
      continue;
    // Drawing widens raw samples to 4 bytes once; compressing narrows widened RGB back.
    const bool replaced = change == Change::Draw
                              ? s->sample_size != 4
                              : s->shared->bytes_per_sample == 3 && s->sample_size == 4;
    if (!replaced)
      continue;
    // On failure the slabs handled earlier keep their handover, which is harmless to their views
    // as those buffers now own their memory.
    if (!lfTakeSamples(s))
      return false;
    // From here the views' buffer frees the memory itself. Forgetting it in `views` makes the next
    // request register the slab's new buffer.
    buffer->owned = true;
    views[n].reset();
  }
  return true;
}

// The lock is the first member, so it is held before any context is touched. Clearing the old
// reason keeps reason() from reporting an earlier call's failure.
Session::Session(Field &field) : lock_(libraryLock()), field_(field) {
  lfRestoreContext(field.ctx); // no context is current between calls
  if (!field.ctx)
    lfInit();
  lfClearFailureReason();
}

// Runs before lock_ is released. For a fresh field this is where ctx is first set, so slab() finds
// nothing in it until its session has ended.
Session::~Session() { field_.ctx = lfDetachContext(); }

std::shared_ptr<Field> loadField(const std::string &path, std::string *error) {
  auto field = std::make_shared<Field>();
  Session session(*field);
  if (lfLoadFile(path.c_str()) != 0) {
    *error = reason("cannot read the light field");
    // Names the file when the reason does not: "bad header" for a.lif becomes "a.lif: bad header".
    if (error->find(path) == std::string::npos)
      *error = path + ": " + *error;
    return nullptr; // the field and the context the session gives it are released
  }
  return field;
}

std::shared_ptr<Field> loadBytes(const void *data, size_t size, const std::string &name,
                                 std::string *error) {
  // The session is declared after the field and so ends first: on failure the context is stored in
  // the field, the lock released, and then the field frees it.
  auto field = std::make_shared<Field>();
  Session session(*field);
  if (lfLoadMemory(data, size, name.c_str()) != 0) {
    *error = reason("cannot read the light field");
    if (error->find(name) == std::string::npos)
      *error = name + ": " + *error;
    return nullptr;
  }
  return field;
}

std::shared_ptr<Field> createField(const std::vector<SlabRecipe> &recipes, std::string *error) {
  auto field = std::make_shared<Field>();
  Session session(*field);
  // Each slab's planes, then its samples: one batch per slab, since a create batch gives
  // all its slabs one sample description.
  for (size_t i = 0; i < recipes.size(); i++) {
    // Bit i of the mask selects slab i, so the third recipe uses mask 4.
    lfBegin(1 << i, nullptr);
    lfSlabGeometry(LF_UV_PLANE, recipes[i].uv);
    lfSlabGeometry(LF_ST_PLANE, recipes[i].st);
    lfEnd();
  }
  for (size_t i = 0; i < recipes.size(); i++) {
    const SlabRecipe &r = recipes[i];
    const double attrs[] = {LF_ATTR_SAMPLES_UV, double(r.nu),
                            double(r.nv),       LF_ATTR_SAMPLES_ST,
                            double(r.ns),       double(r.nt),
                            LF_ATTR_FORMAT,     double(r.bps == 4 ? LF_CREATE_RGBA : LF_CREATE_RGB),
                            LF_ATTR_END};
    lfBegin(1 << i, nullptr);
    lfGenerate(LF_METHOD_CREATE_SLICE, attrs, r.generator);
    if (lfEndStatus() != 0) {
      *error = reason("the light field could not be made");
      return nullptr;
    }
  }
  return field;
}

// Views are protected before the batch because compression may replace buffers they show. The
// compress call must precede the write for the file to hold quantised slabs.
int saveField(Field &field, const std::string &path, const VQRequest *vq, std::string *error) {
  Session session(field);
  if (vq && !field.protectViews(Change::Compress)) {
    *error = reason("out of memory");
    return 1;
  }
  double frac = vq ? vq->train_frac : 0;
  if (vq && frac <= 0) {
    int64_t tiles = 0;
    for (int n : field.slabNumbers()) {
      const LFShared *sh = field.slab(n)->shared;
      tiles += int64_t(sh->nu) * sh->nv * sh->ns * sh->nt /
               (int64_t(vq->tile[0]) * vq->tile[1] * vq->tile[2] * vq->tile[3]);
    }
    // Aims at 64 training tiles per codeword, capped at the whole field. With 32 x 32 x 256 x 256
    // samples and 2x2x2x2 tiles there are 4194304 tiles; 16384 codewords want 1048576, so the
    // fraction is 0.25.
    frac = tiles > 0 ? std::min(1.0, kTrainTilesPerCodeword * vq->codewords / double(tiles)) : 1;
  }
  lfBegin(LF_ALL_SLABS, nullptr);
  if (vq) {
    const double attrs[] = {LF_ATTR_TILE_SIZE,
                            double(vq->tile[0]),
                            double(vq->tile[1]),
                            double(vq->tile[2]),
                            double(vq->tile[3]),
                            LF_ATTR_CODEWORDS,
                            double(vq->codewords),
                            LF_ATTR_TRAIN_FRAC,
                            frac,
                            LF_ATTR_END};
    lfCompress(LF_METHOD_COMPRESS_VQ, attrs);
  }
  lfWrite(LF_METHOD_WRITE_LIF, kEnd, path.c_str());
  if (lfEndStatus() != 0) {
    *error = reason("the light field could not be written");
    return 1;
  }
  return 0;
}

double Difference::psnr() const {
  // Identical samples would divide by zero below. Otherwise the ratio is peak squared over mean
  // squared error: a mean of 65.025 gives 30 dB.
  if (squared_error == 0)
    return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 * double(bytes) / squared_error);
}

void tileSize(const LFSlab *slab, int tile[4]) {
  // The slab must be quantised. Sizes are stored as powers of two: 1 bit is a tile side of 2, 3
  // bits a side of 8.
  const LFVQ *vq = slab->shared->vq;
  tile[0] = 1 << vq->ubits, tile[1] = 1 << vq->vbits;
  tile[2] = 1 << vq->sbits, tile[3] = 1 << vq->tbits;
}

bool compareFields(Field &a, Field &b, Difference *out, std::string *error) {
  std::lock_guard<std::mutex> lock(libraryLock());
  *out = Difference{};
  // Equal lists guarantee that each number looked up below exists in both fields.
  if (a.slabNumbers() != b.slabNumbers()) {
    *error = "the light fields hold different slabs";
    return false;
  }
  for (int n : a.slabNumbers()) {
    LFSlabDifference d;
    if (!lfCompareSlabs(a.slab(n), b.slab(n), &d)) {
      *error = "slab " + std::to_string(n) + " differs in shape";
      return false;
    }
    out->squared_error += d.squared_error;
    out->bytes += d.bytes;
    out->max_error = std::max(out->max_error, d.max_error);
  }
  return true;
}

// True with an empty confidence vector means the depth exists but has no confidences. Stored
// confidence bytes are scaled by 255, so 51 becomes 0.2.
bool copyDepth(Field &field, int number, bool confidence, DepthCopy *out) {
  std::lock_guard<std::mutex> lock(libraryLock());
  const LFSlab *slab = field.slab(number);
  const LFDepth *d = slab ? slab->depth : nullptr;
  if (!d)
    return false;
  const int64_t n = int64_t(d->nu) * d->nv * d->ns * d->nt;
  out->shape[0] = d->nu, out->shape[1] = d->nv, out->shape[2] = d->ns, out->shape[3] = d->nt;
  out->disparity.clear();
  out->confidence.clear();
  if (!confidence) {
    out->disparity.resize(size_t(n));
    for (int64_t i = 0; i < n; i++)
      out->disparity[size_t(i)] = float(lfDepthAt(d, i));
  } else if (d->confidence) {
    out->confidence.resize(size_t(n));
    for (int64_t i = 0; i < n; i++)
      out->confidence[size_t(i)] = float(d->confidence[i] / 255.0);
  }
  return true;
}

int estimateDepth(Field &field, int threads, std::string *error) {
  Session session(field);
  LFDepthOptions options;
  options.threads = threads;
  if (lfEstimateDepth(LF_ALL_SLABS, &options) != 0) {
    *error = reason("the depth could not be estimated");
    return 1;
  }
  return 0;
}

int renderField(Field &field, const LFView &view, uint8_t *rgb, std::string *error) {
  Session session(field);
  // Drawing may widen raw samples into a new buffer, so live views get the old one first.
  if (!field.protectViews(Change::Draw)) {
    *error = reason("out of memory");
    return 1;
  }
  // The library draws into its own frame layout, sized by lfViewFrameBytes; lfFrameToRGB then
  // packs it into rows of 3 * width bytes.
  std::vector<uint8_t> frame(lfViewFrameBytes(&view));
  const int status = lfRenderView(&view, frame.data(), frame.size());
  if (status != 0) {
    *error = reason("the view could not be drawn");
    return status;
  }
  lfFrameToRGB(frame.data(), view.width, view.height, rgb, 3 * view.width, LF_RGB_TOP_DOWN);
  return 0;
}

} // namespace lumarel_py
