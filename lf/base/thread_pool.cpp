// A pool of worker threads, each sleeping on its own condition variable between parts
// (nothing spins): a job of n parts wakes n - 1 idle workers only, the calling thread
// runs part 0.
#include "lf/base/thread_pool.h"

#include "lf/base/current.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

namespace {

// lfSetRenderThreads's count, read from any thread (the vector quantiser asks inside its jobs).
std::atomic<int> g_threads_override{0};

// True on a thread while it runs a part of a job: a nested job runs there, part by part.
thread_local bool in_part = false;

struct PartScope {
  PartScope() { in_part = true; }
  ~PartScope() { in_part = false; }
};

int environmentThreads() {
  const char *text = std::getenv("LUMAREL_THREADS");
  if (!text || !*text)
    return 0;
  char *end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 1 || n > LF_MAX_RENDER_THREADS)
    return 0;
  return int(n);
}

int defaultThreads() {
  static const int threads = [] {
    if (int n = environmentThreads())
      return n;
    return std::min(lfAvailableCpus(), LF_MAX_RENDER_THREADS);
  }();
  return threads;
}

// Jobs from several callers may run at once: each job takes the idle workers it needs,
// the lowest-numbered first (so a lone caller's part p runs on worker p), and starts more
// while there are fewer than the limit; parts no worker is left for run on the calling
// thread after part 0. A part runs bound to its caller's context and report log
// (lf/base/current.h).
class Pool {
public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    for (auto &w : workers_)
      w->wake.notify_one();
    for (auto &w : workers_)
      w->thread.join();
  }

  void run(int parts, void (*fn)(int, int, void *), void *user) {
    Job job;
    job.fn = fn;
    job.user = user;
    job.parts = parts;
    job.binding = lf::currentBinding();
    std::vector<int> own; // parts left to this thread
    std::vector<Worker *> woken;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int p = 1; p < parts; p++) {
        Worker *w = idleWorker();
        if (!w) {
          own.push_back(p);
          continue;
        }
        w->job = &job;
        w->part = p;
        job.pending++;
        woken.push_back(w);
      }
    }
    for (Worker *w : woken)
      w->wake.notify_one();
    runPart(job, 0);
    for (int p : own)
      runPart(job, p);
    std::unique_lock<std::mutex> lock(mutex_);
    job.done.wait(lock, [&] { return job.pending == 0; });
  }

private:
  struct Job {
    void (*fn)(int, int, void *) = nullptr;
    void *user = nullptr;
    int parts = 0;
    int pending = 0; // parts handed to workers and not yet done (under mutex_)
    lf::LFThreadBinding binding;
    std::condition_variable done;
  };

  struct Worker {
    std::thread thread;
    std::condition_variable wake;
    Job *job = nullptr; // the job whose part this worker runs, null while idle
    int part = 0;
  };

  static void runPart(Job &job, int part) {
    const lf::LFBindScope bind(job.binding);
    PartScope scope;
    job.fn(part, job.parts, job.user);
  }

  // The lowest-numbered idle worker, started when there is none and the limit allows;
  // null otherwise. mutex_ held.
  Worker *idleWorker() {
    for (auto &w : workers_)
      if (!w->job)
        return w.get();
    if (int(workers_.size()) >= LF_MAX_RENDER_THREADS - 1)
      return nullptr;
    workers_.push_back(std::make_unique<Worker>());
    Worker *w = workers_.back().get();
    w->thread = std::thread([this, w] { work(*w); });
    return w;
  }

  void work(Worker &self) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      self.wake.wait(lock, [&] { return stop_ || self.job; });
      if (stop_)
        return;
      Job &job = *self.job;
      const int part = self.part;
      lock.unlock();
      runPart(job, part);
      lock.lock();
      self.job = nullptr;
      if (--job.pending == 0)
        job.done.notify_one();
    }
  }

  std::mutex mutex_; // the workers' assignments and the jobs' pending counts
  std::vector<std::unique_ptr<Worker>> workers_;
  bool stop_ = false;
};

Pool &pool() {
  static Pool p;
  return p;
}

} // namespace

int lfAvailableCpus() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0)
      return n;
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? int(std::min(cores, 1024u)) : 1;
}

int lfRenderThreads() {
  const int n = g_threads_override.load(std::memory_order_relaxed);
  return n > 0 ? n : defaultThreads();
}

void lfSetRenderThreads(int threads) {
  g_threads_override.store(std::clamp(threads, 0, LF_MAX_RENDER_THREADS),
                           std::memory_order_relaxed);
}

void lfRunParts(int parts, void (*fn)(int part, int parts, void *user), void *user) {
  parts = std::clamp(parts, 1, LF_MAX_RENDER_THREADS);
  if (parts == 1 || in_part) {
    for (int p = 0; p < parts; p++)
      fn(p, parts, user);
    return;
  }
  pool().run(parts, fn, user);
}

void lfRunChunks(int64_t chunk_cnt, int threads, const std::function<void(int64_t chunk)> &fn) {
  if (chunk_cnt <= 0)
    return;
  struct Job {
    const std::function<void(int64_t)> *fn;
    int64_t count;
    std::atomic<int64_t> next{0};
  } job{&fn, chunk_cnt};
  const int64_t want = threads > 0 ? threads : lfRenderThreads();
  lfRunParts(
      int(std::min<int64_t>({want, chunk_cnt, LF_MAX_RENDER_THREADS})),
      [](int, int, void *user) {
        Job &j = *static_cast<Job *>(user);
        for (int64_t c; (c = j.next.fetch_add(1)) < j.count;)
          (*j.fn)(c);
      },
      &job);
}
