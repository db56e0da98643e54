// LightField's views: the pinhole camera and the cameras of a slab's grid, and the
// drawing threads. The Python layer (python/lumarel/) gives the methods their
// signatures; here the options are checked, naming them, and the frame is drawn.
#include "python/render.h"

#include <pybind11/numpy.h>

#include <string>
#include <vector>

#include "lf/camera.h"
#include "lf/draw.h"
#include "lf/filter.h"
#include "lf/focus.h"
#include "lf/view.h"
#include "python/arguments.h"
#include "python/call.h"
#include "python/context.h"
#include "python/errors.h"

namespace py = pybind11;

namespace lumarel_py {

namespace {

// Turns the keyword options of LightField._render into one LFView and draws it into a new NumPy
// array. renderView settles the camera first, then the frame size, which a grid camera takes from
// its slab unless shape is given, then the filter, focus, aperture and depth options. The first
// option that fails its check raises an error naming it, before the frame is allocated or the
// renderer runs. The thread functions at the end change or report a library setting and involve no
// field.
constexpr int kMaxRenderSide = 16384; // as lumarel-render

// The LF_INTERP value of the filter called `filter` (lf/filter.h).
int filterCode(const std::string &filter) {
  // Gathers the names passed over so far; the list is used only when the loop ends without a
  // match.
  std::string names;
  for (int f = 0; f < LF_FILTERS; f++) {
    if (filter == LF_FILTER_NAMES[f]) // the whole text: a str may hold a NUL
      return lfFilterInterpValue(f);
    names += std::string(f ? ", " : "") + "\"" + LF_FILTER_NAMES[f] + "\"";
  }
  valueError("filter: \"" + filter + "\" is not one of " + names);
}

// A grid camera's position on the slab's grid of rows x cols cameras.
double gridPosition(const py::object &value, const char *name, int count) {
  const double p = finiteNumber(value, name);
  // A position need not be whole: with 17 rows, 0 to 16 is accepted, 3.5 included.
  if (p < 0 || p > count - 1)
    valueError(std::string(name) + ": " + py::str(value).cast<std::string>() +
               " lies outside the grid's " + name + "s 0 to " + std::to_string(count - 1));
  return p;
}

// Only the chosen camera's options are read: a grid camera ignores eye, center and fov, and a
// pinhole camera ignores slab, row and column.
py::array renderView(const PyField &f, const py::object &camera, const py::object &eye,
                     const py::object &center, const py::object &fov, const py::object &shape,
                     const py::object &filter, bool plane_view, const py::object &focus,
                     const py::object &focus_disparity, const py::object &aperture,
                     const py::object &aperture_shape, bool depth_correct, bool depth_view,
                     const py::object &slab, const py::object &row, const py::object &column,
                     const py::object &progress) {
  LFView v;
  const std::string kind = textArgument(camera, "camera");
  if (kind == "grid") {
    v.camera = LF_CAMERA_GRID;
    const int64_t number =
        wholeNumber(slab, "slab", 0, LF_MAX_SLABS - 1, "a slab number is 0 to 29");
    v.grid_slab = int(number);
    // Slab numbers may have gaps, so a number in range can still name no slab. This is settled
    // before slabFacts, which throws a logic_error for a missing slab instead of naming the
    // argument.
    bool held = false;
    for (const PySlab &s : fieldSlabs(f))
      held = held || s.number == number;
    if (!held)
      valueError("slab: the light field holds no slab " + std::to_string(number));
    const SlabFacts facts = slabFacts(PySlab{f.field, int(number)});
    v.grid_v = gridPosition(row, "row", facts.nv);
    v.grid_u = gridPosition(column, "column", facts.nu);
    v.height = facts.nt, v.width = facts.ns;
  } else if (kind == "pinhole") {
    vector3(eye, "eye", v.eye);
    vector3(center, "center", v.center);
    v.fov = finiteNumber(fov, "fov");
    if (!(v.fov > 0 && v.fov < 180))
      valueError("fov: " + std::to_string(v.fov) + " degrees is not between 0 and 180");
    if (!lfCameraValid(v.eye, v.center))
      valueError("eye: the camera cannot look from there at center (the eye is on the centre, "
                 "straight above or below it, or too far away)");
  } else {
    valueError("camera: \"" + kind + "\" is not \"pinhole\" or \"grid\"");
  }
  // Shape is (height, width), rows first, and replaces the size a grid camera took from its slab.
  if (!shape.is_none()) {
    int64_t hw[2];
    pairOfWholeNumbers(shape, "shape", 1, kMaxRenderSide,
                       "each side is 1 to " + std::to_string(kMaxRenderSide) + " pixels", hw);
    v.height = int(hw[0]), v.width = int(hw[1]);
  }
  // Two sides that each pass the limit can still make too large a frame; a frame size of 0 bytes
  // reports that here, before the array is made.
  if (lfViewFrameBytes(&v) == 0)
    valueError("shape: " + std::to_string(v.height) + " x " + std::to_string(v.width) +
               " pixels is larger than the renderer draws");
  v.filter = filterCode(textArgument(filter, "filter"));
  v.plane_view = plane_view;
  v.focus = finiteNumber(focus, "focus");
  if (!lfFocusInRange(v.focus))
    valueError("focus: " + std::to_string(v.focus) +
               " is not 0 (each slab's ST plane) or a distance from 0.001 to 1000000");
  if (!focus_disparity.is_none()) {
    // Focus 0 also stands for not given, so focus=0 together with focus_disparity is accepted and
    // the disparity decides.
    if (v.focus != 0)
      valueError("focus_disparity: give it or focus, not both");
    v.focus_by_disparity = true;
    v.focus_disparity = finiteNumber(focus_disparity, "focus_disparity");
  }
  v.aperture = finiteNumber(aperture, "aperture");
  if (!lfApertureInRange(v.aperture))
    valueError("aperture: " + std::to_string(v.aperture) +
               " is not a radius from 0 to 16 UV sample steps");
  const std::string profile = textArgument(aperture_shape, "aperture_shape");
  if (profile != "disc" && profile != "gauss")
    valueError("aperture_shape: \"" + profile + "\" is not one of \"disc\", \"gauss\"");
  v.aperture_shape = profile == "gauss" ? LF_APERTURE_GAUSS : LF_APERTURE_DISC;
  v.depth_correct = depth_correct;
  v.depth_view = depth_view;

  // The new array is packed without row padding: 480 x 640 pixels are 921600 bytes. Its pointer is
  // taken before the call, so the drawing lambda handles no Python object.
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{v.height, v.width, 3});
  uint8_t *rgb = out.mutable_data();
  Call call(progress);
  call.run(*f.field, [&] { return renderField(*f.field, v, rgb); });
  call.finish("the view could not be drawn");
  return out;
}

} // namespace

void addRenderMethods(py::class_<PyField> &cls) {
  // The names bind to renderView's parameters by position, after the field itself. Many of these
  // parameters share the type py::object, so a changed order in one place would compile and hand
  // values to the wrong option.
  cls.def("_render", renderView, py::arg("camera"), py::arg("eye"), py::arg("center"),
          py::arg("fov"), py::arg("shape"), py::arg("filter"), py::arg("plane_view"),
          py::arg("focus"), py::arg("focus_disparity"), py::arg("aperture"),
          py::arg("aperture_shape"), py::arg("depth_correct"), py::arg("depth_view"),
          py::arg("slab"), py::arg("row"), py::arg("column"), py::arg("progress"));
}

void bindRenderThreads(py::module_ &m) {
  m.def(
      "_orbit_eye",
      [](const py::object &eye, const py::object &center, int i, int n) {
        double e[3], c[3], out[3];
        vector3(eye, "eye", e);
        vector3(center, "center", c);
        lfOrbitEye(e, c, i, n, out);
        return py::make_tuple(out[0], out[1], out[2]);
      },
      py::arg("eye"), py::arg("center"), py::arg("i"), py::arg("n"));
  m.def("render_threads", lfRenderThreads,
        "Threads a frame is drawn with (LUMAREL_THREADS, else the CPUs this process may run on).");
  m.def(
      "set_render_threads",
      [](const py::object &n) {
        // 0 is inside the accepted range because it is the value that returns to the default.
        lfSetRenderThreads(
            int(wholeNumber(n, "threads", 0, LF_MAX_RENDER_THREADS,
                            "0 (the default) to " + std::to_string(LF_MAX_RENDER_THREADS))));
      },
      py::arg("threads"),
      "Draws frames on this many threads; 0 returns to LUMAREL_THREADS or the CPUs this process "
      "may run on. Frames are the same for every thread count.");
}

} // namespace lumarel_py
