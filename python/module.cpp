// The Python module `lumarel`: light fields as NumPy arrays, views rendered from Python,
// LIF files read, written and compressed by the library. Arguments are checked here,
// naming the argument, before anything reaches the library; field.cpp runs the batches.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lf/camera.h"
#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/focus.h"
#include "lf/limits.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/status.h"
#include "lf/view.h"
#include "lf/vq.h"
#include "python/field.h"
#include "tools/authoring/grid_import.h"

namespace py = pybind11;
using namespace lumarel_py;

namespace {

// A failure the library reports about a LIF file or a batch.
struct LIFError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr int kMaxRenderSide = 16384; // as lumarel-render
constexpr int kMaxOrbitViews = 3600;
constexpr int kMaxAxis = int(LF_MAX_AXIS_SAMPLES);

// Marked noreturn so that functions such as filterCode can end in a call to it without returning a
// value. It builds a Python exception, so the GIL must be held.
[[noreturn]] void valueError(const std::string &text) { throw py::value_error(text); }
[[noreturn]] void typeError(const std::string &text) { throw py::type_error(text); }

// Gives the bare class name without its module, for example "ndarray" for a NumPy array.
std::string typeName(const py::handle &obj) {
  return py::str(py::type::of(obj).attr("__name__")).cast<std::string>();
}

// os.fspath passes a str through and asks other objects for their path. Whatever it raises is
// replaced by a TypeError that names the argument. A bytes path comes back as bytes, which the str
// check below refuses.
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
  // Python's bool is a subclass of int, so it is refused first; otherwise True would pass as 1.
  // Testing for __float__ also lets NumPy scalars through.
  if (py::isinstance<py::bool_>(obj) ||
      !(py::isinstance<py::float_>(obj) || py::isinstance<py::int_>(obj) ||
        py::hasattr(obj, "__float__")))
    typeError(name + ": expected a number, got " + typeName(obj));
  const double v = obj.cast<double>();
  // NaN and the infinities stop here, so the range checks of callers compare ordinary numbers.
  if (!std::isfinite(v))
    valueError(name + ": " + std::to_string(v) + " is not a finite number");
  return v;
}

long wholeNumber(const py::handle &obj, const std::string &name) {
  // __index__ is what Python integers and NumPy integers offer and floats do not, so 3.0 is
  // refused rather than rounded. As in finiteNumber, bool is excluded by name.
  if (py::isinstance<py::bool_>(obj) || !py::hasattr(obj, "__index__"))
    typeError(name + ": expected an integer, got " + typeName(obj));
  return py::reinterpret_borrow<py::object>(obj).attr("__index__")().cast<long>();
}

// Returns the items as owned references, so they stay alive even if the caller's sequence changes
// afterwards. The count must match exactly.
std::vector<py::object> sequence(const py::handle &obj, const std::string &name, size_t count) {
  // A str is a sequence to Python as well: without this test "abc" would pass as three values and
  // fail later with a less helpful message.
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

// Errors name the element as well as the argument: a bad second value of eye is reported as
// "eye[1]".
void vector3(const py::object &obj, const char *name, double out[3]) {
  const auto items = sequence(obj, name, 3);
  for (int i = 0; i < 3; i++)
    out[i] = finiteNumber(items[size_t(i)], std::string(name) + "[" + std::to_string(i) + "]");
}

// A uint8 array of `ndim` dimensions, C-contiguous; the errors name the argument.
py::array checkedBytes(const py::object &obj, const std::string &name, int ndim) {
  // Nothing is converted or copied here: an array of another type or layout is refused. The slice
  // callbacks find their data by multiplying sizes, which is right only for C-contiguous bytes.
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

// Follows Python's tuple notation, including the trailing comma of a single dimension: "(5,)", but
// "(5, 6)".
std::string shapeText(const py::array &a) {
  std::string s = "(";
  for (py::ssize_t i = 0; i < a.ndim(); i++)
    s += (i ? ", " : "") + std::to_string(a.shape(i));
  return s + (a.ndim() == 1 ? ",)" : ")");
}

// Checks sample counts against what the library makes and loads.
void checkCounts(const std::string &name, const py::ssize_t n[4], int bps) {
  // The counts come in the order u, v, s, t, so index i also picks the axis letter for the
  // message.
  const char *axis = "uvst";
  for (int i = 0; i < 4; i++)
    if (n[i] < 1 || n[i] > kMaxAxis)
      valueError(name + ": " + std::to_string(n[i]) + " samples along " + axis[i] +
                 "; lumarel takes 1 to " + std::to_string(kMaxAxis));
  // Axes are bounded before they are multiplied, and the product is taken in 64 bits. A slab has
  // two limits, samples and bytes, so an RGBA slab can fail where an RGB slab with the same counts
  // passes.
  const int64_t samples = int64_t(n[0]) * n[1] * n[2] * n[3];
  if (samples > LF_MAX_SLAB_SAMPLES || samples * bps > LF_CREATE_MAX_SLAB_BYTES)
    valueError(name + ": " + std::to_string(samples) + " samples are more than a slab holds (" +
               std::to_string(LF_MAX_SLAB_SAMPLES) + " samples, " +
               std::to_string(LF_CREATE_MAX_SLAB_BYTES) + " bytes)");
}

// 24 plane values (x, y, z, w, coordinate, coordinate per corner) from a (4, 6) array.
void quadValues(const py::object &obj, const std::string &name, double out[24]) {
  // forcecast converts nested lists and other number types to packed doubles, which makes the flat
  // index i below valid. An input that cannot be converted leaves `a` empty and gets the same
  // message as a wrong shape.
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
    // Six values belong to a corner, so value 13 is reported as corner 13 / 6 = 2.
    if (!std::isfinite(out[i]))
      valueError(name + ": corner " + std::to_string(i / 6) + " holds a value that is not finite");
  }
}

py::array quadArray(const LFVertex *q) {
  py::array_t<double> a({4, 6});
  double *d = a.mutable_data();
  for (int k = 0; k < 4; k++) {
    // The values go through a local array in column order, so the result does not depend on how
    // LFVertex lays out its members or on their type.
    const double v[6] = {q[k].x, q[k].y, q[k].z, q[k].w, q[k].coord[0], q[k].coord[1]};
    std::memcpy(d + 6 * k, v, sizeof v);
  }
  return a;
}

// Clears NumPy's write flag, so assigning to an element from Python raises an error instead of
// changing the memory behind the array.
py::array readOnly(py::array a) {
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

// ---------------------------------------------------------------------------
// Views and the render options.

struct ViewRequest {
  LFView view;
};

// Names are matched exactly, in lower case.
int filterCode(const std::string &filter) {
  if (filter == "none")
    return LF_INTERP_NONE;
  if (filter == "uv")
    return LF_INTERP_UV;
  if (filter == "st")
    return LF_INTERP_ST;
  if (filter == "uvst")
    return LF_INTERP_UVST;
  valueError("filter: \"" + filter + "\" is not one of \"none\", \"uv\", \"st\", \"uvst\"");
}

// The focus, the aperture radius and its profile of a view (lf/focus.h), and depth
// correction and the depth view (lf/depth.h).
struct FocusOptions {
  // The values stay Python objects until viewFrom converts them, so that its errors can name the
  // argument. The bindings fill this struct by position: keep the order of the members in step
  // with them.
  py::object focus, aperture, aperture_shape;
  bool depth_correct = false, depth_view = false;
};

// Turns the Python arguments into a complete LFView or throws on the first bad one. It must run
// with the GIL held; afterwards the view is plain data that can be drawn without it.
LFView viewFrom(const py::object &eye, const py::object &center, const py::object &fov,
                const py::object &size, const py::object &filter, bool plane_view,
                const FocusOptions &focus) {
  LFView v;
  vector3(eye, "eye", v.eye);
  vector3(center, "center", v.center);
  v.fov = finiteNumber(fov, "fov");
  // Both ends are excluded, so 0 and 180 degrees are refused.
  if (!(v.fov > 0 && v.fov < 180))
    valueError("fov: " + std::to_string(v.fov) + " degrees is not between 0 and 180");
  long w, h;
  // A single int means a square picture. bool is kept out of this branch and then fails as a
  // sequence.
  if (py::isinstance<py::int_>(size) && !py::isinstance<py::bool_>(size)) {
    w = h = wholeNumber(size, "size");
  } else {
    const auto wh = sequence(size, "size", 2);
    w = wholeNumber(wh[0], "size[0]");
    h = wholeNumber(wh[1], "size[1]");
  }
  // Checked while still long, so the narrowing to int below cannot change the value.
  if (w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide)
    valueError("size: " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels; each side is 1 to " + std::to_string(kMaxRenderSide));
  v.width = int(w), v.height = int(h);
  // Needs width and height set. Two sides that are each in range can still make a frame the
  // renderer refuses, which shows as 0 bytes; renderField sizes its frame with the same function.
  if (lfViewFrameBytes(&v) == 0)
    valueError("size: " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels is larger than the renderer draws");
  if (!py::isinstance<py::str>(filter))
    typeError("filter: expected a str, got " + typeName(filter));
  v.filter = filterCode(filter.cast<std::string>());
  v.plane_view = plane_view;
  // Zero is a valid focus with its own meaning, so lfFocusInRange accepts it beside the range of
  // distances.
  v.focus = finiteNumber(focus.focus, "focus");
  if (!lfFocusInRange(v.focus))
    valueError("focus: " + std::to_string(v.focus) +
               " is not 0 (each slab's ST plane) or a distance from 0.001 to 1000000");
  v.aperture = finiteNumber(focus.aperture, "aperture");
  if (!lfApertureInRange(v.aperture))
    valueError("aperture: " + std::to_string(v.aperture) +
               " is not a radius from 0 to 16 UV sample steps");
  if (!py::isinstance<py::str>(focus.aperture_shape))
    typeError("aperture_shape: expected a str, got " + typeName(focus.aperture_shape));
  const std::string shape = focus.aperture_shape.cast<std::string>();
  if (shape != "disc" && shape != "gauss")
    valueError("aperture_shape: \"" + shape + "\" is not one of \"disc\", \"gauss\"");
  // The check above leaves two names, so anything but "gauss" is "disc" here.
  v.aperture_shape = shape == "gauss" ? LF_APERTURE_GAUSS : LF_APERTURE_DISC;
  v.depth_correct = focus.depth_correct;
  v.depth_view = focus.depth_view;
  // Comes last because it judges eye and center together, after both have been filled with finite
  // numbers.
  if (!lfCameraValid(v.eye, v.center))
    valueError("eye: the camera cannot look from there at center (the eye is on the centre, "
               "straight above or below it, or too far away)");
  return v;
}

// ---------------------------------------------------------------------------
// Slabs and light fields as Python sees them.

struct PySlab {
  // Holds the field and a number instead of an LFSlab pointer: the slab is looked up anew, under
  // the library lock, whenever it is used. The shared pointer keeps the field alive when Python
  // has dropped the LightField.
  std::shared_ptr<Field> field;
  int number;
};

// A copy of what the bindings need to know about a slab, so that they can build Python objects
// after the library lock is released.
struct SlabFacts {
  int nu, nv, ns, nt, channels;
  bool quantised;
  int tile[4];
  int codewords;
  LFVertex uv[4], st[4];
};

// Takes the library lock, so it must not be called with the lock held. It may wait there with the
// GIL held; code that holds the lock must therefore never wait for the GIL, or both threads would
// stop.
SlabFacts facts(const PySlab &s) {
  std::lock_guard<std::mutex> lock(libraryLock());
  const LFSlab *slab = s.field->slab(s.number);
  if (!slab)
    throw std::logic_error("the slab is gone");
  const LFShared *sh = slab->shared;
  // Filled by position, so the order must follow the members of SlabFacts. A raw slab gets tiles
  // of 1 x 1 x 1 x 1 and 0 codewords; a quantised one gets its real tile size just below.
  SlabFacts f{sh->nu,
              sh->nv,
              sh->ns,
              sh->nt,
              lfSlabColourBytes(slab),
              sh->vq != nullptr,
              {1, 1, 1, 1},
              sh->vq ? sh->vq->tiles : 0,
              {},
              {}};
  if (f.quantised)
    tileSize(slab, f.tile);
  std::memcpy(f.uv, slab->uv_quad, sizeof f.uv);
  std::memcpy(f.st, slab->st_quad, sizeof f.st);
  return f;
}

// The slab's buffer, registered so that a batch that would replace it hands it over.
std::shared_ptr<SampleBuffer> sampleBuffer(const PySlab &s, int *width) {
  // `width` receives the bytes per cell: 2 for the indices of a quantised slab, otherwise the
  // sample size, or the colour bytes where sample_size is 0. Callers have already found the slab
  // through facts().
  std::lock_guard<std::mutex> lock(libraryLock());
  LFSlab *slab = s.field->slab(s.number);
  // A live buffer that still shows the slab's memory is shared by all views made from it, so a
  // single handover in protectViews covers them. If the library has moved the samples since, a new
  // one is registered.
  std::shared_ptr<SampleBuffer> buffer = s.field->views[s.number].lock();
  if (!buffer || buffer->data != slab->samples) {
    buffer = std::make_shared<SampleBuffer>();
    buffer->field = s.field;
    buffer->data = slab->samples;
    // Stored as a weak pointer: the buffer already holds the field, and a strong pointer back
    // would keep both alive for ever.
    s.field->views[s.number] = buffer;
  }
  *width = slab->shared->vq ? 2 : slab->sample_size ? slab->sample_size : lfSlabColourBytes(slab);
  return buffer;
}

// Wraps a shared pointer in a capsule that serves as the array's base object. When NumPy drops the
// last array on it, the capsule deletes the pointer, which may release the buffer and, through it,
// the field.
py::capsule keepAlive(std::shared_ptr<SampleBuffer> buffer) {
  auto *held = new std::shared_ptr<SampleBuffer>(std::move(buffer));
  return py::capsule(held, [](void *p) { delete static_cast<std::shared_ptr<SampleBuffer> *>(p); });
}

py::object slabSamples(const PySlab &s) {
  const SlabFacts f = facts(s);
  if (f.quantised)
    return py::none();
  int width = 0;
  std::shared_ptr<SampleBuffer> buffer = sampleBuffer(s, &width);
  // Drawn samples are held widened to 4 bytes, the fill byte first: the view skips it.
  const py::ssize_t w = width, c = f.channels;
  // For 17 x 17 x 256 x 256 samples in 4-byte cells the strides are 4 bytes along t, 1024 along s,
  // 262144 along v and 4456448 along u. The channel stride is 1, since the bytes of a colour are
  // adjacent.
  std::vector<py::ssize_t> shape = {f.nu, f.nv, f.ns, f.nt, c};
  std::vector<py::ssize_t> strides = {w * f.nt * f.ns * f.nv, w * f.nt * f.ns, w * f.nt, w, 1};
  // Steps over the bytes before the colour: 4-byte cells with 3 channels start at offset 1, packed
  // cells at 0.
  uint8_t *data = buffer->data + (width - f.channels);
  return readOnly(py::array(py::dtype::of<uint8_t>(), shape, strides, data, keepAlive(buffer)));
}

// A read-only float32 (nu, nv, ns, nt) array that owns `values`.
py::array depthArray(const int shape[4], std::vector<float> &&values) {
  // Moving the vector to the heap keeps its storage at a fixed address for as long as the capsule,
  // and so the array, lives. The empty strides below mean packed C order.
  auto *held = new std::vector<float>(std::move(values));
  py::capsule owner(held, [](void *p) { delete static_cast<std::vector<float> *>(p); });
  const std::vector<py::ssize_t> dims = {shape[0], shape[1], shape[2], shape[3]};
  return readOnly(py::array(py::dtype::of<float>(), dims, {}, held->data(), owner));
}

py::object slabDepth(const PySlab &s) {
  DepthCopy d;
  bool has;
  {
    // The copy may have to wait for a long library call, so other Python threads run meanwhile.
    // The array is built after this scope, when the GIL is held again.
    py::gil_scoped_release nogil;
    has = copyDepth(*s.field, s.number, false, &d);
  }
  return has ? py::object(depthArray(d.shape, std::move(d.disparity))) : py::none();
}

py::object slabDepthConfidence(const PySlab &s) {
  DepthCopy d;
  bool has;
  {
    py::gil_scoped_release nogil;
    has = copyDepth(*s.field, s.number, true, &d);
  }
  // Two cases give None: a slab without depth, and a depth that carries no confidences, which
  // copyDepth reports as success with an empty vector.
  if (!has || d.confidence.empty())
    return py::none();
  return depthArray(d.shape, std::move(d.confidence));
}

// A view of the library's memory, kept alive like slabSamples does. protectViews passes over
// quantised slabs, so this view relies on its buffer holding the field.
py::object slabIndices(const PySlab &s) {
  const SlabFacts f = facts(s);
  if (!f.quantised)
    return py::none();
  int width = 0;
  std::shared_ptr<SampleBuffer> buffer = sampleBuffer(s, &width);
  // One index per tile: 256 samples in tiles of 2 make 128 entries along that axis.
  std::vector<py::ssize_t> shape = {f.nu / f.tile[0], f.nv / f.tile[1], f.ns / f.tile[2],
                                    f.nt / f.tile[3]};
  return readOnly(py::array(py::dtype::of<uint16_t>(), shape, {},
                            reinterpret_cast<uint16_t *>(buffer->data), keepAlive(buffer)));
}

py::object slabCodebook(const PySlab &s) {
  const SlabFacts f = facts(s);
  if (!f.quantised)
    return py::none();
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{f.codewords, f.tile[0], f.tile[1], f.tile[2],
                                                    f.tile[3], f.channels});
  // The array is created and its pointer taken before the GIL is released, since both touch Python
  // objects; the loop below works on raw memory.
  uint8_t *o = out.mutable_data();
  {
    // The order of these two matters. The lock is declared second and so released first, which
    // means the thread does not wait for the GIL while it holds the library lock.
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(libraryLock());
    const LFVQ *vq = s.field->slab(s.number)->shared->vq;
    // Type 0 stores the codeword bytes directly; for other types lfVQCodewords gets them from the
    // codebook object.
    const uint8_t *words =
        vq->type == 0 ? static_cast<const uint8_t *>(vq->codebook) : lfVQCodewords(vq->codebook);
    // Codewords times samples per tile: 4096 codewords of 2x2x2x2 make 65536 samples.
    const size_t samples = size_t(f.codewords) * f.tile[0] * f.tile[1] * f.tile[2] * f.tile[3];
    // Elements can be wider than the colour, with the extra bytes in front: 4-byte elements of 3
    // channels give a skip of 1. The copy drops them, so the result is packed.
    const int width = vq->elem_bytes, skip = width - f.channels;
    for (size_t i = 0; i < samples; i++)
      std::memcpy(o + i * f.channels, words + i * width + skip, size_t(f.channels));
  }
  return out;
}

// Works for raw and quantised slabs alike, since lfDecodeSlice is given the slab itself. The
// result is a new array that shares nothing with the library.
py::array slabDecode(const PySlab &s) {
  const SlabFacts f = facts(s);
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{f.nu, f.nv, f.ns, f.nt, f.channels});
  uint8_t *o = out.mutable_data();
  {
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(libraryLock());
    const LFSlab *slab = s.field->slab(s.number);
    const size_t slice = size_t(f.ns) * f.nt * f.channels;
    // Slices are stored with v fastest: with nv = 17, slice u = 2, v = 3 is number 2 * 17 + 3 =
    // 37. The lock is held for the whole loop, so the slab cannot change between slices.
    for (int u = 0; u < f.nu; u++)
      for (int v = 0; v < f.nv; v++)
        lfDecodeSlice(slab, u, v, o + slice * (size_t(u) * f.nv + v));
  }
  return out;
}

// A raw slab reads "<lumarel.Slab 0: 17 x 17 x 256 x 256 RGB>"; a quantised one adds its codewords
// and tile size before the closing bracket.
std::string slabRepr(const PySlab &s) {
  const SlabFacts f = facts(s);
  std::string text = "<lumarel.Slab " + std::to_string(s.number) + ": " + std::to_string(f.nu) +
                     " x " + std::to_string(f.nv) + " x " + std::to_string(f.ns) + " x " +
                     std::to_string(f.nt) + (f.channels == 3 ? " RGB" : " RGBA");
  if (f.quantised)
    text += ", vector-quantised: " + std::to_string(f.codewords) + " codewords of " +
            std::to_string(f.tile[0]) + "x" + std::to_string(f.tile[1]) + "x" +
            std::to_string(f.tile[2]) + "x" + std::to_string(f.tile[3]);
  return text + ">";
}

struct PyField {
  // Shared with the slabs and sample buffers made from it, so the context outlives this object
  // while one of them is in use.
  std::shared_ptr<Field> field;
};

// The lock covers just the list of numbers. It is released before the slabs are built, so callers
// can go on to facts(), which takes it again.
std::vector<PySlab> fieldSlabs(const PyField &f) {
  std::vector<int> numbers;
  {
    std::lock_guard<std::mutex> lock(libraryLock());
    numbers = f.field->slabNumbers();
  }
  std::vector<PySlab> out;
  for (int n : numbers)
    out.push_back(PySlab{f.field, n});
  return out;
}

PyField load(const py::object &source, const py::object &name) {
  std::string error;
  std::shared_ptr<Field> field;
  // Bytes are taken as the content of a file. That is why pathText, which takes str paths, has no
  // use for them.
  if (py::isinstance<py::bytes>(source) || py::isinstance<py::bytearray>(source) ||
      py::isinstance<py::memoryview>(source)) {
    std::string label = LF_MEMORY_NAME;
    if (!name.is_none()) {
      if (!py::isinstance<py::str>(name))
        typeError("name: expected a str, got " + typeName(name));
      label = name.cast<std::string>();
    }
    // The buffer stays exported until `bytes` is destroyed, so a bytearray cannot be resized
    // during the load. It is declared before the GIL is released, and so is given back after the
    // GIL has been retaken.
    const py::buffer_info bytes = py::reinterpret_borrow<py::buffer>(source).request();
    // A memoryview can be multi-dimensional, hold wider items or skip bytes, as mv[::2] does. The
    // loader gets a pointer and a size, so such views are refused.
    if (bytes.ndim != 1 || bytes.itemsize != 1 || bytes.strides[0] != 1)
      valueError("source: expected contiguous bytes");
    py::gil_scoped_release nogil;
    field = loadBytes(bytes.ptr, size_t(bytes.size), label, &error);
  } else {
    if (!name.is_none())
      typeError("name: only bytes in memory take a name");
    // The path becomes a C++ string while the GIL is held; the load then needs no Python object.
    const std::string p = pathText(source, "source");
    py::gil_scoped_release nogil;
    field = loadField(p, &error);
  }
  // Reached with the GIL held again, because the scopes above have ended. `error` was filled by
  // the failed load.
  if (!field)
    throw LIFError(error);
  return PyField{field};
}

py::array render(const PyField &f, const LFView &view) {
  // The array is made first and the frame written straight into its memory. On failure the
  // half-made array is dropped by the exception.
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{view.height, view.width, 3});
  uint8_t *rgb = out.mutable_data();
  std::string error;
  int status;
  {
    py::gil_scoped_release nogil;
    status = renderField(*f.field, view, rgb, &error);
  }
  if (status != 0)
    throw LIFError(error);
  return out;
}

// Takes the view by value, since the loop overwrites its eye for each frame.
py::array orbit(const PyField &f, long n, LFView view) {
  if (n < 1 || n > kMaxOrbitViews)
    valueError("n: " + std::to_string(n) + " views; an orbit has 1 to " +
               std::to_string(kMaxOrbitViews));
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{n, view.height, view.width, 3});
  uint8_t *rgb = out.mutable_data();
  // Bytes of one picture: 256 x 256 pixels take 196608, so frame 2 starts at byte 393216.
  const size_t frame = size_t(view.width) * view.height * 3;
  // Each position is computed from this starting eye. Turning view.eye itself would add each angle
  // to the one before.
  const double eye[3] = {view.eye[0], view.eye[1], view.eye[2]};
  std::string error;
  int status = 0;
  {
    py::gil_scoped_release nogil;
    // The GIL stays released for the whole orbit, but renderField takes the library lock per
    // frame, so calls of other threads can run in between. The first failure ends the loop with
    // its status and message.
    for (long i = 0; i < n && status == 0; i++) {
      lfOrbitEye(eye, view.center, int(i), int(n), view.eye);
      status = renderField(*f.field, view, rgb + frame * size_t(i), &error);
    }
  }
  if (status != 0)
    throw LIFError(error);
  return out;
}

// ---------------------------------------------------------------------------
// Saving, with the compression settings checked against the field.

VQRequest vqRequest(const py::object &vq, const PyField &f) {
  // The defaults for vq=True, and for settings a dict leaves out. A train_frac of 0 tells
  // saveField to work the fraction out from the number of tiles.
  VQRequest r{{2, 2, 2, 2}, 16384, 0};
  if (!py::isinstance<py::bool_>(vq)) {
    if (!py::isinstance<py::dict>(vq))
      typeError("vq: expected None, True or a dict of tile, codewords and train_frac, got " +
                typeName(vq));
    for (auto item : py::reinterpret_borrow<py::dict>(vq)) {
      // Keys are turned into text before they are compared. An unknown one raises an error, so a
      // misspelt setting is not silently replaced by its default.
      const std::string key = py::str(item.first).cast<std::string>();
      const py::object value = py::reinterpret_borrow<py::object>(item.second);
      if (key == "tile") {
        if (py::isinstance<py::int_>(value)) {
          r.tile[0] = r.tile[1] = r.tile[2] = r.tile[3] = int(wholeNumber(value, "vq['tile']"));
        } else {
          const auto t = sequence(value, "vq['tile']", 4);
          for (int i = 0; i < 4; i++)
            r.tile[i] = int(wholeNumber(t[size_t(i)], "vq['tile']"));
        }
      } else if (key == "codewords") {
        const long c = wholeNumber(value, "vq['codewords']");
        // Indices are 16 bits wide, so 65536 codewords, numbered 0 to 65535, are the most they can
        // address.
        if (c < 1 || c > 65536)
          valueError("vq['codewords']: " + std::to_string(c) + "; a codebook holds 1 to 65536");
        r.codewords = int(c);
      } else if (key == "train_frac") {
        r.train_frac = finiteNumber(value, "vq['train_frac']");
        // Zero is refused here because inside VQRequest it stands for the automatic fraction.
        if (!(r.train_frac > 0 && r.train_frac <= 1))
          valueError("vq['train_frac']: " + std::to_string(r.train_frac) +
                     " does not lie in (0, 1]");
      } else {
        typeError("vq: unknown setting '" + key + "' (tile, codewords, train_frac)");
      }
    }
  }
  // A power of two has a single bit set, so t & (t - 1) is 0: 8 & 7 gives 0, while 6 & 5 gives 4
  // and is refused. The slab stores tile sizes as bit counts, which can express nothing else.
  for (int t : r.tile)
    if (t < 1 || (t & (t - 1)) != 0 || t > kMaxAxis)
      valueError("vq['tile']: " + std::to_string(t) + " is not a power of two");
  // The second factor is widened so that the product is formed in 64 bits. 16x16x16x16 is exactly
  // 65536 and passes; 32x16x16x16 is 131072 and does not.
  if (r.tile[0] * int64_t(r.tile[1]) * r.tile[2] * r.tile[3] > 65536)
    valueError("vq['tile']: a tile of more than 65536 samples");
  // Zero means that no slab has been seen yet, so the first one sets the count the others must
  // match.
  int channels = 0;
  for (const PySlab &s : fieldSlabs(f)) {
    const SlabFacts sf = facts(s);
    const std::string slab = "slab " + std::to_string(s.number);
    if (sf.quantised)
      valueError("vq: " + slab + " is vector-quantised already");
    if (channels && sf.channels != channels)
      valueError("vq: the slabs differ in channels; one codebook cannot hold both");
    channels = sf.channels;
    // Same order as r.tile, u, v, s, t, so index i compares like with like. Tiles must fill an
    // axis exactly: 17 samples cannot be cut into tiles of 2.
    const int n[4] = {sf.nu, sf.nv, sf.ns, sf.nt};
    for (int i = 0; i < 4; i++)
      if (n[i] % r.tile[i] != 0)
        valueError("vq['tile']: " + std::to_string(r.tile[i]) + " does not divide the " +
                   std::to_string(n[i]) + " samples along " + "uvst"[i] + " of " + slab);
  }
  return r;
}

// The settings are checked against the field before the file is touched. For a quantised save the
// written file is then loaded again and compared, so the report describes what a reader of the
// file will get.
py::object save(const PyField &f, const py::object &path, const py::object &vq) {
  const std::string p = pathText(path, "path");
  std::optional<VQRequest> request;
  // None and False both leave the request empty, which means a plain write; True and a dict go on
  // to vqRequest.
  if (!vq.is_none() && !(py::isinstance<py::bool_>(vq) && !vq.cast<bool>()))
    request = vqRequest(vq, f);
  if (fieldSlabs(f).empty())
    valueError("the light field holds no slab to save");
  std::string error;
  int status;
  Difference diff;
  int64_t codewords = 0;
  {
    py::gil_scoped_release nogil;
    status = saveField(*f.field, p, request ? &*request : nullptr, &error);
    if (status == 0 && request) {
      // Loads into a field of its own, so two sets of samples are in memory during the comparison.
      // If reading back fails, the save is reported as failed although the file has been written.
      std::shared_ptr<Field> written = loadField(p, &error);
      if (!written || !compareFields(*f.field, *written, &diff, &error)) {
        status = 1;
      } else {
        // Taken only now, because loadField and compareFields lock for themselves and the mutex is
        // not recursive.
        std::lock_guard<std::mutex> lock(libraryLock());
        // Slabs may report different codebook sizes; the report gives the largest. The pointer to
        // vq can be followed because the written slabs were all compressed.
        for (int n : written->slabNumbers())
          codewords = std::max<int64_t>(codewords, written->slab(n)->shared->vq->tiles);
      }
    }
  }
  if (status != 0)
    throw LIFError(error);
  if (!request)
    return py::none();
  py::dict report;
  report["psnr"] = diff.psnr();
  report["max_error"] = diff.max_error;
  report["codewords"] = codewords;
  // Asks for the size through Python after the GIL is back, once the file is complete.
  report["bytes"] = py::module_::import("os").attr("path").attr("getsize")(p);
  return report;
}

py::dict compare(const PyField &a, const PyField &b) {
  Difference diff;
  std::string error;
  bool ok;
  {
    py::gil_scoped_release nogil;
    ok = compareFields(*a.field, *b.field, &diff, &error);
  }
  // A mismatch lies in the argument, so it raises ValueError naming `other` rather than LIFError.
  if (!ok)
    valueError("other: " + error);
  py::dict out;
  out["psnr"] = diff.psnr();
  out["max_error"] = diff.max_error;
  return out;
}

// ---------------------------------------------------------------------------
// Making light fields: from arrays, and from camera grids.

// Slices of a C-contiguous (nu, nv, ns, nt, channels) array.
int arraySlice(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size, void *user) {
  const py::buffer_info &b = *static_cast<const py::buffer_info *>(user);
  const LFShared *sh = slab->shared;
  const size_t slice = size_t(sh->ns) * sh->nt * sh->bytes_per_sample;
  if (size_t(out_size) != slice || b.shape[4] != sh->bytes_per_sample)
    return 0;
  // Slices follow one another with v fastest, as checkedBytes guarantees: with nv = 17, position u
  // = 1, v = 4 is slice 21.
  std::memcpy(out,
              static_cast<const uint8_t *>(b.ptr) +
                  slice * (size_t(pos->pos_u) * sh->nv + size_t(pos->pos_v)),
              slice);
  return 1;
}

// The planes a slab gets by default: those grid_import gives nu x nv views of ns x nt.
void defaultGeometry(int nu, int nv, int ns, int nt, double uv[24], double st[24]) {
  GridOptions opts;
  // Columns run along u and rows along v, the same mapping gridImport uses. The remaining options
  // keep the defaults of GridOptions.
  opts.cols = nu, opts.rows = nv;
  const SlabGeometry g = gridGeometry(opts, ns, nt);
  // The size is taken from the struct's array, because the parameter `uv` is a pointer here and
  // its sizeof would be that of a pointer.
  std::memcpy(uv, g.uv, sizeof g.uv);
  std::memcpy(st, g.st, sizeof g.st);
}

PyField fromArray(const py::object &samples, const py::object &uv_quad, const py::object &st_quad) {
  std::vector<py::object> arrays, uvs, sts;
  // A list or tuple means several slabs, even with one entry; anything else is taken as the array
  // of slab 0. This choice also decides how the quads are read and how errors name the arguments.
  const bool many = py::isinstance<py::list>(samples) || py::isinstance<py::tuple>(samples);
  if (many) {
    for (py::handle h : samples)
      arrays.push_back(py::reinterpret_borrow<py::object>(h));
    if (arrays.empty() || arrays.size() > size_t(LF_MAX_SLABS))
      valueError("samples: a light field holds 1 to 30 slabs, got " +
                 std::to_string(arrays.size()));
  } else {
    arrays.push_back(samples);
  }
  // Gives one entry per slab. None becomes a None for each, which later selects the default
  // planes. With several slabs the quads must be a list of equal length; with one slab the value
  // is the quad itself, so a nested list of numbers works.
  auto perSlab = [&](const py::object &q, const char *name, std::vector<py::object> *out) {
    if (q.is_none()) {
      out->assign(arrays.size(), py::none());
    } else if (many) {
      if (!py::isinstance<py::list>(q) && !py::isinstance<py::tuple>(q))
        typeError(std::string(name) + ": expected one quad per slab (a list), got " + typeName(q));
      for (py::handle h : q)
        out->push_back(py::reinterpret_borrow<py::object>(h));
      if (out->size() != arrays.size())
        valueError(std::string(name) + ": " + std::to_string(out->size()) + " quads for " +
                   std::to_string(arrays.size()) + " slabs");
    } else {
      out->push_back(q);
    }
  };
  perSlab(uv_quad, "uv_quad", &uvs);
  perSlab(st_quad, "st_quad", &sts);

  // Keeps the arrays referenced until the field is made, because the library reads their memory
  // while the GIL is released.
  std::vector<py::array> held;
  std::vector<py::buffer_info> buffers;
  std::vector<LFGenerator> generators(arrays.size());
  std::vector<SlabRecipe> recipes(arrays.size());
  // Generators store the address of their element in `buffers`, so that vector must not reallocate
  // while it grows. `generators` and `recipes` have their full size from the start for the same
  // reason.
  held.reserve(arrays.size());
  buffers.reserve(arrays.size());
  for (size_t i = 0; i < arrays.size(); i++) {
    const std::string name = many ? "samples[" + std::to_string(i) + "]" : "samples";
    held.push_back(checkedBytes(arrays[i], name, 5));
    const py::array &a = held.back();
    const py::ssize_t channels = a.shape(4);
    if (channels != 3 && channels != 4)
      valueError(name + ": shape " + shapeText(a) + " ends in " + std::to_string(channels) +
                 " channels; samples are RGB (3) or RGBA (4)");
    const py::ssize_t n[4] = {a.shape(0), a.shape(1), a.shape(2), a.shape(3)};
    // Comes before the narrowing to int below, so the casts keep their values.
    checkCounts(name, n, int(channels));
    SlabRecipe &r = recipes[i];
    r.nu = int(n[0]), r.nv = int(n[1]), r.ns = int(n[2]), r.nt = int(n[3]), r.bps = int(channels);
    // The default planes are written first and then replaced by a quad where one is given, so a
    // slab can take one plane from the caller and the other by default.
    defaultGeometry(r.nu, r.nv, r.ns, r.nt, r.uv, r.st);
    const std::string suffix = many ? "[" + std::to_string(i) + "]" : "";
    if (!uvs[i].is_none())
      quadValues(uvs[i], "uv_quad" + suffix, r.uv);
    if (!sts[i].is_none())
      quadValues(sts[i], "st_quad" + suffix, r.st);
    buffers.push_back(a.request());
    // Ties recipe i to array i: the library hands &buffers.back() back to arraySlice as `user`.
    generators[i] = LFGenerator{arraySlice, nullptr, &buffers.back()};
    r.generator = &generators[i];
  }
  std::string error;
  std::shared_ptr<Field> field;
  {
    py::gil_scoped_release nogil;
    field = createField(recipes, &error);
  }
  if (!field)
    throw LIFError(error);
  return PyField{field};
}

// Views of a C-contiguous (rows, cols, H, W, 3) array, for the grid generator.
bool arrayView(void *user, size_t k, Image *image, std::string *) {
  // The array is (rows, cols, height, width, 3), so view k lies k whole pictures from the start:
  // with 17 columns, view 20 is row 1, column 3. The pixels are copied into the image, and no
  // Python object is used.
  const py::buffer_info &b = *static_cast<const py::buffer_info *>(user);
  image->height = int(b.shape[2]), image->width = int(b.shape[3]);
  const size_t bytes = size_t(image->width) * image->height * 3;
  const uint8_t *in = static_cast<const uint8_t *>(b.ptr) + bytes * k;
  image->rgb.assign(in, in + bytes);
  return true;
}

PyField gridImport(const py::object &images, const py::object &grid, const py::object &size,
                   const py::object &shift, bool flip_rows, bool flip_cols,
                   const py::object &baseline) {
  GridOptions opts;
  opts.flip_rows = flip_rows, opts.flip_cols = flip_cols;
  opts.shift = finiteNumber(shift, "shift");
  // The shift may be negative, so its size is what is limited.
  if (std::fabs(opts.shift) > kMaxAxis)
    valueError("shift: " + std::to_string(opts.shift) + " pixels; at most " +
               std::to_string(kMaxAxis) + " either way");
  opts.baseline = finiteNumber(baseline, "baseline");
  if (!(opts.baseline > 0 && opts.baseline < 100))
    valueError("baseline: " + std::to_string(opts.baseline) + " does not lie in (0, 100)");
  // Reads `grid` as (cols, rows), the reverse of the array's leading axes, and stores it in opts.
  // Both branches below use it.
  auto gridValue = [&]() {
    const auto cr = sequence(grid, "grid", 2);
    const long cols = wholeNumber(cr[0], "grid[0]"), rows = wholeNumber(cr[1], "grid[1]");
    if (cols < 1 || rows < 1 || cols > kMaxAxis || rows > kMaxAxis)
      valueError("grid: " + std::to_string(cols) + " x " + std::to_string(rows) +
                 " cameras; 1 to " + std::to_string(kMaxAxis) + " each way");
    opts.cols = int(cols), opts.rows = int(rows);
  };

  int width = 0, height = 0;
  std::vector<std::string> paths;
  // The array and its buffer are declared out here because the generator keeps a pointer to
  // view_buffer and reads from it in createField, long after the branch has ended.
  py::array views;
  py::buffer_info view_buffer;
  if (py::isinstance<py::array>(images)) {
    views = checkedBytes(images, "images", 5);
    if (views.shape(4) != 3)
      valueError("images: shape " + shapeText(views) +
                 "; expected (rows, cols, height, width, 3) RGB views");
    if (views.shape(0) > kMaxAxis || views.shape(1) > kMaxAxis || views.shape(0) < 1 ||
        views.shape(1) < 1)
      valueError("images: shape " + shapeText(views) + "; 1 to " + std::to_string(kMaxAxis) +
                 " cameras each way");
    // The first axis counts rows and the second columns, so an array of shape (5, 9, ...) is a
    // grid of 9 columns and 5 rows.
    opts.rows = int(views.shape(0)), opts.cols = int(views.shape(1));
    if (!grid.is_none()) {
      // Overwrites the counts taken from the shape, so the comparison below sets the caller's grid
      // against the array. They must agree, and opts ends up with the same values.
      gridValue();
      if (opts.cols != views.shape(1) || opts.rows != views.shape(0))
        valueError("grid: " + std::to_string(opts.cols) + " x " + std::to_string(opts.rows) +
                   " cameras, but images holds " + std::to_string(views.shape(1)) + " x " +
                   std::to_string(views.shape(0)));
    }
    const py::ssize_t h = views.shape(2), w = views.shape(3);
    // Checks the sides and the pixel count in 64 bits before they become int.
    if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE ||
        int64_t(w) * h > IMAGE_MAX_PIXELS)
      valueError("images: views of " + std::to_string(w) + " x " + std::to_string(h) +
                 " pixels; at most " + std::to_string(IMAGE_MAX_SIDE) + " per side and " +
                 std::to_string(IMAGE_MAX_PIXELS) + " pixels");
    width = int(w), height = int(h);
    view_buffer = views.request();
  } else {
    // A str is a sequence of characters and would be read as a list of one-letter paths, so it is
    // refused by name.
    if (py::isinstance<py::str>(images) || !py::isinstance<py::sequence>(images))
      typeError("images: expected a list of image paths or a (rows, cols, height, width, 3) "
                "uint8 array, got " +
                typeName(images));
    for (py::handle h : images)
      paths.push_back(pathText(py::reinterpret_borrow<py::object>(h), "images"));
    if (grid.is_none())
      valueError("grid: (cols, rows) is needed with a list of images");
    gridValue();
    // The grid is checked against the number of paths first, and the images are looked at only if
    // that passes. An empty text means no problem.
    std::string problem = gridCheckOptions(opts, paths.size());
    if (problem.empty()) {
      // Released just for the image check; the inner scope ends before valueError, which needs the
      // GIL.
      py::gil_scoped_release nogil;
      problem = gridCheckImages(paths, &width, &height);
    }
    if (!problem.empty())
      valueError("images: " + problem);
  }

  int ns, nt;
  if (size.is_none()) {
    gridDefaultSize(width, height, &ns, &nt);
  } else {
    const auto st = sequence(size, "size", 2);
    const long s = wholeNumber(st[0], "size[0]"), t = wholeNumber(st[1], "size[1]");
    if (s < 1 || t < 1 || s > IMAGE_MAX_SIDE || t > IMAGE_MAX_SIDE)
      valueError("size: " + std::to_string(s) + " x " + std::to_string(t) + " samples; 1 to " +
                 std::to_string(IMAGE_MAX_SIDE) + " per side");
    ns = int(s), nt = int(t);
  }
  // In the order u, v, s, t: columns become u and rows v. The limit applies to the resampled size,
  // not to the size of the images.
  const py::ssize_t n[4] = {opts.cols, opts.rows, ns, nt};
  checkCounts("images", n, 3);

  GridGenerator g;
  // `paths` is filled only in the list branch, so an empty one selects the views held in the
  // array.
  if (paths.empty())
    gridGeneratorInitViews(g, arrayView, &view_buffer, opts, ns, nt);
  else
    gridGeneratorInit(g, &paths, opts, ns, nt);
  SlabRecipe r{};
  const SlabGeometry geometry = gridGeometry(opts, ns, nt);
  std::memcpy(r.uv, geometry.uv, sizeof r.uv);
  std::memcpy(r.st, geometry.st, sizeof r.st);
  r.nu = opts.cols, r.nv = opts.rows, r.ns = ns, r.nt = nt, r.bps = 3;
  // The recipe points into g, so g must stay in place until createField returns. Copying r into
  // the vector below copies this pointer, not the generator.
  r.generator = &g.gen;
  std::string error;
  std::shared_ptr<Field> field;
  {
    py::gil_scoped_release nogil;
    field = createField({r}, &error);
  }
  // Looked at before the field, because a failure of the generator is the more exact cause: it
  // concerns the images and raises ValueError, while other failures raise LIFError.
  if (!g.error.empty())
    valueError("images: " + g.error);
  if (!field)
    throw LIFError(error);
  return PyField{field};
}

// Gives, for example, "<lumarel.LightField: 2 slabs (17x17x256x256, 17x17x256x256 vq)>". Without
// slabs there is no bracketed list: "<lumarel.LightField: 0 slabs>".
std::string fieldRepr(const PyField &f) {
  const std::vector<PySlab> slabs = fieldSlabs(f);
  std::string text = "<lumarel.LightField: " + std::to_string(slabs.size()) + " slab" +
                     (slabs.size() == 1 ? "" : "s");
  for (const PySlab &s : slabs) {
    const SlabFacts sf = facts(s);
    // Finds the first slab by its address, which works because the loop variable is a reference
    // into the vector.
    text += (&s == &slabs.front() ? " (" : ", ") + std::to_string(sf.nu) + "x" +
            std::to_string(sf.nv) + "x" + std::to_string(sf.ns) + "x" + std::to_string(sf.nt) +
            (sf.quantised ? " vq" : "");
  }
  return text + (slabs.empty() ? ">" : ")>");
}

const char *kModuleDoc = R"(lumarel: light fields in the LIF format, as NumPy arrays.

Read, write, render and compress two-plane light fields with the lumarel library:

    import lumarel
    lf = lumarel.load("field.lif")             # LIF or gzip LIF, a path or its bytes
    slab = lf.slabs[0]
    slab.samples.shape                         # (nu, nv, ns, nt, channels), uint8
    image = lf.render(eye=(0.3, 0.2, 2.1))     # (height, width, 3) uint8
    frames = lf.orbit(36, size=(256, 256))     # (36, 256, 256, 3)
    lf.save("small.lif", vq=dict(tile=(2, 2, 2, 2), codewords=4096))

    made = lumarel.LightField.from_array(samples)          # (nu, nv, ns, nt, 3) uint8
    grid = lumarel.grid_import(views)                      # (rows, cols, H, W, 3) uint8
    grid = lumarel.grid_import(sorted(glob("views/*.png")), grid=(17, 17))

Failures of the library (a file that cannot be read or written) raise
lumarel.LIFError with the library's message; arguments of the wrong type, shape or
range raise TypeError or ValueError naming the argument. The library's messages also
go to standard error.

Loads, renders, saves and compression release the GIL; the library itself runs one
call at a time (the module serialises them), drawing a frame's rows on
lumarel.render_threads() threads (LUMAREL_THREADS) and compressing on the vector
quantiser's threads (LUMAREL_VQ_THREADS).
)";

} // namespace

PYBIND11_MODULE(lumarel, m) {
  m.doc() = kModuleDoc;
  m.attr("__version__") = LUMAREL_VERSION;
  // A Python process is never ended by the library: failures come back as values.
  lfSetExitOnFailure(0);
  lfSetDrawBanner(0);

  // Makes a LIFError thrown in C++ arrive in Python as lumarel.LIFError. Without it pybind11 would
  // translate it as its base class, into a RuntimeError.
  py::register_exception<LIFError>(m, "LIFError", PyExc_Exception);
  m.attr("LIFError").attr("__doc__") =
      "A LIF file or a library batch failed: the message is the library's report.";

  py::class_<PySlab>(m, "Slab", R"(One two-plane slab of a light field.

Rays are indexed by where they cross the UV plane and the ST plane; the samples form a
4-D array indexed (u, v, s, t), t fastest. A slab is stored raw (RGB or RGBA samples)
or vector-quantised (a codebook of 4-D tiles and one codeword index per tile).
Slabs belong to their LightField and stay valid as long as any of them is referenced.)")
      .def_property_readonly(
          "number", [](const PySlab &s) { return s.number; }, "Slab number, 0 to 29.")
      .def_property_readonly(
          "shape",
          [](const PySlab &s) {
            // Properties fetch the facts anew at each access, with one turn of the library lock,
            // and keep nothing in the Python object.
            const SlabFacts f = facts(s);
            return py::make_tuple(f.nu, f.nv, f.ns, f.nt);
          },
          "Samples along u, v, s, t: (nu, nv, ns, nt).")
      .def_property_readonly(
          "channels", [](const PySlab &s) { return facts(s).channels; },
          "Bytes per colour sample: 3 (RGB) or 4 (RGBA).")
      .def_property_readonly(
          "quantised", [](const PySlab &s) { return facts(s).quantised; },
          "True for a vector-quantised slab (codebook and indices instead of samples).")
      .def_property_readonly("samples", slabSamples, R"(The raw samples, without copying.

A read-only NumPy view (nu, nv, ns, nt, channels) of uint8 over the library's own
memory; it stays valid however the light field is used later. Once the field has
been rendered, RGB samples are held in 4-byte cells and the view is strided (not
C-contiguous); numpy.ascontiguousarray makes a packed copy. None for a
vector-quantised slab: decode() gives its samples.)")
      .def("decode", slabDecode, R"(The samples as a new array (nu, nv, ns, nt, channels) of uint8.

For a vector-quantised slab every tile is replaced by its codeword; for a raw slab this
is a packed copy of `samples`.)")
      .def_property_readonly("codebook", slabCodebook, R"(Codewords of a vector-quantised slab.

A new array (codewords, Tu, Tv, Ts, Tt, channels) of uint8: codeword i holds the samples
of one tile of Tu x Tv x Ts x Tt samples. None for a raw slab.)")
      .def_property_readonly("indices", slabIndices, R"(Codeword indices of a vector-quantised slab.

A read-only NumPy view (nu/Tu, nv/Tv, ns/Ts, nt/Tt) of uint16 over the library's memory:
the codeword of the tile that holds sample (u, v, s, t) is
indices[u // Tu, v // Tv, s // Ts, t // Tt]. None for a raw slab.)")
      .def_property_readonly(
          "tile",
          [](const PySlab &s) -> py::object {
            const SlabFacts f = facts(s);
            if (!f.quantised)
              return py::none();
            return py::make_tuple(f.tile[0], f.tile[1], f.tile[2], f.tile[3]);
          },
          "Tile size (Tu, Tv, Ts, Tt) of a vector-quantised slab; None for a raw slab.")
      .def_property_readonly(
          "uv_quad", [](const PySlab &s) { return quadArray(facts(s).uv); },
          R"(Corners of the UV plane: a new (4, 6) float64 array.

Per corner x, y, z, w (homogeneous position) and its plane coordinates (u, v).)")
      .def_property_readonly(
          "st_quad", [](const PySlab &s) { return quadArray(facts(s).st); },
          "Corners of the ST plane: (4, 6) float64, per corner x, y, z, w, s, t.")
      .def_property_readonly("depth", slabDepth, R"(The slab's disparity, or None without depth.

A new read-only (nu, nv, ns, nt) float32 array: for sample (u, v, s, t), the disparity of
the surface its ray meets, in ST samples per UV sample step. A point seen at ST sample s
from UV sample u is seen at s + d from u + 1 (and at t + d from v + 1): 0 on the ST
plane, negative nearer the UV plane, towards the slab's limit at infinity (where rays
that meet nothing lie, with confidence 0). Depth comes from a file with depth
(lumarel-depth, lumarel-make scene --depth) or LightField.estimate_depth().)")
      .def_property_readonly("depth_confidence", slabDepthConfidence,
                             R"(How far each disparity of `depth` can be trusted, or None.

A new read-only (nu, nv, ns, nt) float32 array of 0 (nothing known) to 1 (certain), in
steps of 1/255 as files keep it; None when the slab has no depth or its depth no
confidence.)")
      .def("__repr__", slabRepr);

  static const char *kRenderDoc = R"(Renders one view as the viewer draws it.

eye, center: the observer and the point it looks at (x, y, z), +y up.
fov: square field of view in degrees, in (0, 180).
size: (width, height) in pixels (or one int for a square), 1 to 16384 each.
filter: "none" (point sampling), "uv", "st" (bilinear in those planes) or "uvst".
plane_view: tint vector-quantised slabs as the viewer's "Ver Plano" does.
focus: the distance in front of the eye the view is focused at (0: each slab's own ST
  plane), 0.001 to 1000000.
aperture: the aperture radius in UV sample steps, 0 (a pinhole) to 16, with the profile
  aperture_shape, "disc" or "gauss". With a focus or an aperture the view is drawn by
  the library's focus-and-aperture method, which takes no filter.
depth_correct: draw the slabs that hold depth (Slab.depth) depth-corrected: each pixel
  through the surface its ray meets rather than through the focal plane (as the
  viewer's "Profundidade"); slabs without depth are drawn as without it.
depth_view: draw the disparity of the surface seen at each pixel in false colour
  (viridis, yellow the nearest) over the field's disparity range, instead of its
  colours (as the viewer's "Mapa de profundidade"; lumarel-render --depth-map adds a
  scale bar beside the same frame). Pixels of unknown depth are black, slabs without
  depth are not drawn. Either option draws with the focus-and-aperture method.

Returns a new (height, width, 3) uint8 array, top row first: byte for byte the frame
lumarel-render writes for the same options. Pixels no slab covers are black.)";

  py::class_<PyField>(m, "LightField", R"(A light field: up to 30 two-plane slabs.

Made by lumarel.load(path), LightField.from_array(samples) or lumarel.grid_import(...).
Each light field holds its own library context; its slabs are in `slabs`.)")
      .def_static("from_array", fromArray, py::arg("samples"), py::arg("uv_quad") = py::none(),
                  py::arg("st_quad") = py::none(),
                  R"(A light field made from arrays of samples.

samples: a C-contiguous (nu, nv, ns, nt, channels) uint8 array with 3 (RGB) or 4 (RGBA)
  channels for one slab, or a list of such arrays for slabs 0, 1, ...
uv_quad, st_quad: each slab's planes as (4, 6) arrays (per corner x, y, z, w and the
  two plane coordinates), or lists of them; by default the planes grid_import gives a
  grid of nu x nv views of ns x nt pixels (ST plane 1.1 across at z = 0, UV plane at
  z = 1.2, facing the starting camera at z = 2.1).

The samples are copied into the library through its create operator.)")
      .def_property_readonly("slabs", fieldSlabs, "The slabs, in ascending slab number.")
      .def(
          "render",
          [](const PyField &f, const py::object &eye, const py::object &center,
             const py::object &fov, const py::object &size, const py::object &filter,
             bool plane_view, const py::object &focus, const py::object &aperture,
             const py::object &aperture_shape, bool depth_correct, bool depth_view) {
            // viewFrom finishes its checks before render allocates the picture. The braces fill
            // FocusOptions by position; swapping the two depth flags would still compile.
            return render(f,
                          viewFrom(eye, center, fov, size, filter, plane_view,
                                   {focus, aperture, aperture_shape, depth_correct, depth_view}));
          },
          py::arg("eye") = py::make_tuple(0.0, 0.0, 2.1),
          py::arg("center") = py::make_tuple(0.0, 0.0, 0.0), py::arg("fov") = 30.0,
          py::arg("size") = py::make_tuple(384, 384), py::arg("filter") = "uvst",
          py::arg("plane_view") = false, py::arg("focus") = 0.0, py::arg("aperture") = 0.0,
          py::arg("aperture_shape") = "disc", py::arg("depth_correct") = false,
          py::arg("depth_view") = false, kRenderDoc)
      .def(
          "orbit",
          [](const PyField &f, const py::object &n, const py::object &eye, const py::object &center,
             const py::object &fov, const py::object &size, const py::object &filter,
             bool plane_view, const py::object &focus, const py::object &aperture,
             const py::object &aperture_shape, bool depth_correct, bool depth_view) {
            // Converted first, so a bad n is reported before a bad view option. Its range is
            // checked in orbit().
            const long views = wholeNumber(n, "n");
            return orbit(f, views,
                         viewFrom(eye, center, fov, size, filter, plane_view,
                                  {focus, aperture, aperture_shape, depth_correct, depth_view}));
          },
          py::arg("n"), py::arg("eye") = py::make_tuple(0.0, 0.0, 2.1),
          py::arg("center") = py::make_tuple(0.0, 0.0, 0.0), py::arg("fov") = 30.0,
          py::arg("size") = py::make_tuple(384, 384), py::arg("filter") = "uvst",
          py::arg("plane_view") = false, py::arg("focus") = 0.0, py::arg("aperture") = 0.0,
          py::arg("aperture_shape") = "disc", py::arg("depth_correct") = false,
          py::arg("depth_view") = false,
          R"(n views on the horizontal circle around center through eye.

View i turns 360 * i / n degrees as a drag to the right turns the viewer (view 0 looks
from eye); the options are render()'s. Returns a new (n, height, width, 3) uint8 array,
frame i as lumarel-render --orbit writes it.)")
      .def("save", save, py::arg("path"), py::arg("vq") = py::none(),
           R"(Writes the light field to a LIF file.

path: the file to write; it is replaced only once the new file is complete.
vq: None writes the slabs as they are. True or a dict vector-quantises raw slabs:
  tile  -- tile size (Tu, Tv, Ts, Tt) or one int for all four, powers of two dividing
           every slab's sample counts (default (2, 2, 2, 2));
  codewords -- codebook size, 1 to 65536 (default 16384);
  train_frac -- fraction of the slices that trains the codebook, in (0, 1] (default:
           enough for 64 training tiles per codeword).

The field streams through one library batch ([write], or [compress, write]); the field
in memory is not changed. Returns None, or for a quantised save a dict: psnr (dB, of
the written file against this field), max_error, codewords (as trained) and bytes
(the file's size).)")
      .def("compare", compare, py::arg("other"),
           R"(Sample differences from another light field of the same shape.

Returns a dict: psnr (dB for peak 255; inf for identical samples) and max_error (the
largest difference of one byte). Vector-quantised slabs are decoded. Raises ValueError
when the slabs differ in number or shape.)")
      .def(
          "estimate_depth",
          [](const PyField &f, const py::object &threads) {
            const long n = wholeNumber(threads, "threads");
            // Checked as long before the cast to int. Zero is allowed and passed on as the request
            // for the render threads.
            if (n < 0 || n > LF_MAX_RENDER_THREADS)
              valueError("threads: " + std::to_string(n) + "; 0 (the render threads) to " +
                         std::to_string(LF_MAX_RENDER_THREADS));
            std::string error;
            int status;
            {
              // The estimate runs without the GIL, and the scope ends before the status is turned
              // into an exception.
              py::gil_scoped_release nogil;
              status = estimateDepth(*f.field, int(n), &error);
            }
            if (status != 0)
              throw LIFError(error);
          },
          py::arg("threads") = 0,
          R"(Estimates the depth of every slab from its views, replacing any it held.

A plane sweep of every view against its neighbours one and two UV steps away, occlusion-
aware, with edge-aware cost aggregation and sub-sample refinement, as lumarel-depth
estimates it (the same disparities for every thread count). Afterwards Slab.depth and
Slab.depth_confidence hold the estimate, render(depth_correct=True) draws with it and
save() writes it. threads: 0 (render_threads()) or a count. Raises lumarel.LIFError
with the library's message for a slab of a single view (nothing to compare).)")
      .def("__repr__", fieldRepr);

  m.def("load", load, py::arg("source"), py::arg("name") = py::none(),
        R"doc(Loads a LIF light field, plain or gzip-compressed.

source: a path (str or os.PathLike), or the file's bytes in memory (bytes, bytearray or
  memoryview), which the library checks exactly as a file; `name` is what its messages
  call them (default "(memory)").

Every slab the file holds is read into memory. Raises lumarel.LIFError with the
library's message when the file cannot be read or is not a sound LIF file.)doc");

  m.def("grid_import", gridImport, py::arg("images"), py::arg("grid") = py::none(),
        py::arg("size") = py::none(), py::arg("shift") = 0.0, py::arg("flip_rows") = false,
        py::arg("flip_cols") = false, py::arg("baseline") = 1.0,
        R"(One slab from a regular grid of rectified camera views, as lumarel-make grid.

images: a (rows, cols, height, width, 3) uint8 array of views, or a list of PNG/JPEG
  files in row-major order (image k is camera column k % cols of row k // cols).
grid: (cols, rows) cameras; needed with a list of files.
size: (s, t) samples per view; the views are resampled (area average when shrinking).
  By default their own size, at most 1024 per side.
shift: disparity in pixels between neighbouring views that lands on the ST plane.
flip_rows, flip_cols: the views' camera rows run bottom to top / columns right to left.
baseline: width of the camera grid relative to the ST plane's (0 to 100).

Camera (col, row) becomes u = col, v = row, so u runs right and v down; sample
(u, v, s, t) is the view's pixel (s + (u - (nu - 1) / 2) * shift, t + (v - (nv - 1) /
2) * shift), interpolated and clamped at the edges. Returns a LightField in memory;
save() writes it, byte for byte as lumarel-make grid writes the same grid.)");

  m.def("render_threads", lfRenderThreads,
        "Threads a frame is drawn with (LUMAREL_THREADS, else one per core).");
  m.def(
      "set_render_threads",
      [](const py::object &n) {
        const long threads = wholeNumber(n, "threads");
        // The argument is checked with the GIL held, since the error is a Python exception.
        if (threads < 0 || threads > LF_MAX_RENDER_THREADS)
          valueError("threads: " + std::to_string(threads) + "; 0 (the default) to " +
                     std::to_string(LF_MAX_RENDER_THREADS));
        // Waits for a running library call, so the count does not change in the middle of a frame.
        // The GIL is given up first, which lets other Python threads go on during the wait.
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(libraryLock());
        lfSetRenderThreads(int(threads));
      },
      py::arg("threads"),
      "Draws frames on this many threads; 0 returns to LUMAREL_THREADS or one per core. "
      "Frames are the same for every thread count.");
}
