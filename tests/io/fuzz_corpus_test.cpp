// Replays the fuzzers' seed corpora and the inputs they once failed on through the fuzz
// targets' own code, in the ordinary builds: the targets keep compiling, and every
// regression input runs again under the sanitizers of `make check-sanitize`. A broken
// property ends the process with the target's message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/lf_test.h"

// Compiles the fuzz targets into one translation unit, renaming the entry points that they all
// define under the same names. inputs() collects the files for a target, replay() feeds each
// file's bytes to it, and the tests require that at least one file was run. Targets with an
// initialiser need it called before the replay; the fixture and the tests then restore the process
// state they share, namely the graphics callbacks and TMPDIR.
#define LLVMFuzzerTestOneInput lifHeaderInput
#include "fuzz/fuzz_lif_header.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerInitialize lifLoadInit
#define LLVMFuzzerTestOneInput lifLoadInput
#include "fuzz/fuzz_lif_load.cpp"
#undef LLVMFuzzerInitialize
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput lifMemoryInput
#include "fuzz/fuzz_lif_memory.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerInitialize gzipInit
#define LLVMFuzzerTestOneInput gzipInput
#include "fuzz/fuzz_gzip.cpp"
#undef LLVMFuzzerInitialize
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerInitialize zstdInit
#define LLVMFuzzerTestOneInput zstdInput
#include "fuzz/fuzz_zstd.cpp"
#undef LLVMFuzzerInitialize
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput gridImageInput
#include "fuzz/fuzz_grid_image.cpp"
#undef LLVMFuzzerTestOneInput

// Helper names in this target are renamed as well, so that they can stand beside the other
// targets' code in the same unit.
#define LLVMFuzzerTestOneInput depthSegmentInput
#define getView depthGetView
#define presentFrame depthPresentFrame
#define callbacks depthCallbacks
#include "fuzz/fuzz_depth_segment.cpp"
#undef LLVMFuzzerTestOneInput
#undef getView
#undef presentFrame
#undef callbacks

namespace {

namespace fs = std::filesystem;

using Target = int (*)(const uint8_t *, size_t);

// The files of the target's corpus and the regression inputs with one of `extensions`.
std::vector<fs::path> inputs(const char *corpus, std::vector<std::string> extensions) {
  // Every file in the target's corpus directory is taken, whatever its extension. The regression
  // directory is shared by the targets, so there the extension decides. It may be absent, whereas
  // a missing corpus directory makes the iterator throw.
  std::vector<fs::path> files;
  const fs::path root = fs::path(LUMAREL_TEST_DATA).parent_path().parent_path() / "fuzz/corpus";
  for (const auto &e : fs::directory_iterator(root / corpus))
    files.push_back(e.path());
  const fs::path regressions = fs::path(LUMAREL_TEST_DATA) / "fuzz";
  if (fs::exists(regressions))
    for (const auto &e : fs::directory_iterator(regressions))
      for (const std::string &ext : extensions)
        if (e.path().extension() == ext)
          files.push_back(e.path());
  return files;
}

// Returns the number of files run, so a caller can tell an empty corpus from a successful replay.
// The target's output is captured, and its return value is not used.
int replay(Target target, const std::vector<fs::path> &files) {
  int n = 0;
  for (const fs::path &path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    lftest::capture([&] { target(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()); });
    n++;
  }
  return n;
}

class FuzzCorpus : public testing::Test {
protected:
  // Saved when the fixture is constructed, before the test body can run a target that installs
  // other callbacks.
  LFGraphicsCallbacks *graphics = lf_graphics;
  void TearDown() override { lfSetGraphics(graphics); }
};

TEST_F(FuzzCorpus, HeaderInputsReplay) {
  EXPECT_GT(replay(lifHeaderInput, inputs("lif_header", {".txt"})), 0);
}

TEST_F(FuzzCorpus, LoadInputsReplay) {
  lifLoadInit(nullptr, nullptr);
  EXPECT_GT(replay(lifLoadInput, inputs("lif_load", {".lif"})), 0);
}

TEST_F(FuzzCorpus, MemoryInputsReplay) {
  EXPECT_GT(replay(lifMemoryInput, inputs("lif_memory", {".lif", ".gz", ".zst"})), 0);
}

TEST_F(FuzzCorpus, GzipInputsReplay) {
  const char *tmp = std::getenv("TMPDIR");
  // The text is copied because changing the environment may invalidate the pointer from getenv.
  // Afterwards tmp serves only to tell an unset variable, which must be unset again, from an empty
  // one.
  const std::string kept = tmp ? tmp : "";
  gzipInit(nullptr, nullptr);
  EXPECT_GT(replay(gzipInput, inputs("gzip", {".gz"})), 0);
  if (tmp)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST_F(FuzzCorpus, DepthSegmentInputsReplay) {
  EXPECT_GT(replay(depthSegmentInput, inputs("depth_segment", {".depth"})), 0);
}

TEST_F(FuzzCorpus, ZstdInputsReplay) {
  const char *tmp = std::getenv("TMPDIR");
  // Copied before zstdInit for the same reason as in the gzip test.
  const std::string kept = tmp ? tmp : "";
  zstdInit(nullptr, nullptr);
  EXPECT_GT(replay(zstdInput, inputs("zstd", {".zst"})), 0);
  if (tmp)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST_F(FuzzCorpus, ImageInputsReplay) {
  EXPECT_GT(replay(gridImageInput, inputs("grid_image", {".png", ".jpg"})), 0);
}

} // namespace
