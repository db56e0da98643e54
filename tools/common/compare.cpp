// Field comparison: each file is loaded into a context of its own, then the two are
// walked slab by slab, one (u, v) slice at a time.
#include "tools/common/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "lf/lf.h"
#include "lf/load.h"

namespace {

// A context holding one loaded field; released on destruction.
struct Loaded {
  LFContext *ctx = nullptr;
  ~Loaded() { lfFreeContext(ctx); }
};

bool load(const std::string &path, Loaded *out, std::string *error) {
  lfInit();
  const int status = lfLoadFile(path.c_str());
  out->ctx = lfDetachContext();
  if (status != 0) {
    *error = path + ": cannot read the light field";
    return false;
  }
  return true;
}

const LFSlab *loadedSlab(const LFContext *ctx, int n) {
  const LFSlab *s = ctx->cur_field ? ctx->cur_field->slab[n] : nullptr;
  return s && s->samples && s->shared ? s : nullptr;
}

// Bytes per colour sample of a loaded slab: its codewords' or its own.
int sampleBytes(const LFSlab *s) {
  return s->shared->vq ? s->shared->vq->elem_bytes : s->shared->bytes_per_sample;
}

// Decodes the slice (u, v) of a loaded slab into `out` (ns x nt samples).
void decodeSlice(const LFSlab *slab, int u, int v, std::vector<uint8_t> &out) {
  const LFShared *sh = slab->shared;
  const int bps = sampleBytes(slab);
  const size_t slice = size_t(sh->ns) * sh->nt * bps;
  out.resize(slice);
  const LFVQ *vq = sh->vq;
  if (!vq) {
    std::copy_n(slab->samples + slice * (size_t(u) * sh->nv + v), slice, out.begin());
    return;
  }
  const uint16_t *idx = reinterpret_cast<const uint16_t *>(slab->samples);
  const uint8_t *words = static_cast<const uint8_t *>(vq->codebook);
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
      const uint8_t *w = word < unsigned(vq->tiles) ? words + (word * n + within) * bps : nullptr;
      for (int k = 0; k < bps; k++)
        out[(size_t(s) * sh->nt + t) * bps + k] = w ? w[k] : 0;
    }
}

} // namespace

double FieldDifference::psnr() const {
  if (squared_error == 0)
    return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / mse());
}

std::string psnrText(double psnr) {
  if (std::isinf(psnr))
    return "inf dB";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f dB", psnr);
  return buf;
}

bool compareFiles(const std::string &a, const std::string &b, FieldDifference *out,
                  std::string *error) {
  *out = FieldDifference{};
  Loaded la, lb;
  if (!load(a, &la, error) || !load(b, &lb, error))
    return false;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const LFSlab *sa = loadedSlab(la.ctx, n), *sb = loadedSlab(lb.ctx, n);
    if (!sa && !sb)
      continue;
    if (!sa || !sb) {
      *error =
          (sa ? b : a) + ": has no slab " + std::to_string(n) + " but " + (sa ? a : b) + " has";
      return false;
    }
    const LFShared *ha = sa->shared, *hb = sb->shared;
    if (ha->nu != hb->nu || ha->nv != hb->nv || ha->ns != hb->ns || ha->nt != hb->nt ||
        sampleBytes(sa) != sampleBytes(sb)) {
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "slab %d differs in shape: %d x %d x %d x %d of %d bytes against %d x %d x %d "
                    "x %d of %d bytes",
                    n, ha->nu, ha->nv, ha->ns, ha->nt, sampleBytes(sa), hb->nu, hb->nv, hb->ns,
                    hb->nt, sampleBytes(sb));
      *error = a + " and " + b + ": " + buf;
      return false;
    }
    SlabDifference d;
    d.slab = n;
    std::vector<uint8_t> xa, xb;
    for (int u = 0; u < ha->nu; u++)
      for (int v = 0; v < ha->nv; v++) {
        decodeSlice(sa, u, v, xa);
        decodeSlice(sb, u, v, xb);
        int64_t sq = 0;
        for (size_t i = 0; i < xa.size(); i++) {
          const int e = std::abs(int(xa[i]) - int(xb[i]));
          sq += e * e;
          d.max_error = std::max(d.max_error, e);
        }
        d.squared_error += double(sq);
        d.bytes += int64_t(xa.size());
      }
    out->bytes += d.bytes;
    out->squared_error += d.squared_error;
    out->max_error = std::max(out->max_error, d.max_error);
    out->slabs.push_back(d);
  }
  if (out->slabs.empty()) {
    *error = a + " and " + b + ": no slab to compare";
    return false;
  }
  return true;
}
