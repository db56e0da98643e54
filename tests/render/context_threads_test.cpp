// Contexts on several threads: each thread's current context, the pool's parts bound to
// their caller's context and reports, draws of different contexts at once, and stopping
// work with lfCancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lf/base/thread_pool.h"
#include "lf/depth.h"
#include "lf/field.h"
#include "lf/status.h"
#include "lf/view.h"
#include "tests/render/render_fixture.h"
#include "tests/support/lf_test.h"

namespace {

// A field of one pattern slab in the example geometry, made in a fresh context of the
// calling thread.
void patternField(int nu, int nv, int ns, int nt) {
  lftest::makeField(1, nu, nv, ns, nt, 3);
  rtest::setExampleGeometry(ops->cur_field->slab[0], 0.6);
}

std::vector<uint8_t> render(const LFView &view, int *status) {
  std::vector<uint8_t> frame(lfViewFrameBytes(&view));
  *status = lfRenderView(&view, frame.data(), frame.size());
  return frame;
}

LFView view(double x, int filter) {
  LFView v;
  v.eye[0] = x;
  v.width = 48;
  v.height = 32;
  v.filter = filter;
  return v;
}

// Waits for `count` arrivals, for at most 20 s (a guard against a pool that runs the jobs
// one after the other, which would never let them meet).
struct Meeting {
  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0;
  bool arriveAndWait(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    arrived++;
    cv.notify_all();
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= count; });
  }
};

TEST(ContextThreads, EachThreadHasItsOwnCurrentContext) {
  lfInit();
  LFContext *mine = ops;
  LFContext *theirs = nullptr;
  std::thread([&] {
    EXPECT_EQ(ops, nullptr) << "a new thread starts without a context";
    lfInit();
    theirs = ops;
    lfFreeContext(lfDetachContext());
  }).join();
  EXPECT_EQ(ops, mine);
  EXPECT_NE(theirs, mine);
}

TEST(ContextThreads, PartsRunOnTheirCallersContextAndReportToIt) {
  struct Job {
    LFContext *ctx;
    std::atomic<int> wrong{0};
    Meeting *meeting;
    std::atomic<int> unmet{0};
  };
  Meeting meeting;
  auto caller = [&](Job *job, std::string *first, int *count) {
    lfInit();
    job->ctx = ops;
    lfClearFailureReason();
    lfRunParts(
        3,
        [](int part, int, void *user) {
          Job &j = *static_cast<Job *>(user);
          if (ops != j.ctx)
            j.wrong++;
          const LFQuietErrors quiet;
          lfError("part %d of context %p\n", part, static_cast<void *>(ops));
          // Part 1 of each job waits for part 1 of the other: the jobs run at once.
          if (part == 1 && !j.meeting->arriveAndWait(2))
            j.unmet++;
        },
        job);
    *first = lfFailureReason();
    *count = lfReportCount();
    lfFreeContext(lfDetachContext());
  };
  Job a, b;
  a.meeting = b.meeting = &meeting;
  std::string first_a, first_b;
  int count_a = 0, count_b = 0;
  std::thread ta(caller, &a, &first_a, &count_a), tb(caller, &b, &first_b, &count_b);
  ta.join();
  tb.join();
  EXPECT_EQ(a.wrong + b.wrong, 0) << "a part ran on another context than its caller's";
  EXPECT_EQ(a.unmet + b.unmet, 0) << "the two jobs did not run at once";
  EXPECT_EQ(count_a, 3);
  EXPECT_EQ(count_b, 3);
  char own[64];
  std::snprintf(own, sizeof own, "of context %p", static_cast<void *>(a.ctx));
  EXPECT_NE(first_a.find(own), std::string::npos) << first_a;
  EXPECT_EQ(first_b.find(own), std::string::npos) << first_b;
}

TEST(ContextThreads, TwoContextsDrawAtOnceWhatTheyDrawAlone) {
  struct Case {
    int nu, nv, ns, nt;
    double x;
    int filter;
  };
  const Case cases[2] = {{4, 3, 8, 6, 0.3, LF_INTERP_UVST}, {5, 5, 12, 9, -0.2, LF_INTERP_UV}};
  std::vector<uint8_t> alone[2];
  for (int i = 0; i < 2; i++) {
    patternField(cases[i].nu, cases[i].nv, cases[i].ns, cases[i].nt);
    int status = -1;
    alone[i] = render(view(cases[i].x, cases[i].filter), &status);
    ASSERT_EQ(status, 0);
  }
  lfSetRenderThreads(3);
  std::atomic<int> differ{0};
  auto drawMany = [&](int i) {
    patternField(cases[i].nu, cases[i].nv, cases[i].ns, cases[i].nt);
    for (int k = 0; k < 40; k++) {
      int status = -1;
      if (render(view(cases[i].x, cases[i].filter), &status) != alone[i] || status != 0)
        differ++;
    }
    lfFreeContext(lfDetachContext());
  };
  std::thread t0(drawMany, 0), t1(drawMany, 1);
  t0.join();
  t1.join();
  lfSetRenderThreads(0);
  EXPECT_EQ(differ, 0);
}

// A progress callback that asks the reported work to stop at its first report, from
// another thread (as a signal handler or a watcher would), before it goes on.
void cancelFromAnotherThread(const LFProgress *, void *user) {
  int &reports = *static_cast<int *>(user);
  if (reports++ == 0) {
    LFContext *ctx = ops;
    std::thread([ctx] { lfCancel(ctx); }).join();
  }
}

TEST(Cancel, StopsADrawWhichThenDrawsAsBefore) {
  patternField(4, 3, 8, 6);
  int status = -1;
  const std::vector<uint8_t> expected = render(view(0.3, LF_INTERP_UVST), &status);
  ASSERT_EQ(status, 0);
  int reports = 0;
  lfSetProgress(cancelFromAnotherThread, &reports);
  render(view(0.3, LF_INTERP_UVST), &status);
  lfSetProgress(nullptr, nullptr);
  EXPECT_EQ(status, LF_STATUS_CANCELLED);
  EXPECT_STREQ(lfFailureReason(), "cancelled");
  EXPECT_EQ(render(view(0.3, LF_INTERP_UVST), &status), expected);
  EXPECT_EQ(status, 0) << "the request is forgotten when the work it stopped returns";
}

TEST(Cancel, StopsACreateBatchAndARequestBeforeABatchStopsIt) {
  lfInit();
  struct Stopper {
    LFGenerator gen{};
    int slices = 0;
  } stopper;
  stopper.gen.block = [](const LFSlab *, const LFPosition *, uint8_t *out, int size, void *user) {
    auto &s = *static_cast<Stopper *>(user);
    if (++s.slices == 3)
      lfCancel(ops);
    std::fill(out, out + size, uint8_t(7));
    return 1;
  };
  stopper.gen.user = &stopper;
  const std::vector<double> attrs = lftest::createAttrs(4, 4, 8, 8, 3);
  lfBegin(1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &stopper.gen);
  EXPECT_EQ(lfEndStatus(), LF_STATUS_CANCELLED);
  EXPECT_LT(stopper.slices, 16) << "the batch went on after the request";
  EXPECT_EQ(lfSlab(0), nullptr) << "a stopped create hands no samples to the slab";

  lfCancel(ops); // nothing runs: the next batch stops at its first check
  stopper.slices = 100;
  lfBegin(1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &stopper.gen);
  EXPECT_EQ(lfEndStatus(), LF_STATUS_CANCELLED);
  lfBegin(1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &stopper.gen);
  EXPECT_EQ(lfEndStatus(), 0);
  EXPECT_NE(lfSlab(0), nullptr);
}

TEST(Cancel, StopsADepthEstimateLeavingTheSlabsDepthAlone) {
  patternField(4, 4, 16, 12);
  int reports = 0;
  lfSetProgress(cancelFromAnotherThread, &reports);
  LFDepthOptions options;
  options.threads = 2;
  const int status = lfEstimateDepth(LF_ALL_SLABS, &options);
  lfSetProgress(nullptr, nullptr);
  EXPECT_EQ(status, LF_STATUS_CANCELLED);
  EXPECT_EQ(lfSlabDepth(lfSlab(0)), nullptr);
  EXPECT_EQ(lfEstimateDepth(LF_ALL_SLABS, &options), 0);
  EXPECT_NE(lfSlabDepth(lfSlab(0)), nullptr);
}

} // namespace
