// A fixed pool of worker threads, each with its own wake-up: a job of n parts wakes the
// first n - 1 workers only, the calling thread runs part 0, and every thread sleeps on
// its condition variable as soon as its part is done (nothing spins between jobs).
#include "lf/base/thread_pool.h"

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
    std::lock_guard<std::mutex> one_job(submit_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (int(workers_.size()) < parts - 1) {
        auto w = std::make_unique<Worker>();
        Worker *self = w.get();
        const int part = int(workers_.size()) + 1;
        workers_.push_back(std::move(w));
        self->thread = std::thread([this, self, part] { work(*self, part); });
      }
      fn_ = fn;
      user_ = user;
      parts_ = parts;
      pending_ = parts - 1;
      for (int i = 0; i < parts - 1; i++)
        workers_[size_t(i)]->posted = true;
    }
    for (int i = 0; i < parts - 1; i++)
      workers_[size_t(i)]->wake.notify_one();
    {
      PartScope scope;
      fn(0, parts, user);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

private:
  struct Worker {
    std::thread thread;
    std::condition_variable wake;
    bool posted = false; // a part of the current job is this worker's
  };

  void work(Worker &self, int part) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      self.wake.wait(lock, [&] { return stop_ || self.posted; });
      if (stop_)
        return;
      self.posted = false;
      void (*fn)(int, int, void *) = fn_;
      void *user = user_;
      const int parts = parts_;
      lock.unlock();
      {
        PartScope scope;
        fn(part, parts, user);
      }
      lock.lock();
      if (--pending_ == 0)
        done_.notify_one();
    }
  }

  std::mutex submit_; // one job at a time
  std::mutex mutex_;  // the job, the workers' flags and the count below
  std::condition_variable done_;
  std::vector<std::unique_ptr<Worker>> workers_; // workers_[i] runs part i + 1
  void (*fn_)(int, int, void *) = nullptr;
  void *user_ = nullptr;
  int parts_ = 0;
  int pending_ = 0; // parts of the current job still running on workers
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
