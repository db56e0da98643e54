// The resampling kernels for raw and vector-quantised slabs.
#include "lf/render/resample.h"

#include <algorithm>

namespace {

inline int32_t clampTo(int32_t c, int32_t max) { return c < 0 ? 0 : (c > max ? max : c); }

// Sample fetch of a raw slab: the position is the sum of the eight table entries.
struct RawFetch {
  const uint8_t *samples;
  const int *const *hi;
  const int *const *lo;
  int p[4][2]; // per axis: positions of sample i and i + 1

  RawFetch(const LFSlab *slab)
      : samples(slab->samples), hi(slab->shared->hi), lo(slab->shared->lo) {}

  void at(const int *i) {
    for (int a = 0; a < 4; a++) {
      p[a][0] = hi[a][i[a]] + lo[a][i[a]];
      p[a][1] = hi[a][i[a] + 1] + lo[a][i[a] + 1];
    }
  }
  const uint8_t *sample(int du, int dv, int ds, int dt) const {
    return samples + 4 * size_t(p[0][du] + p[1][dv] + p[2][ds] + p[3][dt]);
  }
};

// Sample fetch of a vector-quantised slab: the coarse entries give the tile's codeword
// number (16-bit unsigned, kept below the codebook size), the fine entries the sample
// inside the codeword.
struct VQFetch {
  const uint16_t *indices;
  const uint8_t *codebook;
  const int *const *hi;
  const int *const *lo;
  int bits;
  uint32_t last_code;
  int h[4][2], l[4][2];

  VQFetch(const LFSlab *slab)
      : indices(reinterpret_cast<const uint16_t *>(slab->samples)),
        codebook(static_cast<const uint8_t *>(slab->shared->vq->codebook)), hi(slab->shared->hi),
        lo(slab->shared->lo) {
    const LFVQ *vq = slab->shared->vq;
    bits = vq->ubits + vq->vbits + vq->sbits + vq->tbits;
    last_code = uint32_t(vq->tiles - 1);
  }

  void at(const int *i) {
    for (int a = 0; a < 4; a++) {
      h[a][0] = hi[a][i[a]];
      h[a][1] = hi[a][i[a] + 1];
      l[a][0] = lo[a][i[a]];
      l[a][1] = lo[a][i[a] + 1];
    }
  }
  const uint8_t *sample(int du, int dv, int ds, int dt) const {
    uint32_t code = indices[h[0][du] + h[1][dv] + h[2][ds] + h[3][dt]];
    code = std::min(code, last_code);
    const size_t pos = (size_t(code) << bits) + size_t(l[0][du] + l[1][dv] + l[2][ds] + l[3][dt]);
    return codebook + 4 * pos;
  }
};

// Shared per-span set-up: the slab's fraction bits and masks.
struct Axes {
  int frac[4];
  int mask[4];
  int max[4];
  explicit Axes(const LFShared *sh) {
    const int n[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
    for (int a = 0; a < 4; a++) {
      frac[a] = sh->frac[a];
      mask[a] = (1 << frac[a]) - 1;
      max[a] = (n[a] << frac[a]) - 1;
    }
  }
};

inline void split(const Axes &ax, const LFSpanCoord &c, int *i, int *w) {
  const int32_t v[4] = {c.u, c.v, c.s, c.t};
  for (int a = 0; a < 4; a++) {
    i[a] = v[a] >> ax.frac[a];
    w[a] = v[a] & ax.mask[a];
  }
}

// The s, t bilinear value of byte k at the (u, v) corner (du, dv).
template <typename Fetch>
inline int blendST(const Fetch &f, const Axes &ax, const int *w, int du, int dv, int k) {
  const int s0 = lfLerp(f.sample(du, dv, 0, 0)[k], f.sample(du, dv, 1, 0)[k], w[2], ax.frac[2]);
  const int s1 = lfLerp(f.sample(du, dv, 0, 1)[k], f.sample(du, dv, 1, 1)[k], w[2], ax.frac[2]);
  return lfLerp(s0, s1, w[3], ax.frac[3]);
}

// The u, v bilinear of four corner values c[du][dv].
inline int blendUV(const int c[2][2], const Axes &ax, const int *w) {
  const int v0 = lfLerp(c[0][0], c[1][0], w[0], ax.frac[0]);
  const int v1 = lfLerp(c[0][1], c[1][1], w[0], ax.frac[0]);
  return lfLerp(v0, v1, w[1], ax.frac[1]);
}

// One span with one filter; `tint` adds (byte 1, byte 2) to the written bytes.
template <int Filter, typename Fetch>
void drawSpan(Fetch f, const Axes &ax, const LFSpanCoord *span, uint8_t *pixel, int count,
              int tint1, int tint2) {
  for (int x = 0; x < count; x++, pixel += LF_PIXEL_BYTES) {
    int i[4], w[4];
    split(ax, span[x], i, w);
    f.at(i);
    for (int k = 1; k <= 3; k++) {
      int value;
      if constexpr (Filter == 0) {
        value = f.sample(0, 0, 0, 0)[k];
      } else if constexpr (Filter == 1) {
        const int c[2][2] = {{f.sample(0, 0, 0, 0)[k], f.sample(0, 1, 0, 0)[k]},
                             {f.sample(1, 0, 0, 0)[k], f.sample(1, 1, 0, 0)[k]}};
        value = blendUV(c, ax, w);
      } else if constexpr (Filter == 2) {
        value = blendST(f, ax, w, 0, 0, k);
      } else {
        const int c[2][2] = {
            {uint8_t(blendST(f, ax, w, 0, 0, k)), uint8_t(blendST(f, ax, w, 0, 1, k))},
            {uint8_t(blendST(f, ax, w, 1, 0, k)), uint8_t(blendST(f, ax, w, 1, 1, k))}};
        value = blendUV(c, ax, w);
      }
      if (k == 1)
        value += tint1;
      else if (k == 2)
        value += tint2;
      pixel[k] = uint8_t(value);
    }
  }
}

template <typename Fetch>
void runKernel(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, bool vq) {
  if (count <= 0)
    return;
  const LFDrawState &d = ops->draw;
  const Axes ax(slab->shared);
  // Every entry is clamped, not only when an end of the span is out of range: clamping
  // leaves in-range coordinates as they are, and no entry can then address outside the
  // tables.
  clampSpan(span, count, ax.max[0], ax.max[1], ax.max[2], ax.max[3]);
  uint8_t *pixel = d.frame + LF_PIXEL_BYTES * (size_t(x0) + size_t(row) * size_t(d.view_width));
  const int interp = d.interp & 3;
  const bool tint = vq && plane_view;
  const int t1 = tint ? (interp == 0 ? 10 : 30) : 0;
  const int t2 = tint && interp != 0 ? 10 : 0;
  Fetch f(slab);
  switch (interp) {
  case 0: drawSpan<0>(f, ax, span, pixel, count, t1, t2); break;
  case 1: drawSpan<1>(f, ax, span, pixel, count, t1, t2); break;
  case 2: drawSpan<2>(f, ax, span, pixel, count, t1, t2); break;
  default: drawSpan<3>(f, ax, span, pixel, count, t1, t2); break;
  }
}

} // namespace

void clampSpan(LFSpanCoord *span, int count, int max_u, int max_v, int max_s, int max_t) {
  for (int i = 0; i < count; i++) {
    span[i].u = clampTo(span[i].u, max_u);
    span[i].v = clampTo(span[i].v, max_v);
    span[i].s = clampTo(span[i].s, max_s);
    span[i].t = clampTo(span[i].t, max_t);
  }
}

void spanRaw(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count) {
  runKernel<RawFetch>(slab, span, x0, row, count, false);
}

void spanVQ(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count) {
  runKernel<VQFetch>(slab, span, x0, row, count, true);
}
