// lumarel.LightField and the functions that make one: loading, making from arrays and
// camera grids, saving with or without compression, comparing, estimating depth.
#include "python/field.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lf/container.h"
#include "lf/draw.h"
#include "lf/field.h"
#include "lf/limits.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/vq_plan.h"
#include "python/arguments.h"
#include "python/errors.h"
#include "tools/authoring/grid_import.h"

namespace py = pybind11;

namespace lumarel_py {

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

namespace {

PyField load(const py::object &source, const py::object &name) {
  std::string error;
  std::shared_ptr<FieldContext> field;
  if (py::isinstance<py::bytes>(source) || py::isinstance<py::bytearray>(source) ||
      py::isinstance<py::memoryview>(source)) {
    std::string label = LF_MEMORY_NAME;
    if (!name.is_none()) {
      if (!py::isinstance<py::str>(name))
        typeError("name: expected a str, got " + typeName(name));
      label = name.cast<std::string>();
    }
    const py::buffer_info bytes = py::reinterpret_borrow<py::buffer>(source).request();
    if (bytes.ndim != 1 || bytes.itemsize != 1 || bytes.strides[0] != 1)
      valueError("source: expected contiguous bytes");
    py::gil_scoped_release nogil;
    field = loadBytes(bytes.ptr, size_t(bytes.size), label, &error);
  } else {
    if (!name.is_none())
      typeError("name: only bytes in memory take a name");
    const std::string p = pathText(source, "source");
    py::gil_scoped_release nogil;
    field = loadField(p, &error);
  }
  if (!field)
    throw LIFError(error);
  return PyField{field};
}

// ---------------------------------------------------------------------------
// Saving, with the compression settings checked against the field.

VQRequest vqRequest(const py::object &vq, const PyField &f) {
  const LFVQSettings defaults;
  VQRequest r{{defaults.tile[0], defaults.tile[1], defaults.tile[2], defaults.tile[3]},
              defaults.codewords,
              0,
              0};
  bool chosen = false; // tile or codewords given
  if (!py::isinstance<py::bool_>(vq)) {
    if (!py::isinstance<py::dict>(vq))
      typeError("vq: expected None, True or a dict of tile, codewords, train_frac and quality, "
                "got " +
                typeName(vq));
    for (auto item : py::reinterpret_borrow<py::dict>(vq)) {
      const std::string key = py::str(item.first).cast<std::string>();
      const py::object value = py::reinterpret_borrow<py::object>(item.second);
      if (key == "tile" || key == "codewords")
        chosen = true;
      if (key == "quality") {
        r.quality = finiteNumber(value, "vq['quality']");
        if (!(r.quality > 0 && r.quality < 99))
          valueError("vq['quality']: " + std::to_string(r.quality) + " dB does not lie in (0, 99)");
      } else if (key == "tile") {
        if (py::isinstance<py::int_>(value)) {
          r.tile[0] = r.tile[1] = r.tile[2] = r.tile[3] = int(wholeNumber(value, "vq['tile']"));
        } else {
          const auto t = sequence(value, "vq['tile']", 4);
          for (int i = 0; i < 4; i++)
            r.tile[i] = int(wholeNumber(t[size_t(i)], "vq['tile']"));
        }
      } else if (key == "codewords") {
        const long c = wholeNumber(value, "vq['codewords']");
        if (c < 1 || c > 65536)
          valueError("vq['codewords']: " + std::to_string(c) + "; a codebook holds 1 to 65536");
        r.codewords = int(c);
      } else if (key == "train_frac") {
        r.train_frac = finiteNumber(value, "vq['train_frac']");
        if (!(r.train_frac > 0 && r.train_frac <= 1))
          valueError("vq['train_frac']: " + std::to_string(r.train_frac) +
                     " does not lie in (0, 1]");
      } else {
        typeError("vq: unknown setting '" + key + "' (tile, codewords, train_frac, quality)");
      }
    }
  }
  if (r.quality > 0 && chosen)
    valueError("vq['quality'] chooses the tile and the codebook size itself: leave out tile and "
               "codewords");
  for (int t : r.tile)
    if (t < 1 || (t & (t - 1)) != 0 || t > kMaxAxis)
      valueError("vq['tile']: " + std::to_string(t) + " is not a power of two");
  if (r.tile[0] * int64_t(r.tile[1]) * r.tile[2] * r.tile[3] > 65536)
    valueError("vq['tile']: a tile of more than 65536 samples");
  int channels = 0;
  for (const PySlab &s : fieldSlabs(f)) {
    const SlabFacts sf = slabFacts(s);
    const std::string slab = "slab " + std::to_string(s.number);
    if (sf.quantised)
      valueError("vq: " + slab + " is vector-quantised already");
    if (channels && sf.channels != channels)
      valueError("vq: the slabs differ in channels; one codebook cannot hold both");
    channels = sf.channels;
    const int n[4] = {sf.nu, sf.nv, sf.ns, sf.nt};
    for (int i = 0; i < 4; i++)
      if (n[i] % r.tile[i] != 0)
        valueError("vq['tile']: " + std::to_string(r.tile[i]) + " does not divide the " +
                   std::to_string(n[i]) + " samples along " + "uvst"[i] + " of " + slab);
  }
  return r;
}

py::object save(const PyField &f, const py::object &path, const py::object &vq,
                const py::object &depth_error) {
  const std::string p = pathText(path, "path");
  WriteRequest write;
  if (!depth_error.is_none()) {
    write.depth_error = finiteNumber(depth_error, "depth_error");
    if (write.depth_error < 0)
      valueError("depth_error: " + std::to_string(write.depth_error) + " is negative");
  }
  if (const std::string problem = lfContainerNameProblem(p.c_str()); !problem.empty())
    throw LIFError(p + ": " + problem);
  std::optional<VQRequest> request;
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
    status = saveField(*f.field, p, request ? &*request : nullptr, write, &error);
    if (status == 0 && request) {
      std::shared_ptr<FieldContext> written = loadField(p, &error);
      if (!written || !compareFields(*f.field, *written, &diff, &error)) {
        status = 1;
      } else {
        std::lock_guard<std::mutex> lock(libraryLock());
        for (int n : written->slabNumbers())
          codewords = std::max<int64_t>(codewords, lfSlabCodewords(written->slab(n)));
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
  int n[4];
  lfSlabSampleCounts(slab, n);
  const int bps = lfSlabColourBytes(slab);
  const size_t slice = size_t(n[2]) * n[3] * bps;
  if (size_t(out_size) != slice || b.shape[4] != bps)
    return 0;
  std::memcpy(out,
              static_cast<const uint8_t *>(b.ptr) +
                  slice * (size_t(pos->pos_u) * n[1] + size_t(pos->pos_v)),
              slice);
  return 1;
}

// The planes a slab gets by default: those grid_import gives nu x nv views of ns x nt.
void defaultGeometry(int nu, int nv, int ns, int nt, double uv[24], double st[24]) {
  GridOptions opts;
  opts.cols = nu, opts.rows = nv;
  const SlabGeometry g = gridGeometry(opts, ns, nt);
  std::memcpy(uv, g.uv, sizeof g.uv);
  std::memcpy(st, g.st, sizeof g.st);
}

PyField fromArray(const py::object &samples, const py::object &uv_quad, const py::object &st_quad) {
  std::vector<py::object> arrays, uvs, sts;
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

  std::vector<py::array> held;
  std::vector<py::buffer_info> buffers;
  std::vector<LFGenerator> generators(arrays.size());
  std::vector<SlabRecipe> recipes(arrays.size());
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
    checkCounts(name, n, int(channels));
    SlabRecipe &r = recipes[i];
    r.nu = int(n[0]), r.nv = int(n[1]), r.ns = int(n[2]), r.nt = int(n[3]), r.bps = int(channels);
    defaultGeometry(r.nu, r.nv, r.ns, r.nt, r.uv, r.st);
    const std::string suffix = many ? "[" + std::to_string(i) + "]" : "";
    if (!uvs[i].is_none())
      quadValues(uvs[i], "uv_quad" + suffix, r.uv);
    if (!sts[i].is_none())
      quadValues(sts[i], "st_quad" + suffix, r.st);
    buffers.push_back(a.request());
    generators[i] = LFGenerator{arraySlice, nullptr, &buffers.back()};
    r.generator = &generators[i];
  }
  std::string error;
  std::shared_ptr<FieldContext> field;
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
  if (std::fabs(opts.shift) > kMaxAxis)
    valueError("shift: " + std::to_string(opts.shift) + " pixels; at most " +
               std::to_string(kMaxAxis) + " either way");
  opts.baseline = finiteNumber(baseline, "baseline");
  if (!(opts.baseline > 0 && opts.baseline < 100))
    valueError("baseline: " + std::to_string(opts.baseline) + " does not lie in (0, 100)");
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
    opts.rows = int(views.shape(0)), opts.cols = int(views.shape(1));
    if (!grid.is_none()) {
      gridValue();
      if (opts.cols != views.shape(1) || opts.rows != views.shape(0))
        valueError("grid: " + std::to_string(opts.cols) + " x " + std::to_string(opts.rows) +
                   " cameras, but images holds " + std::to_string(views.shape(1)) + " x " +
                   std::to_string(views.shape(0)));
    }
    const py::ssize_t h = views.shape(2), w = views.shape(3);
    if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE ||
        int64_t(w) * h > IMAGE_MAX_PIXELS)
      valueError("images: views of " + std::to_string(w) + " x " + std::to_string(h) +
                 " pixels; at most " + std::to_string(IMAGE_MAX_SIDE) + " per side and " +
                 std::to_string(IMAGE_MAX_PIXELS) + " pixels");
    width = int(w), height = int(h);
    view_buffer = views.request();
  } else {
    if (py::isinstance<py::str>(images) || !py::isinstance<py::sequence>(images))
      typeError("images: expected a list of image paths or a (rows, cols, height, width, 3) "
                "uint8 array, got " +
                typeName(images));
    for (py::handle h : images)
      paths.push_back(pathText(py::reinterpret_borrow<py::object>(h), "images"));
    if (grid.is_none())
      valueError("grid: (cols, rows) is needed with a list of images");
    gridValue();
    std::string problem = gridCheckOptions(opts, paths.size());
    if (problem.empty()) {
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
  const py::ssize_t n[4] = {opts.cols, opts.rows, ns, nt};
  checkCounts("images", n, 3);

  GridGenerator g;
  if (paths.empty())
    gridGeneratorInitViews(g, arrayView, &view_buffer, opts, ns, nt);
  else
    gridGeneratorInit(g, &paths, opts, ns, nt);
  SlabRecipe r{};
  const SlabGeometry geometry = gridGeometry(opts, ns, nt);
  std::memcpy(r.uv, geometry.uv, sizeof r.uv);
  std::memcpy(r.st, geometry.st, sizeof r.st);
  r.nu = opts.cols, r.nv = opts.rows, r.ns = ns, r.nt = nt, r.bps = 3;
  r.generator = &g.gen;
  std::string error;
  std::shared_ptr<FieldContext> field;
  {
    py::gil_scoped_release nogil;
    field = createField({r}, &error);
  }
  if (!g.error.empty())
    valueError("images: " + g.error);
  if (!field)
    throw LIFError(error);
  return PyField{field};
}

std::string fieldRepr(const PyField &f) {
  const std::vector<PySlab> slabs = fieldSlabs(f);
  std::string text = "<lumarel.LightField: " + std::to_string(slabs.size()) + " slab" +
                     (slabs.size() == 1 ? "" : "s");
  for (const PySlab &s : slabs) {
    const SlabFacts sf = slabFacts(s);
    text += (&s == &slabs.front() ? " (" : ", ") + std::to_string(sf.nu) + "x" +
            std::to_string(sf.nv) + "x" + std::to_string(sf.ns) + "x" + std::to_string(sf.nt) +
            (sf.quantised ? " vq" : "");
  }
  return text + (slabs.empty() ? ">" : ")>");
}

} // namespace

py::class_<PyField> bindField(py::module_ &m) {
  py::class_<PyField> cls(m, "LightField", R"(A light field: up to 30 two-plane slabs.

Made by lumarel.load(path), LightField.from_array(samples) or lumarel.grid_import(...).
Each light field holds its own library context; its slabs are in `slabs`.)");
  cls.def_static("from_array", fromArray, py::arg("samples"), py::arg("uv_quad") = py::none(),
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
      .def("save", save, py::arg("path"), py::arg("vq") = py::none(),
           py::arg("depth_error") = py::none(),
           R"(Writes the light field to a LIF file.

path: the file to write, "x.lif", "x.lif.gz" or "x.lif.zst": the name says the container
  (plain, gzip or Zstandard; inside either stream is the plain file), and another name is
  refused with LIFError. The file is replaced only once the new one is complete.
vq: None writes the slabs as they are. True or a dict vector-quantises raw slabs:
  tile  -- tile size (Tu, Tv, Ts, Tt) or one int for all four, powers of two dividing
           every slab's sample counts (default (2, 2, 2, 2));
  codewords -- codebook size, 1 to 65536 (default 16384);
  train_frac -- fraction of the slices that trains the codebook, in (0, 1] (default:
           enough for 64 training tiles per codeword);
  quality -- instead of tile and codewords: the PSNR (dB) to reach; the tile shapes and
           codebook sizes whose compressed file is smallest at it are chosen (as
           lumarel-convert --quality does), through a temporary raw file beside path.
depth_error: None writes depth as plain channels; a number (ST samples) packs it, every
  disparity within that of the one in memory (0: exactly).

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
            if (n < 0 || n > LF_MAX_RENDER_THREADS)
              valueError("threads: " + std::to_string(n) + "; 0 (the render threads) to " +
                         std::to_string(LF_MAX_RENDER_THREADS));
            std::string error;
            int status;
            {
              py::gil_scoped_release nogil;
              status = estimateDepth(*f.field, int(n), &error);
            }
            if (status != 0)
              throw LIFError(error);
          },
          py::arg("threads") = 0,
          R"(Estimates the depth of every slab from its views, replacing any it held.

Every view scored against every other view of its grid, occlusion-aware (the best half
of the grid near occluding edges), with semi-global aggregation that stops at colour
edges, sub-sample refinement and the samples that tell nothing filled from their
surroundings, as lumarel-depth estimates it (the same disparities for every thread
count and instruction set). Afterwards Slab.depth and
Slab.depth_confidence hold the estimate, render(depth_correct=True) draws with it and
save() writes it. threads: 0 (render_threads()) or a count. Raises lumarel.LIFError
with the library's message for a slab of a single view (nothing to compare).)")
      .def("__repr__", fieldRepr);

  m.def("load", load, py::arg("source"), py::arg("name") = py::none(),
        R"doc(Loads a LIF light field, plain or compressed (.lif.gz, .lif.zst).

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
  return cls;
}

} // namespace lumarel_py
