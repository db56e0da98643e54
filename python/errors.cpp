// lumarel.LIFError, lumarel.LIFWarning, OSError and the argument errors.
#include "python/errors.h"

#include <cstdio>

namespace py = pybind11;

namespace lumarel_py {

namespace {

// Both stay null until bindErrors fills them, so bindErrors must run before raiseLIFError or
// warnLIF. The references are held for the life of the process; nothing here releases them.
PyObject *lif_error = nullptr;
PyObject *lif_warning = nullptr;

} // namespace

py::str escapedText(const std::string &text) {
  std::string clean;
  clean.reserve(text.size());
  // The unsigned type matters: as a signed char, a byte such as 0xC3 of a UTF-8 letter would be
  // negative, pass the < 0x20 test and be escaped.
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\n' && c != '\t') {
      // Room for a backslash, x, two digits and the closing NUL: byte 0x07 becomes \x07.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      clean += hex;
    } else {
      clean += char(c);
    }
  }
  // Bytes that are not valid UTF-8 are escaped here by the decoder, so bad text does not itself
  // raise UnicodeDecodeError.
  PyObject *s = PyUnicode_DecodeUTF8(clean.data(), Py_ssize_t(clean.size()), "backslashreplace");
  if (!s)
    throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

void raiseLIFError(const std::string &text) {
  PyErr_SetObject(lif_error, escapedText(text).ptr());
  throw py::error_already_set();
}

void raiseOSError(int error, const std::string &text, const std::string &path) {
  // Calling the Python constructor with an errno lets OSError pick its subclass, so the type is
  // read back from the instance below.
  const py::object e =
      py::module_::import("builtins").attr("OSError")(error, escapedText(text), path);
  PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(e.ptr())), e.ptr());
  throw py::error_already_set();
}

void valueError(const std::string &text) {
  PyErr_SetObject(PyExc_ValueError, escapedText(text).ptr());
  throw py::error_already_set();
}

void typeError(const std::string &text) {
  PyErr_SetObject(PyExc_TypeError, escapedText(text).ptr());
  throw py::error_already_set();
}

void warnLIF(const std::string &text) {
  const py::str message = escapedText(text);
  // A negative result means a warning filter turned the warning into an exception that is already
  // set.
  if (PyErr_WarnEx(lif_warning, PyUnicode_AsUTF8(message.ptr()), 2) < 0)
    throw py::error_already_set();
}

void bindErrors(py::module_ &m) {
  lif_error = PyErr_NewExceptionWithDoc(
      "lumarel.LIFError",
      "A LIF file or a library call failed: the message is the library's reason (bytes that "
      "are not text shown as \\xNN).",
      PyExc_Exception, nullptr);
  lif_warning = PyErr_NewExceptionWithDoc(
      "lumarel.LIFWarning",
      "The library reported something about a call that still succeeded (a LIF header with "
      "an unexpected keyword that the reader went past).",
      PyExc_UserWarning, nullptr);
  m.attr("LIFError") = py::handle(lif_error);
  m.attr("LIFWarning") = py::handle(lif_warning);
}

} // namespace lumarel_py
