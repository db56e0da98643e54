// Light fields of the Python module: contexts, sessions, buffers handed to views, and
// the batches the module runs (load, create, save, draw) with their comparisons.
#include "python/field.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lf/draw.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/status.h"
#include "lf/vq.h"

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

std::vector<int> Field::slabNumbers() const {
  std::vector<int> out;
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (slab(n))
      out.push_back(n);
  return out;
}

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
    if (!lfTakeSamples(s))
      return false;
    buffer->owned = true;
    views[n].reset();
  }
  return true;
}

Session::Session(Field &field) : lock_(libraryLock()), field_(field) {
  lfRestoreContext(field.ctx); // no context is current between calls
  if (!field.ctx)
    lfInit();
  lfClearFailureReason();
}

Session::~Session() { field_.ctx = lfDetachContext(); }

int colourBytes(const LFSlab *slab) {
  const LFVQ *vq = slab->shared->vq;
  if (!vq)
    return slab->shared->bytes_per_sample;
  return vq->widened_from ? vq->widened_from : vq->elem_bytes;
}

void tileSize(const LFSlab *slab, int tile[4]) {
  const LFVQ *vq = slab->shared->vq;
  tile[0] = 1 << vq->ubits, tile[1] = 1 << vq->vbits;
  tile[2] = 1 << vq->sbits, tile[3] = 1 << vq->tbits;
}

void decodeSlice(const LFSlab *slab, int u, int v, uint8_t *out) {
  const LFShared *sh = slab->shared;
  const int bytes = colourBytes(slab);
  const size_t samples = size_t(sh->ns) * sh->nt;
  const LFVQ *vq = sh->vq;
  if (!vq) {
    // Drawn samples are held widened to 4 bytes, the fill byte first.
    const int width = slab->sample_size ? slab->sample_size : bytes;
    const uint8_t *in = slab->samples + samples * width * (size_t(u) * sh->nv + v);
    if (width == bytes) {
      std::memcpy(out, in, samples * bytes);
      return;
    }
    for (size_t i = 0; i < samples; i++)
      std::memcpy(out + i * bytes, in + i * width + (width - bytes), size_t(bytes));
    return;
  }
  const uint8_t *words =
      vq->type == 0 ? static_cast<const uint8_t *>(vq->codebook) : lfVQCodewords(vq->codebook);
  const int width = vq->elem_bytes, skip = width - bytes;
  const uint16_t *idx = reinterpret_cast<const uint16_t *>(slab->samples);
  const int ts = 1 << vq->sbits, tt = 1 << vq->tbits;
  const int cs = sh->ns >> vq->sbits, ct = sh->nt >> vq->tbits;
  const size_t n = size_t(1) << (vq->ubits + vq->vbits + vq->sbits + vq->tbits);
  const size_t block =
      (size_t(u >> vq->ubits) * (sh->nv >> vq->vbits) + (v >> vq->vbits)) * cs * ct;
  const int uu = u & ((1 << vq->ubits) - 1), vv = v & ((1 << vq->vbits) - 1);
  for (int s = 0; s < sh->ns; s++)
    for (int t = 0; t < sh->nt; t++) {
      const unsigned word = idx[block + size_t(s >> vq->sbits) * ct + (t >> vq->tbits)];
      const size_t within =
          (((size_t(uu) << vq->vbits) + vv) * ts + (s & (ts - 1))) * tt + (t & (tt - 1));
      uint8_t *o = out + (size_t(s) * sh->nt + t) * bytes;
      if (words && word < unsigned(vq->tiles))
        std::memcpy(o, words + (word * n + within) * width + skip, size_t(bytes));
      else
        std::memset(o, 0, size_t(bytes));
    }
}

std::shared_ptr<Field> loadField(const std::string &path, std::string *error) {
  auto field = std::make_shared<Field>();
  Session session(*field);
  if (lfLoadFile(path.c_str()) != 0) {
    *error = reason("cannot read the light field");
    if (error->find(path) == std::string::npos)
      *error = path + ": " + *error;
    return nullptr; // the field and the context the session gives it are released
  }
  return field;
}

std::shared_ptr<Field> loadBytes(const void *data, size_t size, const std::string &name,
                                 std::string *error) {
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
  if (squared_error == 0)
    return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 * double(bytes) / squared_error);
}

bool compareFields(Field &a, Field &b, Difference *out, std::string *error) {
  std::lock_guard<std::mutex> lock(libraryLock());
  *out = Difference{};
  if (a.slabNumbers() != b.slabNumbers()) {
    *error = "the light fields hold different slabs";
    return false;
  }
  std::vector<uint8_t> xa, xb;
  for (int n : a.slabNumbers()) {
    const LFSlab *sa = a.slab(n), *sb = b.slab(n);
    const LFShared *ha = sa->shared, *hb = sb->shared;
    if (ha->nu != hb->nu || ha->nv != hb->nv || ha->ns != hb->ns || ha->nt != hb->nt ||
        colourBytes(sa) != colourBytes(sb)) {
      *error = "slab " + std::to_string(n) + " differs in shape";
      return false;
    }
    const size_t slice = size_t(ha->ns) * ha->nt * colourBytes(sa);
    xa.resize(slice);
    xb.resize(slice);
    for (int u = 0; u < ha->nu; u++)
      for (int v = 0; v < ha->nv; v++) {
        decodeSlice(sa, u, v, xa.data());
        decodeSlice(sb, u, v, xb.data());
        int64_t sq = 0;
        for (size_t i = 0; i < slice; i++) {
          const int e = std::abs(int(xa[i]) - int(xb[i]));
          sq += e * e;
          out->max_error = std::max(out->max_error, e);
        }
        out->squared_error += double(sq);
        out->bytes += int64_t(slice);
      }
  }
  return true;
}

int renderField(Field &field, const LFView &view, uint8_t *rgb, std::string *error) {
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
