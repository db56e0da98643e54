// Opening any light field from the viewer ("Abrir…", drops, "Recentes"), the reports of
// files it does not open, and "Guardar Vista…" against lumarel-render's images, all on
// the fake platform.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/data_set.h"
#include "app/menu.h"
#include "app/open_file.h"
#include "app/recent_files.h"
#include "app/save_view.h"
#include "app/status_line.h"
#include "tests/app/fake_platform.h"
#include "tests/app/lif_fixture.h"
#include "tests/support/run_process.h"

namespace fs = std::filesystem;

namespace {

using namespace viewertest;

std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

void gzipFile(const fs::path &from, const fs::path &to) {
  const std::string data = slurp(from);
  gzFile gz = gzopen(to.c_str(), "wb");
  gzwrite(gz, data.data(), unsigned(data.size()));
  gzclose(gz);
}

void zstdFile(const fs::path &from, const fs::path &to) {
  const std::string data = slurp(from);
  std::string out(ZSTD_compressBound(data.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  writeText(to, out);
}

// The square +-half at depth z, plane coordinates 0..1 across it.
void setSquare(LFVertex *quad, double half, double z) {
  const double xy[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  const double st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; k++) {
    quad[k] = LFVertex{};
    quad[k].x = xy[k][0], quad[k].y = xy[k][1], quad[k].z = z, quad[k].w = 1;
    quad[k].coord[0] = st[k][0], quad[k].coord[1] = st[k][1];
  }
}

// A pattern field whose planes fill the starting camera's view, written to `path`: slabs
// of `mask`, the same square planes for each.
int writeSquareField(const fs::path &path, int mask = 0x1) {
  lftest::makeField(mask, 4, 3, 8, 6, 3);
  for (LFSlab *slab : ops->cur_field->slab) {
    if (!slab)
      continue;
    setSquare(slab->uv_quad, 1, 1);
    setSquare(slab->st_quad, 0.5, 0);
  }
  return lftest::writeCurrentField(path.string());
}

// Lines of `text`, the last one counted even without its newline.
int lineCount(const std::string &text) {
  return int(std::count(text.begin(), text.end(), '\n')) +
         (!text.empty() && text.back() != '\n' ? 1 : 0);
}

class OpenAndSave : public ViewerTest {
protected:
  fs::path dir, shown; // scratch folder; the field on screen at the start
  void SetUp() override {
    ViewerTest::SetUp();
    dir = scratchDir("open");
    shown = dir / "shown.lif";
    ASSERT_EQ(writeSquareField(dir / "good.lif"), 0);
    gzipFile(dir / "good.lif", dir / "good.lif.gz");
    zstdFile(dir / "good.lif", dir / "good.lif.zst");
    ASSERT_EQ(writeSquareField(shown, 0x3), 0); // the context keeps it: the field on screen
    viewer.light_field_path = shown.string();
    fake.config = (dir / "config").string();
    create();
  }
  void TearDown() override {
    ViewerTest::TearDown();
    fs::remove_all(dir);
  }

  // Opens `path` as "Abrir…" does through the chooser, capturing the output streams.
  lftest::Captured openChosen(const fs::path &path) {
    fake.open_answer = path.string();
    return lftest::capture([&] { send(VIEWER_WM_COMMAND, CMD_OPEN_FILE); });
  }
  void moveCamera() {
    viewer.observer[0] = 0.4, viewer.observer[1] = -0.3, viewer.observer[2] = 1.7;
    viewer.center[0] = 0.05;
  }
  bool cameraAtStart() const {
    for (int i = 0; i < 3; i++)
      if (viewer.observer[i] != LF_START_OBSERVER[i] || viewer.center[i] != LF_START_CENTER[i])
        return false;
    return true;
  }
};

TEST_F(OpenAndSave, OpenReplacesTheFieldAndGoesToTheStartingCamera) {
  for (const char *name : {"good.lif", "good.lif.gz", "good.lif.zst"}) {
    SCOPED_TRACE(name);
    moveCamera();
    viewer.field_of_view = 20;
    fake.errors.clear();
    const auto out = openChosen(dir / name);
    EXPECT_EQ(fake.open_folders.back(), dir.string()); // the folder of the field on screen
    EXPECT_TRUE(fake.errors.empty()) << out.err;
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(out.out.rfind("Reading light field file " + (dir / name).string() + "\n", 0), 0u);
    EXPECT_EQ(viewer.light_field_path, (dir / name).string());
    EXPECT_TRUE(cameraAtStart());
    EXPECT_EQ(viewer.field_of_view, 20); // as Space leaves it
    ASSERT_NE(ops->cur_field->slab[0], nullptr);
    ASSERT_NE(ops->cur_field->slab[0]->shared, nullptr);
    EXPECT_EQ(ops->cur_field->slab[0]->shared->ns, 8);
    const LFSlab *second = ops->cur_field->slab[1]; // the field before had two slabs
    EXPECT_TRUE(!second || !second->samples);
    EXPECT_EQ(fake.statuses.back(), name);
    EXPECT_EQ(redrawLog().back().observer[2], LF_START_OBSERVER[2]); // the command redrew
  }
  // Cancelling the chooser changes nothing.
  const size_t redraws = redrawLog().size();
  const auto out = openChosen("");
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out.find("Reading"), std::string::npos);
  EXPECT_EQ(viewer.light_field_path, (dir / "good.lif.zst").string());
  EXPECT_EQ(redrawLog().size(), redraws + 1); // the command's own redraw only
}

// Every refusal: the field on screen stays, the box names the file, its folder and the
// reason in Portuguese, and standard error has one line.
TEST_F(OpenAndSave, RefusedFilesKeepTheFieldAndSayWhy) {
  writeText(dir / "text.lif", "these are notes\n");
  writeText(dir / "empty.lif", "");
  writeText(dir / "v2.lif", "LIF2.0\nmore\n");
  writeText(dir / "broken.lif", "LIF1.0\ngarbage\n");
  writeText(dir / "desc.lid", "slabs 1\n");
  writeText(dir / "fake.gz", "not compressed\n");
  writeText(dir / "fake.lif.zst", "not compressed\n");
  const std::string good = slurp(dir / "good.lif");
  writeText(dir / "cut.lif", good.substr(0, good.size() - 100));
  const std::string gz = slurp(dir / "good.lif.gz");
  writeText(dir / "cut.lif.gz", gz.substr(0, gz.size() / 2));
  const std::string zst = slurp(dir / "good.lif.zst");
  writeText(dir / "cut.lif.zst", zst.substr(0, zst.size() / 2));
  fs::create_directory(dir / "folder.lif");
  ASSERT_EQ(mkfifo((dir / "pipe.lif").c_str(), 0600), 0);
  struct Case {
    const char *name;
    const char *pt, *en; // in the box; on standard error
    bool loaded;         // the load ran ("Reading light field file ...")
  } cases[] = {
      {"missing.lif", "o ficheiro não existe", "no such file", false},
      {"folder.lif", "é uma pasta, não um ficheiro", "it is a folder, not a file", false},
      {"pipe.lif", "não é um ficheiro comum", "it is not a regular file", false},
      {"text.lif", "não é um ficheiro LIF (não começa por \"LIF1.0\")",
       "it is not a LIF file (it does not start with \"LIF1.0\")", false},
      {"empty.lif", "não é um ficheiro LIF: está vazio", "it is not a LIF file: it is empty",
       false},
      {"v2.lif", "é um ficheiro LIF da versão \"2.0\"; o lumarel lê a versão 1.0",
       "it is a LIF file of version \"2.0\"; lumarel reads version 1.0", false},
      {"desc.lid", "é um ficheiro de descrição .lid", "it is a .lid description file", false},
      {"fake.gz", "não é um ficheiro gzip", "it is not gzip data", false},
      {"fake.lif.zst", "não é um ficheiro Zstandard", "it is not Zstandard data", false},
      {"broken.lif", "o ficheiro está danificado: expected token \"datasize\", got \"garbage\"",
       "the file is damaged: expected token \"datasize\", got \"garbage\"", true},
      {"cut.lif", "o ficheiro está danificado: slab 0 ", "the file is damaged: slab 0 ", true},
      {"cut.lif.gz", "o ficheiro está danificado: the compressed data is damaged",
       "the file is damaged: the compressed data is damaged", true},
      {"cut.lif.zst", "o ficheiro está danificado: the compressed data is damaged",
       "the file is damaged: the compressed data is damaged", true},
  };
  LFContext *const context = ops;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    moveCamera();
    fake.errors.clear();
    const auto out = openChosen(dir / c.name);
    ASSERT_EQ(fake.errors.size(), 1u);
    const std::string &box = fake.errors[0];
    EXPECT_EQ(box.rfind("Não foi possível abrir \"" + std::string(c.name) +
                            "\".\nPasta: " + dir.string() + "\nMotivo: ",
                        0),
              0u)
        << box;
    EXPECT_NE(box.find(c.pt), std::string::npos) << box;
    EXPECT_NE(box.find("O campo de luz no ecrã mantém-se."), std::string::npos) << box;
    EXPECT_EQ(lineCount(out.err), 1) << out.err;
    EXPECT_EQ(out.err.rfind("Error: Cannot read " + std::string(c.name) + " in " + dir.string() +
                                ": " + c.en,
                            0),
              0u)
        << out.err;
    EXPECT_EQ(out.err.find("Error: Error:"), std::string::npos);
    EXPECT_EQ(out.out.find("Reading light field file") != std::string::npos, c.loaded);
    EXPECT_EQ(ops, context);
    EXPECT_EQ(viewer.light_field_path, shown.string());
    EXPECT_FALSE(cameraAtStart());
    ASSERT_NE(ops->cur_field->slab[1], nullptr);
    EXPECT_NE(ops->cur_field->slab[1]->samples, nullptr);
    EXPECT_TRUE(viewerRecentFiles().empty());
  }
}

// The data-set commands read their sample without the format checks but report as
// "Abrir…" does.
// A file the platform holds (a page's download) loads from memory under its name, with the
// checks and refusals of a file on disk; nothing of that name needs to exist there.
TEST_F(OpenAndSave, FilesThePlatformHoldsLoadFromMemory) {
  const std::string zst = slurp(dir / "good.lif.zst");
  fake.held["held.lif.zst"] = zst;
  fake.held["held-cut.lif.zst"] = zst.substr(0, zst.size() / 2);
  fake.held["held-text.lif"] = "not a light field\n";
  ASSERT_FALSE(fs::exists("held.lif.zst"));
  const auto out = openChosen("held.lif.zst");
  EXPECT_TRUE(fake.errors.empty()) << out.err;
  EXPECT_EQ(viewer.light_field_path, "held.lif.zst");
  ASSERT_NE(ops->cur_field->slab[0], nullptr);
  const LFSlab *second = ops->cur_field->slab[1]; // the field shown before had two slabs
  EXPECT_TRUE(!second || !second->samples);
  const struct {
    const char *name, *pt;
  } refused[] = {{"held-cut.lif.zst", "o ficheiro está danificado: the compressed data is damaged"},
                 {"held-text.lif", "não é um ficheiro LIF"}};
  for (const auto &c : refused) {
    SCOPED_TRACE(c.name);
    fake.errors.clear();
    openChosen(c.name);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_NE(fake.errors[0].find(c.pt), std::string::npos) << fake.errors[0];
    EXPECT_EQ(viewer.light_field_path, "held.lif.zst");
  }
}

TEST_F(OpenAndSave, DataSetCommandsReportInPortuguese) {
  WorkingDirectory cwd(dir.string());
  const auto out = lftest::capture([&] { send(VIEWER_WM_COMMAND, CMD_OPEN_BODY); });
  ASSERT_EQ(fake.errors.size(), 1u);
  EXPECT_EQ(fake.errors[0],
            "Não foi possível abrir \"app2.lif\".\nPasta: " + fs::current_path().string() +
                "\nMotivo: o ficheiro não existe.\n"
                "O campo de luz no ecrã mantém-se.");
  EXPECT_EQ(out.err,
            "Error: Cannot read app2.lif in " + fs::current_path().string() + ": no such file\n");
  EXPECT_EQ(out.out.rfind("Reading light field file app2.lif\n", 0), 0u);
}

TEST_F(OpenAndSave, DropsOpenLightFieldsAndRefuseTheRest) {
  struct Case {
    std::vector<std::string> files; // in the scratch folder; "" is the folder itself
    bool opened;
    const char *err; // what standard error starts with
  } cases[] = {
      {{"good.lif"}, true, ""},
      {{"UPPER.LIF.GZ"}, true, ""},
      {{"picture.png"}, false, "Error: Cannot read picture.png in "},
      {{""}, false, "Error: Cannot read "},
      {{"good.lif", "picture.png"}, true, "Error: Ignoring extra file "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.files[0]);
    TearDown();
    SetUp();
    fs::copy_file(dir / "good.lif.gz", dir / "UPPER.LIF.GZ");
    writeText(dir / "picture.png", "not a light field");
    moveCamera();
    fake.drops.clear();
    for (const std::string &f : c.files)
      fake.drops.push_back(f.empty() ? dir.string() : (dir / f).string());
    const auto out = lftest::capture([&] { send(VIEWER_WM_DROPFILES); });
    EXPECT_EQ(viewer.light_field_path, c.opened ? fake.drops[0] : shown.string());
    EXPECT_EQ(cameraAtStart(), c.opened);
    EXPECT_EQ(out.err.rfind(c.err, 0), 0u) << out.err;
    EXPECT_EQ(lineCount(out.err), c.err[0] ? 1 : 0) << out.err;
    if (c.opened) {
      EXPECT_TRUE(fake.errors.empty());
    } else {
      ASSERT_EQ(fake.errors.size(), 1u);
      EXPECT_NE(fake.errors[0].find(
                    "Motivo: só se abrem campos de luz: ficheiros .lif, .lif.gz e .lif.zst."),
                std::string::npos)
          << fake.errors[0];
    }
    EXPECT_EQ(redrawLog().size(), 2u); // creation, then the drop's redraw
  }
}

TEST_F(OpenAndSave, RecentFilesKeepOrderLimitAndShowMissingOnesDisabled) {
  std::vector<fs::path> files;
  for (int i = 0; i < VIEWER_RECENT_MAX + 2; i++) {
    files.push_back(dir / ("f" + std::to_string(i) + ".lif"));
    fs::copy_file(dir / "good.lif", files.back());
  }
  lftest::capture([&] {
    for (const fs::path &f : files)
      EXPECT_TRUE(viewerOpenFile(f.string()));
    viewerOpenFile(files[4].string());              // again: moves to the head, not a second entry
    viewerOpenFile((dir / "missing.lif").string()); // refused: not kept
  });
  std::vector<std::string> expected = {files[4].string()};
  for (int i = int(files.size()) - 1; int(expected.size()) < VIEWER_RECENT_MAX; i--)
    if (i != 4)
      expected.push_back(files[size_t(i)].string());
  EXPECT_EQ(viewerRecentFiles(), expected);
  // Kept in the configuration folder, one path a line, for the next run.
  std::string lines;
  for (const std::string &p : expected)
    lines += p + "\n";
  EXPECT_EQ(slurp(dir / "config" / VIEWER_RECENT_FILE), lines);

  // Shown afresh: a file that went away is shown disabled.
  fs::remove(files[9]);
  viewerShowRecentFiles();
  ASSERT_EQ(fake.recent.size(), size_t(VIEWER_RECENT_MAX));
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(fake.recent[i].path, expected[i]);
    EXPECT_EQ(fake.recent[i].exists, expected[i] != files[9].string()) << expected[i];
  }
  EXPECT_EQ(fake.recent[0].label, "f4.lif \u2014 " + dir.string()); // "NAME — FOLDER"

  // An entry's command opens what it showed.
  lftest::capture([&] { send(VIEWER_WM_COMMAND, uintptr_t(CMD_RECENT_FIRST + 2)); });
  EXPECT_EQ(viewer.light_field_path, expected[2]);
  EXPECT_EQ(viewerRecentFiles()[0], expected[2]);
}

TEST_F(OpenAndSave, NothingIsKeptWithoutAConfigurationFolder) {
  fake.config.clear();
  lftest::capture([&] { EXPECT_TRUE(viewerOpenFile((dir / "good.lif").string())); });
  EXPECT_TRUE(viewerRecentFiles().empty());
  EXPECT_TRUE(fake.recent.empty());
  EXPECT_FALSE(fs::exists(dir / "config"));
}

// The saved image is what lumarel-render writes for the same camera, size and filter.
TEST_F(OpenAndSave, SavedViewHasTheBytesOfLumarelRender) {
  lftest::capture([&] { ASSERT_TRUE(viewerOpenFile((dir / "good.lif").string())); });
  fake.rect = {0, 0, 150, 110 + VIEWER_MENU_HEIGHT};
  send(VIEWER_WM_SIZE);
  // A left drag and a narrower field of view: a camera no default gives.
  sendAt(VIEWER_WM_LBUTTONDOWN, 70, 50);
  sendAt(VIEWER_WM_MOUSEMOVE, 81, 43);
  sendAt(VIEWER_WM_LBUTTONUP, 81, 43);
  viewer.field_of_view = 27.5;
  struct Case {
    int lerp, refine;
    bool plane;
    const char *filter; // what lumarel-render is told
  } cases[] = {
      {1, 1, false, "uvst"}, // the refined filter: no button is held while saving
      {1, 0, false, "uv"},   {2, 4, false, "uv"},   {2, 0, true, "st"},
      {0, 2, false, "none"}, {3, 0, false, "uvst"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.filter);
    viewer.lerp_mode = c.lerp;
    viewer.filter_attributes[1] = viewerFilterForLerp(c.lerp);
    viewer.refine_mode = c.refine;
    plane_view = c.plane;
    const fs::path saved = dir / "saved.png", rendered = dir / "rendered.png";
    fake.save_answer = saved.string();
    const auto out = lftest::capture([&] { send(VIEWER_WM_COMMAND, CMD_SAVE_VIEW); });
    EXPECT_TRUE(fake.errors.empty()) << out.err;
    EXPECT_EQ(fake.save_offers.back(), (dir / "good-view.png").string());
    char eye[128], center[128], fov[32];
    std::snprintf(eye, sizeof eye, "%.17g,%.17g,%.17g", viewer.observer[0], viewer.observer[1],
                  viewer.observer[2]);
    std::snprintf(center, sizeof center, "%.17g,%.17g,%.17g", viewer.center[0], viewer.center[1],
                  viewer.center[2]);
    std::snprintf(fov, sizeof fov, "%.17g", viewer.field_of_view);
    std::vector<std::string> args = {(dir / "good.lif").string(),
                                     "-o",
                                     rendered.string(),
                                     std::string("--eye=") + eye,
                                     std::string("--center=") + center,
                                     std::string("--fov=") + fov,
                                     "--size=150x110",
                                     std::string("--filter=") + c.filter};
    if (c.plane)
      args.push_back("--plane-view");
    const auto run =
        lftest::runProcess(std::string(LUMAREL_BIN_DIR) + "/lumarel-render", args, dir.string());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = slurp(saved);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_TRUE(bytes == slurp(rendered)) << "the saved view differs from lumarel-render's";
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(saved).permissions() & fs::perms::all, fs::perms(0666 & ~mask));
    // The rendering area's size, though the frame on screen is half that.
    EXPECT_EQ(std::string(bytes, 16, 8), std::string("\0\0\0\x96\0\0\0\x6e", 8));
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_EQ(viewerViewImage(&rgb, &w, &h), 0);
    EXPECT_GT(std::count_if(rgb.begin(), rgb.end(), [](uint8_t b) { return b != 0; }), 1000);
  }
  plane_view = false;
}

TEST_F(OpenAndSave, SuggestedNameSitsBesideTheField) {
  for (auto [field, offered] : {std::pair{"/data/knights.lif.gz", "/data/knights-view.png"},
                                {"/data/app.lif", "/data/app-view.png"},
                                {"/data/plain", "/data/plain-view.png"}}) {
    viewer.light_field_path = field;
    EXPECT_EQ(viewerSuggestedViewPath(), offered);
  }
}

TEST_F(OpenAndSave, FailedSavesAreReportedAndLeaveNothingBehind) {
  lftest::capture([&] { ASSERT_TRUE(viewerOpenFile((dir / "good.lif").string())); });
  fake.rect = {0, 0, 240, 240 + VIEWER_MENU_HEIGHT};
  send(VIEWER_WM_SIZE);
  writeText(dir / "a-file", "x");
  const fs::path out_dir = dir / "out";
  fs::create_directory(out_dir);
  struct Case {
    fs::path path;
    const char *pt, *en;
  } cases[] = {
      {dir / "no-such-folder" / "view.png", "a pasta não existe", "the folder does not exist"},
      {dir / "a-file" / "view.png", "não é uma pasta", "it is not a folder"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    fake.errors.clear();
    fake.save_answer = c.path.string();
    const auto out = lftest::capture([&] { send(VIEWER_WM_COMMAND, CMD_SAVE_VIEW); });
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_EQ(fake.errors[0], "Não foi possível guardar a vista em \"view.png\".\nPasta: " +
                                  c.path.parent_path().string() + "\nMotivo: " + c.pt + ".");
    EXPECT_EQ(out.err, "Error: Cannot write the view to " + c.path.string() + ": " + c.en + "\n");
    EXPECT_FALSE(fs::exists(c.path));
  }

  // A folder the user may not write to (root may write anywhere).
  if (geteuid() != 0) {
    chmod(out_dir.c_str(), 0555);
    fake.errors.clear();
    fake.save_answer = (out_dir / "view.png").string();
    lftest::capture([&] { send(VIEWER_WM_COMMAND, CMD_SAVE_VIEW); });
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_NE(fake.errors[0].find("não há permissão para escrever na pasta"), std::string::npos);
    chmod(out_dir.c_str(), 0755);
  }

  // A write that fails part-way (a file-size limit below the image's size, above that of
  // the captured report): the file that was there stays as it was, and no temporary file
  // is left.
  constexpr rlim_t limit = 400;
  fake.save_answer = (dir / "whole.png").string();
  lftest::capture([&] { send(VIEWER_WM_COMMAND, CMD_SAVE_VIEW); });
  ASSERT_GT(fs::file_size(dir / "whole.png"), limit);
  writeText(out_dir / "view.png", "the earlier image");
  fake.errors.clear();
  fake.save_answer = (out_dir / "view.png").string();
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  auto *previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &small);
  const auto out = lftest::capture([&] { send(VIEWER_WM_COMMAND, CMD_SAVE_VIEW); });
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  ASSERT_EQ(fake.errors.size(), 1u);
  EXPECT_NE(fake.errors[0].find("Motivo: File too large."), std::string::npos) << fake.errors[0];
  EXPECT_EQ(out.err, "Error: Cannot write the view to " + (out_dir / "view.png").string() +
                         ": File too large\n");
  EXPECT_EQ(slurp(out_dir / "view.png"), "the earlier image");
  EXPECT_EQ(std::distance(fs::directory_iterator(out_dir), fs::directory_iterator()), 1);
}

} // namespace
