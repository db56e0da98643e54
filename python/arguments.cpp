// Checking the arguments that come from Python.
#include "python/arguments.h"

#include <cmath>

#include "python/errors.h"

namespace py = pybind11;

namespace lumarel_py {

std::string typeName(const py::handle &obj) {
  return py::str(py::type::of(obj).attr("__name__")).cast<std::string>();
}

std::string pathText(const py::object &path, const char *name) {
  py::object p;
  try {
    p = py::module_::import("os").attr("fspath")(path);
  } catch (py::error_already_set &) {
    typeError(std::string(name) + ": expected a path (str or os.PathLike), got " + typeName(path));
  }
  if (!py::isinstance<py::str>(p))
    typeError(std::string(name) + ": expected a str path, got " + typeName(p));
  return p.cast<std::string>();
}

double finiteNumber(const py::handle &obj, const std::string &name) {
  if (py::isinstance<py::bool_>(obj) ||
      !(py::isinstance<py::float_>(obj) || py::isinstance<py::int_>(obj) ||
        py::hasattr(obj, "__float__")))
    typeError(name + ": expected a number, got " + typeName(obj));
  const double v = obj.cast<double>();
  if (!std::isfinite(v))
    valueError(name + ": " + std::to_string(v) + " is not a finite number");
  return v;
}

long wholeNumber(const py::handle &obj, const std::string &name) {
  if (py::isinstance<py::bool_>(obj) || !py::hasattr(obj, "__index__"))
    typeError(name + ": expected an integer, got " + typeName(obj));
  return py::reinterpret_borrow<py::object>(obj).attr("__index__")().cast<long>();
}

std::vector<py::object> sequence(const py::handle &obj, const std::string &name, size_t count) {
  if (py::isinstance<py::str>(obj) || !py::isinstance<py::sequence>(obj)) {
    if (!py::isinstance<py::array>(obj))
      typeError(name + ": expected a sequence of " + std::to_string(count) + ", got " +
                typeName(obj));
  }
  py::list items(py::reinterpret_borrow<py::object>(obj));
  if (items.size() != count)
    valueError(name + ": expected " + std::to_string(count) + " values, got " +
               std::to_string(items.size()));
  std::vector<py::object> out;
  for (py::handle h : items)
    out.push_back(py::reinterpret_borrow<py::object>(h));
  return out;
}

void vector3(const py::object &obj, const char *name, double out[3]) {
  const auto items = sequence(obj, name, 3);
  for (int i = 0; i < 3; i++)
    out[i] = finiteNumber(items[size_t(i)], std::string(name) + "[" + std::to_string(i) + "]");
}

py::array checkedBytes(const py::object &obj, const std::string &name, int ndim) {
  if (!py::isinstance<py::array>(obj))
    typeError(name + ": expected a numpy.ndarray of uint8, got " + typeName(obj));
  py::array a = py::reinterpret_borrow<py::array>(obj);
  if (!a.dtype().is(py::dtype::of<uint8_t>()))
    typeError(name + ": expected dtype uint8, got " + py::str(a.dtype()).cast<std::string>());
  if (a.ndim() != ndim)
    valueError(name + ": expected " + std::to_string(ndim) + " dimensions, got " +
               std::to_string(a.ndim()));
  if (!(a.flags() & py::array::c_style))
    valueError(name + ": the array is not C-contiguous (numpy.ascontiguousarray makes a copy "
                      "that is)");
  return a;
}

std::string shapeText(const py::array &a) {
  std::string s = "(";
  for (py::ssize_t i = 0; i < a.ndim(); i++)
    s += (i ? ", " : "") + std::to_string(a.shape(i));
  return s + (a.ndim() == 1 ? ",)" : ")");
}

void checkCounts(const std::string &name, const py::ssize_t n[4], int bps) {
  const char *axis = "uvst";
  for (int i = 0; i < 4; i++)
    if (n[i] < 1 || n[i] > kMaxAxis)
      valueError(name + ": " + std::to_string(n[i]) + " samples along " + axis[i] +
                 "; lumarel takes 1 to " + std::to_string(kMaxAxis));
  const int64_t samples = int64_t(n[0]) * n[1] * n[2] * n[3];
  if (samples > LF_MAX_SLAB_SAMPLES || samples * bps > LF_CREATE_MAX_SLAB_BYTES)
    valueError(name + ": " + std::to_string(samples) + " samples are more than a slab holds (" +
               std::to_string(LF_MAX_SLAB_SAMPLES) + " samples, " +
               std::to_string(LF_CREATE_MAX_SLAB_BYTES) + " bytes)");
}

void quadValues(const py::object &obj, const std::string &name, double out[24]) {
  py::array_t<double, py::array::c_style | py::array::forcecast> a;
  try {
    a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(obj);
  } catch (py::error_already_set &) {
  }
  if (!a || a.ndim() != 2 || a.shape(0) != 4 || a.shape(1) != 6)
    valueError(name + ": expected 4 corners of x, y, z, w and two plane coordinates, shape "
                      "(4, 6)");
  for (int i = 0; i < 24; i++) {
    out[i] = a.data()[i];
    if (!std::isfinite(out[i]))
      valueError(name + ": corner " + std::to_string(i / 6) + " holds a value that is not finite");
  }
}

} // namespace lumarel_py
