// Comparing two light fields of the same shape sample by sample, decoding vector-
// quantised slabs through their codebooks: the PSNR and the largest error, overall
// and per slab.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SlabDifference {
  int slab = 0;             // slab number
  int64_t bytes = 0;        // colour bytes compared
  double squared_error = 0; // sum over those bytes
  int max_error = 0;        // largest difference of one byte, 0..255
};

struct FieldDifference {
  std::vector<SlabDifference> slabs; // in slab order
  int64_t bytes = 0;
  double squared_error = 0;
  int max_error = 0;
  double mse() const { return bytes ? squared_error / double(bytes) : 0.0; }
  // Peak signal-to-noise ratio in dB for peak 255; +infinity for identical fields.
  double psnr() const;
};

// Loads the LIF files (or gzip-compressed LIF files) `a` and `b` and compares them.
// They must hold the same slabs with the same sample counts and the same bytes per
// sample (3 or 4); each may be raw or vector-quantised. Returns false and sets `error`
// (naming the file and the problem) when a file cannot be read or the shapes differ.
// Uses and then releases the library context.
bool compareFiles(const std::string &a, const std::string &b, FieldDifference *out,
                  std::string *error);

// "35.21 dB", or "inf dB" for identical fields.
std::string psnrText(double psnr);
