// The LIF header parser on arbitrary text: the tokenizer, both parse passes, the checks of
// every slab description and depth segment against a file of the input's size, and the
// release of what the parse made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "lf/io/depth_segment.h"
#include "lf/io/lif_checks.h"
#include "lf/io/lif_parse.h"
#include "lf/lf.h"
#include "lf/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > size_t(LF_MAX_HEADER_BYTES))
    return 0;
  LFSlab slabs[LF_MAX_SLABS] = {};
  LFSlab *scratch[LF_MAX_SLABS];
  for (int i = 0; i < LF_MAX_SLABS; i++) {
    scratch[i] = &slabs[i];
    slabs[i].shared = static_cast<LFShared *>(std::calloc(1, sizeof(LFShared)));
  }
  slabHdr hdr{};
  hdr.path = "fuzz.lif";
  hdr.hdr_length = int64_t(size) + 1;
  hdr.file_size = hdr.hdr_length + 4096; // a small data region behind the header
  LIFTokens in{reinterpret_cast<const char *>(data), size, 0};
  if (lfParseLIFText(&in, &hdr, scratch, LF_MAX_SLABS)) {
    for (int n = 0; n < LF_MAX_SLABS; n++) {
      if (hdr.slab_seg[n].size == 0 || !lfCheckSlab(&hdr, scratch[n]))
        continue;
      // A slab that passes its checks fits the file and the loader's limits.
      const LFShared *sh = scratch[n]->shared;
      const int64_t memory = lfSlabMemoryBytes(scratch[n]);
      fuzz::require(memory > 0 && memory <= 2 * LF_MAX_SLAB_SAMPLES, "slab memory within limits");
      fuzz::require(hdr.slab_seg[n].offset >= 0 && hdr.slab_seg[n].offset + hdr.slab_seg[n].size <=
                                                       hdr.file_size - hdr.hdr_length,
                    "slab channel inside the file");
      if (sh->vq)
        fuzz::require(lfCodebookBytes(sh->vq) > 0 && lfCodebookBytes(sh->vq) <= hdr.file_size,
                      "codebook inside the file");
      // A depth segment that passes its checks fits the slab and the file.
      if (hdr.depth_seg[n].declared && lfCheckDepth(&hdr, scratch[n])) {
        const depthHdr &d = hdr.depth_seg[n];
        fuzz::require(d.disparity.offset >= 0 &&
                          d.disparity.offset + d.disparity.size <= hdr.file_size - hdr.hdr_length,
                      "depth channel inside the file");
        fuzz::require(lfDepthMemoryBytes(&hdr, n) <= 3 * LF_MAX_SLAB_SAMPLES,
                      "depth memory within limits");
      }
    }
  }
  lfReleaseParse(&hdr, scratch, LF_MAX_SLABS);
  return 0;
}
