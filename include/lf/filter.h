// The renderer's four interpolation filters: one value, one name and one LF_INTERP value
// each, for every program, menu, binding and page that names or sets a filter.
//
// A filter is the draw state's interpolation mode `interp`, which LF_PARAM_INTERP of
// lfSetParameters sets directly (0..3); the draw operator's attribute LF_INTERP takes the
// four values 529..532 instead (lf/lf.h). Both encodings stay accepted; they convert here
// and nowhere else.
//
//     const int filter = lfFilterNamed("uvst");                  // LF_FILTER_UVST, or -1
//     const double attrs[] = {LF_INTERP, double(lfFilterInterpValue(filter)), LF_ATTR_END};
#pragma once

#include <cstring>

#include "lf/lf.h"

// The interpolation mode: bit 0 bilinear in u and v, bit 1 bilinear in s and t.
enum LFFilter : int {
  LF_FILTER_NONE = 0, // point sampling
  LF_FILTER_UV = 1,   // bilinear in u and v
  LF_FILTER_ST = 2,   // bilinear in s and t
  LF_FILTER_UVST = 3, // quadrilinear
};
constexpr int LF_FILTERS = 4;

// What the command lines, the viewer's menus, Python and the page call each filter, by
// its LFFilter value.
constexpr const char *LF_FILTER_NAMES[LF_FILTERS] = {"none", "uv", "st", "uvst"};

// The LF_INTERP value of each filter, by its LFFilter value.
constexpr int LF_FILTER_INTERP_VALUES[LF_FILTERS] = {LF_INTERP_NONE, LF_INTERP_UV, LF_INTERP_ST,
                                                     LF_INTERP_UVST};

// The filter called `name` in LF_FILTER_NAMES (case matters); -1 for null or another text.
inline int lfFilterNamed(const char *name) {
  for (int f = 0; f < LF_FILTERS; f++)
    if (name && std::strcmp(name, LF_FILTER_NAMES[f]) == 0)
      return f;
  return -1;
}

// The name of a filter; null for a value outside 0..3.
constexpr const char *lfFilterName(int filter) {
  return filter >= 0 && filter < LF_FILTERS ? LF_FILTER_NAMES[filter] : nullptr;
}

// The LF_INTERP value (529..532) of a filter; 0 for a value outside 0..3.
constexpr int lfFilterInterpValue(int filter) {
  return filter >= 0 && filter < LF_FILTERS ? LF_FILTER_INTERP_VALUES[filter] : 0;
}

// The filter an LF_INTERP value selects; -1 for a value other than 529..532 (which the
// draw operator skips, keeping its filter).
constexpr int lfFilterOfInterpValue(int value) {
  for (int f = 0; f < LF_FILTERS; f++)
    if (LF_FILTER_INTERP_VALUES[f] == value)
      return f;
  return -1;
}
