// Where the viewer is, on the fake platform: the camera on the status line, the status
// line when the view shows nothing or Ctrl + click finds nothing, "Copiar Vista" (the
// command it copies draws the saved view byte for byte), the help and full screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/copy_view.h"
#include "app/help.h"
#include "app/menu.h"
#include "app/open_file.h"
#include "app/present.h"
#include "app/status_line.h"
#include "image/image_read.h"
#include "tests/app/fake_platform.h"
#include "tests/app/lif_fixture.h"
#include "tests/support/run_process.h"
#include "tests/support/two_planes.h"

namespace fs = std::filesystem;

namespace {

using namespace viewertest;

const std::string kDot = " \xC2\xB7 ";

class ViewReadout : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    create();
  }
  bool checked(int id) {
    bool on = false;
    EXPECT_TRUE(viewerMenuChecked(id, &on)) << id;
    return on;
  }
  void drag(int dx) {
    sendAt(VIEWER_WM_LBUTTONDOWN, 500, 500);
    sendAt(VIEWER_WM_MOUSEMOVE, 500 + dx, 500);
    sendAt(VIEWER_WM_LBUTTONUP, 500 + dx, 500);
  }
};

TEST_F(ViewReadout, CameraOnTheStatusLineOnRequest) {
  ASSERT_EQ(makeConstantField(40, 180, 90), 0);
  send(VIEWER_WM_KEYUP, 'A');
  EXPECT_EQ(fake.statuses.back(), "start.lif");
  EXPECT_FALSE(checked(CMD_SHOW_CAMERA));
  send(VIEWER_WM_COMMAND, CMD_SHOW_CAMERA);
  EXPECT_TRUE(checked(CMD_SHOW_CAMERA));
  EXPECT_EQ(fake.statuses.back(), "start.lif" + kDot + "Olho 0, 0, 2.1" + kDot + "Centro 0, 0, 0" +
                                      kDot + "Campo 30\xC2\xB0");
  // It follows the camera: a drag of a tenth of the area turns the eye by 18 degrees.
  drag(100);
  EXPECT_EQ(fake.statuses.back(), "start.lif" + kDot + "Olho -0.6489, 0, 1.997" + kDot +
                                      "Centro 0, 0, 0" + kDot + "Campo 30\xC2\xB0");
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_DOWN);
  send(VIEWER_WM_KEYUP, VIEWER_VK_DOWN);
  EXPECT_NE(fake.statuses.back().find("Campo 27.27\xC2\xB0"), std::string::npos);
  // Focus and aperture follow it when set.
  send(VIEWER_WM_COMMAND, CMD_APERTURE_2);
  EXPECT_NE(fake.statuses.back().find("Campo 27.27\xC2\xB0" + kDot + "Foco: plano ST" + kDot +
                                      "Abertura: 2"),
            std::string::npos)
      << fake.statuses.back();
  send(VIEWER_WM_COMMAND, CMD_SHOW_CAMERA);
  EXPECT_FALSE(checked(CMD_SHOW_CAMERA));
  EXPECT_EQ(fake.statuses.back().find("Olho"), std::string::npos);
}

// Beyond the slabs' reach the frame is black: the status line says so and why, and stops
// saying it once the field is back in view.
TEST_F(ViewReadout, StatusLineSaysWhenTheViewShowsNothing) {
  ASSERT_EQ(makeConstantField(40, 180, 90), 0);
  const std::string nothing =
      "Nada \xC3\xA0 vista: o olho est\xC3\xA1 fora do campo de vis\xC3\xA3o "
      "de todos os planos (Espa\xC3\xA7o volta ao in\xC3\xAD"
      "cio)";
  send(VIEWER_WM_KEYUP, 'A');
  EXPECT_EQ(fake.statuses.back(), "start.lif");
  drag(500); // 90 degrees: the eye looks along the planes
  EXPECT_TRUE(viewerShowsNothing());
  EXPECT_EQ(fake.statuses.back(), "start.lif" + kDot + nothing);
  drag(-500);
  EXPECT_FALSE(viewerShowsNothing());
  EXPECT_EQ(fake.statuses.back(), "start.lif");
  lfInit(); // no field at all: nothing to say about it
  EXPECT_FALSE(viewerShowsNothing());
}

// Ctrl + click where nothing can be focused says why on the status line; a click that
// focuses takes the note away.
TEST_F(ViewReadout, CtrlClickThatFindsNothingSaysWhy) {
  struct Case {
    bool flat;    // a constant field (no detail), else the two planes
    double fov;   // 60: wider than the slab
    int x, y;     // in the rendering area
    bool focuses; // the focus changes
    const char *says;
  };
  const Case cases[] = {
      {false, 60, 20, 20, false, "nenhum plano do campo de luz \xC3\xA9 visto neste ponto"},
      {true, 30, 500, 500, false, "a imagem n\xC3\xA3o tem pormenor neste ponto"},
      {false, 30, 250, 500, true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.says);
    ASSERT_EQ(c.flat ? makeConstantField(40, 180, 90) : lftest::makeTwoPlaneField(16, 16, 64, 64),
              0);
    viewer.field_of_view = c.fov;
    viewer.focus_distance = 0;
    viewer.status_note = "an earlier note";
    fake.pos = viewerPackPosition(c.x, c.y);
    send(VIEWER_WM_LBUTTONDOWN, VIEWER_MK_CONTROL);
    send(VIEWER_WM_LBUTTONUP);
    EXPECT_EQ(viewer.focus_distance > 0, c.focuses);
    if (c.focuses)
      EXPECT_EQ(fake.statuses.back().find("Nada a focar"), std::string::npos);
    else
      EXPECT_NE(fake.statuses.back().find(std::string("Nada a focar aqui: ") + c.says),
                std::string::npos)
          << fake.statuses.back();
  }
}

TEST_F(ViewReadout, HelpNamesEveryShortcutAndFullScreenToggles) {
  send(VIEWER_WM_COMMAND, CMD_HELP);
  ASSERT_EQ(fake.texts.size(), 1u);
  EXPECT_EQ(fake.texts[0].first, "Controlos");
  const std::string &help = fake.texts[0].second;
  EXPECT_EQ(help, viewerHelpText());
  for (int i = 0; i < viewer_menu_items; i++) {
    if (const char *key = viewer_menu[i].shortcut) {
      EXPECT_NE(help.find(std::string(key) + ":"), std::string::npos) << key;
    }
  }
  for (const char *control :
       {"Roda", "Shift + roda, [ e ]", "Ctrl + clique", "Cima / Baixo", "Espa\xC3\xA7o", "Esc"})
    EXPECT_NE(help.find(control), std::string::npos) << control;

  EXPECT_FALSE(checked(CMD_FULL_SCREEN));
  send(VIEWER_WM_COMMAND, CMD_FULL_SCREEN);
  EXPECT_TRUE(checked(CMD_FULL_SCREEN));
  send(VIEWER_WM_COMMAND, CMD_FULL_SCREEN);
  EXPECT_FALSE(checked(CMD_FULL_SCREEN));
  EXPECT_EQ(fake.full_screens, (std::vector<bool>{true, false}));
}

std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "Copiar Vista" copies the command that draws what "Guardar Vista…" saves, byte for byte,
// in every drawing the viewer has: filters, refinement, plane view, focus and aperture,
// depth correction and the depth map.
TEST_F(ViewReadout, CopiedCommandDrawsTheSavedView) {
  const fs::path dir = scratchDir("copy-view");
  // A field with depth in a folder whose name needs quoting.
  const fs::path folder = dir / "a folder's";
  fs::create_directories(folder);
  ASSERT_EQ(lftest::makeTwoPlaneField(8, 8, 32, 32), 0);
  ASSERT_EQ(lftest::setTwoPlaneDepth(ops->cur_field->slab[0]), 0);
  ASSERT_EQ(lftest::writeCurrentField((folder / "planes.lif").string()), 0);
  lftest::capture([&] { ASSERT_TRUE(viewerOpenFile((folder / "planes.lif").string())); });
  fake.rect = {0, 0, 96, 80 + VIEWER_MENU_HEIGHT};
  send(VIEWER_WM_SIZE);
  sendAt(VIEWER_WM_LBUTTONDOWN, 40, 40); // a camera no default gives
  sendAt(VIEWER_WM_MOUSEMOVE, 47, 35);
  sendAt(VIEWER_WM_LBUTTONUP, 47, 35);
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_DOWN);
  struct Case {
    const char *name;
    int lerp, refine;
    bool plane;
    double focus, aperture;
    bool depth_correct, depth_view;
  };
  const Case cases[] = {
      {"defaults", 1, 1, false, 0, 0, false, false},
      {"point sampling, never refined", 0, 0, false, 0, 0, false, false},
      {"st, refined with uv", 2, 4, false, 0, 0, false, false},
      {"plane view, full resolution", 3, 2, true, 0, 0, false, false},
      {"focus and aperture 3", 1, 1, false, 1.9312345678901, 3, false, false},
      {"depth-corrected", 1, 1, false, 0, 0, true, false},
      {"depth map", 1, 1, false, 0, 2, false, true},
  };
  const std::string render = std::string(LUMAREL_BIN_DIR) + "/lumarel-render";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    viewer.lerp_mode = c.lerp;
    viewer.filter_attributes[1] = viewerFilterForLerp(c.lerp);
    viewer.refine_mode = c.refine;
    plane_view = c.plane;
    viewer.focus_distance = c.focus;
    viewer.aperture = c.aperture;
    viewer.depth_correct = c.depth_correct;
    viewer.depth_view = c.depth_view;
    const auto out = lftest::capture([&] { send(VIEWER_WM_COMMAND, CMD_COPY_VIEW); });
    const std::string command = fake.clipboard;
    EXPECT_EQ(out.out.substr(0, command.size() + 1), command + "\n");
    EXPECT_NE(fake.statuses.back().find("Comando copiado: lumarel-render"), std::string::npos);
    EXPECT_EQ(command.rfind("lumarel-render '" + dir.string() + "/a folder'\\''s/planes.lif'", 0),
              0u)
        << command;
    // The viewer's saved view, and the command run by the shell as a user would.
    fake.save_answer = (dir / "saved.png").string();
    lftest::capture([&] { send(VIEWER_WM_COMMAND, CMD_SAVE_VIEW); });
    ASSERT_TRUE(fake.errors.empty());
    const lftest::ProcessResult run = lftest::runProcess(
        "/bin/sh", {"-c", render + command.substr(std::string("lumarel-render").size())},
        dir.string());
    ASSERT_EQ(run.status, 0) << command << "\n" << run.err;
    Image saved, rendered;
    std::string error;
    ASSERT_TRUE(imageRead((dir / "saved.png").string(), &saved, &error)) << error;
    ASSERT_TRUE(imageRead((folder / "planes-view.png").string(), &rendered, &error)) << error;
    EXPECT_EQ(saved.width, 96);
    EXPECT_EQ(rendered.width, saved.width);
    EXPECT_EQ(rendered.height, saved.height);
    EXPECT_TRUE(rendered.rgb == saved.rgb) << command;
    EXPECT_EQ(slurp(dir / "saved.png"), slurp(folder / "planes-view.png"));
  }
  plane_view = false;
  fs::remove_all(dir);
}

} // namespace
