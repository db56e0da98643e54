// Running a built tool as a subprocess: its exit status, standard output and error.
#pragma once

#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs LUMAREL_BIN_DIR/<tool> with the arguments (each quoted for the shell) and
// collects its output through files in `scratch_dir`.
ToolRun runTool(const std::string &tool, const std::vector<std::string> &args,
                const std::string &scratch_dir);

} // namespace tooltest
