// Checked allocation of the library's records and buffers: running out of memory for one
// of them is a failed check that names the module, never a null pointer used later.
#pragma once

#include <cstddef>

// Zero-filled (calloc) and uninitialised (malloc) blocks of at least one byte, released
// with std::free.
void *lfAllocZero(size_t bytes, const char *module);
void *lfAllocBytes(size_t bytes, const char *module);

// A zero-filled record of type T, released with std::free.
template <typename T> T *lfNewRecord(const char *module) {
  return static_cast<T *>(lfAllocZero(sizeof(T), module));
}
