// Writes the fuzzers' seed corpora: small light fields made by the library's writer
// (raw RGB, raw RGBA, vector-quantised, several slabs sharing a codebook, slabs with depth
// segments with and without confidence), their headers
// compacted so that mutations reach the text, the same files gzip- and
// Zstandard-compressed, and small
// PNG and JPEG images of every colour type the grid importer decodes.
//
// Usage: make_corpus DIR   (writes DIR/lif_header, DIR/lif_load, DIR/lif_memory, DIR/gzip,
//                           DIR/zstd, DIR/depth_segment, DIR/grid_image)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>
#include <zstd.h>

#include "lf/depth.h"
#include "lf/field.h"
#include "lf/lf.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so NULs and line ends come through unchanged. A file that
// cannot be opened gives an empty string.
std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The length comes from the string, not from a terminator, so the
// NUL between header and data is written like any other byte.
void spit(const fs::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The writer pads its header with spaces to a fixed length. Offsets are relative to the
// header's end, so dropping the padding keeps the file valid and small.
std::string compactHeader(const std::string &lif) {
  // The first NUL ends the header text. What follows is binary data and may hold more NULs, so the
  // search must run from the front.
  const size_t nul = lif.find('\0');
  if (nul == std::string::npos)
    return lif;
  size_t end = nul;
  while (end > 0 && lif[end - 1] == ' ')
    end--;
  // The tail starts at the NUL itself, so the data still follows it directly. For example, "abc",
  // three spaces, NUL, "XY" becomes "abc", a newline, NUL, "XY".
  return lif.substr(0, end) + "\n" + lif.substr(nul);
}

std::string gzipBytes(const std::string &bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
  // wrapper.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings made by deflateInit2, so it is asked for afterwards. A
  // buffer of this size lets the single Z_FINISH call below complete the stream.
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string zstdBytes(const std::string &bytes) {
  ZSTD_CCtx *c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 19);
  // The frame ends with a checksum of the content, which gives the decoder's verification
  // something to check.
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  const size_t n = ZSTD_compress2(c, out.data(), out.size(), bytes.data(), bytes.size());
  ZSTD_freeCCtx(c);
  // A failed compression gives an empty string. The error code must be tested first, because it is
  // returned in the same size_t as the length.
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

// A sample byte that depends on the view, slab, row, column and channel, reduced modulo 256. With
// u = 1, v = 1, s = 1, t = 1, k = 2 on slab 2, the sum is 37 + 11 + 5 + 3 + 142 + 100 = 298,
// stored as 42.
uint8_t patternByte(const LFPosition *p, int s, int t, int k) {
  return uint8_t(p->pos_u * 37 + p->pos_v * 11 + s * 5 + t * 3 + k * 71 + p->pos_slab * 50);
}

// Generator callback that fills one s-t slice, with t running fastest and the channels of a sample
// adjacent.
int fillSlice(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size, void *) {
  int n[4];
  lfSlabSampleCounts(slab, n);
  const int ns = n[2], nt = n[3];
  // The sample size is worked out from the buffer, so one callback serves RGB and RGBA: a 4 x 4
  // slice of 48 bytes has 3 bytes per sample.
  const int bps = out_size / (ns * nt);
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++)
      for (int k = 0; k < bps; k++)
        out[(s * nt + t) * bps + k] = patternByte(pos, s, t, k);
  return 1;
}

// A fresh context with pattern slabs on `mask`, planes in front of the starting camera.
bool makeField(int mask, int nu, int nv, int ns, int nt, int bps) {
  lfInit();
  for (int i = 0; i < LF_MAX_SLABS; i++) {
    if (!(mask & (1 << i)))
      continue;
    // Moves the planes of higher slabs apart so that no two slabs coincide. Slab 0 has uv at z = 1
    // and st at z = 0; slab 2 has them at 1.4 and -0.4.
    const double z = 0.2 * i;
    // Four corners in order around the quad, six numbers each: x, y, z, w and the two plane
    // coordinates, which run from 0 to 1.
    const double uv[24] = {-1, -1, 1 + z, 1, 0, 0, 1,  -1, 1 + z, 1, 1, 0,
                           1,  1,  1 + z, 1, 1, 1, -1, 1,  1 + z, 1, 0, 1};
    const double st[24] = {-0.5, -0.5, -z, 1, 0, 0, 0.5,  -0.5, -z, 1, 1, 0,
                           0.5,  0.5,  -z, 1, 1, 1, -0.5, 0.5,  -z, 1, 0, 1};
    lfBegin(1 << i, nullptr);
    lfSlabGeometry(LF_UV_PLANE, uv);
    lfSlabGeometry(LF_ST_PLANE, st);
    lfEnd();
  }
  // A flat list in which each attribute is followed by its values, two for the sample counts and
  // one for the format. LF_ATTR_END must come last, since no length is passed.
  const double attrs[] = {
      LF_ATTR_SAMPLES_UV, double(nu),
      double(nv),         LF_ATTR_SAMPLES_ST,
      double(ns),         double(nt),
      LF_ATTR_FORMAT,     bps == 3 ? double(LF_CREATE_RGB) : double(LF_CREATE_RGBA),
      LF_ATTR_END};
  LFGenerator gen{};
  gen.block = fillSlice;
  lfBegin(mask, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs, &gen);
  return lfEndStatus() == 0;
}

// Writes the slabs on `mask` from the current context, so it must follow makeField and any depth
// or compression step. A packed depth is requested through the error attribute; otherwise the list
// holds only its terminator.
bool writeField(int mask, const fs::path &path, bool packed_depth) {
  const double end[] = {LF_ATTR_END};
  lfBegin(mask, nullptr);
  const double packed[] = {LF_ATTR_DEPTH_ERROR, 0.25, LF_ATTR_END};
  lfWrite(LF_METHOD_WRITE_LIF, packed_depth ? packed : end, path.c_str());
  return lfEndStatus() == 0;
}

// Replaces the raw samples of all slabs on `mask` within one begin/end pair, using the same tile
// side on all four axes. A tile side of 2 covers 16 samples, so a 4 x 4 x 4 x 4 slab has 16 tiles.
bool compressField(int mask, int tile, int codewords) {
  const double attrs[] = {
      LF_ATTR_TILE_SIZE, double(tile),      double(tile),       double(tile), double(tile),
      LF_ATTR_CODEWORDS, double(codewords), LF_ATTR_TRAIN_FRAC, 1.0,          LF_ATTR_END};
  lfBegin(mask, nullptr);
  lfCompress(LF_METHOD_COMPRESS_VQ, attrs);
  return lfEndStatus() == 0;
}

// Gives every slab on `mask` a depth that varies over its samples, with a confidence when
// `confidence` is set.
bool addDepth(int mask, bool confidence) {
  for (int i = 0; i < LF_MAX_SLABS; i++) {
    if (!(mask & (1 << i)))
      continue;
    LFSlab *slab = lfSlab(i);
    int count[4];
    lfSlabSampleCounts(slab, count);
    // The first factor is widened to size_t so that the whole product is computed in that type.
    const size_t n = size_t(count[0]) * count[1] * count[2] * count[3];
    std::vector<float> disparity(n), weight(n);
    for (size_t k = 0; k < n; k++) {
      // Cycles through seven values from -0.5 to 1.0, so both signs and zero occur: k = 0 gives
      // -0.5, k = 2 gives 0 and k = 6 gives 1.0. The weights below cycle through 0, 0.5 and 1.
      disparity[k] = float(k % 7) * 0.25f - 0.5f;
      weight[k] = float(k % 3) * 0.5f;
    }
    if (lfSetDepth(slab, disparity.data(), confidence ? weight.data() : nullptr) != 0)
      return false;
  }
  return true;
}

// `lif` with the first occurrence of each `from` at or after `after` replaced by `to`:
// the sound seeds edited into the headers whose products once overflowed.
struct Edit {
  const char *from, *to;
};
// Works on its own copy of `lif`. The edits are applied in turn, each searching from the same
// start in the text the previous ones left.
std::string edited(std::string lif, const char *after, std::initializer_list<Edit> edits) {
  const size_t start = after ? lif.find(after) : 0;
  for (const Edit &e : edits) {
    const size_t at = start == std::string::npos ? start : lif.find(e.from, start);
    // A match behind the header's NUL would be sample data, so it counts as not found. The NUL is
    // located again for each edit because replacements of another length move it. Stopping here
    // keeps an unedited seed from passing as an edge case.
    if (at == std::string::npos || at > lif.find('\0')) {
      std::fprintf(stderr, "make_corpus: no \"%s\" to edit\n", e.from);
      std::exit(1);
    }
    lif.replace(at, std::strlen(e.from), e.to);
  }
  return lif;
}

// One light field to build. Bit i of `mask` selects slab i, so 0x5 means slabs 0 and 2, all with
// the same sample counts; `bps` is 3 for RGB and 4 for RGBA.
struct Field {
  const char *name;
  int mask, nu, nv, ns, nt, bps;
  int tile, codewords; // 0: raw
  int depth;           // 0: none, 1: disparity only, 2: disparity and confidence, 3: both
                       // as a packed depth
};

bool writePng(const fs::path &path, int width, int height, int color_type, int bit_depth) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so the calls below need no checks of
  // their own; the struct and the file are released here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bit_depth, color_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Four entries cover every index that a 2-bit pixel can hold. The palette has to be set before
  // png_write_info writes the chunks that precede the image.
  png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  if (color_type == PNG_COLOR_TYPE_PALETTE)
    png_set_PLTE(png, info, palette, 4);
  png_write_info(png, info);
  const int channels = color_type == PNG_COLOR_TYPE_RGB          ? 3
                       : color_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : color_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
  // Rows are packed to whole bytes, rounding up. Seven pixels take 1 byte as 1-bit grey, 2 bytes
  // as 2-bit palette and 42 bytes as 16-bit RGB.
  const int row_bytes = (width * channels * bit_depth + 7) / 8;
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
  for (int y = 0; y < height; y++) {
    for (int i = 0; i < row_bytes; i++)
      row[size_t(i)] = uint8_t(color_type == PNG_COLOR_TYPE_PALETTE ? (i + y) % 4 : i * 29 + y * 7);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the buffered output, so a late write error shows up here and counts as a
  // failure.
  return std::fclose(file) == 0;
}

bool writeJpeg(const fs::path &path, int width, int height, bool grey, bool progressive) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager must be in place before the compressor is created. Its standard handler ends
  // the process on a fatal error, so encoder errors do not come back as false as they do in
  // writePng.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults are derived from the input colour space, so that must be set first; quality and
  // progression then adjust the defaults and must come after.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  if (progressive)
    jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width * c.input_components));
  // The library advances next_scanline with each row written, which both ends the loop and varies
  // the row pattern.
  while (c.next_scanline < c.image_height) {
    for (size_t i = 0; i < row.size(); i++)
      row[i] = uint8_t(i * 13 + c.next_scanline * 5);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(file) == 0;
}

} // namespace

// Returns 2 for wrong usage and 1 when a field or image could not be made. A missing seed or edit
// text ends the run with 1 at once.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  for (const char *dir :
       {"lif_header", "lif_load", "lif_memory", "gzip", "zstd", "depth_segment", "grid_image"})
    fs::create_directories(root / dir);
  const fs::path scratch = fs::temp_directory_path() / "lumarel-corpus.lif";

  const Field fields[] = {
      {"raw_rgb", 0x1, 2, 2, 4, 4, 3, 0, 0, 0},
      {"raw_rgba", 0x1, 2, 3, 3, 2, 4, 0, 0, 0},
      {"raw_two_slabs", 0x5, 2, 2, 2, 2, 3, 0, 0, 0},
      {"vq_one_slab", 0x1, 4, 4, 4, 4, 3, 2, 8, 0},
      {"vq_shared_codebook", 0x3, 2, 2, 4, 4, 3, 2, 4, 0},
      {"vq_rgba_one_sample_tiles", 0x1, 8, 8, 8, 8, 4, 1, 300, 0},
      {"raw_depth_confidence", 0x1, 2, 2, 4, 3, 3, 0, 0, 2},
      {"vq_two_slabs_depth", 0x3, 2, 2, 4, 4, 3, 2, 4, 1},
      {"raw_packed_depth", 0x1, 3, 2, 4, 3, 3, 0, 0, 3},
      {"raw_packed_depth_2x2", 0x1, 2, 2, 4, 3, 3, 0, 0, 3}, // the depth segment target's slab
  };
  int failures = 0;
  std::vector<std::pair<std::string, std::string>> seeds; // name, LIF bytes
  // All steps act on the context that makeField starts afresh, so their order matters: samples,
  // depth, compression, then writing. Once one fails, the rest are skipped for that field and the
  // loop goes on to the next.
  for (const Field &f : fields) {
    bool ok = makeField(f.mask, f.nu, f.nv, f.ns, f.nt, f.bps);
    if (ok && f.depth)
      ok = addDepth(f.mask, f.depth >= 2);
    if (ok && f.tile)
      ok = compressField(f.mask, f.tile, f.codewords);
    ok = ok && writeField(f.mask, scratch, f.depth == 3);
    if (!ok) {
      std::fprintf(stderr, "make_corpus: cannot make %s (status %d)\n", f.name, lfStatus());
      failures++;
      continue;
    }
    seeds.emplace_back(f.name, compactHeader(slurp(scratch)));
  }
  fs::remove(scratch);

  // Counts of 65536 on every axis: products of 2^64 and 2^63, which wrap in 64 bits, in a
  // raw slab, in a vector-quantised one with tiles of 65536 on every axis, and in a depth
  // segment; each must be refused for its size.
  auto seed = [&](const char *name) {
    // Searches the list as it stands at the call, so the edge seeds appended below can be looked
    // up by name too.
    for (const auto &s : seeds)
      if (s.first == name)
        return s.second;
    std::fprintf(stderr, "make_corpus: no seed %s\n", name);
    std::exit(1);
  };
  // Four counts of 2^16 multiply to 2^64, which wraps to 0 in 64 bits. The next seed halves the
  // last count to 2^15 for 2^63, one more than the largest signed 64-bit value.
  const std::string counts_2e64 = edited(
      seed("raw_rgb"), nullptr,
      {{"samples_uv 2 2", "samples_uv 65536 65536"}, {"samples_st 4 4", "samples_st 65536 65536"}});
  const std::string counts_2e63 = edited(
      seed("raw_rgb"), nullptr,
      {{"samples_uv 2 2", "samples_uv 65536 65536"}, {"samples_st 4 4", "samples_st 65536 32768"}});
  const std::string vq_2e64 = edited(seed("vq_one_slab"), nullptr,
                                     {{"samples_uv 4 4", "samples_uv 65536 65536"},
                                      {"samples_st 4 4", "samples_st 65536 65536"},
                                      {"tiles 8", "tiles 65536"},
                                      {"tilesize 2 2 2 2", "tilesize 65536 65536 65536 65536"}});
  // Searching from the depth segment leaves the slab's own counts, which use the same keywords
  // earlier in the text, at 2 x 2 x 4 x 3.
  const std::string depth_2e64 = edited(
      seed("raw_depth_confidence"), "bgnsegment depth",
      {{"samples_uv 2 2", "samples_uv 65536 65536"}, {"samples_st 4 3", "samples_st 65536 65536"}});
  seeds.emplace_back("edge_counts_2e64", counts_2e64);
  seeds.emplace_back("edge_counts_2e63", counts_2e63);
  seeds.emplace_back("edge_vq_counts_tiles_2e64", vq_2e64);
  seeds.emplace_back("edge_depth_counts_2e64", depth_2e64);

  // The depth segment target's input: the segments' text after the first "bgnsegment " of
  // a depth ("depth N ..." or "packed_depth N ..."), a NUL, the data behind the slab's 144
  // bytes of samples (fuzz_depth_segment.cpp).
  for (const char *name :
       {"raw_depth_confidence", "raw_packed_depth_2x2", "edge_depth_counts_2e64"}) {
    const std::string lif = seed(name);
    size_t text = lif.find("bgnsegment depth ");
    if (text == std::string::npos)
      text = lif.find("bgnsegment packed_depth ");
    text += std::strlen("bgnsegment ");
    // The text stops before "endlightfield" because the target appends that line itself, just as
    // its fixed header already ends in "bgnsegment ".
    const size_t end = lif.find("endlightfield"), data = lif.find('\0') + 1;
    // The target generates the slab's 2 x 2 x 4 x 3 samples of 3 bytes itself, so those 144 bytes
    // are left out. Only seeds whose slab has exactly this shape can be listed above.
    spit(root / "depth_segment" / (std::string(name) + ".txt"),
         lif.substr(text, end - text) + '\0' + lif.substr(data + 144));
  }

  for (const auto &[name, lif] : seeds) {
    spit(root / "lif_load" / (name + ".lif"), lif);
    // The header target takes bare text and supplies the length itself, so the NUL and the data
    // are dropped.
    spit(root / "lif_header" / (name + ".txt"), lif.substr(0, lif.find('\0')));
    spit(root / "gzip" / (name + ".lif.gz"), gzipBytes(lif));
    spit(root / "lif_memory" / (name + ".lif"), lif);
    spit(root / "lif_memory" / (name + ".lif.gz"), gzipBytes(lif));
    spit(root / "zstd" / (name + ".lif.zst"), zstdBytes(lif));
    spit(root / "lif_memory" / (name + ".lif.zst"), zstdBytes(lif));
  }

  const fs::path img = root / "grid_image";
  struct Png {
    const char *name;
    int type, depth;
  } pngs[] = {{"rgb8.png", PNG_COLOR_TYPE_RGB, 8},
              {"rgba8.png", PNG_COLOR_TYPE_RGB_ALPHA, 8},
              {"grey1.png", PNG_COLOR_TYPE_GRAY, 1},
              {"grey16.png", PNG_COLOR_TYPE_GRAY, 16},
              {"greyalpha8.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
              {"palette2.png", PNG_COLOR_TYPE_PALETTE, 2},
              {"rgb16.png", PNG_COLOR_TYPE_RGB, 16}};
  // A width of 7 leaves the last byte of the 1-bit and 2-bit rows partly filled, so unpacking has
  // to stop inside a byte.
  for (const Png &p : pngs)
    failures += !writePng(img / p.name, 7, 5, p.type, p.depth);
  // Sizes of 9 x 6 and 17 x 9 do not fill whole 8 x 8 JPEG blocks, so the decoder must crop; the
  // grey image is exactly one block.
  failures += !writeJpeg(img / "rgb.jpg", 9, 6, false, false);
  failures += !writeJpeg(img / "grey.jpg", 8, 8, true, false);
  failures += !writeJpeg(img / "progressive.jpg", 17, 9, false, true);
  return failures ? 1 : 0;
}
