// The scenes' distance grid: a point measured through its cell's short list of solids
// gets the distance and colour that all the solids give.
#include "tools/authoring/scene_sdf.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tools/authoring/scenes.h"

namespace {

TEST(SceneGrid, CellsGiveTheDistanceAndColourOfAllSolids) {
  for (const std::string &name : builtinSceneNames()) {
    BuiltinScene built;
    ASSERT_TRUE(builtinScene(name, &built));
    if (built.textured)
      continue; // not made of signed-distance solids
    const Scene &grid = built.scene;
    ASSERT_GT(grid.grid_cell, 0) << name;
    Scene all = grid;
    all.grid_cell = 0; // every solid, in scene order
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    int near_surface = 0;
    for (int i = 0; i < 20000; i++) {
      const Vec3 p =
          grid.bound_center + Vec3{coord(rng), coord(rng), coord(rng)} * grid.bound_radius;
      Vec3 c_grid, c_all;
      const float d_grid = sceneDistance(grid, p, &c_grid);
      const float d_all = sceneDistance(all, p, &c_all);
      // Far from the surface only the size of a step depends on the distance.
      if (d_all > 0.1f)
        continue;
      near_surface++;
      ASSERT_NEAR(d_grid, d_all, 1e-5f) << name << " at " << p.x << ", " << p.y << ", " << p.z;
      // Colours within a fortieth of one step of a byte.
      ASSERT_NEAR(c_grid.x, c_all.x, 1e-4f) << name;
      ASSERT_NEAR(c_grid.y, c_all.y, 1e-4f) << name;
      ASSERT_NEAR(c_grid.z, c_all.z, 1e-4f) << name;
    }
    EXPECT_GT(near_surface, 100) << name;
  }
}

TEST(SceneGrid, AnEmptySceneHasNoGrid) {
  Scene scene;
  sceneFinish(scene);
  EXPECT_EQ(scene.grid_cell, 0);
  EXPECT_LT(sceneTrace(scene, {0, 0, 2}, {0, 0, -1}, 0, 10), 0);
}

} // namespace
