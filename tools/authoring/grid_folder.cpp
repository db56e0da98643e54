// Recognising folders of camera-grid photographs.
#include "tools/authoring/grid_folder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

bool isView(const fs::path &p) {
  std::string ext = p.extension().string();
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold in a non-ASCII name.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// The views of the folder, by name.
std::vector<fs::path> viewsIn(const fs::path &folder) {
  // A folder that cannot be opened yields an empty list, not an exception, since the iterator is
  // built with an error code. Sorting makes the result independent of the order in which the
  // system lists files.
  std::vector<fs::path> out;
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec) && isView(e.path()))
      out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// key = value lines of an INI file, keyed "section.key".
std::map<std::string, std::string> readConfig(const fs::path &file) {
  // A file that cannot be opened gives an empty map, which callers see as missing keys. A key set
  // twice keeps its last value.
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  std::string line, section;
  // Trimming "\r" lets files with Windows line ends parse like the others.
  auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';')
      continue;
    if (line.front() == '[' && line.back() == ']') {
      section = trim(line.substr(1, line.size() - 2));
      continue;
    }
    // The line splits at the first "=" or ":", so the value may contain either: "a = b:c" gives
    // "b:c".
    const size_t eq = line.find_first_of("=:");
    if (eq != std::string::npos)
      out[section + "." + trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return out;
}

bool number(const std::map<std::string, std::string> &cfg, const std::string &key, double *out) {
  const auto it = cfg.find(key);
  if (it == cfg.end())
    return false;
  char *end = nullptr;
  *out = std::strtod(it->second.c_str(), &end);
  // The whole value must be a finite number: "9" and "9.0" pass, while "9 px", "nan" and an empty
  // value fail. By then *out has been written, so callers must go by the result.
  return end != it->second.c_str() && *end == '\0' && std::isfinite(*out);
}

// Reads the grid from parameters.cfg, then finds the views by the number in their names. The
// disparity at infinity is optional: without its parameters the folder is still accepted.
std::string benchmark(const fs::path &folder, GridFolder *out) {
  const auto cfg = readConfig(folder / "parameters.cfg");
  double nx = 0, ny = 0;
  // Both counts must be whole and at least 1; with their product held to 1e6, each also fits the
  // int casts below.
  if (!number(cfg, "extrinsics.num_cams_x", &nx) || !number(cfg, "extrinsics.num_cams_y", &ny) ||
      nx < 1 || ny < 1 || nx != std::floor(nx) || ny != std::floor(ny) || nx * ny > 1e6)
    return (folder / "parameters.cfg").string() +
           ": no num_cams_x and num_cams_y of the camera grid in [extrinsics]";
  out->layout = "benchmark";
  out->cols = int(nx), out->rows = int(ny);
  // Leading zeros do not count, so input_Cam7.png and input_Cam007.png share key 7, and the one
  // later by name is kept.
  const std::regex cam(R"(input_Cam(\d+)\.png)", std::regex::icase);
  std::map<long, std::string> by_number;
  for (const fs::path &p : viewsIn(folder)) {
    std::smatch m;
    const std::string name = p.filename().string();
    if (std::regex_match(name, m, cam))
      by_number[std::strtol(m[1].str().c_str(), nullptr, 10)] = p.string();
  }
  const long count = long(out->cols) * out->rows;
  // Cameras 0 to count - 1 must all be present, and the first gap is reported; views with higher
  // numbers are ignored.
  for (long k = 0; k < count; k++) {
    const auto it = by_number.find(k);
    if (it == by_number.end()) {
      char name[40];
      std::snprintf(name, sizeof name, "input_Cam%03ld.png", k);
      return (folder / name).string() + ": missing from the grid of " + std::to_string(out->rows) +
             " x " + std::to_string(out->cols) + " cameras that parameters.cfg gives";
    }
    out->images.push_back(it->second);
  }
  // These start unset, and number() fills them one by one along the && chain, so the formula is
  // reached only when all six were read.
  double baseline_mm, focal_mm, sensor_mm, focus_m, width_px, height_px;
  // Dividing by 1000 turns the focus distance from metres to millimetres. A baseline of 50 mm, a
  // focal length of 100 mm, focus at 10 m, a sensor of 35 mm and 512 pixels on the longer side
  // give 0.5 / 35 x 512, about 7.3 pixels between neighbouring cameras.
  if (number(cfg, "extrinsics.baseline_mm", &baseline_mm) &&
      number(cfg, "intrinsics.focal_length_mm", &focal_mm) &&
      number(cfg, "intrinsics.sensor_size_mm", &sensor_mm) &&
      number(cfg, "extrinsics.focus_distance_m", &focus_m) &&
      number(cfg, "intrinsics.image_resolution_x_px", &width_px) &&
      number(cfg, "intrinsics.image_resolution_y_px", &height_px) && sensor_mm > 0 && focus_m > 0 &&
      baseline_mm > 0 && focal_mm > 0)
    out->infinity_disparity =
        baseline_mm * focal_mm / focus_m / 1000.0 / sensor_mm * std::max(width_px, height_px);
  return "";
}

// The camera's row and column, and the position (y, x) when the name carries one.
struct Named {
  std::string path;
  // As written in the name, so a grid may start at any number; the smallest row and column are
  // subtracted later.
  long row, col;
  bool positioned;
  double y, x;
};

// Returns "" on success and "no" when the names do not form a full grid of this kind, which tells
// gridFolderRead to try numbered() instead. Any other text is a problem to report. The list of
// views must not be empty, as the smallest row and column are read from it.
std::string rowsAndColumns(const fs::path &folder, const std::vector<fs::path> &views,
                           GridFolder *out) {
  // "cam_03_12_-1.5_20.png" gives prefix "cam_", row 3, column 12, y -1.5 and x 20. The two
  // position numbers come together or not at all, and further text may follow, as in
  // "cam_03_12_left.png".
  const std::regex rc(R"(([^0-9]*?)(\d+)[_-](\d+)(?:[_-](-?\d+(?:\.\d+)?)[_-](-?\d+(?:\.\d+)?))?)"
                      R"((?:[_-][^.]*)?\.[A-Za-z]+)");
  std::vector<Named> named;
  std::string prefix;
  for (const fs::path &p : views) {
    std::smatch m;
    const std::string name = p.filename().string();
    if (!std::regex_match(name, m, rc))
      return "no";
    if (named.empty())
      prefix = m[1].str();
    else if (m[1].str() != prefix)
      return "no";
    Named n{p.string(),
            std::strtol(m[2].str().c_str(), nullptr, 10),
            std::strtol(m[3].str().c_str(), nullptr, 10),
            m[4].matched,
            0,
            0};
    if (n.positioned) {
      n.y = std::strtod(m[4].str().c_str(), nullptr);
      n.x = std::strtod(m[5].str().c_str(), nullptr);
    }
    named.push_back(n);
  }
  std::set<long> rows, cols;
  for (const Named &n : named)
    rows.insert(n.row), cols.insert(n.col);
  const long r0 = *rows.begin(), c0 = *cols.begin();
  // Rows 2 to 5 span 5 - 2 + 1 = 4, so four distinct rows must occur; fewer means a gap. The same
  // holds for columns, and the number of views must equal the product.
  const long nr = *rows.rbegin() - r0 + 1, nc = *cols.rbegin() - c0 + 1;
  if (long(rows.size()) != nr || long(cols.size()) != nc || nr * nc != long(named.size()))
    return "no";
  std::vector<std::string> grid(size_t(nr * nc));
  for (const Named &n : named) {
    // Because there are as many views as slots, a slot taken twice also means another one is
    // empty. Passing this loop without a clash therefore proves the grid full. A clash can come
    // from "a_1_1.png" beside "a_01_1.png".
    std::string &slot = grid[size_t((n.row - r0) * nc + (n.col - c0))];
    if (!slot.empty())
      return n.path + ": a second view of camera row " + std::to_string(n.row) + ", column " +
             std::to_string(n.col) + " (" + slot + ")";
    slot = n.path;
  }
  out->layout = "rows and columns";
  out->rows = int(nr), out->cols = int(nc);
  out->images = grid;
  // Positions: y should grow down the rows and x along the columns.
  if (std::all_of(named.begin(), named.end(), [](const Named &n) { return n.positioned; })) {
    // Averages over the first and last row and column decide the direction, so small shifts of
    // single cameras do not matter. Each of these lines holds at least one view, which keeps the
    // divisors above 0. If y averages 20 in the first row and 5 in the last, the rows are flipped;
    // a single row or column is not.
    double y_first = 0, y_last = 0, x_first = 0, x_last = 0;
    int yf = 0, yl = 0, xf = 0, xl = 0;
    for (const Named &n : named) {
      if (n.row == r0)
        y_first += n.y, yf++;
      if (n.row == r0 + nr - 1)
        y_last += n.y, yl++;
      if (n.col == c0)
        x_first += n.x, xf++;
      if (n.col == c0 + nc - 1)
        x_last += n.x, xl++;
    }
    out->flip_rows = nr > 1 && y_last / yl < y_first / yf;
    out->flip_cols = nc > 1 && x_last / xl < x_first / xf;
  }
  (void)folder;
  return "";
}

std::string numbered(const fs::path &folder, const std::vector<fs::path> &views, int rows, int cols,
                     GridFolder *out) {
  // Exactly one run of digits is accepted: "view_012.png" gives prefix "view_", number 12 and an
  // empty suffix. Prefix and suffix must be the same throughout, so two series in one folder are
  // not mixed.
  const std::regex one(R"(([^0-9]*)(\d+)([^0-9]*)\.[A-Za-z]+)");
  std::map<long, std::string> by_number;
  std::string prefix, suffix;
  for (const fs::path &p : views) {
    std::smatch m;
    const std::string name = p.filename().string();
    if (!std::regex_match(name, m, one))
      return p.string() + ": neither one running number nor a row and a column in its name";
    if (by_number.empty())
      prefix = m[1].str(), suffix = m[3].str();
    else if (m[1].str() != prefix || m[3].str() != suffix)
      return p.string() + ": named unlike the other views (" + prefix + "N" + suffix + ")";
    const long k = std::strtol(m[2].str().c_str(), nullptr, 10);
    // Numbers are compared by value, so "view_7.png" and "view_007.png" clash here.
    if (by_number.count(k))
      return p.string() + ": view number " + std::to_string(k) + " twice";
    by_number[k] = p.string();
  }
  const long n = long(by_number.size());
  if (rows == 0 || cols == 0) {
    // Rounding and squaring back tests for a perfect square: 81 views give 9 x 9, while 80 also
    // round to 9 but 81 is not 80. If just one of rows and cols was given, it is replaced here and
    // compared afterwards in gridFolderRead.
    const long side = std::lround(std::sqrt(double(n)));
    if (side * side != n)
      return folder.string() + ": " + std::to_string(n) +
             " numbered views make no square grid; give the grid (rows and columns)";
    rows = cols = int(side);
  }
  if (long(rows) * cols != n)
    return folder.string() + ": a grid of " + std::to_string(rows) + " x " + std::to_string(cols) +
           " cameras needs " + std::to_string(long(rows) * cols) + " views, the folder holds " +
           std::to_string(n);
  out->layout = "numbered";
  out->rows = rows, out->cols = cols;
  // The map runs in numeric order, so view 2 comes before view 10 even without leading zeros.
  // Numbering may start anywhere and have gaps, as only the order counts.
  for (const auto &[k, path] : by_number)
    out->images.push_back(path);
  return "";
}

} // namespace

// The presence of parameters.cfg settles the layout, and its problems are final. Otherwise names
// with row and column are tried before running numbers. The result is cleared first, but may be
// partly filled when a problem is returned.
std::string gridFolderRead(const std::string &folder_name, int rows, int cols, GridFolder *out) {
  *out = GridFolder{};
  const fs::path folder(folder_name);
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    return folder_name + ": not a folder";
  std::string problem;
  if (fs::exists(folder / "parameters.cfg", ec)) {
    problem = benchmark(folder, out);
  } else {
    const std::vector<fs::path> views = viewsIn(folder);
    if (views.empty())
      return folder_name + ": no PNG or JPEG views in the folder";
    problem = rowsAndColumns(folder, views, out);
    if (problem == "no")
      problem = numbered(folder, views, rows, cols, out);
  }
  if (!problem.empty())
    return problem;
  // A 0 asks for nothing. Layouts that find their own grid are held to the caller's counts here.
  if ((rows && rows != out->rows) || (cols && cols != out->cols))
    return folder_name + ": its views make a grid of " + std::to_string(out->rows) + " x " +
           std::to_string(out->cols) + " cameras, not " + std::to_string(rows) + " x " +
           std::to_string(cols);
  return "";
}

double gridBaselineFor(const GridOptions &opts, int width, int ns, int nt,
                       double infinity_disparity) {
  // Without a usable disparity the caller's baseline stands. ns below 2 would divide by zero
  // further down, and the negated comparison also catches NaN.
  if (!(infinity_disparity > 0) || ns < 2 || width < 1)
    return opts.baseline;
  // gridGeometry: a camera step is baseline x 1.1 / gaps across, an ST sample 1.1 ns /
  // (longer (ns - 1)); the disparity at infinity is their ratio, in samples.
  const double gaps = std::max({opts.cols - 1, opts.rows - 1, 1});
  const double longer = std::max(ns, nt);
  // Converts the disparity from image pixels to ST samples. With 9 x 9 cameras, images 512 wide,
  // 256 x 256 samples and a disparity of 2 pixels, samples is 1 and the baseline is 1 x 8 x 256 /
  // (256 x 255), about 0.031.
  const double samples = infinity_disparity * ns / width;
  return samples * gaps * ns / (longer * (ns - 1));
}
