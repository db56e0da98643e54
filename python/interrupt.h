// Ctrl-C during a call of the main thread. Python's own handler only notes the signal for
// the interpreter to act on once the call returns; for the call's duration ours stands in
// front of it: it asks the library to stop the work on the call's context (lfCancel only
// sets a flag) and passes the signal on, so Python raises KeyboardInterrupt as soon as the
// call gives control back. Nothing here touches Python.
#pragma once

#include "lf/lf.h"

namespace lumarel_py {

// Installs the handler for its lifetime, aimed at `ctx` (null: does nothing). Only one is
// installed at a time: a scope opened while another is alive (a call made from inside a
// progress callable) leaves the outer one in place.
class InterruptScope {
public:
  explicit InterruptScope(LFContext *ctx);
  ~InterruptScope();
  // True once SIGINT arrived while this scope was installed.
  bool interrupted() const;
  InterruptScope(const InterruptScope &) = delete;
  InterruptScope &operator=(const InterruptScope &) = delete;

private:
  bool installed_ = false;
};

// True once SIGINT arrived while a scope is installed (for work that runs in contexts of
// its own, which checks between its steps).
bool interruptPending();
// Aims the installed handler at `ctx` (work moving to a context of its own); nothing
// without an installed scope.
void interruptRetarget(LFContext *ctx);

} // namespace lumarel_py
