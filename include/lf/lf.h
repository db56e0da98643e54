// lumarel light-field library: public records, constants and operations.
//
// A caller works in batches on the one library context `ops`:
//
//     lfInit();                                  // fresh context
//     lfBegin(LF_ALL_SLABS, nullptr);            // open a batch on slabs 0..29
//     lfRead(LF_METHOD_READ_LIF, end_list, "field.lif");
//     lfEnd();                                   // plan and run the batch
//
// Attribute lists are arrays of doubles: a code followed by its values, ended by
// LF_ATTR_END. Every operation that keeps a list keeps a private copy.
//
// Threads: `ops` is the calling thread's current context, one per thread (null until the
// thread calls lfInit or lfRestoreContext). A context must be worked on by one thread at a
// time; different threads may work on different contexts at the same time (each
// lfInit, load or draw on its own). A single-threaded program sees one global context,
// as the viewer does. Inside its calls the library spreads work over one pool of threads
// with one thread count (lf/draw.h): a frame's rows, the views of a depth estimate, the
// vector quantiser's training and encoding; the pool's workers run those parts on the
// caller's context. Every callback (generators, get_view, present_frame, progress) still
// runs on the caller's thread, inside the call that triggered it. Process-wide settings
// (lfSetExitOnFailure, lfSetErrorOutput, lfSetRenderThreads, lf_graphics, plane_view)
// are shared by all threads; lfFailureReason, lfSetProgress and lfSetDrawBanner are the
// calling thread's.
//
// Companion headers, all included at the end of this one: lf/status.h (failures as
// values, the kept reason, context switching) and lf/progress.h (progress of a batch).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Limits and constants

constexpr int LF_MAX_SLABS = 30;  // slab slots per light field; masks use bits 0..29
constexpr int LF_MAX_OPS = 10;    // operators one batch can queue
constexpr int LF_MAX_STAGES = 10; // stage records of the dataflow engine
constexpr int LF_ALL_SLABS = 0x3FFFFFFF;

// Terminator of an attribute list: the double whose bits are 0x41EFFFFFFFE00000.
constexpr double LF_ATTR_END = 4294967295.0;

constexpr int LF_VQ_LINEAR_VQ = 1; // vq type: codebook is a linear codebook object
constexpr int LF_VQ_TREE_VQ = 2;   // vq type: codebook is a tree codebook object

// Pass flags (LFContext::flags).
constexpr int LF_DF_UNIFORM = 1;  // all active slabs share one sample description
constexpr int LF_DF_RANDOM = 2;   // blocks visited in random order (training sample)
constexpr int LF_DF_BLOCKS = 4;   // stages work on whole vector-quantisation blocks
constexpr int LF_DF_PARSE = 8;    // read/create/gather setups act on their attributes
constexpr int LF_DF_NEWSLAB = 16; // next step is the first of a slab
constexpr int LF_DF_TRAIN = 32;   // the pass trains a codebook and has one step

// Operator and stage types.
constexpr int LF_OP_DRAW = 0;
constexpr int LF_OP_CREATE = 1;
constexpr int LF_OP_COMPRESS = 2;
constexpr int LF_OP_WRITE = 3;
constexpr int LF_OP_READ = 4;
constexpr int LF_OP_TRAIN = 5;  // internal: trains a codebook
constexpr int LF_OP_FETCH = 6;  // internal: copies slices out of memory
constexpr int LF_OP_GATHER = 7; // internal: block of slices to tile order

// Operator methods.
constexpr int LF_METHOD_DRAW = 65;         // software renderer
constexpr int LF_METHOD_DRAW_FOCUS = 66;   // the renderer with a focus and an aperture (lf/focus.h)
constexpr int LF_METHOD_CREATE_SAMPLE = 1; // generator makes one sample per call
constexpr int LF_METHOD_CREATE_SLICE = 2;  // generator makes one slice per call
constexpr int LF_METHOD_COMPRESS_VQ = 17;  // vector quantisation
constexpr int LF_METHOD_WRITE_LIF = 33;    // write a LIF file
constexpr int LF_METHOD_READ_LIF = 33;     // read a LIF file
constexpr int LF_METHOD_READ_OTHER = 2;    // an input method this library lacks

// Attribute codes.
constexpr int LF_PARAM_INTERP = 1;      // lfSetParameters(LF_OP_DRAW): interp 0..3
constexpr int LF_PARAM_STATS = 4;       // lfSetParameters: statistics (not built)
constexpr int LF_ATTR_SAMPLES_UV = 257; // create: nu, nv
constexpr int LF_ATTR_SAMPLES_ST = 258; // create: ns, nt
constexpr int LF_ATTR_FORMAT = 259;     // create: LF_CREATE_RGB or LF_CREATE_RGBA
constexpr int LF_CREATE_RGB = 513;
constexpr int LF_CREATE_RGBA = 514;
constexpr int LF_ATTR_TRAIN_FRAC = 289; // compress: fraction of slices sampled
constexpr int LF_ATTR_TILE_SIZE = 290;  // compress: four tile sizes u, v, s, t
constexpr int LF_ATTR_CODEWORDS = 291;  // compress: codebook size
constexpr int LF_INTERP = 305;          // draw: filter
constexpr int LF_INTERP_NONE = 529;     // point sampling (interp 0)
constexpr int LF_INTERP_ST = 530;       // bilinear in s, t (interp 2)
constexpr int LF_INTERP_UV = 531;       // bilinear in u, v (interp 1)
constexpr int LF_INTERP_UVST = 532;     // quadrilinear (interp 3)

// Plane names for lfSlabGeometry.
constexpr int LF_UV_PLANE = 81;
constexpr int LF_ST_PLANE = 82;

// ---------------------------------------------------------------------------
// Records. All are created zero-filled; integers are 32-bit, reals doubles.

struct LFContext;
struct LFContextState; // the library's own bookkeeping of a context
struct LFStage;
struct LFDepth; // lf/depth.h

// A corner of a slab plane.
struct LFVertex {
  double x, y, z, w;     // homogeneous position in space
  double ox, oy, oz, ow; // the corner transformed by the current view (draw operator)
  double coord[2];       // plane coordinates: (u, v) on a UV plane, (s, t) on an ST plane
};

// Vector-quantisation description; several slabs may share one.
struct LFVQ {
  int number;                     // codebook number in the LIF file, 0..29
  int tiles;                      // number of codewords
  int ubits, vbits, sbits, tbits; // log2 of the tile size along u, v, s, t
  double train_frac;              // fraction of (u, v) slices a training pass samples
  void *codebook;                 // type 0: codewords; else the trainer's codebook object
  int type;                       // 0, LF_VQ_LINEAR_VQ or LF_VQ_TREE_VQ
  int elem_bytes;                 // bytes of one sample inside a codeword: 3 or 4
  int widened_from;               // elem_bytes before drawing widened the codewords to 4
                                  // bytes (the fill byte first); 0 when not widened
};

// Sample description of a slab.
struct LFShared {
  int nu, nv, ns, nt;   // samples along u, v, s, t
  int frac[4];          // fraction bits of the u, v, s, t coordinates when resampling
  int *hi[4];           // coarse index tables u, v, s, t (hi[0] owns the allocation)
  int *lo[4];           // fine index tables u, v, s, t
  LFVQ *vq;             // null for a raw slab
  int bytes_per_sample; // 3 RGB, 4 RGBA, or the index width 1, 2, 4 as stored
  int prep_flags;       // bit 0: prepared for drawing
};

// One two-plane slab. samples holds (u, v, s, t) with t fastest: element
// ((u * nv + v) * ns + s) * nt + t; for a vector-quantised slab, codeword indices.
struct LFSlab {
  int index;           // slab number 0..29
  LFVertex uv_quad[4]; // corners of the UV plane
  LFVertex st_quad[4]; // corners of the ST plane
  uint8_t *samples;    // raw samples or VQ indices; null until loaded
  int sample_size;     // bytes per element when it differs from the stored width; 0 until then
  LFShared *shared;    // sample description
  LFDepth *depth;      // disparity per sample (lf/depth.h), the slab's own; null when none
};

// A light field: slab records by slab number.
struct LFField {
  LFSlab *slab[LF_MAX_SLABS]; // null until the slab is first named in a mask
  int id;                     // the first light field has id 0
  LFField *next;
};

// A queued operator.
struct LFOp {
  int type;      // LF_OP_*
  int method;    // LF_METHOD_*
  double *attrs; // private copy of the caller's list, or null
  void *arg;     // read/write: private copy of the file name; draw/create: caller's pointer
};

// Position of a stage; handed to block callbacks as one record.
struct LFPosition {
  int pos_slab; // index into LFContext::slabs
  int pos_u, pos_v, pos_s, pos_t;
  int pos_v0; // the v at which the current block starts
};

using LFBlockFn = int (*)(LFContext *ctx, int slab_count, LFPosition *pos, double *attrs, void *in,
                          int in_size, void *out, int out_size, void *user_data);
using LFFinishFn = int (*)(LFContext *ctx, LFStage *stage, void *user_data);
using LFAdvanceFn = int (*)(LFContext *ctx, int slab_count, LFStage *stage);

// One stage of a dataflow pass.
struct LFStage {
  int type, method; // as in LFOp, or set by the engine for internal stages
  double *attrs;
  void *arg;
  LFBlockFn block_cb;     // called for each unit of data; null: not called
  LFFinishFn finish_cb;   // called once when the pass ends; null: not called
  LFAdvanceFn advance_cb; // called after every block_cb call; null: not called
  int repeat;             // block_cb calls per scheduling step
  LFPosition pos;         // the stage's position
  uint8_t *buf;           // the stage's input buffer for the current slab
  uint8_t *in;            // input of the next block_cb call
  int in_size;            // bytes of input per call, -1 when the stage reads none
  uint8_t *out;           // output of the next block_cb call
  int out_size;           // bytes of output per call, -1 when the stage writes none
  void *user_data;        // what the operator's setup returned
};

// Renderer state, embedded in the context.
struct LFDrawState {
  int interp;                   // bit 0 bilinear in u, v; bit 1 bilinear in s, t
  int reserved0, reserved1;     // never set; passed to present_frame
  int tile[4];                  // LF_TILE: log2 tile sizes of raw sample arrays
  int pixel_size;               // bytes per frame pixel, 4
  int view_x, view_y;           // viewport origin from get_view
  int view_width, view_height;  // frame size in pixels
  double model_view[16];        // object to eye, row-major, acting on column vectors
  double projection[16];        // eye to clip
  double center_x, half_width;  // (view_width - 1) / 2 + view_x, (view_width - 1) / 2
  double center_y, half_height; // likewise for y
  uint8_t *span_buffer;         // one row of span coordinates: view_width LFSpanCoord entries
  int span_size;                // bytes of span_buffer
  uint8_t *frame;               // view_width x view_height pixels of 4 bytes, row 0 at the bottom
  int frame_size;               // bytes of frame
};

// The library context; one at a time, reached through `ops`.
struct LFContext {
  LFSlab *slabs[LF_MAX_SLABS]; // active slabs of the batch, ascending slab number
  int slab_cnt;                // number of active slabs
  double *slab_attrs;          // copy of lfBegin's list, or null
  LFOp op[LF_MAX_OPS];         // queued operators, in order
  int op_cnt;
  int in_kind;  // where stage 0 takes its input: 0 none, 1/2 ext_in, 3 chain_mem
  int out_kind; // where the last stage leaves its output (see dataflow.h)
  int grain;    // 1 a slab per step, 2 a slice or block per step
  LFStage stage[LF_MAX_STAGES];
  int stage_cnt;
  int cur_slab;       // scheduler cursor: position in slabs
  int cur_u, cur_v;   // scheduler cursor: u and v of the current slice or block
  int rand_cnt;       // blocks drawn so far in random order
  void *ext_in;       // caller-supplied input of stage 0
  void *ext_out;      // caller-supplied output of the last stage
  uint8_t *chain_mem; // carries one pass's output into the next (engine-owned)
  int flags;          // LF_DF_*
  LFField *cur_field;
  LFField *field_list;
  LFDrawState draw;
  LFContextState *state; // private to the library: the engine's bookkeeping of the running
                         // batch (its failure status: lfStatus, lf/status.h) and the
                         // operators' state
};

// The calling thread's current context (see Threads above).
extern thread_local LFContext *ops;

// Generator for the create operator: fills one sample (LF_METHOD_CREATE_SAMPLE) or one
// slice of ns * nt samples (LF_METHOD_CREATE_SLICE) of `slab` at `pos` into `out`,
// out_size bytes (bytes_per_sample per sample, t fastest). Returns nonzero on success;
// a zero result fails the batch with status 1 (see lfSetExitOnFailure).
struct LFGenerator {
  int (*block)(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size, void *user);
  void (*finish)(void *user); // optional: called once when the pass ends
  void *user;
};

// Camera and presentation callbacks supplied by the application.
struct LFGraphicsCallbacks {
  // Fills the 16-double model-view and projection matrices and the viewport.
  void (*get_view)(double *model_view, double *projection, int *x, int *y, int *width, int *height);
  // Receives the finished frame; it stays owned by the library.
  void (*present_frame)(int x, int y, int width, int height, int reserved0, int reserved1,
                        uint8_t *frame);
};

extern LFGraphicsCallbacks *lf_graphics;

// ---------------------------------------------------------------------------
// Operations

// Creates a fresh context and makes `ops` point to it; the previous context, if any,
// is released with everything it owns. Reads LF_TILE ("%d%d%d%d", else all 0).
void lfInit();

// Opens a batch on the slabs whose bits 0..29 are set in mask; the queue must be empty.
// A mask above 0x3fffffff is reported and leaves the batch without slabs.
void lfBegin(int mask, const double *attrs);
// Queue operators. Unknown methods are reported and queue nothing.
void lfRead(int method, const double *attrs, const char *file_name);
void lfWrite(int method, const double *attrs, const char *file_name);
void lfCompress(int method, const double *attrs);
void lfDraw(int method, const double *attrs, void *arg);
// Reports "lfCreate: not completed yet"; use lfGenerate to author light fields.
void lfCreate();
// Queues a create operator whose samples come from `generator` (kept by pointer: it must
// live until lfEnd returns). method is LF_METHOD_CREATE_SAMPLE or LF_METHOD_CREATE_SLICE;
// attrs carry LF_ATTR_SAMPLES_UV, LF_ATTR_SAMPLES_ST and LF_ATTR_FORMAT.
void lfGenerate(int method, const double *attrs, LFGenerator *generator);
// Runs the queued batch and empties the queue; does nothing with an empty queue.
void lfEnd();

// Sets renderer parameters: for LF_OP_DRAW, LF_PARAM_INTERP selects the filter (0..3);
// LF_PARAM_STATS is reported as not built. Other operations take no parameters.
void lfSetParameters(int operation, const double *attrs);
// Statistics and timers are not built into this library: these only report so (draw
// statistics 2 and 3, lfStartTimer) and lfStopTimer returns 0.
void lfStatistics(int operation, int what, int arg);
void lfStartTimer();
double lfStopTimer();
// Makes light field `id` current, creating it empty when there is none with that id.
void lfSelectField(int id);
// Sets one plane (LF_UV_PLANE or LF_ST_PLANE) of every active slab from 24 values:
// per corner x, y, z, w, coord[0], coord[1].
void lfSlabGeometry(int name, const double *values);

// Returns a new copy of an attribute list, terminator included (caller frees with delete[]).
double *lfCopyAttrs(const double *attrs);
// Integer base-2 logarithm rounded down; 0 for n <= 1.
int lfLog2(int n);
// The next value of the standard generator rand(); never seeded by the library.
int lfRandom();

// "Error: " + message + "\n" on standard error.
void lfError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A report that fails nothing: written as lfError writes, or kept as a warning when the
// caller keeps them (lf/status.h).
void lfWarning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The message on standard output when the verbose switch is on.
void lfVerbose(const char *format, ...) __attribute__((format(printf, 1, 2)));
void lfSetVerbose(int on); // off at start

void lfSetGraphics(LFGraphicsCallbacks *callbacks);
// The viewer's "Ver Plano" aid: tints the pixels of vector-quantised slabs. Off by default.
extern bool plane_view;

#include "lf/progress.h"
#include "lf/status.h"
