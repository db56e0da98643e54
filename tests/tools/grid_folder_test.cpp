// Folders of camera-grid views recognised by their names (grid_folder.h): the layouts,
// the order and flips they give, the benchmark's geometry, and the refusals.
#include "tools/authoring/grid_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Folder {
  fs::path dir;
  explicit Folder(const std::vector<std::string> &names, const std::string &cfg = "") {
    dir =
        fs::temp_directory_path() / ("lumarel-grid-folder-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name() +
                                     "-" + std::to_string(counter++));
    fs::create_directories(dir);
    for (const std::string &n : names)
      std::ofstream(dir / n) << "x"; // only names are read
    if (!cfg.empty())
      std::ofstream(dir / "parameters.cfg") << cfg;
  }
  ~Folder() { fs::remove_all(dir); }
  std::string file(const std::string &name) const { return (dir / name).string(); }
  static inline int counter = 0;
};

std::vector<std::string> names(int rows, int cols, std::string (*name)(int r, int c, int k)) {
  std::vector<std::string> out;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++)
      out.push_back(name(r, c, r * cols + c));
  return out;
}

std::string fmt(const char *f, int a, int b = 0, double x = 0, double y = 0) {
  char text[96];
  std::snprintf(text, sizeof text, f, a, b, x, y);
  return text;
}

TEST(GridFolder, LayoutsGiveTheGridInRowMajorOrder) {
  struct Case {
    const char *what;
    std::vector<std::string> files;
    int rows_hint, cols_hint;
    const char *layout;
    int rows, cols;
    bool flip_rows, flip_cols;
  };
  const Case cases[] = {
      {"numbered square", names(3, 3, [](int, int, int k) { return fmt("view_%03d.png", k); }), 0,
       0, "numbered", 3, 3, false, false},
      {"numbered from 1, grid given",
       names(2, 3, [](int, int, int k) { return fmt("%d.JPG", k + 1); }), 2, 3, "numbered", 2, 3,
       false, false},
      {"rows and columns",
       names(2, 4, [](int r, int c, int) { return fmt("view_%02d_%02d.png", r, c); }), 0, 0,
       "rows and columns", 2, 4, false, false},
      {"positions against both",
       names(3, 2,
             [](int r, int c, int) {
               return fmt("out_%02d_%02d_%f_%f.jpg", r, c, -380.0 - 9 * r, 1100.0 - 8 * c);
             }),
       0, 0, "rows and columns", 3, 2, true, true},
      {"positions with both",
       names(3, 2,
             [](int r, int c, int) {
               return fmt("out_%02d_%02d_%f_%f.jpg", r, c, 10.0 + 9 * r, 5.0 + 8 * c);
             }),
       0, 0, "rows and columns", 3, 2, false, false},
  };
  for (const Case &c : cases) {
    const Folder f(c.files);
    GridFolder g;
    ASSERT_EQ(gridFolderRead(f.dir.string(), c.rows_hint, c.cols_hint, &g), "") << c.what;
    EXPECT_EQ(g.layout, c.layout) << c.what;
    EXPECT_EQ(g.rows, c.rows) << c.what;
    EXPECT_EQ(g.cols, c.cols) << c.what;
    EXPECT_EQ(g.flip_rows, c.flip_rows) << c.what;
    EXPECT_EQ(g.flip_cols, c.flip_cols) << c.what;
    ASSERT_EQ(g.images.size(), c.files.size()) << c.what;
    for (size_t k = 0; k < c.files.size(); k++)
      EXPECT_EQ(g.images[k], f.file(c.files[k])) << c.what << ", view " << k;
  }
}

TEST(GridFolder, TheBenchmarksFolderAndItsGeometry) {
  const std::string cfg = "[intrinsics]\nimage_resolution_x_px = 64\nimage_resolution_y_px = "
                          "48\nfocal_length_mm = 100\nsensor_size_mm = 35\n\n[extrinsics]\n"
                          "num_cams_x = 3\nnum_cams_y = 2\nbaseline_mm = 7\nfocus_distance_m = "
                          "2\n";
  std::vector<std::string> files =
      names(2, 3, [](int, int, int k) { return fmt("input_Cam%03d.png", k); });
  files.push_back("gt_disp_lowres.png"); // not a view of the grid
  const Folder f(files, cfg);
  GridFolder g;
  ASSERT_EQ(gridFolderRead(f.dir.string(), 0, 0, &g), "");
  EXPECT_EQ(g.layout, "benchmark");
  EXPECT_EQ(g.rows, 2);
  EXPECT_EQ(g.cols, 3);
  ASSERT_EQ(g.images.size(), 6u);
  EXPECT_EQ(g.images[4], f.file("input_Cam004.png"));
  // baseline x focal length / focus distance / sensor x the longer side, in pixels.
  EXPECT_DOUBLE_EQ(g.infinity_disparity, 7.0 * 100 / 2 / 1000 / 35 * 64);

  // The baseline that gives it back: a camera step over an ST sample, in samples.
  GridOptions opts;
  opts.rows = 2, opts.cols = 3;
  const double b = gridBaselineFor(opts, 64, 32, 24, g.infinity_disparity);
  const double step = b * 1.1 / 2, sample = 1.1 * 32 / (32 * 31.0);
  EXPECT_NEAR(step / sample, g.infinity_disparity * 32 / 64, 1e-12);
}

TEST(GridFolder, RefusalsNameWhatDoesNotFit) {
  struct Case {
    const char *what;
    std::vector<std::string> files;
    std::string cfg;
    int rows_hint, cols_hint;
    const char *message;
  };
  const Case cases[] = {
      {"no views", {"notes.txt"}, "", 0, 0, "no PNG or JPEG views"},
      {"not square", names(2, 3, [](int, int, int k) { return fmt("v%02d.png", k); }), "", 0, 0,
       "no square grid"},
      {"hint against the count", names(3, 3, [](int, int, int k) { return fmt("v%02d.png", k); }),
       "", 2, 3, "needs 6 views"},
      {"two kinds of name",
       {"a_1.png", "b_2.png", "a_3.png", "a_4.png"},
       "",
       0,
       0,
       "named unlike the other views"},
      {"hint against rows and columns",
       names(2, 2, [](int r, int c, int) { return fmt("v_%d_%d.png", r, c); }), "", 3, 3,
       "not 3 x 3"},
      {"a camera missing from the benchmark's grid",
       {"input_Cam000.png", "input_Cam001.png"},
       "[extrinsics]\nnum_cams_x = 3\nnum_cams_y = 1\n",
       0,
       0,
       "input_Cam002.png: missing"},
      {"a benchmark's grid unsaid", {"input_Cam000.png"}, "[meta]\nx = 1\n", 0, 0, "num_cams_x"},
  };
  for (const Case &c : cases) {
    const Folder f(c.files, c.cfg);
    GridFolder g;
    const std::string problem = gridFolderRead(f.dir.string(), c.rows_hint, c.cols_hint, &g);
    EXPECT_NE(problem.find(c.message), std::string::npos) << c.what << ": " << problem;
  }
  GridFolder g;
  EXPECT_NE(gridFolderRead("/nonexistent/lumarel", 0, 0, &g).find("not a folder"),
            std::string::npos);
}

} // namespace
