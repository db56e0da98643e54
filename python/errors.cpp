// lumarel.LIFError and the argument errors.
#include "python/errors.h"

namespace py = pybind11;

namespace lumarel_py {

void valueError(const std::string &text) { throw py::value_error(text); }
void typeError(const std::string &text) { throw py::type_error(text); }

void bindErrors(py::module_ &m) {
  py::register_exception<LIFError>(m, "LIFError", PyExc_Exception);
  m.attr("LIFError").attr("__doc__") =
      "A LIF file or a library batch failed: the message is the library's report.";
}

} // namespace lumarel_py
