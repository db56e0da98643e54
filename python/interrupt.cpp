// Ctrl-C during a call of the main thread: the handler in front of Python's.
#include "python/interrupt.h"

#include <signal.h>

#include <atomic>
#include <cstring>

#include "lf/status.h"

namespace lumarel_py {

namespace {

// Makes SIGINT cancel the library's work during a call and still reach the handler that was there
// before. A handler gets no object, so the state is process-wide: the constructor sets the target
// before it installs the handler, and the destructor puts the saved action back before it clears
// the target.
std::atomic<LFContext *> g_target{nullptr};
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_installed{false};
struct sigaction g_previous;

void onInterrupt(int signal, siginfo_t *info, void *context) {
  g_interrupted.store(true);
  if (LFContext *ctx = g_target.load())
    lfCancel(ctx);
  const struct sigaction &p = g_previous;
  // The flag tells which of the two handler fields the saved action uses, so it is tested before
  // either is read. SIG_DFL and SIG_IGN are markers, not functions to call.
  if (p.sa_flags & SA_SIGINFO) {
    if (p.sa_sigaction)
      p.sa_sigaction(signal, info, context);
  } else if (p.sa_handler != SIG_DFL && p.sa_handler != SIG_IGN && p.sa_handler) {
    p.sa_handler(signal);
  }
}

} // namespace

InterruptScope::InterruptScope(LFContext *ctx) {
  if (!ctx || g_installed.load())
    return;
  g_interrupted.store(false);
  g_target.store(ctx);
  struct sigaction ours;
  std::memset(&ours, 0, sizeof ours);
  ours.sa_sigaction = onInterrupt;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  installed_ = sigaction(SIGINT, &ours, &g_previous) == 0;
  g_installed.store(installed_);
  if (!installed_)
    g_target.store(nullptr);
}

InterruptScope::~InterruptScope() {
  if (!installed_)
    return;
  struct sigaction now;
  // Restores only while our handler is the current one; a handler put in by other code during the
  // call stays.
  if (sigaction(SIGINT, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) &&
      now.sa_sigaction == onInterrupt)
    sigaction(SIGINT, &g_previous, nullptr);
  g_target.store(nullptr);
  g_installed.store(false);
}

bool InterruptScope::interrupted() const { return installed_ && g_interrupted.load(); }

bool interruptPending() { return g_installed.load() && g_interrupted.load(); }

void interruptRetarget(LFContext *ctx) {
  if (g_installed.load())
    g_target.store(ctx);
}

} // namespace lumarel_py
