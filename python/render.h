// Rendering from Python: LightField.render and LightField.orbit, whose options are
// checked into the library's view (lf/view.h), and the drawing threads.
#pragma once

#include <pybind11/pybind11.h>

#include "python/field.h"

namespace lumarel_py {

// Adds render() and orbit() to lumarel.LightField.
void addRenderMethods(pybind11::class_<PyField> &cls);

// Defines lumarel.render_threads and lumarel.set_render_threads.
void bindRenderThreads(pybind11::module_ &m);

} // namespace lumarel_py
