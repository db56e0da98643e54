// Checking the arguments that come from Python.
#include "python/arguments.h"

#include <climits>
#include <cmath>

#include "python/errors.h"

namespace py = pybind11;

namespace lumarel_py {

// Turns Python objects into plain C++ values, testing the kind of object first and its value
// second. The checks build on each other: vector3 and pairOfWholeNumbers split their argument with
// sequence, then hand each item to finiteNumber or wholeNumber under an indexed name, so a message
// points at the item. Code after a typeError or valueError call relies on that call not returning.
// No state is kept between calls, and the functions that take Python objects need the GIL.
std::string typeName(const py::handle &obj) {
  return py::str(py::type::of(obj).attr("__name__")).cast<std::string>();
}

std::string pathText(const py::object &path, const char *name) {
  py::object p;
  try {
    // os.fspath returns a str unchanged and asks other objects for __fspath__; an exception raised
    // in there also ends up as the type error below.
    p = py::module_::import("os").attr("fspath")(path);
  } catch (py::error_already_set &) {
    typeError(std::string(name) + ": expected a path (str or os.PathLike), got " + typeName(path));
  }
  // os.fspath may also return bytes, which stop here.
  if (!py::isinstance<py::str>(p))
    typeError(std::string(name) + ": expected a str path, got " + typeName(p));
  Py_ssize_t size = 0;
  const char *utf8 = PyUnicode_AsUTF8AndSize(p.ptr(), &size);
  if (!utf8) // lone surrogates of file names that are not UTF-8
    throw py::error_already_set();
  // The UTF-8 buffer belongs to p, so the text is copied. Passing the size keeps embedded NULs for
  // the next check; loadFile later hands over path.c_str(), where "a\0b" would read as "a".
  std::string text(utf8, size_t(size));
  if (text.find('\0') != std::string::npos)
    valueError(std::string(name) + ": the path holds a NUL character");
  if (text.empty())
    valueError(std::string(name) + ": the path is empty");
  return text;
}

double finiteNumber(const py::handle &obj, const std::string &name) {
  // Python's bool is a subclass of int, so it has to be ruled out before the int test accepts it.
  if (py::isinstance<py::bool_>(obj) ||
      !(py::isinstance<py::float_>(obj) || py::isinstance<py::int_>(obj) ||
        py::hasattr(obj, "__float__")))
    typeError(name + ": expected a number, got " + typeName(obj));
  const double v = PyFloat_AsDouble(obj.ptr());
  // -1.0 is both a valid number and the error mark; only a pending exception tells them apart.
  if (v == -1.0 && PyErr_Occurred()) {
    // An integer too large for a double, or a __float__ that fails.
    PyErr_Clear();
    valueError(name + ": " + py::str(obj).cast<std::string>() + " is not a finite number");
  }
  if (!std::isfinite(v))
    valueError(name + ": " + std::to_string(v) + " is not a finite number");
  return v;
}

int64_t wholeNumber(const py::handle &obj, const std::string &name, int64_t lo, int64_t hi,
                    const std::string &range) {
  if (py::isinstance<py::bool_>(obj) || !py::hasattr(obj, "__index__"))
    typeError(name + ": expected an integer, got " + typeName(obj));
  const py::object index = py::reinterpret_borrow<py::object>(obj).attr("__index__")();
  int overflow = 0;
  // An integer such as 2**70 sets overflow without raising, so it reaches the range message below,
  // which prints it from the Python object rather than from v.
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (v == -1 && !overflow && PyErr_Occurred())
    throw py::error_already_set();
  if (overflow || v < lo || v > hi)
    valueError(name + ": " + py::str(index).cast<std::string>() + " is out of range; " + range);
  return v;
}

std::vector<py::object> sequence(const py::handle &obj, const std::string &name, size_t count) {
  // A str has a length and items too: without this test "abc" would pass as a sequence of 3.
  if (py::isinstance<py::str>(obj) || py::isinstance<py::bytes>(obj) ||
      !(py::isinstance<py::sequence>(obj) || py::isinstance<py::array>(obj)))
    typeError(name + ": expected a sequence of " + std::to_string(count) + ", got " +
              typeName(obj));
  const py::sequence items = py::reinterpret_borrow<py::sequence>(obj);
  if (size_t(py::len(items)) != count)
    valueError(name + ": expected " + std::to_string(count) + " values, got " +
               std::to_string(py::len(items)));
  std::vector<py::object> out;
  for (size_t i = 0; i < count; i++)
    out.push_back(items[i]);
  return out;
}

void vector3(const py::object &obj, const char *name, double out[3]) {
  const auto items = sequence(obj, name, 3);
  // Items are stored as they pass, so a bad third item leaves out[0] and out[1] already
  // overwritten.
  for (int i = 0; i < 3; i++)
    out[i] = finiteNumber(items[size_t(i)], std::string(name) + "[" + std::to_string(i) + "]");
}

std::string textArgument(const py::handle &obj, const std::string &name) {
  if (!py::isinstance<py::str>(obj))
    typeError(name + ": expected a str, got " + typeName(obj));
  return obj.cast<std::string>();
}

py::array checkedBytes(const py::object &obj, const std::string &name, int ndim) {
  if (!py::isinstance<py::array>(obj))
    typeError(name + ": expected a numpy.ndarray of uint8, got " + typeName(obj));
  py::array a = py::reinterpret_borrow<py::array>(obj);
  // Compares the dtype object itself and never casts; the array returned is the caller's own,
  // sharing its memory.
  if (!a.dtype().is(py::dtype::of<uint8_t>()))
    typeError(name + ": expected dtype uint8, got " + py::str(a.dtype()).cast<std::string>());
  if (a.ndim() != ndim)
    valueError(name + ": expected " + std::to_string(ndim) + " dimensions, got " +
               std::to_string(a.ndim()));
  return a;
}

std::string shapeText(const py::array &a) {
  std::string s = "(";
  for (py::ssize_t i = 0; i < a.ndim(); i++)
    s += (i ? ", " : "") + std::to_string(a.shape(i));
  // One dimension needs the trailing comma of a Python tuple: "(5,)".
  return s + (a.ndim() == 1 ? ",)" : ")");
}

void checkCounts(const std::string &name, const int64_t n[4], int bps, const char *const axes[4]) {
  for (int i = 0; i < 4; i++)
    if (n[i] < 1 || n[i] > kMaxAxis)
      valueError(name + ": " + std::to_string(n[i]) + " " + axes[i] + "; lumarel takes 1 to " +
                 std::to_string(kMaxAxis));
  // Each count is at most 65536: the product fits in a double exactly enough to compare.
  const double samples = double(n[0]) * double(n[1]) * double(n[2]) * double(n[3]);
  // Four counts of 65536 multiply to 2^64, too large for int64_t. The byte limit depends on bps,
  // so it is tested separately from the sample limit.
  if (samples > double(LF_MAX_SLAB_SAMPLES) || samples * bps > double(LF_CREATE_MAX_SLAB_BYTES))
    valueError(name + ": " + std::to_string(n[0]) + " x " + std::to_string(n[1]) + " x " +
               std::to_string(n[2]) + " x " + std::to_string(n[3]) +
               " samples are more than a slab holds (" + std::to_string(LF_MAX_SLAB_SAMPLES) +
               " samples, " + std::to_string(LF_CREATE_MAX_SLAB_BYTES) + " bytes)");
}

void quadValues(const py::object &obj, const std::string &name, double out[24]) {
  py::array_t<double, py::array::c_style | py::array::forcecast> a;
  try {
    // Lists and other dtypes are converted to a contiguous row-major array of doubles, which lets
    // the loop below read it flat. A failed conversion leaves a null, tested before its shape is.
    a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(obj);
  } catch (py::error_already_set &) {
  }
  if (!a || a.ndim() != 2 || a.shape(0) != 4 || a.shape(1) != 6)
    valueError(name + ": expected 4 corners of x, y, z, w and two plane coordinates, shape "
                      "(4, 6)");
  // Six values per corner: i = 13 is the y of corner 2, counted from 0.
  for (int i = 0; i < 24; i++) {
    out[i] = a.data()[i];
    if (!std::isfinite(out[i]))
      valueError(name + ": corner " + std::to_string(i / 6) + " holds a value that is not finite");
  }
}

void pairOfWholeNumbers(const py::handle &obj, const std::string &name, int64_t lo, int64_t hi,
                        const std::string &range, int64_t out[2]) {
  // A single 8 gives {8, 8}. A bool falls through to sequence, which refuses it.
  if (py::isinstance<py::int_>(obj) && !py::isinstance<py::bool_>(obj)) {
    out[0] = out[1] = wholeNumber(obj, name, lo, hi, range);
    return;
  }
  const auto items = sequence(obj, name, 2);
  out[0] = wholeNumber(items[0], name + "[0]", lo, hi, range);
  out[1] = wholeNumber(items[1], name + "[1]", lo, hi, range);
}

} // namespace lumarel_py
