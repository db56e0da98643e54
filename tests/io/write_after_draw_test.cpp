// Writing a light field that has been drawn: drawing widens raw samples and RGB
// codewords to 4 bytes in memory, and the file written afterwards is byte for byte the
// one written before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lf/lf.h"
#include "lf/load.h"
#include "lf/view.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

int drawOnce() {
  LFView view;
  view.width = view.height = 8;
  std::vector<uint8_t> frame(lfViewFrameBytes(&view));
  int status = 0; // the test fields' planes lie across the starting camera: reported
  lftest::capture([&] { status = lfRenderView(&view, frame.data(), frame.size()); });
  return status;
}

struct Case {
  const char *name;
  int bps;           // raw samples of 3 or 4 bytes; 0: the frozen VQ fixture
  int widened_width; // sample_size (raw) or elem_bytes (VQ) after drawing
};

class WriteAfterDraw : public testing::TestWithParam<Case> {
protected:
  void SetUp() override { dir = makeTempDir(); }
  void TearDown() override { removeTree(dir); }
  std::string dir;
};

TEST_P(WriteAfterDraw, WritesTheBytesItWroteBeforeDrawing) {
  const Case &c = GetParam();
  if (c.bps) {
    lftest::makeField(0b101, 2, 2, 4, 4, c.bps);
  } else {
    lfInit();
    ASSERT_EQ(lfLoadFile((std::string(LUMAREL_TEST_DATA) + "/small_vq.lif").c_str()), 0);
  }
  const std::string before = dir + "/before.lif", after = dir + "/after.lif";
  ASSERT_EQ(lftest::writeCurrentField(before), 0);
  ASSERT_EQ(drawOnce(), 0);
  const LFSlab *slab = ops->cur_field->slab[0];
  EXPECT_EQ(c.bps ? slab->sample_size : slab->shared->vq->elem_bytes, c.widened_width);
  ASSERT_EQ(lftest::writeCurrentField(after), 0);
  EXPECT_EQ(readFile(after), readFile(before));
  // The field stays drawable and writable.
  EXPECT_EQ(drawOnce(), 0);
  ASSERT_EQ(lftest::writeCurrentField(after), 0);
  EXPECT_EQ(readFile(after), readFile(before));
}

INSTANTIATE_TEST_SUITE_P(Fields, WriteAfterDraw,
                         testing::Values(Case{"raw_rgb", 3, 4}, Case{"raw_rgba", 4, 4},
                                         Case{"vq_rgb", 0, 4}),
                         [](const testing::TestParamInfo<Case> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
