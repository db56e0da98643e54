// Library messages: errors on standard error, progress lines on standard output, the
// kept text of the first error of a batch, and the report of a failed internal check.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "lf/base/assert.h"
#include "lf/status.h"

namespace {

bool verbose_on = false;
std::atomic<bool> error_output{true}; // lfError writes to standard error

// The first message lfError printed since the reason was last cleared, without its
// "Error: " prefixes and trailing newlines.
char failure_reason[1024];

// The text without its "Error: " prefixes and trailing newlines, as kept.
std::string bareText(const char *text) {
  while (std::strncmp(text, "Error: ", 7) == 0)
    text += 7;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\n')
    n--;
  return std::string(text, n);
}

void keepReason(const char *text) {
  if (failure_reason[0])
    return;
  const std::string bare = bareText(text);
  const size_t n = std::min(bare.size(), sizeof failure_reason - 1);
  std::memcpy(failure_reason, bare.data(), n);
  failure_reason[n] = '\0';
}

std::atomic<bool> keep_warnings{false};
std::mutex warnings_lock;
std::vector<std::string> warnings; // under warnings_lock
int warnings_dropped = 0;

void writeError(const char *format, va_list args) {
  std::fflush(stdout);
  std::fputs("Error: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputs("\n", stderr);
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
  va_start(args, format);
  writeError(format, args);
  va_end(args);
}

void lfWarning(const char *format, ...) {
  char text[sizeof failure_reason];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  keepReason(text);
  if (keep_warnings) {
    const std::lock_guard<std::mutex> hold(warnings_lock);
    if (int(warnings.size()) < LF_MAX_KEPT_WARNINGS)
      warnings.push_back(bareText(text));
    else
      warnings_dropped++;
    return;
  }
  if (!error_output)
    return;
  va_start(args, format);
  writeError(format, args);
  va_end(args);
}

int lfSetWarningKeeping(int on) { return keep_warnings.exchange(on != 0) ? 1 : 0; }

int lfWarningCount() {
  const std::lock_guard<std::mutex> hold(warnings_lock);
  return int(warnings.size());
}

int lfWarningsDropped() {
  const std::lock_guard<std::mutex> hold(warnings_lock);
  return warnings_dropped;
}

const char *lfWarningText(int i) {
  const std::lock_guard<std::mutex> hold(warnings_lock);
  return i >= 0 && i < int(warnings.size()) ? warnings[size_t(i)].c_str() : "";
}

void lfClearWarnings() {
  const std::lock_guard<std::mutex> hold(warnings_lock);
  warnings.clear();
  warnings_dropped = 0;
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
