// Training a tree-structured codebook: best-first splitting, then Lloyd iterations over
// the leaves.
//
// The training vectors are kept as floats and physically reordered as nodes split, so
// every node's vectors are one contiguous run of rows. The split of a node depends only
// on its own rows, so splits are computed ahead of need in parallel batches (the
// children of the best few leaves) while the leaves are still taken strictly in order
// of their distortion gain; the result does not depend on the batch size.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "lf/base/thread_pool.h"
#include "lf/vq.h"
#include "lf/vq/codebook.h"

namespace {

constexpr int64_t kRowsPerChunk = 4096; // rows per partial sum: fixes the rounding order
constexpr int kPowerIterations = 2;     // principal direction of a node
constexpr int kSplitIterations = 6;     // 2-means passes of a split at most
constexpr int64_t kSampleRows = 8192;   // rows a large node's split is found on
// Errors are sums of squares of byte differences: rows that are not all equal have an
// error of at least 1/2; below this they are taken as equal (rounding of the sums).
constexpr double kNoSpread = 0.25;

struct Node {
  int64_t begin = 0, end = 0;  // rows of the node
  std::vector<float> centroid; // mean of the rows
  double dist = 0;             // squared error of the rows about the centroid
  // The node's split, once computed.
  bool splittable = false;
  int64_t mid = 0; // rows [begin, mid) go left, [mid, end) right
  std::vector<float> cl, cr;
  double dl = 0, dr = 0, gain = 0;
  int left = -1, right = -1; // children, once made
  bool kids_split = false;   // the children's own splits are computed
};

float dot(const float *a, const float *b, int n) { return lfVQDot(a, b, n); }

struct Trainer {
  int dim = 0;
  int64_t count = 0;
  std::vector<float> data; // count x dim
  std::vector<float> norm; // squared norm of each row
  unsigned seed = 1;
  std::vector<Node> nodes;
  const LFVQProgress *progress = nullptr;
  int64_t steps_total = 0;  // splits wanted plus the iterations' weight
  int64_t lloyd_weight = 0; // steps one Lloyd iteration counts for

  bool stopped() const { return progress && progress->stop && progress->stop(progress->user); }
  void report(int64_t done) {
    if (progress && progress->step)
      progress->step(done, steps_total, progress->user);
  }

  float *row(int64_t i) { return data.data() + i * dim; }

  // Sums f(row, acc) over rows b, b + stride, ... below e into `width` doubles, in
  // fixed chunks.
  template <class F>
  std::vector<double> reduce(int64_t b, int64_t e, int width, F f, int64_t stride = 1) {
    const int64_t n = (e - b + stride - 1) / stride;
    const int64_t chunks = (n + kRowsPerChunk - 1) / kRowsPerChunk;
    std::vector<double> part(size_t(chunks) * width, 0.0);
    lfRunChunks(chunks, lfVQThreadCount(), [&](int64_t c) {
      double *acc = part.data() + c * width;
      const int64_t lo = c * kRowsPerChunk, hi = std::min(n, lo + kRowsPerChunk);
      for (int64_t j = lo; j < hi; j++)
        f(b + j * stride, acc);
    });
    std::vector<double> total(width, 0.0);
    for (int64_t c = 0; c < chunks; c++)
      for (int k = 0; k < width; k++)
        total[k] += part[c * width + k];
    return total;
  }

  double distortion(int64_t b, int64_t e, const std::vector<float> &c) {
    return reduce(
        b, e, 1, [&](int64_t i, double *acc) { acc[0] += lfVQDistance(row(i), c.data(), dim); })[0];
  }

  // Mean of the rows b, b + stride, ... below e.
  std::vector<float> mean(int64_t b, int64_t e, int64_t stride = 1) {
    std::vector<double> s = reduce(
        b, e, dim,
        [&](int64_t i, double *acc) {
          const float *x = row(i);
          for (int k = 0; k < dim; k++)
            acc[k] += x[k];
        },
        stride);
    std::vector<float> m(dim);
    const double n = double((e - b + stride - 1) / stride);
    for (int k = 0; k < dim; k++)
      m[k] = float(s[k] / n);
    return m;
  }

  // Principal direction of the rows about mu by power iteration; false when the rows
  // show no spread along any direction tried.
  bool principal(int64_t b, int64_t e, const std::vector<float> &mu, std::vector<float> &v,
                 int64_t stride) {
    v.assign(dim, 0.0f);
    unsigned state = seed * 2654435761u + 12345u;
    for (int k = 0; k < dim; k++) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      v[k] = float(int(state % 2001) - 1000) / 1000.0f;
    }
    for (int it = 0; it < kPowerIterations; it++) {
      const float mu_v = dot(mu.data(), v.data(), dim);
      std::vector<double> s = reduce(
          b, e, dim,
          [&](int64_t i, double *acc) {
            const float *x = row(i);
            const float p = dot(x, v.data(), dim) - mu_v;
            for (int k = 0; k < dim; k++)
              acc[k] += double(p * (x[k] - mu[k]));
          },
          stride);
      double norm = 0;
      for (double d : s)
        norm += d * d;
      if (!(norm > 0))
        return false;
      norm = std::sqrt(norm);
      for (int k = 0; k < dim; k++)
        v[k] = float(s[k] / norm);
    }
    return true;
  }

  // Computes the split of node n: a 2-means refinement started from the hyperplane
  // through the mean across the principal direction, rows partitioned left | right.
  void split(int n) {
    Node &node = nodes[n];
    const int64_t b = node.begin, e = node.end, rows = e - b;
    node.splittable = false;
    if (rows < 2 || !(node.dist > kNoSpread))
      return;
    const std::vector<float> &mu = node.centroid;

    // Hyperplane x . w > thr sends x right.
    std::vector<float> w;
    float thr;
    // Large nodes find their split on an even subsample of their rows; one pass over
    // all rows then assigns them.
    // An odd stride keeps the subsample from following the tile layout.
    int64_t stride = std::max<int64_t>(1, rows / kSampleRows);
    if (stride > 1)
      stride |= 1;
    const std::vector<float> mu_sample = stride > 1 ? mean(b, e, stride) : mu;
    if (principal(b, e, mu_sample, w, stride)) {
      thr = dot(mu_sample.data(), w.data(), dim);
    } else {
      // No spread found along the direction: split between the first row and the row
      // farthest from it (they differ, since the distortion is not zero).
      int64_t far = b;
      float far_d = -1;
      for (int64_t i = b; i < e; i++) {
        float d = lfVQDistance(row(i), row(b), dim);
        if (d > far_d) {
          far_d = d;
          far = i;
        }
      }
      w.resize(dim);
      for (int k = 0; k < dim; k++)
        w[k] = row(far)[k] - row(b)[k];
      thr = (dot(row(far), row(far), dim) - dot(row(b), row(b), dim)) / 2;
    }

    // Each pass assigns the rows and sums, per side, the rows, their squared norms and
    // their number; the last pass's sums give the children's centroids and errors.
    std::vector<uint8_t> side(rows, 2);
    const int width = 2 * dim + 5; // sums left, right; norms left, right; counts; changes
    auto pass = [&](const std::vector<float> &pw, float pthr, int64_t pstride) {
      return reduce(
          b, e, width,
          [&](int64_t i, double *acc) {
            const float *x = row(i);
            const uint8_t r = dot(x, pw.data(), dim) > pthr;
            double *sum = acc + (r ? dim : 0);
            for (int k = 0; k < dim; k++)
              sum[k] += x[k];
            acc[2 * dim + r] += norm[i];
            acc[2 * dim + 2 + r] += 1;
            if (side[i - b] != r) {
              acc[2 * dim + 4] += 1;
              side[i - b] = r;
            }
          },
          pstride);
    };
    auto empty = [&](const std::vector<double> &s) {
      return s[2 * dim + 2] == 0 || s[2 * dim + 3] == 0;
    };
    // Moves the hyperplane to bisect the two centroids of a pass.
    auto bisect = [&](const std::vector<double> &s) {
      std::vector<float> cl(dim), cr(dim);
      for (int k = 0; k < dim; k++) {
        cl[k] = float(s[k] / s[2 * dim + 2]);
        cr[k] = float(s[dim + k] / s[2 * dim + 3]);
      }
      for (int k = 0; k < dim; k++)
        w[k] = cr[k] - cl[k];
      thr = (dot(cr.data(), cr.data(), dim) - dot(cl.data(), cl.data(), dim)) / 2;
    };
    std::vector<double> sums;
    std::vector<float> used_w = w;
    float used_thr = thr;
    for (int it = 0; it < kSplitIterations; it++) {
      std::vector<double> s = pass(w, thr, stride);
      if (empty(s) && it == 0 && stride > 1) {
        stride = 1; // the subsample did not separate: use all rows
        s = pass(w, thr, stride);
      }
      if (empty(s)) {
        if (it == 0)
          return; // the start does not separate the rows
        break;    // a refinement emptied a side: keep the previous split
      }
      sums = std::move(s);
      used_w = w;
      used_thr = thr;
      if (sums[2 * dim + 4] == 0)
        break;
      bisect(sums);
    }
    if (stride > 1) {
      bisect(sums);
      std::vector<double> s = pass(w, thr, 1);
      if (empty(s))
        s = pass(used_w, used_thr, 1);
      if (empty(s))
        return;
      sums = std::move(s);
    } else if (sums[2 * dim + 4] != 0 || used_w != w) {
      // The last pass emptied a side or ran out of iterations with moves: the sides
      // must match the hyperplane whose sums are kept.
      std::vector<double> s = pass(used_w, used_thr, 1);
      sums = std::move(s);
    }

    // Partition the rows: left ones first.
    int64_t i = b, j = e - 1;
    std::vector<float> tmp(dim);
    while (true) {
      while (i <= j && side[i - b] == 0)
        i++;
      while (i <= j && side[j - b] == 1)
        j--;
      if (i >= j)
        break;
      std::memcpy(tmp.data(), row(i), dim * sizeof(float));
      std::memcpy(row(i), row(j), dim * sizeof(float));
      std::memcpy(row(j), tmp.data(), dim * sizeof(float));
      std::swap(norm[i], norm[j]);
      std::swap(side[i - b], side[j - b]);
    }
    node.mid = i;
    const double nl = sums[2 * dim + 2], nr = sums[2 * dim + 3];
    if (node.mid == b || node.mid == e || int64_t(nl) != node.mid - b ||
        int64_t(nr) != e - node.mid)
      return;
    node.cl.resize(dim);
    node.cr.resize(dim);
    double sl2 = 0, sr2 = 0;
    for (int k = 0; k < dim; k++) {
      node.cl[k] = float(sums[k] / nl);
      node.cr[k] = float(sums[dim + k] / nr);
      sl2 += sums[k] * sums[k];
      sr2 += sums[dim + k] * sums[dim + k];
    }
    node.dl = std::max(0.0, sums[2 * dim] - sl2 / nl);
    node.dr = std::max(0.0, sums[2 * dim + 1] - sr2 / nr);
    node.gain = node.dist - node.dl - node.dr;
    node.splittable = true;
  }

  // Splits of several nodes: across the pool when there are enough of them, else one
  // after the other with each split's sums spread over the pool.
  void splitAll(const std::vector<int> &ids) {
    if (int64_t(ids.size()) >= lfVQThreadCount()) {
      lfRunChunks(int64_t(ids.size()), lfVQThreadCount(), [&](int64_t k) { split(ids[k]); });
    } else {
      for (int id : ids)
        split(id);
    }
  }

  // Makes the children of node n from its split.
  void makeKids(int n) {
    Node l, r;
    l.begin = nodes[n].begin;
    l.end = nodes[n].mid;
    l.centroid = std::move(nodes[n].cl);
    l.dist = nodes[n].dl;
    r.begin = nodes[n].mid;
    r.end = nodes[n].end;
    r.centroid = std::move(nodes[n].cr);
    r.dist = nodes[n].dr;
    nodes[n].cl.clear();
    nodes[n].cr.clear();
    nodes[n].left = int(nodes.size());
    nodes.push_back(std::move(l));
    nodes[n].right = int(nodes.size());
    nodes.push_back(std::move(r));
  }

  // Grows the tree by taking the best split until `wanted` leaves or none can split.
  void grow(int wanted) {
    nodes.clear();
    nodes.reserve(size_t(4) * wanted + 16);
    Node root;
    root.begin = 0;
    root.end = count;
    root.centroid = mean(0, count);
    root.dist = distortion(0, count, root.centroid);
    nodes.push_back(std::move(root));
    split(0);

    // Leaves that can split, best gain first (ties: the older node).
    auto better = [this](int a, int b) {
      if (nodes[a].gain != nodes[b].gain)
        return nodes[a].gain > nodes[b].gain;
      return a < b;
    };
    std::set<int, decltype(better)> frontier(better);
    if (nodes[0].splittable)
      frontier.insert(0);
    const int batch = std::max(8, 4 * lfVQThreadCount());
    taken.assign(size_t(4) * wanted + 16, 0);
    int leaves = 1;
    while (leaves < wanted && !frontier.empty() && !stopped()) {
      const int best = *frontier.begin();
      if (!nodes[best].kids_split) {
        std::vector<int> parents, kids;
        for (int id : frontier) {
          if (int(parents.size()) == batch)
            break;
          if (!nodes[id].kids_split)
            parents.push_back(id);
        }
        for (int p : parents) {
          makeKids(p);
          kids.push_back(nodes[p].left);
          kids.push_back(nodes[p].right);
          nodes[p].kids_split = true;
        }
        splitAll(kids);
        if (taken.size() < nodes.size())
          taken.resize(nodes.size() * 2, 0);
      }
      frontier.erase(frontier.begin());
      taken[best] = 1;
      leaves++;
      report(leaves - 1);
      for (int kid : {nodes[best].left, nodes[best].right})
        if (nodes[kid].splittable)
          frontier.insert(kid);
    }
  }

  std::vector<char> taken; // nodes split for real

  // The tree of the nodes that were split for real, numbered depth-first (children after
  // their parent), leaves numbered as codewords in the same order.
  LFVQTree *build() {
    LFVQTree *tree = new LFVQTree;
    tree->dim = dim;
    struct Link {
      int parent, which; // the new parent's number and which child this is
    };
    std::vector<int> todo{0};
    std::vector<Link> todo_link{{-1, 0}};
    while (!todo.empty()) {
      const int n = todo.back();
      const Link link = todo_link.back();
      todo.pop_back();
      todo_link.pop_back();
      const int id = int(tree->left.size());
      if (link.parent >= 0)
        (link.which ? tree->right : tree->left)[link.parent] = id;
      tree->left.push_back(-1);
      tree->right.push_back(-1);
      tree->centroid.insert(tree->centroid.end(), nodes[n].centroid.begin(),
                            nodes[n].centroid.end());
      if (n < int(taken.size()) && taken[n]) {
        tree->word.push_back(-1);
        todo.push_back(nodes[n].right);
        todo_link.push_back({id, 1});
        todo.push_back(nodes[n].left);
        todo_link.push_back({id, 0});
      } else {
        tree->word.push_back(tiles++);
      }
    }
    return tree;
  }

  int tiles = 0; // leaves of the built tree

  // Lloyd iterations: assign every row to its leaf by the tree search, move each leaf
  // to the mean of its rows, and inner nodes to the mean of their subtree.
  void lloyd(LFVQTree &tree, int iterations, int beam) {
    const int node_cnt = int(tree.left.size());
    std::vector<int32_t> leaf_node(tiles);
    for (int n = 0; n < node_cnt; n++)
      if (tree.word[n] >= 0)
        leaf_node[tree.word[n]] = n;
    std::vector<int32_t> assign(count);
    for (int it = 0; it < iterations && !stopped(); it++) {
      const int64_t chunks = (count + kRowsPerChunk - 1) / kRowsPerChunk;
      lfRunChunks(chunks, lfVQThreadCount(), [&](int64_t c) {
        const int64_t lo = c * kRowsPerChunk, hi = std::min(count, lo + kRowsPerChunk);
        for (int64_t i = lo; i < hi; i++)
          assign[i] = lfVQTreeSearch(tree, row(i), beam);
      });
      // Sums per leaf; each chunk owns a range of codewords and adds its rows in row
      // order, so the sums do not depend on the chunking.
      std::vector<double> sum(size_t(tiles) * dim, 0.0);
      std::vector<int64_t> cnt(tiles, 0);
      const int64_t word_chunks = std::min<int64_t>(tiles, 64);
      lfRunChunks(word_chunks, lfVQThreadCount(), [&](int64_t c) {
        const int lo = int(c * tiles / word_chunks), hi = int((c + 1) * tiles / word_chunks);
        for (int64_t i = 0; i < count; i++) {
          const int a = assign[i];
          if (a < lo || a >= hi)
            continue;
          const float *x = row(i);
          double *s = sum.data() + size_t(a) * dim;
          for (int k = 0; k < dim; k++)
            s[k] += x[k];
          cnt[a]++;
        }
      });
      std::vector<double> node_cnt_w(node_cnt, 0.0);
      for (int n = node_cnt - 1; n >= 0; n--) {
        float *c = tree.centroid.data() + size_t(n) * dim;
        if (tree.word[n] >= 0) {
          const int wd = tree.word[n];
          node_cnt_w[n] = double(cnt[wd]);
          if (cnt[wd] > 0)
            for (int k = 0; k < dim; k++)
              c[k] = float(sum[size_t(wd) * dim + k] / double(cnt[wd]));
        } else {
          const int l = tree.left[n], r = tree.right[n];
          const double wl = node_cnt_w[l], wr = node_cnt_w[r];
          node_cnt_w[n] = wl + wr;
          if (wl + wr > 0) {
            const float *a = tree.centroid.data() + size_t(l) * dim;
            const float *b = tree.centroid.data() + size_t(r) * dim;
            for (int k = 0; k < dim; k++)
              c[k] = float((wl * a[k] + wr * b[k]) / (wl + wr));
          }
        }
      }
      report(steps_total - (iterations - 1 - it) * lloyd_weight);
    }
  }
};

} // namespace

void *lfVQTrain(const uint8_t *sample, size_t sample_bytes, int one, int wanted, int codeword_bytes,
                int *tiles_out) {
  return lfVQTrainReporting(sample, sample_bytes, one, wanted, codeword_bytes, tiles_out, nullptr);
}

void *lfVQTrainReporting(const uint8_t *sample, size_t sample_bytes, int, int wanted,
                         int codeword_bytes, int *tiles_out, const LFVQProgress *progress) {
  *tiles_out = 0;
  if (!sample || codeword_bytes < 1 || wanted < 1 || wanted > 65536)
    return nullptr;
  const int64_t count = int64_t(sample_bytes / size_t(codeword_bytes));
  if (count < 1)
    return nullptr;
  const LFVQOptions opt = lfVQGetOptions();
  Trainer t;
  t.dim = codeword_bytes;
  t.count = count;
  t.seed = opt.seed;
  t.data.resize(size_t(count) * codeword_bytes);
  const int64_t chunks = (count + kRowsPerChunk - 1) / kRowsPerChunk;
  lfRunChunks(chunks, lfVQThreadCount(), [&](int64_t c) {
    const int64_t lo = c * kRowsPerChunk * codeword_bytes;
    const int64_t hi =
        std::min<int64_t>(count * codeword_bytes, lo + kRowsPerChunk * codeword_bytes);
    for (int64_t i = lo; i < hi; i++)
      t.data[i] = sample[i];
  });
  t.norm.resize(count);
  lfRunChunks(chunks, lfVQThreadCount(), [&](int64_t c) {
    const int64_t hi = std::min(count, (c + 1) * kRowsPerChunk);
    for (int64_t i = c * kRowsPerChunk; i < hi; i++)
      t.norm[i] = dot(t.row(i), t.row(i), codeword_bytes);
  });
  const int iterations = std::max(0, opt.lloyd_iterations);
  t.progress = progress;
  t.lloyd_weight = std::max<int64_t>(1, (wanted - 1) / 8);
  t.steps_total = (wanted - 1) + iterations * t.lloyd_weight;
  t.grow(wanted);
  t.report(wanted - 1); // also when the tree could not grow as far as wanted
  LFVQTree *tree = t.build();
  t.lloyd(*tree, iterations, opt.beam);

  // Codewords are the leaf centroids rounded to bytes; the leaves then sit exactly on
  // their codewords so that searches measure the true error.
  tree->words.resize(size_t(t.tiles) * t.dim);
  for (size_t n = 0; n < tree->word.size(); n++) {
    if (tree->word[n] < 0)
      continue;
    float *c = tree->centroid.data() + n * t.dim;
    uint8_t *w = tree->words.data() + size_t(tree->word[n]) * t.dim;
    for (int k = 0; k < t.dim; k++) {
      const float v = std::round(std::clamp(c[k], 0.0f, 255.0f));
      w[k] = uint8_t(v);
      c[k] = v;
    }
  }
  *tiles_out = t.tiles;
  return tree;
}
