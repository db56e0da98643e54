// The Python module `lumarel`: light fields as NumPy arrays, views rendered from Python,
// LIF files read, written and compressed by the library. Each class has its file:
// lumarel.LightField in field.cpp, lumarel.Slab in slab.cpp, rendering in render.cpp,
// lumarel.LIFError in errors.cpp; arguments are checked there (arguments.h), naming the
// argument, before anything reaches the library; context.cpp runs the batches.
#include <pybind11/pybind11.h>

#include "lf/draw.h"
#include "lf/status.h"
#include "python/errors.h"
#include "python/field.h"
#include "python/render.h"
#include "python/slab.h"

namespace py = pybind11;
using namespace lumarel_py;

namespace {

const char *kModuleDoc = R"(lumarel: light fields in the LIF format, as NumPy arrays.

Read, write, render and compress two-plane light fields with the lumarel library:

    import lumarel
    lf = lumarel.load("field.lif")             # LIF, .lif.gz or .lif.zst; a path or its bytes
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
  bindErrors(m);
  bindSlab(m);
  py::class_<PyField> field = bindField(m);
  addRenderMethods(field);
  bindRenderThreads(m);
}
