// Temporary vector-quantisation library: one codeword, the first tile of the sample.
#include <cstdlib>
#include <cstring>

#include "lf/vq/vq.h"

namespace {
// Stands in for a trained codebook with a single codeword copied from the start of the sample.
// Tree and linear handles are the same struct here, so conversion is a deep copy and both kinds
// are released alike. Encoding therefore has just one answer, index 0, for each tile.
struct Book {
  int bytes;
  uint8_t *words;
};
LFVQOptions options{};
} // namespace

void *lfVQTrain(const uint8_t *sample, size_t sample_bytes, int, int, int codeword_bytes,
                int *tiles_out) {
  *tiles_out = 0;
  // A sample shorter than one codeword gives null and a tile count of 0.
  if (sample_bytes < size_t(codeword_bytes))
    return nullptr;
  Book *b = new Book{codeword_bytes, static_cast<uint8_t *>(std::malloc(codeword_bytes))};
  std::memcpy(b->words, sample, codeword_bytes);
  *tiles_out = 1;
  return b;
}
void *lfVQTreeToLinear(void *tree) {
  Book *t = static_cast<Book *>(tree);
  Book *b = new Book{t->bytes, static_cast<uint8_t *>(std::malloc(t->bytes))};
  std::memcpy(b->words, t->words, t->bytes);
  return b;
}
void lfVQFreeTree(void *tree) { lfVQFreeLinear(tree); }
uint8_t *lfVQTakeCodewords(void *linear) {
  Book *b = static_cast<Book *>(linear);
  uint8_t *w = b->words;
  delete b;
  return w;
}
void lfVQFreeLinear(void *linear) {
  if (!linear)
    return;
  Book *b = static_cast<Book *>(linear);
  std::free(b->words);
  delete b;
}
int lfVQEncode(void *, const uint8_t *, int, const int desc[8], int, int, int, uint8_t *out,
               int *last_bit_offset) {
  int n = desc[4] * desc[5] * desc[6] * desc[7];
  // Two zero bytes per tile: extents 4, 4, 2, 1 give 32 tiles, 64 bytes and a bit offset of 512.
  std::memset(out, 0, size_t(n) * 2);
  *last_bit_offset = n * 16;
  return 1;
}
LFVQOptions lfVQGetOptions() { return options; }
void lfVQSetOptions(const LFVQOptions &o) { options = o; }
