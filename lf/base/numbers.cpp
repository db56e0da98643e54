// The integer logarithm of tile sizes and the pseudo-random numbers that pick training
// blocks: helpers every part of the library shares.
#include <cstdlib>

#include "lf/lf.h"

int lfLog2(int n) {
  int r = 0;
  while (n > 1) {
    n >>= 1;
    r++;
  }
  return r;
}

int lfRandom() { return std::rand(); }
