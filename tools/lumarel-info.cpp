// lumarel-info: a readable summary of a LIF file (or a gzip-compressed one), then a
// check of all its data through the read operator; with --compare A B, the PSNR and
// the largest error between two light fields of the same shape. Exit status 0 when the file is
// sound, 1 with the error otherwise, 2 for usage errors.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lf/io/lif_parse.h"
#include "lf/io/lif_source.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "tools/common/cli.h"
#include "tools/common/compare.h"

namespace {

struct ChannelInfo {
  int64_t offset = 0, size = 0;
  std::string type;
};

struct SlabInfo {
  int number = 0;
  std::string storage; // rgb, rgba, vq
  int codebook = -1;
  int samples[4] = {0, 0, 0, 0};
  LFVertex uv[4], st[4];
  ChannelInfo channel;
};

struct CodebookInfo {
  int number = 0;
  int tiles = 0;
  int tilesize[4] = {0, 0, 0, 0};
  std::string format;
  ChannelInfo channel;
};

struct FileInfo {
  std::string path;
  bool gzip = false;
  int64_t file_size = 0, header_length = 0, datasize = 0;
  std::vector<SlabInfo> slabs;
  std::vector<CodebookInfo> codebooks;
};

const char *typeName(int type) {
  static const char *const names[] = {"int8", "int8x3", "int8x4", "int16", "int32"};
  return type >= 0 && type <= LF_TYPE_INT32 ? names[type] : "unknown";
}

const char *formatName(int format) {
  switch (format) {
  case LF_FORMAT_RGB: return "rgb";
  case LF_FORMAT_RGBA: return "rgba";
  case LF_FORMAT_INDEX: return "index";
  default: return "none";
  }
}

int tileSize(int bits) { return bits < 0 || bits > 30 ? 0 : 1 << bits; }

// Parses the header of `read_path` into `info`; false after the parser reported why.
bool readHeader(const char *path, FileInfo *info) {
  std::vector<LFSlab> block(LF_MAX_SLABS);
  LFSlab *scratch[LF_MAX_SLABS];
  for (int i = 0; i < LF_MAX_SLABS; i++)
    scratch[i] = &block[size_t(i)];
  slabHdr *hdr = nullptr;
  const LFReadSource source{path, path};
  FILE *file = lfOpenLIFSource(&source, &hdr, scratch, LF_MAX_SLABS, &info->gzip);
  if (file) {
    info->file_size = hdr->file_size;
    info->header_length = hdr->hdr_length;
    info->datasize = hdr->datasize;
    for (int n = 0; n < LF_MAX_SLABS; n++) {
      const segHdr &seg = hdr->slab_seg[n];
      if (seg.size == 0)
        continue;
      const LFShared *sh = scratch[n]->shared;
      SlabInfo s;
      s.number = n;
      s.storage = seg.format == LF_FORMAT_INDEX ? "vq" : formatName(seg.format);
      s.codebook = hdr->slab_codebook[n];
      const int counts[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
      for (int k = 0; k < 4; k++) {
        s.samples[k] = counts[k];
        s.uv[k] = scratch[n]->uv_quad[k];
        s.st[k] = scratch[n]->st_quad[k];
      }
      s.channel = {seg.offset, seg.size, typeName(seg.type)};
      info->slabs.push_back(s);
    }
    for (int n = 0; n < LF_MAX_SLABS; n++) {
      const LFVQ *vq = static_cast<const LFVQ *>(hdr->vq_seg[n].owner);
      if (!vq)
        continue;
      const segHdr &seg = hdr->vq_seg[n];
      CodebookInfo c;
      c.number = n;
      c.tiles = vq->tiles;
      const int bits[4] = {vq->ubits, vq->vbits, vq->sbits, vq->tbits};
      for (int k = 0; k < 4; k++)
        c.tilesize[k] = tileSize(bits[k]);
      c.format = formatName(seg.format);
      c.channel = {seg.offset, seg.size, typeName(seg.type)};
      info->codebooks.push_back(c);
    }
    std::fclose(file);
  } else {
    lfError("Cannot read %s\n", path);
  }
  lfReleaseParse(hdr, scratch, LF_MAX_SLABS);
  delete hdr;
  return file != nullptr;
}

std::string jsonString(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string corner(const LFVertex &v, bool json) {
  const double x[6] = {v.x, v.y, v.z, v.w, v.coord[0], v.coord[1]};
  std::string out = json ? "[" : "(";
  for (int i = 0; i < 6; i++) {
    if (i)
      out += json ? ", " : (i == 4 ? "; " : ", ");
    if (json) {
      out += number(x[i]);
    } else {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%g", x[i]);
      out += buf;
    }
  }
  return out + (json ? "]" : ")");
}

void printText(const FileInfo &info) {
  std::printf("file: %s%s\n", info.path.c_str(), info.gzip ? " (gzip-compressed)" : "");
  std::printf("size: %" PRId64 " bytes; header %" PRId64 " bytes; datasize %" PRId64 "\n",
              info.file_size, info.header_length, info.datasize);
  std::printf("slabs: %zu; codebooks: %zu\n", info.slabs.size(), info.codebooks.size());
  for (const SlabInfo &s : info.slabs) {
    std::printf("slab %d: %s", s.number, s.storage.c_str());
    if (s.codebook >= 0)
      std::printf(" with codebook %d", s.codebook);
    std::printf(", %d x %d x %d x %d samples (u x v x s x t)\n", s.samples[0], s.samples[1],
                s.samples[2], s.samples[3]);
    for (const char *plane : {"uv", "st"}) {
      const LFVertex *q = plane[0] == 'u' ? s.uv : s.st;
      std::printf("  %s plane (x, y, z, w; %s):", plane, plane[0] == 'u' ? "u, v" : "s, t");
      for (int k = 0; k < 4; k++)
        std::printf(" %s", corner(q[k], false).c_str());
      std::printf("\n");
    }
    std::printf("  channel: %s, offset %" PRId64 ", %" PRId64 " bytes\n", s.channel.type.c_str(),
                s.channel.offset, s.channel.size);
  }
  for (const CodebookInfo &c : info.codebooks) {
    std::printf("codebook %d: %d codewords of %d x %d x %d x %d samples, %s\n", c.number, c.tiles,
                c.tilesize[0], c.tilesize[1], c.tilesize[2], c.tilesize[3], c.format.c_str());
    std::printf("  channel: %s, offset %" PRId64 ", %" PRId64 " bytes\n", c.channel.type.c_str(),
                c.channel.offset, c.channel.size);
  }
}

void printJSON(const FileInfo &info, bool header_read, bool valid) {
  std::string out = "{\n  \"file\": " + jsonString(info.path) +
                    ",\n  \"gzip\": " + (info.gzip ? "true" : "false");
  if (header_read) {
    out += ",\n  \"size\": " + std::to_string(info.file_size) +
           ",\n  \"header_length\": " + std::to_string(info.header_length) +
           ",\n  \"datasize\": " + std::to_string(info.datasize) + ",\n  \"slabs\": [";
    for (size_t i = 0; i < info.slabs.size(); i++) {
      const SlabInfo &s = info.slabs[i];
      out += std::string(i ? "," : "") + "\n    {\"number\": " + std::to_string(s.number) +
             ", \"storage\": " + jsonString(s.storage) +
             ", \"codebook\": " + (s.codebook >= 0 ? std::to_string(s.codebook) : "null") +
             ", \"samples\": [" + std::to_string(s.samples[0]) + ", " +
             std::to_string(s.samples[1]) + ", " + std::to_string(s.samples[2]) + ", " +
             std::to_string(s.samples[3]) + "]";
      for (const char *plane : {"uv", "st"}) {
        const LFVertex *q = plane[0] == 'u' ? s.uv : s.st;
        out += std::string(", \"") + plane + "\": [";
        for (int k = 0; k < 4; k++)
          out += (k ? ", " : "") + corner(q[k], true);
        out += "]";
      }
      out += ", \"channel\": {\"type\": " + jsonString(s.channel.type) +
             ", \"offset\": " + std::to_string(s.channel.offset) +
             ", \"size\": " + std::to_string(s.channel.size) + "}}";
    }
    out += info.slabs.empty() ? "],\n  \"codebooks\": [" : "\n  ],\n  \"codebooks\": [";
    for (size_t i = 0; i < info.codebooks.size(); i++) {
      const CodebookInfo &c = info.codebooks[i];
      out += std::string(i ? "," : "") + "\n    {\"number\": " + std::to_string(c.number) +
             ", \"tiles\": " + std::to_string(c.tiles) + ", \"tilesize\": [" +
             std::to_string(c.tilesize[0]) + ", " + std::to_string(c.tilesize[1]) + ", " +
             std::to_string(c.tilesize[2]) + ", " + std::to_string(c.tilesize[3]) +
             "], \"format\": " + jsonString(c.format) +
             ", \"channel\": {\"type\": " + jsonString(c.channel.type) +
             ", \"offset\": " + std::to_string(c.channel.offset) +
             ", \"size\": " + std::to_string(c.channel.size) + "}}";
    }
    out += info.codebooks.empty() ? "]" : "\n  ]";
  }
  out += std::string(",\n  \"valid\": ") + (valid ? "true" : "false") + "\n}\n";
  std::fputs(out.c_str(), stdout);
}

struct SummaryOptions {
  std::string file;
  bool json = false;
};

// The default subcommand: summary, then a full load of the data.
int runSummary(const SummaryOptions &opts) {
  FileInfo info;
  info.path = opts.file;
  const bool header_read = readHeader(opts.file.c_str(), &info);
  bool valid = false;
  if (header_read) {
    if (!opts.json) {
      printText(info);
      std::fflush(stdout);
    }
    lfInit();
    valid = lfLoadFile(opts.file.c_str()) == 0;
  }
  if (opts.json)
    printJSON(info, header_read, valid);
  else if (header_read)
    std::printf("data: %s\n", valid ? "sound" : "refused (see the error above)");
  return valid ? 0 : 1;
}

// --compare: PSNR and largest error of B against A, per slab and overall.
int runCompare(const std::string &a, const std::string &b) {
  FieldDifference diff;
  std::string error;
  if (!compareFiles(a, b, &diff, &error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  for (const SlabDifference &d : diff.slabs) {
    FieldDifference one;
    one.bytes = d.bytes;
    one.squared_error = d.squared_error;
    std::printf("slab %d: PSNR %s, largest error %d\n", d.slab, psnrText(one.psnr()).c_str(),
                d.max_error);
  }
  std::printf("PSNR: %s\nlargest error: %d\n", psnrText(diff.psnr()).c_str(), diff.max_error);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Summarise a LIF light-field file (or a gzip-compressed one) and check all its "
               "data.\nExit status: 0 sound, 1 unreadable or damaged, 2 usage error."};
  cliSetVersion(app, "lumarel-info");
  SummaryOptions summary;
  std::vector<std::string> compare;
  CLI::Option *file = app.add_option("FILE", summary.file, "LIF file to describe");
  app.add_flag("--json", summary.json, "Print the summary as JSON");
  app.add_option("--compare", compare,
                 "Compare two light fields of the same shape (A B): PSNR and largest error, "
                 "per slab and overall")
      ->expected(2)
      ->excludes(file);
  if (const int status = cliParse(app, argc, argv); status >= 0)
    return status;
  if (!compare.empty())
    return runCompare(compare[0], compare[1]);
  if (summary.file.empty()) {
    std::fprintf(stderr, "FILE is required\nRun with --help for more information.\n");
    return LF_EXIT_USAGE;
  }
  return runSummary(summary);
}
