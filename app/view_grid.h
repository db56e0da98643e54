// "Grelha de vistas" (G): the views of a slab's camera grid tiled over the rendering area,
// each from a camera's own position (a grid view, lf/view.h); a click on a tile moves the
// eye to that camera and shows the field from there again.
#pragma once

#include <cstdint>

// Tiles of the grid along each side at most: larger grids show cameras spread evenly
// over them, the first and the last always among them.
constexpr int VIEWER_GRID_TILES = 8;

// The tiling of the lowest-numbered slab held: cols x rows tiles of tile_w x tile_h
// frame pixels over a width x height frame; column c shows camera column u[c], row r
// (from the top) camera row v[r].
struct ViewerGridLayout {
  int cols = 0, rows = 0;
  int tile_w = 0, tile_h = 0;
  int width = 0, height = 0;
  int u[VIEWER_GRID_TILES] = {}, v[VIEWER_GRID_TILES] = {};
};

// The layout over a width x height frame; false when no slab is held or a tile would be
// smaller than a pixel.
bool viewerGridLayout(int width, int height, ViewerGridLayout *layout);

// The "Grelha de vistas" command: the grid on or off; refused, with the reason on the
// status line, when no slab is held.
void viewerToggleViewGrid();

// Draws the tiled grid views for the frame the viewer's window takes now and presents
// them. False, drawing nothing, when the grid cannot be drawn (then the grid is turned
// off and the status line says why).
bool viewerDrawViewGrid();

// A left click at window pixel (x, y) of the rendering area while the grid shows: the eye
// moves to the tile's camera, looking at the centre of the slab's ST plane, and the grid
// closes. False for a click beside the tiles.
bool viewerViewGridClick(int x, int y);
