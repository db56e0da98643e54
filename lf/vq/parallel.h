// Process-wide worker pool of the vector-quantisation library.
//
// Work is cut into chunks whose boundaries the caller fixes, so results that combine
// per-chunk partial sums in chunk order do not depend on the number of threads.
#pragma once

#include <cstdint>
#include <functional>

// Number of threads the library uses: the option, or one per core when it is 0.
int lfVQThreadCount();

// Runs fn(chunk) for every chunk in [0, chunk_cnt), spread over the pool; returns when
// all have run. Called from inside a pool task, it runs the chunks on the calling
// thread. fn must not throw.
void lfVQParallelChunks(int64_t chunk_cnt, const std::function<void(int64_t chunk)> &fn);

// Makes the pool follow a new thread count (0: one per core) at its next use.
void lfVQResizePool(int threads);
