// Calls into the library: GIL, session, progress, Ctrl-C and what Python is told.
#include "python/call.h"

#include <atomic>
#include <cstring>

#include "lf/progress.h"
#include "lf/status.h"
#include "python/errors.h"
#include "python/interrupt.h"

namespace py = pybind11;

namespace lumarel_py {

namespace {

// The fields this thread holds a session on: a progress callable that calls back into
// the field it reports on would wait for itself.
thread_local std::vector<const FieldContext *> held;
// The call whose progress this thread reports (a call made from inside a progress
// callable hands the reports back when it returns).
thread_local Call *reporting = nullptr;

void trampoline(const LFProgress *p, void *user) {
  static_cast<Call *>(user)->report(p->phase, p->done, p->total, p->unit);
}

const char *phaseName(int phase) {
  static const char *const names[] = {"stream", "sample", "train", "encode", "draw", "depth"};
  return phase >= 0 && phase <= LF_PHASE_DEPTH ? names[phase] : "work";
}

} // namespace

Call::Call(const py::object &progress) : progress_(progress) {
  if (!progress_.is_none() && !PyCallable_Check(progress_.ptr()))
    typeError("progress: expected None or a callable taking a lumarel.Progress, got " +
              py::str(py::type::of(progress_).attr("__name__")).cast<std::string>());
  const py::module_ threading = py::module_::import("threading");
  const py::module_ signal = py::module_::import("signal");
  interruptible_ =
      threading.attr("current_thread")().is(threading.attr("main_thread")()) &&
      signal.attr("getsignal")(signal.attr("SIGINT")).is(signal.attr("default_int_handler"));
}

Call::~Call() = default;

void Call::run(FieldContext &field, const std::function<int()> &work) {
  if (stopped_)
    return;
  for (const FieldContext *f : held)
    if (f == &field) {
      status_ = 1;
      reason_ = "a progress callable called back into the light field it reports on";
      return;
    }
  py::gil_scoped_release nogil;
  Session session(field);
  held.push_back(&field);
  {
    InterruptScope interrupt(interruptible_ ? field.ctx : nullptr);
    Call *outer = reporting;
    reporting = progress_.is_none() ? nullptr : this;
    lfSetProgress(reporting ? trampoline : nullptr, reporting);
    status_ = work();
    reporting = outer;
    lfSetProgress(outer ? trampoline : nullptr, outer);
    stopped_ = interrupt.interrupted();
  }
  held.pop_back();
  reason_ = lfFailureReason();
  for (int i = 0, n = lfReportCount(); i < n; i++)
    reports_.emplace_back(lfReportText(i));
  // The progress callable's exception stopped the work too.
  if (raised_)
    stopped_ = true;
}

void Call::report(int phase, int64_t done, int64_t total, const char *unit) {
  if (raised_)
    return;
  py::gil_scoped_acquire gil;
  try {
    // Kept for the life of the process, as the module is.
    static py::object *progress_type =
        new py::object(py::module_::import("lumarel._lumarel").attr("Progress"));
    progress_((*progress_type)(phaseName(phase), done, total, unit ? unit : ""));
  } catch (py::error_already_set &e) {
    raised_ = std::make_unique<py::error_already_set>(std::move(e));
    lfCancel(ops);
  }
}

void Call::finish(const std::string &what,
                  const std::function<std::string(const std::string &)> &describe) {
  if (raised_) {
    raised_->restore();
    raised_.reset();
    throw py::error_already_set();
  }
  if (stopped_) {
    if (PyErr_CheckSignals() != 0)
      throw py::error_already_set();
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  if (status_ != 0) {
    std::string reason = describe ? describe(reason_) : reason_;
    if (reason.empty())
      reason = "failed (status " + std::to_string(status_) + ")";
    raiseLIFError(what.empty() ? reason : what + ": " + reason);
  }
  for (const std::string &text : reports_)
    warnLIF(text);
}

} // namespace lumarel_py
