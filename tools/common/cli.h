// Command-line conventions shared by the lumarel tools, on CLI11: --help and --version
// print to standard output and exit 0; usage errors go to standard error and exit 2;
// standard output carries only the tool's data.
//
//     CLI::App app{"What the tool does"};
//     cliSetVersion(app, "lumarel-info");
//     ... options ...
//     if (int status = cliParse(app, argc, argv); status >= 0)
//       return status;
#pragma once

#include <CLI/CLI.hpp>
#include <string>

constexpr int LF_EXIT_USAGE = 2; // exit status of a usage error

// Names the program `name` in its usage text and adds --version, which prints
// "<name> <version>".
void cliSetVersion(CLI::App &app, const char *name);
// The text --version prints.
std::string cliVersionText(const char *name);
// Parses the command line. Returns -1 when the tool should go on, 0 after --help or
// --version was printed, LF_EXIT_USAGE after a usage error was reported.
int cliParse(CLI::App &app, int argc, char **argv);

// Value syntaxes. Each returns false (the outputs may then be partly written) unless the whole
// text has exactly the form.
// "WxH": two positive integers, such as an image size "640x480".
bool cliParseSize(const std::string &text, int *width, int *height);
// "X,Y,Z": three finite reals, such as a position "0,0.5,-2".
bool cliParseVector(const std::string &text, double out[3]);
// "X,Y,Z" with each number in its shortest %g form: the text cliParseVector reads back.
std::string cliVectorText(const double v[3]);
// "UxVxSxT": four positive integers, such as sample counts "16x16x256x256".
bool cliParseDims(const std::string &text, int out[4]);

// CLI11 validators for the syntaxes above, for use with ->check().
CLI::Validator cliSizeValidator();
CLI::Validator cliVectorValidator();
CLI::Validator cliDimsValidator();
