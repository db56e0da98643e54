// Encoding a block of tiles to codeword indices, spread over the worker pool.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lf/base/thread_pool.h"
#include "lf/vq.h"
#include "lf/vq/codebook.h"

namespace {

// Replaces each tile of a block with the 16-bit number of its codeword, using a tree or linear
// codebook. The tile shape is checked against the codebook before fixed-size chunks of tiles go to
// the pool. Chunks only read the codebook and write separate output ranges, so they need no lock.
constexpr int64_t kTilesPerChunk = 512;

} // namespace

int lfVQEncode(void *codebook, const uint8_t *block, int, const int desc[8], int elem_bytes, int,
               int index_bits, uint8_t *out, int *last_bit_offset) {
  *last_bit_offset = 0;
  LFVQTree *tree = lfVQAsTree(codebook);
  LFVQLinear *linear = lfVQAsLinear(codebook);
  if ((!tree && !linear) || index_bits != 16 || elem_bytes < 1)
    return 0;
  // The first four desc entries size a tile, the last four count tiles: 3-byte elements in 4x4x1x1
  // tiles give dim 48.
  int64_t dim = elem_bytes;
  int64_t count = 1;
  for (int i = 0; i < 4; i++) {
    if (desc[i] < 1 || desc[i + 4] < 1)
      return 0;
    dim *= desc[i];
    count *= desc[i + 4];
  }
  const int book_dim = tree ? tree->dim : linear->dim;
  const int tiles = tree ? tree->tiles() : linear->tiles;
  // The output's length in bits is returned as an int, which limits count to 134217727.
  if (dim != book_dim || tiles < 1 || count * 16 > INT32_MAX)
    return 0;

  const LFVQOptions opt = lfVQGetOptions();
  std::vector<float> flat; // float codewords for exhaustive search
  // A linear book has no tree to descend. With at least one tile, flat is empty only when the tree
  // search is wanted.
  if (!tree || opt.exact_search) {
    const uint8_t *w = tree ? tree->words.data() : linear->words;
    flat.assign(w, w + size_t(tiles) * dim);
  }
  const int64_t chunks = (count + kTilesPerChunk - 1) / kTilesPerChunk;
  lfRunChunks(chunks, lfVQThreadCount(), [&](int64_t chunk) {
    std::vector<float> x(dim);
    // The last chunk may be short: 1000 tiles make two chunks, the second covering 512 to 999.
    const int64_t end = std::min(count, (chunk + 1) * kTilesPerChunk);
    for (int64_t i = chunk * kTilesPerChunk; i < end; i++) {
      const uint8_t *tile = block + i * dim;
      for (int64_t k = 0; k < dim; k++)
        x[k] = tile[k];
      int word = flat.empty() ? lfVQTreeSearch(*tree, x.data(), opt.beam)
                              : lfVQFullSearch(flat.data(), tiles, int(dim), x.data());
      uint16_t index = uint16_t(word);
      std::memcpy(out + 2 * i, &index, 2);
    }
  });
  *last_bit_offset = int(count * 16);
  return 1;
}
