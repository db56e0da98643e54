// A fixed pool of worker threads woken once per job. Workers sleep on a condition
// variable between jobs; a job is the generation counter moving on.
#include "lf/render/row_pool.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int g_threads_override = 0;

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
    std::unique_lock<std::mutex> lock(mutex_);
    while (int(workers_.size()) < parts - 1) {
      const int part = int(workers_.size()) + 1;
      // The worker starts from the current generation, so it takes the job below even
      // when it first locks after it was posted.
      const unsigned long seen = generation_;
      workers_.emplace_back([this, part, seen] { work(part, seen); });
    }
    fn_ = fn;
    user_ = user;
    parts_ = parts;
    pending_ = parts - 1;
    generation_++;
    lock.unlock();
    wake_.notify_all();
    fn(0, parts, user);
    lock.lock();
    done_.wait(lock, [this] { return pending_ == 0; });
  }

private:
  void work(int part, unsigned long seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_)
        return;
      seen = generation_;
      if (part >= parts_)
        continue;
      void (*fn)(int, int, void *) = fn_;
      void *user = user_;
      const int parts = parts_;
      lock.unlock();
      fn(part, parts, user);
      lock.lock();
      if (--pending_ == 0)
        done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  void (*fn_)(int, int, void *) = nullptr;
  void *user_ = nullptr;
  int parts_ = 0;
  int pending_ = 0;
  unsigned long generation_ = 0;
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
