// Command-line conventions shared by the lumarel tools.
#include "tools/common/cli.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>
#include <vector>

#include "lf/camera.h"

namespace {

// Splits on `sep`; every part must be non-empty.
bool split(const std::string &text, char sep, size_t count, std::vector<std::string> *parts) {
  // The pieces are collected first and counted at the end, so "1x2x3" with a count of 2 ends up
  // false. An empty piece stops the work at once, which covers an empty text, "640x" and "x480".
  // After a false result `parts` holds whatever was collected so far, so callers should look at it
  // only on success.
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

// Reads a whole decimal number of 1 or more. Zero, a sign, trailing characters and a number too
// large for int are all refused, and `out` is written only on success.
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

// Reads the complete text as one finite number and leaves `out` alone on failure. std::from_chars
// ignores the locale, so the decimal sign is a point everywhere.
bool finiteReal(const std::string &text, double *out) {
  const char *begin = text.data();
  // std::from_chars takes a leading minus but not a leading plus, so the plus is stepped over
  // here.
  if (!text.empty() && text[0] == '+')
    begin++;
  double value = 0;
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  // std::from_chars also reads "inf" and "nan" as numbers, hence the isfinite test on top of the
  // error code.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return false;
  *out = value;
  return true;
}

// Turns a yes-or-no check into a CLI11 validator, where an empty string means accepted and
// anything else is the error text. The lambda keeps `form` as a bare pointer, so it must outlive
// the validator; the callers here pass string literals. `check` is a plain function pointer, so
// only lambdas without captures fit.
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

// Returns -1 when parsing succeeded and the tool should go on; any other value is the exit status
// to end with. Help and version requests also arrive as exceptions and are printed on standard
// output.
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
    // A ParseError can also carry a successful exit code. Those go through CLI11's own exit, so
    // that only real failures are reworded and answered with the usage status.
    if (e.get_exit_code() == 0)
      return app.exit(e, std::cout, std::cerr);
    cliError("%s", cliParseErrorText(app, e).c_str());
    return LF_EXIT_USAGE;
  }
  return -1;
}

namespace {

std::vector<CLI::App *> subcommands(CLI::App &app) {
  // The filter that accepts everything matters: without one, get_subcommands returns just the
  // subcommands that were given on the command line, which is what extraText relies on.
  return app.get_subcommands([](CLI::App *) { return true; });
}

// The option of `app` or of one of its subcommands that answers to `name` ("--grid",
// "-o", "FILE").
const CLI::Option *findOption(CLI::App &app, const std::string &name) {
  if (const CLI::Option *o = app.get_option_no_throw(name))
    return o;
  // The app's own options are tried first, then each subcommand depth first, so an outer option
  // wins when a name occurs at both levels.
  for (CLI::App *sub : subcommands(app))
    if (const CLI::Option *o = findOption(*sub, name))
      return o;
  return nullptr;
}

void optionNames(CLI::App &app, std::vector<std::string> *names) {
  for (const CLI::Option *o : app.get_options()) {
    for (const std::string &n : o->get_lnames())
      names->push_back("--" + n);
    for (const std::string &n : o->get_snames())
      names->push_back("-" + n);
  }
  for (CLI::App *sub : subcommands(app))
    optionNames(*sub, names);
}

// Levenshtein distance: the fewest insertions, deletions and replacements that turn `a` into `b`.
// Two neighbouring letters swapped count as two edits. Only one row of the table is kept, so
// memory grows with `b` alone.
size_t editDistance(const std::string &a, const std::string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    // Before the inner loop `row` belongs to the first i - 1 letters of `a`. `diagonal` saves the
    // value up and to the left, which would otherwise be overwritten before it is used.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The known option nearest an unknown `name` (at most two edits away, or one it begins), or "".
std::string nearestOption(CLI::App &app, const std::string &name) {
  std::vector<std::string> names;
  optionNames(app, &names);
  std::string best;
  // "--grid=9" is compared as "--grid", since the value after the sign would count as extra edits.
  const std::string bare = name.substr(0, name.find('='));
  // A slip of a key or two in a long name; a letter in a short one.
  size_t best_distance = bare.size() >= 10 ? 3 : 2;
  for (const std::string &n : names) {
    // A name that begins with what was typed counts as one edit however much is missing, so
    // "--gri" finds "--grid". The text must be longer than three characters, because "--g" would
    // fit too many names.
    const size_t d = n.rfind(bare, 0) == 0 && bare.size() > 3 ? 1 : editDistance(bare, n);
    // The comparison is strict: the starting limit of 2 lets through one edit and the limit of 3
    // lets through two, and among equally near names the first one stays. Names of two characters,
    // such as "-o", are not suggested.
    if (d < best_distance && n.size() > 2)
      best = n, best_distance = d;
  }
  return best;
}

// "Light field to read" -> "light field to read"; "LIF file to read" stays.
std::string asClause(std::string text) {
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1])))
    text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// What follows "NAME" in a parser message of the form "NAME: rest", or "" when the text
// does not start with it.
bool splitName(const std::string &text, std::string *name, std::string *rest) {
  const size_t colon = text.find(": ");
  if (colon == std::string::npos)
    return false;
  *name = text.substr(0, colon);
  *rest = text.substr(colon + 2);
  return true;
}

// The first run of digits at or after `from`, or 0 when there is none. A `from` of npos, as a
// failed find gives, also yields 0.
int leadingNumber(const std::string &text, size_t from = 0) {
  const size_t at = text.find_first_of("0123456789", from);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at);
}

std::string subcommandList(CLI::App &app) {
  std::vector<std::string> names;
  for (CLI::App *sub : subcommands(app))
    names.push_back(sub->get_name());
  return cliList(names);
}

std::string missingText(CLI::App &app, const std::string &what) {
  if (what == "A subcommand") {
    // A word left over that does not start with a dash is taken for a mistyped command and named
    // in the message. Otherwise no command was given at all.
    const std::vector<std::string> left = app.remaining(true);
    if (!left.empty() && !left[0].empty() && left[0][0] != '-')
      return left[0] + " is not a command of " + app.get_name() + ": " + subcommandList(app);
    return app.get_name() + " needs a command: " + subcommandList(app);
  }
  const std::string name = what.substr(0, what.find(' '));
  const CLI::Option *o = findOption(app, name);
  if (o && !o->get_description().empty())
    return name + " is missing: " + asClause(o->get_description());
  return name + " is missing";
}

// Words the parser could not place. An unknown option is reported ahead of any stray word, because
// the value meant for that option is left over as well and would be a misleading thing to complain
// about. A lone "-" is not treated as an option.
std::string extraText(CLI::App &app) {
  const std::vector<std::string> left = app.remaining(true);
  for (const std::string &arg : left)
    if (arg.size() > 1 && arg[0] == '-') {
      const std::string near = nearestOption(app, arg);
      return arg.substr(0, arg.find('=')) + " is not an option of " + app.get_name() +
             (near.empty() ? "" : " (did you mean " + near + "?)");
    }
  if (left.empty())
    return "too many arguments";
  // The command that was given (a subcommand's own files come after its name).
  CLI::App *command = &app;
  // Without a filter this lists the subcommands that were given; the last one is taken as the
  // command whose files are listed.
  for (CLI::App *sub : app.get_subcommands())
    command = sub;
  std::vector<std::string> files;
  for (const CLI::Option *o : command->get_options())
    if (o->get_positional())
      files.push_back(o->get_name());
  // "options" is added only after some positional name, so a command with FILE reads "takes FILE
  // and options", while one without any reads "takes options only".
  if (!files.empty())
    files.push_back("options");
  const std::string name = app.get_name() + (command == &app ? "" : " " + command->get_name());
  return left[0] + " is one argument too many: " + name + " takes " +
         (files.empty() ? std::string("options only") : cliList(files, "and"));
}

// What an option's values look like, in parentheses: " (a number)", " (N FROM TO)"; "" for
// plain text.
std::string valueForm(const CLI::Option *o) {
  if (!o)
    return "";
  // CLI11 appends the descriptions of validators to the type name after a colon, as in "INT:1 to
  // 8". Only the part before it tells the kind of value.
  const std::string type = o->get_type_name().substr(0, o->get_type_name().find(':'));
  if (type == "FLOAT")
    return " (a number)";
  if (type == "INT" || type == "UINT")
    return " (a whole number)";
  if (type.empty() || type == "TEXT")
    return "";
  return " (" + type + ")";
}

// ArgumentMismatch: a wrong number of values for an option.
std::string countText(CLI::App &app, const std::string &text) {
  std::string name, rest;
  if (text.rfind("Expected ", 0) == 0) { // "Expected exactly N arguments to NAME, got M"
    // The name sits between " to " and the last ", got ". The 4 is the length of " to ", and the
    // second number is searched from ", got " onwards so that the first one is not read again.
    const size_t to = text.find(" to "), got = text.rfind(", got ");
    if (to != std::string::npos && got != std::string::npos && got > to)
      return text.substr(to + 4, got - to - 4) + " takes " + std::to_string(leadingNumber(text)) +
             " values, " + std::to_string(leadingNumber(text, got)) + " given";
    return text;
  }
  if (!splitName(text, &name, &rest))
    return name + " was given a value it does not take";
  const std::string form = valueForm(findOption(app, name));
  if (rest.rfind("At least ", 0) == 0 || rest.rfind("At Most ", 0) == 0) {
    const int wanted = leadingNumber(rest);
    const int given = leadingNumber(rest, rest.find("received"));
    // The letter at index 3 tells the two phrases apart: 'M' in "At Most", 'l' in "At least". For
    // example "--x: At least 3 required but received 1" becomes "--x takes 3 values, 1 given",
    // with the form of the values in between when there is one.
    return name + (rest[3] == 'M' ? " takes at most " : " takes ") + std::to_string(wanted) +
           (wanted == 1 ? " value" : " values") + form + ", " + std::to_string(given) + " given";
  }
  if (rest.find(" missing") != std::string::npos) {
    const int wanted = leadingNumber(rest);
    return name + " needs " + (wanted > 1 ? std::to_string(wanted) + " values" : "a value") + form;
  }
  return name + " takes no value";
}

// ConversionError: a value the option's type cannot hold.
std::string conversionText(CLI::App &app, const std::string &text) {
  std::string name, rest;
  if (text.rfind("Could not convert: ", 0) == 0) { // "Could not convert: NAME = VALUES"
    // 19 is the length of "Could not convert: ", just matched.
    const std::string body = text.substr(19);
    const size_t eq = body.find(" = ");
    if (eq != std::string::npos) {
      name = body.substr(0, eq);
      const std::string value = body.substr(eq + 3);
      const CLI::Option *o = findOption(app, name);
      // Looking for "INT" anywhere in the type name covers both INT and UINT. When the option is
      // not found the message falls back to "is not a number".
      const bool whole = o && o->get_type_name().find("INT") != std::string::npos;
      return name + ": " + value + (whole ? " is not a whole number" : " is not a number");
    }
  }
  if (text.rfind("The value ", 0) == 0) { // "The value X is not an allowed value for NAME"
    const size_t is = text.find(" is not an allowed value for ");
    // 29 and 10 are the lengths of " is not an allowed value for " and "The value ", so the name
    // and the value are cut out exactly.
    if (is != std::string::npos)
      return text.substr(is + 29) + ": " + text.substr(10, is - 10) + " is not allowed";
  }
  if (splitName(text, &name, &rest))
    return name + " is a switch: it takes no value";
  return text;
}

} // namespace

// Rewords CLI11's message by the class of the error, then points to the help. The helpers pick
// names and numbers out of CLI11's English wording, so a change of that wording needs a look at
// the phrases they match; an error of a class not handled here keeps its own text.
std::string cliParseErrorText(CLI::App &app, const CLI::ParseError &error) {
  const std::string text = error.what();
  const std::string help = " (see " + app.get_name() + " --help)";
  if (dynamic_cast<const CLI::RequiredError *>(&error)) {
    const size_t is = text.rfind(" is required");
    return missingText(app, is == std::string::npos ? text : text.substr(0, is)) + help;
  }
  if (dynamic_cast<const CLI::ExtrasError *>(&error))
    return extraText(app) + help;
  if (dynamic_cast<const CLI::ArgumentMismatch *>(&error))
    return countText(app, text) + help;
  if (dynamic_cast<const CLI::ConversionError *>(&error))
    return conversionText(app, text) + help;
  if (dynamic_cast<const CLI::RequiresError *>(&error)) { // "A requires B"
    const size_t at = text.find(" requires ");
    if (at != std::string::npos)
      return text.substr(0, at) + " needs " + text.substr(at + 10) + help;
  }
  if (dynamic_cast<const CLI::ExcludesError *>(&error)) { // "A excludes B"
    const size_t at = text.find(" excludes ");
    if (at != std::string::npos)
      return text.substr(0, at) + " and " + text.substr(at + 10) + " cannot be given together" +
             help;
  }
  return text + help;
}

namespace {

// Puts the message on a single line of standard error. Each run of line breaks becomes "; ", while
// breaks at the start or end vanish: "a\n\nb\n" prints as "a; b". Text beyond 2047 bytes is cut
// off. The caller keeps the duty of calling va_end.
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
  // Flushing standard output first keeps the error after the output that preceded it when both go
  // to the same place.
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

// Same report as cliError, but it returns the usage status, so a caller can report and return in
// one statement.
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
  // to_chars without a precision writes the shortest text that reads back as the same double, so
  // 0.1 stays "0.1" and no digits are lost in messages.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string cliCameraProblem(const double eye[3], const double center[3]) {
  if (lfCameraValid(eye, center))
    return "";
  const std::string where =
      " (--eye " + cliVectorText(eye) + ", --center " + cliVectorText(center) + ")";
  // This test has to come before the next one: a coinciding eye and center also share x and z, and
  // would be reported as straight below.
  if (eye[0] == center[0] && eye[1] == center[1] && eye[2] == center[2])
    return "the eye is on the point it looks at" + where + "; put them apart";
  if (eye[0] == center[0] && eye[2] == center[2])
    return std::string("the eye is straight ") + (eye[1] > center[1] ? "above" : "below") +
           " the point it looks at" + where + ", so no direction is up; move it to one side";
  return "the camera cannot be oriented" + where;
}

// Like the dims and vector parsers below, this may have written the first outputs when a later
// part fails, so the outputs count only after true.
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
  // The extra %c catches trailing text: "1,2" converts two items and passes, "1,2x" converts three
  // and fails. The limits must be finite and strictly rising, so "1,1" is refused. The outputs may
  // be changed even when the result is false.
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
        // Two non-empty runs of digits that still failed must be zero or too large, so "0x480"
        // gets the range message, while "640x" and "axb" get the message about the form.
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
        // Parsing as long long lets 3000000000 be compared with the int limits rather than fail to
        // parse.
        long long v = 0;
        const char *end = value.data() + value.size();
        const auto [at, ec] = std::from_chars(value.data(), end, v);
        if (ec == std::errc() && at == end && v >= lo && v <= hi)
          return "";
        // A number too long even for long long gives result_out_of_range with `at` behind its last
        // digit, so it is reported as out of range. "12x" stops early and "abc" is an invalid
        // argument; both are reported as not whole numbers.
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
  // `unit` is copied into this text at once, so it need not outlive the call. cliIntRange differs:
  // its lambda keeps the pointer.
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

CLI::Validator cliReal() {
  return CLI::Validator(
      [](std::string &value) -> std::string {
        double v = 0;
        return finiteReal(value, &v) ? std::string() : value + " is not a number";
      },
      "NUMBER", "REAL");
}

std::string cliList(const std::vector<std::string> &names, const char *last) {
  std::string text;
  // The first name gets no separator, even when it is also the last. With "and" as `last`, three
  // names read "a, b and c" and a single one just "a".
  for (size_t i = 0; i < names.size(); i++)
    text += (i == 0 ? "" : i + 1 == names.size() ? std::string(" ") + last + " " : ", ") + names[i];
  return text;
}

CLI::Validator cliOneOf(std::vector<std::string> names) {
  const std::string list = cliList(names);
  std::string form;
  for (const std::string &n : names)
    form += (form.empty() ? "" : "|") + n;
  return CLI::Validator(
      [names, list](std::string &value) -> std::string {
        // The match is exact, including upper and lower case.
        if (std::find(names.begin(), names.end(), value) != names.end())
          return "";
        return value + " is not one of " + list;
      },
      form, "ONE_OF");
}

// True means the error has already been reported and the caller only has to stop. Only the path
// "-" is checked; a file name, or standard output sent to a pipe or file, gives false.
bool cliStdoutIsTerminal(const std::string &path, const char *what) {
  if (path != "-" || !isatty(STDOUT_FILENO))
    return false;
  cliError("-: standard output is a terminal, which cannot show %s; give a file name, or "
           "send it on through a pipe",
           what);
  return true;
}
