// The Qt window under the offscreen platform: title, menu, check marks, events turned
// into messages, the idle paint and key repetition.
#include "app/qt/viewer_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include "app/menu.h"
#include "app/startup.h"
#include "app/viewer_state.h"
#include "app/wnd_proc.h"
#include "tests/app/lif_fixture.h"

// Qt's font configuration keeps a few allocations until the process ends.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

QApplication &application() {
  static int argc = 1;
  static char name[] = "test_app";
  static char *argv[] = {name, nullptr};
  static QApplication *app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

class QtWindow : public testing::Test {
protected:
  std::unique_ptr<ViewerWindow> window;

  void SetUp() override {
    application();
    viewerResetState();
    viewer.win_width = 400;
    viewer.win_height = 300;
    viewertest::makeConstantField(200, 30, 60);
    viewerInstallGraphics();
    window = std::make_unique<ViewerWindow>();
    viewerSetPlatform(window.get());
    window->resize(400, 300 + window->menuBar()->sizeHint().height());
    window->dispatch(VIEWER_WM_CREATE);
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    viewerResetState();
  }

  void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
    ViewerArea *area = window->area();
    QMouseEvent e(type, at, area->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(area, &e);
  }
  void key(QEvent::Type type, int k, bool repeat) {
    QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(window->area(), &e);
  }
};

TEST_F(QtWindow, TitleMenuLabelsAndIdentifiers) {
  EXPECT_EQ(window->windowTitle().toStdString(), "Orvalis");
  std::string layout;
  for (QAction *top : window->menuBar()->actions()) {
    if (QMenu *menu = top->menu()) {
      for (QAction *a : menu->actions())
        layout += top->text().toStdString() + "|" +
                  (a->isSeparator() ? "-" : a->text().toStdString()) + "|" +
                  std::to_string(a->data().toInt()) + (a->isCheckable() ? "|c" : "") + "\n";
    } else {
      layout +=
          "(bar)|" + top->text().toStdString() + "|" + std::to_string(top->data().toInt()) + "\n";
    }
  }
  EXPECT_EQ(layout, "Ficheiro|Abrir Drag\xC3\xA3o|40017\n"
                    "Ficheiro|Abrir Corpo Humano|40015\n"
                    "Ficheiro|Abrir Le\xC3\xA3o (4x2 Planos)|40016\n"
                    "Ficheiro|-|0\n"
                    "Ficheiro|Abrir\xE2\x80\xA6|40201\nFicheiro|Recentes|40209\n"
                    "Ficheiro|Guardar Vista\xE2\x80\xA6|40202\nFicheiro|-|0\n"
                    "Ficheiro|Sair|8\n"
                    "Zoom|Pixel Zoom 1|5|c\nZoom|Pixel Zoom 2|6|c\nZoom|Pixel Zoom 3|7|c\n"
                    "Zoom|-|0\nZoom|Incrementa Pixel Zoom|14\nZoom|Decrementa Pixel Zoom|15\n"
                    "Zoom|-|0\nZoom|Global Zoom Original|18\nZoom|Incrementa Global Zoom|16\n"
                    "Zoom|Decrementa Global Zoom|17\n"
                    "Planos|Ponto|1|c\nPlanos|Plano UV|2|c\nPlanos|Plano ST|3|c\nPlanos|-|0\n"
                    "Planos|Ver Plano|40018|c\n"
                    "Refinamento|Auto-Refina Zoom|11|c\nRefinamento|Auto-Refina UVST|10|c\n"
                    "Refinamento|Auto-Refina UV|12|c\nRefinamento|Nunca Auto-Refina|9|c\n"
                    "(bar)|Reiniciar|4\n(bar)|Sair|40004\n");
}

TEST_F(QtWindow, RenderingAreaIsTheWindowRectangleLessThirty) {
  const ViewerRect r = window->windowRect();
  EXPECT_EQ(r.right - r.left, window->area()->width());
  EXPECT_EQ(r.bottom - r.top, window->area()->height() + 30);
  EXPECT_EQ(viewer.win_width, window->area()->width());
  EXPECT_EQ(viewer.win_height, window->area()->height());
  EXPECT_EQ(window->area()->frameSize(), QSize(viewer.win_width / 2, viewer.win_height / 2));
}

TEST_F(QtWindow, MenuCommandChangesTheFilterAndOwnsTheCheckMarks) {
  EXPECT_TRUE(window->action(CMD_FILTER_UV)->isChecked());
  EXPECT_TRUE(window->action(CMD_PIXEL_ZOOM_2)->isChecked());
  EXPECT_TRUE(window->action(CMD_REFINE_UVST)->isChecked());
  window->action(CMD_FILTER_ST)->trigger();
  EXPECT_EQ(viewer.lerp_mode, 3);
  EXPECT_EQ(viewer.filter_attributes[1], LF_INTERP_UVST);
  EXPECT_TRUE(window->action(CMD_FILTER_ST)->isChecked());
  window->action(CMD_FILTER_POINT)->trigger();
  EXPECT_EQ(viewer.filter_attributes[1], LF_INTERP_NONE);
  window->action(CMD_FILTER_POINT)->trigger(); // checked already: stays checked
  EXPECT_TRUE(window->action(CMD_FILTER_POINT)->isChecked());
  EXPECT_FALSE(window->action(CMD_FILTER_UV)->isChecked());
  EXPECT_EQ(window->menuState(CMD_FILTER_POINT), VIEWER_MF_CHECKED);
  EXPECT_EQ(window->menuState(CMD_FILTER_ST), VIEWER_MF_UNCHECKED);
}

TEST_F(QtWindow, DragChangesTheView) {
  const QImage before = window->area()->image().copy(0, 0, 200, 150);
  EXPECT_EQ(before.pixel(100, 75), qRgb(200, 30, 60)); // red first, as in the file
  const QPoint start(200, 150);
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, start);
  EXPECT_TRUE(viewer.left_down);
  mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, start + QPoint(40, 0));
  EXPECT_NEAR(viewer.drag_dx, 2.0 * 40 / viewer.win_width, 1e-12);
  EXPECT_LT(viewer.observer[0], -0.1); // dragging right turns the observer to -x
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, start + QPoint(40, 0));
  EXPECT_FALSE(viewer.left_down);
  EXPECT_NE(window->area()->image().copy(0, 0, 200, 150), before);
}

TEST_F(QtWindow, OneIdlePaintAfterAMessageThenNone) {
  const int before = viewer.redraws;
  key(QEvent::KeyRelease, Qt::Key_A, false);
  EXPECT_EQ(viewer.redraws, before + 1);
  QApplication::processEvents();
  EXPECT_EQ(viewer.redraws, before + 2); // the idle paint
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(viewer.redraws, before + 2);
  EXPECT_EQ(viewer.prev_message, VIEWER_WM_PAINT);
}

TEST_F(QtWindow, AutoRepeatedKeys) {
  key(QEvent::KeyPress, Qt::Key_Shift, false); // repeat speed 0
  EXPECT_EQ(window->currentKeyboardSpeed(), 0u);
  key(QEvent::KeyPress, Qt::Key_Up, false);
  EXPECT_NEAR(viewer.field_of_view, 33, 1e-9);
  for (int i = 0; i < 5; i++) { // a burst of repeats at speed 0 is held back
    key(QEvent::KeyRelease, Qt::Key_Up, true);
    key(QEvent::KeyPress, Qt::Key_Up, true);
  }
  EXPECT_NEAR(viewer.field_of_view, 33, 1e-9);
  EXPECT_TRUE(viewer.shift_down); // repeated releases are not key-ups
  key(QEvent::KeyRelease, Qt::Key_Shift, false);
  EXPECT_FALSE(viewer.shift_down);
  EXPECT_EQ(window->currentKeyboardSpeed(), 31u);
  key(QEvent::KeyPress, Qt::Key_Up, true); // at the saved speed, as delivered
  key(QEvent::KeyPress, Qt::Key_Up, true);
  EXPECT_NEAR(viewer.field_of_view, 33 * 1.1 * 1.1, 1e-9);
}

TEST_F(QtWindow, EscapeEndsTheLoopWithStatusZero) {
  int code = -1;
  QTimer::singleShot(0, [&] { key(QEvent::KeyPress, Qt::Key_Escape, false); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // safety net
  code = QApplication::exec();
  EXPECT_EQ(code, 0);
}

TEST_F(QtWindow, ClosingTheWindowEndsTheLoopWithStatusZero) {
  QTimer::singleShot(0, [&] { window->close(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // safety net
  EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
