// A small fixed pool of std::threads that runs one chunked job at a time; the calling
// thread works on the job too.
#include "lf/vq/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A job is published under mutex_ with a new generation number, after which the caller and the
// woken workers draw chunk numbers from one atomic counter until it runs out. Each thread then
// adds its share to done_, and the last one out wakes the caller. submit_mutex_ is held for the
// whole job, so jobs, resizes and count queries wait for each other. This flag marks threads
// inside a job, whose nested calls run inline.
thread_local bool in_pool_task = false;

class Pool {
public:
  ~Pool() { stop(); }

  void setWanted(int threads) {
    std::lock_guard<std::mutex> submit(submit_mutex_);
    wanted_ = threads;
  }

  int threadCount() {
    std::lock_guard<std::mutex> submit(submit_mutex_);
    return resolved(wanted_);
  }

  void run(int64_t chunk_cnt, const std::function<void(int64_t)> &fn) {
    if (chunk_cnt <= 0)
      return;
    if (in_pool_task || chunk_cnt == 1) {
      for (int64_t c = 0; c < chunk_cnt; c++)
        fn(c);
      return;
    }
    std::unique_lock<std::mutex> submit(submit_mutex_);
    const int want = resolved(wanted_);
    if (want <= 1) {
      // Released before the inline loop, because a nested call from fn would lock submit_mutex_
      // again on this thread.
      submit.unlock();
      for (int64_t c = 0; c < chunk_cnt; c++)
        fn(c);
      return;
    }
    // The caller is one of the threads, so a count of 4 keeps 3 workers.
    if (int(workers_.size()) != want - 1) {
      stop();
      start(want - 1);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &fn;
      job_chunks_ = chunk_cnt;
      next_.store(0);
      done_ = 0;
      active_ = 1;
      generation_++;
    }
    wake_.notify_all();
    finishShare(work(fn, chunk_cnt));
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting for active_ too matters: a worker that drew no chunk may still hold the pointer to
    // fn and would take numbers from the next job once next_ is reset.
    finished_.wait(lock, [&] { return done_ == job_chunks_ && active_ == 0; });
    job_ = nullptr;
  }

private:
  static int resolved(int wanted) {
    if (wanted > 0)
      return std::min(wanted, 256);
    // hardware_concurrency may return 0 when the count is unknown; one thread is used then.
    unsigned cores = std::thread::hardware_concurrency();
    return cores ? int(std::min(cores, 256u)) : 1;
  }

  // Takes chunks of the current job until none is left; returns how many it ran.
  int64_t work(const std::function<void(int64_t)> &fn, int64_t chunks) {
    const bool was = in_pool_task;
    in_pool_task = true;
    int64_t ran = 0;
    for (;;) {
      // With 5 chunks the numbers 0 to 4 are run, and every thread leaves on its first number of 5
      // or more.
      int64_t c = next_.fetch_add(1);
      if (c >= chunks)
        break;
      fn(c);
      ran++;
    }
    in_pool_task = was;
    return ran;
  }

  void finishShare(int64_t ran) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ += ran;
    active_--;
    if (done_ == job_chunks_ && active_ == 0)
      finished_.notify_all();
  }

  void start(int n) {
    quit_ = false;
    for (int i = 0; i < n; i++)
      workers_.emplace_back([this] {
        uint64_t seen = 0;
        for (;;) {
          const std::function<void(int64_t)> *fn;
          int64_t chunks;
          {
            std::unique_lock<std::mutex> lock(mutex_);
            // Clearing job_ keeps a worker that wakes late, or was just started with seen at 0,
            // from entering a finished job.
            wake_.wait(lock, [&] { return quit_ || (generation_ != seen && job_); });
            if (quit_)
              return;
            seen = generation_;
            fn = job_;
            chunks = job_chunks_;
            active_++;
          }
          finishShare(work(*fn, chunks));
        }
      });
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex so that a worker between testing the condition and sleeping cannot
      // miss the wake-up.
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : workers_)
      t.join();
    workers_.clear();
  }

  std::mutex submit_mutex_; // one job at a time
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<std::thread> workers_;
  const std::function<void(int64_t)> *job_ = nullptr;
  int64_t job_chunks_ = 0;
  std::atomic<int64_t> next_{0};
  int64_t done_ = 0;
  int active_ = 0; // threads inside the current job
  uint64_t generation_ = 0;
  bool quit_ = false;
  int wanted_ = 0;
};

Pool &pool() {
  static Pool instance;
  return instance;
}

} // namespace

int lfVQThreadCount() { return pool().threadCount(); }

void lfVQParallelChunks(int64_t chunk_cnt, const std::function<void(int64_t)> &fn) {
  pool().run(chunk_cnt, fn);
}

void lfVQResizePool(int threads) { pool().setWanted(threads); }
