// The wide kernels' loop, written once over a vector type V of N 32-bit lanes (one lane a
// pixel) and included by span_avx2.cpp, span_avx512.cpp and span_wasm.cpp inside their
// instruction-set region and namespace, after their V. Nothing here may be included
// anywhere else.
//
// V provides: I, N; set1, add, mul, min, max, band, shr, shl (32-bit lanes, shift counts
// at run time); below(a, b, x) = a < b ? x : 0 and same(a, b, x, y) = a == b ? x : y;
// gather<Scale>(base, index) (32 bits at base + Scale * index, per lane) and
// gatherPair(base, index, &first, &second) (the 32-bit samples at index and index + 1 of
// a 4-byte array); on bytes and
// 16-bit lanes: spread (byte 0 of each lane into all four), sub8, lo8, hi8 (interleave
// the low or high bytes of each 128-bit block), madd8, shr16, lerp16, pack, add8; and
// loadCoords / store, which move N pixels between memory and lanes in a fixed order of
// their own.
//
// Lanes are independent, so the order in which loadCoords puts pixels into lanes does not
// matter as long as store puts them back.

namespace {

using I = V::I;

// The helpers are small and called a dozen times per step: calls would cost more than
// they do, and the compiler does not always see it.
#define LF_WIDE inline __attribute__((always_inline))

// The coordinates of the next `lanes` pixels of a span (at most V::N). For the last pixels
// the free lanes repeat the last coordinate, so that every lane reads inside the slab;
// stores write only the used lanes.
LF_WIDE void loadLanes(const LFSpanCoord *span, int lanes, I c[4]) {
  if (lanes == V::N) {
    V::loadCoords(span, c);
    return;
  }
  LFSpanCoord tail[V::N];
  for (int i = 0; i < V::N; i++)
    tail[i] = span[i < lanes ? i : lanes - 1];
  V::loadCoords(tail, c);
}

// True when filter `Filter` blends along axis a (0 u, 1 v, 2 s, 3 t).
template <int Filter> constexpr bool blendsAlong(int a) {
  return Filter == 3 || (Filter == 1 && a < 2) || (Filter == 2 && a >= 2);
}

// 16-bit values of the four bytes of N pixels: the low and the high half of the lanes,
// as lo8 and hi8 split them.
struct Halves {
  I lo, hi;
};

// A blend factor: its bytes spread over each lane, as (64 - w, w) pairs for madd8 and
// as 16-bit lanes for lerp16.
struct Weight {
  I pair_lo, pair_hi, w16_lo, w16_hi;
};

LF_WIDE Weight weightOf(I w) {
  const I w8 = V::spread(w), zero = V::set1(0);
  const I rest = V::sub8(V::set1(0x40404040), w8);
  return {V::lo8(rest, w8), V::hi8(rest, w8), V::lo8(w8, zero), V::hi8(w8, zero)};
}

// The first blend: (a * (64 - w) + b * w) >> 6 on every byte, in 16-bit lanes.
LF_WIDE Halves lerp8(I a, I b, const Weight &w) {
  return {V::shr16(V::madd8(V::lo8(a, b), w.pair_lo)), V::shr16(V::madd8(V::hi8(a, b), w.pair_hi))};
}

// A later blend: a + (((b - a) * w) >> 6) in 16-bit lanes.
LF_WIDE Halves lerp16(const Halves &a, const Halves &b, const Weight &w) {
  return {V::lerp16(a.lo, b.lo, w.w16_lo), V::lerp16(a.hi, b.hi, w.w16_hi)};
}

// Axis a's part of the sample positions at indices i, as lfMakeIndices lays it out.
template <bool Tiled> LF_WIDE I partOf(const LFWideSpan &k, int a, I i) {
  const LFAxisLayout &axis = k.axes[a];
  if (!Tiled)
    return V::mul(i, V::set1(axis.step));
  return V::add(V::mul(V::shr(i, axis.shift), V::set1(axis.step)),
                V::shl(V::band(i, V::set1(axis.mask)), axis.fine_shift));
}

// Axis a's parts of the sample positions at indices i and i + 1 (clamped to the last
// sample; when the filter does not blend along a, both at i).
template <bool Tiled> LF_WIDE void partsOf(const LFWideSpan &k, int a, I i, bool blends, I *part) {
  part[0] = partOf<Tiled>(k, a, i);
  if (!blends)
    part[1] = part[0];
  else if (Tiled)
    part[1] = partOf<Tiled>(k, a, V::min(V::add(i, V::set1(1)), V::set1(k.last[a])));
  else
    part[1] = V::add(part[0], V::below(i, V::set1(k.last[a]), V::set1(k.axes[a].step)));
}

// The samples of one pixel per lane: parts of the positions per axis at i and i + 1
// (clamped to the last sample), and the fetches of the samples they give. With Rays, each
// (u, v) corner has its own s and t indices (a refocused pinhole: the corner's ray meets
// the ST plane at its own point).
template <int Filter, bool Quantised, bool Tiled, bool Rays = false> struct Taps {
  const LFWideSpan &k;
  I part[4][2];
  I st[Rays ? 4 : 1][2][2]; // Rays: per corner du + 2 dv, the s and t parts

  LF_WIDE Taps(const LFWideSpan &span, const I *index) : k(span) {
    for (int a = 0; a < 4; a++)
      if (!Rays || a < 2)
        partsOf<Tiled>(k, a, index[a], blendsAlong<Filter>(a), part[a]);
  }
  // Rays: the u and v indices, and the s and t indices of each corner.
  LF_WIDE Taps(const LFWideSpan &span, const I *index, const I (*corner)[2]) : Taps(span, index) {
    for (int c = 0; c < 4; c++)
      for (int a = 0; a < 2; a++)
        partsOf<Tiled>(k, 2 + a, corner[c][a], true, st[c][a]);
  }

  LF_WIDE I position(int du, int dv, int ds, int dt) const {
    if constexpr (Rays) {
      const auto &c = st[du + 2 * dv];
      return V::add(V::add(part[0][du], part[1][dv]), V::add(c[0][ds], c[1][dt]));
    }
    return V::add(V::add(part[0][du], part[1][dv]), V::add(part[2][ds], part[3][dt]));
  }

  LF_WIDE I codeword(I code, I position) const {
    const I bounded = V::min(code, V::set1(k.last_code));
    const I inner = V::band(position, V::set1((1 << k.bits) - 1));
    return V::gather<4>(k.codebook, V::add(V::shl(bounded, k.bits), inner));
  }

  // The samples at (du, dv, ds) and t, and with BothT at t + 1 too.
  template <bool BothT> LF_WIDE void fetch(int du, int dv, int ds, I *at_t, I *at_t1) const {
    const I p0 = position(du, dv, ds, 0);
    if (!Quantised && !Tiled && BothT) {
      // Neighbours along t are next to each other: one 64-bit read gives both. The last
      // sample of the array is read as the second half of the pair before it; at the
      // last t the neighbour is the sample itself.
      const I q = V::min(p0, V::set1(k.last_pair));
      I first, second;
      V::gatherPair(k.samples, q, &first, &second);
      *at_t = V::same(p0, q, first, second);
      *at_t1 = V::same(position(du, dv, ds, 1), p0, *at_t, second);
      return;
    }
    if (!Quantised) {
      *at_t = V::gather<4>(k.samples, p0);
      if (BothT)
        *at_t1 = V::gather<4>(k.samples, position(du, dv, ds, 1));
      return;
    }
    I code, code_t1;
    codes<BothT>(du, dv, ds, &code, &code_t1);
    *at_t = codeword(code, p0);
    if (BothT)
      *at_t1 = codeword(code_t1, position(du, dv, ds, 1));
  }

  // The codeword numbers of the tiles at (du, dv, ds) and t, and with BothT at t + 1.
  // The 32 bits at codeword number m hold numbers m and m + 1; m stops one short of the
  // last so that the read stays inside the array. The last tile's neighbour along t is
  // always the tile itself.
  template <bool BothT> LF_WIDE void codes(int du, int dv, int ds, I *at_t, I *at_t1) const {
    const I tile = V::shr(position(du, dv, ds, 0), k.bits);
    const I m = V::min(tile, V::set1(k.last_index));
    const I pair = V::gather<2>(k.indices, m);
    const I first = V::band(pair, V::set1(0xffff)), second = V::shr(pair, 16);
    *at_t = V::same(tile, m, first, second);
    if (BothT)
      *at_t1 = V::same(V::shr(position(du, dv, ds, 1), k.bits), tile, *at_t, second);
  }

  LF_WIDE I sample(int du, int dv, int ds) const {
    I s, unused;
    fetch<false>(du, dv, ds, &s, &unused);
    return s;
  }

  // The s, t bilinear of the (u, v) corner (du, dv): along s first, then along t.
  LF_WIDE Halves blendST(int du, int dv, const Weight &ws, const Weight &wt) const {
    I s00, s01, s10, s11;
    fetch<true>(du, dv, 0, &s00, &s01);
    fetch<true>(du, dv, 1, &s10, &s11);
    return lerp16(lerp8(s00, s10, ws), lerp8(s01, s11, ws), wt);
  }
};

template <int Filter, bool Quantised, bool Tiled>
void drawSteps(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count) {
  const I tint = V::set1(int(k.tint));
  for (int x = 0; x < count; x += V::N, pixel += 4 * V::N) {
    const int lanes = count - x < V::N ? count - x : V::N;
    I c[4];
    loadLanes(span + x, lanes, c);
    I index[4], w[4];
    for (int a = 0; a < 4; a++) {
      const I clamped = V::min(V::max(c[a], V::set1(0)), V::set1(k.max[a]));
      index[a] = V::shr(clamped, 6);
      w[a] = V::band(clamped, V::set1(63));
    }
    const Taps<Filter, Quantised, Tiled> taps(k, index);

    I bytes;
    if constexpr (Filter == 0) {
      bytes = taps.sample(0, 0, 0);
    } else if constexpr (Filter == 1) {
      const Weight wu = weightOf(w[0]), wv = weightOf(w[1]);
      const Halves v0 = lerp8(taps.sample(0, 0, 0), taps.sample(1, 0, 0), wu);
      const Halves v1 = lerp8(taps.sample(0, 1, 0), taps.sample(1, 1, 0), wu);
      const Halves r = lerp16(v0, v1, wv);
      bytes = V::pack(r.lo, r.hi);
    } else if constexpr (Filter == 2) {
      const Halves r = taps.blendST(0, 0, weightOf(w[2]), weightOf(w[3]));
      bytes = V::pack(r.lo, r.hi);
    } else {
      const Weight wu = weightOf(w[0]), wv = weightOf(w[1]);
      const Weight ws = weightOf(w[2]), wt = weightOf(w[3]);
      Halves c[2][2];
      cornersOf(taps, &ws, &wt, c);
      const Halves v0 = lerp16(c[0][0], c[1][0], wu);
      const Halves v1 = lerp16(c[0][1], c[1][1], wu);
      const Halves r = lerp16(v0, v1, wv);
      bytes = V::pack(r.lo, r.hi);
    }
    V::store(pixel, V::add8(bytes, tint), lanes);
  }
}

// The sixteen samples of each lane's quadrilinear blend, the four s, t bilinears of its
// (u, v) corners, along s first, then along t, with the blend factors of each corner's
// own ST point with Rays (ws[c], wt[c], c = du + 2 dv), else the one pair ws[0], wt[0].
template <bool Quantised, bool Tiled, bool Rays>
LF_WIDE void cornersOf(const Taps<3, Quantised, Tiled, Rays> &taps, const Weight *ws,
                       const Weight *wt, Halves c[2][2]) {
  if constexpr (!Quantised) {
    // All sixteen samples are read before any is blended, so that the reads are in
    // flight together (a raw field is usually far larger than the caches).
    I s[2][2][2][2];
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        for (int ds = 0; ds < 2; ds++)
          taps.template fetch<true>(du, dv, ds, &s[du][dv][ds][0], &s[du][dv][ds][1]);
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        c[du][dv] = lerp16(lerp8(s[du][dv][0][0], s[du][dv][1][0], ws[Rays ? du + 2 * dv : 0]),
                           lerp8(s[du][dv][0][1], s[du][dv][1][1], ws[Rays ? du + 2 * dv : 0]),
                           wt[Rays ? du + 2 * dv : 0]);
  } else {
    // The same for the codeword numbers, then for the codeword samples.
    I code[2][2][2][2], s[2][2][2][2];
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        for (int ds = 0; ds < 2; ds++)
          taps.template codes<true>(du, dv, ds, &code[du][dv][ds][0], &code[du][dv][ds][1]);
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        for (int ds = 0; ds < 2; ds++)
          for (int dt = 0; dt < 2; dt++)
            s[du][dv][ds][dt] = taps.codeword(code[du][dv][ds][dt], taps.position(du, dv, ds, dt));
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        c[du][dv] = lerp16(lerp8(s[du][dv][0][0], s[du][dv][1][0], ws[Rays ? du + 2 * dv : 0]),
                           lerp8(s[du][dv][0][1], s[du][dv][1][1], ws[Rays ? du + 2 * dv : 0]),
                           wt[Rays ? du + 2 * dv : 0]);
  }
}

template <int Filter, bool Quantised>
void drawFilter(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count) {
  if (k.tiled)
    drawSteps<Filter, Quantised, true>(k, span, pixel, count);
  else
    drawSteps<Filter, Quantised, false>(k, span, pixel, count);
}

template <bool Quantised>
void drawKind(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count) {
  switch (k.interp) {
  case 0: drawFilter<0, Quantised>(k, span, pixel, count); break;
  case 1: drawFilter<1, Quantised>(k, span, pixel, count); break;
  case 2: drawFilter<2, Quantised>(k, span, pixel, count); break;
  default: drawFilter<3, Quantised>(k, span, pixel, count); break;
  }
}

#if defined(LF_WIDE_RAYS)

// Lane bit l of mask `lanes` as bit kPixelOfLane[l].
LF_WIDE int pixelBits(int lanes) {
  int bits = 0;
  for (int l = 0; l < V::N; l++)
    bits |= ((lanes >> l) & 1) << V::kPixelOfLane[l];
  return bits;
}

// The refocused pinhole: per pixel, the four UV samples around its (u, v), each read where
// its ray through the pixel's focal point meets the ST plane (LFFocusGeometry), with the
// double-precision operations of the one-pixel loop (focus_kernel.cpp) in its order, lane by
// lane. Pixels whose four rays all meet the plane get the quadrilinear blend; pixels of
// which only some do are left to the one-pixel loop: their columns (from `span`'s first)
// go into `rest`, their count is returned. Pixels with no ray on the plane are not drawn.
template <bool Quantised, bool Tiled, bool Parallel>
int drawRaySteps(const LFWideSpan &k, const LFFocusGeometry &g, const LFSpanCoord *span, int col,
                 int row, uint8_t *pixel, int count, int *rest) {
  using D = typename V::D;
  const I tint = V::set1(int(k.tint));
  const double st_max_s = double(k.last[2] << 6), st_max_t = double(k.last[3] << 6);
  // The row's terms, as every pixel of the row computes them.
  const double r = row;
  const double np_r = r * g.np_r, sp_r = r * g.sp_r, tp_r = r * g.tp_r;
  const D h_nq0 = V::dset(g.h_st - g.nq0), nq0 = V::dset(g.nq0), one = V::dset(1);
  const I lane_pixel = V::pixelOfLane();
  int n_rest = 0;
  for (int x = 0; x < count; x += V::N, pixel += 4 * V::N) {
    const int lanes = count - x < V::N ? count - x : V::N;
    I c[4];
    loadLanes(span + x, lanes, c);
    int used = 0; // lane bits of the span's pixels
    for (int l = 0; l < V::N; l++)
      used |= (V::kPixelOfLane[l] < lanes) << l;

    I index[4], w[4];
    for (int a = 0; a < 2; a++) {
      const I clamped = V::min(V::max(c[a], V::set1(0)), V::set1(k.max[a]));
      index[a] = V::shr(clamped, 6);
      w[a] = V::band(clamped, V::set1(63));
    }
    const I ci[2] = {index[0], V::min(V::add(index[0], V::set1(1)), V::set1(k.last[0]))};
    const I cj[2] = {index[1], V::min(V::add(index[1], V::set1(1)), V::set1(k.last[1]))};

    const D column = V::toD(V::add(V::set1(col + x), lane_pixel));
    const D np = V::dadd(V::dadd(V::dset(g.np0), V::dmul(column, V::dset(g.np_c))), V::dset(np_r));
    const D sp = V::dadd(V::dadd(V::dset(g.sp0), V::dmul(column, V::dset(g.sp_c))), V::dset(sp_r));
    const D tp = V::dadd(V::dadd(V::dset(g.tp0), V::dmul(column, V::dset(g.tp_c))), V::dset(tp_r));
    // (Where lambda is not finite, so is every ray's s: no ray meets the plane, as the
    // one-pixel loop finds.)
    D s0{}, t0{}, si{}, sj{}, ti{}, tj{};
    if constexpr (Parallel) {
      const D lambda = V::ddiv(h_nq0, V::dsub(np, nq0));
      const D kk = V::dsub(one, lambda);
      s0 = V::dadd(V::dmul(kk, V::dset(g.sq0)), V::dmul(lambda, sp));
      t0 = V::dadd(V::dmul(kk, V::dset(g.tq0)), V::dmul(lambda, tp));
      si = V::dmul(kk, V::dset(g.sq_i));
      sj = V::dmul(kk, V::dset(g.sq_j));
      ti = V::dmul(kk, V::dset(g.tq_i));
      tj = V::dmul(kk, V::dset(g.tq_j));
    }
    I corner[4][2];
    int all = used, some = 0;
    for (int du = 0; du < 2; du++) {
      const D di = V::toD(ci[du]);
      for (int dv = 0; dv < 2; dv++) {
        const D dj = V::toD(cj[dv]);
        D s, t;
        if constexpr (Parallel) {
          s = V::dadd(V::dadd(s0, V::dmul(di, si)), V::dmul(dj, sj));
          t = V::dadd(V::dadd(t0, V::dmul(di, ti)), V::dmul(dj, tj));
        } else {
          const D nq =
              V::dadd(V::dadd(nq0, V::dmul(di, V::dset(g.nq_i))), V::dmul(dj, V::dset(g.nq_j)));
          const D lambda = V::ddiv(V::dsub(V::dset(g.h_st), nq), V::dsub(np, nq));
          const D sq = V::dadd(V::dadd(V::dset(g.sq0), V::dmul(di, V::dset(g.sq_i))),
                               V::dmul(dj, V::dset(g.sq_j)));
          const D tq = V::dadd(V::dadd(V::dset(g.tq0), V::dmul(di, V::dset(g.tq_i))),
                               V::dmul(dj, V::dset(g.tq_j)));
          s = V::dadd(sq, V::dmul(lambda, V::dsub(sp, sq)));
          t = V::dadd(tq, V::dmul(lambda, V::dsub(tp, tq)));
        }
        const int on = V::dwithin(s, t, st_max_s, st_max_t);
        all &= on;
        some |= on;
        const int cn = du + 2 * dv;
        corner[cn][0] = V::dtrunc(s);
        corner[cn][1] = V::dtrunc(t);
      }
    }
    some &= used & ~all;
    if (some) {
      const int bits = pixelBits(some);
      for (int p = 0; p < lanes; p++)
        if ((bits >> p) & 1)
          rest[n_rest++] = x + p;
    }
    if (!all)
      continue;
    if (all != (1 << V::N) - 1)
      // Lanes off the plane (or past the span) read at a clamped point, and are not drawn
      // from it.
      for (auto &p : corner) {
        p[0] = V::min(V::max(p[0], V::set1(0)), V::set1(k.max[2]));
        p[1] = V::min(V::max(p[1], V::set1(0)), V::set1(k.max[3]));
      }

    I st_index[4][2];
    Weight ws[4], wt[4];
    for (int cn = 0; cn < 4; cn++) {
      st_index[cn][0] = V::shr(corner[cn][0], 6);
      st_index[cn][1] = V::shr(corner[cn][1], 6);
      ws[cn] = weightOf(V::band(corner[cn][0], V::set1(63)));
      wt[cn] = weightOf(V::band(corner[cn][1], V::set1(63)));
    }
    const Taps<3, Quantised, Tiled, true> taps(k, index, st_index);
    Halves q[2][2];
    cornersOf(taps, ws, wt, q);
    const Weight wu = weightOf(w[0]), wv = weightOf(w[1]);
    const Halves v0 = lerp16(q[0][0], q[1][0], wu);
    const Halves v1 = lerp16(q[0][1], q[1][1], wu);
    const Halves res = lerp16(v0, v1, wv);
    V::storeLanes(pixel, V::add8(V::pack(res.lo, res.hi), tint), all);
  }
  return n_rest;
}

template <bool Quantised, bool Tiled>
int drawRayKind(const LFWideSpan &k, const LFFocusGeometry &g, const LFSpanCoord *span, int col,
                int row, uint8_t *pixel, int count, int *rest) {
  if (g.parallel)
    return drawRaySteps<Quantised, Tiled, true>(k, g, span, col, row, pixel, count, rest);
  return drawRaySteps<Quantised, Tiled, false>(k, g, span, col, row, pixel, count, rest);
}

#endif

#undef LF_WIDE

} // namespace

void drawSpan(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count) {
  if (count <= 0)
    return;
  if (k.vq)
    drawKind<true>(k, span, pixel, count);
  else
    drawKind<false>(k, span, pixel, count);
}

#if defined(LF_WIDE_RAYS)
int drawRaysSpan(const LFWideSpan &k, const LFFocusGeometry &g, const LFSpanCoord *span, int col,
                 int row, uint8_t *pixel, int count, int *rest) {
  if (count <= 0)
    return 0;
  if (k.vq)
    return k.tiled ? drawRayKind<true, true>(k, g, span, col, row, pixel, count, rest)
                   : drawRayKind<true, false>(k, g, span, col, row, pixel, count, rest);
  return k.tiled ? drawRayKind<false, true>(k, g, span, col, row, pixel, count, rest)
                 : drawRayKind<false, false>(k, g, span, col, row, pixel, count, rest);
}
#endif
