// "Grelha de vistas" on the fake platform: the tiles are the grid views of the slab's
// cameras, spread over larger grids; a click on a tile moves the eye to its camera and
// closes the grid; without a field the command is refused on the status line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/menu.h"
#include "app/present.h"
#include "app/view_grid.h"
#include "app/viewer_state.h"
#include "lf/draw.h"
#include "lf/field.h"
#include "lf/view.h"
#include "tests/app/fake_platform.h"
#include "tests/app/lif_fixture.h"

namespace {

using namespace viewertest;

// A one-slab field in makeViewField's planes whose slices differ from camera to camera:
// red follows u, green v, blue the ST position.
void makeGridField(int nu, int nv, int ns, int nt) {
  LFGenerator gen{};
  gen.block = [](const LFSlab *, const LFPosition *pos, uint8_t *out, int out_size, void *) {
    for (int i = 0; i + 2 < out_size; i += 3) {
      out[i] = uint8_t(30 + 50 * pos->pos_u);
      out[i + 1] = uint8_t(30 + 70 * pos->pos_v);
      out[i + 2] = uint8_t(7 * (i / 3));
    }
    return 1;
  };
  ASSERT_EQ(makeViewField(gen, nu, nv, ns, nt), 0);
}

class ViewGrid : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    create();
  }
  bool checked() {
    bool on = false;
    EXPECT_TRUE(viewerMenuChecked(CMD_VIEW_GRID, &on));
    return on;
  }
  // The shown frame's pixel (x, y), y from the bottom, as red, green, blue.
  std::vector<uint8_t> shown(int x, int y) {
    const uint8_t *p =
        present_buffer + size_t(y) * viewerPresentStride(present_header.width) + 3 * x;
    return {p[2], p[1], p[0]};
  }
};

TEST_F(ViewGrid, TilesAreTheCamerasGridViewsTopRowFirst) {
  makeGridField(3, 2, 16, 16);
  fake.rect = {0, 0, 240, 160 + VIEWER_MENU_HEIGHT};
  send(VIEWER_WM_SIZE);
  send(VIEWER_WM_COMMAND, CMD_PIXEL_ZOOM_1);
  send(VIEWER_WM_COMMAND, CMD_VIEW_GRID);
  EXPECT_TRUE(checked());
  ASSERT_EQ(present_header.width, 240);
  ASSERT_EQ(present_header.height, 160);
  ViewerGridLayout l;
  ASSERT_TRUE(viewerGridLayout(240, 160, &l));
  EXPECT_EQ(l.cols, 3);
  EXPECT_EQ(l.rows, 2);
  EXPECT_EQ(l.tile_w, 80);
  EXPECT_EQ(l.tile_h, 80);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) {
      SCOPED_TRACE(testing::Message() << "tile " << c << ", " << r);
      LFView view;
      view.camera = LF_CAMERA_GRID;
      view.grid_u = c, view.grid_v = r;
      view.width = view.height = 80;
      view.filter = viewerFilterForLerp(viewer.lerp_mode);
      std::vector<uint8_t> frame(lfViewFrameBytes(&view));
      ASSERT_EQ(lfRenderView(&view, frame.data(), frame.size()), 0);
      // Row r of cameras is tile row r from the top; frame rows count from the bottom.
      int differ = 0;
      for (int y = 0; y < 80; y++)
        for (int x = 0; x < 80; x++) {
          const uint8_t *want = frame.data() + (size_t(y) * 80 + x) * LF_PIXEL_BYTES;
          const std::vector<uint8_t> got = shown(80 * c + x, 160 - 80 * (r + 1) + y);
          differ += got[0] != want[1] || got[1] != want[2] || got[2] != want[3];
        }
      EXPECT_EQ(differ, 0);
    }
  // Neighbouring cameras see the pattern differently: the tiles are not one view.
  EXPECT_NE(shown(40, 120), shown(120, 120));
  send(VIEWER_WM_COMMAND, CMD_VIEW_GRID);
  EXPECT_FALSE(checked());
}

TEST_F(ViewGrid, LargerGridsShowCamerasSpreadFromFirstToLast) {
  makeGridField(20, 9, 4, 4);
  ViewerGridLayout l;
  ASSERT_TRUE(viewerGridLayout(400, 400, &l));
  EXPECT_EQ(l.cols, VIEWER_GRID_TILES);
  EXPECT_EQ(l.rows, VIEWER_GRID_TILES);
  EXPECT_EQ(l.u[0], 0);
  EXPECT_EQ(l.u[VIEWER_GRID_TILES - 1], 19);
  EXPECT_EQ(l.v[VIEWER_GRID_TILES - 1], 8);
  for (int i = 1; i < VIEWER_GRID_TILES; i++) {
    EXPECT_GT(l.u[i], l.u[i - 1]);
    EXPECT_GT(l.v[i], l.v[i - 1]);
  }
  EXPECT_FALSE(viewerGridLayout(7, 400, &l)) << "tiles narrower than a pixel";
}

TEST_F(ViewGrid, AClickOnATileMovesTheEyeToItsCamera) {
  makeGridField(3, 2, 16, 16);
  fake.rect = {0, 0, 240, 160 + VIEWER_MENU_HEIGHT};
  send(VIEWER_WM_SIZE);
  LFVertex uv[4], st[4];
  ASSERT_TRUE(lfSlabQuad(lfSlab(0), LF_UV_PLANE, uv));
  ASSERT_TRUE(lfSlabQuad(lfSlab(0), LF_ST_PLANE, st));
  // The UV plane's normal, to check that each eye lies on it.
  const double a[3] = {uv[1].x - uv[0].x, uv[1].y - uv[0].y, uv[1].z - uv[0].z};
  const double b[3] = {uv[3].x - uv[0].x, uv[3].y - uv[0].y, uv[3].z - uv[0].z};
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  double eyes[2][3][3];
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) {
      SCOPED_TRACE(testing::Message() << "tile " << c << ", " << r);
      send(VIEWER_WM_COMMAND, CMD_VIEW_GRID);
      ASSERT_TRUE(checked());
      sendAt(VIEWER_WM_LBUTTONDOWN, 80 * c + 40, 80 * r + 40);
      sendAt(VIEWER_WM_LBUTTONUP, 80 * c + 40, 80 * r + 40);
      EXPECT_FALSE(checked()) << "the click closes the grid";
      double off = 0;
      for (int i = 0; i < 3; i++)
        off += (viewer.observer[i] - uv[0].x * (i == 0) - uv[0].y * (i == 1) - uv[0].z * (i == 2)) *
               n[i];
      EXPECT_NEAR(off, 0, 1e-9) << "on the UV plane";
      const double centre[3] = {(st[0].x + st[1].x + st[2].x + st[3].x) / 4,
                                (st[0].y + st[1].y + st[2].y + st[3].y) / 4,
                                (st[0].z + st[1].z + st[2].z + st[3].z) / 4};
      for (int i = 0; i < 3; i++)
        EXPECT_NEAR(viewer.center[i], centre[i], 1e-12);
      std::memcpy(eyes[r][c], viewer.observer, sizeof eyes[r][c]);
    }
  // Cameras further along u and v lie further along the plane's edges.
  const auto along = [](const double *p, const double *q, const double *edge) {
    return (q[0] - p[0]) * edge[0] + (q[1] - p[1]) * edge[1] + (q[2] - p[2]) * edge[2];
  };
  EXPECT_GT(along(eyes[0][0], eyes[0][1], a), 0);
  EXPECT_GT(along(eyes[0][1], eyes[0][2], a), 0);
  EXPECT_GT(along(eyes[0][0], eyes[1][0], b), 0);
  EXPECT_NEAR(along(eyes[0][0], eyes[1][0], a), 0, 1e-9);
}

TEST_F(ViewGrid, RefusedWithoutAFieldAndKeptOnAClickBesideTheTiles) {
  send(VIEWER_WM_COMMAND, CMD_VIEW_GRID);
  EXPECT_FALSE(checked());
  EXPECT_NE(fake.statuses.back().find("Grelha de vistas: nenhum campo de luz aberto"),
            std::string::npos)
      << fake.statuses.back();

  makeGridField(3, 3, 8, 8);
  fake.rect = {0, 0, 250, 240 + VIEWER_MENU_HEIGHT}; // tiles of 83 x 80: 1 column left over
  send(VIEWER_WM_SIZE);
  send(VIEWER_WM_COMMAND, CMD_PIXEL_ZOOM_1);
  send(VIEWER_WM_COMMAND, CMD_VIEW_GRID);
  ASSERT_TRUE(checked());
  const double before[3] = {viewer.observer[0], viewer.observer[1], viewer.observer[2]};
  sendAt(VIEWER_WM_LBUTTONDOWN, 249, 100);
  sendAt(VIEWER_WM_LBUTTONUP, 249, 100);
  EXPECT_TRUE(checked());
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(viewer.observer[i], before[i]);
}

} // namespace
