// Drawing a frame's rows on several threads: every thread count gives the frame of the
// single-threaded renderer, byte for byte.
#include "lf/base/thread_pool.h"
#include "lf/render/row_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "lf/lf.h"
#include "tests/render/render_fixture.h"
#include "tests/support/lf_test.h"

namespace {

using lftest::END;

enum class Kind { Raw, VQ, ThreeSlabs };

struct FieldCase {
  const char *name;
  Kind kind;
  bool plane_view;
};

// Pattern slabs of 6 x 5 x 24 x 20 samples; the three-slab field overlaps a tilted and a
// small slab over the first, so later slabs overwrite earlier ones on shared rows.
void makeCaseField(Kind kind) {
  const int mask = kind == Kind::ThreeSlabs ? 7 : 1;
  lftest::makeField(mask, 6, 5, 24, 20, 3);
  LFSlab **slab = ops->cur_field->slab;
  rtest::setExampleGeometry(slab[0], 0.7);
  if (kind == Kind::VQ)
    lftest::makeExactVQ(slab[0]);
  if (kind == Kind::ThreeSlabs)
    rtest::setOverlappingSlabs(slab);
}

struct View {
  double eye[3];
  double fov;
  int width, height;
};

const FieldCase kFields[] = {
    {"raw", Kind::Raw, false},
    {"vq", Kind::VQ, false},
    {"vq plane view", Kind::VQ, true},
    {"three slabs", Kind::ThreeSlabs, false},
};

// Head-on, oblique with the slab leaving the frame, close up (spans clamped at both
// sides), and a frame of fewer bands than threads.
const View kViews[] = {
    {{0.0, 0.0, 2.6}, 40, 97, 83},
    {{1.3, -0.6, 1.9}, 35, 120, 64},
    {{-0.2, 0.3, 1.4}, 60, 64, 120},
    {{0.4, 0.1, 2.4}, 30, 33, 12},
};

const int kFilters[] = {LF_INTERP_NONE, LF_INTERP_UV, LF_INTERP_ST, LF_INTERP_UVST};

std::vector<uint8_t> drawWith(int threads, const View &view, int filter) {
  lfSetRenderThreads(threads);
  const double center[3] = {0, 0, 0};
  rtest::installCamera(rtest::viewerCamera(view.eye, center, view.fov, view.width, view.height));
  const double attrs[] = {double(LF_INTERP), double(filter), END};
  return rtest::drawFrame(LF_ALL_SLABS, attrs);
}

TEST(RowThreads, FramesAreIdenticalForEveryThreadCount) {
  for (const FieldCase &field : kFields) {
    makeCaseField(field.kind);
    plane_view = field.plane_view;
    for (const View &view : kViews)
      for (int filter : kFilters) {
        SCOPED_TRACE(testing::Message() << field.name << ", eye " << view.eye[0] << ","
                                        << view.eye[1] << "," << view.eye[2] << ", " << view.width
                                        << "x" << view.height << ", filter " << filter);
        const std::vector<uint8_t> single = drawWith(1, view, filter);
        ASSERT_EQ(single.size(), size_t(view.width) * view.height * 4);
        // Something of the field is drawn, or the comparison proves nothing.
        size_t lit = 0;
        for (size_t i = 0; i < single.size(); i += 4)
          lit += single[i + 1] | single[i + 2] | single[i + 3] ? 1 : 0;
        EXPECT_GT(lit, single.size() / 4 / 8);
        for (int threads : {2, 8})
          EXPECT_EQ(drawWith(threads, view, filter), single) << threads << " threads";
      }
    plane_view = false;
  }
  lfSetRenderThreads(0);
}

TEST(RowThreads, EveryRowBelongsToExactlyOnePart) {
  for (int parts : {1, 2, 3, 8})
    for (int r = 0; r < 200; r++) {
      int owners = 0;
      for (int p = 0; p < parts; p++)
        owners += lfOwnsRow(r, p, parts);
      EXPECT_EQ(owners, 1) << "row " << r << ", " << parts << " parts";
    }
}

TEST(RowThreads, PoolRunsEachPartOnceAcrossRepeatedJobs) {
  // Jobs of varying sizes: threads started for a larger job stay idle in smaller ones.
  for (int parts : {2, 8, 3, 8, 1, 5}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
    struct Job {
      std::vector<std::atomic<int>> *runs;
      int parts;
      std::atomic<int> wrong{0};
    } job{&runs, parts};
    lfRunParts(
        parts,
        [](int part, int n, void *user) {
          Job &j = *static_cast<Job *>(user);
          if (n != j.parts)
            j.wrong++;
          (*j.runs)[size_t(part)]++;
        },
        &job);
    EXPECT_EQ(job.wrong, 0);
    for (int p = 0; p < parts; p++)
      EXPECT_EQ(runs[size_t(p)], 1) << "part " << p << " of " << parts;
  }
}

TEST(RowThreads, ThreadCountOverrideIsClamped) {
  lfSetRenderThreads(3);
  EXPECT_EQ(lfRenderThreads(), 3);
  lfSetRenderThreads(1000);
  EXPECT_EQ(lfRenderThreads(), LF_MAX_RENDER_THREADS);
  lfSetRenderThreads(0);
  EXPECT_GE(lfRenderThreads(), 1);
}

} // namespace
