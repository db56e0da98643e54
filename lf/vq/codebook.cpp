// Codebook objects: tree and linear codebooks, their conversions and the nearest-
// codeword searches; the library's options.
#include "lf/vq/codebook.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lf/base/thread_pool.h"
#include "lf/vq.h"

namespace {

// Holds the process-wide options and works on codebooks passed as untyped pointers, whose leading
// magic number tells a tree from a linear book. Conversions, accessors and free functions go
// through the two checked casts first, so null or the wrong kind yields null, zero or no action.
// The searches take float vectors and return a codeword number.
LFVQOptions options;

} // namespace

LFVQTree *lfVQAsTree(void *codebook) {
  // Reading the magic through a uint32_t pointer works because it is the first member of both
  // codebook structs; it must stay first.
  if (!codebook || *static_cast<uint32_t *>(codebook) != LF_VQ_TREE_MAGIC)
    return nullptr;
  return static_cast<LFVQTree *>(codebook);
}

LFVQLinear *lfVQAsLinear(void *codebook) {
  if (!codebook || *static_cast<uint32_t *>(codebook) != LF_VQ_LINEAR_MAGIC)
    return nullptr;
  return static_cast<LFVQLinear *>(codebook);
}

// Goes down one level per round. Leaves compete for the best match at once, while inner nodes
// queue for the next round, so the search ends when no inner node is left. A beam of 1 is a greedy
// descent and can miss the nearest leaf.
int lfVQTreeSearch(const LFVQTree &tree, const float *x, int beam, float *dist) {
  const int dim = tree.dim;
  beam = std::max(beam, 1);
  struct Cand {
    float d;
    int node;
  };
  // Small fixed buffers: the beam never holds more than 2 x beam candidates.
  Cand stack_buf[2][64];
  std::vector<Cand> heap_buf[2];
  Cand *cur = stack_buf[0], *next = stack_buf[1];
  // Up to beam nodes each add two children: a beam of 32 just fits the 64 stack slots, while 33
  // needs 66 and goes to the heap.
  if (2 * beam > 64) {
    heap_buf[0].resize(2 * beam);
    heap_buf[1].resize(2 * beam);
    cur = heap_buf[0].data();
    next = heap_buf[1].data();
  }
  int cur_n = 1;
  cur[0] = {0.0f, 0};
  float best_d = std::numeric_limits<float>::infinity();
  int best = 0;
  // A root that is itself a leaf has no children to score, so it is measured here; the loop then
  // skips it.
  if (tree.left[0] < 0) {
    best_d = lfVQDistance(x, tree.centroid.data(), dim);
    best = tree.word[0];
  }
  while (cur_n > 0) {
    int next_n = 0;
    for (int i = 0; i < cur_n; i++) {
      const int n = cur[i].node;
      if (tree.left[n] < 0)
        continue;
      for (int c : {tree.left[n], tree.right[n]}) {
        float d = lfVQDistance(x, tree.centroid.data() + size_t(c) * dim, dim);
        if (tree.left[c] < 0) {
          // Equal distances go to the lower codeword number, so the answer does not depend on the
          // order of visits.
          if (d < best_d || (d == best_d && tree.word[c] < best)) {
            best_d = d;
            best = tree.word[c];
          }
        } else {
          next[next_n++] = {d, c};
        }
      }
    }
    if (next_n > beam) {
      std::partial_sort(next, next + beam, next + next_n, [](const Cand &a, const Cand &b) {
        return a.d < b.d || (a.d == b.d && a.node < b.node);
      });
      next_n = beam;
    }
    std::swap(cur, next);
    cur_n = next_n;
  }
  if (dist)
    *dist = best_d;
  return best;
}

int lfVQFullSearch(const float *words, int count, int dim, const float *x, float *dist) {
  float best_d = std::numeric_limits<float>::infinity();
  int best = 0;
  for (int k = 0; k < count; k++) {
    float d = lfVQDistance(x, words + size_t(k) * dim, dim);
    // The strict comparison keeps the lowest index among equally near codewords.
    if (d < best_d) {
      best_d = d;
      best = k;
    }
  }
  if (dist)
    *dist = best_d;
  return best;
}

void *lfVQTreeToLinear(void *tree) {
  LFVQTree *t = lfVQAsTree(tree);
  if (!t)
    return nullptr;
  LFVQLinear *linear = new LFVQLinear;
  linear->dim = t->dim;
  linear->tiles = t->tiles();
  // Uses malloc because lfVQFreeLinear releases the words with free; asking for at least one byte
  // avoids a zero-size request.
  linear->words = static_cast<uint8_t *>(std::malloc(std::max<size_t>(t->words.size(), 1)));
  if (!t->words.empty())
    std::memcpy(linear->words, t->words.data(), t->words.size());
  return linear;
}

void lfVQFreeTree(void *tree) { delete lfVQAsTree(tree); }

uint8_t *lfVQTakeCodewords(void *linear) {
  LFVQLinear *l = lfVQAsLinear(linear);
  if (!l)
    return nullptr;
  uint8_t *words = l->words;
  // Deleting the struct leaves the words alone, as it has no destructor; the caller now owns them
  // and must release them with free.
  delete l;
  return words;
}

void lfVQFreeLinear(void *linear) {
  LFVQLinear *l = lfVQAsLinear(linear);
  if (!l)
    return;
  std::free(l->words);
  delete l;
}

int lfVQCodebookTiles(const void *codebook) {
  void *cb = const_cast<void *>(codebook);
  if (const LFVQTree *t = lfVQAsTree(cb))
    return t->tiles();
  if (const LFVQLinear *l = lfVQAsLinear(cb))
    return l->tiles;
  return 0;
}

int lfVQCodebookBytes(const void *codebook) {
  void *cb = const_cast<void *>(codebook);
  if (const LFVQTree *t = lfVQAsTree(cb))
    return t->dim;
  if (const LFVQLinear *l = lfVQAsLinear(cb))
    return l->dim;
  return 0;
}

const uint8_t *lfVQCodewords(const void *codebook) {
  void *cb = const_cast<void *>(codebook);
  if (const LFVQTree *t = lfVQAsTree(cb))
    return t->words.data();
  if (const LFVQLinear *l = lfVQAsLinear(cb))
    return l->words;
  return nullptr;
}

LFVQOptions lfVQGetOptions() { return options; }

void lfVQSetOptions(const LFVQOptions &o) {
  options = o;
  // Only the stored copy is clamped. Thread counts of zero or less stay as given, since
  // lfVQThreadCount reads them as the library's default.
  if (options.beam < 1)
    options.beam = 1;
  if (options.lloyd_iterations < 0)
    options.lloyd_iterations = 0;
}

int lfVQThreadCount() {
  return options.threads > 0 ? std::min(options.threads, LF_MAX_RENDER_THREADS) : lfRenderThreads();
}
