// Python's side of a failure: lumarel.LIFError for the library's reports (their bytes
// shown escaped, never lost), lumarel.LIFWarning for the reports of calls that succeed,
// OSError for files that are missing or cannot be written, and the TypeError and
// ValueError that name an argument.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace lumarel_py {

// `text` as a Python str: UTF-8 where it is, every other byte and every control
// character but newline and tab as \xNN.
pybind11::str escapedText(const std::string &text);

// Raise lumarel.LIFError, OSError (the subclass errno names: FileNotFoundError for
// ENOENT ...) with the path, ValueError or TypeError; `text` names what is at fault.
[[noreturn]] void raiseLIFError(const std::string &text);
[[noreturn]] void raiseOSError(int error, const std::string &text, const std::string &path);
[[noreturn]] void valueError(const std::string &text);
[[noreturn]] void typeError(const std::string &text);

// Warns with `text` as a lumarel.LIFWarning, pointing at the caller's caller (the user's
// line, past the module's Python layer). Raises when warnings are errors.
void warnLIF(const std::string &text);

// Registers lumarel.LIFError and lumarel.LIFWarning in the module.
void bindErrors(pybind11::module_ &m);

} // namespace lumarel_py
