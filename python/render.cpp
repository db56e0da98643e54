// LightField.render and LightField.orbit, and the drawing threads.
#include "python/render.h"

#include <pybind11/numpy.h>

#include <mutex>
#include <string>
#include <vector>

#include "lf/camera.h"
#include "lf/draw.h"
#include "lf/filter.h"
#include "lf/focus.h"
#include "lf/view.h"
#include "python/arguments.h"
#include "python/context.h"
#include "python/errors.h"

namespace py = pybind11;

namespace lumarel_py {

namespace {

constexpr int kMaxRenderSide = 16384; // as lumarel-render
constexpr int kMaxOrbitViews = 3600;

// The LF_INTERP value of the filter called `filter` (lf/filter.h).
int filterCode(const std::string &filter) {
  std::string names;
  for (int f = 0; f < LF_FILTERS; f++) {
    if (filter == LF_FILTER_NAMES[f]) // the whole text: a str may hold a NUL
      return lfFilterInterpValue(f);
    names += std::string(f ? ", " : "") + "\"" + LF_FILTER_NAMES[f] + "\"";
  }
  valueError("filter: \"" + filter + "\" is not one of " + names);
}

// The focus, the aperture radius and its profile of a view (lf/focus.h), and depth
// correction and the depth view (lf/depth.h).
struct FocusOptions {
  py::object focus, aperture, aperture_shape;
  bool depth_correct = false, depth_view = false;
};

LFView viewFrom(const py::object &eye, const py::object &center, const py::object &fov,
                const py::object &size, const py::object &filter, bool plane_view,
                const FocusOptions &focus) {
  LFView v;
  vector3(eye, "eye", v.eye);
  vector3(center, "center", v.center);
  v.fov = finiteNumber(fov, "fov");
  if (!(v.fov > 0 && v.fov < 180))
    valueError("fov: " + std::to_string(v.fov) + " degrees is not between 0 and 180");
  long w, h;
  if (py::isinstance<py::int_>(size) && !py::isinstance<py::bool_>(size)) {
    w = h = wholeNumber(size, "size");
  } else {
    const auto wh = sequence(size, "size", 2);
    w = wholeNumber(wh[0], "size[0]");
    h = wholeNumber(wh[1], "size[1]");
  }
  if (w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide)
    valueError("size: " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels; each side is 1 to " + std::to_string(kMaxRenderSide));
  v.width = int(w), v.height = int(h);
  if (lfViewFrameBytes(&v) == 0)
    valueError("size: " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels is larger than the renderer draws");
  if (!py::isinstance<py::str>(filter))
    typeError("filter: expected a str, got " + typeName(filter));
  v.filter = filterCode(filter.cast<std::string>());
  v.plane_view = plane_view;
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
  v.aperture_shape = shape == "gauss" ? LF_APERTURE_GAUSS : LF_APERTURE_DISC;
  v.depth_correct = focus.depth_correct;
  v.depth_view = focus.depth_view;
  if (!lfCameraValid(v.eye, v.center))
    valueError("eye: the camera cannot look from there at center (the eye is on the centre, "
               "straight above or below it, or too far away)");
  return v;
}

py::array render(const PyField &f, const LFView &view) {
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

py::array orbit(const PyField &f, long n, LFView view) {
  if (n < 1 || n > kMaxOrbitViews)
    valueError("n: " + std::to_string(n) + " views; an orbit has 1 to " +
               std::to_string(kMaxOrbitViews));
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{n, view.height, view.width, 3});
  uint8_t *rgb = out.mutable_data();
  const size_t frame = size_t(view.width) * view.height * 3;
  const double eye[3] = {view.eye[0], view.eye[1], view.eye[2]};
  std::string error;
  int status = 0;
  {
    py::gil_scoped_release nogil;
    for (long i = 0; i < n && status == 0; i++) {
      lfOrbitEye(eye, view.center, int(i), int(n), view.eye);
      status = renderField(*f.field, view, rgb + frame * size_t(i), &error);
    }
  }
  if (status != 0)
    throw LIFError(error);
  return out;
}

const char *kRenderDoc = R"(Renders one view as the viewer draws it.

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

} // namespace

void addRenderMethods(py::class_<PyField> &cls) {
  cls.def(
         "render",
         [](const PyField &f, const py::object &eye, const py::object &center,
            const py::object &fov, const py::object &size, const py::object &filter,
            bool plane_view, const py::object &focus, const py::object &aperture,
            const py::object &aperture_shape, bool depth_correct, bool depth_view) {
           return render(f, viewFrom(eye, center, fov, size, filter, plane_view,
                                     {focus, aperture, aperture_shape, depth_correct, depth_view}));
         },
         py::arg("eye") = py::make_tuple(0.0, 0.0, 2.1),
         py::arg("center") = py::make_tuple(0.0, 0.0, 0.0), py::arg("fov") = 30.0,
         py::arg("size") = py::make_tuple(384, 384),
         py::arg("filter") = LF_FILTER_NAMES[LF_FILTER_UVST], py::arg("plane_view") = false,
         py::arg("focus") = 0.0, py::arg("aperture") = 0.0, py::arg("aperture_shape") = "disc",
         py::arg("depth_correct") = false, py::arg("depth_view") = false, kRenderDoc)
      .def(
          "orbit",
          [](const PyField &f, const py::object &n, const py::object &eye, const py::object &center,
             const py::object &fov, const py::object &size, const py::object &filter,
             bool plane_view, const py::object &focus, const py::object &aperture,
             const py::object &aperture_shape, bool depth_correct, bool depth_view) {
            const long views = wholeNumber(n, "n");
            return orbit(f, views,
                         viewFrom(eye, center, fov, size, filter, plane_view,
                                  {focus, aperture, aperture_shape, depth_correct, depth_view}));
          },
          py::arg("n"), py::arg("eye") = py::make_tuple(0.0, 0.0, 2.1),
          py::arg("center") = py::make_tuple(0.0, 0.0, 0.0), py::arg("fov") = 30.0,
          py::arg("size") = py::make_tuple(384, 384),
          py::arg("filter") = LF_FILTER_NAMES[LF_FILTER_UVST], py::arg("plane_view") = false,
          py::arg("focus") = 0.0, py::arg("aperture") = 0.0, py::arg("aperture_shape") = "disc",
          py::arg("depth_correct") = false, py::arg("depth_view") = false,
          R"(n views on the horizontal circle around center through eye.

View i turns 360 * i / n degrees as a drag to the right turns the viewer (view 0 looks
from eye); the options are render()'s. Returns a new (n, height, width, 3) uint8 array,
frame i as lumarel-render --orbit writes it.)");
}

void bindRenderThreads(py::module_ &m) {
  m.def("render_threads", lfRenderThreads,
        "Threads a frame is drawn with (LUMAREL_THREADS, else the CPUs this process may run on).");
  m.def(
      "set_render_threads",
      [](const py::object &n) {
        const long threads = wholeNumber(n, "threads");
        if (threads < 0 || threads > LF_MAX_RENDER_THREADS)
          valueError("threads: " + std::to_string(threads) + "; 0 (the default) to " +
                     std::to_string(LF_MAX_RENDER_THREADS));
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(libraryLock());
        lfSetRenderThreads(int(threads));
      },
      py::arg("threads"),
      "Draws frames on this many threads; 0 returns to LUMAREL_THREADS or the CPUs this process "
      "may run on. "
      "Frames are the same for every thread count.");
}

} // namespace lumarel_py
