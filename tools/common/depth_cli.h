// Depth for the tools: estimating the depth of a light field in a file and writing it
// back, exporting every view's disparity as PFM files, scoring an estimate.
#pragma once

#include <string>

#include "lf/depth.h"
#include "tools/common/write_options.h"

// Estimates the depth of every slab of the light field in memory, read from `in`, with a
// progress bar (unless quiet). Returns 0, or 1 after printing one line "Error: <in>:
// <reason>".
int depthEstimateLoaded(const std::string &in, const LFDepthOptions &options, bool quiet);

// Loads `in`, estimates the depth of every slab as depthEstimateLoaded does and writes the
// field with it to `out` (which may be `in`) as `write` says (the depth packed by default). Returns
// 0, or 1 after printing one line that names the file at fault and the reason.
int depthEstimateFile(const std::string &in, const std::string &out, const LFDepthOptions &options,
                      bool quiet, const FieldWriteOptions &write = FieldWriteOptions{});

// Writes the disparity of every view (or of view (view_u, view_v) alone when view_u >= 0)
// of the current light field's slabs with depth as DIR/disp_U_V.pfm (a field of one slab)
// or DIR/slab_N/disp_U_V.pfm, creating the folders: column s, row t of each map is the
// disparity of sample (U, V, s, t) in the sign of light-field depth benchmarks, positive
// nearer than the ST plane (lfDepthAt negated). Returns the number of files written, or -1
// with the problem in *error.
int depthExport(const std::string &dir, int view_u, int view_v, std::string *error);
