// A tool ended by a signal while it writes a light field leaves the old file as it was
// and no temporary file: lumarel-convert copying a field of LUMAREL_SIGNAL_TEST_MB
// megabytes (48 by default; the issue's 200 MB case is LUMAREL_SIGNAL_TEST_MB=200),
// stopped by SIGINT, SIGTERM, SIGHUP or SIGKILL once its new file exists, with an
// unnamed temporary file and with a named one.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lf/lf.h"
#include "tests/support/lf_test.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when process `pid` holds a file it made in `dir` that has no name (O_TMPFILE).
bool holdsUnnamedFile(pid_t pid, const std::string &dir) {
  std::error_code ec;
  for (const auto &e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    char link[4096];
    const ssize_t n = readlink(e.path().c_str(), link, sizeof link - 1);
    if (n <= 0)
      continue;
    const std::string target(link, size_t(n));
    if (target.rfind(dir + "/#", 0) == 0 && target.find("(deleted)") != std::string::npos)
      return true;
  }
  return false;
}

bool holdsNamedFile(const std::string &dir, const std::string &out) {
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("." + out + ".lumarel-", 0) == 0)
      return true;
  return false;
}

class InterruptedWrite : public testing::Test {
protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/lumarel-interrupt-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    input_dir = tmpl;
    const char *mb = std::getenv("LUMAREL_SIGNAL_TEST_MB");
    const int megabytes = std::max(1, mb ? std::atoi(mb) : 48);
    // 3-byte samples, 256 x 256 per slice: ~0.2 MB a slice.
    const int slices = std::max(1, megabytes * 1000000 / (256 * 256 * 3));
    lftest::makeField(1, slices, 1, 256, 256, 3);
    ASSERT_EQ(lftest::writeCurrentField(input_dir + "/in.lif"), 0);
    lfInit();
  }
  static void TearDownTestSuite() { fs::remove_all(input_dir); }
  static std::string input_dir;
};
std::string InterruptedWrite::input_dir;

TEST_F(InterruptedWrite, SignalsLeaveTheOldFileAndNoTemporary) {
  struct Case {
    int sig;
    bool named;
    const char *out; // .lif.zst: a scratch file of plain LIF, then the packed one
  } cases[] = {
      {SIGINT, false, "out.lif"},  {SIGTERM, false, "out.lif"},     {SIGHUP, false, "out.lif"},
      {SIGKILL, false, "out.lif"}, {SIGINT, true, "out.lif"},       {SIGTERM, true, "out.lif"},
      {SIGHUP, true, "out.lif"},   {SIGKILL, false, "out.lif.zst"}, {SIGTERM, true, "out.lif.zst"}};
  const std::string tool = std::string(LUMAREL_BIN_DIR) + "/lumarel-convert";
  const std::string dir = input_dir + "/out";
  fs::create_directory(dir);
  for (const Case &c : cases) {
    const std::string out = dir + "/" + c.out;
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.named ? ", named, " : ", unnamed, ") + c.out);
    std::ofstream(out) << "the old file\n";
    bool caught = false;
    // The write must be caught under way: a tool that finished first is run again.
    for (int attempt = 0; attempt < 5 && !caught; attempt++) {
      const pid_t pid = fork();
      if (pid == 0) {
        if (c.named)
          setenv("LUMAREL_TEMP_FILES", "named", 1);
        else
          unsetenv("LUMAREL_TEMP_FILES");
        execl(tool.c_str(), tool.c_str(), "-q", (input_dir + "/in.lif").c_str(), out.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
      }
      int status = 0;
      for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid)
          break; // finished before its file was seen
        if (c.named ? holdsNamedFile(dir, c.out) : holdsUnnamedFile(pid, dir)) {
          kill(pid, c.sig);
          caught = true;
          waitpid(pid, &status, 0);
          break;
        }
        usleep(200);
      }
      if (!caught) {
        std::ofstream(out) << "the old file\n";
        continue;
      }
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    }
    ASSERT_TRUE(caught) << "the tool always finished before its new file was seen";
    EXPECT_EQ(slurp(out), "the old file\n");
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{c.out});
    fs::remove(out);
  }
}

} // namespace

namespace {

// Each tool's output on a disk that refuses the write part-way (here: a file size limit
// of 64 blocks, which ends the write as a full disk would): exit status 1, one line naming
// the file and the reason, the old file as it was, nothing left beside it.
TEST_F(InterruptedWrite, RefusedWritesLeaveTheOldFileAndSayWhyOnce) {
  const std::string dir = input_dir + "/full";
  fs::create_directory(dir);
  const std::string in = input_dir + "/in.lif", scene = input_dir + "/scene.lif";
  const lftest::ProcessResult made =
      lftest::runProcess(std::string(LUMAREL_BIN_DIR) + "/lumarel-make",
                         {"scene", "test", scene, "--samples", "5x5x24x16"}, dir);
  ASSERT_EQ(made.status, 0) << made.err;
  struct Case {
    const char *what;
    std::vector<std::string> command; // after the tool's path; OUT stands for the output
    const char *tool;
    const char *out; // the output's name
  } cases[] = {
      {"lumarel-render -o", {scene, "--size", "512x512", "-o", "OUT"}, "lumarel-render", "out.png"},
      {"lumarel-convert", {"-q", in, "OUT"}, "lumarel-convert", "out.lif"},
      {"lumarel-convert to .lif.zst", {"-q", in, "OUT"}, "lumarel-convert", "out.lif.zst"},
      {"lumarel-depth", {"-q", scene, "OUT"}, "lumarel-depth", "out.lif"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir + "/" + c.out;
    std::ofstream(out) << "the old file\n";
    std::vector<std::string> args = {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"",
                                     std::string(LUMAREL_BIN_DIR) + "/" + c.tool};
    for (const std::string &a : c.command)
      args.push_back(a == "OUT" ? out : a);
    const lftest::ProcessResult r = lftest::runProcess("/bin/sh", args, dir);
    ASSERT_EQ(r.status, 1) << r.err;
    ASSERT_NE(r.err.rfind("Error: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.rfind("Error: ")),
              "Error: " + out + ": " +
                  (std::string(c.tool) == "lumarel-render" ? "" : "cannot write the file: ") +
                  "File too large\n")
        << r.err;
    EXPECT_EQ(r.err.find(out), r.err.rfind(out)) << "the file named once: " << r.err;
    EXPECT_EQ(slurp(out), "the old file\n");
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{c.out});
    fs::remove(out);
  }
}

} // namespace
