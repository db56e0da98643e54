// The codewords of a codebook record as the kernels and the LIF writer read them: a
// trained codebook object (LF_VQ_TREE_VQ, LF_VQ_LINEAR_VQ) becomes the plain array of
// codewords (type 0), which the record then owns.
#pragma once

#include "lf/lf.h"

// Turns a trained codebook into the plain codeword array (type 0); a record already of
// type 0 is left as it is. Null is allowed.
void lfPrepareCodebook(LFVQ *vq);
