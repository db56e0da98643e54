// Authoring light fields: jobs are checked before they run, fields stream through the
// engine a unit at a time, and a field written by lumarel-make loads and renders.
#include "tools/authoring/authoring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "lf/context_state.h"
#include "lf/dataflow.h"
#include "lf/load.h"
#include "tests/support/lf_test.h"
#include "tools/authoring/ray_generator.h"
#include "tools/common/headless_view.h"

namespace {

namespace fs = std::filesystem;

// A file name of this process alone: the suite may run in several processes at once.
fs::path tempPath(const std::string &name) {
  return fs::temp_directory_path() / (std::to_string(getpid()) + "_" + name);
}

TEST(Authoring, ChecksTheJobBeforeRunning) {
  LFGenerator gen{};
  gen.block = [](const LFSlab *, const LFPosition *, uint8_t *, int, void *) { return 1; };
  struct Case {
    int nu, ns, tile_u, codewords;
    double train_frac;
    bool vq;
    const char *problem; // "" when the job is fine
  } cases[] = {
      {16, 256, 2, 16384, 0.05, true, ""},
      {17, 256, 1, 16384, 0.05, true, ""},
      {17, 256, 2, 16384, 0.05, true, ""}, // tileFitProblem, when the job runs
      {16, 256, 3, 16384, 0.05, true, "tile size 3 along u is not a power of two"},
      {16, 65537, 2, 16384, 0.05, false, "65537 samples along s: lumarel takes 1 to 65536"},
      {0, 256, 2, 16384, 0.05, false, "0 samples along u"},
      {16, 256, 2, 65537, 0.05, true, "1 to 65536 codewords"},
      {16, 256, 2, 65536, 0.05, true, ""},
      {16, 256, 2, 16384, 1.5, true, "training fraction"},
      {16, 256, 2, 40000, 0.0, false, ""}, // VQ settings do not matter without --vq
      {512, 512, 2, 16384, 0.05, false, "more than a slab can hold"},
  };
  for (const Case &c : cases) {
    AuthorJob job;
    job.out_path = "x.lif";
    job.slabs.resize(1);
    job.generator = &gen;
    job.nu = c.nu, job.ns = c.ns;
    job.vq.enabled = c.vq;
    job.vq.tile[0] = c.tile_u;
    job.vq.codewords = c.codewords;
    job.vq.train_frac = c.train_frac;
    const std::string problem = authorCheck(job);
    if (*c.problem == 0)
      EXPECT_EQ(problem, "") << c.nu << " " << c.ns;
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
  AuthorJob many;
  many.out_path = "x.lif";
  many.generator = &gen;
  many.slabs.resize(31);
  EXPECT_EQ(authorCheck(many), "a light field holds 1 to 30 slabs");
}

// A cheap generator that looks at the engine's buffers at every call.
struct StreamProbe {
  LFGenerator gen{};
  int64_t calls = 0;
  int64_t chain_seen = 0;    // calls during which chain memory was held outside training
  int64_t widest_stage = 0;  // largest stage buffer seen (bytes)
  int64_t largest_chain = 0; // largest chain memory seen (bytes): the training sample
  StreamProbe() {
    gen.user = this;
    gen.block = [](const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size,
                   void *user) {
      StreamProbe &p = *static_cast<StreamProbe *>(user);
      p.calls++;
      if (ops->chain_mem && !(ops->flags & LF_DF_RANDOM))
        p.chain_seen++;
      if (ops->chain_mem)
        p.largest_chain = std::max(p.largest_chain, lfState(ops).chain_size);
      for (int i = 0; i < ops->stage_cnt; i++)
        if (ops->stage[i].buf)
          p.widest_stage = std::max<int64_t>(p.widest_stage, ops->stage[i].in_size);
      std::memset(out, (pos->pos_u * 7 + pos->pos_v + slab->index) & 0xff, size_t(out_size));
      return 1;
    };
  }
};

TEST(Authoring, ALargeFieldStreamsToDiskOneSliceAtATime) {
  const fs::path out = tempPath("lumarel_stream.lif");
  StreamProbe probe;
  AuthorJob job;
  job.out_path = out.string();
  job.slabs = {slabAround(0, 0, 0.5, 0.6, 1.2), slabAround(180, 0, 0.5, 0.6, 1.2)};
  job.nu = job.nv = 64, job.ns = job.nt = 64; // 2 slabs of 48 MiB
  job.generator = &probe.gen;
  job.progress = false;
  ASSERT_EQ(authorLightField(job), 0);
  EXPECT_EQ(probe.calls, 2 * 64 * 64);
  EXPECT_EQ(probe.chain_seen, 0);
  EXPECT_EQ(probe.largest_chain, 0);
  EXPECT_EQ(probe.widest_stage, 3 * 64 * 64); // the writer's one-slice buffer
  EXPECT_EQ(int64_t(fs::file_size(out)), 60000 + 2 * int64_t(3) * 64 * 64 * 64 * 64);
  fs::remove(out);
}

TEST(Authoring, AVectorQuantisedFieldStreamsOneBlockAtATime) {
  const fs::path out = tempPath("lumarel_stream_vq.lif");
  StreamProbe probe;
  AuthorJob job;
  job.out_path = out.string();
  job.slabs = {slabAround(0, 0, 0.5, 0.6, 1.2)};
  job.nu = job.nv = 32, job.ns = job.nt = 32;
  job.generator = &probe.gen;
  job.progress = false;
  job.vq.enabled = true;
  job.vq.codewords = 16;
  job.vq.train_frac = 0.05;
  ASSERT_EQ(authorLightField(job), 0);
  // Encoding sees no chain memory; sampling holds only the training sample (whole
  // blocks: 5% of 1024 slices is 51, rounded up to 52), never the slab.
  EXPECT_EQ(probe.chain_seen, 0);
  EXPECT_EQ(probe.largest_chain, int64_t(52) * 3 * 32 * 32);
  EXPECT_EQ(probe.widest_stage, int64_t(4) * 3 * 32 * 32); // one block of 2 x 2 slices
  EXPECT_EQ(probe.calls, 52 + 32 * 32);
  fs::remove(out);
}

// Runs lumarel-make with arguments; returns its exit status and what it wrote on
// standard error.
int runMake(const std::string &args, std::string *err) {
  static int calls = 0; // tests run in parallel processes: one file per process and call
  const fs::path err_file = tempPath("lumarel_make_err_" + std::to_string(calls++) + ".txt");
  const std::string cmd = std::string(LUMAREL_BIN_DIR) + "/lumarel-make " + args + " 2>" +
                          err_file.string() + " >/dev/null";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(err_file);
  err->assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(err_file);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(LumarelMake, AFieldItWritesLoadsAndRenders) {
  struct Case {
    const char *flags;
    bool vq;
  } cases[] = {{"", false}, {"--vq --codewords 64", true}};
  for (const Case &c : cases) {
    const fs::path out = tempPath("lumarel_make.lif");
    std::string err;
    ASSERT_EQ(runMake("-q scene test " + out.string() + " --samples 4x4x32x32 " + c.flags, &err), 0)
        << err;
    lfInit();
    ASSERT_EQ(lfLoadFile(out.string().c_str()), 0);
    ASSERT_EQ(ops->slab_cnt, 1);
    const LFSlab *slab = ops->slabs[0];
    const LFShared *sh = slab->shared;
    EXPECT_EQ(sh->nu, 4);
    EXPECT_EQ(sh->nt, 32);
    EXPECT_EQ(sh->vq != nullptr, c.vq);
    if (!c.vq) {
      // The file holds exactly the rays the generator casts.
      BuiltinScene scene;
      ASSERT_TRUE(builtinScene("test", &scene));
      std::vector<uint8_t> slice(32 * 32 * 3);
      for (int u = 0; u < 4; u++) {
        ASSERT_TRUE(rayCastSlice(scene.scene, slab, u, 3, 3, slice.data(), 1));
        EXPECT_EQ(
            0, std::memcmp(slab->samples + (u * 4 + 3) * slice.size(), slice.data(), slice.size()))
            << "slice (" << u << ", 3)";
      }
    }
    // From the starting camera the object is in the middle, the corners are empty.
    HeadlessView view;
    view.width = view.height = 64;
    std::vector<uint8_t> frame;
    ASSERT_EQ(headlessRender(view, &frame), 0);
    const std::vector<uint8_t> rgb = frameToRGB(frame, 64, 64);
    int lit = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
      lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
    EXPECT_GT(lit, 64 * 64 / 8) << c.flags;
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
    fs::remove(out);
  }
}

TEST(LumarelMake, RefusesBadArgumentsWithAMessage) {
  struct Case {
    std::string args;
    const char *message;
  } cases[] = {
      {"scene unicorn /tmp/x.lif",
       "unknown scene \"unicorn\" (dragon, body, lion, test, textured)"},
      {"scene test /tmp/x.lif --samples 4x4x32", "--samples 4x4x32: expected NUxNVxNSxNT"},
      {"scene test /tmp/x.lif --vq --tile 2x2x3x2", "--tile: 2x2x3x2 is not four powers of two"},
      {"grid /tmp/x.lif --grid 2x2 a.png b.png c.png", "needs 4 images, but 3 were given"},
      {"grid /tmp/x.lif --grid 2by2 a.png", "--grid 2by2: expected COLSxROWS"},
  };
  for (const Case &c : cases) {
    std::string err;
    EXPECT_NE(runMake(c.args, &err), 0) << c.args;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
  }
}

} // namespace
