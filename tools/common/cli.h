// Command-line conventions shared by the lumarel tools, on CLI11: --help and --version
// print to standard output and exit 0; usage errors go to standard error and exit 2;
// standard output carries only the tool's data. Every refusal is one line on standard
// error, "Error: " and what was refused and why (cliError).
//
//     CLI::App app{"What the tool does"};
//     cliSetVersion(app, "lumarel-info");
//     ... options ...
//     if (int status = cliParse(app, argc, argv); status >= 0)
//       return status;
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

constexpr int LF_EXIT_USAGE = 2; // exit status of a usage error

// Names the program `name` in its usage text and adds --version, which prints
// "<name> <version>".
void cliSetVersion(CLI::App &app, const char *name);
// The text --version prints.
std::string cliVersionText(const char *name);
// Parses the command line. Returns -1 when the tool should go on, 0 after --help or
// --version was printed, LF_EXIT_USAGE after a usage error was reported in one line
// (cliParseErrorText).
int cliParse(CLI::App &app, int argc, char **argv);
// The tools' own words for a parse error of `app` (or of one of its subcommands): what is
// missing or refused and the option it concerns, never the parser's phrases; an unknown
// option names the nearest known one when one is close.
std::string cliParseErrorText(CLI::App &app, const CLI::ParseError &error);

// Reports a refusal: "Error: ", the printf-formatted text with any line breaks turned into
// "; ", and one newline, on standard error.
void cliError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Reports a usage error as cliError does and returns LF_EXIT_USAGE, for a tool's checks
// of its options: `return cliUsageError("--size: ...", ...);`.
int cliUsageError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A number as people write it: the shortest decimal text that reads back as the same
// double ("0.65", "2.1", "1e-07"), and "0" for negative zero.
std::string cliNumber(double v);

// Why the camera at `eye` looking at `center` cannot be drawn, as a sentence naming both
// ("the eye is on the point it looks at ..."), or "" when it can.
std::string cliCameraProblem(const double eye[3], const double center[3]);

// Value syntaxes. Each returns false (the outputs may then be partly written) unless the whole
// text has exactly the form.
// "WxH": two positive integers, such as an image size "640x480".
bool cliParseSize(const std::string &text, int *width, int *height);
// "X,Y,Z": three finite reals, such as a position "0,0.5,-2".
bool cliParseVector(const std::string &text, double out[3]);
// "X,Y,Z" with each number as cliNumber writes it: the text cliParseVector reads back.
std::string cliVectorText(const double v[3]);
// "UxVxSxT": four positive integers, such as sample counts "16x16x256x256".
bool cliParseDims(const std::string &text, int out[4]);
// "LO,HI": two finite reals as scanf reads them, LO below HI, such as a disparity range
// "-2,1.5".
bool cliParseRange(const std::string &text, double *lo, double *hi);

// CLI11 validators for the syntaxes above, for use with ->check(). A size's sides may be
// at most max_side.
CLI::Validator cliSizeValidator(int max_side = 1 << 30);
CLI::Validator cliVectorValidator();
CLI::Validator cliDimsValidator();

// Validators of ranges whose refusal states the range: whole numbers lo to hi, and reals
// from lo (or above it, lo_open) to hi (or below it, hi_open). `unit` follows the bounds
// ("degrees"); it may be empty.
CLI::Validator cliIntRange(int lo, int hi, const char *unit = "");
CLI::Validator cliRealRange(double lo, double hi, bool lo_open, bool hi_open,
                            const char *unit = "");
// Any finite real ("abc is not a number"), and one of `names` ("foo is not one of none,
// uv, st or uvst").
CLI::Validator cliReal();
CLI::Validator cliOneOf(std::vector<std::string> names);
// "a, b or c".
std::string cliList(const std::vector<std::string> &names, const char *last = "or");

// Refuses to write binary data to a terminal: true, after reporting it as a usage error
// naming `what` ("the PNG image"), when `path` is "-" and standard output is a terminal.
bool cliStdoutIsTerminal(const std::string &path, const char *what);
