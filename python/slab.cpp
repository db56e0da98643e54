// lumarel.Slab: a slab's sizes and planes, its samples and codeword indices as views of
// the library's memory (in the file's order and in image order), its codebook, decoded
// samples and depth as new arrays, and its depth set from an array.
#include "python/slab.h"

#include <pybind11/numpy.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "lf/depth.h"
#include "lf/field.h"
#include "lf/samples.h"
#include "python/arguments.h"
#include "python/call.h"
#include "python/errors.h"

namespace py = pybind11;

namespace lumarel_py {

// Gives Python the contents of one slab, known here only by its field and number, so the slab is
// looked up anew when its contents are needed. slabFacts copies sizes, kind and planes out under
// the field's lock, throws if the slab no longer exists, and is the first step of most other
// functions. Raw samples and indices go out as arrays over the library's memory, held by a
// SampleBuffer that the field also registers. The codebook, decoded samples and depth go out as
// new arrays. Where a slab's kind lacks what is asked for, the answer is None.
SlabFacts slabFacts(const PySlab &s) {
  SlabFacts f{};
  bool found;
  {
    // The GIL is let go before the lock is waited for; otherwise a thread that holds the lock and
    // needs the GIL would wait for this one forever. On leaving the block the lock is released
    // first, then the GIL is taken back.
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(s.field->lock);
    const LFSlab *slab = s.field->slab(s.number);
    found = slab != nullptr;
    if (found) {
      int count[4];
      lfSlabSampleCounts(slab, count);
      f.nu = count[0], f.nv = count[1], f.ns = count[2], f.nt = count[3];
      f.channels = lfSlabColourBytes(slab);
      f.quantised = lfSlabKind(slab) == LF_SLAB_VQ;
      lfSlabTile(slab, f.tile);
      f.codewords = lfSlabCodewords(slab);
      f.has_depth = lfSlabDepth(slab) != nullptr;
      lfSlabQuad(slab, LF_UV_PLANE, f.uv);
      lfSlabQuad(slab, LF_ST_PLANE, f.st);
    }
  }
  // Thrown outside the block, with the lock released and the GIL held again.
  if (!found)
    throw std::logic_error("the slab is gone");
  return f;
}

namespace {

// What a view of the slab's memory shows: its raw samples or its codeword indices.
const uint8_t *heldBytes(const LFSlab *slab) {
  // Indices are 16-bit but pass through here as bytes, so that one SampleBuffer type serves both
  // kinds of slab; slabIndices casts the pointer back.
  return lfSlabKind(slab) == LF_SLAB_VQ ? reinterpret_cast<const uint8_t *>(lfSlabIndices(slab))
                                        : lfSlabSamples(slab);
}

// Makes one row of six doubles per corner: corner 2 fills elements 12 to 17.
py::array quadArray(const LFVertex *q) {
  py::array_t<double> a({4, 6});
  double *d = a.mutable_data();
  for (int k = 0; k < 4; k++) {
    const double v[6] = {q[k].x, q[k].y, q[k].z, q[k].w, q[k].coord[0], q[k].coord[1]};
    std::memcpy(d + 6 * k, v, sizeof v);
  }
  return a;
}

// Clears NumPy's write flag, so that Python code cannot assign through an array that may lie over
// the library's memory. The same array is returned, not a copy.
py::array readOnly(py::array a) {
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

// The slab's buffer, registered so that a batch that would replace it hands it over.
std::shared_ptr<SampleBuffer> sampleBuffer(const PySlab &s, int *width) {
  // No Python object is touched in this function, so it runs to its end without the GIL. The
  // pointer and the element width are read under one lock and therefore describe the same state of
  // the slab.
  py::gil_scoped_release nogil;
  std::lock_guard<std::mutex> lock(s.field->lock);
  const LFSlab *slab = s.field->slab(s.number);
  const uint8_t *held = heldBytes(slab);
  // The field's entry does not own the buffer: lock() gives null once the last array using it is
  // gone.
  std::shared_ptr<SampleBuffer> buffer = s.field->views[s.number].lock();
  // Arrays over the same memory share one buffer. If the slab's memory has moved since the buffer
  // was registered, a new one is made, and older arrays keep the buffer they have.
  if (!buffer || buffer->data != held) {
    buffer = std::make_shared<SampleBuffer>();
    // The buffer owns a share of the field, so an array can outlive the Python LightField it came
    // from.
    buffer->field = s.field;
    buffer->data = held;
    s.field->views[s.number] = buffer;
  }
  *width = lfSlabElementBytes(slab);
  return buffer;
}

// Wraps a share of the buffer in a capsule that becomes the array's base object. NumPy drops the
// capsule when the array and the views derived from it are gone, and its destructor then deletes
// the share.
py::capsule keepAlive(std::shared_ptr<SampleBuffer> buffer) {
  auto *held = new std::shared_ptr<SampleBuffer>(std::move(buffer));
  return py::capsule(held, [](void *p) { delete static_cast<std::shared_ptr<SampleBuffer> *>(p); });
}

// A read-only view of the raw samples: in the file's order (u, v, s, t, channel), or in
// image order (v, u, t, s, channel) = (camera row, camera column, row, column, channel).
py::object samplesView(const PySlab &s, bool image_order) {
  const SlabFacts f = slabFacts(s);
  if (f.quantised)
    return py::none();
  int width = 0;
  std::shared_ptr<SampleBuffer> buffer = sampleBuffer(s, &width);
  // Drawn samples are held widened to 4 bytes, the fill byte first: the view skips it.
  const py::ssize_t w = width, c = f.channels;
  // Byte steps in the file's order, where t runs fastest, then s, v and u. With nv = 3, ns = 4, nt
  // = 5 and 4-byte cells, st is 4, ss 20, sv 80 and su 240.
  const py::ssize_t su = w * f.nt * f.ns * f.nv, sv = w * f.nt * f.ns, ss = w * f.nt, st = w;
  std::vector<py::ssize_t> shape = {f.nu, f.nv, f.ns, f.nt, c};
  std::vector<py::ssize_t> strides = {su, sv, ss, st, 1};
  if (image_order) {
    // Only the axes change places, no bytes move: shape and strides must be permuted alike, or an
    // index would step through the wrong dimension.
    shape = {f.nv, f.nu, f.nt, f.ns, c};
    strides = {sv, su, st, ss, 1};
  }
  // With 3 channels in 4-byte cells the view starts at byte 1; where width equals channels the
  // offset is 0.
  const uint8_t *data = buffer->data + (width - f.channels);
  return readOnly(py::array(py::dtype::of<uint8_t>(), shape, strides, data, keepAlive(buffer)));
}

// A read-only float32 (nu, nv, ns, nt) array that owns `values`.
py::array depthArray(const int shape[4], std::vector<float> &&values) {
  // Moving the vector to the heap gives the values a fixed address for the array's life without
  // copying them; the capsule frees them with the array. The empty strides below mean packed C
  // order.
  auto *held = new std::vector<float>(std::move(values));
  py::capsule owner(held, [](void *p) { delete static_cast<std::vector<float> *>(p); });
  const std::vector<py::ssize_t> dims = {shape[0], shape[1], shape[2], shape[3]};
  return readOnly(py::array(py::dtype::of<float>(), dims, {}, held->data(), owner));
}

py::object slabDepth(const PySlab &s, bool confidence) {
  DepthCopy d;
  bool has;
  {
    // The values are copied out without the GIL; the arrays are built after it is back.
    py::gil_scoped_release nogil;
    has = copyDepth(*s.field, s.number, confidence, &d);
  }
  if (!has)
    return py::none();
  // Depth can exist without confidences; an empty vector then gives None, not an empty array.
  if (confidence)
    return d.confidence.empty() ? py::object(py::none())
                                : py::object(depthArray(d.shape, std::move(d.confidence)));
  return depthArray(d.shape, std::move(d.disparity));
}

// (nu, nv, ns, nt) floats for `name`, as a C-contiguous float32 array.
py::array_t<float> depthValues(const py::object &obj, const std::string &name, const SlabFacts &f) {
  // These flags have NumPy convert other number types, lists and strided arrays to packed float32,
  // so that setDepth can hand the library a plain pointer. Input already in that form may be used
  // without a copy.
  py::array_t<float, py::array::c_style | py::array::forcecast> a;
  try {
    a = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(obj);
  } catch (py::error_already_set &) {
  }
  // A failed conversion leaves the array empty, whether or not an exception was caught, so this
  // one test covers both cases.
  if (!a)
    typeError(name + ": expected an array of numbers, got " + typeName(obj));
  const std::vector<py::ssize_t> want = {f.nu, f.nv, f.ns, f.nt};
  // The number of dimensions is tested first, because the comparison after it reads four shape
  // entries.
  if (a.ndim() != 4 || std::vector<py::ssize_t>(a.shape(), a.shape() + 4) != want)
    valueError(name + ": shape " + shapeText(a) + "; the slab's depth is (nu, nv, ns, nt) = (" +
               std::to_string(f.nu) + ", " + std::to_string(f.nv) + ", " + std::to_string(f.ns) +
               ", " + std::to_string(f.nt) + ")");
  return a;
}

void setDepth(const PySlab &s, const py::object &disparity, const py::object &confidence) {
  const SlabFacts f = slabFacts(s);
  // Declared outside the branches because dp and cp point into these arrays, which must live until
  // the call has ended.
  py::array_t<float> d, c;
  const float *dp = nullptr, *cp = nullptr;
  // None for both arguments leaves dp null, which means remove the depth. Confidences without a
  // depth are refused.
  if (!disparity.is_none()) {
    d = depthValues(disparity, "depth", f);
    dp = d.data();
    if (!confidence.is_none()) {
      c = depthValues(confidence, "confidence", f);
      cp = c.data();
    }
  } else if (!confidence.is_none()) {
    valueError("confidence: there is no depth to give confidences to");
  }
  Call call{py::none()};
  // The slab is looked up inside the call, so the pointer is not carried over from before it.
  // Clearing returns 0 in the place of lfSetDepth's status.
  call.run(*s.field, [&] {
    LFSlab *slab = s.field->slab(s.number);
    if (!dp) {
      lfClearDepth(slab);
      return 0;
    }
    return lfSetDepth(slab, dp, cp);
  });
  call.finish("depth");
}

py::object slabIndices(const PySlab &s) {
  const SlabFacts f = slabFacts(s);
  if (!f.quantised)
    return py::none();
  int width = 0;
  std::shared_ptr<SampleBuffer> buffer = sampleBuffer(s, &width);
  // One index stands for a whole tile, so each size is divided by the tile's: 16 x 16 x 64 x 64
  // samples in tiles of 2 x 2 x 2 x 2 give 8 x 8 x 32 x 32 indices.
  std::vector<py::ssize_t> shape = {f.nu / f.tile[0], f.nv / f.tile[1], f.ns / f.tile[2],
                                    f.nt / f.tile[3]};
  // The indices lie packed in C order, so no strides are given. The capsule keeps the memory alive
  // as it does for samples.
  return readOnly(py::array(py::dtype::of<uint16_t>(), shape, {},
                            reinterpret_cast<const uint16_t *>(buffer->data), keepAlive(buffer)));
}

py::object slabCodebook(const PySlab &s) {
  const SlabFacts f = slabFacts(s);
  if (!f.quantised)
    return py::none();
  // The array is made while the GIL is held; the copy loop then works on raw pointers only.
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{f.codewords, f.tile[0], f.tile[1], f.tile[2],
                                                    f.tile[3], f.channels});
  uint8_t *o = out.mutable_data();
  {
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(s.field->lock);
    const LFSlab *slab = s.field->slab(s.number);
    const uint8_t *words = lfSlabCodebook(slab);
    // The first factor is widened to size_t, so that the whole product is computed in that type
    // and not in int.
    const size_t samples = size_t(f.codewords) * f.tile[0] * f.tile[1] * f.tile[2] * f.tile[3];
    // Codewords have an element width of their own, asked for separately from the slab's. With
    // width 4 and 3 channels, sample i is read from byte 4i + 1 and written to byte 3i, which
    // drops the leading fill byte.
    const int width = lfSlabCodewordElementBytes(slab), skip = width - f.channels;
    for (size_t i = 0; i < samples; i++)
      std::memcpy(o + i * f.channels, words + i * width + skip, size_t(f.channels));
  }
  return out;
}

py::array slabDecode(const PySlab &s) {
  const SlabFacts f = slabFacts(s);
  // The packed shape must match the offsets in the loop below, which writes one (s, t) slice per
  // UV sample.
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{f.nu, f.nv, f.ns, f.nt, f.channels});
  uint8_t *o = out.mutable_data();
  {
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(s.field->lock);
    const LFSlab *slab = s.field->slab(s.number);
    // Slices follow each other with v running fastest: with nv = 3, the slice for u = 1, v = 2 is
    // number 5 and starts at 5 * slice bytes.
    const size_t slice = size_t(f.ns) * f.nt * f.channels;
    for (int u = 0; u < f.nu; u++)
      for (int v = 0; v < f.nv; v++)
        lfDecodeSlice(slab, u, v, o + slice * (size_t(u) * f.nv + v));
  }
  return out;
}

py::object slabViews(const PySlab &s) {
  // A raw slab needs no copy. For a quantised one the transpose swaps u with v and s with t, and
  // is itself a view that keeps the decoded array alive. It is made read-only so that both kinds
  // behave alike.
  if (!slabFacts(s).quantised)
    return samplesView(s, true);
  // Decoded, then seen in image order.
  return readOnly(slabDecode(s).attr("transpose")(1, 0, 3, 2, 4));
}

std::string slabRepr(const PySlab &s) {
  const SlabFacts f = slabFacts(s);
  // Sizes are given rows first, as in image order: nv = 4, nu = 5, nt = 480 and ns = 640 read as 4
  // x 5 views of 480 x 640.
  std::string text = "<lumarel.Slab " + std::to_string(s.number) + ": " + std::to_string(f.nv) +
                     " x " + std::to_string(f.nu) + " views of " + std::to_string(f.nt) + " x " +
                     std::to_string(f.ns) + (f.channels == 3 ? " RGB" : " RGBA");
  if (f.quantised)
    text += ", vector-quantised: " + std::to_string(f.codewords) + " codewords of " +
            std::to_string(f.tile[0]) + "x" + std::to_string(f.tile[1]) + "x" +
            std::to_string(f.tile[2]) + "x" + std::to_string(f.tile[3]);
  if (f.has_depth)
    text += ", with depth";
  return text + ">";
}

} // namespace

void bindSlab(py::module_ &m) {
  py::class_<PySlab> cls(m, "Slab", R"(One two-plane slab of a light field.

Rays are indexed by where they cross the UV plane and the ST plane; the samples form a
4-D array indexed (u, v, s, t). For a camera grid, u is the camera column, v the camera
row, s the pixel column and t the pixel row of its photographs:

    views[row, column, y, x] == samples[column, row, x, y]

`views` (and everything in lumarel.LightField) is in that image order; `samples`,
`shape`, `depth` and `indices` are in the file's own (u, v, s, t) order. A slab is stored
raw (RGB or RGBA samples) or vector-quantised (a codebook of 4-D tiles and one codeword
index per tile). Slabs belong to their LightField and stay valid as long as any of them
is referenced.)");
  // Makes Python show the class as lumarel.Slab, not under the extension module that defines it.
  cls.attr("__module__") = "lumarel";
  cls.def_property_readonly(
         "number", [](const PySlab &s) { return s.number; }, "Slab number, 0 to 29.")
      .def_property_readonly(
          "shape",
          [](const PySlab &s) {
            // Each property read takes fresh facts under the lock; nothing is cached in the Slab
            // object.
            const SlabFacts f = slabFacts(s);
            return py::make_tuple(f.nu, f.nv, f.ns, f.nt);
          },
          "Samples along u, v, s, t, the file's order: (nu, nv, ns, nt).")
      .def_property_readonly(
          "grid_shape",
          [](const PySlab &s) {
            // Rows come first, so nv precedes nu, the reverse of their order in shape.
            const SlabFacts f = slabFacts(s);
            return py::make_tuple(f.nv, f.nu);
          },
          "Cameras (UV samples) as (rows, columns) = (nv, nu).")
      .def_property_readonly(
          "view_shape",
          [](const PySlab &s) {
            const SlabFacts f = slabFacts(s);
            return py::make_tuple(f.nt, f.ns);
          },
          "Pixels of one view (ST samples) as (height, width) = (nt, ns).")
      .def_property_readonly(
          "channels", [](const PySlab &s) { return slabFacts(s).channels; },
          "Bytes per colour sample: 3 (RGB) or 4 (RGBA).")
      .def_property_readonly(
          "quantised", [](const PySlab &s) { return slabFacts(s).quantised; },
          "True for a vector-quantised slab (codebook and indices instead of samples).")
      .def_property_readonly("views", slabViews,
                             R"(The views in image order: (rows, columns, height, width, channels).

views[row, column] is the photograph of the camera in that row and column, top row of
pixels first. For a raw slab a read-only view of the library's memory (no copy; strided,
numpy.ascontiguousarray makes a packed copy); for a vector-quantised slab a new array
of its decoded samples.)")
      .def_property_readonly(
          "samples", [](const PySlab &s) { return samplesView(s, false); },
          R"(The raw samples in the file's order, without copying.

A read-only NumPy view (nu, nv, ns, nt, channels) = (column, row, x, y, channel) of
uint8 over the library's own memory; it stays valid however the light field is used
later. Once the field has been rendered, RGB samples are held in 4-byte cells and the
view is strided; numpy.ascontiguousarray makes a packed copy. None for a
vector-quantised slab: decode() gives its samples. `views` is the same in image order.)")
      .def("decode", slabDecode, R"(The samples as a new array (nu, nv, ns, nt, channels) of uint8.

In the file's order, as `samples`. For a vector-quantised slab every tile is replaced by
its codeword; for a raw slab this is a packed copy of `samples`.)")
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
            // The lambda names its return type because one path returns None and the other a
            // tuple, and the two must share a type.
            const SlabFacts f = slabFacts(s);
            if (!f.quantised)
              return py::none();
            return py::make_tuple(f.tile[0], f.tile[1], f.tile[2], f.tile[3]);
          },
          "Tile size (Tu, Tv, Ts, Tt) of a vector-quantised slab; None for a raw slab.")
      .def_property_readonly(
          "uv_quad", [](const PySlab &s) { return quadArray(slabFacts(s).uv); },
          R"(Corners of the UV plane: a new (4, 6) float64 array.

Per corner x, y, z, w (homogeneous position) and its plane coordinates (u, v).)")
      .def_property_readonly(
          "st_quad", [](const PySlab &s) { return quadArray(slabFacts(s).st); },
          "Corners of the ST plane: (4, 6) float64, per corner x, y, z, w, s, t.")
      .def_property(
          "depth", [](const PySlab &s) { return slabDepth(s, false); },
          [](const PySlab &s, const py::object &value) { setDepth(s, value, py::none()); },
          R"(The slab's disparity in the file's order and sign, or None without depth.

A new read-only (nu, nv, ns, nt) float32 array: for sample (u, v, s, t), the disparity of
the surface its ray meets, in ST samples per UV sample step. A point seen at ST sample s
from UV sample u is seen at s + d from u + 1 (and at t + d from v + 1): 0 on the ST
plane, negative nearer the UV plane (the light-field benchmarks' sign is the opposite:
LightField.disparity), towards the slab's limit at infinity (where rays that meet
nothing lie, with confidence 0). Assigning an array of that shape sets the depth (with
full confidence; LightField.set_depth takes confidences), None removes it.)")
      .def_property_readonly(
          "depth_confidence", [](const PySlab &s) { return slabDepth(s, true); },
          R"(How far each disparity of `depth` can be trusted, or None.

A new read-only (nu, nv, ns, nt) float32 array of 0 (nothing known) to 1 (certain), in
steps of 1/255 as files keep it; None when the slab has no depth or its depth no
confidence.)")
      .def("_set_depth", setDepth, py::arg("depth"), py::arg("confidence"))
      .def("__repr__", slabRepr);
}

} // namespace lumarel_py
