// Command-line conventions shared by the lumarel tools.
#include "tools/common/cli.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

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
        return check(value) ? std::string() : "'" + value + "' is not of the form " + form;
      },
      form, name);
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
    app.exit(e, std::cout, std::cerr);
    return LF_EXIT_USAGE;
  }
  return -1;
}

bool cliParseSize(const std::string &text, int *width, int *height) {
  std::vector<std::string> parts;
  return split(text, 'x', 2, &parts) && positiveInt(parts[0], width) &&
         positiveInt(parts[1], height);
}

std::string cliVectorText(const double v[3]) {
  char text[96];
  std::snprintf(text, sizeof text, "%g,%g,%g", v[0], v[1], v[2]);
  return text;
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

CLI::Validator cliSizeValidator() {
  return validator("SIZE", "WxH", [](const std::string &v) {
    int w, h;
    return cliParseSize(v, &w, &h);
  });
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
