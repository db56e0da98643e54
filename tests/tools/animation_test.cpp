// lumarel-render's animations and quilts, run as a subprocess on a camera grid it made from
// images of its own: frames that ffprobe counts and ffmpeg decodes to the views'
// pictures, WebP's frames in its container, and the quilt's layout as light-field
// displays document it (view 0, the leftmost camera, at the bottom left; the rightmost
// at the top right).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/image_read.h"
#include "image/png_write.h"
#include "tests/support/run_process.h"
#include "tests/tools/tool_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int CAMERAS = 9; // one row of cameras, left to right
constexpr int SIDE = 16;   // pixels of each camera's image

// Camera c's image: red 20 + 25 c, green 40, blue 60, with a white square in the middle
// (the same in every camera: it lies on the ST plane, the plane through the centre).
std::vector<uint8_t> cameraImage(int c) {
  std::vector<uint8_t> rgb(SIDE * SIDE * 3);
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      uint8_t *px = &rgb[size_t(y * SIDE + x) * 3];
      const bool middle = x >= 6 && x < 10 && y >= 6 && y < 10;
      px[0] = middle ? 255 : uint8_t(20 + 25 * c);
      px[1] = middle ? 255 : 40;
      px[2] = middle ? 255 : 60;
    }
  return rgb;
}

double psnr(const Image &a, const Image &b) {
  if (a.width != b.width || a.height != b.height)
    return 0;
  double squared = 0;
  for (size_t i = 0; i < a.rgb.size(); i++)
    squared += (double(a.rgb[i]) - b.rgb[i]) * (double(a.rgb[i]) - b.rgb[i]);
  const double mse = squared / double(a.rgb.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class Animation : public testing::Test {
protected:
  std::string dir, field;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumarel-animation-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::vector<std::string> make = {"grid", dir + "/grid.lif", "--grid",
                                     std::to_string(CAMERAS) + "x1", "-q"};
    for (int c = 0; c < CAMERAS; c++) {
      const std::string path = dir + "/cam_" + std::to_string(c) + ".png";
      std::string error;
      ASSERT_TRUE(pngWriteRGB(path, cameraImage(c).data(), SIDE, SIDE, &error)) << error;
      make.push_back(path);
    }
    ASSERT_EQ(tooltest::runTool("lumarel-make", make, dir).status, 0);
    field = dir + "/grid.lif";
  }
  void TearDown() override { fs::remove_all(dir); }

  tooltest::ToolRun render(std::vector<std::string> args) {
    args.insert(args.begin(), field);
    return tooltest::runTool("lumarel-render", args, dir);
  }
  // ffprobe's count of the decoded frames of the file's video stream, -1 when it reads none.
  int framesFfprobeReads(const std::string &file) {
    const lftest::ProcessResult r = lftest::runProcess(
        "/usr/bin/ffprobe",
        {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=nb_read_frames", "-of", "default=noprint_wrappers=1:nokey=1", file},
        dir);
    return r.status == 0 && !r.out.empty() ? std::atoi(r.out.c_str()) : -1;
  }
  // Frame n of the file as ffmpeg decodes it.
  Image decodedFrame(const std::string &file, int n) {
    const std::string png = dir + "/decoded.png";
    lftest::runProcess("/usr/bin/ffmpeg",
                       {"-v", "error", "-y", "-i", file, "-vf",
                        "select=eq(n\\," + std::to_string(n) + ")", "-vsync", "0", "-frames:v", "1",
                        png},
                       dir);
    Image image;
    std::string error;
    imageRead(png, &image, &error);
    fs::remove(png);
    return image;
  }
};

// The target: an orbit of 48 views turning 60 degrees, written as each kind of animation.
TEST_F(Animation, EveryFormatHoldsEveryFrameOfTheOrbit) {
  ASSERT_TRUE(fs::exists("/usr/bin/ffprobe")) << "scripts/install-deps.sh installs ffmpeg";
  const std::vector<std::string> orbit = {"--orbit", "48", "--arc", "60", "--size", "64x64"};
  std::vector<std::string> pngs = orbit;
  pngs.insert(pngs.end(), {"-o", dir + "/v.png"});
  ASSERT_EQ(render(pngs).status, 0);
  Image middle; // view 24: just right of the eye, where the cameras are seen
  std::string error;
  ASSERT_TRUE(imageRead(dir + "/v-024.png", &middle, &error)) << error;

  struct Case {
    const char *name;
    double psnr; // frame 24 against view 24's PNG, at least
  };
  for (const Case &c : {Case{"a.mp4", 30}, Case{"a.webm", 30}, Case{"a.gif", 30}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = orbit;
    args.insert(args.end(), {"--animation", dir + "/" + c.name});
    const tooltest::ToolRun r = render(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(framesFfprobeReads(dir + "/" + c.name), 48);
    EXPECT_GE(psnr(decodedFrame(dir + "/" + c.name, 24), middle), c.psnr);
  }
  // ffprobe does not read animated WebP: its frames are the container's ANMF chunks, each
  // of the whole frame's size (stored less one in 24 bits) or of the part that changed.
  std::vector<std::string> args = orbit;
  args.insert(args.end(), {"--animation", dir + "/a.webp"});
  ASSERT_EQ(render(args).status, 0);
  std::ifstream in(dir + "/a.webp", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WEBP");
  int frames = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = uint8_t(bytes[at + 4]) | uint8_t(bytes[at + 5]) << 8 |
                          uint8_t(bytes[at + 6]) << 16 | uint32_t(uint8_t(bytes[at + 7])) << 24;
    if (bytes.compare(at, 4, "ANMF") == 0) {
      frames++;
      const int width = 1 + (uint8_t(bytes[at + 14]) | uint8_t(bytes[at + 15]) << 8 |
                             uint8_t(bytes[at + 16]) << 16);
      EXPECT_LE(width, 64);
    }
    at += 8 + size + (size & 1);
  }
  EXPECT_EQ(frames, 48);
}

// Only whole files: an animation that cannot be finished leaves none behind, and a name
// that is not an animation's is refused before anything is drawn.
TEST_F(Animation, RefusalsAndNothingHalfWritten) {
  struct Case {
    std::vector<std::string> args;
    const char *says;
  };
  const Case cases[] = {
      {{"--orbit", "4", "--animation", "a.avi"}, "not a file name ending in .gif, .webp, .mp4"},
      {{"--animation", "a.gif"}, "--animation needs views to animate"},
      {{"--quilt", "3x3", "--animation", "a.gif"}, "--animation needs views to animate"},
      {{"--orbit", "4", "--animation", "a.gif", "-o", "x.png"}, "not with -o or --raw"},
      {{"--fps", "10"}, "--fps is the frame rate of --animation"},
      {{"--arc", "30"}, "--arc is the turn of --orbit or the track of --quilt"},
      {{"--views", "8"}, "--views counts the views of --camera-path"},
      {{"--orbit", "4", "--quilt", "3x3"}, "give one of --orbit, --focus-sweep, --camera-path"},
      {{"--quilt", "0x5"}, "--quilt: 0x5 is not COLSxROWS tiles"},
      {{"--quilt", "3x3", "--arc", "180"}, "below 180 degrees"},
      {{"--quilt", "200x200"}, "at most 3600 views"},
      {{"--quilt", "90x1", "--size", "200x200"}, "more than 16384 pixels a side"},
      {{"--camera-path", "spiral"}, "spiral is not one of circle or raster"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.says);
    const tooltest::ToolRun r = render(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // A folder of that name cannot be replaced by the finished file.
  fs::create_directory(dir + "/taken.gif");
  const tooltest::ToolRun r = render({"--orbit", "3", "--animation", dir + "/taken.gif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("taken.gif"), std::string::npos) << r.err;
  for (const auto &entry : fs::directory_iterator(dir)) // no temporary file of ours beside it
    EXPECT_EQ(entry.path().filename().string().find(".lumarel-"), std::string::npos)
        << entry.path();
}

// A 9 x 5 quilt of 45 views: the file name and size displays read, view 0 (the leftmost
// camera) at the bottom left, the views left to right and rows upwards to the rightmost at
// the top right. The views are sheared to keep the plane through the centre (the ST plane,
// with the white square) in place: in every tile the square is at the middle, and a pixel
// left of it sees one point of the plane through a point of the camera row that moves
// right, steadily, from view to view (the cameras' red grows to the right).
TEST_F(Animation, QuiltHasTheLayoutDisplaysDocument) {
  const tooltest::ToolRun r =
      render({"--quilt", "9x5", "--arc", "30", "--size", "32x24", "--filter", "uv"});
  ASSERT_EQ(r.status, 0) << r.err;
  Image quilt;
  std::string error;
  ASSERT_TRUE(imageRead(dir + "/grid_qs9x5a1.333.png", &quilt, &error)) << error;
  ASSERT_EQ(quilt.width, 9 * 32);
  ASSERT_EQ(quilt.height, 5 * 24);
  auto pixel = [&](int x, int y) { return &quilt.rgb[size_t(y * quilt.width + x) * 3]; };
  std::vector<int> red(45);
  for (int k = 0; k < 45; k++) {
    const int x0 = (k % 9) * 32, y0 = (4 - k / 9) * 24; // rows counted from the bottom
    for (auto [dx, dy] : {std::pair{15, 11}, std::pair{16, 11}, std::pair{15, 12}, {16, 12}}) {
      const uint8_t *px = pixel(x0 + dx, y0 + dy);
      EXPECT_TRUE(px[0] == 255 && px[1] == 255 && px[2] == 255) << "tile " << k;
    }
    const uint8_t *left = pixel(x0 + 8, y0 + 12);
    EXPECT_EQ(left[1], 40) << "tile " << k;
    red[size_t(k)] = left[0];
  }
  for (int k = 1; k < 45; k++)
    EXPECT_GT(red[size_t(k)], red[size_t(k - 1)]) << "tile " << k;
}

// A path over the camera plane with the eye on it (the grid's cameras are at z = 1.2) and a
// field of view that spans the ST plane: the circle's first view, from the right, is the
// right cameras' picture, its middle view the left cameras'.
TEST_F(Animation, CameraPathSeesTheCameras) {
  const tooltest::ToolRun r =
      render({"--camera-path", "circle", "--views", "4", "--eye", "0,0,1.2", "--fov", "49.2",
              "--size", "16x16", "-o", dir + "/p.png", "--filter", "uv"});
  ASSERT_EQ(r.status, 0) << r.err;
  Image first, middle;
  std::string error;
  ASSERT_TRUE(imageRead(dir + "/p-000.png", &first, &error)) << error;
  ASSERT_TRUE(imageRead(dir + "/p-002.png", &middle, &error)) << error;
  const uint8_t *right = &first.rgb[size_t(2 * 16 + 2) * 3],
                *left = &middle.rgb[size_t(2 * 16 + 2) * 3];
  EXPECT_EQ(right[1], 40);
  EXPECT_EQ(left[1], 40);
  // 0.8 of the way to either end of the row of cameras: cameras 7.2 and 0.8.
  EXPECT_NEAR(right[0], 20 + 25 * 7.2, 8);
  EXPECT_NEAR(left[0], 20 + 25 * 0.8, 8);
}

} // namespace
