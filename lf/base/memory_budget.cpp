// The memory a load may take, from the environment, /proc, the memory cgroup and the
// process's resource limits.
#include "lf/base/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

#include "lf/lf.h"

namespace {

// A file that cannot be opened reads as an empty text, which the callers take as no information.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A byte count as a cgroup file holds it; -1 for "max", absent or unreadable.
int64_t cgroupValue(const std::string &path) {
  const std::string text = slurp(path);
  if (text.empty() || text.compare(0, 3, "max") == 0)
    return -1;
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  return errno || end == text.c_str() || v < 0 ? -1 : int64_t(v);
}

// What the memory cgroup of this process leaves: its limit less its use; -1 when it
// sets none (v1 reports "no limit" as a number near 2^63).
int64_t cgroupRoom() {
  const std::string groups = slurp("/proc/self/cgroup");
  size_t line = 0;
  while (line < groups.size()) {
    const size_t end = std::min(groups.find('\n', line), groups.size());
    const std::string entry = groups.substr(line, end - line);
    line = end + 1;
    // An entry has three fields parted by colons: "0::/user.slice" gives no controllers and the
    // path "/user.slice". Only the first two colons split, so a path may hold more.
    const size_t a = entry.find(':'), b = a == std::string::npos ? a : entry.find(':', a + 1);
    if (b == std::string::npos)
      continue;
    const std::string controllers = entry.substr(a + 1, b - a - 1), path = entry.substr(b + 1);
    std::string limit, usage;
    if (controllers.empty()) { // v2
      for (const std::string &dir : {"/sys/fs/cgroup" + path, std::string("/sys/fs/cgroup")}) {
        // Tests for text, not a number, so a "max" in the process's own group ends the search
        // instead of falling back to the mount's root.
        if (!slurp(dir + "/memory.max").empty()) { // a number or "max"
          limit = dir + "/memory.max";
          usage = dir + "/memory.current";
          break;
        }
      }
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) { // v1
      for (const std::string &dir :
           {"/sys/fs/cgroup/memory" + path, std::string("/sys/fs/cgroup/memory")}) {
        if (cgroupValue(dir + "/memory.limit_in_bytes") >= 0) {
          limit = dir + "/memory.limit_in_bytes";
          usage = dir + "/memory.usage_in_bytes";
          break;
        }
      }
    }
    if (limit.empty())
      continue;
    const int64_t max = cgroupValue(limit), used = cgroupValue(usage);
    if (max < 0 || max >= (int64_t(1) << 62))
      continue;
    // The first entry with a real limit decides. Unreadable use counts as 0, and use above the
    // limit leaves 0, not a negative that would read as no limit.
    return std::max<int64_t>(0, max - std::max<int64_t>(used, 0));
  }
  return -1;
}

// What a resource limit leaves beyond `used` bytes; -1 when it sets none.
int64_t limitRoom(int resource, int64_t used) {
  struct rlimit r;
  if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY ||
      r.rlim_cur >= rlim_t(INT64_MAX))
    return -1;
  return std::max<int64_t>(0, int64_t(r.rlim_cur) - std::max<int64_t>(used, 0));
}

std::atomic<bool> warned_setting{false};

} // namespace

bool lfParseByteSize(const char *text, int64_t *bytes) {
  // strtoull would accept leading blanks and a sign, turning "-1" into a huge number, so the first
  // character must be a digit.
  if (!text || *text < '0' || *text > '9')
    return false;
  errno = 0;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  int shift = 0;
  if (*end == 'K' || *end == 'k')
    shift = 10, end++;
  else if (*end == 'M' || *end == 'm')
    shift = 20, end++;
  else if (*end == 'G' || *end == 'g')
    shift = 30, end++;
  // Checked before shifting so the result cannot overflow: with G, v may be at most 8589934591.
  // The suffix must end the text, so "4GB" is refused.
  if (errno || *end || v > (unsigned long long)(INT64_MAX >> shift))
    return false;
  *bytes = int64_t(v) << shift;
  return true;
}

int64_t lfProcKilobytes(const std::string &text, const char *key) {
  const std::string wanted = std::string(key) + ":";
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    // Matches at the start of a line and with the colon, so a longer key that begins with the same
    // letters is not taken.
    if (text.compare(at, wanted.size(), wanted) == 0) {
      const long long kb = std::strtoll(text.c_str() + at + wanted.size(), nullptr, 10);
      // The bound keeps the shift by 10 within 64 bits; 2 kB gives 2048.
      return kb >= 0 && kb < (INT64_MAX >> 10) ? int64_t(kb) << 10 : -1;
    }
    at = end + 1;
  }
  return -1;
}

LFMemoryBudget lfMemoryBudget() {
  LFMemoryBudget budget{INT64_MAX, ""};
  // Negative means the source sets no limit, while 0 is a real budget of nothing; on a tie the
  // earlier source keeps its name.
  auto lower = [&](int64_t bytes, const char *source) {
    if (bytes >= 0 && bytes < budget.bytes)
      budget = {bytes, source};
  };
  if (const char *setting = std::getenv("LUMAREL_MAX_FIELD_BYTES"); setting && *setting) {
    int64_t bytes;
    if (lfParseByteSize(setting, &bytes))
      lower(bytes, "LUMAREL_MAX_FIELD_BYTES");
    else if (!warned_setting.exchange(true))
      lfWarning("LUMAREL_MAX_FIELD_BYTES=%s is not a size in bytes (such as 4000000000 or 4G): "
                "ignored\n",
                setting);
  }
  lower(lfProcKilobytes(slurp("/proc/meminfo"), "MemAvailable"), "the memory available");
  lower(cgroupRoom(), "what the memory cgroup leaves");
  const std::string status = slurp("/proc/self/status");
  // If VmSize is absent, the -1 counts as 0 bytes used and the whole limit remains.
  lower(limitRoom(RLIMIT_AS, lfProcKilobytes(status, "VmSize")),
        "what the address-space limit leaves");
  lower(limitRoom(RLIMIT_DATA, lfProcKilobytes(status, "VmData")),
        "what the data-size limit leaves");
  return budget;
}
