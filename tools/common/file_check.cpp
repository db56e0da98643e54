// Telling what a file holds from its first bytes, and what stands in the way of writing one.
#include "tools/common/file_check.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lf/container.h"
#include "lf/load.h"
#include "lf/status.h"
#include "tools/common/cli.h"

namespace {

constexpr size_t kHead = 4096; // bytes looked at

// The length is tested first so that memcmp stays within a short head.
bool startsWith(const std::string &s, const char *prefix, size_t n) {
  return s.size() >= n && std::memcmp(s.data(), prefix, n) == 0;
}

// A LIF header opens with its version token ("LIF1.0"), after any white space.
bool looksLikeLIF(const std::string &head) {
  size_t i = 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\n' ||
                             head[i] == '\r' || head[i] == '\f' || head[i] == '\v'))
    i++;
  // `i` is at most head.size(), which compare accepts; with fewer than three characters left the
  // result is simply unequal.
  return head.compare(i, 3, "LIF") == 0;
}

// Printable ASCII, white space or UTF-8 sequences throughout (the last may be cut).
bool looksLikeText(const std::string &head) {
  for (size_t i = 0; i < head.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(head[i]);
    if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || (c >= 0x20 && c < 0x7f))
      continue;
    // The lead byte tells how many bytes follow: 0xc3 one, 0xe2 two, 0xf0 three. Control
    // characters, 0x7f and bytes 0x80 to 0xc1 cannot start a character and give -1. Bytes from
    // 0xf5 up would fall into the two-byte case, so the next test refuses them.
    int follow = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : -1;
    if (c >= 0xf5 || follow < 0)
      return false;
    // Following bytes must have the form 10xxxxxx. The loop also ends with the head, so a
    // character cut at the last byte read still passes.
    for (; follow > 0 && i + 1 < head.size(); follow--)
      if ((static_cast<unsigned char>(head[++i]) & 0xc0) != 0x80)
        return false;
  }
  return true;
}

std::string kindOf(const std::string &head) {
  if (head.empty())
    return "an empty file";
  if (startsWith(head, "\x89PNG\r\n\x1a\n", 8))
    return "a PNG image, not a LIF light field";
  if (startsWith(head, "\xff\xd8\xff", 3))
    return "a JPEG image, not a LIF light field";
  if (looksLikeLIF(head))
    return "";
  return looksLikeText(head) ? "text, not a LIF light field" : "data that is not LIF";
}

// The first bytes of the gzip stream's contents; false when they cannot be decompressed.
bool gunzipHead(const std::string &path, std::string *head) {
  gzFile gz = gzopen(path.c_str(), "rb");
  if (!gz)
    return false;
  head->assign(kHead, '\0');
  // Returns fewer bytes than asked for short contents and a negative number on an error; the
  // resize below drops the unused zeros.
  const int n = gzread(gz, head->data(), unsigned(kHead));
  gzclose(gz);
  if (n < 0)
    return false;
  head->resize(size_t(n));
  return true;
}

// The first bytes of the Zstandard stream's contents; false when they cannot be
// decompressed.
bool unzstdHead(const std::string &path, std::string *head) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return false;
  ZSTD_DCtx *dctx = ZSTD_createDCtx();
  // Frames that need a larger window than this are refused by the decoder, which bounds its
  // memory; they then count as undecodable here.
  ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, LF_ZSTD_MAX_WINDOW_LOG);
  head->assign(kHead, '\0');
  ZSTD_outBuffer out{head->data(), head->size(), 0};
  std::string in(kHead, '\0');
  bool ok = true;
  // Ends once the head is full, the file runs out or decoding fails. A file that merely stops
  // early is no error: what was decoded so far is returned.
  while (ok && out.pos < out.size) {
    const size_t got = std::fread(in.data(), 1, in.size(), f);
    if (got == 0)
      break;
    ZSTD_inBuffer buf{in.data(), got, 0};
    // One read may take several calls, since the decoder need not consume all its input at once.
    while (ok && buf.pos < buf.size && out.pos < out.size) {
      const size_t ret = ZSTD_decompressStream(dctx, &out, &buf);
      ok = !ZSTD_isError(ret);
    }
  }
  ZSTD_freeDCtx(dctx);
  std::fclose(f);
  head->resize(out.pos);
  return ok;
}

// The same two for a stream in memory.
bool gunzipHeadOfBytes(const void *data, size_t size, std::string *head) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
    return false;
  head->assign(kHead, '\0');
  z.next_in = static_cast<Bytef *>(const_cast<void *>(data));
  // avail_in is narrower than size_t, so the size is capped before the cast; the head needs just a
  // small part of the data anyway.
  z.avail_in = uInt(std::min<size_t>(size, 1u << 30));
  z.next_out = reinterpret_cast<Bytef *>(head->data());
  z.avail_out = uInt(kHead);
  int rc;
  do
    rc = inflate(&z, Z_NO_FLUSH);
  while (rc == Z_OK && z.avail_out > 0);
  const size_t got = kHead - z.avail_out;
  inflateEnd(&z);
  // Z_BUF_ERROR means that inflate could make no progress, as when the input ends early. It is
  // accepted, so cut data is judged by what came out of it.
  if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
    return false;
  head->resize(got);
  return true;
}

bool unzstdHeadOfBytes(const void *data, size_t size, std::string *head) {
  ZSTD_DCtx *dctx = ZSTD_createDCtx();
  ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, LF_ZSTD_MAX_WINDOW_LOG);
  head->assign(kHead, '\0');
  ZSTD_outBuffer out{head->data(), head->size(), 0};
  ZSTD_inBuffer in{data, size, 0};
  bool ok = true;
  // All input is already in memory, so one buffer replaces the reading loop of unzstdHead.
  while (ok && in.pos < in.size && out.pos < out.size)
    ok = !ZSTD_isError(ZSTD_decompressStream(dctx, &out, &in));
  ZSTD_freeDCtx(dctx);
  head->resize(out.pos);
  return ok;
}

// What a LIF reader finds in a file whose first bytes are `head`: its container's
// contents decompressed by `inflate` (gzip or Zstandard, as `container` says).
template <typename Inflate>
std::string kindOfStart(const std::string &head, LFContainer container, Inflate inflate) {
  // Uncompressed contents are judged from `head` directly, without calling `inflate`.
  if (container == LF_CONTAINER_LIF)
    return kindOf(head);
  const std::string format = container == LF_CONTAINER_GZIP ? "gzip" : "Zstandard";
  std::string inner;
  // Three refusals are told apart: data that will not decompress, data that decompresses to
  // nothing, and contents that do not open like LIF.
  if (!inflate(&inner))
    return "damaged " + format + " data";
  if (inner.empty())
    return format + " data that is not LIF (it holds nothing)";
  return looksLikeLIF(inner) ? "" : format + " data that is not LIF";
}

} // namespace

std::string nonLIFKindOfBytes(const void *data, size_t size) {
  // Just the head is copied, but the decompressors are given the whole data, as they must start
  // from the stream's first byte.
  const std::string head(static_cast<const char *>(data), std::min(size, kHead));
  const LFContainer container = lfContainerOfBytes(data, size);
  return kindOfStart(head, container, [&](std::string *inner) {
    return container == LF_CONTAINER_GZIP ? gunzipHeadOfBytes(data, size, inner)
                                          : unzstdHeadOfBytes(data, size, inner);
  });
}

std::string nonLIFKind(const std::string &path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? "no such file" : std::strerror(errno);
  if (S_ISDIR(st.st_mode))
    return "a directory";
  // Tested before fopen, since opening a pipe for reading could wait for a writer.
  if (!S_ISREG(st.st_mode))
    return "not a regular file";
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return std::strerror(errno);
  std::string head(kHead, '\0');
  // The argument is evaluated before resize runs, so the head shrinks to the bytes actually read.
  head.resize(std::fread(head.data(), 1, kHead, f));
  std::fclose(f);
  const LFContainer container = lfContainerOfBytes(head.data(), head.size());
  // `head` holds compressed bytes in this case, so the helpers open the file again and decode from
  // its start.
  return kindOfStart(head, container, [&](std::string *inner) {
    return container == LF_CONTAINER_GZIP ? gunzipHead(path, inner) : unzstdHead(path, inner);
  });
}

// What the file turns out to be goes before the library's reason, which is used when the file does
// open like LIF.
std::string readProblem(const std::string &path, const std::string &library_reason) {
  const std::string kind = nonLIFKind(path);
  if (!kind.empty())
    return kind;
  std::string reason = library_reason.empty() ? "cannot be read" : library_reason;
  // Callers put the path in front themselves, so a reason "a.lif: bad header" for a.lif is cut to
  // "bad header" to avoid naming it twice.
  const std::string named = path + ": ";
  if (reason.rfind(named, 0) == 0)
    reason.erase(0, named.size());
  return reason;
}

// Looks at the path and its folder without creating anything; "" means that none of these
// obstacles was found. The error_code overloads make a failed query answer false instead of
// throwing.
std::string writeProblem(const std::string &path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec))
    return "a directory";
  // A bare name such as "x.lif" has an empty parent path, which stands for the current folder.
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty())
    folder = ".";
  if (!fs::exists(folder, ec))
    return "the folder " + folder.string() + " does not exist";
  if (!fs::is_directory(folder, ec))
    return folder.string() + " is not a folder";
  if (::access(folder.c_str(), W_OK) != 0)
    return "the folder " + folder.string() + " is not writable (" + std::strerror(errno) + ")";
  return "";
}

void showWarnings(const std::string &file) {
  // Each once in a run: every pass of a batch, and every later load, reads the header again.
  static std::vector<std::string> shown;
  for (int i = 0; i < lfWarningCount(); i++) {
    std::string text = lfWarningText(i);
    // The zero byte separates file and text, as a path cannot contain one; without it, "a" with
    // "bc" and "ab" with "c" would be the same key.
    if (std::find(shown.begin(), shown.end(), file + '\0' + text) != shown.end())
      continue;
    shown.push_back(file + '\0' + text);
    // Keeps a warning on one line; the replacement holds no line break, so the search comes to an
    // end.
    for (size_t at; (at = text.find('\n')) != std::string::npos;)
      text.replace(at, 1, "; ");
    // Pushes out buffered standard output first, so that the order is kept when both streams go to
    // the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: %s: %s\n", file.c_str(), text.c_str());
  }
  if (const int more = lfWarningsDropped())
    std::fprintf(stderr, "Warning: %s: %d more warnings\n", file.c_str(), more);
  // Cleared after showing, so that the next call does not count these warnings again.
  lfClearWarnings();
}

std::string lightFieldWriteProblem(const std::string &path) {
  // The name is checked first; the file system is consulted when the library has no objection to
  // it.
  const std::string name = lfContainerNameProblem(path.c_str());
  return name.empty() ? writeProblem(path) : name;
}

// Loads into the current context without starting a new one; callers that need a fresh context
// call lfInit first.
int loadFieldOrReport(const std::string &path) {
  const LFQuietErrors quiet;
  const LFKeepWarnings keep;
  lfClearFailureReason();
  if (lfLoadFile(path.c_str()) == 0) {
    showWarnings(path);
    return 0;
  }
  cliError("%s: %s", path.c_str(), readProblem(path, lfFailureReason()).c_str());
  return 1;
}

// Decides from the wording of the library's reason which file to blame, so it must run before the
// reason is cleared.
void reportBatchFailure(const std::string &in, const std::string &out) {
  const std::string reason = lfFailureReason();
  if (reason.rfind(out + ": ", 0) == 0) { // the writer's own report names the file and why
    cliError("%s", reason.c_str());
    return;
  }
  // A reason that mentions the output but not the input is taken as a write failure. One that
  // mentions both falls through to the input, as does one where the input's name is part of the
  // output's.
  if (reason.find(out) != std::string::npos && reason.find(in) == std::string::npos) {
    const std::string problem = writeProblem(out);
    // An obstacle found at the output path is preferred to the library's words, which are kept
    // when there is none.
    cliError("%s: cannot write: %s", out.c_str(),
             problem.empty() ? reason.c_str() : problem.c_str());
    return;
  }
  cliError("%s: %s", in.c_str(), readProblem(in, reason).c_str());
}
