// A process that writes through an output file and is ended during the write, for the
// tests of what ended writes leave behind (tests/lf/output_file_test.cpp).
//
//   output_file_writer TARGET BYTES SIGNAL [handler]
//
// Writes BYTES bytes to a new file for TARGET, then raises SIGNAL (a number; 0 commits
// the file instead). With "handler" the process first sets its own handler for SIGNAL,
// which ends it with status 3.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "lf/output_file.h"

int main(int argc, char **argv) {
  if (argc < 4)
    return 2;
  if (argc > 4 && std::strcmp(argv[4], "handler") == 0)
    std::signal(std::atoi(argv[3]), [](int) { _exit(3); });
  LFOutputFile out{};
  if (!lfOutputOpen(&out, argv[1])) {
    std::fprintf(stderr, "%s\n", out.error);
    return 1;
  }
  const long long bytes = std::atoll(argv[2]);
  std::vector<char> chunk(1 << 16, 'n');
  for (long long done = 0; done < bytes;) {
    const size_t n = size_t(std::min<long long>(bytes - done, (long long)chunk.size()));
    if (std::fwrite(chunk.data(), 1, n, out.stream) != n)
      return 1;
    done += (long long)n;
  }
  std::fflush(out.stream);
  if (const int sig = std::atoi(argv[3]))
    raise(sig);
  return lfOutputCommit(&out) ? 0 : 1;
}
