// A trained codebook made into the plain array of codewords that drawing and writing read.
#include "lf/codewords.h"

#include "lf/vq.h"

void lfPrepareCodebook(LFVQ *vq) {
  if (!vq || vq->type == 0)
    return;
  if (vq->type == LF_VQ_TREE_VQ) {
    void *linear = lfVQTreeToLinear(vq->codebook);
    lfVQFreeTree(vq->codebook);
    vq->codebook = lfVQTakeCodewords(linear);
    vq->type = 0;
  } else if (vq->type == LF_VQ_LINEAR_VQ) {
    vq->codebook = lfVQTakeCodewords(vq->codebook);
    vq->type = 0;
  }
}
