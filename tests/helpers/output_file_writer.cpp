// A process that writes through an output file and is ended during the write, for the
// tests of what ended writes leave behind (tests/lf/output_file_test.cpp).
//
//   output_file_writer TARGET BYTES SIGNAL [handler]
//
// Writes BYTES bytes to a new file for TARGET, then raises SIGNAL (a number; 0 commits
// the file instead). With "handler" the process first sets its own handler for SIGNAL,
// which ends it with status 3. With "chained" that handler calls the one it replaced, if
// any, before it ends the process, and is set for the write's duration the way Python's
// module sets its Ctrl-C handler for each call: set before the file is opened, put back
// only when it is still in place, then set again for the rest of the write.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "lf/output_file.h"

namespace {

struct sigaction g_replaced;

void chained(int sig, siginfo_t *info, void *context) {
  if (g_replaced.sa_flags & SA_SIGINFO)
    g_replaced.sa_sigaction(sig, info, context);
  else if (g_replaced.sa_handler != SIG_DFL && g_replaced.sa_handler != SIG_IGN)
    g_replaced.sa_handler(sig);
  _exit(3);
}

void setChained(int sig) {
  struct sigaction ours = {};
  ours.sa_sigaction = chained;
  ours.sa_flags = SA_SIGINFO;
  sigemptyset(&ours.sa_mask);
  sigaction(sig, &ours, &g_replaced);
}

void restoreChained(int sig) {
  struct sigaction now;
  if (sigaction(sig, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) &&
      now.sa_sigaction == chained)
    sigaction(sig, &g_replaced, nullptr);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4)
    return 2;
  const int signal_number = std::atoi(argv[3]);
  const bool chain = argc > 4 && std::strcmp(argv[4], "chained") == 0;
  if (argc > 4 && std::strcmp(argv[4], "handler") == 0)
    std::signal(signal_number, [](int) { _exit(3); });
  if (chain)
    setChained(signal_number);
  LFOutputFile out{};
  if (!lfOutputOpen(&out, argv[1])) {
    std::fprintf(stderr, "%s\n", out.error);
    return 1;
  }
  if (chain) {
    restoreChained(signal_number);
    setChained(signal_number);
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
