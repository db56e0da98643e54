/*
 * Builds a tool's path from LUMAREL_BIN_DIR, runs it as a subprocess and copies the result into a
 * ToolRun.
 */
#include "tests/tools/tool_run.h"

#include "tests/support/run_process.h"

namespace tooltest {

ToolRun runTool(const std::string &tool, const std::vector<std::string> &args,
                const std::string &scratch_dir) {
  const lftest::ProcessResult r =
      lftest::runProcess(std::string(LUMAREL_BIN_DIR) + "/" + tool, args, scratch_dir);
  return ToolRun{r.status, r.out, r.err};
}

} // namespace tooltest
