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
#include "lf/base/current.h"
#include "lf/base/log.h"
#include "lf/status.h"

namespace {

bool verbose_on = false;
std::atomic<bool> error_output{true}; // lfError writes to standard error

// The text without its "Error: " prefixes and trailing newlines.
std::string bareText(const char *text) {
  // Loops because a message may carry the prefix more than once: "Error: Error: no tile" is kept
  // as "no tile".
  while (std::strncmp(text, "Error: ", 7) == 0)
    text += 7;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\n')
    n--;
  return std::string(text, n);
}

// Keeps a report in the calling thread's log, cleaned as bareText does; the first of them
// is the failure's reason.
void keepReport(const char *text) {
  const std::string bare = bareText(text);
  lf::LFReportLog &log = lf::reportLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (log.all.size() < size_t(LF_KEPT_REPORTS))
    log.all.push_back(bare);
  // The first byte doubles as the mark that a reason is set, so a report that cleans to an empty
  // text leaves the place to the next one.
  if (log.first[0])
    return;
  const size_t n = std::min(bare.size(), sizeof log.first - 1);
  std::memcpy(log.first, bare.data(), n);
  log.first[n] = '\0';
}

void writeError(const char *format, va_list args) {
  std::fflush(stdout);
  std::fputs("Error: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputs("\n", stderr);
}

} // namespace

// Flushes stdout before writing so that progress lines still buffered come out ahead of the
// failure, and before abort, which need not flush them.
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
  // Kept before the silence test, so a quiet thread can still ask for the text afterwards; the
  // kept copy is cut at 1023 bytes.
  keepReport(text);
  if (!error_output || lf::reportLog().silent())
    return;
  // Formatting used up the argument list, so it is started again; the stream gets the whole
  // message, not the cut copy.
  va_start(args, format);
  writeError(format, args);
  va_end(args);
}

void lfWarning(const char *format, ...) {
  char text[sizeof lf::LFReportLog::first];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  keepReport(text);
  lf::LFReportLog &log = lf::reportLog();
  if (log.keep_warnings) {
    // keepReport has released this mutex by now; it is not recursive, so calling keepReport while
    // holding it would deadlock. Beyond the cap only the count grows.
    const std::lock_guard<std::mutex> hold(log.mutex);
    if (int(log.warnings.size()) < LF_MAX_KEPT_WARNINGS)
      log.warnings.push_back(bareText(text));
    else
      log.warnings_dropped++;
    return;
  }
  if (!error_output || log.silent())
    return;
  va_start(args, format);
  writeError(format, args);
  va_end(args);
}

int lfSetWarningKeeping(int on) { return lf::reportLog().keep_warnings.exchange(on != 0) ? 1 : 0; }

int lfWarningCount() {
  lf::LFReportLog &log = lf::reportLog();
  const std::lock_guard<std::mutex> hold(log.mutex);
  return int(log.warnings.size());
}

int lfWarningsDropped() {
  lf::LFReportLog &log = lf::reportLog();
  const std::lock_guard<std::mutex> hold(log.mutex);
  return log.warnings_dropped;
}

const char *lfWarningText(int i) {
  lf::LFReportLog &log = lf::reportLog();
  const std::lock_guard<std::mutex> hold(log.mutex);
  // Points into the kept string rather than a copy, so it must be used before warnings are cleared
  // or another is added; an index out of range gives an empty text.
  return i >= 0 && i < int(log.warnings.size()) ? log.warnings[size_t(i)].c_str() : "";
}

void lfClearWarnings() {
  lf::LFReportLog &log = lf::reportLog();
  const std::lock_guard<std::mutex> hold(log.mutex);
  log.warnings.clear();
  log.warnings_dropped = 0;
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

// The flag quiet is the opposite of on, hence both inversions: with output on, passing 0 stores
// true and returns 1, which, passed back, restores it.
int lfSetThreadErrorOutput(int on) { return lf::reportLog().quiet.exchange(on == 0) ? 0 : 1; }

// A count rather than a flag, so nested scopes work: after two enters and one leave the log is
// still silent. Each enter needs one leave on the same log.
void lfQuietErrorsEnter() { lf::reportLog().quiet_scopes.fetch_add(1); }

void lfQuietErrorsLeave() { lf::reportLog().quiet_scopes.fetch_sub(1); }

// Kept warnings stay; lfClearWarnings empties those.
void lfClearFailureReason() {
  lf::LFReportLog &log = lf::reportLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.first[0] = '\0';
  log.all.clear();
}
