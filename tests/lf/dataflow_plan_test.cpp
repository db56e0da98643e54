// Planning: fusion of adjacent operators into pass groups, and the passes of each mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lf/dataflow.h"
#include "lf/lf.h"
#include "tests/support/lf_test.h"

using lftest::capture;

namespace {

// What the observer saw of one pass.
struct SeenPass {
  std::string stages; // one letter per stage: D C K W R t f g (train, fetch, gather)
  int flags;          // RANDOM | BLOCKS | PARSE | TRAIN
  int in_kind, out_kind, grain;
  int ext_in, ext_out; // queue position whose arg the pass uses, -1 for null
  bool operator==(const SeenPass &) const = default;
};

std::vector<SeenPass> seen;

// Maps a pass argument back to the operator that supplied it. A result of -2 means a pointer from
// outside the queue, which no row of kPlans expects, so it shows up as a mismatch.
int argPosition(const void *arg) {
  if (!arg)
    return -1;
  for (int i = 0; i < ops->op_cnt; i++)
    if (ops->op[i].arg == arg)
      return i;
  return -2;
}

bool record(const LFContext *ctx) {
  SeenPass p{};
  // The string is indexed by stage type, so its letters must stay in the numeric order of the
  // LF_OP_ values; a new type needs a letter here.
  for (int i = 0; i < ctx->stage_cnt; i++)
    p.stages += "DCKWRtfg"[ctx->stage[i].type];
  // Flags outside these four, such as LF_DF_UNIFORM, are dropped so that the table need not list
  // them.
  p.flags = ctx->flags & (LF_DF_RANDOM | LF_DF_BLOCKS | LF_DF_PARSE | LF_DF_TRAIN);
  p.in_kind = ctx->in_kind;
  p.out_kind = ctx->out_kind;
  p.grain = ctx->grain;
  p.ext_in = argPosition(ctx->ext_in);
  p.ext_out = argPosition(ctx->ext_out);
  seen.push_back(p);
  return false; // plan only
}

LFGenerator generator{};
char file_a[] = "a.lif", file_b[] = "b.lif";

void queue(char op) {
  switch (op) {
  case 'D': lfDraw(LF_METHOD_DRAW, nullptr, nullptr); break;
  case 'C': lfGenerate(LF_METHOD_CREATE_SLICE, nullptr, &generator); break;
  case 'K': lfCompress(LF_METHOD_COMPRESS_VQ, nullptr); break;
  case 'W': lfWrite(LF_METHOD_WRITE_LIF, nullptr, file_a); break;
  case 'R': lfRead(LF_METHOD_READ_LIF, nullptr, file_b); break;
  }
}

struct PlanCase {
  const char *batch;
  std::vector<int> modes;
  // Left empty when a row checks just the grouping.
  std::vector<SeenPass> passes;
};

constexpr int P = LF_DF_PARSE, R = LF_DF_RANDOM, B = LF_DF_BLOCKS, T = LF_DF_TRAIN;

const SeenPass kTrain = {"t", T, 3, 2, 1, -1, -1};

// CKW shows the full pattern: three operators fuse into one group of mode 16, which becomes a
// random sampling pass Cg, a training pass and an encoding pass CgKW in block order. The encoding
// pass takes its input argument from operator 0 and its output argument from operator 2. RKR is
// not fused, and its operators keep the modes they have alone.
const PlanCase kPlans[] = {
    {"D", {64}, {{"D", 0, 0, 3, 1, -1, -1}}},
    {"C", {128}, {{"C", P, 2, 0, 2, 0, -1}}},
    {"R", {1024}, {{"R", P, 1, 0, 2, 0, -1}}},
    {"W", {512}, {{"fW", 0, 0, 1, 2, -1, 0}}},
    {"CW", {2}, {{"CW", P, 2, 1, 2, 0, 1}}},
    {"K", {256}, {{"fg", R, 0, 4, 2, -1, -1}, kTrain, {"fgK", B, 0, 0, 2, -1, -1}}},
    {"KW", {4}, {{"fg", R | P, 0, 4, 2, -1, -1}, kTrain, {"fgKW", B, 0, 1, 2, -1, 1}}},
    {"CK", {1}, {{"Cg", R | P, 2, 4, 2, 0, -1}, kTrain, {"CgK", B, 2, 0, 2, 0, -1}}},
    {"RK", {8}, {{"Rg", R | P, 1, 4, 2, 0, -1}, kTrain, {"RgK", B, 1, 0, 2, 0, -1}}},
    {"CKW", {16}, {{"Cg", R | P, 2, 4, 2, 0, -1}, kTrain, {"CgKW", B, 2, 1, 2, 0, 2}}},
    {"RKW", {32}, {{"Rg", R | P, 1, 4, 2, 0, -1}, kTrain, {"RgKW", B, 1, 1, 2, 0, 2}}},
    {"RD", {1024, 64}, {{"R", P, 1, 0, 2, 0, -1}, {"D", 0, 0, 3, 1, -1, -1}}},
    {"WR", {512, 1024}, {{"fW", 0, 0, 1, 2, -1, 0}, {"R", P, 1, 0, 2, 1, -1}}},
    {"DD", {64, 64}, {{"D", 0, 0, 3, 1, -1, -1}, {"D", 0, 0, 3, 1, -1, -1}}},
    {"RKR", {1024, 256, 1024}, {}},
    {"CKDW", {1, 64, 512}, {}},
    {"RCKW", {1024, 16}, {}},
};

class PlanTest : public ::testing::Test {
protected:
  void SetUp() override {
    lfInit();
    seen.clear();
    // The old observer is kept for TearDown to put back; if record stayed installed, later passes
    // would be planned and not run.
    previous = lfSetPassObserver(record);
  }
  void TearDown() override { lfSetPassObserver(previous); }
  LFPassObserver previous = nullptr;
};

TEST_F(PlanTest, BatchesBecomeGroupsAndPasses) {
  for (const PlanCase &c : kPlans) {
    // lfEnd at the bottom of the loop plans the batch again and records its passes a second time,
    // so the list is emptied here.
    seen.clear();
    lfBegin(1, nullptr);
    capture([&] {
      for (const char *op = c.batch; *op; op++)
        queue(*op);
    });
    LFPassGroup groups[LF_MAX_OPS];
    int n = lfPlanGroups(ops, groups);
    std::vector<int> modes;
    for (int i = 0; i < n; i++)
      modes.push_back(groups[i].mode);
    EXPECT_EQ(modes, c.modes) << c.batch;
    // Runs while the operators are still queued, because argPosition looks arguments up in
    // ops->op.
    lfDataflowAnalysis(ops);
    if (!c.passes.empty()) {
      ASSERT_EQ(seen.size(), c.passes.size()) << c.batch;
      for (size_t i = 0; i < seen.size(); i++)
        EXPECT_EQ(seen[i], c.passes[i]) << c.batch << " pass " << i << ": " << seen[i].stages;
    }
    lfEnd();
  }
}

TEST_F(PlanTest, RepeatedOperatorIsReportedWhenVerbose) {
  lfSetVerbose(1);
  lfBegin(1, nullptr);
  auto got = capture([] {
    queue('D');
    queue('D');
    lfEnd();
  });
  lfSetVerbose(0);
  EXPECT_NE(got.out.find("lfDataflowAnalysis: multiple draw operators, resort to slow data flow\n"),
            std::string::npos)
      << got.out;
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(PlanTest, PassWithGatherAndTrainIsRefused) {
  ops->stage[0].type = LF_OP_GATHER;
  ops->stage[1].type = LF_OP_TRAIN;
  EXPECT_DEATH(lfSetPass(0, 0, 4, 2, 2, nullptr, nullptr), "n_true <= 1, module Dataflow");
}

TEST_F(PlanTest, SetPassKeepsUniformAndAddsNewSlab) {
  // Of the flags set here UNIFORM alone survives; the others described the previous pass and must
  // not leak into the next one.
  ops->flags = LF_DF_UNIFORM | LF_DF_PARSE | LF_DF_TRAIN | LF_DF_RANDOM | LF_DF_BLOCKS;
  ops->stage[0].type = LF_OP_FETCH;
  lfSetPass(0, 0, 1, 2, 1, nullptr, nullptr);
  EXPECT_EQ(ops->flags, LF_DF_UNIFORM | LF_DF_NEWSLAB);
}

} // namespace
