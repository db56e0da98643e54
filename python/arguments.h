// Arguments from Python, checked before anything reaches the library: every refusal
// raises TypeError or ValueError (python/errors.h) naming the argument.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

#include "lf/limits.h"

namespace lumarel_py {

// Samples along one axis that lumarel loads and makes, 1 to this.
constexpr int kMaxAxis = int(LF_MAX_AXIS_SAMPLES);

// The name of obj's type, for messages.
std::string typeName(const pybind11::handle &obj);
// A path (str or os.PathLike) as text.
std::string pathText(const pybind11::object &path, const char *name);
// A finite number (not a bool).
double finiteNumber(const pybind11::handle &obj, const std::string &name);
// An integer (__index__, not a bool).
long wholeNumber(const pybind11::handle &obj, const std::string &name);
// The `count` items of a sequence (or an array), not a str.
std::vector<pybind11::object> sequence(const pybind11::handle &obj, const std::string &name,
                                       size_t count);
// Three finite numbers into out[3].
void vector3(const pybind11::object &obj, const char *name, double out[3]);
// A uint8 array of `ndim` dimensions, C-contiguous.
pybind11::array checkedBytes(const pybind11::object &obj, const std::string &name, int ndim);
// "(a, b, c)": an array's shape as Python writes it.
std::string shapeText(const pybind11::array &a);
// Sample counts n[4] of a slab of `bps` bytes per sample, within what the library makes
// and loads.
void checkCounts(const std::string &name, const pybind11::ssize_t n[4], int bps);
// 24 plane values (x, y, z, w, coordinate, coordinate per corner) from a (4, 6) array.
void quadValues(const pybind11::object &obj, const std::string &name, double out[24]);

} // namespace lumarel_py
