// Runs a program as a subprocess and collects its status and output streams.
#pragma once

#include <string>
#include <vector>

namespace lftest {

struct ProcessResult {
  int status = -1; // exit status, or 128 + signal
  std::string out, err;
};

// Runs `program` with `args` in `dir`; the environment is the test's own with the
// variables in `unset` removed and the NAME=VALUE entries of `set` added.
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::string &dir, const std::vector<std::string> &unset = {},
                         const std::vector<std::string> &set = {});

// Runs `program` as runProcess does, its standard output a terminal (a pseudo-terminal
// whose output is collected in `out`).
ProcessResult runProcessOnTerminal(const std::string &program, const std::vector<std::string> &args,
                                   const std::string &dir);

} // namespace lftest
