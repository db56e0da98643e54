// What the library accepts from a LIF file and what it makes.
//
// Every count, size and offset read from a file is checked against these before anything
// is allocated or read, so a hostile header can neither overflow an integer nor make the
// loader allocate more than the file can back. A file that fails a check is refused
// with a message naming the file and the problem. The renderer and the tools accept
// whatever the loader accepts; authoring tools check their requests against the same
// values so that what they write loads.
#pragma once

#include <cstdint>

// Samples along each of u, v, s and t: 1 to this value.
constexpr int64_t LF_MAX_AXIS_SAMPLES = 65536;
// Samples (elements of the 4-D array) of one slab: nu * nv * ns * nt. With samples
// widened to 4 bytes for drawing, a slab's array stays below 2^31 bytes, so every
// element and byte offset of it fits a 32-bit signed integer.
constexpr int64_t LF_MAX_SLAB_SAMPLES = int64_t(1) << 29;
// Bytes of the text header, NUL included. Headers that the writer makes are 60000
// bytes; 30 slabs and 30 codebooks with ordinary coordinates need under 36000.
constexpr int64_t LF_MAX_HEADER_BYTES = int64_t(1) << 20;
// Memory for the samples, indices and codewords of one load is at most this many
// times the file's size (1-byte indices are widened to 16 bits in memory).
constexpr int64_t LF_MAX_MEMORY_FACTOR = 2;
// Bytes that one gzip-compressed LIF file may decompress to.
constexpr int64_t LF_MAX_DECOMPRESSED_BYTES = int64_t(8) << 30;

// Largest slab the create operator (lfGenerate) makes, in bytes of samples.
constexpr int64_t LF_CREATE_MAX_SLAB_BYTES = int64_t(1) << 31;
