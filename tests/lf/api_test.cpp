// The library context, the operator queue and the immediate operations.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lf/lf.h"
#include "tests/support/lf_test.h"

using lftest::capture;
using lftest::END;

namespace {

// Exercises the library through its public calls and then reads the global context `ops` to see
// what they left there. A test starts from the fresh context that lfInit makes in SetUp. lfBegin
// activates slabs from a mask, the operator calls append to ops->op, and lfEnd runs that queue and
// empties it, so a second lfBegin has to wait for lfEnd once something is queued. Text written by
// the library is checked by wrapping calls in capture, and cases that end the process use gtest's
// death tests.
class ApiTest : public ::testing::Test {
protected:
  void SetUp() override {
    // lfInit reads LF_TILE, so a value inherited from the shell would otherwise end up in
    // ops->draw.tile.
    unsetenv("LF_TILE");
    lfInit();
  }
};

TEST_F(ApiTest, NewContextHasDefaults) {
  EXPECT_EQ(ops->draw.interp, 1);
  EXPECT_EQ(ops->draw.pixel_size, 4);
  EXPECT_EQ(ops->op_cnt, 0);
  EXPECT_EQ(ops->slab_cnt, 0);
  ASSERT_NE(ops->cur_field, nullptr);
  EXPECT_EQ(ops->cur_field, ops->field_list);
  EXPECT_EQ(ops->cur_field->id, 0);
  for (LFSlab *s : ops->cur_field->slab)
    EXPECT_EQ(s, nullptr);
}

TEST_F(ApiTest, SecondInitReplacesContext) {
  lfBegin(LF_ALL_SLABS, nullptr);
  EXPECT_EQ(ops->slab_cnt, 30);
  lfInit();
  EXPECT_EQ(ops->slab_cnt, 0);
  EXPECT_EQ(ops->cur_field->slab[0], nullptr);
}

struct MaskCase {
  int mask;
  std::vector<int> active;
};

TEST_F(ApiTest, BeginActivatesMaskedSlabsInOrder) {
  const MaskCase cases[] = {
      {0x3fffffff, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
      {5, {0, 2}},
      {0, {}},
      {1 << 29, {29}},
      {int(0x80000003u), {0, 1}}, // bits 30 and 31 are not looked at
  };
  for (const MaskCase &c : cases) {
    auto got = capture([&] { lfBegin(c.mask, nullptr); });
    EXPECT_EQ(got.err, "") << c.mask;
    ASSERT_EQ(ops->slab_cnt, int(c.active.size())) << c.mask;
    // ops->slabs is packed while cur_field->slab is indexed by slab number: mask 5 puts slab 2 at
    // ops->slabs[1] and at cur_field->slab[2].
    for (size_t i = 0; i < c.active.size(); i++) {
      EXPECT_EQ(ops->slabs[i]->index, c.active[i]);
      EXPECT_EQ(ops->slabs[i], ops->cur_field->slab[c.active[i]]);
    }
  }
}

TEST_F(ApiTest, IllegalMaskIsReportedAndLeavesNoSlabs) {
  lfBegin(3, nullptr);
  // Bit 30 lies just past the last slab bit, 29, so this mask is non-zero yet names no slab. Mask
  // 0 is accepted silently, as the table above shows.
  auto got = capture([] { lfBegin(1 << 30, nullptr); });
  EXPECT_EQ(got.err, "Error: Illegal slab mask 0x40000000\n\n");
  EXPECT_EQ(ops->slab_cnt, 0);
}

TEST_F(ApiTest, BatchesNamingTheSameSlabShareItsRecord) {
  lfBegin(4, nullptr);
  LFSlab *first = ops->slabs[0];
  first->sample_size = 7;
  // Mask 6 covers slabs 1 and 2, which moves the record of slab 2 from position 0 to position 1.
  lfBegin(6, nullptr);
  EXPECT_EQ(ops->slabs[1], first);
  EXPECT_EQ(ops->slabs[1]->sample_size, 7);
}

TEST_F(ApiTest, BeginKeepsCopyOfAttributes) {
  double attrs[] = {7, 8, END};
  lfBegin(1, attrs);
  ASSERT_NE(ops->slab_attrs, nullptr);
  EXPECT_NE(ops->slab_attrs, attrs);
  EXPECT_EQ(ops->slab_attrs[1], 8);
  lfBegin(1, nullptr);
  EXPECT_EQ(ops->slab_attrs, nullptr);
}

TEST_F(ApiTest, QueueingStoresPrivateCopies) {
  double attrs[] = {305, 530, END};
  char name[] = "field.lif";
  lfBegin(1, nullptr);
  lfRead(33, attrs, name);
  lfWrite(33, nullptr, name);
  lfCompress(17, attrs);
  // The draw argument is kept as the caller's own pointer, unlike the file name of the read, so
  // the caller must keep it alive until the batch has run.
  int marker = 0;
  auto got = capture([&] { lfDraw(65, attrs, &marker); });
  EXPECT_EQ(got.out, "*************************************************\n");
  ASSERT_EQ(ops->op_cnt, 4);
  const int types[] = {LF_OP_READ, LF_OP_WRITE, LF_OP_COMPRESS, LF_OP_DRAW};
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(ops->op[i].type, types[i]);
  EXPECT_NE(ops->op[0].attrs, attrs);
  EXPECT_EQ(ops->op[0].attrs[1], 530);
  EXPECT_EQ(ops->op[1].attrs, nullptr);
  EXPECT_NE(ops->op[0].arg, name);
  EXPECT_STREQ(static_cast<char *>(ops->op[0].arg), "field.lif");
  EXPECT_EQ(ops->op[2].arg, nullptr);
  EXPECT_EQ(ops->op[3].arg, &marker);
}

struct UnknownMethodCase {
  const char *name;
  std::function<void()> queue;
  const char *message;
};

TEST_F(ApiTest, UnknownMethodsAreReportedAndQueueNothing) {
  double end[] = {END};
  const UnknownMethodCase cases[] = {
      {"read", [&] { lfRead(17, end, "x"); }, "Error: Unknown read method 17\n\n"},
      {"write", [&] { lfWrite(2, end, "x"); }, "Error: Unknown write method 2\n\n"},
      {"compress", [&] { lfCompress(16, end); }, "Error: Unknown compression method 16\n\n"},
      {"draw", [&] { lfDraw(64, end, nullptr); }, "Error: Unknown draw method 64\n\n"},
  };
  lfBegin(1, nullptr);
  for (const auto &c : cases) {
    auto got = capture(c.queue);
    EXPECT_EQ(got.err, c.message) << c.name;
    EXPECT_EQ(got.out, "") << c.name; // no banner for an unknown draw method
    EXPECT_EQ(ops->op_cnt, 0) << c.name;
  }
}

TEST_F(ApiTest, ReadMethodTwoQueues) {
  lfBegin(1, nullptr);
  // Method 2 is known to lfRead and passes the queueing check; the failure comes when lfEnd runs
  // it, as the next test shows.
  lfRead(2, nullptr, "x");
  EXPECT_EQ(ops->op_cnt, 1);
}

TEST_F(ApiTest, ReadMethodTwoEndsTheProcessWhenRun) {
  // EXPECT_EXIT runs the statement in a child process, so the whole batch has to be inside it for
  // the exit with code 38 to happen there.
  EXPECT_EXIT(
      {
        lfBegin(1, nullptr);
        lfRead(2, nullptr, "x");
        lfEnd();
      },
      ::testing::ExitedWithCode(38), "");
}

TEST_F(ApiTest, EleventhOperatorEndsTheProcess) {
  lfBegin(1, nullptr);
  for (int i = 0; i < LF_MAX_OPS; i++)
    lfCompress(17, nullptr);
  EXPECT_EQ(ops->op_cnt, LF_MAX_OPS);
  EXPECT_DEATH(lfCompress(17, nullptr), "ops->op_cnt < LF_MAX_OPS, module Api");
}

TEST_F(ApiTest, BeginWithQueuedOperatorsEndsTheProcess) {
  lfBegin(1, nullptr);
  lfCompress(17, nullptr);
  EXPECT_DEATH(lfBegin(1, nullptr), "ops->op_cnt == 0, module Api");
}

TEST_F(ApiTest, EndWithEmptyQueueDoesNothingAndEmptiesQueue) {
  lfBegin(0, nullptr);
  auto got = capture([] { lfEnd(); });
  EXPECT_EQ(got.out + got.err, "");
  lfGenerate(LF_METHOD_CREATE_SLICE, nullptr, nullptr);
  lfEnd();
  EXPECT_EQ(ops->op_cnt, 0);
  lfBegin(1, nullptr); // allowed again
}

TEST_F(ApiTest, CreateReportsNotCompleted) {
  auto got = capture([] { lfCreate(); });
  EXPECT_EQ(got.err, "Error: lfCreate: not completed yet\n\n");
  EXPECT_EQ(ops->op_cnt, 0);
}

struct ParamCase {
  int operation;
  std::vector<double> attrs;
  int interp;
  const char *err;
};

TEST_F(ApiTest, SetParameters) {
  // The list is read as code and value pairs, with code 1 setting interp. In {4, 1, 2, END} interp
  // stays 1, so the 1 after code 4 is not taken as a code, whereas after the unknown 9 the pair 1,
  // 0 is still applied.
  const ParamCase cases[] = {
      {0, {1, 2, END}, 2, ""},
      {0, {1, 3, END}, 3, ""},
      {0, {4, 1, 2, END}, 1, "Error: Need to compile with -DSTATS\n\n"},
      {0, {-1.0, 1, 2, END}, 1, ""}, // -1 ends this reader's list
      {0, {9, 1, 0, END}, 0, ""},    // an unknown code is skipped alone
      {0, {1, 2, 1, 0, END}, 0, ""}, // later entries override
      {3, {1, 2, END}, 1, ""},       // operations 1..4 have no parameters
      {7, {1, 2, END}, 1, "Error: lfSetParameters: unknown operation 7\n\n"},
      {-1, {1, 2, END}, 1, "Error: lfSetParameters: unknown operation -1\n\n"},
      {0, {1, END}, 1, ""}, // a missing value ends the list
  };
  for (const ParamCase &c : cases) {
    ops->draw.interp = 1;
    auto got = capture([&] { lfSetParameters(c.operation, c.attrs.data()); });
    EXPECT_EQ(ops->draw.interp, c.interp) << c.operation << " " << c.attrs[0];
    EXPECT_EQ(got.err, c.err);
  }
}

TEST_F(ApiTest, StatisticsAndTimers) {
  EXPECT_EQ(capture([] { lfStatistics(0, 2, 0); }).err, "Error: Need to compile with -DSTATS\n\n");
  EXPECT_EQ(capture([] { lfStatistics(0, 3, 0); }).err, "Error: Need to compile with -DSTATS\n\n");
  EXPECT_EQ(capture([] { lfStatistics(0, -1, 0); }).err, "");
  EXPECT_EQ(capture([] { lfStatistics(2, 2, 0); }).err, "");
  EXPECT_EQ(capture([] { lfStatistics(5, 2, 0); }).err,
            "Error: lfSetParameters: unknown operation 5\n\n");
  EXPECT_EQ(capture([] { lfStartTimer(); }).err,
            "Error: lfStartTimer: Need to compile with -DSTATS\n\n");
  EXPECT_EQ(lfStopTimer(), 0.0);
}

TEST_F(ApiTest, SelectFieldCreatesAndReturns) {
  lfSelectField(5);
  EXPECT_EQ(ops->cur_field->id, 5);
  EXPECT_EQ(ops->field_list, ops->cur_field);
  lfBegin(2, nullptr);
  LFSlab *slab = ops->slabs[0];
  lfSelectField(0);
  EXPECT_EQ(ops->cur_field->id, 0);
  lfBegin(2, nullptr);
  // Slab records belong to a field: the same mask gives another record in field 0, and the first
  // one comes back once field 5 is selected again.
  EXPECT_NE(ops->slabs[0], slab);
  lfSelectField(5);
  lfBegin(2, nullptr);
  EXPECT_EQ(ops->slabs[0], slab);
}

TEST_F(ApiTest, SlabGeometrySetsEveryActiveSlab) {
  // Four corners of six values: x is at offset 0, y at 1, w at 3 and the two coords at 4 and 5.
  // Corner 3 therefore has its y at 6 * 3 + 1 = 19.
  double values[24];
  for (int i = 0; i < 24; i++)
    values[i] = i + 0.5;
  lfBegin(3, nullptr);
  // A marker in a member that the geometry call must leave alone.
  ops->slabs[0]->uv_quad[2].ox = 9;
  lfSlabGeometry(LF_UV_PLANE, values);
  for (int s = 0; s < 2; s++)
    for (int k = 0; k < 4; k++) {
      const LFVertex &c = ops->slabs[s]->uv_quad[k];
      EXPECT_EQ(c.x, values[6 * k]);
      EXPECT_EQ(c.w, values[6 * k + 3]);
      EXPECT_EQ(c.coord[0], values[6 * k + 4]);
      EXPECT_EQ(c.coord[1], values[6 * k + 5]);
      EXPECT_EQ(ops->slabs[s]->st_quad[k].x, 0);
    }
  EXPECT_EQ(ops->slabs[0]->uv_quad[2].ox, 9);
  lfSlabGeometry(LF_ST_PLANE, values);
  EXPECT_EQ(ops->slabs[1]->st_quad[3].y, values[19]);
  // Two slabs are active but the message is expected once. With no active slab, below, the same
  // name is not reported.
  EXPECT_EQ(capture([&] { lfSlabGeometry(80, values); }).err,
            "Error: Unknown attribute name 80\n\n");
  lfBegin(0, nullptr);
  EXPECT_EQ(capture([&] { lfSlabGeometry(80, values); }).err, "");
}

TEST_F(ApiTest, ErrorAndVerboseFormats) {
  EXPECT_EQ(capture([] { lfError("x %d\n", 3); }).err, "Error: x 3\n\n");
  EXPECT_EQ(capture([] { lfVerbose("quiet\n"); }).out, "");
  lfSetVerbose(1);
  EXPECT_EQ(capture([] { lfVerbose("loud %s\n", "yes"); }).out, "loud yes\n");
  lfSetVerbose(0);
}

TEST_F(ApiTest, FailureIsRecordedWhenExitIsOff) {
  // With exiting off, the batch that ended the process earlier returns from lfEnd, leaving 38 in
  // lfStatus and an empty queue. The switch goes back on afterwards because the exit test depends
  // on it.
  lfSetExitOnFailure(0);
  lfBegin(1, nullptr);
  lfRead(2, nullptr, "x");
  lfEnd();
  EXPECT_EQ(lfStatus(), 38);
  EXPECT_EQ(ops->op_cnt, 0);
  lfSetExitOnFailure(1);
}

TEST_F(ApiTest, DetachAndRestoreContext) {
  lfBegin(1, nullptr);
  // Detaching leaves ops null and hands the context to the caller; the lfInit in between does not
  // touch it, so slab_cnt is still 1 after the restore.
  LFContext *kept = lfDetachContext();
  EXPECT_EQ(ops, nullptr);
  lfInit();
  EXPECT_NE(ops, kept);
  lfRestoreContext(kept);
  EXPECT_EQ(ops, kept);
  EXPECT_EQ(ops->slab_cnt, 1);
}

} // namespace
