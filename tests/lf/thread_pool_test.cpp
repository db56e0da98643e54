// The library's one thread pool: parts on distinct threads (part 0 on the caller's), nested
// jobs in place, chunks each run once for every thread count, only the workers a job needs
// woken, and the default count from the CPUs the process may run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "lf/base/thread_pool.h"

namespace {

int threadId() { return int(syscall(SYS_gettid)); }

// Context switches a thread made by waiting (voluntary_ctxt_switches), -1 when unknown.
long waits(int tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string key;
  long value = -1;
  while (in >> key)
    if (key == "voluntary_ctxt_switches:" && in >> value)
      return value;
  return -1;
}

// Whether a thread is blocked in the kernel (state S in /proc/self/task/TID/stat).
bool sleeping(int tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')'); // the name may hold spaces and brackets
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

struct Tids {
  std::mutex mutex;
  std::vector<int> tid;
  std::atomic<int> nested_wrong{0};
};

TEST(ThreadPool, PartsRunOnTheirOwnThreadsAndNestedJobsInPlace) {
  for (int parts : {3, 8, 2}) {
    Tids t;
    t.tid.assign(size_t(parts), 0);
    lfRunParts(
        parts,
        [](int part, int, void *user) {
          Tids &t = *static_cast<Tids *>(user);
          const int me = threadId();
          {
            std::lock_guard<std::mutex> lock(t.mutex);
            t.tid[size_t(part)] = me;
          }
          // A job started from inside a part runs all its parts on this thread.
          struct Inner {
            int me;
            std::atomic<int> *wrong;
            int seen = 0;
          } inner{me, &t.nested_wrong};
          lfRunParts(
              4,
              [](int p, int n, void *u) {
                Inner &in = *static_cast<Inner *>(u);
                if (threadId() != in.me || n != 4 || p != in.seen++)
                  (*in.wrong)++;
              },
              &inner);
          if (inner.seen != 4)
            t.nested_wrong++;
        },
        &t);
    EXPECT_EQ(t.tid[0], threadId()) << "part 0 runs on the caller's thread";
    EXPECT_EQ(std::set<int>(t.tid.begin(), t.tid.end()).size(), size_t(parts));
    EXPECT_EQ(t.nested_wrong, 0);
  }
}

TEST(ThreadPool, EveryChunkRunsOnceForEveryThreadCount) {
  for (int threads : {0, 1, 2, 5, 64})
    for (int64_t chunks : {int64_t(0), int64_t(1), int64_t(7), int64_t(1000)}) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(chunks));
      lfRunChunks(chunks, threads, [&](int64_t c) { runs[size_t(c)]++; });
      for (int64_t c = 0; c < chunks; c++)
        ASSERT_EQ(runs[size_t(c)], 1)
            << "chunk " << c << " of " << chunks << ", " << threads << " threads";
    }
}

// A job of two parts wakes one worker: the others, started by a larger job, sleep on.
TEST(ThreadPool, OnlyTheWorkersOfAJobWake) {
  Tids t;
  t.tid.assign(8, 0);
  auto record = [](int part, int, void *user) {
    Tids &t = *static_cast<Tids *>(user);
    std::lock_guard<std::mutex> lock(t.mutex);
    t.tid[size_t(part)] = threadId();
  };
  lfRunParts(8, record, &t);
  // Every worker back asleep after its part: their counts stay put for a while.
  auto counts = [&] {
    std::vector<long> c;
    for (int p = 0; p < 8; p++)
      c.push_back(waits(t.tid[size_t(p)]));
    return c;
  };
  // A worker counts its wait when it blocks, which a loaded machine may delay well after its
  // part ended: settled means every worker blocked and its count unchanged over several reads.
  auto settled = [&] {
    for (int p = 1; p < 8; p++)
      if (!sleeping(t.tid[size_t(p)]))
        return false;
    return true;
  };
  std::vector<long> before = counts();
  for (int k = 0, calm = 0; k < 500 && calm < 5; k++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<long> now = counts();
    calm = now == before && settled() ? calm + 1 : 0;
    before = now;
  }
  if (before[1] < 0)
    GTEST_SKIP() << "no /proc/self/task/*/status";
  // Part 1 goes to the lowest-numbered worker every time. (Its own wait count says little:
  // on one or two CPUs the caller may hand it the next part before it blocks.)
  std::set<int> second;
  for (int k = 0; k < 200; k++)
    lfRunParts(
        2,
        [](int part, int, void *user) {
          if (part == 1)
            static_cast<std::set<int> *>(user)->insert(threadId());
        },
        &second);
  for (int p = 2; p < 8; p++)
    EXPECT_EQ(waits(t.tid[size_t(p)]), before[size_t(p)]) << "worker of part " << p << " woke";
  EXPECT_EQ(second, std::set<int>{t.tid[1]});
}

TEST(ThreadPool, DefaultCountIsTheCPUsTheProcessMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(lfAvailableCpus(), CPU_COUNT(&all));
  // Narrowed to one CPU (as taskset does), the count follows.
  int first = 0;
  while (!CPU_ISSET(first, &all))
    first++;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(lfAvailableCpus(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  const char *env = std::getenv("LUMAREL_THREADS");
  if (!env || !*env) {
    lfSetRenderThreads(0);
    EXPECT_EQ(lfRenderThreads(), std::min(CPU_COUNT(&all), LF_MAX_RENDER_THREADS));
  }
}

} // namespace
