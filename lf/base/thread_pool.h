// The library's worker threads: one pool that drawing, depth estimation and the vector
// quantiser share, and the one thread count they all start from (lfRenderThreads and
// lfSetRenderThreads in lf/draw.h: the last lfSetRenderThreads value, else LUMAREL_THREADS,
// else the CPUs this process may run on).
//
// Work is cut into parts (or chunks) whose boundaries the caller fixes, so results do not
// depend on how many threads there are or which thread runs which part.
#pragma once

#include <cstdint>
#include <functional>

#include "lf/draw.h" // LF_MAX_RENDER_THREADS, lfRenderThreads, lfSetRenderThreads

// The CPUs this process may run on (its affinity mask, which taskset, cgroups and
// containers narrow), at least 1.
int lfAvailableCpus();

// Runs fn(part, parts, user) for every part 0 .. parts - 1 and returns when all have
// finished: part 0 on the calling thread, the others on the pool's workers (started the
// first time they are needed, kept until the process ends) or, when the workers are busy,
// on the calling thread too. Each part runs with the caller's current context and report
// log (lf/base/current.h). Several threads may run jobs at once; their parts share the
// workers. parts is clamped to 1..LF_MAX_RENDER_THREADS. Called from inside a part, it
// runs all the parts one after the other on the calling thread. fn must not throw.
void lfRunParts(int parts, void (*fn)(int part, int parts, void *user), void *user);

// Runs fn(chunk) for every chunk in [0, chunk_cnt) on up to `threads` threads (0 or less:
// lfRenderThreads()), each thread taking the next chunk not yet taken; returns when all
// have run. fn must not throw.
void lfRunChunks(int64_t chunk_cnt, int threads, const std::function<void(int64_t chunk)> &fn);
