// Portable float maps (PFM), the format light-field depth benchmarks exchange disparity
// maps in: one float per pixel ("Pf"), little-endian (a negative scale), rows from the
// bottom of the image to its top.
#pragma once

#include <string>
#include <vector>

// Writes width x height floats, top row first, as a greyscale PFM file to `path`, which
// is replaced only by a whole map (lf/output_file.h). Returns false with "NAME: reason"
// in *error when it cannot be written or the size is not positive.
bool pfmWrite(const std::string &path, const float *values, int width, int height,
              std::string *error);

// Reads a greyscale PFM file (either byte order) into *values, top row first. Returns
// false with a message naming the file in *error when it is not such a file, is cut
// short or is larger than 65536 pixels a side.
bool pfmRead(const std::string &path, std::vector<float> *values, int *width, int *height,
             std::string *error);
