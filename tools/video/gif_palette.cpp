// Median-cut palette over 5-5-5-bit colour cells.
#include "tools/video/gif_palette.h"

#include <algorithm>
#include <array>

namespace {

// Reduces the colours of many frames to one palette and maps pixels to it through a table.
// gifCountColours is called once per frame and accumulates into a shared histogram, gifPalette
// then splits the occupied cells into boxes and averages each, and gifMapColours turns pixels into
// indices. Splitting works on coarse cells, while the averages use the full 8-bit sums.
constexpr int CELLS = 1 << 15;

// Keeps the top five bits per channel, red highest: (200, 100, 50) gives 25, 12, 6 and so cell
// 25990. channel() undoes this, with c = 0 for red.
int cellOf(const uint8_t *px) { return (px[0] >> 3) << 10 | (px[1] >> 3) << 5 | (px[2] >> 3); }
int channel(int cell, int c) { return (cell >> (10 - 5 * c)) & 31; }

// A box of cells: the cells with a count, and their extent per channel.
struct Box {
  std::vector<int> cells;
  int lo[3], hi[3];
  uint64_t weight = 0;
  // Must be called again whenever cells changes, since extent and weight are not updated
  // otherwise. The limits start inverted so that the first cell sets both.
  void measure(const std::vector<uint64_t> &histogram) {
    lo[0] = lo[1] = lo[2] = 31;
    hi[0] = hi[1] = hi[2] = 0;
    weight = 0;
    for (int cell : cells) {
      for (int c = 0; c < 3; c++) {
        lo[c] = std::min(lo[c], channel(cell, c));
        hi[c] = std::max(hi[c], channel(cell, c));
      }
      weight += histogram[size_t(cell)];
    }
  }
  int longest() const {
    int best = 0;
    for (int c = 1; c < 3; c++)
      if (hi[c] - lo[c] > hi[best] - lo[best])
        best = c;
    return best;
  }
  int extent() const { return hi[longest()] - lo[longest()]; }
};

uint32_t meanColour(const Box &box, const GifHistogram &histogram) {
  std::array<uint64_t, 3> sum = {0, 0, 0};
  for (int cell : box.cells)
    for (int c = 0; c < 3; c++)
      sum[size_t(c)] += histogram.sum[3 * size_t(cell) + size_t(c)];
  uint32_t colour = 0xFF000000u;
  // Adding half the weight rounds to nearest: a sum of 25 over 2 pixels gives 13.
  for (int c = 0; c < 3; c++)
    colour |= uint32_t(box.weight ? (sum[size_t(c)] + box.weight / 2) / box.weight : 0)
              << (16 - 8 * c);
  return colour;
}

} // namespace

void gifCountColours(const uint8_t *rgb, int64_t pixels, GifHistogram *histogram) {
  // The first call sizes the tables; later calls add to them.
  if (histogram->count.empty()) {
    histogram->count.assign(CELLS, 0);
    histogram->sum.assign(3 * size_t(CELLS), 0);
  }
  for (int64_t i = 0; i < pixels; i++) {
    const uint8_t *px = rgb + 3 * i;
    const size_t cell = size_t(cellOf(px));
    histogram->count[cell]++;
    for (size_t c = 0; c < 3; c++)
      histogram->sum[3 * cell + c] += px[c];
  }
}

GifPalette gifPalette(const GifHistogram &histogram) {
  const std::vector<uint64_t> &counts = histogram.count;
  std::vector<Box> boxes(1);
  for (int cell = 0; cell < CELLS && size_t(cell) < counts.size(); cell++)
    if (counts[size_t(cell)])
      boxes[0].cells.push_back(cell);
  boxes[0].measure(counts);
  while (boxes.size() < 256) {
    // The box to cut: the heaviest of those with room to cut, weighed by its extent.
    int pick = -1;
    double best = 0;
    for (size_t b = 0; b < boxes.size(); b++) {
      // Weight 100 with extent 3 scores 300 and is cut before weight 250 with extent 1. A box of
      // one cell has extent 0 and cannot be cut.
      const double score = double(boxes[b].weight) * boxes[b].extent();
      if (boxes[b].cells.size() > 1 && score > best)
        best = score, pick = int(b);
    }
    if (pick < 0)
      break;
    Box &box = boxes[size_t(pick)];
    const int c = box.longest();
    std::sort(box.cells.begin(), box.cells.end(),
              [c](int a, int b) { return channel(a, c) < channel(b, c); });
    // The weighted median, keeping at least one cell on each side.
    uint64_t running = 0;
    size_t cut = 1;
    // Stops before the last cell so the upper part is never empty. Counts 5, 1, 1, 1 cut after the
    // first cell; 1, 1, 1, 5 run to the end and cut after the third.
    for (size_t k = 0; k + 1 < box.cells.size(); k++) {
      running += counts[size_t(box.cells[k])];
      cut = k + 1;
      if (2 * running >= box.weight)
        break;
    }
    Box upper;
    upper.cells.assign(box.cells.begin() + long(cut), box.cells.end());
    box.cells.resize(cut);
    box.measure(counts);
    upper.measure(counts);
    // May reallocate boxes and invalidate the reference box, so it comes last.
    boxes.push_back(std::move(upper));
  }
  // The cells of a box map to its colour; cells no pixel was counted in, to the nearest.
  GifPalette palette;
  palette.lookup.assign(CELLS, 0);
  std::vector<bool> placed(CELLS, false);
  for (const Box &box : boxes) {
    if (box.cells.empty())
      continue;
    for (int cell : box.cells) {
      // The size before the push below is this box's index; with at most 256 boxes it fits a byte.
      palette.lookup[size_t(cell)] = uint8_t(palette.colours.size());
      placed[size_t(cell)] = true;
    }
    palette.colours.push_back(meanColour(box, histogram));
  }
  // With nothing counted, one black entry keeps index 0 valid.
  if (palette.colours.empty())
    palette.colours.push_back(0xFF000000u);
  for (int cell = 0; cell < CELLS; cell++) {
    if (placed[size_t(cell)])
      continue;
    int best = 0, best_distance = 1 << 30;
    for (size_t k = 0; k < palette.colours.size(); k++) {
      int d = 0;
      for (int c = 0; c < 3; c++) {
        // Compares from the middle of the cell: channel value 25 covers 200 to 207 and counts as
        // 204. On equal distances the lower index stays.
        const int diff =
            channel(cell, c) * 8 + 4 - int((palette.colours[k] >> (16 - 8 * c)) & 0xFF);
        d += diff * diff;
      }
      if (d < best_distance)
        best_distance = d, best = int(k);
    }
    palette.lookup[size_t(cell)] = uint8_t(best);
  }
  return palette;
}

void gifMapColours(const GifPalette &palette, const uint8_t *rgb, int64_t pixels,
                   uint8_t *indices) {
  for (int64_t i = 0; i < pixels; i++)
    indices[i] = palette.lookup[size_t(cellOf(rgb + 3 * i))];
}
