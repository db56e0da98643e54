// Views from Python: LightField._render (the pinhole camera and the grid cameras, behind
// render, view, orbit and the focal stacks of the Python layer), whose options are
// checked into the library's view (lf/view.h), and the drawing threads.
#pragma once

#include <pybind11/pybind11.h>

#include "python/field.h"

namespace lumarel_py {

// Adds _render() to lumarel.LightField.
void addRenderMethods(pybind11::class_<PyField> &cls);

// Defines lumarel.render_threads and lumarel.set_render_threads.
void bindRenderThreads(pybind11::module_ &m);

} // namespace lumarel_py
