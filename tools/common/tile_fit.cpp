// The codeword tile against the sample counts.
#include "tools/common/tile_fit.h"

#include "tools/common/cli.h"

namespace {

// n & (n - 1) clears the lowest set bit, which leaves 0 only when one bit was set (8 & 7 = 0, 6 &
// 5 = 4). The n > 0 test keeps out 0, which would pass otherwise.
bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

std::string tileText(const int tile[4]) {
  return std::to_string(tile[0]) + "x" + std::to_string(tile[1]) + "x" + std::to_string(tile[2]) +
         "x" + std::to_string(tile[3]);
}

} // namespace

std::string tileFormProblem(const std::string &text, int tile[4]) {
  // The parse has to come first, because the power tests read the numbers it puts into tile.
  if (cliParseDims(text, tile) && powerOfTwo(tile[0]) && powerOfTwo(tile[1]) &&
      powerOfTwo(tile[2]) && powerOfTwo(tile[3]))
    return "";
  return "--tile: " + text + " is not four powers of two UxVxSxT (such as 2x2x2x2)";
}

std::array<int, 4> tileThatFits(const int tile[4], const std::vector<std::array<int, 4>> &slabs) {
  std::array<int, 4> fit = {tile[0], tile[1], tile[2], tile[3]};
  // Each side is halved until it divides the count of the slab at hand. A later slab can only
  // halve it further, and half of an even divisor still divides the earlier counts, so one pass is
  // enough. Side 8 with counts 12 and 6 goes to 4, then to 2; the loop stops at 1 at the latest.
  for (int k = 0; k < 4; k++)
    for (const std::array<int, 4> &n : slabs)
      while (fit[size_t(k)] > 1 && n[size_t(k)] % fit[size_t(k)] != 0)
        fit[size_t(k)] /= 2;
  return fit;
}

std::string tileFitProblem(const int tile[4], const std::vector<std::array<int, 4>> &slabs) {
  static const char *axis[4] = {"u", "v", "s", "t"};
  for (size_t i = 0; i < slabs.size(); i++) {
    const std::array<int, 4> &n = slabs[i];
    std::vector<std::string> along;
    for (int k = 0; k < 4; k++)
      if (n[size_t(k)] % tile[k] != 0)
        along.push_back(axis[k]);
    if (along.empty())
      continue;
    // The refusal describes the first slab that does not fit, but the suggested tile is worked out
    // over all slabs, so that a later slab does not refuse it in turn.
    const std::array<int, 4> fit = tileThatFits(tile, slabs);
    const std::string which = slabs.size() == 1 ? "a slab" : "slab " + std::to_string(i);
    return "--tile " + tileText(tile) + " does not divide the " + std::to_string(n[0]) + " x " +
           std::to_string(n[1]) + " x " + std::to_string(n[2]) + " x " + std::to_string(n[3]) +
           " samples of " + which + " (along " + cliList(along, "and") + "); --tile " +
           tileText(fit.data()) + " fits";
  }
  return "";
}
