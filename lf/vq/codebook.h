// Codebook objects of the vector-quantisation library and the searches over them.
#pragma once

#include <cstdint>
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

// Squared distance between two float vectors of n elements.
float lfVQDistance(const float *a, const float *b, int n);

// Dot product of two float vectors of n elements.
float lfVQDot(const float *a, const float *b, int n);

// Nearest leaf by beam search: at each level the `beam` nodes nearest to x are expanded.
// Returns the codeword number; *dist gets its squared distance when not null.
int lfVQTreeSearch(const LFVQTree &tree, const float *x, int beam, float *dist = nullptr);
// Nearest codeword by exhaustive search over float codewords (count x dim).
int lfVQFullSearch(const float *words, int count, int dim, const float *x, float *dist = nullptr);
