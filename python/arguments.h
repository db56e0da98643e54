// Arguments from Python, checked before anything reaches the library: every refusal
// raises TypeError or ValueError (python/errors.h) naming the argument.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lf/limits.h"

namespace lumarel_py {

// Samples along one axis that lumarel loads and makes, 1 to this.
constexpr int kMaxAxis = int(LF_MAX_AXIS_SAMPLES);

// The name of obj's type, for messages.
std::string typeName(const pybind11::handle &obj);
// A path (str or os.PathLike) as text; ValueError for one holding a NUL character.
std::string pathText(const pybind11::object &path, const char *name);
// A finite number (not a bool).
double finiteNumber(const pybind11::handle &obj, const std::string &name);
// An integer (__index__, not a bool) from lo to hi; ValueError outside, however large.
int64_t wholeNumber(const pybind11::handle &obj, const std::string &name, int64_t lo, int64_t hi,
                    const std::string &range);
// The `count` items of a sequence (or an array), not a str.
std::vector<pybind11::object> sequence(const pybind11::handle &obj, const std::string &name,
                                       size_t count);
// Three finite numbers into out[3].
void vector3(const pybind11::object &obj, const char *name, double out[3]);
// A str, or TypeError.
std::string textArgument(const pybind11::handle &obj, const std::string &name);
// A uint8 array of `ndim` dimensions (any strides).
pybind11::array checkedBytes(const pybind11::object &obj, const std::string &name, int ndim);
// "(a, b, c)": an array's shape as Python writes it.
std::string shapeText(const pybind11::array &a);
// Sample counts n[4] of a slab of `bps` bytes per sample, within what the library makes
// and loads; `axes` names them for the message ("uvst", or the image layout's).
void checkCounts(const std::string &name, const int64_t n[4], int bps, const char *const axes[4]);
// 24 plane values (x, y, z, w, coordinate, coordinate per corner) from a (4, 6) array.
void quadValues(const pybind11::object &obj, const std::string &name, double out[24]);
// A pair of whole numbers (rows, columns) or one for both, each lo..hi.
void pairOfWholeNumbers(const pybind11::handle &obj, const std::string &name, int64_t lo,
                        int64_t hi, const std::string &range, int64_t out[2]);

} // namespace lumarel_py
