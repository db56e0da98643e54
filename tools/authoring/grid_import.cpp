// The camera-grid importer.
#include "tools/authoring/grid_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lf/field.h"
#include "lf/limits.h"
#include "lf/samples.h"

namespace {

// Views larger than this per side are scaled down unless --size asks otherwise: a
// 17 x 17 grid of 1024 x 1024 views is already 900 MB of samples.
constexpr int kDefaultMaxSide = 1024;
// Cast to int so that it compares with the int cols and rows and prints with %d.
constexpr int kMaxCameras = int(LF_MAX_AXIS_SAMPLES); // per grid row or column

// Bilinear sample of an RGB image at pixel position (x, y), edges repeated.
void bilinear(const Image &im, double x, double y, uint8_t *px) {
  // Clamping first keeps all four reads inside the image and is what repeats the edge: x = -0.25
  // samples column 0 exactly.
  x = std::clamp(x, 0.0, double(im.width - 1));
  y = std::clamp(y, 0.0, double(im.height - 1));
  const int x0 = int(x), y0 = int(y);
  // On the last column or row the neighbour is the pixel itself, so nothing past the edge is read.
  const int x1 = std::min(x0 + 1, im.width - 1), y1 = std::min(y0 + 1, im.height - 1);
  const double fx = x - x0, fy = y - y0;
  const uint8_t *p00 = &im.rgb[(size_t(y0) * im.width + x0) * 3];
  const uint8_t *p01 = &im.rgb[(size_t(y0) * im.width + x1) * 3];
  const uint8_t *p10 = &im.rgb[(size_t(y1) * im.width + x0) * 3];
  const uint8_t *p11 = &im.rgb[(size_t(y1) * im.width + x1) * 3];
  for (int c = 0; c < 3; c++) {
    const double top = p00[c] + (p01[c] - p00[c]) * fx;
    const double bottom = p10[c] + (p11[c] - p10[c]) * fx;
    px[c] = uint8_t(std::lround(std::clamp(top + (bottom - top) * fy, 0.0, 255.0)));
  }
}

int generateGridSlice(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size,
                      void *user) {
  GridGenerator &g = *static_cast<GridGenerator *>(user);
  int n[4];
  lfSlabSampleCounts(slab, n);
  const int nu = n[0], nv = n[1], ns = n[2], nt = n[3];
  const int bps = lfSlabColourBytes(slab);
  if (int64_t(out_size) != int64_t(bps) * ns * nt || ns != g.ns || nt != g.nt)
    return 0;
  // Flipping changes which photograph is read, not where it goes: with 9 columns and flip_cols,
  // pos_u = 0 reads column 8.
  const int col = g.opts.flip_cols ? nu - 1 - pos->pos_u : pos->pos_u;
  const int row = g.opts.flip_rows ? nv - 1 - pos->pos_v : pos->pos_v;
  const size_t k = size_t(row) * g.opts.cols + col;
  Image image;
  std::string error;
  if (g.source ? !g.source(g.source_user, k, &image, &error)
               : !imageRead((*g.images)[k], &image, &error)) {
    // Only the first failure is kept; later ones do not overwrite it. A source words its own
    // message, while a file's gets its path in front.
    if (g.error.empty())
      g.error = g.source ? error : (*g.images)[k] + ": " + error;
    return 0;
  }
  if (image.width != g.ns || image.height != g.nt)
    image = resampleImage(image, g.ns, g.nt);
  // Takes the slab's u and v, not the flipped col and row, because the shift depends on where the
  // camera sits in the slab.
  gridSlice(image, pos->pos_u, pos->pos_v, nu, nv, g.opts.shift, bps, out);
  return 1;
}

// A corner is six doubles, position with w = 1 and then the plane coordinates (a, b), hence the
// steps of 6 in rectangle.
void setCorner(double *c, double x, double y, double z, double a, double b) {
  c[0] = x, c[1] = y, c[2] = z, c[3] = 1.0, c[4] = a, c[5] = b;
}

// Corners top-left, top-right, bottom-right, bottom-left with coordinates running right
// and down.
void rectangle(double *corners, double half_w, double half_h, double z) {
  setCorner(corners + 0, -half_w, half_h, z, 0, 0);
  setCorner(corners + 6, half_w, half_h, z, 1, 0);
  setCorner(corners + 12, half_w, -half_h, z, 1, 1);
  setCorner(corners + 18, -half_w, -half_h, z, 0, 1);
}

} // namespace

// For example 4000 x 3000 becomes 1024 x 768. The floor of 1 keeps a very thin image from rounding
// to an empty side.
void gridDefaultSize(int width, int height, int *ns, int *nt) {
  const int side = std::max(width, height);
  if (side <= kDefaultMaxSide) {
    *ns = width, *nt = height;
    return;
  }
  *ns = std::max(1, int(std::lround(double(width) * kDefaultMaxSide / side)));
  *nt = std::max(1, int(std::lround(double(height) * kDefaultMaxSide / side)));
}

SlabGeometry gridGeometry(const GridOptions &opts, int ns, int nt) {
  SlabGeometry g{};
  const double st_side = 1.1;
  const double longer = std::max(ns, nt);
  rectangle(g.st, 0.5 * st_side * ns / longer, 0.5 * st_side * nt / longer, 0.0);
  // Equal camera spacing across and down: the plane's sides follow the grid's.
  const double gaps_x = std::max(opts.cols - 1, 1), gaps_y = std::max(opts.rows - 1, 1);
  // With 9 x 5 cameras the gaps are 8 and 4, so the plane is half as high as wide. A single row or
  // column counts as one gap, which keeps the plane from collapsing to a line.
  const double gaps = std::max(gaps_x, gaps_y);
  const double uv_side = opts.baseline * st_side;
  rectangle(g.uv, 0.5 * uv_side * gaps_x / gaps, 0.5 * uv_side * gaps_y / gaps, 1.2);
  return g;
}

Image resampleImage(const Image &in, int w, int h) {
  Image out;
  out.width = w, out.height = h;
  out.rgb.assign(size_t(w) * h * 3, 0);
  const double sx = double(in.width) / w, sy = double(in.height) / h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *px = &out.rgb[(size_t(y) * w + x) * 3];
      if (sx <= 1.0 && sy <= 1.0) {
        // Pixel centres are matched, hence the halves: enlarging 2 pixels to 4 samples at -0.25,
        // 0.25, 0.75 and 1.25, the outer two clamped.
        bilinear(in, (x + 0.5) * sx - 0.5, (y + 0.5) * sy - 0.5, px);
        continue;
      }
      // Shrinking: the average of the source pixels under this one (whole pixels).
      const int x0 = int(x * sx), x1 = std::max(x0 + 1, std::min(in.width, int((x + 1) * sx)));
      const int y0 = int(y * sy), y1 = std::max(y0 + 1, std::min(in.height, int((y + 1) * sy)));
      double sum[3] = {0, 0, 0};
      for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++)
          for (int c = 0; c < 3; c++)
            sum[c] += in.rgb[(size_t(yy) * in.width + xx) * 3 + c];
      const double n = double(x1 - x0) * (y1 - y0);
      for (int c = 0; c < 3; c++)
        px[c] = uint8_t(std::lround(sum[c] / n));
    }
  return out;
}

void gridSlice(const Image &view, int u, int v, int nu, int nv, double shift, int bps,
               uint8_t *out) {
  // Shifts are measured from the grid's centre: with nu = 9 and shift 2, u = 0 gives dx = -8 and u
  // = 4 gives 0. An even count can give fractions: nu = 4 and shift 1 start at -1.5.
  const double dx = (u - (nu - 1) / 2.0) * shift, dy = (v - (nv - 1) / 2.0) * shift;
  const bool whole = dx == std::floor(dx) && dy == std::floor(dy);
  for (int s = 0; s < view.width; s++)
    for (int t = 0; t < view.height; t++) {
      // The slice runs t fastest while the image runs x fastest, so this also transposes.
      uint8_t *px = out + (size_t(s) * view.height + t) * bps;
      if (whole) {
        // Whole-pixel shifts copy pixels exactly.
        const int x = std::clamp(s + int(dx), 0, view.width - 1);
        const int y = std::clamp(t + int(dy), 0, view.height - 1);
        const uint8_t *src = &view.rgb[(size_t(y) * view.width + x) * 3];
        px[0] = src[0], px[1] = src[1], px[2] = src[2];
      } else {
        bilinear(view, s + dx, t + dy, px);
      }
      if (bps == 4)
        px[3] = 255;
    }
}

// Keeps a pointer to the list, which must outlive the generation. gen.user points back at g, so g
// must stay where it is: a copy would still refer to the original.
void gridGeneratorInit(GridGenerator &g, const std::vector<std::string> *images,
                       const GridOptions &opts, int ns, int nt) {
  g.images = images;
  g.source = nullptr;
  g.source_user = nullptr;
  g.opts = opts;
  g.ns = ns, g.nt = nt;
  g.error.clear();
  g.gen.block = generateGridSlice;
  g.gen.finish = nullptr;
  g.gen.user = &g;
}

void gridGeneratorInitViews(GridGenerator &g, GridViewSource source, void *user,
                            const GridOptions &opts, int ns, int nt) {
  // Must come first, as it clears source and source_user.
  gridGeneratorInit(g, nullptr, opts, ns, nt);
  g.source = source;
  g.source_user = user;
}

std::string gridCheckOptions(const GridOptions &opts, size_t views) {
  char msg[200];
  if (opts.cols < 1 || opts.rows < 1 || opts.cols > kMaxCameras || opts.rows > kMaxCameras) {
    std::snprintf(msg, sizeof msg, "a grid of %d x %d cameras: 1 to %d each way", opts.cols,
                  opts.rows, kMaxCameras);
    return msg;
  }
  // Multiplied in 64 bits because 65536 x 65536 does not fit an int.
  if (int64_t(opts.cols) * opts.rows != int64_t(views)) {
    std::snprintf(msg, sizeof msg,
                  "a grid of %d x %d cameras needs %lld images, but %zu were given", opts.cols,
                  opts.rows, (long long)opts.cols * opts.rows, views);
    return msg;
  }
  return "";
}

std::string gridCheckImages(const std::vector<std::string> &images, int *width, int *height) {
  for (const std::string &path : images) {
    int w, h;
    std::string error;
    if (!imageReadSize(path, &w, &h, &error))
      return path + ": " + error;
    // Compares addresses, not text, so a path listed twice is still checked against the first. An
    // empty list returns "" and leaves the sizes unset.
    if (&path == &images.front()) {
      *width = w, *height = h;
    } else if (w != *width || h != *height) {
      char msg[160];
      std::snprintf(msg, sizeof msg, ": %d x %d pixels, but ", w, h);
      std::string text = path + msg + images.front();
      std::snprintf(msg, sizeof msg, " has %d x %d: all views must have one size", *width, *height);
      return text + msg;
    }
  }
  return "";
}
