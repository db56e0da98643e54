// What the tools say about a file they cannot use: one line that names the file and the
// reason in the user's terms ("no such file", "a PNG image, not a LIF light field",
// "gzip data that is not LIF", or the library's reason for a damaged LIF file).
//
//     lfInit();
//     if (loadFieldOrReport(path) != 0)
//       return 1; // "Error: photo.png: a PNG image, not a LIF light field" was printed
#pragma once

#include <cstddef>
#include <string>

// What stands in the way of reading `path` as a LIF file, plain or compressed, as far as
// its first bytes tell: "no such file", "a directory", "an empty file", "a PNG image, not
// a LIF light field" (also JPEG), "text, not a LIF light field", "gzip data that is not
// LIF", "damaged gzip data" (and the same for "Zstandard"), "data that is not LIF", or
// the system's reason it cannot be opened. "" when it starts as a LIF file does.
std::string nonLIFKind(const std::string &path);
// The same for `size` bytes in memory (none of the file system's reasons).
std::string nonLIFKindOfBytes(const void *data, size_t size);

// The reason, for a user, that the library could not read the LIF file at `path`: what
// nonLIFKind finds, else the library's first report (`library_reason`, as
// lfFailureReason() gives it), without the file name when it begins with it.
std::string readProblem(const std::string &path, const std::string &library_reason);

// Why a file could not be written at `path`: its folder is missing or is not a folder,
// the path is a directory, or the folder is not writable; "" when none of those holds.
std::string writeProblem(const std::string &path);

// As writeProblem for a light field: first whether its name says its container
// (lfContainerNameProblem: .lif, .lif.gz or .lif.zst).
std::string lightFieldWriteProblem(const std::string &path);

// Reports the failure of a batch that read `in` and wrote `out`, in one line naming the
// file at fault: the output when the library could not create it, else the input with
// readProblem's reason.
void reportBatchFailure(const std::string &in, const std::string &out);

// Loads the light field at `path` (lfLoadFile) with the library's reports kept off
// standard error. Returns 0 after printing the reader's warnings (showWarnings), or 1
// after printing one line "Error: <path>: <reason>" (a refusal is that one line).
int loadFieldOrReport(const std::string &path);

// Prints the warnings the library kept (lf/status.h: LFKeepWarnings) about `file`, one
// line each, "Warning: <file>: <text>", on standard error (each at most once in a run),
// and clears them.
void showWarnings(const std::string &file);
