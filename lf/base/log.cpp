// Library messages: errors on standard error, progress lines on standard output, the
// kept text of the first error of a batch, and the report of a failed internal check.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lf/base/assert.h"
#include "lf/base/current.h"
#include "lf/base/log.h"
#include "lf/status.h"

namespace {

bool verbose_on = false;
std::atomic<bool> error_output{true}; // lfError writes to standard error

// Keeps a report in the calling thread's log: its text without the "Error: " prefixes
// and trailing newlines; the first of them is the failure's reason.
void keepReport(const char *text) {
  while (std::strncmp(text, "Error: ", 7) == 0)
    text += 7;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\n')
    n--;
  lf::LFReportLog &log = lf::reportLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (log.all.size() < size_t(LF_KEPT_REPORTS))
    log.all.emplace_back(text, n);
  if (log.first[0])
    return;
  if (n >= sizeof log.first)
    n = sizeof log.first - 1;
  std::memcpy(log.first, text, n);
  log.first[n] = '\0';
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
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  keepReport(text);
  if (!error_output || lf::reportLog().silent())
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

const char *lfFailureReason() { return lf::reportLog().first; }

int lfReportCount() {
  lf::LFReportLog &log = lf::reportLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return int(log.all.size());
}

const char *lfReportText(int i) {
  lf::LFReportLog &log = lf::reportLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return i >= 0 && size_t(i) < log.all.size() ? log.all[size_t(i)].c_str() : "";
}

void lfDirectReport(FILE *stream, const char *text) {
  keepReport(text);
  if (!error_output || lf::reportLog().silent())
    return;
  std::fputs(text, stream);
  std::fflush(stream);
}

int lfSetErrorOutput(int on) { return error_output.exchange(on != 0) ? 1 : 0; }

int lfSetThreadErrorOutput(int on) { return lf::reportLog().quiet.exchange(on == 0) ? 0 : 1; }

void lfQuietErrorsEnter() { lf::reportLog().quiet_scopes.fetch_add(1); }

void lfQuietErrorsLeave() { lf::reportLog().quiet_scopes.fetch_sub(1); }

void lfClearFailureReason() {
  lf::LFReportLog &log = lf::reportLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.first[0] = '\0';
  log.all.clear();
}
