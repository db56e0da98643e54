// The Qt application around the viewer's window: creation, message loop and exit status.
#include "app/qt/run_qt.h"

#include <QApplication>
#include <QMenuBar>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/qt/translations.h"
#include "app/qt/viewer_window.h"
#include "app/viewer_state.h"
#include "lf/lf.h"

namespace {

std::string first_qt_message;

[[noreturn]] void noDisplay(const char *reason) {
  lfError("Cannot open the viewer's window: no display can be reached (%s)\n", reason);
  std::fflush(stderr);
  std::_Exit(1);
}

// While the application connects to the display, Qt's first complaint is kept (it names
// the cause) and a fatal one becomes the viewer's own report and status 1, not an abort.
void connectionMessages(QtMsgType type, const QMessageLogContext &, const QString &text) {
  if (type == QtFatalMsg)
    noDisplay(first_qt_message.empty() ? text.toLocal8Bit().constData() : first_qt_message.c_str());
  if (first_qt_message.empty())
    first_qt_message = text.toStdString();
}

bool hasDisplay() {
  for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    if (const char *v = std::getenv(name); v && *v)
      return true;
  return false;
}

} // namespace

int viewerRunQt(int argc, char **argv) {
  if (!hasDisplay())
    noDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
  QtMessageHandler previous = qInstallMessageHandler(connectionMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  QCoreApplication::setApplicationName("lumarel"); // the configuration folder's name
  viewerInstallTranslations();

  ViewerWindow window;
  viewerSetPlatform(&window);
  window.resize(viewer.win_width, viewer.win_height + window.menuBar()->sizeHint().height());
  // The creation message arrives before the window is shown, as it does on Win32.
  window.dispatch(VIEWER_WM_CREATE);
  window.show();
  window.area()->setFocus();
  const int code = app.exec();
  viewerSetPlatform(nullptr);
  return code;
}
