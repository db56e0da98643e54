// lumarel.Slab: one slab of a light field, its sizes, planes, samples, codebook and
// depth as NumPy arrays, read through the library's accessors (lf/field.h).
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "lf/lf.h"
#include "python/context.h"

namespace lumarel_py {

// A slab as Python holds it: its light field and its number.
struct PySlab {
  std::shared_ptr<FieldContext> field;
  int number;
};

// What the bindings read of a slab, in one look under the field's lock (taken with the
// GIL released: call with the GIL held).
struct SlabFacts {
  int nu, nv, ns, nt, channels;
  bool quantised;
  int tile[4];
  int codewords;
  bool has_depth;
  LFVertex uv[4], st[4];
};
SlabFacts slabFacts(const PySlab &s);

// Defines lumarel.Slab in the module.
void bindSlab(pybind11::module_ &m);

} // namespace lumarel_py
