// Size arithmetic on counts that come from files and callers: products that cannot wrap,
// and byte counts checked against what an allocation can take. For the library, the
// tools and the bindings alike: every size that multiplies untrusted counts goes through
// these, so no count can make a product wrap into a small one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// *out = the product of `counts`; false, with *out INT64_MAX, when a count is negative
// or the product does not fit in int64_t.
inline bool lfCheckedProduct(std::initializer_list<int64_t> counts, int64_t *out) {
  int64_t product = 1;
  for (int64_t c : counts)
    if (c < 0 || __builtin_mul_overflow(product, c, &product)) {
      *out = INT64_MAX;
      return false;
    }
  *out = product;
  return true;
}

// The product of `counts`, or INT64_MAX when it cannot be computed (a count is negative
// or the product overflows): checked against a limit, such a product is refused as too
// large, never wrapped into a small one.
inline int64_t lfSaturatedProduct(std::initializer_list<int64_t> counts) {
  int64_t product;
  lfCheckedProduct(counts, &product);
  return product;
}

// True when `bytes` is positive and a size_t holds it; *out then holds it.
inline bool lfAllocationSize(int64_t bytes, size_t *out) {
  if (bytes <= 0 || uint64_t(bytes) > SIZE_MAX)
    return false;
  *out = size_t(bytes);
  return true;
}
