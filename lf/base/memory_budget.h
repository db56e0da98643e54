// How much memory a load may take: the least of what the machine has available, what the
// process's limits leave it and what LUMAREL_MAX_FIELD_BYTES allows. Loaders check a
// field's declared size against it before they allocate or decompress anything, so a
// field that cannot fit is refused at once instead of after minutes of inflating.
#pragma once

#include <cstdint>
#include <string>

// The budget and what sets it.
struct LFMemoryBudget {
  int64_t bytes;      // INT64_MAX when nothing limits it
  std::string source; // what sets it: "LUMAREL_MAX_FIELD_BYTES", "the memory available",
                      // "the process's address-space limit", ...; "" when nothing does
};

// The budget now, from LUMAREL_MAX_FIELD_BYTES (bytes, or with K, M or G for KiB, MiB,
// GiB), /proc/meminfo (MemAvailable), the memory cgroup (its limit less its use) and
// RLIMIT_AS and RLIMIT_DATA (less the process's size). Sources that cannot be read
// limit nothing. A value of LUMAREL_MAX_FIELD_BYTES that is not a size is reported once
// as a warning and ignored.
LFMemoryBudget lfMemoryBudget();

// Parsers of the texts lfMemoryBudget reads, for tests.
// "123", "64K", "512M", "2G" (powers of 1024): true with *bytes; false for anything else.
bool lfParseByteSize(const char *text, int64_t *bytes);
// The value in bytes of the line "key: N kB" of a /proc text (meminfo, status); -1 when absent.
int64_t lfProcKilobytes(const std::string &text, const char *key);
