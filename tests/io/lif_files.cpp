/*
 * Turns slab, codebook and depth descriptions into LIF header text, joins that text to data bytes,
 * and dumps what a load left in memory. A header from headerText goes to lifFile, whose result a
 * test loads from memory, stores with writeFile or first compresses. Descriptions are printed as
 * given, without checks, so a test can state counts, offsets and sizes that contradict each other.
 * fieldSnapshot reads the global ops, so it has to run after the load it describes and before the
 * next lfInit.
 */
#include "tests/io/lif_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <zlib.h>
#include <zstd.h>

#include "lf/depth.h"
#include "lf/lf.h"

namespace liftest {

std::string headerText(const std::vector<SlabDesc> &slabs, const std::vector<CodebookDesc> &books,
                       int64_t datasize, const std::vector<DepthDesc> &depths) {
  std::ostringstream h;
  h << "LIF1.0\ndatasize " << datasize << "\n\nbgnlightfield 1\n";
  for (const SlabDesc &s : slabs) {
    h << "  bgnsegment slab " << s.number << "\n";
    // The codebook number alone decides this line, not the format, so a test can write an rgb slab
    // that names a codebook or an index slab that names none.
    if (s.codebook >= 0)
      h << "    compression vq " << s.codebook << "\n";
    else
      h << "    compression none\n";
    h << "    format " << s.format << "\n";
    h << "    bgnchannel " << s.channel << "\n      type " << s.type << "\n      offset "
      << s.offset << "\n      size " << s.size << "\n    endchannel\n";
    h << "    samples_uv " << s.nu << " " << s.nv << "\n    samples_st " << s.ns << " " << s.nt
      << "\n";
    h << "    geometry_uv 0 0 0 1 0 0  1 0 0 1 1 0  1 1 0 1 1 1  0 1 0 1 0 1\n";
    h << "    geometry_st 0 0 1 1 0 0  1 0 1 1 1 0  1 1 1 1 1 1  0 1 1 1 0 1\n";
    h << "  endsegment # " << s.number << "\n";
  }
  for (const CodebookDesc &b : books) {
    h << "  bgnsegment vq " << b.number << "\n    format " << b.format << "\n";
    // A codebook's format doubles as its channel name, so changing the format in a test changes
    // both.
    h << "    bgnchannel " << b.format << "\n      type " << b.type << "\n      offset " << b.offset
      << "\n      size " << b.size << "\n    endchannel\n";
    h << "    tiles " << b.tiles << "\n    tilesize " << b.tilesize[0] << " " << b.tilesize[1]
      << " " << b.tilesize[2] << " " << b.tilesize[3] << "\n  endsegment # " << b.number << "\n";
  }
  for (const DepthDesc &d : depths) {
    h << "  bgnsegment depth " << d.number << "\n    samples_uv " << d.nu << " " << d.nv
      << "\n    samples_st " << d.ns << " " << d.nt << "\n    scale " << d.scale << "\n    offset "
      << d.offset << "\n";
    h << "    bgnchannel disparity\n      type " << d.disparity_type << "\n      offset "
      << d.disparity_offset << "\n      size " << d.disparity_size << "\n    endchannel\n";
    // Without confidence the whole channel block is left out, rather than written with size 0.
    if (d.confidence)
      h << "    bgnchannel confidence\n      type " << d.confidence_type << "\n      offset "
        << d.confidence_offset << "\n      size " << d.confidence_size << "\n    endchannel\n";
    h << "  endsegment # " << d.number << "\n";
  }
  h << "endlightfield # 1\nendheader\n";
  return h.str();
}

std::string lifFile(const std::string &header, const std::string &data) {
  // The count and character form is needed: a "\0" literal would convert to an empty string and
  // the separator would be lost. Channel offsets count from the byte after this NUL.
  return header + std::string(1, '\0') + data;
}

std::string gzipBytes(const std::string &bytes, int level) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own. If
  // the set-up fails the result is empty.
  if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  // The bound is asked for after deflateInit2, so it covers the gzip wrapper too, and one deflate
  // call with Z_FINISH can complete the stream. The string is then cut to total_out.
  std::string out(deflateBound(&zs, uLong(bytes.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  zs.avail_in = uInt(bytes.size());
  zs.next_out = reinterpret_cast<Bytef *>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string zstdBytes(const std::string &bytes, int level, bool content_size) {
  ZSTD_CCtx *cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  // With the flag at 0 the frame header does not state the decompressed size, so a reader cannot
  // learn it before decompressing.
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, content_size ? 1 : 0);
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  const size_t n = ZSTD_compress2(cctx, out.data(), out.size(), bytes.data(), bytes.size());
  ZSTD_freeCCtx(cctx);
  // A compression error gives an empty string, not a partial frame.
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

std::string fieldSnapshot() {
  std::string s;
  auto put = [&s](const void *p, size_t n) { s.append(static_cast<const char *>(p), n); };
  for (int i = 0; i < ops->slab_cnt; i++) {
    const LFSlab *slab = ops->slabs[i];
    put(&slab->index, sizeof slab->index);
    for (const LFVertex *q : {slab->uv_quad, slab->st_quad})
      for (int k = 0; k < 4; k++) {
        // The numbers are copied out one by one, so padding bytes inside LFVertex cannot make two
        // equal fields compare unequal.
        const double v[6] = {q[k].x, q[k].y, q[k].z, q[k].w, q[k].coord[0], q[k].coord[1]};
        put(v, sizeof v);
      }
    const LFShared *sh = slab->shared;
    // The marker keeps an empty slab visible in the snapshot. Nothing further is recorded for it,
    // depth included.
    if (!sh || !slab->samples) {
      s += "(empty)";
      continue;
    }
    const int d[5] = {sh->nu, sh->nv, sh->ns, sh->nt, sh->bytes_per_sample};
    put(d, sizeof d);
    int64_t bytes = int64_t(sh->nu) * sh->nv * sh->ns * sh->nt * sh->bytes_per_sample;
    if (const LFVQ *vq = sh->vq) {
      // A tile spans 2^bits samples. With 2 x 2 x 4 x 4 samples and tiles of 1 x 1 x 2 x 2, bits
      // is 2, so 64 >> 2 = 16 indices of 2 bytes give 32 bytes. Four codewords of 3-byte samples
      // take (3 * 4) << 2 = 48 bytes.
      const int bits = vq->ubits + vq->vbits + vq->sbits + vq->tbits;
      const int v[7] = {vq->number, vq->tiles, vq->ubits,     vq->vbits,
                        vq->sbits,  vq->tbits, vq->elem_bytes};
      put(v, sizeof v);
      bytes = (int64_t(sh->nu) * sh->nv * sh->ns * sh->nt >> bits) * 2;
      put(vq->codebook, size_t((int64_t(vq->elem_bytes) * vq->tiles) << bits));
    }
    put(slab->samples, size_t(bytes));
    if (const LFDepth *d = slab->depth) {
      const size_t n = size_t(d->nu) * d->nv * d->ns * d->nt;
      s += "(depth)";
      put(&d->scale, sizeof d->scale);
      put(&d->offset, sizeof d->offset);
      // Disparity takes 2 bytes a sample and confidence 1.
      put(d->disparity, 2 * n);
      if (d->confidence)
        put(d->confidence, n);
    }
  }
  return s;
}

std::string makeTempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumarel-io-XXXXXX";
  // mkdtemp overwrites the six X characters in place, which is why the pattern is a mutable
  // string. On failure the caller gets an empty string and must test for it.
  char *dir = mkdtemp(pattern.data());
  return dir ? std::string(dir) : std::string();
}

void removeTree(const std::string &dir) {
  // Passing an error code keeps a failed removal from throwing out of a test's clean-up.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string, the same as an empty file.
  s << in.rdbuf();
  return s.str();
}

} // namespace liftest
