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
#include "python/interrupt.h"

namespace lumarel_py {

namespace {

constexpr double kEnd[] = {LF_ATTR_END};

// Training tiles per codeword of an automatic training fraction (as lumarel-convert).
constexpr double kTrainTilesPerCodeword = 64;

} // namespace

SampleBuffer::~SampleBuffer() { std::free(taken); }

// A detached context is plain memory that nothing else refers to: it is released
// without the field's lock, so dropping a field never waits for a running call.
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

Session::Session(FieldContext &field)
    : lock_(field.lock), field_(field), previous_(lfDetachContext()) {
  lfRestoreContext(field.ctx); // nothing is current here: nothing is released
  if (!field.ctx)
    lfInit();
  field.ctx = ops;
  lfClearFailureReason();
}

Session::~Session() {
  field_.ctx = lfDetachContext();
  lfRestoreContext(previous_);
}

int loadFile(const std::string &path) { return lfLoadFile(path.c_str()); }

int loadBytes(const void *data, size_t size, const std::string &name) {
  return lfLoadMemory(data, size, name.c_str());
}

int createSlabs(const std::vector<SlabRecipe> &recipes) {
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
    if (int status = lfEndStatus())
      return status;
    if (r.disparity)
      if (int status = lfSetDepth(lfSlab(int(i)), r.disparity, r.confidence))
        return status;
  }
  return 0;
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
// compressed into `path`; the temporary file is removed. Ctrl-C stops the plan at its
// next trial and the compression at its next check.
int saveForQuality(FieldContext &field, const std::string &path, const VQRequest &vq,
                   const WriteRequest &write) {
  const std::filesystem::path p(path);
  const std::string raw = (p.parent_path() / ("." + p.filename().string() + "." +
                                              std::to_string(getpid()) + ".raw.lif"))
                              .string();
  int status = saveField(field, raw, nullptr, WriteRequest{});
  if (status == 0) {
    LFContext *mine = lfDetachContext();
    LFVQPlanOptions options;
    options.trial = [](const LFVQTrial &, void *) {
      if (interruptPending())
        lfCancel(ops); // the next trial's batch stops at once
    };
    LFVQPlan plan;
    if (lfPlanVQ(raw.c_str(), vq.quality, &options, &plan) != 0) {
      status = interruptPending() ? LF_STATUS_CANCELLED : 1;
    } else {
      double attrs[3];
      writeAttrs(write, attrs);
      lfInit();
      interruptRetarget(ops);
      status = lfCompressFile(raw.c_str(), path.c_str(), plan.groups, plan.group_count, attrs);
      interruptRetarget(mine);
    }
    lfRestoreContext(mine); // releases the compression's context
  }
  std::error_code ignored;
  std::filesystem::remove(raw, ignored);
  return status;
}

} // namespace

int saveField(FieldContext &field, const std::string &path, const VQRequest *vq,
              const WriteRequest &write) {
  if (vq && vq->quality > 0)
    return saveForQuality(field, path, *vq, write);
  if (vq && !field.protectViews(Change::Compress)) {
    lfError("out of memory\n");
    return 1;
  }
  double frac = vq ? vq->train_frac : 0;
  if (vq && frac <= 0) {
    double tiles = 0;
    for (int n : field.slabNumbers()) {
      int count[4];
      lfSlabSampleCounts(field.slab(n), count);
      tiles += double(count[0]) * count[1] * count[2] * count[3] /
               (double(vq->tile[0]) * vq->tile[1] * vq->tile[2] * vq->tile[3]);
    }
    frac = tiles > 0 ? std::min(1.0, kTrainTilesPerCodeword * vq->codewords / tiles) : 1;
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
  return lfEndStatus();
}

double Difference::psnr() const {
  if (squared_error == 0)
    return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 * double(bytes) / squared_error);
}

bool compareHeld(FieldContext &a, FieldContext &b, Difference *out, std::string *error) {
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

bool compareFields(FieldContext &a, FieldContext &b, Difference *out, std::string *error) {
  if (&a == &b) {
    std::lock_guard<std::mutex> lock(a.lock);
    return compareHeld(a, b, out, error);
  }
  std::scoped_lock both(a.lock, b.lock);
  return compareHeld(a, b, out, error);
}

bool copyDepth(FieldContext &field, int number, bool confidence, DepthCopy *out) {
  std::lock_guard<std::mutex> lock(field.lock);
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

int renderField(FieldContext &field, const LFView &view, uint8_t *rgb) {
  if (!field.protectViews(Change::Draw)) {
    lfError("out of memory\n");
    return 1;
  }
  std::vector<uint8_t> frame(lfViewFrameBytes(&view));
  if (int status = lfRenderView(&view, frame.data(), frame.size()))
    return status;
  lfFrameToRGB(frame.data(), view.width, view.height, rgb, 3 * view.width, LF_RGB_TOP_DOWN);
  return 0;
}

} // namespace lumarel_py
