// The camera-grid importer: image pixel (x, y) of view (col, row) lands on the
// documented sample (u, v, s, t), with flips and shifts; bad input is refused clearly.
#include "tools/authoring/grid_import.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/lf_test.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = 6, H = 5; // view size

// Colour of pixel (x, y) of view (col, row): every position distinct.
void viewPixel(int col, int row, int x, int y, uint8_t *px) {
  px[0] = uint8_t(x * 20 + col);
  px[1] = uint8_t(y * 20 + row);
  px[2] = uint8_t(100 + col * 10 + row);
}

void writePng(const std::string &path, int w, int h, int col, int row) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> line(size_t(w) * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++)
      viewPixel(col, row, x, y, &line[size_t(x) * 3]);
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

struct GridFiles {
  fs::path dir;
  std::vector<std::string> images;
  GridFiles(int cols, int rows, const char *name) {
    dir = fs::temp_directory_path() /
          (std::string("lumarel_grid_") + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int row = 0; row < rows; row++)
      for (int col = 0; col < cols; col++) {
        images.push_back(
            (dir / ("view_" + std::to_string(row) + "_" + std::to_string(col) + ".png")).string());
        writePng(images.back(), W, H, col, row);
      }
  }
  ~GridFiles() { fs::remove_all(dir); }
};

// Runs the importer's generator in an in-memory [create] batch; returns slab 0.
const LFSlab *importInMemory(const std::vector<std::string> &images, const GridOptions &opts,
                             GridGenerator &g) {
  gridGeneratorInit(g, &images, opts, W, H);
  const SlabGeometry geom = gridGeometry(opts, W, H);
  lfInit();
  lfSetExitOnFailure(0);
  lfBegin(1, nullptr);
  lfSlabGeometry(LF_UV_PLANE, geom.uv);
  lfSlabGeometry(LF_ST_PLANE, geom.st);
  auto attrs = lftest::createAttrs(opts.cols, opts.rows, W, H, 3);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
  lfEnd();
  return lfStatus() == 0 ? ops->slabs[0] : nullptr;
}

TEST(GridImport, MapsViewPixelsToSamplesWithFlipsAndShifts) {
  const int cols = 3, rows = 3;
  GridFiles files(cols, rows, "map");
  struct Case {
    bool flip_cols, flip_rows;
    int shift; // whole pixels: (u - 1) * shift and (v - 1) * shift
  } cases[] = {{false, false, 0}, {true, false, 0},  {false, true, 0},
               {true, true, 0},   {false, false, 1}, {true, false, -2}};
  for (const Case &c : cases) {
    GridOptions opts;
    opts.cols = cols, opts.rows = rows;
    opts.flip_cols = c.flip_cols, opts.flip_rows = c.flip_rows, opts.shift = c.shift;
    GridGenerator g;
    const LFSlab *slab = importInMemory(files.images, opts, g);
    ASSERT_TRUE(slab && slab->samples) << g.error;
    for (int u = 0; u < cols; u++)
      for (int v = 0; v < rows; v++)
        for (int s = 0; s < W; s++)
          for (int t = 0; t < H; t++) {
            const int col = c.flip_cols ? cols - 1 - u : u;
            const int row = c.flip_rows ? rows - 1 - v : v;
            const int x = std::clamp(s + (u - 1) * c.shift, 0, W - 1);
            const int y = std::clamp(t + (v - 1) * c.shift, 0, H - 1);
            uint8_t want[3];
            viewPixel(col, row, x, y, want);
            const uint8_t *got = slab->samples + ((((u * rows) + v) * W + s) * H + t) * 3;
            ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                << "flips " << c.flip_cols << c.flip_rows << " shift " << c.shift << " sample ("
                << u << ", " << v << ", " << s << ", " << t << ")";
          }
  }
}

TEST(GridImport, AFractionalShiftInterpolatesBetweenPixels) {
  GridFiles files(2, 1, "half");
  GridOptions opts;
  opts.cols = 2, opts.rows = 1, opts.shift = 1.0; // views 0 and 1 move by -0.5 and +0.5
  GridGenerator g;
  const LFSlab *slab = importInMemory(files.images, opts, g);
  ASSERT_TRUE(slab && slab->samples) << g.error;
  // u = 1, s = 2: x = 2.5, halfway between pixels 2 and 3 of view 1 (red 41 and 61).
  const uint8_t *got = slab->samples + (((1 * 1 + 0) * W + 2) * H + 0) * 3;
  EXPECT_EQ(got[0], 51);
  // u = 0, s = 2: x = 1.5, between pixels 1 and 2 of view 0 (red 20 and 40).
  EXPECT_EQ(slab->samples[((0 * W + 2) * H + 0) * 3], 30);
}

TEST(GridImport, GeometryPutsCamerasOnAPlaneInFrontOfTheViews) {
  GridOptions opts;
  opts.cols = 4, opts.rows = 2, opts.baseline = 0.5;
  const SlabGeometry g = gridGeometry(opts, 200, 100);
  // ST plane: longer side 1.1 across, aspect of the views, at z = 0, (0, 0) top-left.
  EXPECT_DOUBLE_EQ(g.st[0], -0.55);
  EXPECT_DOUBLE_EQ(g.st[1], 0.275);
  EXPECT_DOUBLE_EQ(g.st[2], 0.0);
  EXPECT_DOUBLE_EQ(g.st[12], 0.55);
  EXPECT_DOUBLE_EQ(g.st[13], -0.275);
  // UV plane: 0.5 of that across for the 3 gaps, 1 gap down: equal camera spacing.
  EXPECT_DOUBLE_EQ(g.uv[0], -0.275);
  EXPECT_NEAR(g.uv[1], 0.275 / 3, 1e-12);
  EXPECT_DOUBLE_EQ(g.uv[2], 1.2);
  EXPECT_DOUBLE_EQ(g.uv[16], 1.0); // corner 2 has plane coordinates (1, 1)
  EXPECT_DOUBLE_EQ(g.uv[17], 1.0);
}

TEST(GridImport, RefusesInputThatDoesNotMakeAGrid) {
  GridFiles files(2, 2, "bad");
  // One view of another size, and a file that is not an image.
  const std::string odd = (files.dir / "odd.png").string();
  writePng(odd, W + 1, H, 0, 0);
  const std::string text = (files.dir / "notes.png").string();
  std::ofstream(text) << "not an image";
  struct Case {
    std::vector<std::string> images;
    int cols, rows;
    const char *message;
  } cases[] = {
      {files.images, 3, 2, "a grid of 3 x 2 cameras needs 6 images, but 4 were given"},
      {{files.images[0], files.images[1], files.images[2], odd},
       2,
       2,
       "odd.png: 7 x 5 pixels, but"},
      {{files.images[0], text, files.images[2], files.images[3]},
       2,
       2,
       "notes.png: not a PNG or JPEG image"},
      {{files.images[0], (files.dir / "missing.png").string(), files.images[2], files.images[3]},
       2,
       2,
       "missing.png: cannot open"},
  };
  const fs::path out = files.dir / "out.lif";
  for (const Case &c : cases) {
    GridOptions opts;
    opts.cols = c.cols, opts.rows = c.rows;
    int status = 0;
    auto cap = lftest::capture(
        [&] { status = importGrid(out.string(), c.images, opts, VQSettings{}, true); });
    EXPECT_EQ(status, 2) << c.message;
    EXPECT_NE(cap.err.find(c.message), std::string::npos) << cap.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(GridImport, ResamplingAveragesWhenShrinking) {
  Image in;
  in.width = 4, in.height = 2;
  in.rgb = {0, 0, 0, 100, 100, 100, 10, 10, 10, 30, 30, 30,
            0, 0, 0, 100, 100, 100, 10, 10, 10, 30, 30, 30};
  const Image out = resampleImage(in, 2, 1);
  ASSERT_EQ(out.rgb.size(), 6u);
  EXPECT_EQ(out.rgb[0], 50);
  EXPECT_EQ(out.rgb[3], 20);
  int ns, nt;
  gridDefaultSize(2048, 1536, &ns, &nt);
  EXPECT_EQ(ns, 1024);
  EXPECT_EQ(nt, 768);
  gridDefaultSize(256, 256, &ns, &nt);
  EXPECT_EQ(ns, 256);
}

// Real photographs: a 3 x 3 block of the knights grid, whose files number the cameras
// against the image axes. With both flips, shift 0 brings the knights (disparity 0)
// into register across views and shift 1 the castle wall behind them (disparity +1).
TEST(GridImport, ShiftFocusesRealPhotographsOnTheChosenDepth) {
  LFTEST_REAL_DATA_OR_SKIP(knights, "knights");
  std::vector<std::string> images;
  for (int row = 7; row <= 9; row++)
    for (int col = 7; col <= 9; col++) {
      const std::string prefix = "out_" + std::string(row < 10 ? "0" : "") + std::to_string(row) +
                                 "_" + std::string(col < 10 ? "0" : "") + std::to_string(col) + "_";
      for (const auto &e : fs::directory_iterator(knights))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
          images.push_back(e.path().string());
    }
  ASSERT_EQ(images.size(), 9u);
  // Mean difference between the leftmost and rightmost views of the middle row, over a
  // band of rows of the image.
  auto difference = [&](double shift, int t0, int t1) {
    GridOptions opts;
    opts.cols = opts.rows = 3;
    opts.flip_rows = opts.flip_cols = true;
    opts.shift = shift;
    GridGenerator g;
    gridGeneratorInit(g, &images, opts, 256, 256);
    lfInit();
    lfSetExitOnFailure(0);
    lfBegin(1, nullptr);
    auto attrs = lftest::createAttrs(3, 3, 256, 256, 3);
    lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
    lfEnd();
    EXPECT_EQ(lfStatus(), 0) << g.error;
    const uint8_t *left = ops->slabs[0]->samples + (0 * 3 + 1) * 256 * 256 * 3;
    const uint8_t *right = ops->slabs[0]->samples + (2 * 3 + 1) * 256 * 256 * 3;
    double sum = 0;
    for (int s = 16; s < 240; s++)
      for (int t = t0; t < t1; t++)
        for (int c = 0; c < 3; c++)
          sum += std::abs(left[(s * 256 + t) * 3 + c] - right[(s * 256 + t) * 3 + c]);
    return sum / (224.0 * (t1 - t0) * 3);
  };
  const int wall0 = 10, wall1 = 60, knights0 = 110, knights1 = 170;
  EXPECT_LT(difference(1.0, wall0, wall1), 0.5 * difference(0.0, wall0, wall1));
  EXPECT_LT(difference(0.0, knights0, knights1), 0.8 * difference(1.0, knights0, knights1));
}

// The real camera-gantry photographs decode, and truncated copies are refused cleanly.
TEST(ImageRead, DecodesRealJpegAndRefusesTruncatedFiles) {
  LFTEST_REAL_DATA_OR_SKIP(knights, "knights");
  const std::string knight = knights + "/out_08_08_-451.696411_1034.911865.jpg";
  Image image;
  std::string error;
  ASSERT_TRUE(imageRead(knight, &image, &error)) << error;
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 256);
  std::ifstream in(knight, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const fs::path cut =
      fs::temp_directory_path() / ("lumarel_cut_" + std::to_string(getpid()) + ".jpg");
  for (size_t keep : {size_t(0), size_t(2), size_t(3), size_t(200), bytes.size() / 2}) {
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(keep));
    Image part;
    std::string why;
    int w, h;
    // A header may survive the cut; the pixels must not pass for a whole image.
    const bool size_ok = imageReadSize(cut.string(), &w, &h, &why);
    EXPECT_FALSE(imageRead(cut.string(), &part, &why)) << keep;
    EXPECT_FALSE(why.empty());
    if (keep < 200) {
      EXPECT_FALSE(size_ok) << keep;
    }
  }
  fs::remove(cut);
}

} // namespace
