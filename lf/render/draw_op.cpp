// Temporary draw operator: presents nothing.
#include "lf/render/draw_op.h"

#include "lf/dataflow.h"

LFGraphicsCallbacks *lf_graphics = nullptr;
bool plane_view = false;

void lfSetGraphics(LFGraphicsCallbacks *callbacks) { lf_graphics = callbacks; }

void *lfDrawSetup(LFContext *, LFStage *stage) {
  stage->block_cb = nullptr;
  stage->finish_cb = nullptr;
  stage->advance_cb = lfAdvanceNone;
  return nullptr;
}
