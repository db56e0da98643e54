// A fixed pool of worker threads. A job is the generation counter moving on. Frames
// come in bursts (one job per slab, frame after frame while the user drags), so a
// worker spins for a short while after each job before it sleeps on the condition
// variable, and the caller spins before it sleeps waiting for the workers: a sleeping
// thread can take a large part of a frame's time to wake on a busy machine.
#include "lf/render/row_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int g_threads_override = 0;

// How long a thread spins for the next event before it sleeps.
constexpr std::chrono::microseconds kSpin(200);

inline void relax() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

// Spins until done() holds or kSpin has passed; returns done().
template <typename Done> bool spinFor(Done done) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0;; i++) {
    if (done())
      return true;
    relax();
    if ((i & 255) == 255 && std::chrono::steady_clock::now() - start > kSpin)
      return done();
  }
}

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
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0)
      return 1;
    return int(cores < unsigned(LF_MAX_RENDER_THREADS) ? cores : LF_MAX_RENDER_THREADS);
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
    wake_.notify_all();
    for (std::thread &t : workers_)
      t.join();
  }

  void run(int parts, void (*fn)(int, int, void *), void *user) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (int(workers_.size()) < parts - 1) {
        const int part = int(workers_.size()) + 1;
        // The worker starts from the current generation, so it takes the job below even
        // when it first runs after it was posted.
        const unsigned long seen = generation_.load();
        workers_.emplace_back([this, part, seen] { work(part, seen); });
      }
      fn_ = fn;
      user_ = user;
      parts_ = parts;
      pending_.store(parts - 1);
      generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    fn(0, parts, user);
    if (spinFor([this] { return pending_.load(std::memory_order_acquire) == 0; }))
      return;
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
  }

private:
  void work(int part, unsigned long seen) {
    for (;;) {
      auto posted = [&] { return generation_.load(std::memory_order_acquire) != seen; };
      if (!spinFor(posted)) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || posted(); });
        if (stop_)
          return;
      }
      void (*fn)(int, int, void *);
      void *user;
      int parts;
      {
        // The generation and its job are read together: a later job may have been
        // posted since the spin saw this one.
        std::lock_guard<std::mutex> lock(mutex_);
        seen = generation_.load(std::memory_order_relaxed);
        fn = fn_;
        user = user_;
        parts = parts_;
      }
      if (part >= parts)
        continue;
      fn(part, parts, user);
      if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // The caller may be asleep: wake it under the mutex it checks pending_ under.
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_one();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  void (*fn_)(int, int, void *) = nullptr;
  void *user_ = nullptr;
  int parts_ = 0;
  std::atomic<int> pending_{0};
  std::atomic<unsigned long> generation_{0};
  bool stop_ = false;
};

Pool &pool() {
  static Pool p;
  return p;
}

} // namespace

int lfRenderThreads() { return g_threads_override > 0 ? g_threads_override : defaultThreads(); }

void lfSetRenderThreads(int threads) {
  g_threads_override =
      threads <= 0 ? 0 : (threads > LF_MAX_RENDER_THREADS ? LF_MAX_RENDER_THREADS : threads);
}

void lfRunParts(int parts, void (*fn)(int part, int parts, void *user), void *user) {
  if (parts > LF_MAX_RENDER_THREADS)
    parts = LF_MAX_RENDER_THREADS;
  if (parts <= 1) {
    fn(0, 1, user);
    return;
  }
  pool().run(parts, fn, user);
}
