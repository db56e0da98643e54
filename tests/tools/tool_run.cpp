#include "tests/tools/tool_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace tooltest {

namespace {

std::string quote(const std::string &s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

ToolRun runTool(const std::string &tool, const std::vector<std::string> &args,
                const std::string &scratch_dir) {
  std::string cmd = quote(std::string(LUMAREL_BIN_DIR) + "/" + tool);
  for (const std::string &a : args)
    cmd += " " + quote(a);
  const std::string out = scratch_dir + "/.stdout", err = scratch_dir + "/.stderr";
  cmd += " >" + quote(out) + " 2>" + quote(err) + " </dev/null";
  ToolRun r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

} // namespace tooltest
