// lumarel.LightField's library side: a light field loaded, made from arrays or a camera
// grid, saved, compared and given depth (_load, _from_array and _grid_import make one).
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <vector>

#include "python/context.h"
#include "python/slab.h"

namespace lumarel_py {

// A light field as Python holds it.
struct PyField {
  std::shared_ptr<FieldContext> field;
};

// The field's slabs that hold samples, in ascending slab number.
std::vector<PySlab> fieldSlabs(const PyField &f);

// Defines LightField (but for its rendering, python/render.h), _load, _from_array and
// _grid_import. Returns the class.
pybind11::class_<PyField> bindField(pybind11::module_ &m);

} // namespace lumarel_py
