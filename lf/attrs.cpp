// Attribute lists: the terminator test, the integer conversion and private copies.
#include "lf/attrs.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "lf/lf.h"

bool lfIsAttrEnd(double value) {
  uint64_t bits, end;
  std::memcpy(&bits, &value, sizeof bits);
  std::memcpy(&end, &LF_ATTR_END, sizeof end);
  return bits == end;
}

int lfAttrInt(double value) {
  // Truncation toward zero, keeping the low 32 bits; values beyond the 64-bit range
  // (and NaN) are clamped instead of being undefined.
  if (std::isnan(value))
    return 0;
  int64_t t;
  if (value >= 9.2e18)
    t = INT64_MAX;
  else if (value <= -9.2e18)
    t = INT64_MIN;
  else
    t = static_cast<int64_t>(value);
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(t)));
}

double *lfCopyAttrs(const double *attrs) {
  size_t n = 0;
  while (!lfIsAttrEnd(attrs[n]))
    n++;
  double *copy = new double[n + 1];
  std::memcpy(copy, attrs, (n + 1) * sizeof(double));
  return copy;
}
