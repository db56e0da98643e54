// lumarel.Slab: a slab's sizes and planes, its samples and codeword indices as views of
// the library's memory, its codebook, decoded samples and depth as new arrays.
#include "python/slab.h"

#include <pybind11/numpy.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "lf/field.h"
#include "lf/samples.h"

namespace py = pybind11;

namespace lumarel_py {

SlabFacts slabFacts(const PySlab &s) {
  std::lock_guard<std::mutex> lock(libraryLock());
  const LFSlab *slab = s.field->slab(s.number);
  if (!slab)
    throw std::logic_error("the slab is gone");
  SlabFacts f{};
  int count[4];
  lfSlabSampleCounts(slab, count);
  f.nu = count[0], f.nv = count[1], f.ns = count[2], f.nt = count[3];
  f.channels = lfSlabColourBytes(slab);
  f.quantised = lfSlabKind(slab) == LF_SLAB_VQ;
  lfSlabTile(slab, f.tile);
  f.codewords = lfSlabCodewords(slab);
  lfSlabQuad(slab, LF_UV_PLANE, f.uv);
  lfSlabQuad(slab, LF_ST_PLANE, f.st);
  return f;
}

namespace {

SlabFacts facts(const PySlab &s) { return slabFacts(s); }

// What a view of the slab's memory shows: its raw samples or its codeword indices.
const uint8_t *heldBytes(const LFSlab *slab) {
  return lfSlabKind(slab) == LF_SLAB_VQ ? reinterpret_cast<const uint8_t *>(lfSlabIndices(slab))
                                        : lfSlabSamples(slab);
}

py::array quadArray(const LFVertex *q) {
  py::array_t<double> a({4, 6});
  double *d = a.mutable_data();
  for (int k = 0; k < 4; k++) {
    const double v[6] = {q[k].x, q[k].y, q[k].z, q[k].w, q[k].coord[0], q[k].coord[1]};
    std::memcpy(d + 6 * k, v, sizeof v);
  }
  return a;
}

py::array readOnly(py::array a) {
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

// The slab's buffer, registered so that a batch that would replace it hands it over.
std::shared_ptr<SampleBuffer> sampleBuffer(const PySlab &s, int *width) {
  std::lock_guard<std::mutex> lock(libraryLock());
  const LFSlab *slab = s.field->slab(s.number);
  const uint8_t *held = heldBytes(slab);
  std::shared_ptr<SampleBuffer> buffer = s.field->views[s.number].lock();
  if (!buffer || buffer->data != held) {
    buffer = std::make_shared<SampleBuffer>();
    buffer->field = s.field;
    buffer->data = held;
    s.field->views[s.number] = buffer;
  }
  *width = lfSlabElementBytes(slab);
  return buffer;
}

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
  std::vector<py::ssize_t> shape = {f.nu, f.nv, f.ns, f.nt, c};
  std::vector<py::ssize_t> strides = {w * f.nt * f.ns * f.nv, w * f.nt * f.ns, w * f.nt, w, 1};
  const uint8_t *data = buffer->data + (width - f.channels);
  return readOnly(py::array(py::dtype::of<uint8_t>(), shape, strides, data, keepAlive(buffer)));
}

// A read-only float32 (nu, nv, ns, nt) array that owns `values`.
py::array depthArray(const int shape[4], std::vector<float> &&values) {
  auto *held = new std::vector<float>(std::move(values));
  py::capsule owner(held, [](void *p) { delete static_cast<std::vector<float> *>(p); });
  const std::vector<py::ssize_t> dims = {shape[0], shape[1], shape[2], shape[3]};
  return readOnly(py::array(py::dtype::of<float>(), dims, {}, held->data(), owner));
}

py::object slabDepth(const PySlab &s) {
  DepthCopy d;
  bool has;
  {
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
  if (!has || d.confidence.empty())
    return py::none();
  return depthArray(d.shape, std::move(d.confidence));
}

py::object slabIndices(const PySlab &s) {
  const SlabFacts f = facts(s);
  if (!f.quantised)
    return py::none();
  int width = 0;
  std::shared_ptr<SampleBuffer> buffer = sampleBuffer(s, &width);
  std::vector<py::ssize_t> shape = {f.nu / f.tile[0], f.nv / f.tile[1], f.ns / f.tile[2],
                                    f.nt / f.tile[3]};
  return readOnly(py::array(py::dtype::of<uint16_t>(), shape, {},
                            reinterpret_cast<const uint16_t *>(buffer->data), keepAlive(buffer)));
}

py::object slabCodebook(const PySlab &s) {
  const SlabFacts f = facts(s);
  if (!f.quantised)
    return py::none();
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{f.codewords, f.tile[0], f.tile[1], f.tile[2],
                                                    f.tile[3], f.channels});
  uint8_t *o = out.mutable_data();
  {
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(libraryLock());
    const LFSlab *slab = s.field->slab(s.number);
    const uint8_t *words = lfSlabCodebook(slab);
    const size_t samples = size_t(f.codewords) * f.tile[0] * f.tile[1] * f.tile[2] * f.tile[3];
    const int width = lfSlabCodewordElementBytes(slab), skip = width - f.channels;
    for (size_t i = 0; i < samples; i++)
      std::memcpy(o + i * f.channels, words + i * width + skip, size_t(f.channels));
  }
  return out;
}

py::array slabDecode(const PySlab &s) {
  const SlabFacts f = facts(s);
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{f.nu, f.nv, f.ns, f.nt, f.channels});
  uint8_t *o = out.mutable_data();
  {
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(libraryLock());
    const LFSlab *slab = s.field->slab(s.number);
    const size_t slice = size_t(f.ns) * f.nt * f.channels;
    for (int u = 0; u < f.nu; u++)
      for (int v = 0; v < f.nv; v++)
        lfDecodeSlice(slab, u, v, o + slice * (size_t(u) * f.nv + v));
  }
  return out;
}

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

} // namespace

void bindSlab(py::module_ &m) {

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
}

} // namespace lumarel_py
