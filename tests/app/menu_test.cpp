// Menu commands on the fake platform: their effect on the viewer's state and on the check
// marks, which of them re-show the last frame, and the data-set commands.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "app/present.h"
#include "app/refine.h"
#include "app/startup.h"
#include "tests/app/fake_platform.h"
#include "tests/app/lif_fixture.h"

namespace {

using namespace viewertest;

// UTF-8 bytes of the Portuguese status text that follows the file name when no plane is in view.
// The literal is split after \xAD because the next letter, c, is also a hex digit and would be
// taken into the escape.
const char *const kNothing =
    "Nada \xC3\xA0 vista: o olho est\xC3\xA1 fora do campo de vis\xC3\xA3o de "
    "todos os planos (Espa\xC3\xA7o volta ao in\xC3\xAD"
    "cio)";

class MenuCommand : public ViewerTest {
protected:
  // The base set-up has to come first. create() logs a redraw of its own, so tests count redraws
  // from a size taken afterwards or include that one in their total.
  void SetUp() override {
    ViewerTest::SetUp();
    create(); // checks "Plano UV", "Pixel Zoom 2", "Auto-Refina UVST"
  }
};

TEST_F(MenuCommand, StateAndCheckMarks) {
  // Expected values can be read as bits. In lerp, 1 is UV and 2 is ST, so both give 3; in refine,
  // 1 is UVST, 2 is zoom and 4 is UV, so UV with zoom gives 6. A check mark records the item
  // chosen, not the current value: three increments take the pixel zoom from 2 to 5 while item 6
  // stays checked. Global zoom steps by a factor of 1.5: 30, 45, 67.5, 101.25, 151.875, and a
  // fifth step would pass 180, so it changes nothing.
  struct Case {
    const char *name;
    std::vector<int> commands;
    int lerp, refine, zoom;
    double fov;
    std::vector<int> checked;
  } cases[] = {
      {"ST adds to UV", {3}, 3, 1, 2, 30, {2, 3, 6, 10}},
      {"then UV off leaves ST", {3, 2}, 2, 1, 2, 30, {3, 6, 10}},
      {"then ST off checks Ponto", {3, 2, 3}, 0, 1, 2, 30, {1, 6, 10}},
      {"UV off alone checks Ponto", {2}, 0, 1, 2, 30, {1, 6, 10}},
      {"Ponto unchecks both", {3, 1}, 0, 1, 2, 30, {1, 6, 10}},
      {"Ponto while checked changes nothing", {1, 1}, 0, 1, 2, 30, {1, 6, 10}},
      {"UV after Ponto", {1, 2}, 1, 1, 2, 30, {2, 6, 10}},
      {"refine UV replaces UVST", {12}, 1, 4, 2, 30, {2, 6, 12}},
      {"refine zoom combines with UV", {12, 11}, 1, 6, 2, 30, {2, 6, 11, 12}},
      {"never clears all three", {12, 11, 9}, 1, 0, 2, 30, {2, 6, 9}},
      {"the only refinement off checks never", {10}, 1, 0, 2, 30, {2, 6, 9}},
      {"UVST replaces UV", {12, 10}, 1, 1, 2, 30, {2, 6, 10}},
      {"zoom on and off", {11, 11}, 1, 1, 2, 30, {2, 6, 10}},
      {"zoom after never", {9, 11}, 1, 2, 2, 30, {2, 6, 11}},
      {"pixel zoom up three times", {14, 14, 14}, 1, 1, 5, 30, {2, 6, 10}},
      {"pixel zoom down stops at 1", {15, 15, 15}, 1, 1, 1, 30, {2, 6, 10}},
      {"pixel zoom 1", {5}, 1, 1, 1, 30, {2, 5, 10}},
      {"pixel zoom 3", {5, 7}, 1, 1, 3, 30, {2, 7, 10}},
      {"restart keeps the marks", {7, 4}, 1, 1, 1, 30, {2, 7, 10}},
      {"global zoom in", {16}, 1, 1, 2, 20, {2, 6, 10}},
      {"global zoom out", {17}, 1, 1, 2, 45, {2, 6, 10}},
      {"global zoom original", {17, 17, 18}, 1, 1, 2, 30, {2, 6, 10}},
      {"global zoom out stops at 180", {17, 17, 17, 17, 17}, 1, 1, 2, 151.875, {2, 6, 10}},
      {"plane view on", {40018}, 1, 1, 2, 30, {2, 6, 10, 40018}},
      {"plane view off", {40018, 40018}, 1, 1, 2, 30, {2, 6, 10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a newly created viewer. Tearing down before setting up keeps the calls
    // paired with the ones the test framework makes around the whole body.
    TearDown();
    SetUp();
    const size_t before = redrawLog().size();
    for (int id : c.commands)
      send(VIEWER_WM_COMMAND, uintptr_t(id));
    EXPECT_EQ(redrawLog().size() - before, c.commands.size()); // one redraw per command
    EXPECT_EQ(viewer.lerp_mode, c.lerp);
    EXPECT_EQ(viewer.refine_mode, c.refine);
    EXPECT_EQ(viewer.pixel_zoom, c.zoom);
    EXPECT_NEAR(viewer.field_of_view, c.fov, 1e-9);
    EXPECT_EQ(fake.checked(), c.checked);
    // The filter handed to the renderer is stored apart from lerp_mode, so a command that changed
    // one without the other would fail here.
    EXPECT_EQ(viewer.filter_attributes[1], viewerFilterForLerp(c.lerp));
    EXPECT_EQ(plane_view, std::count(c.checked.begin(), c.checked.end(), CMD_PLANE_VIEW) == 1);
    // The redraw of a command has no button held, so refinement applies.
    EXPECT_EQ(redrawLog().back().filter, viewerRefineFilter());
  }
}

TEST_F(MenuCommand, RestartResetsCameraAndPixelZoomOnly) {
  // Move the camera and the field of view off their defaults, so that what restart resets can be
  // told from what it leaves alone.
  viewer.observer[0] = 3;
  viewer.center[1] = 1;
  viewer.field_of_view = 20;
  send(VIEWER_WM_COMMAND, CMD_RESTART);
  EXPECT_EQ(viewer.pixel_zoom, 1);
  EXPECT_EQ(viewer.field_of_view, 20);
  const double observer[3] = {0, 0, 2.1}, center[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(viewer.observer[i], observer[i]);
    EXPECT_EQ(viewer.center[i], center[i]);
  }
  // Item 6 stays checked although the pixel zoom is now 1.
  EXPECT_EQ(fake.checked(), (std::vector<int>{2, 6, 10}));
}

TEST_F(MenuCommand, PixelZoomStaysWithinTheRenderingArea) {
  // The rectangle includes the menu strip, so 32 rows leave 2 for drawing. At zoom 2 the frame is
  // 3/2 by 2/2, that is 1 x 1 in whole pixels; zoom 3 would leave no rows, so the remaining
  // increments have no effect.
  fake.rect = {0, 0, 3, 32}; // a 3 x 2 rendering area
  send(VIEWER_WM_SIZE);
  for (int i = 0; i < 5; i++)
    send(VIEWER_WM_COMMAND, CMD_PIXEL_ZOOM_UP);
  EXPECT_EQ(viewer.pixel_zoom, 2);
  EXPECT_EQ(redrawLog().back().width, 1);
  EXPECT_EQ(redrawLog().back().height, 1);
}

TEST_F(MenuCommand, ExitCommandsPostQuitAfterTheirRedraw) {
  for (int id : {CMD_EXIT, CMD_EXIT_BAR}) {
    const size_t before = redrawLog().size();
    send(VIEWER_WM_COMMAND, uintptr_t(id));
    EXPECT_EQ(redrawLog().size(), before + 1);
  }
  // The count runs across both passes of the loop, one quit for each command.
  EXPECT_EQ(fake.quits, 2);
  EXPECT_EQ(fake.quit_code, 0);
}

TEST_F(MenuCommand, WhichCommandsReShowTheLastFrame) {
  uint8_t frame[4 * 4 * 4] = {};
  // Gives the viewer a last frame, 4 x 4 pixels in a buffer of 4 bytes a pixel, for the commands
  // below to show again.
  viewerPresentFrame(0, 0, 4, 4, 0, 0, frame);
  const std::set<int> reshown = {5, 6, 7, 1, 2, 3, 40018, 9, 10, 11, 12, 4};
  for (int id : {5, 6, 7, 14, 15, 18, 16, 17, 1, 2, 3, 40018, 9, 10, 11, 12, 4, 999}) {
    const int before = fake.bitmaps;
    // Called directly rather than through a window message, whose redraw would follow the command
    // and could add a bitmap to the count. 999 stands for an identifier that no menu item has.
    viewerMenuCommand(id);
    EXPECT_EQ(fake.bitmaps - before, reshown.count(id) ? 1 : 0) << "command " << id;
  }
}

// Needs no viewer, since it reads just the static menu table. Flattening the table to one string
// checks labels, identifiers, separators and order in a single comparison.
TEST(MenuResource, LabelsIdentifiersAndOrder) {
  std::string layout;
  for (int i = 0; i < viewer_menu_items; i++) {
    const ViewerMenuItem &m = viewer_menu[i];
    // An item without a popup sits on the bar itself, and one without a label is a separator,
    // written as "-" with identifier 0.
    layout += std::string(m.popup ? m.popup : "(bar)") + "|" + (m.label ? m.label : "-") + "|" +
              std::to_string(m.id) + "\n";
  }
  EXPECT_EQ(layout, "Ficheiro|Abrir Drag\xC3\xA3o|40017\n"
                    "Ficheiro|Abrir Corpo Humano|40015\n"
                    "Ficheiro|Abrir Le\xC3\xA3o (4x2 Planos)|40016\n"
                    "Ficheiro|-|0\n"
                    "Ficheiro|Abrir\xE2\x80\xA6|40201\n"
                    "Ficheiro|Recentes|40209\n"
                    "Ficheiro|Guardar Vista\xE2\x80\xA6|40202\n"
                    "Ficheiro|Copiar Vista|40203\n"
                    "Ficheiro|-|0\n"
                    "Ficheiro|Sair|8\n"
                    "Zoom|Pixel Zoom 1|5\nZoom|Pixel Zoom 2|6\nZoom|Pixel Zoom 3|7\nZoom|-|0\n"
                    "Zoom|Incrementa Pixel Zoom|14\nZoom|Decrementa Pixel Zoom|15\nZoom|-|0\n"
                    "Zoom|Global Zoom Original|18\nZoom|Incrementa Global Zoom|16\n"
                    "Zoom|Decrementa Global Zoom|17\n"
                    "Planos|Ponto|1\nPlanos|Plano UV|2\nPlanos|Plano ST|3\nPlanos|-|0\n"
                    "Planos|Ver Plano|40018\n"
                    "Refinamento|Auto-Refina Zoom|11\nRefinamento|Auto-Refina UVST|10\n"
                    "Refinamento|Auto-Refina UV|12\nRefinamento|Nunca Auto-Refina|9\n"
                    "Foco|Foco no plano ST|40101\nFoco|Focar no ponto (Ctrl+clique)|40102\n"
                    "Foco|-|0\nFoco|Abertura: pinhole|40110\nFoco|Abertura: 1|40111\n"
                    "Foco|Abertura: 2|40112\nFoco|Abertura: 3|40113\nFoco|Abertura: 4|40114\n"
                    "Foco|Abertura: 6|40116\nFoco|Abertura: 8|40118\n"
                    "Foco|-|0\nFoco|Profundidade|40120\nFoco|Mapa de profundidade|40121\n"
                    "Vista|Mostrar c\xC3\xA2mara|40130\nVista|Ecr\xC3\xA3 inteiro|40131\n"
                    "Vista|Grelha de vistas|40132\n"
                    "(bar)|Reiniciar|4\n(bar)|Sair|40004\n"
                    "Ajuda|Controlos|40140\n");
}

// Adds nothing to the set-up; it gives the data-set tests a suite name of their own.
class DataSetCommand : public MenuCommand {};

TEST_F(DataSetCommand, MissingOrBadFileKeepsTheCurrentLightField) {
  const std::string dir = scratchDir("dataset");
  WorkingDirectory cwd(dir);
  // The first line is a valid signature, so the failure comes from the header after it. The
  // temporary stream closes at the end of this statement, which puts the text on disk before a
  // command reads it.
  std::ofstream("app3.lif") << "LIF1.0\nthis is no header\n";
  // Mask 0x3 fills slabs 0 and 1, and the checks below look at slab 1 to see that the old field
  // survived whole.
  lftest::makeField(0x3, 2, 2, 2, 2, 3);
  LFContext *current = ops;
  for (int id : {CMD_OPEN_DRAGON, CMD_OPEN_LION}) {
    SCOPED_TRACE(id);
    fake.errors.clear();
    auto out = lftest::capture([&] { send(VIEWER_WM_COMMAND, uintptr_t(id)); });
    EXPECT_NE(out.out.find("Reading light field file app"), std::string::npos);
    EXPECT_NE(out.err.find("Cannot read app"), std::string::npos) << out.err;
    ASSERT_EQ(fake.errors.size(), 1u);
    // The dragon command finds no app.lif in the scratch directory, while the lion command finds
    // the bad app3.lif, so the loop covers both kinds of failure.
    EXPECT_NE(fake.errors[0].find(id == CMD_OPEN_DRAGON ? "app.lif" : "app3.lif"),
              std::string::npos);
    EXPECT_EQ(ops, current);
    ASSERT_NE(ops->cur_field->slab[1], nullptr);
    EXPECT_NE(ops->cur_field->slab[1]->samples, nullptr);
    EXPECT_EQ(viewer.light_field_path, "start.lif");
  }
  // rmdir accepts only an empty directory, so the file goes first.
  std::remove("app3.lif");
  rmdir(dir.c_str());
}

TEST_F(DataSetCommand, GoodFileReplacesTheLightField) {
  const std::string dir = scratchDir("dataset");
  WorkingDirectory cwd(dir);
  // Mask 0x5 has bits 0 and 2 set, so the file holds slabs 0 and 2. Writing it leaves that same
  // field current, which is why a different one is made next: otherwise the checks could pass
  // without a load.
  ASSERT_EQ(writePatternLif("app2.lif", 0x5, 2, 2, 3, 3), 0);
  lftest::makeField(0x1, 1, 1, 1, 1, 3); // the light field shown before the command
  // The command alone, without the redraw that prepares the slabs for drawing.
  auto out = lftest::capture([&] { viewerMenuCommand(CMD_OPEN_BODY); });
  EXPECT_EQ(out.out, "Reading light field file app2.lif\n");
  EXPECT_TRUE(fake.errors.empty()) << out.err;
  EXPECT_EQ(viewer.light_field_path, "app2.lif");
  const LFField *field = ops->cur_field;
  ASSERT_NE(field->slab[2], nullptr);
  ASSERT_NE(field->slab[2]->samples, nullptr);
  EXPECT_EQ(field->slab[2]->shared->ns, 3);
  // The pattern is rebuilt for slab 2 with the sizes given to the writer, so the comparison covers
  // the whole path from file to samples.
  const auto expected = lftest::patternSlab(2, 2, 2, 3, 3, 3);
  EXPECT_EQ(0, std::memcmp(field->slab[2]->samples, expected.data(), expected.size()));
  send(VIEWER_WM_COMMAND, CMD_OPEN_BODY);
  EXPECT_TRUE(fake.errors.empty());
  // Two commands ran, but the first went straight to viewerMenuCommand and logged no redraw.
  EXPECT_EQ(redrawLog().size(), 2u); // creation, then the command's redraw
  std::remove("app2.lif");
  rmdir(dir.c_str());
}

// The status line names the field on screen: set once when the window first redraws,
// again only when a data-set command replaced the field.
TEST_F(DataSetCommand, StatusLineNamesTheFieldOnScreen) {
  const std::string dir = scratchDir("status");
  WorkingDirectory cwd(dir);
  ASSERT_EQ(writePatternLif("app2.lif", 0x1, 2, 2, 3, 3), 0);
  lfInit(); // nothing on screen until app2.lif, a field the starting camera does not see
  // The path has a folder, yet the expected status is the bare file name.
  viewer.light_field_path = dir + "/start.lif";
  lftest::capture([&] {
    send(VIEWER_WM_SIZE);
    send(VIEWER_WM_COMMAND, CMD_OPEN_DRAGON); // app.lif is missing: the field stays
    send(VIEWER_WM_COMMAND, CMD_OPEN_BODY);
    send(VIEWER_WM_KEYDOWN, VIEWER_VK_UP);
  });
  // The whole list is compared, so a status set again by the failed dragon command or by the key
  // press would show up as an extra entry.
  EXPECT_EQ(fake.statuses,
            (std::vector<std::string>{"start.lif", "app2.lif \xC2\xB7 " + std::string(kNothing)}));
  std::remove("app2.lif");
  rmdir(dir.c_str());
}

} // namespace
