// The read operator: loads a LIF light field into the active slabs of a batch.
#pragma once

#include "lf/io/layout_read.h"
#include "lf/io/lif_header.h"
#include "lf/lf.h"

// Setup of a read stage (method 33): parses the header of the stage's file, installs
// the file's slabs (with LF_DF_PARSE) and loads their codebooks. Returns the open file's
// state as user data; on failure reports the problem and "Cannot read <file>", fails
// the batch with status 1 and returns null, leaving the slabs as they were.
void *lfReadFileSetup(LFContext *ctx, LFStage *stage);
// Setup of a read stage of method LF_METHOD_READ_SOURCE: as lfReadFileSetup for the
// source the stage's arg describes (an LFReadSource): a LIF file, plain or
// gzip-compressed, whose messages carry the source's name.
void *lfReadSourceSetup(LFContext *ctx, LFStage *stage);
// Block callback: reads the raw slice, or the u-v tile of 16-bit indices, at the stage's
// position into out (out_size bytes, as the engine sized it). Returns 1, or 0 after
// reporting the problem and failing the batch with status 1.
int lfReadFileBlock(LFContext *ctx, int slab_count, LFPosition *pos, double *attrs, void *in,
                    int in_size, void *out, int out_size, void *user_data);
// Finish callback: closes the file and frees its state. Returns 1.
int lfReadFileFinish(LFContext *ctx, LFStage *stage, void *user_data);

namespace lf {

// Keeps in ctx->slabs only the active slabs the file holds, checks their descriptions
// (and depth) against the file and the loader's limits, loads their codebooks and depth,
// and then replaces each kept slab's description and depth by the file's (its earlier
// samples and unused records are released). Returns false after reporting the problem, with no slab
// changed.
// A plain load (a read stage alone in its pass) reads every kept channel in one pass in
// file order straight into the memory that becomes the slabs' samples, from `source`
// (null: the open file of hdr; a compressed source's data as it is decompressed).
bool InstallSlabs(LFContext *ctx, slabHdr *hdr, LFSlab **scratch, LFDataSource *source = nullptr);
// Closes the file of *hdr, frees *hdr and sets it null. Null is allowed.
void CloseLIF(slabHdr **hdr);

} // namespace lf
