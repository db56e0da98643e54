// Command-line conventions shared by the lumarel tools.
#include "tools/common/cli.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <vector>

#include "lf/camera.h"

namespace {

// Splits on `sep`; every part must be non-empty.
bool split(const std::string &text, char sep, size_t count, std::vector<std::string> *parts) {
  parts->clear();
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(sep, start);
    parts->push_back(
        text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (parts->back().empty())
      return false;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return parts->size() == count;
}

bool positiveInt(const std::string &text, int *out) {
  if (text.empty() || text[0] < '0' || text[0] > '9')
    return false;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0)
    return false;
  *out = value;
  return true;
}

bool finiteReal(const std::string &text, double *out) {
  const char *begin = text.data();
  if (!text.empty() && text[0] == '+')
    begin++;
  double value = 0;
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return false;
  *out = value;
  return true;
}

CLI::Validator validator(const char *name, const char *form, bool (*check)(const std::string &)) {
  return CLI::Validator(
      [form, check](std::string &value) -> std::string {
        return check(value) ? std::string() : value + " is not of the form " + form;
      },
      form, name);
}

std::string withUnit(const std::string &text, const char *unit) {
  return unit && *unit ? text + " " + unit : text;
}

} // namespace

std::string cliVersionText(const char *name) { return std::string(name) + " " + LUMAREL_VERSION; }

void cliSetVersion(CLI::App &app, const char *name) {
  app.name(name);
  app.set_version_flag("--version", cliVersionText(name), "Print the version and exit");
}

int cliParse(CLI::App &app, int argc, char **argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::ParseError &e) {
    if (e.get_exit_code() == 0)
      return app.exit(e, std::cout, std::cerr);
    cliError("%s (see %s --help)", e.what(), app.get_name().c_str());
    return LF_EXIT_USAGE;
  }
  return -1;
}

namespace {

void reportError(const char *format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line;
  for (const char *c = text; *c; c++) {
    if (*c != '\n' && *c != '\r') {
      line += *c;
      continue;
    }
    while (c[1] == '\n' || c[1] == '\r')
      c++;
    if (c[1] && !line.empty())
      line += "; ";
  }
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s\n", line.c_str());
}

} // namespace

void cliError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportError(format, args);
  va_end(args);
}

int cliUsageError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportError(format, args);
  va_end(args);
  return LF_EXIT_USAGE;
}

std::string cliNumber(double v) {
  if (v == 0)
    return "0"; // also for -0
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string cliCameraProblem(const double eye[3], const double center[3]) {
  if (lfCameraValid(eye, center))
    return "";
  const std::string where =
      " (--eye " + cliVectorText(eye) + ", --center " + cliVectorText(center) + ")";
  if (eye[0] == center[0] && eye[1] == center[1] && eye[2] == center[2])
    return "the eye is on the point it looks at" + where + "; put them apart";
  if (eye[0] == center[0] && eye[2] == center[2])
    return std::string("the eye is straight ") + (eye[1] > center[1] ? "above" : "below") +
           " the point it looks at" + where + ", so no direction is up; move it to one side";
  return "the camera cannot be oriented" + where;
}

bool cliParseSize(const std::string &text, int *width, int *height) {
  std::vector<std::string> parts;
  return split(text, 'x', 2, &parts) && positiveInt(parts[0], width) &&
         positiveInt(parts[1], height);
}

std::string cliVectorText(const double v[3]) {
  return cliNumber(v[0]) + "," + cliNumber(v[1]) + "," + cliNumber(v[2]);
}

bool cliParseVector(const std::string &text, double out[3]) {
  std::vector<std::string> parts;
  if (!split(text, ',', 3, &parts))
    return false;
  for (int i = 0; i < 3; i++)
    if (!finiteReal(parts[size_t(i)], &out[i]))
      return false;
  return true;
}

bool cliParseDims(const std::string &text, int out[4]) {
  std::vector<std::string> parts;
  if (!split(text, 'x', 4, &parts))
    return false;
  for (int i = 0; i < 4; i++)
    if (!positiveInt(parts[size_t(i)], &out[i]))
      return false;
  return true;
}

bool cliParseRange(const std::string &text, double *lo, double *hi) {
  char end;
  return std::sscanf(text.c_str(), "%lf,%lf%c", lo, hi, &end) == 2 && std::isfinite(*lo) &&
         std::isfinite(*hi) && *lo < *hi;
}

CLI::Validator cliSizeValidator(int max_side) {
  return CLI::Validator(
      [max_side](std::string &value) -> std::string {
        int w = 0, h = 0;
        const bool form =
            !value.empty() && value.find_first_not_of("0123456789x") == std::string::npos;
        if (cliParseSize(value, &w, &h) && w <= max_side && h <= max_side)
          return "";
        std::vector<std::string> parts;
        if (form && split(value, 'x', 2, &parts))
          return value + " is out of range: each side must be 1 to " + std::to_string(max_side) +
                 " pixels";
        return value + " is not of the form WxH (such as 640x480)";
      },
      "WxH", "SIZE");
}

CLI::Validator cliVectorValidator() {
  return validator("VECTOR", "X,Y,Z", [](const std::string &v) {
    double x[3];
    return cliParseVector(v, x);
  });
}

CLI::Validator cliDimsValidator() {
  return validator("DIMS", "UxVxSxT", [](const std::string &v) {
    int d[4];
    return cliParseDims(v, d);
  });
}

CLI::Validator cliIntRange(int lo, int hi, const char *unit) {
  return CLI::Validator(
      [lo, hi, unit](std::string &value) -> std::string {
        long long v = 0;
        const char *end = value.data() + value.size();
        const auto [at, ec] = std::from_chars(value.data(), end, v);
        if (ec == std::errc() && at == end && v >= lo && v <= hi)
          return "";
        if (ec != std::errc::invalid_argument && at == end)
          return value + " is out of range: it must be " +
                 withUnit(std::to_string(lo) + " to " + std::to_string(hi), unit);
        return value + " is not a whole number";
      },
      withUnit(std::to_string(lo) + " to " + std::to_string(hi), unit), "RANGE");
}

CLI::Validator cliRealRange(double lo, double hi, bool lo_open, bool hi_open, const char *unit) {
  // "0 to 1", "above 0 and at most 1", "at least 0 and below 1", "above 0 and below 1".
  const bool open = lo_open || hi_open;
  const std::string range = withUnit((lo_open ? "above "
                                      : open  ? "at least "
                                              : "") +
                                         cliNumber(lo) + (open ? " and " : " to ") +
                                         (hi_open ? "below "
                                          : open  ? "at most "
                                                  : "") +
                                         cliNumber(hi),
                                     unit);
  return CLI::Validator(
      [lo, hi, lo_open, hi_open, range](std::string &value) -> std::string {
        double v = 0;
        if (!finiteReal(value, &v))
          return value + " is not a number";
        if ((lo_open ? v > lo : v >= lo) && (hi_open ? v < hi : v <= hi))
          return "";
        return value + " is out of range: it must be " + range;
      },
      range, "RANGE");
}
