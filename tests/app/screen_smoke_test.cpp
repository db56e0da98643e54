// The real viewer on a virtual X display: a screenshot shows the light field in the
// window, in the file's colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/lif_fixture.h"
#include "tests/support/run_process.h"

namespace {

using namespace viewertest;
using namespace lftest;

bool onPath(const char *tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t *at(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// The next header field of a PPM file, skipping comment lines.
std::string ppmField(std::istream &in) {
  std::string field;
  while (in >> field && field[0] == '#')
    in.ignore(1 << 20, '\n');
  return field;
}

// Reads a binary PPM (P6, maxval 255).
Image readPpm(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  Image img;
  const std::string magic = ppmField(in);
  img.width = std::atoi(ppmField(in).c_str());
  img.height = std::atoi(ppmField(in).c_str());
  const int maxval = std::atoi(ppmField(in).c_str());
  in.get();
  if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0)
    return {};
  img.rgb.resize(size_t(img.width) * img.height * 3);
  in.read(reinterpret_cast<char *>(img.rgb.data()), std::streamsize(img.rgb.size()));
  return in ? img : Image{};
}

// Starts the viewer, waits (up to about ten seconds) until the pixel at (x, y) of the
// screen shows the field, then saves the screen as screen.ppm and ends the viewer.
const char kScript[] = R"SH(
"$VIEWER" field.lif >viewer.out 2>viewer.err &
pid=$!
i=0
while [ $i -lt 40 ]; do
  sleep 0.25
  if xwd -root -silent >screen.xwd 2>/dev/null &&
     [ "$(convert screen.xwd -format '%[pixel:p{300,300}]' info: 2>/dev/null)" = "$WANT" ]; then
    break
  fi
  i=$((i + 1))
done
convert screen.xwd screen.ppm
kill $pid
wait $pid
exit 0
)SH";

TEST(ScreenSmoke, LightFieldIsOnScreen) {
  for (const char *tool : {"xvfb-run", "xwd", "convert"})
    if (!onPath(tool))
      GTEST_SKIP() << tool << " is not installed";
  const std::string dir = scratchDir("screen");
  {
    WorkingDirectory cwd(dir);
    ASSERT_EQ(writeConstantLif("field.lif", 200, 30, 60), 0);
    std::ofstream("smoke.sh") << kScript;
  }
  const ProcessResult r =
      runProcess("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1024x900x24", "sh", "smoke.sh"}, dir,
                 {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LF_WIN_SIZE"},
                 {"VIEWER=" + std::string(LUMAREL_BIN_DIR) + "/lumarel", "WANT=srgb(200,30,60)"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Image screen = readPpm(dir + "/screen.ppm");
  ASSERT_EQ(screen.width, 1024) << r.err;
  ASSERT_EQ(screen.height, 900);

  // The window (no window manager: at the origin) is 768 x 768 under its menu bar; the
  // field fills the middle of the view in the file's own colours, red first.
  int field = 0, total = 0;
  for (int y = 200; y < 600; y += 8)
    for (int x = 200; x < 560; x += 8, total++) {
      const uint8_t *p = screen.at(x, y);
      field += p[0] == 200 && p[1] == 30 && p[2] == 60;
    }
  EXPECT_EQ(field, total) << "the field covers the middle of the window";
  const uint8_t *outside = screen.at(1000, 450); // right of the window: root window
  EXPECT_FALSE(outside[0] == 200 && outside[1] == 30 && outside[2] == 60);
  if (!HasFailure())
    std::filesystem::remove_all(dir);
}

} // namespace
