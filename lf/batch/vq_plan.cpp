// The settings the tools share and the rate-distortion search over tile shapes and
// codebook sizes: trial compressions of the file, measured as the writer would store them.
#include "lf/vq_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <vector>
#include <zstd.h>

#include "lf/codewords.h"
#include "lf/container.h"
#include "lf/context.h"
#include "lf/lif_info.h"
#include "lf/load.h"
#include "lf/status.h"

namespace {

// Tile shapes tried, most often best first.
constexpr int kShapes[][4] = {{2, 2, 2, 2}, {1, 1, 4, 4}, {1, 1, 2, 2}, {2, 2, 1, 1},
                              {4, 4, 1, 1}, {1, 2, 2, 2}, {2, 1, 2, 2}, {1, 1, 4, 2},
                              {1, 1, 2, 4}, {2, 2, 4, 4}, {4, 4, 2, 2}};
// Codebook sizes tried: 2^(k/4) for k = 16 .. 64 (16 .. 65536), in multiples of 16.
constexpr int kFirstRung = 16, kLastRung = 64;
int rungSize(int k) {
  const int n = int(std::lround(std::exp2(k / 4.0) / 16)) * 16;
  return std::clamp(n, 16, 65536);
}
// Every shape is tried first at 1024 and 4096 codewords; its size at the quality is then
// guessed along the lines through them.
constexpr int kScreenRungs[2] = {40, 48};

struct SlabShape {
  int index, n[4], bps;
};

bool divides(const int tile[4], const SlabShape &s) {
  for (int k = 0; k < 4; k++)
    if (tile[k] > s.n[k] || s.n[k] % tile[k] != 0)
      return false;
  return true;
}

int64_t tilesOf(const std::vector<SlabShape> &slabs, int mask, const int tile[4]) {
  int64_t tiles = 0;
  for (const SlabShape &s : slabs)
    if (mask & (1 << s.index))
      tiles += int64_t(s.n[0]) * s.n[1] * s.n[2] * s.n[3] / (tile[0] * tile[1] * tile[2] * tile[3]);
  return tiles;
}

double psnrOf(double sse, double count) {
  if (count <= 0)
    return 0;
  if (sse <= 0)
    return 99;
  return 10 * std::log10(255.0 * 255.0 * count / sse);
}

// Squared error of a vector-quantised slab against the raw slab it came from.
double slabError(const LFSlab *vq_slab, const LFSlab *raw, double *count) {
  const LFShared *sh = vq_slab->shared;
  const LFVQ *vq = sh->vq;
  const int bps = vq->elem_bytes;
  const int Tu = 1 << vq->ubits, Tv = 1 << vq->vbits, Ts = 1 << vq->sbits, Tt = 1 << vq->tbits;
  const int N = Tu * Tv * Ts * Tt;
  const uint16_t *idx = reinterpret_cast<const uint16_t *>(vq_slab->samples);
  const uint8_t *book = static_cast<const uint8_t *>(vq->codebook);
  const uint8_t *in = raw->samples;
  double sse = 0;
  int64_t k = 0;
  for (int bu = 0; bu < sh->nu / Tu; bu++)
    for (int bv = 0; bv < sh->nv / Tv; bv++)
      for (int bs = 0; bs < sh->ns / Ts; bs++)
        for (int bt = 0; bt < sh->nt / Tt; bt++, k++) {
          const uint8_t *word = book + size_t(idx[k]) * N * bps;
          int64_t e = 0;
          for (int a = 0; a < Tu; a++)
            for (int b = 0; b < Tv; b++)
              for (int c = 0; c < Ts; c++) {
                const int64_t u = bu * Tu + a, v = bv * Tv + b, s = bs * Ts + c;
                const uint8_t *x = in + (((u * sh->nv + v) * sh->ns + s) * sh->nt + bt * Tt) * bps;
                const uint8_t *w = word + (((a * Tv + b) * Ts + c) * Tt) * bps;
                for (int j = 0; j < Tt * bps; j++) {
                  const int d = int(x[j]) - int(w[j]);
                  e += d * d;
                }
              }
          sse += double(e);
        }
  *count += double(sh->nu) * sh->nv * sh->ns * sh->nt * bps;
  return sse;
}

int64_t compressedSize(const std::vector<uint8_t> &bytes) {
  ZSTD_CCtx *cctx = ZSTD_createCCtx();
  int window = 10;
  while (window < LF_ZSTD_WRITE_WINDOW_LOG && (size_t(1) << window) < bytes.size())
    window++;
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 9);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, window);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
  std::vector<uint8_t> out(ZSTD_compressBound(bytes.size()));
  const size_t n = ZSTD_compress2(cctx, out.data(), out.size(), bytes.data(), bytes.size());
  ZSTD_freeCCtx(cctx);
  return ZSTD_isError(n) ? int64_t(bytes.size()) : int64_t(n);
}

struct Search {
  const char *path = nullptr;
  const LFContext *raw = nullptr; // the file loaded once, for the errors
  std::vector<SlabShape> slabs;
  const LFVQPlanOptions *options = nullptr;
  int trials = 0;
  bool failed = false;
  std::map<std::tuple<int, int, int, int, int, int>, LFVQTrial> done;

  // Compresses the slabs of `mask` with `tile` and `codewords` (0: the size of rung k).
  LFVQTrial trial(int mask, const int tile[4], int k, int codewords) {
    if (codewords == 0)
      codewords = rungSize(k);
    const auto key = std::make_tuple(mask, tile[0], tile[1], tile[2], tile[3], codewords);
    if (auto it = done.find(key); it != done.end())
      return it->second;
    LFVQTrial t{mask, {}, 0, 0};
    std::copy(tile, tile + 4, t.settings.tile);
    t.settings.codewords = codewords;
    t.settings.train_frac = lfVQTrainFraction(tilesOf(slabs, mask, tile), t.settings.codewords);
    double attrs[10];
    lfVQAttributes(t.settings, 0, attrs);
    lfInit();
    lfRestartSampling();
    const double end[] = {LF_ATTR_END};
    lfBegin(mask, nullptr);
    lfReadFile(end, path);
    lfCompress(LF_METHOD_COMPRESS_VQ, attrs);
    if (lfEndStatus() != 0) {
      failed = true;
      return t;
    }
    trials++;
    double sse = 0, count = 0;
    std::vector<uint8_t> bytes;
    std::set<LFVQ *> books;
    for (const SlabShape &s : slabs) {
      if (!(mask & (1 << s.index)))
        continue;
      LFSlab *slab = ops->cur_field->slab[s.index];
      LFVQ *vq = slab->shared->vq;
      lfPrepareCodebook(vq);
      sse += slabError(slab, raw->cur_field->slab[s.index], &count);
      const LFShared *sh = slab->shared;
      const int64_t n = (int64_t(sh->nu) * sh->nv * sh->ns * sh->nt) >>
                        (vq->ubits + vq->vbits + vq->sbits + vq->tbits);
      const uint16_t *idx = reinterpret_cast<const uint16_t *>(slab->samples);
      for (int64_t i = 0; i < n; i++) {
        bytes.push_back(uint8_t(idx[i]));
        if (vq->tiles > 256)
          bytes.push_back(uint8_t(idx[i] >> 8));
      }
      if (books.insert(vq).second) {
        const uint8_t *cb = static_cast<const uint8_t *>(vq->codebook);
        const int64_t N = int64_t(1) << (vq->ubits + vq->vbits + vq->sbits + vq->tbits);
        bytes.insert(bytes.end(), cb, cb + int64_t(vq->tiles) * N * vq->elem_bytes);
      }
    }
    t.psnr = psnrOf(sse, count);
    t.bytes = compressedSize(bytes);
    done[key] = t;
    if (options && options->trial)
      options->trial(t, options->user);
    return t;
  }

  // The smallest trial of the slabs in `mask` reaching `quality`. Every shape of `shapes`
  // (empty: every shape that divides the slabs) is tried at two sizes and its size at the
  // quality guessed; the best `narrow` shapes are then narrowed down to the smallest
  // codebook that reaches the quality, starting from the guess (`start`, when not 0,
  // instead), and between the last two rungs once more; the smallest of all the trials
  // that reach the quality wins. *reached tells whether any did; `ranked` gets the shapes
  // best guess first.
  LFVQTrial best(int mask, double quality, std::vector<const int *> shapes, int narrow, int start,
                 bool *reached, std::vector<const int *> *ranked) {
    if (shapes.empty())
      for (const auto &tile : kShapes)
        if (std::all_of(slabs.begin(), slabs.end(), [&](const SlabShape &s) {
              return !(mask & (1 << s.index)) || divides(tile, s);
            }))
          shapes.push_back(tile);
    struct Guess {
      const int *tile;
      double bytes;
      int rung;
    };
    std::vector<Guess> guesses;
    for (const int *tile : shapes) {
      // PSNR and the logarithm of the bytes as lines in the rung, through two sizes.
      const LFVQTrial a = trial(mask, tile, kScreenRungs[0], 0),
                      b = trial(mask, tile, kScreenRungs[1], 0);
      if (failed)
        return a;
      const double dr = kScreenRungs[1] - kScreenRungs[0];
      const double slope = (b.psnr - a.psnr) / dr;
      const double rung = std::clamp(slope > 1e-3 ? kScreenRungs[1] + (quality - b.psnr) / slope
                                                  : double(kLastRung),
                                     double(kFirstRung), double(kLastRung));
      const double la = std::log(double(std::max<int64_t>(1, a.bytes))),
                   lb = std::log(double(std::max<int64_t>(1, b.bytes)));
      guesses.push_back(
          {tile, lb + (lb - la) / dr * (rung - kScreenRungs[1]), int(std::lround(rung))});
    }
    std::stable_sort(guesses.begin(), guesses.end(),
                     [](const Guess &x, const Guess &y) { return x.bytes < y.bytes; });
    if (ranked)
      for (const Guess &g : guesses)
        ranked->push_back(g.tile);
    LFVQTrial chosen{};
    bool any = false;
    *reached = false;
    for (size_t g = 0; g < guesses.size() && int(g) < narrow; g++) {
      const int *tile = guesses[g].tile;
      // lo fails, hi reaches (kLastRung + 1: nothing reached yet).
      int lo = kFirstRung - 1, hi = kLastRung + 1;
      int k = start ? start : guesses[g].rung;
      for (int stride = 1; hi - lo > 1;) {
        const LFVQTrial t = trial(mask, tile, k, 0);
        if (failed)
          return t;
        (t.psnr >= quality ? hi : lo) = k;
        if (hi > kLastRung) // step up by growing strides until a rung reaches it
          k = std::min(kLastRung, lo + stride), stride *= 2;
        else if (lo < kFirstRung)
          k = std::max(kFirstRung, hi - stride), stride *= 2;
        else
          k = (lo + hi) / 2;
        if (k <= lo || k >= hi)
          break;
      }
      LFVQTrial t;
      if (hi <= kLastRung) {
        t = trial(mask, tile, hi, 0);
        if (lo >= kFirstRung) { // halfway between the rungs, by size
          const LFVQTrial mid = trial(mask, tile, lo, (rungSize(lo) + rungSize(hi)) / 2);
          if (mid.psnr >= quality && mid.bytes < t.bytes)
            t = mid;
        }
        if (!*reached || t.bytes < chosen.bytes)
          chosen = t;
        *reached = true;
      } else if (!*reached) {
        t = trial(mask, tile, kLastRung, 0);
        if (!any || t.psnr > chosen.psnr)
          chosen = t;
      }
      any = true;
      if (failed)
        return t;
    }
    // Any trial made may be the best: the guesses are only guesses.
    for (const auto &[key, t] : done)
      if (t.mask == mask && t.psnr >= quality && (!*reached || t.bytes < chosen.bytes)) {
        chosen = t;
        *reached = true;
      }
    return chosen;
  }
};

LFVQGroup groupOf(const LFVQTrial &t) { return {t.mask, t.settings, t.psnr, t.bytes}; }

} // namespace

double lfVQTrainFraction(int64_t tiles, int codewords) {
  if (tiles <= 0)
    return 1.0;
  return std::min(1.0, double(LF_VQ_TRAIN_TILES_PER_CODEWORD) * codewords / double(tiles));
}

void lfVQAttributes(const LFVQSettings &s, int64_t tiles, double out[10]) {
  const double frac = s.train_frac > 0 ? s.train_frac : lfVQTrainFraction(tiles, s.codewords);
  const double list[10] = {LF_ATTR_TILE_SIZE,   double(s.tile[0]),  double(s.tile[1]),
                           double(s.tile[2]),   double(s.tile[3]),  LF_ATTR_CODEWORDS,
                           double(s.codewords), LF_ATTR_TRAIN_FRAC, frac,
                           LF_ATTR_END};
  std::copy(list, list + 10, out);
}

// lfRandom is the C library's rand(): its sequence starts again from seed 1.
void lfRestartSampling() { std::srand(1); }

int lfCompressFile(const char *in, const char *out, const LFVQGroup *groups, int count,
                   const double *write_attrs) {
  if (!ops)
    lfInit();
  const double end[] = {LF_ATTR_END};
  const double *write = write_attrs ? write_attrs : end;
  if (count == 1) {
    double attrs[10];
    lfVQAttributes(groups[0].settings, 0, attrs);
    lfRestartSampling();
    lfBegin(groups[0].mask, nullptr);
    lfReadFile(end, in);
    lfCompress(LF_METHOD_COMPRESS_VQ, attrs);
    lfWriteFile(write, out);
    return lfEndStatus();
  }
  if (const int status = lfLoadFile(in))
    return status;
  for (int g = 0; g < count; g++) {
    double attrs[10];
    lfVQAttributes(groups[g].settings, 0, attrs);
    lfRestartSampling();
    lfBegin(groups[g].mask, nullptr);
    lfCompress(LF_METHOD_COMPRESS_VQ, attrs);
    if (const int status = lfEndStatus())
      return status;
  }
  lfBegin(LF_ALL_SLABS, nullptr);
  lfWriteFile(write, out);
  return lfEndStatus();
}

int lfPlanVQ(const char *path, double quality, const LFVQPlanOptions *options, LFVQPlan *plan) {
  *plan = LFVQPlan{};
  LFContext *caller = lfDetachContext();
  const LFKeepGoing keep_going;
  Search search;
  search.path = path;
  search.options = options;
  int status = 0;
  lfInit();
  if (lfLoadFile(path) != 0) {
    status = 1;
  } else {
    for (int i = 0; i < LF_MAX_SLABS; i++) {
      const LFSlab *s = ops->cur_field->slab[i];
      if (!s || !s->shared || !s->samples)
        continue;
      const LFShared *sh = s->shared;
      if (sh->vq || (sh->bytes_per_sample != 3 && sh->bytes_per_sample != 4)) {
        lfError("%s: slab %d is not raw: only raw samples can be vector-quantised\n", path, i);
        status = 1;
        break;
      }
      search.slabs.push_back({i, {sh->nu, sh->nv, sh->ns, sh->nt}, sh->bytes_per_sample});
    }
    if (status == 0 && search.slabs.empty()) {
      lfError("%s: holds no slab to vector-quantise\n", path);
      status = 1;
    }
  }
  LFContext *raw = lfDetachContext();
  search.raw = raw;
  if (status == 0) {
    int all = 0;
    for (const SlabShape &s : search.slabs)
      all |= 1 << s.index;
    bool reached = false;
    std::vector<const int *> ranked;
    const LFVQTrial shared = search.best(all, quality, {}, 2, 0, &reached, &ranked);
    plan->group_count = 1;
    plan->groups[0] = groupOf(shared);
    plan->bytes = shared.bytes;
    plan->psnr = shared.psnr;
    plan->reached = reached;
    const bool per_slab = (!options || options->per_slab) && search.slabs.size() > 1;
    if (!search.failed && per_slab && !ranked.empty()) {
      // A codebook per slab, with the shape chosen for the field, starting from the rung
      // of the shared size scaled by the slab's share of the tiles.
      const std::vector<const int *> top{shared.settings.tile};
      const int64_t all_tiles = tilesOf(search.slabs, all, shared.settings.tile);
      LFVQPlan own{};
      own.reached = true;
      double sse = 0, count = 0;
      for (const SlabShape &s : search.slabs) {
        bool slab_reached = false;
        const double share =
            double(tilesOf(search.slabs, 1 << s.index, shared.settings.tile)) / double(all_tiles);
        const int start =
            std::clamp(int(std::lround(4 * std::log2(shared.settings.codewords * share))),
                       kFirstRung, kLastRung);
        const LFVQTrial t =
            search.best(1 << s.index, quality, top, 1, start, &slab_reached, nullptr);
        if (search.failed)
          break;
        own.groups[own.group_count++] = groupOf(t);
        own.bytes += t.bytes;
        own.reached = own.reached && slab_reached;
        const double n = double(s.n[0]) * s.n[1] * s.n[2] * s.n[3] * s.bps;
        sse += n * 255.0 * 255.0 / std::pow(10.0, t.psnr / 10);
        count += n;
      }
      own.psnr = psnrOf(sse, count);
      if (!search.failed && own.reached >= plan->reached && own.bytes < plan->bytes) {
        own.trials = 0;
        *plan = own;
      }
    }
    plan->trials = search.trials;
    if (search.failed)
      status = 1;
  }
  lfFreeContext(raw);
  lfRestoreContext(caller);
  return status;
}
