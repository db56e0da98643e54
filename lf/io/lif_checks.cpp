// Checks that a slab description fits its file and the loader's limits before anything
// is allocated for it, and the sizes a checked slab takes.
#include "lf/io/lif_checks.h"
#include "lf/base/checked_size.h"

#include "lf/limits.h"
#include "lf/stage.h"

namespace {

// Slab-count and size arithmetic in 64 bits; every factor is checked first, so no
// product below can overflow.
// Saturated: counts the checks have not bounded yet cannot wrap into a small product.
int64_t sampleCount(const LFShared *sh) {
  return lfSaturatedProduct({sh->nu, sh->nv, sh->ns, sh->nt});
}

} // namespace

// An empty channel placed exactly at the end of the data passes, so callers that need contents
// must test the size themselves.
bool lfCheckChannelBounds(const slabHdr *hdr, const segHdr &seg, const char *what, int n) {
  const int64_t data = hdr->file_size - hdr->hdr_length;
  if (seg.offset < 0) {
    lfError("%s: %s %d channel at offset %lld overlaps the header\n", hdr->path, what, n,
            static_cast<long long>(seg.offset));
    return false;
  }
  // Compares by subtraction, because offset + size could overflow with values taken from a header.
  // The offset is tested first, which keeps data - offset from going negative. With 1000 bytes of
  // data, offset 900 and size 200 fail, as 200 > 100.
  if (seg.size < 0 || seg.offset > data || seg.size > data - seg.offset) {
    lfError("%s: %s %d channel (offset %lld, %lld bytes) extends past the end of the file "
            "(%lld bytes of data)\n",
            hdr->path, what, n, static_cast<long long>(seg.offset),
            static_cast<long long>(seg.size), static_cast<long long>(data));
    return false;
  }
  return true;
}

namespace {

bool checkCodebook(const slabHdr *hdr, const LFVQ *vq, const LFShared *sh, int slab) {
  const int n = vq->number;
  const segHdr &seg = hdr->vq_seg[n];
  const int bits[4] = {vq->ubits, vq->vbits, vq->sbits, vq->tbits};
  const int counts[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
  for (int k = 0; k < 4; k++) {
    // The range test must come first: it keeps the shift defined for hostile or damaged bit
    // counts. With 2 bits, 6 samples are refused (6 % 4 is 2), so later shifts by these bits
    // divide exactly.
    if (bits[k] < 0 || bits[k] > 16 || counts[k] % (1 << bits[k]) != 0) {
      lfError("%s: the tiles of codebook %d do not divide the %d x %d x %d x %d samples of "
              "slab %d\n",
              hdr->path, n, sh->nu, sh->nv, sh->ns, sh->nt, slab);
      return false;
    }
  }
  if (vq->tiles < 1) {
    lfError("%s: codebook %d has %d codewords\n", hdr->path, n, vq->tiles);
    return false;
  }
  if (vq->elem_bytes != 3 && vq->elem_bytes != 4) {
    lfError("%s: codebook %d has no format rgb or rgba\n", hdr->path, n);
    return false;
  }
  // Tested apart from the bounds, which a zero size can satisfy.
  if (seg.size == 0) {
    lfError("%s: codebook %d has no channel\n", hdr->path, n);
    return false;
  }
  if (!lfCheckChannelBounds(hdr, seg, "codebook", n))
    return false;
  // tiles < 2^31 and elem_bytes * V <= 4 * 2^29, so the product fits 64 bits.
  if (seg.size != lfCodebookBytes(vq)) {
    lfError("%s: codebook %d channel holds %lld bytes, but %d codewords of %d x %d x %d x %d "
            "samples of %d bytes take %lld\n",
            hdr->path, n, static_cast<long long>(seg.size), vq->tiles, 1 << vq->ubits,
            1 << vq->vbits, 1 << vq->sbits, 1 << vq->tbits, vq->elem_bytes,
            static_cast<long long>(lfCodebookBytes(vq)));
    return false;
  }
  return true;
}

} // namespace

// Chosen by the largest index, tiles - 1: 256 codewords need 1 byte (0 to 255), 257 need 2, and
// 65537 need 4. Changing these limits changes the file format for both reading and writing.
int lfIndexWidth(int tiles) { return tiles <= 256 ? 1 : tiles <= 65536 ? 2 : 4; }

int64_t lfCodebookBytes(const LFVQ *vq) {
  // The multiplication binds tighter than the shift, and the cast makes all of it 64-bit. 256
  // codewords of 16 samples at 3 bytes take 3 * 256 << 4 = 12288 bytes.
  return int64_t(vq->elem_bytes) * vq->tiles << lfCodewordBits(vq);
}

// Meant for a slab that lfCheckSlab accepted; before that the sample count may be saturated and
// the products here could overflow. Indices count 2 bytes whatever their width in the file: 16384
// samples with 4 codeword bits take 2048 bytes.
int64_t lfSlabMemoryBytes(const LFSlab *slab) {
  const LFShared *sh = slab->shared;
  const int64_t n = sampleCount(sh);
  if (const LFVQ *vq = sh->vq)
    return 2 * (n >> lfCodewordBits(vq));
  return n * sh->bytes_per_sample;
}

// Goes from the axis counts to the total and then to the channel, so each step can rely on the
// limits set before it. The first problem is reported and ends the check.
bool lfCheckSlab(const slabHdr *hdr, LFSlab *slab) {
  const int n = slab->index;
  LFShared *sh = slab->shared;
  const segHdr &seg = hdr->slab_seg[n];
  const int counts[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
  for (int c : counts) {
    if (c < 1 || c > LF_MAX_AXIS_SAMPLES) {
      lfError("%s: slab %d has %d x %d x %d x %d samples (each count must be 1 to %lld)\n",
              hdr->path, n, sh->nu, sh->nv, sh->ns, sh->nt,
              static_cast<long long>(LF_MAX_AXIS_SAMPLES));
      return false;
    }
  }
  const int64_t samples = sampleCount(sh);
  if (samples > LF_MAX_SLAB_SAMPLES) {
    if (samples == INT64_MAX) // beyond 64 bits: the counts say it
      lfError("%s: slab %d has %d x %d x %d x %d samples, more than the %lld a slab may hold\n",
              hdr->path, n, sh->nu, sh->nv, sh->ns, sh->nt,
              static_cast<long long>(LF_MAX_SLAB_SAMPLES));
    else
      lfError("%s: slab %d has %lld samples, more than the %lld a slab may hold\n", hdr->path, n,
              static_cast<long long>(samples), static_cast<long long>(LF_MAX_SLAB_SAMPLES));
    return false;
  }
  const int m = hdr->slab_codebook[n];
  if (seg.format == LF_FORMAT_INDEX) {
    // A codebook number without a record means that the header names a codebook it does not
    // declare, so the two cases get separate messages.
    if (m < 0 || !sh->vq) {
      if (m < 0)
        lfError("%s: slab %d has format index but names no codebook\n", hdr->path, n);
      else
        lfError("%s: slab %d names codebook %d, which the file does not declare\n", hdr->path, n,
                m);
      return false;
    }
    if (!checkCodebook(hdr, sh->vq, sh, n))
      return false;
    const LFVQ *vq = sh->vq;
    // The shift is exact only because checkCodebook has just shown that the tiles divide every
    // axis, so this line must stay after that call.
    const int64_t expected = (samples >> lfCodewordBits(vq)) * lfIndexWidth(vq->tiles);
    if (!lfCheckChannelBounds(hdr, seg, "slab", n))
      return false;
    if (seg.size != expected) {
      lfError("%s: slab %d channel holds %lld bytes, but %d x %d x %d x %d samples in tiles of "
              "codebook %d take %lld bytes of indices\n",
              hdr->path, n, static_cast<long long>(seg.size), sh->nu, sh->nv, sh->ns, sh->nt, m,
              static_cast<long long>(expected));
      return false;
    }
    // The reason slab is not const: an accepted index slab gets the size of its 16-bit indices in
    // memory here, while a raw slab must arrive with this field already set.
    sh->bytes_per_sample = 2;
    return true;
  }

  if (sh->bytes_per_sample == 0) {
    lfError("%s: slab %d has no format\n", hdr->path, n);
    return false;
  }
  // A raw slab must not keep a codebook, because lfSlabMemoryBytes takes any non-null vq as a sign
  // that the slab holds indices.
  if (sh->vq) {
    lfError("%s: slab %d names codebook %d but has format %s\n", hdr->path, n, m,
            lfFormatName(seg.format));
    return false;
  }
  const int b = seg.type == LF_TYPE_INT8X3 ? 3 : 4;
  // Format and channel type are separate header entries, and both must give the same sample size;
  // b then serves for the size check below.
  if (b != sh->bytes_per_sample) {
    lfError("%s: slab %d has format %s but its channel type is not %s\n", hdr->path, n,
            lfFormatName(seg.format),
            lfTypeName(sh->bytes_per_sample == 3 ? LF_TYPE_INT8X3 : LF_TYPE_INT8X4));
    return false;
  }
  if (!lfCheckChannelBounds(hdr, seg, "slab", n))
    return false;
  // Requires an exact match, so a channel with spare bytes is refused too. The sample limit
  // checked above comes first, so a saturated count never reaches this product.
  if (seg.size != samples * b) {
    lfError("%s: slab %d channel holds %lld bytes, but %d x %d x %d x %d samples of %d bytes "
            "take %lld\n",
            hdr->path, n, static_cast<long long>(seg.size), sh->nu, sh->nv, sh->ns, sh->nt, b,
            static_cast<long long>(samples * b));
    return false;
  }
  return true;
}
