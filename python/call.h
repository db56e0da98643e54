// A call of the Python module into the library: the GIL released, the field's session
// held, the caller's progress callable reporting the library's progress, Ctrl-C stopping
// the work, and afterwards what Python is told: the progress callable's own exception,
// KeyboardInterrupt, lumarel.LIFError with the library's reason, or the library's
// warnings as lumarel.LIFWarning. The library writes nothing to standard error meanwhile
// (its reports are kept, python/module.cpp turns their output off).
//
//     Call call(progress);                       // GIL held: checks `progress`
//     call.run(field, [&] { return loadFile(path); });
//     call.finish("cannot read " + path);        // raises, or warns
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "python/context.h"

namespace lumarel_py {

class Call {
public:
  // `progress`: None or a callable taking one lumarel.Progress. With the GIL held.
  explicit Call(const pybind11::object &progress);
  ~Call();
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;

  // Runs `work` with the GIL released and a session on `field` (its context current,
  // its lock held); keeps its status, the library's reports and whether Ctrl-C or the
  // progress callable stopped it. May be called more than once; a call stopped once
  // does not run again.
  void run(FieldContext &field, const std::function<int()> &work);

  // With the GIL held, after run: raises the progress callable's exception, then
  // KeyboardInterrupt for work that Ctrl-C stopped, then (for a failed status)
  // LIFError with `what` and the library's reason ("what: reason"; `what` may be
  // empty), else warns with each report as LIFWarning. `describe`, when set, gives the
  // reason in a user's terms from the library's.
  void finish(const std::string &what,
              const std::function<std::string(const std::string &)> &describe = nullptr);

  int status() const { return status_; }
  const std::string &reason() const { return reason_; }

  // For the progress trampoline.
  void report(int phase, int64_t done, int64_t total, const char *unit);

private:
  pybind11::object progress_;
  bool interruptible_ = false; // the main thread, with Python's own Ctrl-C handler
  bool stopped_ = false;       // Ctrl-C or the progress callable stopped the work
  int status_ = 0;
  std::string reason_;
  std::vector<std::string> reports_;
  std::unique_ptr<pybind11::error_already_set> raised_; // by the progress callable
};

} // namespace lumarel_py
