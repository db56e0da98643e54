// Light fields for the viewer: the input's format, the load at start, and the loads that
// replace the field on screen with their reports when they fail.
#include "app/data_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/focus_controls.h"
#include "app/platform.h"
#include "app/viewer_state.h"
#include "lf/container.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"

namespace fs = std::filesystem;

namespace {

// A refusal names the file: the fixed messages above do not.
int refuseDescription(const char *path) {
  lfError("Cannot read %s: lumarel does not read .lid description files\n", path);
  return INPUT_LID;
}

// What the first line of a file says it is, before its extension is looked at.
struct FirstLine {
  bool opened = false;
  int open_errno = 0;
  bool got = false;
  char text[9] = {};
};

// The bytes the platform holds for `path`, if it does.
struct Held {
  const void *data = nullptr;
  size_t size = 0;
  bool held = false;
};
Held heldFile(const char *path) {
  Held h;
  if (ViewerPlatform *platform = viewerPlatform())
    h.held = platform->heldFile(path, &h.data, &h.size);
  return h;
}

FirstLine readFirstLine(const char *path) {
  FirstLine line;
  if (const Held h = heldFile(path); h.held) { // as fgets reads it, from memory
    line.opened = true;
    const char *bytes = static_cast<const char *>(h.data);
    size_t n = 0;
    while (n < h.size && n + 1 < sizeof line.text && (n == 0 || bytes[n - 1] != '\n'))
      n++;
    std::memcpy(line.text, bytes, n);
    line.got = n > 0;
    return line;
  }
  // Read-only: the format is known from the first line, and read-only files must open.
  std::FILE *file = std::fopen(path, "rb");
  if (!file) {
    line.open_errno = errno;
    return line;
  }
  line.opened = true;
  line.got = std::fgets(line.text, sizeof line.text, file) != nullptr;
  std::fclose(file);
  return line;
}

// The text after the last "." of the path (the whole path when it has none).
const char *extension(const char *path) {
  const char *dot = std::strrchr(path, '.');
  return dot ? dot + 1 : path;
}
bool isExtension(const char *path, const char *lower, const char *upper) {
  return !std::strcmp(extension(path), lower) || !std::strcmp(extension(path), upper);
}

// The format a first line gives, INPUT_UNKNOWN when it decides nothing.
int formatOfLine(const FirstLine &line) {
  if (!line.got)
    return INPUT_UNKNOWN;
  if ((unsigned char)line.text[0] == 0x1F)
    return INPUT_GZIP;
  if (lfContainerOfBytes(line.text, std::strlen(line.text)) == LF_CONTAINER_ZSTD)
    return INPUT_ZSTD;
  if (line.text[0] == '#')
    return INPUT_LID;
  if (!std::strncmp(line.text, "LIF", 3))
    return std::strncmp(line.text, "LIF1.0", 6) ? INPUT_LIF_VERSION : INPUT_LIF;
  return INPUT_UNKNOWN;
}

// The folder a path is looked for in: its own folder, made absolute from the working
// directory.
std::string folderOf(const char *path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec)
    absolute = fs::path(path);
  return absolute.lexically_normal().parent_path().string();
}

std::string fileNameOf(const char *path) {
  const std::string name = fs::path(path).filename().string();
  return name.empty() ? std::string(path) : name;
}

// One line: newlines become spaces, and a trailing full stop goes (the report adds its own).
std::string oneLine(std::string text) {
  for (char &c : text)
    if (c == '\n' || c == '\r')
      c = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}

// The library's reason for a failed load, without the file's name it may start with.
std::string libraryReason(const char *path) {
  std::string reason = oneLine(lfFailureReason());
  const std::string prefix = std::string(path) + ": ";
  if (reason.compare(0, prefix.size(), prefix) == 0)
    reason.erase(0, prefix.size());
  return reason.empty() ? "the library gave no reason" : reason;
}

} // namespace

int detectInputFormat(const char *path) {
  const FirstLine line = readFirstLine(path);
  if (!line.opened) {
    lfError("Cannot open file %s\n", path);
    return INPUT_UNOPENABLE;
  }
  switch (formatOfLine(line)) {
  case INPUT_GZIP: return INPUT_GZIP;
  case INPUT_ZSTD: return INPUT_ZSTD;
  case INPUT_LID: return refuseDescription(path);
  case INPUT_LIF: return INPUT_LIF;
  case INPUT_LIF_VERSION:
    lfError("Cannot handle LIF version number \"%s\".\nThis is lumarel 1.0.\n", line.text + 3);
    lfError("Cannot read %s\n", path);
    return INPUT_LIF_VERSION;
  }
  if (isExtension(path, "lif", "LIF")) {
    lfError("Bad .lif file, does not start with \"LIF1.0\".\n");
    lfError("Cannot read %s\n", path);
  } else if (isExtension(path, "gz", "GZ")) {
    lfError("Bad .gz file, does not start with magic characters.\n");
    lfError("Cannot read %s\n", path);
  } else if (isExtension(path, "zst", "ZST")) {
    lfError("Bad .zst file, does not start with the Zstandard magic bytes.\n");
    lfError("Cannot read %s\n", path);
  } else if (isExtension(path, "lid", "LID")) {
    return refuseDescription(path);
  } else {
    lfError("Unrecognized input format for file \"%s\".\n", path);
  }
  return INPUT_UNKNOWN;
}

int loadLightField() {
  lfInit();
  const char *path = viewer.light_field_path.c_str();
  std::printf("Reading light field file %s\n", path);
  std::fflush(stdout);
  if (const Held h = heldFile(path); h.held)
    return lfLoadMemory(h.data, h.size, path);
  return lfLoadFile(path);
}

bool viewerInputRefused(const char *path, ViewerRefusal *why) {
  const bool held = heldFile(path).held;
  std::error_code ec;
  const fs::file_status status = held ? fs::file_status() : fs::status(fs::path(path), ec);
  if (fs::is_directory(status)) {
    *why = {"é uma pasta, não um ficheiro", "it is a folder, not a file"};
    return true;
  }
  // A pipe or a device would hold the open, or never end.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    *why = {"não é um ficheiro comum", "it is not a regular file"};
    return true;
  }
  const FirstLine line = readFirstLine(path);
  if (!line.opened) {
    switch (line.open_errno) {
    case ENOENT:
    case ENOTDIR: *why = {"o ficheiro não existe", "no such file"}; break;
    case EACCES:
    case EPERM: *why = {"não há permissão para o ler", "permission denied"}; break;
    default:
      *why = {std::string("não pode ser lido (") + std::strerror(line.open_errno) + ")",
              std::strerror(line.open_errno)};
    }
    return true;
  }
  switch (formatOfLine(line)) {
  case INPUT_GZIP:
  case INPUT_ZSTD:
  case INPUT_LIF: return false;
  case INPUT_LID:
    *why = {"é um ficheiro de descrição .lid, que o lumarel não lê",
            "it is a .lid description file, which lumarel does not read"};
    return true;
  case INPUT_LIF_VERSION: {
    std::string version = line.text + 3;
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r'))
      version.pop_back();
    *why = {"é um ficheiro LIF da versão \"" + version + "\"; o lumarel lê a versão 1.0",
            "it is a LIF file of version \"" + version + "\"; lumarel reads version 1.0"};
    return true;
  }
  }
  if (isExtension(path, "lid", "LID"))
    *why = {"é um ficheiro de descrição .lid, que o lumarel não lê",
            "it is a .lid description file, which lumarel does not read"};
  else if (isExtension(path, "gz", "GZ"))
    *why = {"não é um ficheiro gzip (não começa pelos bytes mágicos do gzip)",
            "it is not gzip data (it does not start with the gzip magic bytes)"};
  else if (isExtension(path, "zst", "ZST"))
    *why = {"não é um ficheiro Zstandard (não começa pelos bytes mágicos do Zstandard)",
            "it is not Zstandard data (it does not start with the Zstandard magic bytes)"};
  else if (!line.got)
    *why = {"não é um ficheiro LIF: está vazio", "it is not a LIF file: it is empty"};
  else
    *why = {"não é um ficheiro LIF (não começa por \"LIF1.0\")",
            "it is not a LIF file (it does not start with \"LIF1.0\")"};
  return true;
}

void viewerReportRefusal(const char *path, const ViewerRefusal &why) {
  const std::string name = fileNameOf(path), folder = folderOf(path);
  lfError("Cannot read %s in %s: %s", name.c_str(), folder.c_str(), why.en.c_str());
  const std::string text = "Não foi possível abrir \"" + name + "\".\nPasta: " + folder +
                           "\nMotivo: " + why.pt + ".\nO campo de luz no ecrã mantém-se.";
  if (ViewerPlatform *platform = viewerPlatform())
    platform->showError(text.c_str());
}

bool viewerReplaceField(const char *path, bool check_format) {
  ViewerRefusal why;
  if (check_format && viewerInputRefused(path, &why)) {
    viewerReportRefusal(path, why);
    return false;
  }
  const std::string requested = path; // `path` may be light_field_path itself
  const std::string previous_path = viewer.light_field_path;
  LFContext *old = lfDetachContext();
  viewer.light_field_path = requested;
  const int status = [] {
    const LFQuietErrors quiet; // the report below says it in one line
    return loadLightField();
  }();
  if (status == 0) {
    lfFreeContext(old);
    viewerDepthFollowField();
    return true;
  }
  // The file's own problem when it has one (missing, not LIF), else the library's.
  if (!viewerInputRefused(requested.c_str(), &why)) {
    const std::string reason = libraryReason(requested.c_str());
    why = {"o ficheiro está danificado: " + reason, "the file is damaged: " + reason};
  }
  lfRestoreContext(old);
  viewer.light_field_path = previous_path;
  viewerReportRefusal(requested.c_str(), why);
  return false;
}

void viewerOpenDataSet(const char *path) { viewerReplaceField(path, false); }
