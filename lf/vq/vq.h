// Vector-quantisation library: trains a tree-structured codebook from a sample of
// tiles and encodes tiles to codeword indices. The compression stages of the engine
// call it; loading and drawing never need it.
//
// Tiles are vectors of `codeword_bytes` unsigned bytes; distortion is the squared
// error over those bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Trains a codebook of at most `wanted` codewords from `sample`, sample_bytes bytes of
// whole tiles of codeword_bytes each (`one` is always 1). Returns the tree codebook
// object and stores its number of codewords in *tiles_out; null (and 0) when the sample
// holds no tile. Deterministic for a given input.
void *lfVQTrain(const uint8_t *sample, size_t sample_bytes, int one, int wanted,
                int codeword_bytes, int *tiles_out);

// Converts a tree codebook into a linear codebook object; the tree stays valid.
void *lfVQTreeToLinear(void *tree);
// Releases a tree codebook object. Null is allowed.
void lfVQFreeTree(void *tree);
// Returns the plain codeword array of a linear codebook (malloc'd, tiles x codeword_bytes
// bytes, owned by the caller from now on, release with free()) and releases the object.
uint8_t *lfVQTakeCodewords(void *linear);
// Releases a linear codebook object with its codewords. Null is allowed.
void lfVQFreeLinear(void *linear);

// Encodes one block in tile order: desc holds Tt, Ts, Tv, Tu, then the tile counts along
// t, s, v, u. Writes one index of index_bits (16) bits per tile, little-endian, to `out`
// and stores the number of bits written in *last_bit_offset. `codebook` is a tree or a
// linear codebook object; `eight` and `one` are the fixed values 8 and 1. Returns 1, or 0
// when the codebook object is not one of this library's.
int lfVQEncode(void *codebook, const uint8_t *block, int eight, const int desc[8], int elem_bytes,
               int one, int index_bits, uint8_t *out, int *last_bit_offset);

// Options of the trainer and encoder (process-wide; defaults: tree search, all cores).
struct LFVQOptions {
  int exact_search; // 1: full search for the nearest codeword instead of the tree
  int threads;      // 0: one per core; 1: single-threaded
  int lloyd_iterations; // refinement passes over the leaves after splitting
  unsigned seed;        // seed of the trainer's random choices
};
LFVQOptions lfVQGetOptions();
void lfVQSetOptions(const LFVQOptions &options);
