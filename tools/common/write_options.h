// How the tools write a light field: the container its name asks for (lf/container.h),
// the depth packed within a bound or as plain channels, the Zstandard level; the command
// line options for them and the attribute list of lfWriteFile.
#pragma once

#include <CLI/CLI.hpp>

#include "lf/depth.h"

struct FieldWriteOptions {
  double depth_error = LF_DEPTH_DEFAULT_ERROR; // packed depth within this (ST samples); < 0:
                                               // plain channels
  int zstd_level = 0;                          // 0: LF_ZSTD_DEFAULT_LEVEL
};

// --depth-error E, --plain-depth and --zstd-level N, into `options`.
void addFieldWriteOptions(CLI::App *app, FieldWriteOptions &options);

// The attribute list of lfWriteFile for `options` (at most 5 values with LF_ATTR_END).
void fieldWriteAttrs(const FieldWriteOptions &options, double out[5]);

// Writes the current light field's slabs to `path` with one batch [write] (lfWriteFile),
// failures recorded. Returns lfStatus().
int writeCurrentField(const std::string &path, const FieldWriteOptions &options);
