// Views of a slab for the depth estimator: samples or codewords to planes of floats.
#include "lf/depth/views.h"

#include <algorithm>

#include "lf/vq.h"

namespace lf {

namespace {

// Where the colour bytes of sample (s, t) of view (u, v) are.
struct SampleReader {
  const LFSlab *slab;
  const LFShared *sh;
  // Raw: the view's first sample and the bytes between samples; the colour's first byte.
  const uint8_t *view = nullptr;
  int width = 0, skip = 0;
  // Indices: the codewords, the u-v tile's first index, the position inside the codeword.
  const uint8_t *words = nullptr;
  const uint16_t *tile = nullptr;
  size_t within_uv = 0;
  int tiles = 0;

  // Does the work that depends only on (u, v) once, so that at() has just s and t to resolve. A
  // raw slab sets view and leaves words and tile null; an indexed one does the reverse.
  SampleReader(const LFSlab *s, int u, int v) : slab(s), sh(s->shared) {
    const LFVQ *vq = sh->vq;
    if (!vq) {
      const int bytes = sh->bytes_per_sample;
      width = slab->sample_size ? slab->sample_size : bytes;
      // Drawn RGB samples are widened to 4 bytes, the fill byte first.
      skip = width > bytes ? width - bytes : 0;
      // Views lie one after another with v running fastest, each ns * nt samples of width bytes.
      view = slab->samples + size_t(sh->ns) * sh->nt * width * (size_t(u) * sh->nv + v);
      return;
    }
    words =
        vq->type == 0 ? static_cast<const uint8_t *>(vq->codebook) : lfVQCodewords(vq->codebook);
    const int colour = vq->widened_from ? vq->widened_from : vq->elem_bytes;
    width = vq->elem_bytes;
    skip = width > colour ? width - colour : 0;
    tiles = vq->tiles;
    const size_t cs = size_t(sh->ns >> vq->sbits), ct = size_t(sh->nt >> vq->tbits);
    // Indices are grouped by u-v block, cs * ct of them per block, one for each s-t tile.
    const size_t block = (size_t(u >> vq->ubits) * size_t(sh->nv >> vq->vbits) + (v >> vq->vbits));
    tile = reinterpret_cast<const uint16_t *>(slab->samples) + block * cs * ct;
    const int uu = u & ((1 << vq->ubits) - 1), vv = v & ((1 << vq->vbits) - 1);
    // Inside a codeword u varies slowest, then v, s and t. With one bit for each axis, u = 3 and v
    // = 2 give uu = 1, vv = 0 and an offset of (2 + 0) << 2 = 8 samples.
    within_uv = ((size_t(uu) << vq->vbits) + size_t(vv)) << (vq->sbits + vq->tbits);
  }

  // The colour bytes of sample (s, t), or null for an index without a codeword.
  const uint8_t *at(int s, int t) const {
    if (view)
      return view + (size_t(s) * sh->nt + t) * width + skip;
    const LFVQ *vq = sh->vq;
    const size_t ct = size_t(sh->nt >> vq->tbits);
    const unsigned word = tile[size_t(s >> vq->sbits) * ct + size_t(t >> vq->tbits)];
    // Without this check an index past the codebook would read beyond its end.
    if (!words || word >= unsigned(tiles))
      return nullptr;
    const size_t within = within_uv + ((size_t(s & ((1 << vq->sbits) - 1)) << vq->tbits) |
                                       size_t(t & ((1 << vq->tbits) - 1)));
    // Continuing with one bit per axis: s = 3, t = 2 make within 8 + 2 = 10, so word 5 starts
    // reading at sample 5 * 16 + 10 = 90, times width, plus skip.
    return words +
           ((size_t(word) << (vq->ubits + vq->vbits + vq->sbits + vq->tbits)) + within) *
               size_t(width) +
           size_t(skip);
  }
};

} // namespace

// decodeView dereferences the slab and its shared data unchecked, so this must hold before it is
// called.
bool viewsReadable(const LFSlab *slab) {
  const LFShared *sh = slab ? slab->shared : nullptr;
  if (!sh || !slab->samples || sh->nu < 1 || sh->nv < 1 || sh->ns < 1 || sh->nt < 1)
    return false;
  if (const LFVQ *vq = sh->vq) {
    const uint8_t *words =
        vq->type == 0 ? static_cast<const uint8_t *>(vq->codebook) : lfVQCodewords(vq->codebook);
    return words && (vq->elem_bytes == 3 || vq->elem_bytes == 4);
  }
  const int width = slab->sample_size ? slab->sample_size : sh->bytes_per_sample;
  // Three colour bytes are read per sample, so narrower ones cannot be decoded.
  return (sh->bytes_per_sample == 3 || sh->bytes_per_sample == 4) && width >= sh->bytes_per_sample;
}

// Box-averages factor x factor samples into one, then derives grey and its gradients. factor must
// be at least 1, and u and v must lie within the slab's views. Leftover samples are dropped: 130
// rows at factor 4 give 32, and the last 2 go unused.
void decodeView(const LFSlab *slab, int u, int v, int factor, LFViewPlanes *out) {
  const LFShared *sh = slab->shared;
  const int ns = std::max(1, sh->ns / factor), nt = std::max(1, sh->nt / factor);
  out->ns = ns;
  out->nt = nt;
  out->data.assign(size_t(LF_VIEW_PLANES) * size_t(ns) * size_t(nt), 0.0f);
  const SampleReader reader(slab, u, v);
  float *rgb[3] = {out->plane(LF_VIEW_R), out->plane(LF_VIEW_G), out->plane(LF_VIEW_B)};
  // The divisor is fixed, so a sample without a codeword counts as black: three of 200 and one
  // missing average to 150.
  const float share = 1.0f / float(factor * factor);
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++) {
      float sum[3] = {0, 0, 0};
      for (int a = 0; a < factor; a++)
        for (int b = 0; b < factor; b++) {
          // The clamp acts only when factor exceeds the view's size: 3 rows at factor 4 read rows
          // 0, 1, 2, 2.
          const int ss = std::min(s * factor + a, sh->ns - 1);
          const int tt = std::min(t * factor + b, sh->nt - 1);
          if (const uint8_t *p = reader.at(ss, tt))
            for (int c = 0; c < 3; c++)
              sum[c] += p[c];
        }
      for (int c = 0; c < 3; c++)
        rgb[c][size_t(s) * nt + t] = sum[c] * share;
    }
  float *grey = out->plane(LF_VIEW_GREY);
  const size_t n = size_t(ns) * nt;
  for (size_t i = 0; i < n; i++)
    grey[i] = (rgb[0][i] + rgb[1][i] + rgb[2][i]) * (1.0f / 3);
  float *ds = out->plane(LF_VIEW_DS), *dt = out->plane(LF_VIEW_DT);
  for (int s = 0; s < ns; s++) {
    const float *up = grey + size_t(std::max(s - 1, 0)) * nt;
    const float *down = grey + size_t(std::min(s + 1, ns - 1)) * nt;
    // Central differences span 2 rows inside and 1 at an edge; a single row spans 0 and gets a
    // zero gradient.
    const float rows = float(std::min(s + 1, ns - 1) - std::max(s - 1, 0));
    const float *row = grey + size_t(s) * nt;
    for (int t = 0; t < nt; t++) {
      ds[size_t(s) * nt + t] = rows > 0 ? (down[t] - up[t]) / rows : 0.0f;
      const int t0 = std::max(t - 1, 0), t1 = std::min(t + 1, nt - 1);
      dt[size_t(s) * nt + t] = t1 > t0 ? (row[t1] - row[t0]) / float(t1 - t0) : 0.0f;
    }
  }
}

} // namespace lf
