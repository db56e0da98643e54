// Light fields of the Python module: contexts, sessions, buffers handed to views, and
// the batches the module runs (load, create, save, draw) with their comparisons.
#include "python/context.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "lf/container.h"
#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/field.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/status.h"
#include "lf/vq.h"
#include "lf/vq_plan.h"

namespace lumarel_py {

namespace {

constexpr double kEnd[] = {LF_ATTR_END};

// Training tiles per codeword of an automatic training fraction (as lumarel-convert).
constexpr double kTrainTilesPerCodeword = 64;

std::string reason(const char *fallback) {
  const char *r = lfFailureReason();
  return r && r[0] ? r : fallback;
}

} // namespace

std::mutex &libraryLock() {
  static std::mutex lock;
  return lock;
}

SampleBuffer::~SampleBuffer() { std::free(taken); }

// A detached context is plain memory that nothing else refers to: it is released
// without the library lock, so dropping a field can never wait for a running call.
FieldContext::~FieldContext() { lfFreeContext(ctx); }

LFSlab *FieldContext::slab(int number) const { return lfContextSlab(ctx, number); }

std::vector<int> FieldContext::slabNumbers() const {
  std::vector<int> out;
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (slab(n))
      out.push_back(n);
  return out;
}

bool FieldContext::protectViews(Change change) {
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    std::shared_ptr<SampleBuffer> buffer = views[n].lock();
    LFSlab *s = slab(n);
    if (!buffer || !s || buffer->taken || buffer->data != lfSlabSamples(s))
      continue;
    // Drawing widens raw samples to 4 bytes once; compressing narrows widened RGB back.
    const bool replaced =
        change == Change::Draw ? !lfSlabWidened(s) : lfSlabColourBytes(s) == 3 && lfSlabWidened(s);
    if (!replaced)
      continue;
    buffer->taken = lfTakeSamples(s);
    if (!buffer->taken)
      return false;
    views[n].reset();
  }
  return true;
}

Session::Session(FieldContext &field) : lock_(libraryLock()), field_(field) {
  lfRestoreContext(field.ctx); // no context is current between calls
  if (!field.ctx)
    lfInit();
  lfClearFailureReason();
}

Session::~Session() { field_.ctx = lfDetachContext(); }

std::shared_ptr<FieldContext> loadField(const std::string &path, std::string *error) {
  auto field = std::make_shared<FieldContext>();
  Session session(*field);
  if (lfLoadFile(path.c_str()) != 0) {
    *error = reason("cannot read the light field");
    if (error->find(path) == std::string::npos)
      *error = path + ": " + *error;
    return nullptr; // the field and the context the session gives it are released
  }
  return field;
}

std::shared_ptr<FieldContext> loadBytes(const void *data, size_t size, const std::string &name,
                                        std::string *error) {
  auto field = std::make_shared<FieldContext>();
  Session session(*field);
  if (lfLoadMemory(data, size, name.c_str()) != 0) {
    *error = reason("cannot read the light field");
    if (error->find(name) == std::string::npos)
      *error = name + ": " + *error;
    return nullptr;
  }
  return field;
}

std::shared_ptr<FieldContext> createField(const std::vector<SlabRecipe> &recipes,
                                          std::string *error) {
  auto field = std::make_shared<FieldContext>();
  Session session(*field);
  // Each slab's planes, then its samples: one batch per slab, since a create batch gives
  // all its slabs one sample description.
  for (size_t i = 0; i < recipes.size(); i++) {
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

namespace {

void writeAttrs(const WriteRequest &write, double out[3]) {
  int n = 0;
  if (write.depth_error >= 0) {
    out[n++] = LF_ATTR_DEPTH_ERROR;
    out[n++] = write.depth_error;
  }
  out[n] = LF_ATTR_END;
}

// The raw field to a hidden file beside `path`, the plan made from it, and that file
// compressed into `path`; the temporary file is removed.
int saveForQuality(FieldContext &field, const std::string &path, const VQRequest &vq,
                   const WriteRequest &write, std::string *error) {
  const std::filesystem::path p(path);
  const std::string raw = (p.parent_path() / ("." + p.filename().string() + "." +
                                              std::to_string(getpid()) + ".raw.lif"))
                              .string();
  int status = saveField(field, raw, nullptr, WriteRequest{}, error);
  if (status == 0) {
    std::lock_guard<std::mutex> lock(libraryLock());
    LFContext *caller = lfDetachContext();
    LFVQPlan plan;
    if (lfPlanVQ(raw.c_str(), vq.quality, nullptr, &plan) != 0) {
      *error = reason("no plan could be made");
      status = 1;
    } else {
      double attrs[3];
      writeAttrs(write, attrs);
      lfInit();
      if (lfCompressFile(raw.c_str(), path.c_str(), plan.groups, plan.group_count, attrs) != 0) {
        *error = reason("the light field could not be written");
        status = 1;
      }
    }
    lfRestoreContext(caller);
  }
  std::error_code ignored;
  std::filesystem::remove(raw, ignored);
  return status;
}

} // namespace

int saveField(FieldContext &field, const std::string &path, const VQRequest *vq,
              const WriteRequest &write, std::string *error) {
  if (vq && vq->quality > 0)
    return saveForQuality(field, path, *vq, write, error);
  Session session(field);
  if (vq && !field.protectViews(Change::Compress)) {
    *error = reason("out of memory");
    return 1;
  }
  double frac = vq ? vq->train_frac : 0;
  if (vq && frac <= 0) {
    int64_t tiles = 0;
    for (int n : field.slabNumbers()) {
      int count[4];
      lfSlabSampleCounts(field.slab(n), count);
      tiles += int64_t(count[0]) * count[1] * count[2] * count[3] /
               (int64_t(vq->tile[0]) * vq->tile[1] * vq->tile[2] * vq->tile[3]);
    }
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
  double write_attrs[3];
  writeAttrs(write, write_attrs);
  lfRestartSampling();
  lfWriteFile(write_attrs, path.c_str());
  if (lfEndStatus() != 0) {
    *error = reason("the light field could not be written");
    return 1;
  }
  return 0;
}

double Difference::psnr() const {
  if (squared_error == 0)
    return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 * double(bytes) / squared_error);
}

bool compareFields(FieldContext &a, FieldContext &b, Difference *out, std::string *error) {
  std::lock_guard<std::mutex> lock(libraryLock());
  *out = Difference{};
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

bool copyDepth(FieldContext &field, int number, bool confidence, DepthCopy *out) {
  std::lock_guard<std::mutex> lock(libraryLock());
  const LFSlab *slab = field.slab(number);
  if (!lfSlabDepth(slab))
    return false;
  lfSlabSampleCounts(slab, out->shape);
  const size_t n = size_t(out->shape[0]) * out->shape[1] * out->shape[2] * out->shape[3];
  out->disparity.clear();
  out->confidence.clear();
  if (!confidence) {
    out->disparity.resize(n);
    lfSlabDisparities(slab, out->disparity.data());
  } else {
    out->confidence.resize(n);
    if (!lfSlabConfidences(slab, out->confidence.data()))
      out->confidence.clear(); // a depth without confidences
  }
  return true;
}

int estimateDepth(FieldContext &field, int threads, std::string *error) {
  Session session(field);
  LFDepthOptions options;
  options.threads = threads;
  if (lfEstimateDepth(LF_ALL_SLABS, &options) != 0) {
    *error = reason("the depth could not be estimated");
    return 1;
  }
  return 0;
}

int renderField(FieldContext &field, const LFView &view, uint8_t *rgb, std::string *error) {
  Session session(field);
  if (!field.protectViews(Change::Draw)) {
    *error = reason("out of memory");
    return 1;
  }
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
