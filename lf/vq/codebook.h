// Codebook objects of the vector-quantisation library and the searches over them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

constexpr uint32_t LF_VQ_TREE_MAGIC = 0x54515654;   // "TVQT"
constexpr uint32_t LF_VQ_LINEAR_MAGIC = 0x4C515654; // "TVQL"

// A tree codebook. Node 0 is the root; a node is a leaf when left[n] < 0. Children
// always have larger numbers than their parent. Leaf centroids equal their codewords.
struct LFVQTree {
  uint32_t magic = LF_VQ_TREE_MAGIC;
  int dim = 0;                 // bytes per codeword
  std::vector<float> centroid; // nodes x dim
  std::vector<int32_t> left, right;
  std::vector<int32_t> word;  // node -> codeword number, -1 for inner nodes
  std::vector<uint8_t> words; // codewords x dim
  int tiles() const { return dim ? int(words.size() / dim) : 0; }
};

struct LFVQLinear {
  uint32_t magic = LF_VQ_LINEAR_MAGIC;
  int dim = 0;
  int tiles = 0;
  uint8_t *words = nullptr; // malloc'd, tiles x dim
};

LFVQTree *lfVQAsTree(void *codebook);
LFVQLinear *lfVQAsLinear(void *codebook);

// Threads the trainer and the encoder work on: LFVQOptions::threads, or the library's
// count (lfRenderThreads) when that is 0. Chunks of their work go to lfRunChunks.
int lfVQThreadCount();

// Eight float lanes; GCC and Clang lower this to the vector unit of the target.
typedef float LFVQLanes __attribute__((vector_size(32)));

inline float lfVQLaneSum(const LFVQLanes &a) {
  return ((a[0] + a[4]) + (a[1] + a[5])) + ((a[2] + a[6]) + (a[3] + a[7]));
}

// Squared distance between two float vectors of n elements.
inline float lfVQDistance(const float *a, const float *b, int n) {
  LFVQLanes acc = {0, 0, 0, 0, 0, 0, 0, 0};
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    LFVQLanes x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    LFVQLanes d = x - y;
    acc += d * d;
  }
  float sum = lfVQLaneSum(acc);
  for (; i < n; i++) {
    float d = a[i] - b[i];
    sum += d * d;
  }
  return sum;
}

// Dot product of two float vectors of n elements.
inline float lfVQDot(const float *a, const float *b, int n) {
  LFVQLanes acc = {0, 0, 0, 0, 0, 0, 0, 0};
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    LFVQLanes x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    acc += x * y;
  }
  float sum = lfVQLaneSum(acc);
  for (; i < n; i++)
    sum += a[i] * b[i];
  return sum;
}

// Nearest leaf by beam search: at each level the `beam` nodes nearest to x are expanded.
// Returns the codeword number; *dist gets its squared distance when not null.
int lfVQTreeSearch(const LFVQTree &tree, const float *x, int beam, float *dist = nullptr);
// Nearest codeword by exhaustive search over float codewords (count x dim).
int lfVQFullSearch(const float *words, int count, int dim, const float *x, float *dist = nullptr);
