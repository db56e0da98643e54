// Light fields for the viewer: the input's format, the load at start and the loads of the
// data-set commands.
#include "app/data_set.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/platform.h"
#include "app/viewer_state.h"
#include "lf/lf.h"
#include "lf/load.h"

namespace {
// A refusal names the file: the fixed messages above do not.
int refuseDescription(const char *path) {
  lfError("Cannot read %s: lumarel does not read .lid description files\n", path);
  return INPUT_LID;
}
} // namespace

int detectInputFormat(const char *path) {
  // Read-only: the format is known from the first line, and read-only files must open.
  std::FILE *file = std::fopen(path, "rb");
  if (!file) {
    lfError("Cannot open file %s\n", path);
    return INPUT_UNOPENABLE;
  }
  char line[9] = {};
  const bool got = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);

  if (got && (unsigned char)line[0] == 0x1F)
    return INPUT_GZIP;
  if (got && line[0] == '#')
    return refuseDescription(path);
  if (got && !std::strncmp(line, "LIF", 3)) {
    if (!std::strncmp(line, "LIF1.0", 6))
      return INPUT_LIF;
    lfError("Cannot handle LIF version number \"%s\".\nThis is lumarel 1.0.\n", line + 3);
    lfError("Cannot read %s\n", path);
    return INPUT_LIF_VERSION;
  }
  const char *dot = std::strrchr(path, '.');
  const char *ext = dot ? dot + 1 : path;
  if (!std::strcmp(ext, "lif") || !std::strcmp(ext, "LIF")) {
    lfError("Bad .lif file, does not start with \"LIF1.0\".\n");
    lfError("Cannot read %s\n", path);
  } else if (!std::strcmp(ext, "gz") || !std::strcmp(ext, "GZ")) {
    lfError("Bad .gz file, does not start with magic characters.\n");
    lfError("Cannot read %s\n", path);
  } else if (!std::strcmp(ext, "lid") || !std::strcmp(ext, "LID")) {
    return refuseDescription(path);
  } else {
    lfError("Unrecognized input format for file \"%s\".\n", path);
  }
  return INPUT_UNKNOWN;
}

int loadLightField() {
  lfInit();
  std::printf("Reading light field file %s\n", viewer.light_field_path.c_str());
  std::fflush(stdout);
  return lfLoadFile(viewer.light_field_path.c_str());
}

void viewerOpenDataSet(const char *path) {
  const std::string previous_path = viewer.light_field_path;
  LFContext *old = lfDetachContext();
  viewer.light_field_path = path;
  if (loadLightField() == 0) {
    lfFreeContext(old);
    return;
  }
  lfRestoreContext(old);
  viewer.light_field_path = previous_path;
  const std::string text =
      std::string("Cannot open the light field \"") + path + "\"; the current light field stays.";
  if (ViewerPlatform *platform = viewerPlatform())
    platform->showError(text.c_str());
}
