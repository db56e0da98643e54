// The extension module lumarel._lumarel under the Python package `lumarel`
// (python/lumarel/): light fields as NumPy arrays, views rendered from Python, LIF files
// read, written and compressed by the library. Each class has its file: LightField in
// field.cpp, Slab in slab.cpp, views in render.cpp, LIFError and LIFWarning in
// errors.cpp; arguments are checked there (arguments.h), naming the argument, before
// anything reaches the library; call.cpp runs the calls and context.cpp the batches.
#include <pybind11/pybind11.h>

#include "lf/draw.h"
#include "lf/status.h"
#include "python/errors.h"
#include "python/field.h"
#include "python/render.h"
#include "python/slab.h"

namespace py = pybind11;
using namespace lumarel_py;

PYBIND11_MODULE(_lumarel, m) {
  m.doc() = "The library side of the Python package lumarel (import lumarel instead).";
  m.attr("__version__") = LUMAREL_VERSION;
  // A Python process is never ended by the library, and its reports reach Python as
  // exceptions and warnings, never as text on standard error.
  lfSetExitOnFailure(0);
  lfSetErrorOutput(0);
  lfSetDrawBanner(0);
  m.attr("Progress") =
      py::module_::import("collections")
          .attr("namedtuple")("Progress", "phase done total unit", py::arg("module") = "lumarel");
  m.attr("Progress").attr("__doc__") =
      "Progress of a long call: phase (\"stream\" reading, making or writing slices, "
      "\"sample\" and \"train\" a codebook, \"encode\", \"draw\", \"depth\"), units done of "
      "total (0 while not known) and what a unit is (\"slices\", \"steps\", \"slabs\", "
      "\"views\").";
  bindErrors(m);
  bindSlab(m);
  py::class_<PyField> field = bindField(m);
  addRenderMethods(field);
  bindRenderThreads(m);
}
