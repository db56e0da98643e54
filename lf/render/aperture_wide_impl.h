// The wide kernels' aperture sums (apertureSums, span_wide.h), over the vector type V and
// the helpers of span_wide_impl.h, which this follows in span_avx2.cpp and span_avx512.cpp.
// Nothing here may be included anywhere else.
//
// A lane is a pixel. For each UV sample (i, j) of the lanes' windows, i outer and j inner
// as the one-pixel loop walks them, every lane computes its weight and its ray in the
// one-pixel loop's operations; a lane outside its window, of weight 0 or whose ray misses
// the ST plane adds 0 (its reads are made at a clamped point, inside the slab), which
// leaves its sums as they are: they are never -0 and every value added is finite. A UV
// sample that no lane takes is skipped.

namespace {

#define LF_WIDE inline __attribute__((always_inline))

// The sample at each lane's `position` (as the wide kernels count positions: samples of a
// raw slab, for a VQ slab tile number << bits plus the place inside the codeword).
LF_WIDE I sampleAt(const LFWideSpan &k, I position) {
  if (!k.vq)
    return V::template gather<4>(k.samples, position);
  const I tile = V::shr(position, k.bits);
  const I m = V::min(tile, V::set1(k.last_index));
  const I pair = V::template gather<2>(k.indices, m);
  const I code = V::same(tile, m, V::band(pair, V::set1(0xffff)), V::shr(pair, 16));
  const I bounded = V::min(code, V::set1(k.last_code));
  const I inner = V::band(position, V::set1((1 << k.bits) - 1));
  return V::template gather<4>(k.codebook, V::add(V::shl(bounded, k.bits), inner));
}

// The samples at positions p0 and p1, p1 being p0's neighbour along t (or p0 itself at the
// last t): for a plain raw slab one 64-bit read, as the resampling kernels read them.
template <bool Quantised, bool Tiled>
LF_WIDE void samplePair(const LFWideSpan &k, I p0, I p1, I *at0, I *at1) {
  if constexpr (!Quantised && !Tiled) {
    const I q = V::min(p0, V::set1(k.last_pair));
    I first, second;
    V::gatherPair(k.samples, q, &first, &second);
    *at0 = V::same(p0, q, first, second);
    *at1 = V::same(p1, p0, *at0, second);
  } else if constexpr (Quantised) {
    // The codeword numbers of both tiles in one 32-bit read, as the resampling kernels
    // read them: p1's tile is p0's or the next one.
    const I tile = V::shr(p0, k.bits);
    const I m = V::min(tile, V::set1(k.last_index));
    const I pair = V::template gather<2>(k.indices, m);
    const I second = V::shr(pair, 16);
    const I code0 = V::same(tile, m, V::band(pair, V::set1(0xffff)), second);
    const I code1 = V::same(V::shr(p1, k.bits), tile, code0, second);
    const I mask = V::set1((1 << k.bits) - 1), last = V::set1(k.last_code);
    *at0 = V::template gather<4>(k.codebook,
                                 V::add(V::shl(V::min(code0, last), k.bits), V::band(p0, mask)));
    *at1 = V::template gather<4>(k.codebook,
                                 V::add(V::shl(V::min(code1, last), k.bits), V::band(p1, mask)));
  } else {
    *at0 = sampleAt(k, p0);
    *at1 = sampleAt(k, p1);
  }
}

// Channel ch (1 to 3) of 4-byte samples, as floats.
LF_WIDE typename V::F channel(I samples, int ch) { return V::tofloat(V::byteOf(samples, ch)); }

// Axis a's share of the position of index i, as lfMakeIndices lays it out (scalar).
inline int axisPart(const LFWideSpan &k, int a, int i) {
  const LFAxisLayout &axis = k.axes[a];
  return (i >> axis.shift) * axis.step + ((i & axis.mask) << axis.fine_shift);
}

// The sums of `count` lanes (rounded up to a multiple of 16, the lanes past `count` with
// empty windows), UV sample by UV sample: each UV sample's rays are gathered for every
// step of N lanes in turn, while its samples are in the cache, the sums waiting in `out`.
// Mode 0: every lane's own ST cell; 1: refocus on parallel planes; 2: refocus otherwise.
template <bool Quantised, bool Tiled, int Mode>
void apertureTile(const LFWideSpan &k, const LFFocusGeometry &g, const LFApertureTable &a,
                  const LFApertureLanes &p, int count, LFApertureSums *out) {
  using D = typename V::D;
  using F = typename V::F;
  constexpr int N = V::N;
  const int steps_n = (count + N - 1) / N;
  // The windows of all the lanes and of each step's lanes.
  int I0 = INT32_MAX, I1 = -1, J0 = INT32_MAX, J1 = -1;
  int box[LFApertureLanes::kLanes / N][4];
  for (int n = 0; n < steps_n; n++) {
    int *b = box[n];
    b[0] = b[2] = INT32_MAX, b[1] = b[3] = -1;
    for (int l = n * N; l < n * N + N; l++)
      if (p.i0[l] <= p.i1[l] && p.j0[l] <= p.j1[l]) {
        b[0] = std::min(b[0], p.i0[l]), b[1] = std::max(b[1], p.i1[l]);
        b[2] = std::min(b[2], p.j0[l]), b[3] = std::max(b[3], p.j1[l]);
      }
    I0 = std::min(I0, b[0]), I1 = std::max(I1, b[1]);
    J0 = std::min(J0, b[2]), J1 = std::max(J1, b[3]);
  }
  const F zero = V::fset1(0);
  constexpr int kSums = Mode == 0 ? 4 : 1;
  for (int x = 0; x < steps_n * N; x += N) {
    for (int c = 0; c < kSums; c++)
      for (int ch = 0; ch < 3; ch++)
        V::fstore(out->sum[c][ch] + x, zero);
    V::fstore(out->weight + x, zero);
  }
  if (I0 > I1)
    return;
  const D steps = V::dset(a.steps);
  const I last_weight = V::set1(a.past - 1), plateau = V::set1(a.plateau);
  const F first_weight = V::fset1(a.weights[0]);
  const double st_max_s = double(k.last[2] << 6), st_max_t = double(k.last[3] << 6);
  const F inv_s = V::fset1(1.0f / 64), inv_t = V::fset1(1.0f / 64), one = V::fset1(1);

  // Mode 0: the positions of each lane's ST cell without the UV sample's share.
  I cells[Mode == 0 ? LFApertureLanes::kLanes / N : 1][4];
  if constexpr (Mode == 0)
    for (int x = 0, n = 0; x < steps_n * N; x += N, n++) {
      I ps[2], pt[2];
      partsOf<Tiled>(k, 2, V::shr(V::loadI(p.s + x), 6), true, ps);
      partsOf<Tiled>(k, 3, V::shr(V::loadI(p.t + x), 6), true, pt);
      for (int c = 0; c < 4; c++)
        cells[n][c] = V::add(ps[c & 1], pt[c >> 1]);
    }

  for (int i = I0; i <= I1; i++) {
    const I vi = V::set1(i);
    const D di = V::dset(double(i));
    const int u_part = axisPart(k, 0, i);
    for (int j = J0; j <= J1; j++) {
      const I vj = V::set1(j);
      const D dj = V::dset(double(j));
      const I uv = V::set1(u_part + axisPart(k, 1, j));
      double nq = 0, sq = 0, tq = 0;
      if constexpr (Mode == 2) {
        nq = g.nq0 + i * g.nq_i + j * g.nq_j;
        sq = g.sq0 + i * g.sq_i + j * g.sq_j, tq = g.tq0 + i * g.tq_i + j * g.tq_j;
      }
      for (int x = 0, n = 0; x < steps_n * N; x += N, n++) {
        if (i < box[n][0] || i > box[n][1] || j < box[n][2] || j > box[n][3])
          continue;
        I in = V::andnot(V::gt(V::loadI(p.i0 + x), vi),
                         V::andnot(V::gt(vi, V::loadI(p.i1 + x)), V::set1(-1)));
        in = V::andnot(V::gt(V::loadI(p.j0 + x), vj), V::andnot(V::gt(vj, V::loadI(p.j1 + x)), in));
        if (!V::bits(in))
          continue;
        const D du = V::dsub(di, V::loadD(p.uc + x)), dv = V::dsub(dj, V::loadD(p.vc + x));
        const D d2 = V::dadd(V::dmul(du, du), V::dmul(dv, dv));
        const I entry = V::dtrunc(V::dmul(d2, steps));
        in = V::andnot(V::gt(entry, last_weight), in);
        if (!V::bits(in))
          continue;
        F w;
        if (V::bits(V::andnot(V::gt(plateau, entry), in))) {
          const I bounded = V::min(V::max(entry, V::set1(0)), last_weight);
          w = V::fkeep(V::castF(V::template gather<4>(reinterpret_cast<const uint8_t *>(a.weights),
                                                      bounded)),
                       in);
          if (!V::fnonzero(w))
            continue;
        } else {
          w = V::fkeep(first_weight, in);
        }
        if constexpr (Mode == 0) {
          I v[4];
          samplePair<Quantised, Tiled>(k, V::add(uv, cells[n][0]), V::add(uv, cells[n][2]), &v[0],
                                       &v[2]);
          samplePair<Quantised, Tiled>(k, V::add(uv, cells[n][1]), V::add(uv, cells[n][3]), &v[1],
                                       &v[3]);
          for (int c = 0; c < 4; c++)
            for (int ch = 0; ch < 3; ch++) {
              float *at = out->sum[c][ch] + x;
              V::fstore(at, V::fadd(V::fload(at), V::fmul(channel(v[c], ch + 1), w)));
            }
        } else {
          D s, t;
          if constexpr (Mode == 1) {
            s = V::dadd(V::dadd(V::loadD(p.s0 + x), V::dmul(di, V::loadD(p.si + x))),
                        V::dmul(dj, V::loadD(p.sj + x)));
            t = V::dadd(V::dadd(V::loadD(p.t0 + x), V::dmul(di, V::loadD(p.ti + x))),
                        V::dmul(dj, V::loadD(p.tj + x)));
          } else {
            const D lambda =
                V::ddiv(V::dset(g.h_st - nq), V::dsub(V::loadD(p.np + x), V::dset(nq)));
            s = V::dadd(V::dset(sq), V::dmul(lambda, V::dsub(V::loadD(p.sp + x), V::dset(sq))));
            t = V::dadd(V::dset(tq), V::dmul(lambda, V::dsub(V::loadD(p.tp + x), V::dset(tq))));
          }
          w = V::fkeep(w, V::lanesOf(V::dwithin(s, t, st_max_s, st_max_t)));
          if (!V::fnonzero(w))
            continue;
          const I xs = V::min(V::max(V::dtrunc(s), V::set1(0)), V::set1(k.max[2]));
          const I xt = V::min(V::max(V::dtrunc(t), V::set1(0)), V::set1(k.max[3]));
          I ps[2], pt[2];
          partsOf<Tiled>(k, 2, V::shr(xs, 6), true, ps);
          partsOf<Tiled>(k, 3, V::shr(xt, 6), true, pt);
          I v[4];
          samplePair<Quantised, Tiled>(k, V::add(uv, V::add(ps[0], pt[0])),
                                       V::add(uv, V::add(ps[0], pt[1])), &v[0], &v[2]);
          samplePair<Quantised, Tiled>(k, V::add(uv, V::add(ps[1], pt[0])),
                                       V::add(uv, V::add(ps[1], pt[1])), &v[1], &v[3]);
          const F f_s = V::fmul(V::tofloat(V::band(xs, V::set1(63))), inv_s);
          const F f_t = V::fmul(V::tofloat(V::band(xt, V::set1(63))), inv_t);
          const F b[4] = {V::fmul(V::fsub(one, f_s), V::fsub(one, f_t)),
                          V::fmul(f_s, V::fsub(one, f_t)), V::fmul(V::fsub(one, f_s), f_t),
                          V::fmul(f_s, f_t)};
          for (int ch = 0; ch < 3; ch++) {
            F c =
                V::fadd(V::fmul(channel(v[0], ch + 1), b[0]), V::fmul(channel(v[1], ch + 1), b[1]));
            c = V::fadd(c, V::fmul(channel(v[2], ch + 1), b[2]));
            c = V::fadd(c, V::fmul(channel(v[3], ch + 1), b[3]));
            float *at = out->sum[0][ch] + x;
            V::fstore(at, V::fadd(V::fload(at), V::fmul(c, w)));
          }
        }
        V::fstore(out->weight + x, V::fadd(V::fload(out->weight + x), w));
      }
    }
  }
}

template <bool Quantised, bool Tiled>
void apertureKind(const LFWideSpan &k, const LFFocusGeometry &g, const LFApertureTable &a,
                  const LFApertureLanes &p, int lanes, LFApertureSums *out) {
  if (!g.refocus)
    apertureTile<Quantised, Tiled, 0>(k, g, a, p, lanes, out);
  else if (g.parallel)
    apertureTile<Quantised, Tiled, 1>(k, g, a, p, lanes, out);
  else
    apertureTile<Quantised, Tiled, 2>(k, g, a, p, lanes, out);
}

#undef LF_WIDE

} // namespace

void apertureSums(const LFWideSpan &k, const LFFocusGeometry &g, const LFApertureTable &a,
                  const LFApertureLanes &p, int lanes, LFApertureSums *out) {
  if (k.vq)
    k.tiled ? apertureKind<true, true>(k, g, a, p, lanes, out)
            : apertureKind<true, false>(k, g, a, p, lanes, out);
  else
    k.tiled ? apertureKind<false, true>(k, g, a, p, lanes, out)
            : apertureKind<false, false>(k, g, a, p, lanes, out);
}
