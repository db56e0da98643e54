// Running a built tool as a subprocess: its exit status, standard output and error.
#pragma once

#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs LUMAREL_BIN_DIR/<tool> with the arguments in `scratch_dir` as its working
// directory; exit status 128 + signal when a signal ended it.
ToolRun runTool(const std::string &tool, const std::vector<std::string> &args,
                const std::string &scratch_dir);

} // namespace tooltest
