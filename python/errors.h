// Python's side of a failure: the exception lumarel.LIFError for the library's reports,
// and the TypeError and ValueError that name an argument.
#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

namespace lumarel_py {

// A failure the library reports about a LIF file or a batch (lumarel.LIFError).
struct LIFError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Raise ValueError or TypeError with `text`, which names the argument at fault.
[[noreturn]] void valueError(const std::string &text);
[[noreturn]] void typeError(const std::string &text);

// Registers lumarel.LIFError in the module.
void bindErrors(pybind11::module_ &m);

} // namespace lumarel_py
