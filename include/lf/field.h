// A light field as its callers read it: the slabs it holds, and each slab's kind, sizes,
// planes, samples, codebook and depth, through functions over a slab handle.
//
//     lfInit();
//     lfLoadFile("field.lif");
//     for (int n = 0; n < LF_MAX_SLABS; n++)
//       if (const LFSlab *slab = lfSlab(n)) {
//         int count[4];
//         lfSlabSampleCounts(slab, count);      // nu, nv, ns, nt
//         ...
//       }
//
// Programs and bindings hold an LFSlab pointer as a handle: they pass it to these
// functions (and to those of lf/samples.h and lf/depth.h) and never read its fields, so
// the records can change inside the library without touching them. A handle stays valid
// for the life of its context (until the next lfInit, or lfFreeContext of a detached one);
// what the functions return that points into the slab (samples, indices, codewords, depth)
// is valid until the next batch on the slab's context.
//
// Every function accepts a null handle and then returns the failure value it names.
#pragma once

#include <cstdint>

#include "lf/lf.h"

// ---------------------------------------------------------------------------
// The slabs of a light field

// Slab `number` (0..29) of the current context's light field when it holds samples in
// memory (raw samples or codeword indices, with its sample description); null when there
// is no context, the number is outside 0..29, or the slab holds none.
LFSlab *lfSlab(int number);

// lfSlab for `ctx`, current or not (a context lfDetachContext handed over); null for a
// null context.
LFSlab *lfContextSlab(LFContext *ctx, int number);

// Slab `number` of the current light field when it has a sample description, whether or
// not its samples are in memory: after a batch that streamed the slab from one file to
// another ([read, compress, write]) the slab keeps its description (and its codebook's
// size) but no samples. Null as for lfSlab otherwise.
LFSlab *lfDescribedSlab(int number);

// Number of slabs of the current light field that lfSlab returns; 0 without a context.
int lfSlabCount();

// The slab's number, 0..29; -1 for null.
int lfSlabNumber(const LFSlab *slab);

// The box that holds both planes' corners of every slab the current light field holds
// (lfSlab), in space (each corner's x, y, z divided by its w): lo[i] <= hi[i]. False,
// leaving lo and hi unchanged, when no slab is held or a corner is not a finite point
// (w of 0, or a value that is not finite).
bool lfFieldBounds(double lo[3], double hi[3]);

// ---------------------------------------------------------------------------
// A slab's kind and sizes

constexpr int LF_SLAB_NONE = 0; // null, or no sample description
constexpr int LF_SLAB_RAW = 1;  // raw colour samples (lfSlabColourBytes: 3 RGB, 4 RGBA)
constexpr int LF_SLAB_VQ = 2;   // vector-quantised: a codebook and one codeword index per tile

// LF_SLAB_RAW, LF_SLAB_VQ, or LF_SLAB_NONE for null or a slab without a description.
int lfSlabKind(const LFSlab *slab);

// Samples along u, v, s and t into count[4] (nu, nv, ns, nt). False, with count all 0,
// for null or a slab without a description.
bool lfSlabSampleCounts(const LFSlab *slab, int count[4]);

// Bytes of one element of lfSlabSamples as held now: for a raw slab the colour bytes (3 or
// 4), or 4 once drawing widened the samples (the fill byte first, lfSlabWidened); 2 for a
// vector-quantised slab (its 16-bit codeword indices). 0 for null or no description. The
// colour bytes of a sample as the file stores them are lfSlabColourBytes (lf/samples.h).
int lfSlabElementBytes(const LFSlab *slab);

// True when a raw slab's samples are held widened to 4 bytes for drawing (the fill byte
// first): the draw batch that widened them replaced the buffer, and later draws keep it.
// False for null, a vector-quantised slab and samples held as stored.
bool lfSlabWidened(const LFSlab *slab);

// ---------------------------------------------------------------------------
// Planes

// The four corners of the slab's UV plane (LF_UV_PLANE) or ST plane (LF_ST_PLANE) into
// corners[4]: position x, y, z, w and plane coordinates (u, v or s, t), in the order the
// LIF header lists them (ox..ow are copied as they stand: the last draw's transform).
// False, writing nothing, for null or another plane name.
bool lfSlabQuad(const LFSlab *slab, int plane, LFVertex corners[4]);

// ---------------------------------------------------------------------------
// Samples and codebook

// The samples as held now: nu * nv * ns * nt elements of lfSlabElementBytes bytes in
// (u, v, s, t) order, t fastest, for a raw slab; null for a vector-quantised slab (its
// indices are lfSlabIndices) or a slab that holds no samples. lfSlabSampleBytes
// (lf/samples.h) bytes; a draw or compress batch may replace the buffer (lfTakeSamples).
const uint8_t *lfSlabSamples(const LFSlab *slab);

// Tile size of a vector-quantised slab into tile[4]: the samples along u, v, s and t that
// one codeword covers. False, with tile all 1, for null or a raw slab.
bool lfSlabTile(const LFSlab *slab, int tile[4]);

// The codeword indices of a vector-quantised slab: one 16-bit index (host order) per tile,
// (nu / Tu) * (nv / Tv) * (ns / Ts) * (nt / Tt) of them in (U, V, S, T) tile order, T
// fastest; the tile holding sample (u, v, s, t) is (u / Tu, v / Tv, s / Ts, t / Tt). An
// index at or beyond lfSlabCodewords names no codeword (decoded as zeros). Null for a raw
// slab or one that holds no indices.
const uint16_t *lfSlabIndices(const LFSlab *slab);

// Codewords in the codebook of a vector-quantised slab (several slabs may share one); 0
// for null or a raw slab.
int lfSlabCodewords(const LFSlab *slab);

// Bytes of one sample inside a codeword as held now: the colour bytes (3 or 4), or 4 once
// drawing widened the codewords (the fill byte first). 0 for null or a raw slab.
int lfSlabCodewordElementBytes(const LFSlab *slab);

// Bytes of one codeword: Tu * Tv * Ts * Tt samples of lfSlabCodewordElementBytes bytes;
// 0 for null or a raw slab.
int64_t lfSlabCodewordBytes(const LFSlab *slab);

// The codewords: lfSlabCodewords codewords of lfSlabCodewordBytes bytes each, the samples
// of codeword i in (u, v, s, t) order within the tile, t fastest. Null for null, a raw
// slab, or a codebook whose codewords are not in memory.
const uint8_t *lfSlabCodebook(const LFSlab *slab);

// ---------------------------------------------------------------------------
// Depth (lf/depth.h)

// The slab's depth, or null for null or a slab without depth. The record (lf/depth.h)
// holds nu * nv * ns * nt fixed-point disparities (lfDepthAt) and confidences.
const LFDepth *lfSlabDepth(const LFSlab *slab);

// Writes the slab's nu * nv * ns * nt disparities (ST samples per UV sample step) to
// `out`, in sample order (u, v, s, t), t fastest. False, writing nothing, for null or a
// slab without depth.
bool lfSlabDisparities(const LFSlab *slab, float *out);

// Writes the slab's nu * nv * ns * nt confidences, 0 (nothing known) to 1 (certain) in
// steps of 1/255, to `out` in sample order. False, writing nothing, for null, a slab
// without depth or a depth without confidences.
bool lfSlabConfidences(const LFSlab *slab, float *out);
