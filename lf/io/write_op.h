// The write operator: stores the active slabs and their codebooks as a LIF file.
//
// The file is written as a new file in the target's folder (lf/output_file.h): a blank header of
// LIF_HDR_RESERVE bytes (spaces, then a NUL at byte 59999), the slab channels behind it
// in the order the engine delivers them, the codebooks, the slabs' depth (lf/depth.h) in
// slab order, and finally the header text
// over the start of the reservation. Only then does the new file replace the target, so a
// failed or interrupted write leaves an existing target untouched and no file behind.
#pragma once

#include <cstdio>
#include <string>

#include "lf/io/lif_header.h"
#include "lf/lf.h"

// Setup of a write stage (method 33). Returns the writer's state as user data; on
// failure reports "<file>: <reason>", "Error: cannot open file <file>" and "Cannot read
// <file>", fails the batch with status 1 and returns null.
void *lfWriteFileSetup(LFContext *ctx, LFStage *stage);
// Block callback: writes the raw slice, or the u-v tile of 16-bit indices, at `in`
// (in_size bytes). Returns 1, or 0 after reporting and failing the batch with status 1.
int lfWriteFileBlock(LFContext *ctx, int slab_count, LFPosition *pos, double *attrs, void *in,
                     int in_size, void *out, int out_size, void *user_data);
// Finish callback: writes the codebooks, the depth and the header and renames the file over its
// target; after a failed batch it removes the temporary file instead. Returns 1 (0 when
// finishing failed: reported, batch failed with status 1).
int lfWriteFileFinish(LFContext *ctx, LFStage *stage, void *user_data);

namespace lf {

// Creates the new file for `path` (read and write, binary), allocates *out
// (hdr_length LIF_HDR_RESERVE, path, output) and reserves the header. Returns the
// file, or null after reporting "<path>: <reason>" and "Error: cannot open file <path>".
FILE *OpenLIFForWrite(const char *path, slabHdr **out);
// Writes hdr_length - 1 spaces and a NUL at the start of the file. Returns false when
// writing fails.
bool ReserveHdr(slabHdr *hdr, FILE *file);
// Writes the header text over the start of the reservation, then puts the file in place
// of its target when everything was written (else removes it). Frees *hdr and sets it null.
// Returns 1, or 0 after reporting why the target was not replaced.
int WriteLIFHdr(slabHdr **hdr, FILE *file);

} // namespace lf

// The header text that WriteLIFHdr writes for hdr (without the reservation's padding).
std::string lfHeaderText(const slabHdr *hdr);
