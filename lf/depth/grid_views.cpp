// Views of a slab for the depth estimator: samples or codewords to 8-bit planes.
#include "lf/depth/grid_views.h"

#include <algorithm>
#include <cstring>

#include "lf/vq.h"

namespace lf {

namespace {

// Where the colour bytes of sample (s, t) of view (u, v) are.
struct SampleReader {
  const LFShared *sh;
  // Raw: the view's first sample, the bytes of a sample and the colour's first byte in it.
  const uint8_t *view = nullptr;
  int width = 0, skip = 0;
  // Indices: the codewords, the u-v tile's first index, the position inside the codeword.
  const uint8_t *words = nullptr;
  const uint16_t *tile = nullptr;
  size_t within_uv = 0;
  int tiles = 0;

  SampleReader(const LFSlab *slab, int u, int v) : sh(slab->shared) {
    const LFVQ *vq = sh->vq;
    if (!vq) {
      const int bytes = sh->bytes_per_sample;
      width = slab->sample_size ? slab->sample_size : bytes;
      // Drawn RGB samples are widened to 4 bytes, the fill byte first.
      skip = width > bytes ? width - bytes : 0;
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
    const size_t block = (size_t(u >> vq->ubits) * size_t(sh->nv >> vq->vbits) + (v >> vq->vbits));
    tile = reinterpret_cast<const uint16_t *>(slab->samples) + block * cs * ct;
    const int uu = u & ((1 << vq->ubits) - 1), vv = v & ((1 << vq->vbits) - 1);
    within_uv = ((size_t(uu) << vq->vbits) + size_t(vv)) << (vq->sbits + vq->tbits);
  }

  // The colour bytes of sample (s, t), or null for an index without a codeword.
  const uint8_t *at(int s, int t) const {
    if (view)
      return view + (size_t(s) * sh->nt + t) * width + skip;
    const LFVQ *vq = sh->vq;
    const size_t ct = size_t(sh->nt >> vq->tbits);
    const unsigned word = tile[size_t(s >> vq->sbits) * ct + size_t(t >> vq->tbits)];
    if (!words || word >= unsigned(tiles))
      return nullptr;
    const size_t within = within_uv + ((size_t(s & ((1 << vq->sbits) - 1)) << vq->tbits) |
                                       size_t(t & ((1 << vq->tbits) - 1)));
    return words +
           ((size_t(word) << (vq->ubits + vq->vbits + vq->sbits + vq->tbits)) + within) *
               size_t(width) +
           size_t(skip);
  }
};

void shape(LFGridViews *out, int nu, int nv, int ns, int nt) {
  out->nu = nu, out->nv = nv, out->ns = ns, out->nt = nt;
  out->stride = nt + 1;
  out->plane_size = size_t(ns + 1) * size_t(out->stride);
  out->data.assign(size_t(nu) * nv * 3 * out->plane_size, 0);
}

// Repeats the last column and row of every plane past their ends.
void repeatEdges(LFGridViews *g) {
  for (int u = 0; u < g->nu; u++)
    for (int v = 0; v < g->nv; v++)
      for (int c = 0; c < 3; c++) {
        uint8_t *p = g->plane(u, v, c);
        for (int s = 0; s < g->ns; s++)
          p[size_t(s) * g->stride + g->nt] = p[size_t(s) * g->stride + g->nt - 1];
        std::memcpy(p + size_t(g->ns) * g->stride, p + size_t(g->ns - 1) * g->stride,
                    size_t(g->stride));
      }
}

} // namespace

bool gridViewsReadable(const LFSlab *slab) {
  const LFShared *sh = slab ? slab->shared : nullptr;
  if (!sh || !slab->samples || sh->nu < 1 || sh->nv < 1 || sh->ns < 1 || sh->nt < 1)
    return false;
  if (const LFVQ *vq = sh->vq) {
    const uint8_t *words =
        vq->type == 0 ? static_cast<const uint8_t *>(vq->codebook) : lfVQCodewords(vq->codebook);
    return words && (vq->elem_bytes == 3 || vq->elem_bytes == 4);
  }
  const int width = slab->sample_size ? slab->sample_size : sh->bytes_per_sample;
  return (sh->bytes_per_sample == 3 || sh->bytes_per_sample == 4) && width >= sh->bytes_per_sample;
}

void gridViewsDecode(const LFSlab *slab, LFGridViews *out) {
  const LFShared *sh = slab->shared;
  shape(out, sh->nu, sh->nv, sh->ns, sh->nt);
  for (int u = 0; u < sh->nu; u++)
    for (int v = 0; v < sh->nv; v++) {
      const SampleReader reader(slab, u, v);
      uint8_t *rgb[3] = {out->plane(u, v, 0), out->plane(u, v, 1), out->plane(u, v, 2)};
      for (int s = 0; s < sh->ns; s++)
        for (int t = 0; t < sh->nt; t++)
          if (const uint8_t *p = reader.at(s, t))
            for (int c = 0; c < 3; c++)
              rgb[c][size_t(s) * out->stride + t] = p[c];
    }
  repeatEdges(out);
}

void gridViewsHalve(const LFGridViews &in, LFGridViews *out) {
  const int ns = std::max(1, in.ns / 2), nt = std::max(1, in.nt / 2);
  shape(out, in.nu, in.nv, ns, nt);
  for (int u = 0; u < in.nu; u++)
    for (int v = 0; v < in.nv; v++)
      for (int c = 0; c < 3; c++) {
        const uint8_t *src = in.plane(u, v, c);
        uint8_t *dst = out->plane(u, v, c);
        for (int s = 0; s < ns; s++)
          for (int t = 0; t < nt; t++) {
            const int s0 = std::min(2 * s, in.ns - 1), s1 = std::min(2 * s + 1, in.ns - 1);
            const int t0 = std::min(2 * t, in.nt - 1), t1 = std::min(2 * t + 1, in.nt - 1);
            const int sum = src[size_t(s0) * in.stride + t0] + src[size_t(s0) * in.stride + t1] +
                            src[size_t(s1) * in.stride + t0] + src[size_t(s1) * in.stride + t1];
            dst[size_t(s) * out->stride + t] = uint8_t((sum + 2) >> 2);
          }
      }
  repeatEdges(out);
}

} // namespace lf
