// Vector-quantisation library: trains a tree-structured codebook from a sample of
// tiles and encodes tiles to codeword indices. The compression stages of the engine
// call it; loading and drawing never need it.
//
// Tiles are vectors of `codeword_bytes` unsigned bytes; distortion is the squared
// error over those bytes.
//
// Training grows a binary tree from one node holding the whole sample: the leaf whose
// split (a 2-means refinement of its vectors, started from their principal direction)
// lowers the distortion most is split first, until there are `wanted` leaves or no
// leaf can be split (all its vectors are equal). A few Lloyd iterations then move the
// leaves to the means of the vectors that the tree search assigns to them. The leaves
// are the codewords. Results depend only on the input and the seed, not on the number
// of threads.
#pragma once

#include <cstddef>
#include <cstdint>

// Trains a codebook of at most `wanted` codewords (1..65536) from `sample`, sample_bytes
// bytes of whole tiles of codeword_bytes each (`one` is always 1; a trailing partial
// tile is ignored). Returns the tree codebook object and stores its number of codewords
// in *tiles_out; null (and 0) when the sample holds no tile or an argument is invalid.
void *lfVQTrain(const uint8_t *sample, size_t sample_bytes, int one, int wanted, int codeword_bytes,
                int *tiles_out);

// Progress of a training run: `step` is called on the calling thread after every split
// of the tree and after every Lloyd iteration, with the steps done and the steps in all.
// Each split is one step and each Lloyd iteration an eighth of the splits wanted (about
// their share of the time); a tree that cannot grow further jumps to the iterations. The
// last call has done == total.
// `stop`, when set, is asked as often: true ends the training early (the splits and
// iterations done so far make the codebook), for a caller that abandons the work.
struct LFVQProgress {
  void (*step)(int64_t done, int64_t total, void *user);
  void *user;
  bool (*stop)(void *user) = nullptr;
};

// lfVQTrain reporting its steps to `progress` (null: no reports).
void *lfVQTrainReporting(const uint8_t *sample, size_t sample_bytes, int one, int wanted,
                         int codeword_bytes, int *tiles_out, const LFVQProgress *progress);

// Converts a tree codebook into a linear codebook object; the tree stays valid. Null
// when `tree` is not a tree codebook of this library.
void *lfVQTreeToLinear(void *tree);
// Releases a tree codebook object. Null is allowed.
void lfVQFreeTree(void *tree);
// Returns the plain codeword array of a linear codebook (malloc'd, tiles x codeword_bytes
// bytes, owned by the caller from now on, release with free()) and releases the object.
// Null when `linear` is not a linear codebook of this library.
uint8_t *lfVQTakeCodewords(void *linear);
// Releases a linear codebook object with its codewords. Null is allowed.
void lfVQFreeLinear(void *linear);

// Number of codewords and codeword bytes of a tree or linear codebook object; 0 for
// anything else.
int lfVQCodebookTiles(const void *codebook);
int lfVQCodebookBytes(const void *codebook);
// Codewords of a tree or linear codebook object (tiles x bytes, owned by the object);
// null for anything else.
const uint8_t *lfVQCodewords(const void *codebook);

// Encodes one block in tile order: desc holds Tt, Ts, Tv, Tu, then the tile counts along
// t, s, v, u; the block holds count_t x count_s x count_v x count_u tiles of
// elem_bytes x Tt x Ts x Tv x Tu bytes each. Writes one 16-bit index per tile (host
// order) to `out` and stores the number of bits written in *last_bit_offset. `codebook`
// is a tree (searched by the tree, or exhaustively with the exact_search option) or a
// linear codebook object (always searched exhaustively); `eight` and `one` are the
// fixed values 8 and 1. Returns 1, or 0 (and 0 bits) when the codebook object is not
// one of this library's, its codewords have another size, or index_bits is not 16.
int lfVQEncode(void *codebook, const uint8_t *block, int eight, const int desc[8], int elem_bytes,
               int one, int index_bits, uint8_t *out, int *last_bit_offset);

// Options of the trainer and encoder (process-wide).
struct LFVQOptions {
  int exact_search = 0;     // 1: full search for the nearest codeword instead of the tree
  int threads = 0;          // 0: the library's count (lfRenderThreads, lf/draw.h); 1: one
  int lloyd_iterations = 2; // refinement passes over the leaves after splitting
  int beam = 16;            // tree search keeps this many best nodes per level (>= 1)
  unsigned seed = 1;        // seed of the trainer's starting directions
};
LFVQOptions lfVQGetOptions();
void lfVQSetOptions(const LFVQOptions &options);
