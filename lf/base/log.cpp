// Library messages: errors on standard error, progress lines on standard output, the
// kept text of the first error of a batch, and the report of a failed internal check.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lf/base/assert.h"
#include "lf/status.h"

namespace {

bool verbose_on = false;
std::atomic<bool> error_output{true}; // lfError writes to standard error

// The first message lfError printed since the reason was last cleared, without its
// "Error: " prefixes and trailing newlines.
char failure_reason[1024];

void keepReason(const char *text) {
  if (failure_reason[0])
    return;
  while (std::strncmp(text, "Error: ", 7) == 0)
    text += 7;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\n')
    n--;
  if (n >= sizeof failure_reason)
    n = sizeof failure_reason - 1;
  std::memcpy(failure_reason, text, n);
  failure_reason[n] = '\0';
}

} // namespace

[[noreturn]] void lfAssertFailed(const char *condition, const char *module, const char *file,
                                 int line) {
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, module %s (%s:%d)\n", condition, module, file, line);
  std::fflush(stderr);
  std::abort();
}

void lfError(const char *format, ...) {
  char text[sizeof failure_reason];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  keepReason(text);
  if (!error_output)
    return;

  std::fflush(stdout);
  std::fputs("Error: ", stderr);
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputs("\n", stderr);
}

void lfVerbose(const char *format, ...) {
  if (!verbose_on)
    return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

void lfSetVerbose(int on) { verbose_on = on != 0; }

const char *lfFailureReason() { return failure_reason; }

int lfSetErrorOutput(int on) { return error_output.exchange(on != 0) ? 1 : 0; }

void lfClearFailureReason() { failure_reason[0] = '\0'; }
