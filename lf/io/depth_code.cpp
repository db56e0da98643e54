// The packed depth code: prediction of each view by moving its references' samples by
// their disparities, runs of samples the prediction gets right, and the events between.
#include "lf/io/depth_code.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lf/depth_record.h"

namespace {

constexpr int32_t kVoid = -1; // a void sample, or one no reference lands on
constexpr int64_t kOne = LF_DEPTH_WARP_ONE;
// Two neighbouring samples of a reference that land less than this many samples apart lie
// on one surface: the samples between them are interpolated. (Measured on the samples'
// exact depth: 3 leaves fewer holes than 2, 4 joins across too many edges.)
constexpr int64_t kReach = 3;

// A reference of a view: the view, the axis it lies along (0: u, moves along s; 1: v,
// moves along t) and the UV steps from it to the view.
struct Reference {
  int view, axis, steps;
};

struct Plan {
  int view;
  Reference refs[4];
  int ref_cnt;
};

// The views in coding order with their references (the groups above).
std::vector<Plan> codingOrder(int nu, int nv) {
  std::vector<Plan> order;
  auto at = [&](int u, int v) { return u >= 0 && u < nu && v >= 0 && v < nv ? u * nv + v : -1; };
  auto add = [&](int u, int v, std::initializer_list<Reference> refs) {
    Plan p{at(u, v), {}, 0};
    for (const Reference &r : refs)
      if (r.view >= 0)
        p.refs[p.ref_cnt++] = r;
    order.push_back(p);
  };
  for (int u = 0; u < nu; u += 2)
    for (int v = 0; v < nv; v += 2)
      add(u, v, {{at(u - 2, v), 0, 2}, {at(u, v - 2), 1, 2}});
  for (int u = 1; u < nu; u += 2)
    for (int v = 0; v < nv; v += 2)
      add(u, v, {{at(u - 1, v), 0, 1}, {at(u + 1, v), 0, -1}});
  for (int u = 0; u < nu; u += 2)
    for (int v = 1; v < nv; v += 2)
      add(u, v, {{at(u, v - 1), 1, 1}, {at(u, v + 1), 1, -1}});
  for (int u = 1; u < nu; u += 2)
    for (int v = 1; v < nv; v += 2)
      add(u, v,
          {{at(u - 1, v), 0, 1},
           {at(u + 1, v), 0, -1},
           {at(u, v - 1), 1, 1},
           {at(u, v + 1), 1, -1}});
  return order;
}

int64_t floorDiv(int64_t a, int64_t b) { // b > 0
  int64_t q = a / b;
  if (a % b != 0 && a < 0)
    q--;
  return q;
}

// The depth being built, read as values with void samples as kVoid.
struct Classes {
  const LFDepth *d;
  const LFDepthCodeParams *p;
  int32_t at(size_t i) const {
    if (p->confidence && d->confidence[i] == 0 && d->disparity[i] == p->void_value)
      return kVoid;
    return d->disparity[i];
  }
  uint8_t conf(size_t i) const { return p->confidence ? d->confidence[i] : 0; }
};

struct Prediction {
  std::vector<int32_t> value; // kVoid where nothing lands
  std::vector<uint8_t> conf;
  std::vector<int32_t> scratch; // a reference's values, for warp
  std::vector<uint8_t> joined;  // per line, for warp
  void clear() { std::fill(value.begin(), value.end(), kVoid); }
  void land(size_t at, int32_t v, uint8_t c) {
    if (value[at] == kVoid || v < value[at]) {
      value[at] = v;
      conf[at] = c;
    }
  }
};

// Lands the samples of reference view `ref` on the prediction of the view `steps` UV
// steps from it along `axis`. `scratch` holds S values.
void warp(const Classes &cls, const LFDepthCodeParams &p, const Reference &ref, Prediction *pr,
          std::vector<int32_t> *scratch, std::vector<uint8_t> *joined_before) {
  const int len = ref.axis == 0 ? p.ns : p.nt, lines = ref.axis == 0 ? p.nt : p.ns;
  const int64_t *w = ref.axis == 0 ? p.warp_s : p.warp_t;
  const size_t S = size_t(p.ns) * size_t(p.nt), base = size_t(ref.view) * S;
  int32_t *value = scratch->data();
  const uint16_t *d = cls.d->disparity + base;
  if (cls.p->confidence) { // written without branches, so that it runs a vector at a time
    const uint8_t *c = cls.d->confidence + base;
    const int32_t none = cls.p->void_value;
    for (size_t i = 0; i < S; i++) {
      const int32_t x = d[i];
      value[i] = ((c[i] == 0) & (x == none)) ? kVoid : x;
    }
  } else {
    for (size_t i = 0; i < S; i++)
      value[i] = d[i];
  }
  const uint8_t *conf = cls.p->confidence ? cls.d->confidence + base : nullptr;
  auto confAt = [&](size_t i) { return conf ? conf[i] : uint8_t(0); };
  // Along s the lines are the columns: walked a row at a time, each column keeping its
  // own state, so that memory is read in order.
  auto index = [&](int line, int k) {
    return ref.axis == 0 ? size_t(k) * p.nt + line : size_t(line) * p.nt + k;
  };
  const int64_t reach = kReach * kOne, steps = ref.steps;
  auto step = [&](int line, int k, uint8_t &joined_prev) __attribute__((always_inline)) {
    const size_t ia = index(line, k);
    const int32_t a = value[ia];
    if (a == kVoid) {
      joined_prev = 0;
      return;
    }
    const int64_t xa = int64_t(k) * kOne + steps * (w[0] + w[1] * a);
    bool joined = false;
    if (k + 1 < len) {
      const size_t ib = index(line, k + 1);
      const int32_t b = value[ib];
      const int64_t xb = b == kVoid ? 0 : int64_t(k + 1) * kOne + steps * (w[0] + w[1] * b);
      if (b != kVoid && xb - xa > -reach && xb - xa < reach) {
        joined = true;
        // From the nearer end in s or t to the farther, values interpolated.
        int32_t v0 = a, v1 = b;
        int64_t x0 = xa, x1 = xb;
        uint8_t c0 = confAt(ia), c1 = confAt(ib);
        if (x1 < x0) {
          std::swap(v0, v1);
          std::swap(x0, x1);
          std::swap(c0, c1);
        }
        const int64_t lo = std::max<int64_t>(0, (x0 + kOne - 1) >> 16);
        const int64_t hi = std::min<int64_t>(len - 1, x1 >> 16);
        const int64_t den = x1 - x0;
        for (int64_t x = lo; x <= hi; x++) {
          const int64_t off = x * kOne - x0;
          const int32_t v = v0 == v1 || den == 0
                                ? v0
                                : v0 + int32_t(floorDiv(2 * (v1 - v0) * off + den, 2 * den));
          pr->land(index(line, int(x)), v, 2 * off < den ? c0 : c1);
        }
      }
    }
    if (!joined && !joined_prev) { // alone: lands on the nearest sample
      const int64_t x = (xa + kOne / 2) >> 16;
      if (x >= 0 && x < len)
        pr->land(index(line, int(x)), a, confAt(ia));
    }
    joined_prev = joined;
  };
  joined_before->assign(size_t(lines), 0);
  uint8_t *jb = joined_before->data();
  if (ref.axis == 0) {
    for (int k = 0; k < len; k++)
      for (int line = 0; line < lines; line++)
        step(line, k, jb[line]);
  } else {
    for (int line = 0; line < lines; line++)
      for (int k = 0; k < len; k++)
        step(line, k, jb[line]);
  }
}

uint32_t zigzag(int32_t v) { return v < 0 ? uint32_t(-int64_t(v)) * 2 - 1 : uint32_t(v) * 2; }
int32_t unzigzag(uint32_t z) { return z & 1 ? -int32_t((z + 1) / 2) : int32_t(z / 2); }

void putNumber(std::vector<uint8_t> &out, uint64_t x) {
  while (x >= 128) {
    out.push_back(uint8_t(x | 128));
    x >>= 7;
  }
  out.push_back(uint8_t(x));
}

// Run numbers are at most kChunk; a number of kChunk is followed by another number rather
// than by an event, so a long run takes at least two bytes per kChunk samples and no code
// covers more than about 512 samples per byte.
constexpr uint64_t kChunk = 1023;

void putRun(std::vector<uint8_t> &out, uint64_t run) {
  for (; run >= kChunk; run -= kChunk)
    putNumber(out, kChunk);
  putNumber(out, run);
}

// A reader of one stream; every read fails once it has failed.
struct Stream {
  const uint8_t *at, *end;
  bool ok = true;
  bool byte(uint8_t *b) {
    if (!ok || at == end)
      return ok = false;
    *b = *at++;
    return true;
  }
  bool number(uint64_t *x) {
    *x = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b;
      if (!byte(&b))
        return false;
      *x |= uint64_t(b & 127) << shift;
      if (!(b & 128))
        return true;
    }
    return ok = false;
  }
};

// The base of a sample predicted void: the value before it in t, else before it in s,
// else the last value of the view, else 0; with its confidence.
struct IntraBase {
  int32_t last = 0;
  uint8_t last_conf = 0;
  void base(const std::vector<int32_t> &cur, const std::vector<uint8_t> &conf, int nt, size_t i,
            int32_t *v, uint8_t *c) const {
    const bool has_left = i % size_t(nt) != 0 && cur[i - 1] != kVoid;
    const bool has_up = i >= size_t(nt) && cur[i - nt] != kVoid;
    const size_t from = has_left ? i - 1 : i - nt;
    *v = has_left || has_up ? cur[from] : last;
    *c = has_left || has_up ? conf[from] : last_conf;
  }
};

// Predicts view `plan` from its references in `rec`.
void predict(const LFDepth *rec, const LFDepthCodeParams &p, const Plan &plan, Prediction *pr) {
  pr->clear();
  const Classes cls{rec, &p};
  for (int r = 0; r < plan.ref_cnt; r++)
    warp(cls, p, plan.refs[r], pr, &pr->scratch, &pr->joined);
}

void store(LFDepth *d, const LFDepthCodeParams &p, size_t at, int32_t v, uint8_t c) {
  d->disparity[at] = uint16_t(v == kVoid ? p.void_value : v);
  if (p.confidence)
    d->confidence[at] = v == kVoid ? 0 : c;
}

int64_t viewSize(const LFDepthCodeParams &p) { return int64_t(p.ns) * p.nt; }

} // namespace

LFDepth *lfEncodeDepthCode(const LFDepth *depth, const LFDepthCodeParams &p,
                           const LFDepthCodeOptions &options, std::vector<uint8_t> *out) {
  LFDepth *rec = lfNewDepth(p.nu, p.nv, p.ns, p.nt, p.confidence);
  if (!rec)
    return nullptr;
  rec->scale = depth->scale;
  rec->offset = depth->offset;
  const size_t S = size_t(viewSize(p));
  const int step = 2 * options.tolerance + 1;
  const Classes src{depth, &p};
  std::vector<uint8_t> runs, values, confs;
  try {
    Prediction pr{std::vector<int32_t>(S), std::vector<uint8_t>(S), std::vector<int32_t>(S), {}};
    std::vector<int32_t> cur(S);
    std::vector<uint8_t> cur_conf(S);
    for (const Plan &plan : codingOrder(p.nu, p.nv)) {
      predict(rec, p, plan, &pr);
      const size_t base = size_t(plan.view) * S;
      // Whether the depth has a sample of the other kind than `v` beside sample i.
      auto besideOther = [&](size_t i, bool is_void) {
        const size_t s = i / size_t(p.nt), t = i % size_t(p.nt);
        const size_t around[4][2] = {{s - 1, t}, {s + 1, t}, {s, t - 1}, {s, t + 1}};
        for (const auto &n : around)
          if (n[0] < size_t(p.ns) && n[1] < size_t(p.nt) &&
              (src.at(base + n[0] * p.nt + n[1]) == kVoid) != is_void)
            return true;
        return false;
      };
      IntraBase intra;
      uint64_t run = 0;
      for (size_t i = 0; i < S; i++) {
        const int32_t truth = src.at(base + i);
        const uint8_t truth_conf = src.conf(base + i);
        int32_t v = pr.value[i];
        uint8_t c = pr.conf[i];
        bool event = false;
        int32_t residual = 0, change = 0;
        if (truth == kVoid) {
          event = v != kVoid && !(options.silhouettes && besideOther(i, true));
          if (event)
            v = kVoid;
        } else if (v == kVoid && options.silhouettes && besideOther(i, false)) {
          // stays void: the silhouette moves by a sample
        } else {
          int32_t base_v;
          uint8_t base_c;
          if (v != kVoid) {
            base_v = v, base_c = c;
          } else {
            intra.base(cur, cur_conf, p.nt, i, &base_v, &base_c);
          }
          const int32_t r = truth - base_v;
          residual = r >= 0 ? (r + options.tolerance) / step : -((-r + options.tolerance) / step);
          int32_t value = base_v + residual * step;
          if (value < 0 || value > 65535) // the nearest multiple lies outside: take the exact one
            residual = r / step, value = base_v + residual * step;
          change = p.confidence ? int32_t(truth_conf) - base_c : 0;
          event = v == kVoid || residual != 0 || change != 0;
          v = value, c = uint8_t(base_c + change);
        }
        cur[i] = v;
        cur_conf[i] = c;
        if (v != kVoid)
          intra.last = v, intra.last_conf = c;
        store(rec, p, base + i, v, c);
        if (!event) {
          run++;
          continue;
        }
        putRun(runs, run);
        run = 0;
        if (v == kVoid) {
          values.push_back(0);
          continue;
        }
        const uint32_t z = zigzag(residual);
        if (z < 254) {
          values.push_back(uint8_t(z + 1));
        } else {
          values.push_back(255);
          putNumber(values, z - 254);
        }
        if (p.confidence) {
          const uint32_t zc = zigzag(change);
          if (zc < 255) {
            confs.push_back(uint8_t(zc));
          } else {
            confs.push_back(255);
            confs.push_back(uint8_t(zc - 255));
          }
        }
      }
      putRun(runs, run);
    }
    out->clear();
    for (const std::vector<uint8_t> *stream : {&runs, &values, &confs}) {
      const uint64_t n = stream->size();
      for (int k = 0; k < 8; k++)
        out->push_back(uint8_t(n >> (8 * k)));
    }
    for (const std::vector<uint8_t> *stream : {&runs, &values, &confs})
      out->insert(out->end(), stream->begin(), stream->end());
  } catch (const std::bad_alloc &) {
    lfFreeDepth(rec);
    return nullptr;
  }
  return rec;
}

const char *lfDecodeDepthCode(const uint8_t *code, int64_t size, const LFDepthCodeParams &p,
                              LFDepth *out) {
  if (size < 24)
    return "it is shorter than its stream sizes";
  uint64_t sizes[3];
  for (int s = 0; s < 3; s++) {
    sizes[s] = 0;
    for (int k = 0; k < 8; k++)
      sizes[s] |= uint64_t(code[8 * s + k]) << (8 * k);
  }
  const uint64_t room = uint64_t(size - 24);
  if (sizes[0] > room || sizes[1] > room - sizes[0] || sizes[2] != room - sizes[0] - sizes[1])
    return "its stream sizes do not add up to its size";
  Stream runs{code + 24, code + 24 + sizes[0]};
  Stream values{runs.end, runs.end + sizes[1]};
  Stream confs{values.end, values.end + sizes[2]};
  const size_t S = size_t(viewSize(p));
  try {
    Prediction pr{std::vector<int32_t>(S), std::vector<uint8_t>(S), std::vector<int32_t>(S), {}};
    std::vector<int32_t> cur(S);
    std::vector<uint8_t> cur_conf(S);
    for (const Plan &plan : codingOrder(p.nu, p.nv)) {
      predict(out, p, plan, &pr);
      const size_t base = size_t(plan.view) * S;
      IntraBase intra;
      size_t i = 0;
      for (;;) {
        uint64_t run;
        if (!runs.number(&run) || run > kChunk || run > S - i)
          return "a run of samples ends past its view";
        for (const size_t end = i + run; i < end; i++) {
          cur[i] = pr.value[i];
          cur_conf[i] = pr.conf[i];
          if (cur[i] != kVoid)
            intra.last = cur[i], intra.last_conf = cur_conf[i];
          store(out, p, base + i, cur[i], cur_conf[i]);
        }
        if (run == kChunk)
          continue;
        if (i == S)
          break;
        uint8_t kind;
        if (!values.byte(&kind))
          return "its values end early";
        int32_t v = kVoid;
        uint8_t c = 0;
        if (kind != 0) {
          uint64_t z = kind - 1;
          if (kind == 255) {
            if (!values.number(&z) || z > (uint64_t(1) << 20))
              return "a value's residual is damaged";
            z += 254;
          }
          int32_t base_v;
          uint8_t base_c;
          if (pr.value[i] != kVoid)
            base_v = pr.value[i], base_c = pr.conf[i];
          else
            intra.base(cur, cur_conf, p.nt, i, &base_v, &base_c);
          const int64_t value = base_v + int64_t(unzigzag(uint32_t(z))) * p.step;
          if (value < 0 || value > 65535)
            return "a value lies outside 0..65535";
          v = int32_t(value);
          c = base_c;
          if (p.confidence) {
            uint8_t b, more = 0;
            if (!confs.byte(&b) || (b == 255 && !confs.byte(&more)))
              return "its confidences end early";
            const int32_t conf = base_c + unzigzag(uint32_t(b) + more);
            if (conf < 0 || conf > 255)
              return "a confidence lies outside 0..255";
            c = uint8_t(conf);
          }
        }
        cur[i] = v;
        cur_conf[i] = c;
        if (v != kVoid)
          intra.last = v, intra.last_conf = c;
        store(out, p, base + i, v, c);
        i++;
      }
    }
  } catch (const std::bad_alloc &) {
    return "there is not enough memory to decode it";
  }
  if (runs.at != runs.end || values.at != values.end || confs.at != confs.end)
    return "bytes are left over after its last view";
  return nullptr;
}
