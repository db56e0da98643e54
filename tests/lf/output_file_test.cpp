// Output files replaced whole (lf/output_file.h): what a complete write, a given-up write,
// a failed write and an ended process leave in the folder, with an unnamed temporary file
// (O_TMPFILE) and with a named one.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lf/output_file.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Both kinds of temporary file: unnamed where the file system allows, and named.
struct Kind {
  const char *name;
  bool named;
};
const Kind kKinds[] = {{"unnamed", false}, {"named", true}};

class OutputFile : public testing::TestWithParam<Kind> {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lumarel-output-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    if (GetParam().named)
      setenv("LUMAREL_TEMP_FILES", "named", 1);
    else
      unsetenv("LUMAREL_TEMP_FILES");
#ifdef O_TMPFILE
    const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
    unnamed_works = fd >= 0;
    if (fd >= 0)
      close(fd);
#endif
  }
  void TearDown() override {
    unsetenv("LUMAREL_TEMP_FILES");
    fs::remove_all(dir);
  }
  // Every name in the folder, hidden ones included, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto &e : fs::directory_iterator(dir))
      all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  // True when this kind leaves no name at all while it writes.
  bool nameless() const { return !GetParam().named && unnamed_works; }

  std::string dir;
  bool unnamed_works = false;
};

bool writeAll(LFOutputFile *out, const std::string &bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out->stream) == bytes.size();
}

TEST_P(OutputFile, ReplacesOnlyWithAWholeFile) {
  const std::string target = path("field.lif");
  // A new file: the content, the permissions of a new file, nothing else in the folder.
  LFOutputFile out{};
  ASSERT_TRUE(lfOutputOpen(&out, target.c_str())) << out.error;
  EXPECT_FALSE(fs::exists(target));
  ASSERT_TRUE(writeAll(&out, "first"));
  ASSERT_TRUE(lfOutputCommit(&out)) << out.error;
  EXPECT_EQ(slurp(target), "first");
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(names(), std::vector<std::string>{"field.lif"});

  // An existing file keeps its permissions and is replaced, not rewritten in place.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const ino_t before = st.st_ino;
  ASSERT_TRUE(lfOutputOpen(&out, target.c_str())) << out.error;
  ASSERT_TRUE(writeAll(&out, "second, longer"));
  EXPECT_EQ(slurp(target), "first"); // until the commit
  ASSERT_TRUE(lfOutputCommit(&out)) << out.error;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(slurp(target), "second, longer");
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_NE(st.st_ino, before);

  // Given up: the target as it was, nothing left.
  ASSERT_TRUE(lfOutputOpen(&out, target.c_str())) << out.error;
  ASSERT_TRUE(writeAll(&out, "third"));
  lfOutputDiscard(&out);
  EXPECT_EQ(slurp(target), "second, longer");
  EXPECT_EQ(names(), std::vector<std::string>{"field.lif"});

  // A symbolic link is written through: the link stays, the file it names is replaced.
  ASSERT_EQ(symlink("field.lif", path("link.lif").c_str()), 0);
  char error[1024];
  ASSERT_TRUE(lfWriteWholeFile(path("link.lif").c_str(), "fourth", 6, error, sizeof error))
      << error;
  EXPECT_TRUE(fs::is_symlink(path("link.lif")));
  EXPECT_EQ(slurp(target), "fourth");
  EXPECT_EQ(names(), (std::vector<std::string>{"field.lif", "link.lif"}));
}

TEST_P(OutputFile, FailuresNameTheFileAndTheReason) {
  spit(path("kept.png"), "old");
  fs::create_directory(path("folder"));
  struct Case {
    const char *what;
    std::string target;
    const char *reason;
  } cases[] = {
      {"a folder that does not exist", path("none/x.png"), "No such file or directory"},
      {"a target that is a folder", path("folder"), "Is a directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LFOutputFile out{};
    EXPECT_FALSE(lfOutputOpen(&out, c.target.c_str()));
    EXPECT_EQ(std::string(out.error), c.target + ": " + c.reason);
    EXPECT_EQ(out.stream, nullptr);
  }

  // A write the system refuses part-way (here: beyond the file size limit, as a full disk
  // would): the commit fails naming the file and why, the old file stays, nothing is left.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  LFOutputFile out{};
  ASSERT_TRUE(lfOutputOpen(&out, path("kept.png").c_str())) << out.error;
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  writeAll(&out, std::string(100000, 'x'));
  const bool committed = lfOutputCommit(&out);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(committed);
  EXPECT_EQ(std::string(out.error), path("kept.png") + ": File too large");
  EXPECT_EQ(out.reason, EFBIG);
  EXPECT_EQ(slurp(path("kept.png")), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"folder", "kept.png"}));
}

TEST_P(OutputFile, EndedWritersLeaveNothingBehind) {
  const std::string target = path("view.png");
  struct Case {
    int sig;
    const char *own_handler; // the program's handler ("handler", or "chained" to the one it
                             // replaced) runs instead of the default end; null: none
  } cases[] = {{SIGINT, nullptr},  {SIGTERM, nullptr},   {SIGHUP, nullptr},
               {SIGKILL, nullptr}, {SIGTERM, "handler"}, {SIGINT, "chained"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.own_handler ? ", " : "") +
                 (c.own_handler ? c.own_handler : ""));
    spit(target, "old");
    std::vector<std::string> args = {target, "1000000", std::to_string(c.sig)};
    if (c.own_handler)
      args.push_back(c.own_handler);
    const lftest::ProcessResult r =
        lftest::runProcess(std::string(LUMAREL_BIN_DIR) + "/output_file_writer", args, dir);
    EXPECT_EQ(r.status, c.own_handler != nullptr ? 3 : 128 + c.sig) << r.err;
    EXPECT_EQ(slurp(target), "old");
    // A handler removes a named file; only SIGKILL and a program's own handler leave one
    // (and never an unnamed file). The next write into the folder removes it.
    const bool left = !nameless() && (c.sig == SIGKILL || c.own_handler != nullptr);
    EXPECT_EQ(names().size(), left ? 2u : 1u);
    LFOutputFile next{};
    ASSERT_TRUE(lfOutputOpen(&next, path("other.png").c_str())) << next.error;
    lfOutputDiscard(&next);
    EXPECT_EQ(names(), std::vector<std::string>{"view.png"});
  }
}

TEST_P(OutputFile, TheSweepSparesFilesBeingWritten) {
  // A file another writer holds stays; one whose writer is gone is removed.
  spit(path(".gone.png.lumarel-AbCdEf"), "left by an ended writer");
  spit(path(".held.png.lumarel-GhIjKl"), "being written");
  spit(path(".kept.png.123456"), "not ours");
  const int held = open(path(".held.png.lumarel-GhIjKl").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  LFOutputFile out{};
  ASSERT_TRUE(lfOutputOpen(&out, path("view.png").c_str())) << out.error;
  lfOutputDiscard(&out);
  close(held);
  EXPECT_EQ(names(), (std::vector<std::string>{".held.png.lumarel-GhIjKl", ".kept.png.123456"}));

  // Two writers in one folder at once: neither removes the other's file.
  LFOutputFile a{}, b{};
  ASSERT_TRUE(lfOutputOpen(&a, path("a.png").c_str())) << a.error;
  ASSERT_TRUE(writeAll(&a, "a"));
  ASSERT_TRUE(lfOutputOpen(&b, path("b.png").c_str())) << b.error;
  ASSERT_TRUE(writeAll(&b, "b"));
  ASSERT_TRUE(lfOutputCommit(&a)) << a.error;
  ASSERT_TRUE(lfOutputCommit(&b)) << b.error;
  EXPECT_EQ(slurp(path("a.png")) + slurp(path("b.png")), "ab");
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFile, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind> &info) { return info.param.name; });

} // namespace
