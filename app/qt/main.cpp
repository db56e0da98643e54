// lumarel FILE: the light-field viewer.
#include "app/qt/run_qt.h"
#include "app/startup.h"

// Sanitizer builds: Qt's font configuration keeps a few allocations until the end.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

int main(int argc, char **argv) {
  // The command line, the input checks and the load come before the display, so their
  // messages and statuses do not depend on one.
  if (auto status = viewerStart(argc, argv))
    return *status;
  return viewerRunQt(argc, argv);
}
