// lumarel.LightField's library side and the functions that make one: loading, making
// from arrays and camera grids, saving with or without compression, comparing,
// estimating depth. The Python layer (python/lumarel/) gives them their signatures and
// speaks image order; here arguments are checked, naming them, and the calls run.
#include "python/field.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "lf/container.h"
#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/field.h"
#include "lf/limits.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/vq_plan.h"
#include "python/arguments.h"
#include "python/call.h"
#include "python/errors.h"
#include "tools/authoring/grid_folder.h"
#include "tools/authoring/grid_import.h"
#include "tools/common/file_check.h"

namespace py = pybind11;

namespace lumarel_py {

// Copies the slab numbers under the field's lock and builds the PySlab values after it is
// released, so the list is a snapshot. A field without slabs gives an empty vector, which save and
// toBytes test for before they write.
std::vector<PySlab> fieldSlabs(const PyField &f) {
  std::vector<int> numbers;
  {
    // The GIL is let go before waiting for the lock: a thread that held the lock while it waited
    // for the GIL would otherwise block both for good. Destruction runs in reverse, so the lock is
    // freed before the GIL is taken back.
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(f.field->lock);
    numbers = f.field->slabNumbers();
  }
  std::vector<PySlab> out;
  for (int n : numbers)
    out.push_back(PySlab{f.field, n});
  return out;
}

namespace {

// The names of the four sample axes in the file's order and in image order.
const char *const kUVSTAxes[4] = {"samples along u", "samples along v", "samples along s",
                                  "samples along t"};
const char *const kImageAxes[4] = {"camera columns", "camera rows", "pixel columns", "pixel rows"};

// OSError for what the file system says about reading `path` (missing, a folder, not
// readable); nothing when it is a file that can be opened.
void raiseIfUnreadable(const std::string &path) {
  // The error_code overload reports trouble through ec instead of throwing a C++ exception, so the
  // caller gets an OSError that carries the path.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status))
    raiseOSError(ENOENT, "No such file or directory", path);
  // Tested before fopen, because on Linux opening a folder for reading can succeed and the mistake
  // would only show at the first read.
  if (std::filesystem::is_directory(status))
    raiseOSError(EISDIR, "Is a directory", path);
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    raiseOSError(errno, std::strerror(errno), path);
  std::fclose(f);
}

// FileNotFoundError or NotADirectoryError for a folder of views that is not there.
void raiseIfUnreadableFolder(const std::string &path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status))
    raiseOSError(ENOENT, "No such file or directory", path);
  if (!std::filesystem::is_directory(status))
    raiseOSError(ENOTDIR, "Not a directory", path);
}

// OSError for a file that cannot be written at `path` (its folder missing or not
// writable, or a folder in its place).
void raiseIfUnwritable(const std::string &path) {
  namespace fs = std::filesystem;
  // writeProblem decides whether the path can be written; an empty text means it can. The tests
  // below only sort a problem into the errno that fits it, from the most specific to the general
  // EACCES.
  const std::string problem = writeProblem(path);
  if (problem.empty())
    return;
  std::error_code ec;
  if (fs::is_directory(path, ec))
    raiseOSError(EISDIR, "Is a directory", path);
  fs::path folder = fs::path(path).parent_path();
  // A bare name such as "out.lif" has an empty parent path, which stands for the current folder.
  if (folder.empty())
    folder = ".";
  // Existence comes before the folder test, since is_directory is also false for something that is
  // not there and would give ENOTDIR instead of ENOENT.
  if (!fs::exists(folder, ec))
    raiseOSError(ENOENT, "No such file or directory: the folder " + folder.string() + " is missing",
                 path);
  if (!fs::is_directory(folder, ec))
    raiseOSError(ENOTDIR, folder.string() + " is not a folder", path);
  raiseOSError(EACCES, "Permission denied: " + problem, path);
}

// Takes two kinds of source: bytes-like objects are read from memory under a label, anything else
// is treated as a path. Both run the library call into a fresh FieldContext, and call.finish comes
// before the PyField is returned, so a failed load hands no field to Python.
PyField load(const py::object &source, const py::object &name, const py::object &progress) {
  auto field = std::make_shared<FieldContext>();
  Call call(progress);
  if (py::isinstance<py::bytes>(source) || py::isinstance<py::bytearray>(source) ||
      py::isinstance<py::memoryview>(source)) {
    std::string label = LF_MEMORY_NAME;
    if (!name.is_none()) {
      label = textArgument(name, "name");
      // A Python str may contain a NUL, which std::string keeps but any C string made from the
      // label would end at.
      if (label.find('\0') != std::string::npos)
        valueError("name: holds a NUL character");
    }
    const py::buffer_info bytes = py::reinterpret_borrow<py::buffer>(source).request();
    // loadBytes gets only a pointer and a length, so the bytes must lie one after another. A
    // memoryview sliced as [::2] has stride 2 and is refused here.
    if (bytes.ndim != 1 || bytes.itemsize != 1 || bytes.strides[0] != 1)
      valueError("source: expected contiguous bytes");
    // The pointer belongs to the exported buffer, which the local `bytes` holds until this block
    // ends. While it is exported, Python refuses to resize a bytearray, so the pointer stays valid
    // during the load.
    const void *data = bytes.ptr;
    const size_t size = size_t(bytes.size);
    call.run(*field, [&] { return loadBytes(data, size, label); });
    // When nonLIFKindOfBytes recognises the data as something else, its text replaces the
    // library's reason in the message; an empty answer keeps the reason.
    call.finish(label, [&](const std::string &reason) {
      const std::string kind = nonLIFKindOfBytes(data, size);
      return kind.empty() ? reason : kind;
    });
    return PyField{field};
  }
  if (!name.is_none())
    typeError("name: only bytes in memory take a name");
  const std::string path = pathText(source, "source");
  // Checked before the library runs, so that a missing file or a folder raises the matching
  // OSError and not a LIFError.
  raiseIfUnreadable(path);
  call.run(*field, [&] { return loadFile(path); });
  call.finish(path, [&](const std::string &reason) { return readProblem(path, reason); });
  return PyField{field};
}

// ---------------------------------------------------------------------------
// Saving, with the compression settings checked against the field.

// The tile along each axis that divides every raw slab's count: the usual tile side (2)
// where it does, else 1.
void defaultTile(const std::vector<SlabFacts> &slabs, int tile[4]) {
  // Each axis is settled on its own, over all slabs. With counts along u of 8 and 7, 8 % 2 is 0
  // but 7 % 2 is 1, so u falls to 1 and stays there, since 1 divides everything; the other axes
  // keep 2 if all their counts are even.
  const LFVQSettings defaults;
  for (int i = 0; i < 4; i++) {
    tile[i] = defaults.tile[i];
    for (const SlabFacts &f : slabs) {
      const int n[4] = {f.nu, f.nv, f.ns, f.nt};
      if (n[i] % tile[i] != 0)
        tile[i] = 1;
    }
  }
}

// The compression of a save; nullopt when the field is to be written as it is (vq None
// or False, or every slab vector-quantised already).
std::optional<VQRequest> vqRequest(const py::object &vq, const PyField &f) {
  // False means the same as None. True goes on with the defaults, and a dict overrides them one by
  // one.
  if (vq.is_none() || (py::isinstance<py::bool_>(vq) && !vq.cast<bool>()))
    return std::nullopt;
  // Three outcomes: no raw slab leaves nothing to compress, a mixture is refused, and only a field
  // whose slabs are all raw goes on. Two raw slabs and one quantised one therefore raise.
  std::vector<SlabFacts> raw;
  int quantised = 0;
  for (const PySlab &s : fieldSlabs(f)) {
    const SlabFacts sf = slabFacts(s);
    if (sf.quantised)
      quantised++;
    else
      raw.push_back(sf);
  }
  if (raw.empty())
    return std::nullopt; // written with the codebooks it has
  if (quantised > 0)
    valueError("vq: the light field mixes raw and vector-quantised slabs; save it as it is "
               "(vq=None) or decode the quantised ones into a new field");
  const LFVQSettings defaults;
  // Zero quality and zero train_frac stand for "not given". The checks below refuse a 0 from the
  // user, so the two cases cannot be confused.
  VQRequest r{{1, 1, 1, 1}, defaults.codewords, 0, 0};
  defaultTile(raw, r.tile);
  bool tile_given = false, chosen = false; // tile, or tile or codewords, given
  if (!py::isinstance<py::bool_>(vq)) {
    if (!py::isinstance<py::dict>(vq))
      typeError("vq: expected None, True or a dict of tile, codewords, train_frac and quality, "
                "got " +
                typeName(vq));
    // Keys are turned into text first, so a key that is not a string, such as 3, ends in the
    // unknown-setting error with its name shown.
    for (auto item : py::reinterpret_borrow<py::dict>(vq)) {
      const std::string key = py::str(item.first).cast<std::string>();
      const py::object value = py::reinterpret_borrow<py::object>(item.second);
      const std::string range = "a tile side is a power of two from 1 to 65536";
      if (key == "tile" || key == "codewords")
        chosen = true;
      if (key == "quality") {
        r.quality = finiteNumber(value, "vq['quality']");
        if (!(r.quality > 0 && r.quality < 99))
          valueError("vq['quality']: " + std::to_string(r.quality) + " dB does not lie in (0, 99)");
      } else if (key == "tile") {
        tile_given = true;
        if (py::isinstance<py::int_>(value)) {
          // One number sets all four sides: 4 means a 4x4x4x4 tile, which is 256 samples.
          r.tile[0] = r.tile[1] = r.tile[2] = r.tile[3] =
              int(wholeNumber(value, "vq['tile']", 1, kMaxAxis, range));
        } else {
          const auto t = sequence(value, "vq['tile']", 4);
          for (int i = 0; i < 4; i++)
            r.tile[i] = int(wholeNumber(t[size_t(i)], "vq['tile']", 1, kMaxAxis, range));
        }
      } else if (key == "codewords") {
        r.codewords =
            int(wholeNumber(value, "vq['codewords']", 1, 65536, "a codebook holds 1 to 65536"));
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
  // Tested after the whole dict is read, because the keys may come in any order.
  if (r.quality > 0 && chosen)
    valueError("vq['quality'] chooses the tile and the codebook size itself: leave out tile and "
               "codewords");
  // A power of two has a single bit set, so t & (t - 1) is 0: 8 & 7 is 0, while 6 & 5 is 4. Zero
  // would pass too, but the range check has already limited the sides to 1 and up. Of the products
  // tested next, 16x16x16x16 is exactly 65536 and passes; 32x16x16x16 does not.
  for (int t : r.tile)
    if ((t & (t - 1)) != 0)
      valueError("vq['tile']: " + std::to_string(t) + " is not a power of two");
  // Each side is at most 65536: the product is exact in a double.
  if (double(r.tile[0]) * r.tile[1] * r.tile[2] * r.tile[3] > 65536)
    valueError("vq['tile']: " + std::to_string(r.tile[0]) + "x" + std::to_string(r.tile[1]) + "x" +
               std::to_string(r.tile[2]) + "x" + std::to_string(r.tile[3]) +
               " is a tile of more than 65536 samples");
  // Zero means no slab has been seen yet, so the first slab sets the count the others must match.
  int channels = 0;
  for (const SlabFacts &sf : raw) {
    if (channels && sf.channels != channels)
      valueError("vq: the slabs differ in channels; one codebook cannot hold both");
    channels = sf.channels;
    const int n[4] = {sf.nu, sf.nv, sf.ns, sf.nt};
    for (int i = 0; i < 4; i++)
      if (n[i] % r.tile[i] != 0) {
        // The default tile divides every raw slab by construction, so this is reached only with a
        // tile the user gave. It is worked out again to suggest one that fits: for a slab with 7
        // columns and otherwise even counts, 1x2x2x2.
        int fit[4];
        defaultTile(raw, fit);
        char text[64];
        std::snprintf(text, sizeof text, " (a tile of %dx%dx%dx%d divides every slab)", fit[0],
                      fit[1], fit[2], fit[3]);
        valueError("vq['tile']: " + std::to_string(r.tile[i]) + " does not divide the " +
                   std::to_string(n[i]) + " samples along " + "uvst"[i] + (tile_given ? text : ""));
      }
  }
  return r;
}

// Checks the arguments, the container name, the slabs and the compression before it touches the
// file system, then writes. When vq was asked for, it reads the file back and measures it against
// the field, so the returned numbers describe what was really stored; otherwise it returns None.
py::object save(const PyField &f, const py::object &path, const py::object &vq,
                const py::object &depth_error, const py::object &progress) {
  const std::string p = pathText(path, "path");
  WriteRequest write;
  if (!depth_error.is_none()) {
    write.depth_error = finiteNumber(depth_error, "depth_error");
    if (write.depth_error < 0)
      valueError("depth_error: " + std::to_string(write.depth_error) + " is negative");
  }
  if (const std::string problem = lfContainerNameProblem(p.c_str()); !problem.empty())
    raiseLIFError(p + ": " + problem);
  if (fieldSlabs(f).empty())
    valueError("the light field holds no slab to save");
  const std::optional<VQRequest> request = vqRequest(vq, f);
  raiseIfUnwritable(p);
  Call call(progress);
  // A null request writes the slabs as they are. The pointer otherwise leads into the local
  // optional, which outlives the call.
  call.run(*f.field, [&] { return saveField(*f.field, p, request ? &*request : nullptr, write); });
  auto written = std::make_shared<FieldContext>();
  // Depends on what the caller asked for, not on `request`: with vq=True on a field that is
  // already quantised there is no request, yet the report is still returned.
  const bool report = !vq.is_none() && !(py::isinstance<py::bool_>(vq) && !vq.cast<bool>());
  // The read-back uses the same Call and its own context, and runs only if the save succeeded. The
  // single finish below thus covers a failure of either step.
  if (report && call.status() == 0)
    call.run(*written, [&] { return loadFile(p); });
  call.finish(p);
  if (!report)
    return py::none();
  Difference diff;
  std::string error;
  int64_t codewords = 0;
  bool compared;
  {
    py::gil_scoped_release nogil;
    compared = compareFields(*f.field, *written, &diff, &error);
    // Taken only once compareFields has returned, to guard the walk over the slabs. The largest
    // codebook among them is the one reported; slabs are not added up.
    std::lock_guard<std::mutex> lock(written->lock);
    for (int n : written->slabNumbers())
      codewords = std::max<int64_t>(codewords, lfSlabCodewords(written->slab(n)));
  }
  if (!compared)
    raiseLIFError(p + ": " + error);
  py::dict out;
  out["psnr"] = diff.psnr();
  out["max_error"] = diff.max_error;
  out["codewords"] = codewords;
  out["bytes"] = py::module_::import("os").attr("path").attr("getsize")(p);
  return out;
}

// Goes through a temporary file, because saveField writes to a path: save into a new folder, read
// the file into memory, delete the folder, then report. The slabs are written as they are, with no
// compression request.
py::bytes toBytes(const PyField &f) {
  if (fieldSlabs(f).empty())
    valueError("the light field holds no slab to write");
  namespace fs = std::filesystem;
  std::error_code ec;
  // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
  // pointer to a literal. The new folder has a unique name, so calls at the same time do not share
  // a file.
  char pattern[] = "/tmp/lumarel-bytes-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern) ? fs::path(pattern) : fs::path();
  if (folder.empty())
    raiseOSError(errno, std::strerror(errno), pattern);
  const std::string file = (folder / "field.lif").string();
  Call call{py::none()};
  call.run(*f.field, [&] { return saveField(*f.field, file, nullptr, WriteRequest{}); });
  std::string bytes;
  if (call.status() == 0) {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Removed before call.finish, which throws on failure and would leave the folder behind. With ec
  // given, trouble in removing it does not raise.
  fs::remove_all(folder, ec);
  call.finish("the light field's LIF bytes");
  return py::bytes(bytes);
}

// Any failure of compareFields is blamed on `other`, the argument's Python name, since the field
// itself is the object the method is called on. The GIL is free during the comparison and back
// before the dict is built.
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

// Starts from the library's default options and overwrites only those given, so None leaves a
// default in place. Nothing is returned: the library call works on this field's own context.
void estimateDepth(const PyField &f, const py::object &range, const py::object &step,
                   const py::object &view, const py::object &threads, const py::object &progress) {
  LFDepthOptions options;
  options.threads =
      int(wholeNumber(threads, "threads", 0, LF_MAX_RENDER_THREADS,
                      "0 (the render threads) to " + std::to_string(LF_MAX_RENDER_THREADS)));
  if (!range.is_none()) {
    // The benchmarks' sign, positive nearer: the library's is its negative.
    const auto lohi = sequence(range, "range", 2);
    const double lo = finiteNumber(lohi[0], "range[0]"), hi = finiteNumber(lohi[1], "range[1]");
    // Written as !(lo < hi) so that equal ends are refused along with reversed ones.
    if (!(lo < hi) || std::fabs(lo) > LF_MAX_DISPARITY || std::fabs(hi) > LF_MAX_DISPARITY)
      valueError("range: (" + std::to_string(lo) + ", " + std::to_string(hi) +
                 ") is not two disparities lo < hi within +-" + std::to_string(LF_MAX_DISPARITY));
    // Negating swaps the ends: a range of (-1, 2) becomes a minimum of -2 and a maximum of 1.
    // Negating without the swap would give a minimum above the maximum.
    options.min_disparity = -hi;
    options.max_disparity = -lo;
  }
  if (!step.is_none()) {
    options.step = finiteNumber(step, "step");
    if (!(options.step > 0))
      valueError("step: " + std::to_string(options.step) + " is not a positive disparity");
  }
  if (!view.is_none()) {
    // (row, column) of a camera of every slab: the library's (u, v) = (column, row).
    const auto rc = sequence(view, "view", 2);
    // The indices count from 0, hence the upper limit of kMaxAxis - 1. rc[0] is the row and goes
    // to v, rc[1] is the column and goes to u.
    options.view_v = int(wholeNumber(rc[0], "view[0]", 0, kMaxAxis - 1, "a camera row"));
    options.view_u = int(wholeNumber(rc[1], "view[1]", 0, kMaxAxis - 1, "a camera column"));
  }
  Call call(progress);
  call.run(*f.field, [&] { return lfEstimateDepth(LF_ALL_SLABS, &options); });
  call.finish("the depth could not be estimated");
}

// ---------------------------------------------------------------------------
// Making light fields: from arrays, and from camera grids.

// One slab's samples in a NumPy array of any strides; sample (u, v, s, t, channel) lies
// at base + u su + v sv + s ss + t st + channel.
struct StridedSamples {
  // The strides are in bytes and may be negative, as in a flipped NumPy view, so base is the
  // address of sample (0, 0, 0, 0, 0) and not always the lowest one. Channel c adds c * sc, which
  // need not be 1 apart.
  const uint8_t *base;
  py::ssize_t su, sv, ss, st, sc;
};

// The generator callback that fills one (u, v) slice from the array: t runs faster than s and the
// channels fastest, packed without gaps. With 4 samples along s, 3 along t and 3 channels,
// out_size must be 36 and sample (s=1, t=0) starts at byte 9. It returns 0 for a buffer of another
// size and 1 when filled.
int arraySlice(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size, void *user) {
  const StridedSamples &a = *static_cast<const StridedSamples *>(user);
  int n[4];
  lfSlabSampleCounts(slab, n);
  const int bps = lfSlabColourBytes(slab);
  // The product is taken in 64 bits, since counts that each fit an int can overflow one when
  // multiplied.
  if (int64_t(out_size) != int64_t(n[2]) * n[3] * bps)
    return 0;
  const uint8_t *slice = a.base + pos->pos_u * a.su + pos->pos_v * a.sv;
  for (int s = 0; s < n[2]; s++)
    for (int t = 0; t < n[3]; t++) {
      const uint8_t *p = slice + s * a.ss + t * a.st;
      for (int c = 0; c < bps; c++)
        *out++ = p[c * a.sc];
    }
  return 1;
}

// The planes a slab gets by default: those grid_import gives nu x nv views of ns x nt.
void defaultGeometry(int nu, int nv, int ns, int nt, double uv[24], double st[24]) {
  GridOptions opts;
  opts.cols = nu, opts.rows = nv;
  const SlabGeometry g = gridGeometry(opts, ns, nt);
  // The size comes from g.uv because the parameter uv is only a pointer here, whose sizeof would
  // be that of an address. The caller's arrays must hold all 24 values.
  std::memcpy(uv, g.uv, sizeof g.uv);
  std::memcpy(st, g.st, sizeof g.st);
}

// Iteration yields borrowed handles; each is turned into an owning object so that it outlives the
// loop, even if the sequence is changed later.
std::vector<py::object> itemsOf(const py::object &obj) {
  std::vector<py::object> out;
  for (py::handle h : obj)
    out.push_back(py::reinterpret_borrow<py::object>(h));
  return out;
}

// Builds one recipe per array, with a generator that reads the samples straight from the array's
// memory, and lets createSlabs pull them. A single array and a list of arrays share this path;
// `many` decides how the quads are matched to slabs and how arguments are named in errors.
PyField fromArray(const py::object &samples, const std::string &layout, const py::object &uv_quad,
                  const py::object &st_quad, const py::object &progress) {
  const bool image = layout == "image";
  if (!image && layout != "uvst")
    valueError("layout: \"" + layout + "\" is not \"image\" or \"uvst\"");
  std::vector<py::object> arrays, uvs, sts;
  const bool many = py::isinstance<py::list>(samples) || py::isinstance<py::tuple>(samples);
  if (many) {
    arrays = itemsOf(samples);
    if (arrays.empty() || arrays.size() > size_t(LF_MAX_SLABS))
      valueError("views: a light field holds 1 to 30 slabs, got " + std::to_string(arrays.size()));
  } else {
    arrays.push_back(samples);
  }
  // Brings a quad argument to one entry per slab. None becomes a None for each slab, meaning
  // default planes; with a list of views a list of the same length is needed, whose entries may
  // themselves be None; with a single array the argument is the one quad.
  auto perSlab = [&](const py::object &q, const char *name, std::vector<py::object> *out) {
    if (q.is_none()) {
      out->assign(arrays.size(), py::none());
    } else if (many) {
      if (!py::isinstance<py::list>(q) && !py::isinstance<py::tuple>(q))
        typeError(std::string(name) + ": expected one quad per slab (a list), got " + typeName(q));
      *out = itemsOf(q);
      if (out->size() != arrays.size())
        valueError(std::string(name) + ": " + std::to_string(out->size()) + " quads for " +
                   std::to_string(arrays.size()) + " slabs");
    } else {
      out->push_back(q);
    }
  };
  perSlab(uv_quad, "uv_quad", &uvs);
  perSlab(st_quad, "st_quad", &sts);

  // Keeps the checked arrays alive until createSlabs is done, because the generators hold bare
  // pointers into their data.
  std::vector<py::array> held;
  // These vectors get their full size at once: recipes point at elements of `generators`, and
  // those at elements of `strided`. Growing either with push_back could move the elements and
  // leave the pointers dangling.
  std::vector<StridedSamples> strided(arrays.size());
  std::vector<LFGenerator> generators(arrays.size());
  std::vector<SlabRecipe> recipes(arrays.size());
  for (size_t i = 0; i < arrays.size(); i++) {
    const std::string name = many ? "views[" + std::to_string(i) + "]" : "views";
    held.push_back(checkedBytes(arrays[i], name, 5));
    const py::array &a = held.back();
    const py::ssize_t channels = a.shape(4);
    const char *order =
        image ? "(rows, columns, height, width, channels)" : "(nu, nv, ns, nt, channels)";
    if (channels != 3 && channels != 4)
      valueError(name + ": shape " + shapeText(a) + " " + order + " ends in " +
                 std::to_string(channels) + " channels; samples are RGB (3) or RGBA (4)");
    // Axis k of the array holds u, v, s, t as axis[k] says.
    const int axis[4] = {image ? 1 : 0, image ? 0 : 1, image ? 3 : 2, image ? 2 : 3};
    const int64_t n[4] = {a.shape(axis[0]), a.shape(axis[1]), a.shape(axis[2]), a.shape(axis[3])};
    checkCounts(name, n, int(channels), image ? kImageAxes : kUVSTAxes);
    SlabRecipe &r = recipes[i];
    r.nu = int(n[0]), r.nv = int(n[1]), r.ns = int(n[2]), r.nt = int(n[3]), r.bps = int(channels);
    // The defaults are filled in first, and a given quad then overwrites its own plane, so uv_quad
    // can be given without st_quad.
    defaultGeometry(r.nu, r.nv, r.ns, r.nt, r.uv, r.st);
    const std::string suffix = many ? "[" + std::to_string(i) + "]" : "";
    if (!uvs[i].is_none())
      quadValues(uvs[i], "uv_quad" + suffix, r.uv);
    if (!sts[i].is_none())
      quadValues(sts[i], "st_quad" + suffix, r.st);
    strided[i] = StridedSamples{static_cast<const uint8_t *>(a.data()),
                                a.strides(axis[0]),
                                a.strides(axis[1]),
                                a.strides(axis[2]),
                                a.strides(axis[3]),
                                a.strides(4)};
    generators[i] = LFGenerator{arraySlice, nullptr, &strided[i]};
    r.generator = &generators[i];
  }
  auto field = std::make_shared<FieldContext>();
  Call call(progress);
  call.run(*field, [&] { return createSlabs(recipes); });
  call.finish("the light field could not be made");
  return PyField{field};
}

// Views of a (rows, cols, H, W, 3) uint8 array of any strides, for the grid generator.
struct ArrayViews {
  // Points at the first sample of the view in row 0, column 0. Shape and strides are in the
  // array's own axis order, the strides in bytes.
  const uint8_t *base;
  py::ssize_t shape[5], strides[5];
};

// Hands view k to the grid generator as packed RGB. Views are counted row by row: with 5 columns,
// view 7 is row 1, column 2. It has no failure of its own, as gridImport checks the array's shape
// first.
bool arrayView(void *user, size_t k, Image *image, std::string *) {
  const ArrayViews &a = *static_cast<const ArrayViews *>(user);
  image->height = int(a.shape[2]), image->width = int(a.shape[3]);
  // Widening the first factor makes the whole product size_t; as int it could overflow for a large
  // view.
  image->rgb.resize(size_t(image->width) * image->height * 3);
  const size_t row = k / size_t(a.shape[1]), col = k % size_t(a.shape[1]);
  const uint8_t *view = a.base + py::ssize_t(row) * a.strides[0] + py::ssize_t(col) * a.strides[1];
  uint8_t *out = image->rgb.data();
  for (int y = 0; y < image->height; y++)
    for (int x = 0; x < image->width; x++)
      for (int c = 0; c < 3; c++)
        *out++ = view[y * a.strides[2] + x * a.strides[3] + c * a.strides[4]];
  return true;
}

// Takes the views either as one array or as a list of image paths. Both branches settle the grid's
// rows and columns and the views' width and height; from there on the two differ only in how the
// generator is set up. The resulting field has one RGB slab.
PyField gridImport(const py::object &images, const py::object &grid_shape,
                   const py::object &view_shape, const py::object &shift, bool flip_rows,
                   bool flip_cols, const py::object &baseline, double infinity_disparity,
                   const py::object &progress) {
  GridOptions opts;
  opts.flip_rows = flip_rows, opts.flip_cols = flip_cols;
  opts.shift = finiteNumber(shift, "shift");
  if (std::fabs(opts.shift) > kMaxAxis)
    valueError("shift: " + std::to_string(opts.shift) + " pixels; at most " +
               std::to_string(kMaxAxis) + " either way");
  opts.baseline = finiteNumber(baseline, "baseline");
  if (!(opts.baseline > 0 && opts.baseline < 100))
    valueError("baseline: " + std::to_string(opts.baseline) + " does not lie in (0, 100)");
  const std::string cameras = "1 to " + std::to_string(kMaxAxis) + " cameras each way";
  // Reads grid_shape as (rows, columns) and writes it over opts.rows and opts.cols; both kinds of
  // input use it.
  auto gridValue = [&]() {
    int64_t rc[2];
    pairOfWholeNumbers(grid_shape, "grid_shape", 1, kMaxAxis, cameras, rc);
    opts.rows = int(rc[0]), opts.cols = int(rc[1]);
  };

  int width = 0, height = 0;
  std::vector<std::string> paths;
  ArrayViews views{};
  // Declared outside the branch because views.base points into this array, which must live until
  // createSlabs has read the samples.
  py::array held;
  if (py::isinstance<py::array>(images)) {
    held = checkedBytes(images, "images", 5);
    if (held.shape(4) != 3)
      valueError("images: shape " + shapeText(held) +
                 "; expected (rows, columns, height, width, 3) RGB views");
    if (held.shape(0) > kMaxAxis || held.shape(1) > kMaxAxis || held.shape(0) < 1 ||
        held.shape(1) < 1)
      valueError("images: shape " + shapeText(held) + "; " + cameras);
    // The array's own shape gives the grid. A grid_shape passed as well overwrites these values,
    // but only as a cross-check: any difference from the shape raises.
    opts.rows = int(held.shape(0)), opts.cols = int(held.shape(1));
    if (!grid_shape.is_none()) {
      gridValue();
      if (opts.cols != held.shape(1) || opts.rows != held.shape(0))
        valueError("grid_shape: " + std::to_string(opts.rows) + " rows x " +
                   std::to_string(opts.cols) + " columns of cameras, but images holds " +
                   std::to_string(held.shape(0)) + " x " + std::to_string(held.shape(1)));
    }
    const py::ssize_t h = held.shape(2), w = held.shape(3);
    // The sides are compared before they are narrowed to int, and the area is computed in double
    // so that the product cannot overflow.
    if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE ||
        double(w) * double(h) > double(IMAGE_MAX_PIXELS))
      valueError("images: views of " + std::to_string(h) + " x " + std::to_string(w) +
                 " pixels (height x width); at most " + std::to_string(IMAGE_MAX_SIDE) +
                 " per side and " + std::to_string(IMAGE_MAX_PIXELS) + " pixels");
    width = int(w), height = int(h);
    views.base = static_cast<const uint8_t *>(held.data());
    for (int i = 0; i < 5; i++)
      views.shape[i] = held.shape(i), views.strides[i] = held.strides(i);
  } else {
    // A str is itself a Python sequence, so without this test a single path would be taken as a
    // list of one-character paths.
    if (py::isinstance<py::str>(images) || !py::isinstance<py::sequence>(images))
      typeError("images: expected a list of image paths or a (rows, columns, height, width, 3) "
                "uint8 array, got " +
                typeName(images));
    for (py::handle h : images)
      paths.push_back(pathText(py::reinterpret_borrow<py::object>(h), "images"));
    if (grid_shape.is_none())
      valueError("grid_shape: (rows, columns) is needed with a list of images");
    gridValue();
    // The options are checked against the number of paths first, and the images are looked at only
    // if that finds no problem. gridCheckImages also supplies the width and height used below.
    std::string problem = gridCheckOptions(opts, paths.size());
    if (problem.empty()) {
      py::gil_scoped_release nogil;
      problem = gridCheckImages(paths, &width, &height);
    }
    if (!problem.empty())
      valueError("images: " + problem);
  }

  int ns, nt;
  if (view_shape.is_none()) {
    gridDefaultSize(width, height, &ns, &nt);
  } else {
    int64_t hw[2];
    pairOfWholeNumbers(view_shape, "view_shape", 1, IMAGE_MAX_SIDE,
                       "1 to " + std::to_string(IMAGE_MAX_SIDE) + " pixels per side", hw);
    // view_shape is (height, width), while s runs along the width and t along the height: (480,
    // 640) gives nt 480 and ns 640.
    nt = int(hw[0]), ns = int(hw[1]);
  }
  const int64_t n[4] = {opts.cols, opts.rows, ns, nt};
  checkCounts("images", n, 3, kImageAxes);

  // The recipe points at g.gen, so g has to stay in scope until createSlabs returns; its error
  // text is read after that as well.
  GridGenerator g;
  // An array leaves `paths` empty, which is how the two kinds of input are told apart here.
  if (paths.empty())
    gridGeneratorInitViews(g, arrayView, &views, opts, ns, nt);
  else
    gridGeneratorInit(g, &paths, opts, ns, nt);
  // A derived baseline goes into a copy that shapes only the planes; the generator was set up with
  // the unchanged opts. An infinity_disparity of 0 or less keeps the baseline the caller passed.
  GridOptions planes = opts;
  if (infinity_disparity > 0)
    planes.baseline = gridBaselineFor(opts, width, ns, nt, infinity_disparity);
  SlabRecipe r{};
  const SlabGeometry geometry = gridGeometry(planes, ns, nt);
  std::memcpy(r.uv, geometry.uv, sizeof r.uv);
  std::memcpy(r.st, geometry.st, sizeof r.st);
  r.nu = opts.cols, r.nv = opts.rows, r.ns = ns, r.nt = nt, r.bps = 3;
  r.generator = &g.gen;
  auto field = std::make_shared<FieldContext>();
  Call call(progress);
  call.run(*field, [&] { return createSlabs({r}); });
  // The generator's own text says which input failed, so it is raised ahead of the library's
  // general reason. A cancelled call is left to call.finish, so that stopping is not reported as a
  // bad image.
  if (!g.error.empty() && call.status() != LF_STATUS_CANCELLED)
    valueError("images: " + g.error);
  call.finish("the camera grid could not be made");
  return PyField{field};
}

// Prints rows before columns and height before width. A slab with nu 7, nv 9, ns 640, nt 512 and
// depth gives "<lumarel.LightField: 1 slab (9x7 views of 512x640 depth)>"; a field without slabs
// gives "<lumarel.LightField: 0 slabs>".
std::string fieldRepr(const PyField &f) {
  const std::vector<PySlab> slabs = fieldSlabs(f);
  std::string text = "<lumarel.LightField: " + std::to_string(slabs.size()) + " slab" +
                     (slabs.size() == 1 ? "" : "s");
  for (const PySlab &s : slabs) {
    const SlabFacts sf = slabFacts(s);
    // The first slab is recognised by its address, which works only because the loop goes by
    // reference; a copy would never match and the opening bracket would be lost.
    text += (&s == &slabs.front() ? " (" : ", ") + std::to_string(sf.nv) + "x" +
            std::to_string(sf.nu) + " views of " + std::to_string(sf.nt) + "x" +
            std::to_string(sf.ns) + (sf.quantised ? " vq" : "") + (sf.has_depth ? " depth" : "");
  }
  return text + (slabs.empty() ? ">" : ")>");
}

} // namespace

py::class_<PyField> bindField(py::module_ &m) {
  py::class_<PyField> cls(m, "LightField", R"(A light field: up to 30 two-plane slabs.

Made by lumarel.load(source), lumarel.read_grid(folder), lumarel.grid_import(images) or
LightField.from_array(views). Each light field holds its own library context, so calls
on different fields run at once on different threads; calls on one field run one at a
time. Arrays in and out are in image order: (camera row, camera column, pixel row, pixel
column, channel); Slab.samples is the file's own (u, v, s, t) order.)");
  // Makes Python show the class under the public package name and not under that of the extension
  // module that defines it.
  cls.attr("__module__") = "lumarel";
  cls.def_property_readonly("slabs", fieldSlabs, "The slabs, in ascending slab number.")
      .def("_save", save, py::arg("path"), py::arg("vq"), py::arg("depth_error"),
           py::arg("progress"))
      .def("_to_bytes", toBytes)
      .def("compare", compare, py::arg("other"),
           R"(Sample differences from another light field of the same shape.

Returns a dict: psnr (dB for peak 255; inf for identical samples) and max_error (the
largest difference of one byte). Vector-quantised slabs are decoded. Raises ValueError
when the slabs differ in number or shape.)")
      .def("_estimate_depth", estimateDepth, py::arg("range"), py::arg("step"), py::arg("view"),
           py::arg("threads"), py::arg("progress"))
      .def("__repr__", fieldRepr);

  m.def("_load", load, py::arg("source"), py::arg("name"), py::arg("progress"));
  m.def("_from_array", fromArray, py::arg("views"), py::arg("layout"), py::arg("uv_quad"),
        py::arg("st_quad"), py::arg("progress"));
  m.def("_grid_import", gridImport, py::arg("images"), py::arg("grid_shape"), py::arg("view_shape"),
        py::arg("shift"), py::arg("flip_rows"), py::arg("flip_cols"), py::arg("baseline"),
        py::arg("infinity_disparity"), py::arg("progress"));
  m.def(
      "_score_disparity",
      [](py::array_t<float, py::array::c_style> estimate,
         py::array_t<float, py::array::c_style> truth, const py::object &mask, int border) {
        // Declared outside the `if` so that a converted mask stays alive until the scorer has read
        // it. Like the other two arrays it is asked for in C order, because the scorer gets bare
        // pointers with rows and columns but no strides.
        py::array_t<uint8_t, py::array::c_style> m;
        if (!mask.is_none())
          m = mask.cast<py::array_t<uint8_t, py::array::c_style>>();
        // Rows are the scorer's s, columns its t: the border is the same on every side.
        const int rows = int(estimate.shape(0)), cols = int(estimate.shape(1));
        LFDepthScores scores;
        lfScoreDisparity(estimate.data(), truth.data(), mask.is_none() ? nullptr : m.data(), rows,
                         cols, border, &scores);
        return py::make_tuple(scores.samples, scores.mse100,
                              py::make_tuple(scores.bad[0], scores.bad[1], scores.bad[2]));
      },
      py::arg("estimate"), py::arg("truth"), py::arg("mask"), py::arg("border"));
  m.def(
      "_grid_folder",
      [](const py::object &folder, const py::object &grid_shape) {
        // The zeros are overwritten only when grid_shape is given; as the pair is checked to be at
        // least 1, they cannot be mistaken for a real size.
        int64_t rc[2] = {0, 0}; // 0 x 0: the folder's names say
        if (!grid_shape.is_none())
          pairOfWholeNumbers(grid_shape, "grid_shape", 1, kMaxAxis,
                             "1 to " + std::to_string(kMaxAxis) + " cameras each way", rc);
        const int rows = int(rc[0]), cols = int(rc[1]);
        const std::string path = pathText(folder, "folder");
        raiseIfUnreadableFolder(path);
        GridFolder g;
        std::string problem;
        {
          // Only C++ values are used while the GIL is free; the Python objects were turned into a
          // string and two ints above.
          py::gil_scoped_release nogil;
          problem = gridFolderRead(path, rows, cols, &g);
        }
        if (!problem.empty())
          valueError("folder: " + problem);
        // The keys images, grid_shape, flip_rows, flip_cols and infinity_disparity carry the same
        // names as arguments of _grid_import, so a rename has to be made in both places.
        py::dict out;
        out["layout"] = g.layout;
        out["images"] = g.images;
        out["grid_shape"] = py::make_tuple(g.rows, g.cols);
        out["flip_rows"] = g.flip_rows;
        out["flip_cols"] = g.flip_cols;
        out["infinity_disparity"] = g.infinity_disparity;
        return out;
      },
      py::arg("folder"), py::arg("grid_shape"));
  return cls;
}

} // namespace lumarel_py
