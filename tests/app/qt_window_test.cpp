// The Qt window under the offscreen platform: title, menu, check marks, events turned
// into messages, the idle paint and key repetition.
#include "app/qt/viewer_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/focus_controls.h"
#include "app/help.h"
#include "app/menu.h"
#include "app/qt/translations.h"
#include "app/recent_files.h"
#include "app/save_view.h"
#include "app/screen_view.h"
#include "app/startup.h"
#include "app/viewer_state.h"
#include "app/wnd_proc.h"
#include "image/png_write.h"
#include "lf/focus_range.h"
#include "tests/app/lif_fixture.h"
#include "tests/support/two_planes.h"

// Qt's font configuration keeps a few allocations until the process ends.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

// Every fixture shares this one QApplication, built on the first call and kept for the rest of the
// process. argc and argv are static because Qt keeps referring to them for as long as the
// application lives. The name in argv[0] also becomes the application name, which is why the
// recent files are later looked for under a "test_app" folder.
QApplication &application() {
  static int argc = 1;
  static char name[] = "test_app";
  static char *argv[] = {name, nullptr};
  static QApplication *app = [] {
    // The platform plugin is chosen inside the QApplication constructor, so the variable has to be
    // set before it runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Each test gets a freshly reset viewer, a constant-colour field and a shown window. The helpers
// send events straight to the rendering area with sendEvent, which returns only after they are
// handled, so viewer state can be checked on the next line.
class QtWindow : public testing::Test {
protected:
  std::unique_ptr<ViewerWindow> window;

  // The order matters: the application must exist before any widget, the reset must come before
  // the sizes and the field are put in place, and the window must be registered as the platform
  // before it receives the create message.
  void SetUp() override {
    application();
    viewerResetState();
    viewer.win_width = 400;
    viewer.win_height = 300;
    viewertest::makeConstantField(200, 30, 60);
    viewerInstallGraphics();
    window = std::make_unique<ViewerWindow>();
    viewerSetPlatform(window.get());
    // The menu bar's preferred height is added to the 300 rows so that the bar does not take its
    // space out of them. Tests still compute from viewer.win_width and win_height rather than from
    // 400 and 300.
    window->resize(400, 300 + window->menuBar()->sizeHint().height());
    window->dispatch(VIEWER_WM_CREATE);
    window->show();
    // Handles the events queued by show(), so that a test starts with the layout settled and the
    // first paints behind it.
    QApplication::processEvents();
  }
  // The window is destroyed first, while the viewer state it works on is still as the test left
  // it.
  void TearDown() override {
    window.reset();
    viewerResetState();
  }

  // `button` is the button that caused the event and `held` the buttons down after it: a left
  // press passes left and left, a drag passes none and left, a release passes left and none.
  void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
    ViewerArea *area = window->area();
    QMouseEvent e(type, at, area->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(area, &e);
  }
  // `repeat` sets the event's auto-repeat flag, the only thing that tells a held key's events from
  // real presses and releases.
  void key(QEvent::Type type, int k, bool repeat) {
    QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(window->area(), &e);
  }
};

TEST_F(QtWindow, TitleMenuLabelsAndIdentifiers) {
  EXPECT_EQ(window->windowTitle().toStdString(), "Orvalis");
  // Each item becomes one line of menu, label and command number, with "|c" added when it can be
  // checked, such as "Zoom|Pixel Zoom 1|5|c". Separators show as "-" with number 0, because they
  // carry no data. Comparing one string checks order, labels and numbers together.
  std::string layout;
  for (QAction *top : window->menuBar()->actions()) {
    if (QMenu *menu = top->menu()) {
      for (QAction *a : menu->actions())
        layout += top->text().toStdString() + "|" +
                  (a->isSeparator() ? "-" : a->text().toStdString()) + "|" +
                  std::to_string(a->data().toInt()) + (a->isCheckable() ? "|c" : "") + "\n";
    } else {
      // An entry without a menu is a command sitting directly on the bar, as "Reiniciar" is.
      layout +=
          "(bar)|" + top->text().toStdString() + "|" + std::to_string(top->data().toInt()) + "\n";
    }
  }
  EXPECT_EQ(layout, "Ficheiro|Abrir Drag\xC3\xA3o|40017\n"
                    "Ficheiro|Abrir Corpo Humano|40015\n"
                    "Ficheiro|Abrir Le\xC3\xA3o (4x2 Planos)|40016\n"
                    "Ficheiro|-|0\n"
                    "Ficheiro|Abrir\xE2\x80\xA6|40201\nFicheiro|Recentes|40209\n"
                    "Ficheiro|Guardar Vista\xE2\x80\xA6|40202\nFicheiro|Copiar Vista|40203\n"
                    "Ficheiro|-|0\n"
                    "Ficheiro|Sair|8\n"
                    "Zoom|Pixel Zoom 1|5|c\nZoom|Pixel Zoom 2|6|c\nZoom|Pixel Zoom 3|7|c\n"
                    "Zoom|-|0\nZoom|Incrementa Pixel Zoom|14\nZoom|Decrementa Pixel Zoom|15\n"
                    "Zoom|-|0\nZoom|Global Zoom Original|18\nZoom|Incrementa Global Zoom|16\n"
                    "Zoom|Decrementa Global Zoom|17\n"
                    "Planos|Ponto|1|c\nPlanos|Plano UV|2|c\nPlanos|Plano ST|3|c\nPlanos|-|0\n"
                    "Planos|Ver Plano|40018|c\n"
                    "Refinamento|Auto-Refina Zoom|11|c\nRefinamento|Auto-Refina UVST|10|c\n"
                    "Refinamento|Auto-Refina UV|12|c\nRefinamento|Nunca Auto-Refina|9|c\n"
                    "Foco|Foco no plano ST|40101|c\nFoco|Focar no ponto (Ctrl+clique)|40102\n"
                    "Foco|-|0\nFoco|Abertura: pinhole|40110|c\nFoco|Abertura: 1|40111|c\n"
                    "Foco|Abertura: 2|40112|c\nFoco|Abertura: 3|40113|c\n"
                    "Foco|Abertura: 4|40114|c\nFoco|Abertura: 6|40116|c\n"
                    "Foco|Abertura: 8|40118|c\n"
                    "Foco|-|0\nFoco|Profundidade|40120|c\nFoco|Mapa de profundidade|40121|c\n"
                    "Vista|Mostrar c\xC3\xA2mara|40130|c\nVista|Ecr\xC3\xA3 inteiro|40131|c\n"
                    "Vista|Grelha de vistas|40132|c\n"
                    "(bar)|Reiniciar|4\n(bar)|Sair|40004\n"
                    "Ajuda|Controlos|40140\n");
}

TEST_F(QtWindow, RenderingAreaIsTheWindowRectangleLessThirty) {
  // The reported rectangle is 30 rows taller than the drawing area but no wider, while the
  // viewer's own size must match the area exactly.
  const ViewerRect r = window->windowRect();
  EXPECT_EQ(r.right - r.left, window->area()->width());
  EXPECT_EQ(r.bottom - r.top, window->area()->height() + 30);
  EXPECT_EQ(viewer.win_width, window->area()->width());
  EXPECT_EQ(viewer.win_height, window->area()->height());
  // At the starting pixel zoom of 2 the frame has half the area's width and height, rounded down:
  // a 400-pixel width gives 200.
  EXPECT_EQ(window->area()->frameSize(), QSize(viewer.win_width / 2, viewer.win_height / 2));
}

TEST_F(QtWindow, MenuCommandChangesTheFilterAndOwnsTheCheckMarks) {
  // The marks of a freshly reset viewer: UV filter, pixel zoom 2 and UVST refinement.
  EXPECT_TRUE(window->action(CMD_FILTER_UV)->isChecked());
  EXPECT_TRUE(window->action(CMD_PIXEL_ZOOM_2)->isChecked());
  EXPECT_TRUE(window->action(CMD_REFINE_UVST)->isChecked());
  window->action(CMD_FILTER_ST)->trigger();
  EXPECT_EQ(viewer.lerp_mode, 3);
  EXPECT_EQ(viewer.filter_attributes[1], LF_INTERP_UVST);
  EXPECT_TRUE(window->action(CMD_FILTER_ST)->isChecked());
  // Outside an exclusive group, trigger() flips a checkable item's own mark. Choosing the same
  // filter twice therefore checks that the mark follows the viewer's filter and is not left
  // toggled off.
  window->action(CMD_FILTER_POINT)->trigger();
  EXPECT_EQ(viewer.filter_attributes[1], LF_INTERP_NONE);
  window->action(CMD_FILTER_POINT)->trigger(); // checked already: stays checked
  EXPECT_TRUE(window->action(CMD_FILTER_POINT)->isChecked());
  EXPECT_FALSE(window->action(CMD_FILTER_UV)->isChecked());
  // menuState() reports the same marks as the viewer's menu flags, so both views of the menu must
  // agree.
  EXPECT_EQ(window->menuState(CMD_FILTER_POINT), VIEWER_MF_CHECKED);
  EXPECT_EQ(window->menuState(CMD_FILTER_ST), VIEWER_MF_UNCHECKED);
}

TEST_F(QtWindow, DragChangesTheView) {
  // copy() makes a deep copy, so this snapshot keeps the old pixels when the area draws again. 200
  // x 150 is the frame of a 400 x 300 view at pixel zoom 2.
  const QImage before = window->area()->image().copy(0, 0, 200, 150);
  EXPECT_EQ(before.pixel(100, 75), qRgb(200, 30, 60)); // red first, as in the file
  const QPoint start(200, 150);
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, start);
  EXPECT_TRUE(viewer.left_down);
  mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, start + QPoint(40, 0));
  // The drag is measured in half-widths of the view: 40 pixels in a width of 400 give 2 * 40 / 400
  // = 0.2.
  EXPECT_NEAR(viewer.drag_dx, 2.0 * 40 / viewer.win_width, 1e-12);
  EXPECT_LT(viewer.observer[0], -0.1); // dragging right turns the observer to -x
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, start + QPoint(40, 0));
  EXPECT_FALSE(viewer.left_down);
  EXPECT_NE(window->area()->image().copy(0, 0, 200, 150), before);
}

TEST_F(QtWindow, OneIdlePaintAfterAMessageThenNone) {
  // Only differences are compared, since showing the window has already caused redraws.
  const int before = viewer.redraws;
  key(QEvent::KeyRelease, Qt::Key_A, false);
  // The message itself redraws once, before sendEvent returns. The second redraw needs the event
  // loop to go idle, so it appears only after processEvents().
  EXPECT_EQ(viewer.redraws, before + 1);
  QApplication::processEvents();
  EXPECT_EQ(viewer.redraws, before + 2); // the idle paint
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(viewer.redraws, before + 2);
  // The idle paint is itself recorded as the last message, and further idle rounds after it add no
  // redraw.
  EXPECT_EQ(viewer.prev_message, VIEWER_WM_PAINT);
}

TEST_F(QtWindow, AutoRepeatedKeys) {
  // Holding Shift brings the keyboard repeat speed to 0, and releasing it brings back the saved
  // speed, 31 here.
  key(QEvent::KeyPress, Qt::Key_Shift, false); // repeat speed 0
  EXPECT_EQ(window->currentKeyboardSpeed(), 0u);
  key(QEvent::KeyPress, Qt::Key_Up, false);
  // One Up press multiplies the field of view by 1.1, from 30 to 33.
  EXPECT_NEAR(viewer.field_of_view, 33, 1e-9);
  // A held key arrives as release and press pairs, both flagged as repeats. Were these five
  // presses let through, the field of view would reach 33 * 1.1^5, about 53.1, instead of staying
  // at 33.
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
  // Both repeats now count: 33 * 1.1 * 1.1 = 39.93.
  EXPECT_NEAR(viewer.field_of_view, 33 * 1.1 * 1.1, 1e-9);
}

// The wheel, Shift + wheel, the bracket keys and Ctrl + click reach the viewer; the "Foco"
// menu's marks are read from the viewer's state as it opens.
TEST_F(QtWindow, FocusControls) {
  ViewerArea *area = window->area();
  // Qt reports a wheel turn in eighths of a degree, and 120 is one notch of a common mouse. The
  // pixel delta is left empty, so only the angle carries the movement.
  auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(100, 80);
    QWheelEvent e(at, area->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &e);
  };
  // The range is read before the wheel turns, because the expected distance is worked out from the
  // plane that was in focus until then.
  double nearest = 0, farthest = 0, st_plane = 0;
  const LFView view = viewerScreenView();
  ASSERT_TRUE(lfFocusRange(&view, &nearest, &farthest, &st_plane));
  wheel(120, Qt::NoModifier);
  // Focus moves in equal steps of 1/distance, not of distance. One notch forward takes one step
  // off the reciprocal, which puts the focus farther away: with nearest 1 and farthest 2 the span
  // is 0.5, and each notch subtracts 0.5 / VIEWER_FOCUS_STEPS.
  EXPECT_NEAR(1 / viewer.focus_distance,
              1 / st_plane - (1 / nearest - 1 / farthest) / VIEWER_FOCUS_STEPS, 1e-12);
  // 240 is two notches, so the aperture goes from 0 to 2 in a single event.
  wheel(240, Qt::ShiftModifier);
  EXPECT_EQ(viewer.aperture, 2);
  key(QEvent::KeyPress, Qt::Key_BracketRight, false);
  EXPECT_EQ(viewer.aperture, 3);
  key(QEvent::KeyPress, Qt::Key_BracketLeft, false);
  EXPECT_EQ(viewer.aperture, 2);

  QMenu *foco = nullptr;
  for (QAction *top : window->menuBar()->actions())
    if (top->text() == "Foco")
      foco = top->menu();
  ASSERT_NE(foco, nullptr);
  // Invoking the signal emits it as if the menu were opening. These marks are refreshed at that
  // moment, so checking them without it would read whatever was set before.
  QMetaObject::invokeMethod(foco, "aboutToShow");
  EXPECT_TRUE(window->action(CMD_APERTURE_2)->isChecked());
  EXPECT_FALSE(window->action(CMD_APERTURE_0)->isChecked());
  // The wheel has moved the focus off the ST plane, so this mark must be clear until the command
  // puts it back.
  EXPECT_FALSE(window->action(CMD_FOCUS_ST_PLANE)->isChecked());
  window->action(CMD_FOCUS_ST_PLANE)->trigger();
  // A stored distance of 0 stands for focus on the ST plane; it is not a real distance.
  EXPECT_EQ(viewer.focus_distance, 0.0);
  QMetaObject::invokeMethod(foco, "aboutToShow");
  EXPECT_TRUE(window->action(CMD_FOCUS_ST_PLANE)->isChecked());

  // Ctrl + click on the front plane of a scene with depth; the press is a press all the same.
  ASSERT_EQ(lftest::makeTwoPlaneField(16, 16, 64, 64), 0);
  // The point has to fall on the front plane's image, or the focus would land at another depth.
  const QPointF at(100, 150);
  QMouseEvent press(QEvent::MouseButtonPress, at, area->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(area, &press);
  EXPECT_TRUE(viewer.left_down);
  // The focus distance is measured along z from the eye, so the expected value is the gap between
  // the eye and the front plane. The depth is estimated from the images, hence the 2% margin.
  const double front = lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_FRONT_Z;
  EXPECT_NEAR(viewer.focus_distance, front, 0.02 * front);
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at.toPoint());
}

// The depth items are greyed while the field on screen has no depth, and follow the field
// after any message; their keys D and M toggle them, and the marks follow as the menu opens.
TEST_F(QtWindow, DepthItemsFollowTheFieldAndTheirKeys) {
  QAction *correct = window->action(CMD_DEPTH_CORRECT);
  QAction *map = window->action(CMD_DEPTH_VIEW);
  ASSERT_TRUE(correct && map);
  EXPECT_EQ(correct->shortcut(), QKeySequence(Qt::Key_D));
  EXPECT_EQ(map->shortcut(), QKeySequence(Qt::Key_M));
  // The fixture's constant field carries no depth, so both items start greyed.
  EXPECT_FALSE(correct->isEnabled());
  EXPECT_FALSE(map->isEnabled());
  key(QEvent::KeyPress, Qt::Key_D, false); // a greyed item's key does nothing
  EXPECT_FALSE(viewer.depth_correct);

  ASSERT_EQ(lftest::makeTwoPlaneField(8, 8, 32, 32), 0);
  // The field alone is not enough: the depth has to be attached to its slab before the items can
  // be enabled.
  ASSERT_EQ(lftest::setTwoPlaneDepth(ops->cur_field->slab[0]), 0);
  // The field was replaced without going through the window, so a message is needed for the items
  // to catch up. A size message serves, as no particular command is required.
  window->dispatch(VIEWER_WM_SIZE);
  EXPECT_TRUE(correct->isEnabled());
  EXPECT_TRUE(map->isEnabled());
  key(QEvent::KeyPress, Qt::Key_D, false);
  key(QEvent::KeyRelease, Qt::Key_D, false);
  EXPECT_TRUE(viewer.depth_correct);
  key(QEvent::KeyPress, Qt::Key_M, false);
  key(QEvent::KeyRelease, Qt::Key_M, false);
  EXPECT_TRUE(viewer.depth_view);
  QMenu *foco = nullptr;
  for (QAction *top : window->menuBar()->actions())
    if (top->text() == "Foco")
      foco = top->menu();
  ASSERT_NE(foco, nullptr);
  QMetaObject::invokeMethod(foco, "aboutToShow");
  EXPECT_TRUE(correct->isChecked());
  EXPECT_TRUE(map->isChecked());
  // The menu command flips the same flag as the D key. Only the depth correction goes off; the
  // depth map must keep its state and its mark.
  correct->trigger();
  EXPECT_FALSE(viewer.depth_correct);
  QMetaObject::invokeMethod(foco, "aboutToShow");
  EXPECT_FALSE(correct->isChecked());
  EXPECT_TRUE(map->isChecked());
}

// Closing a menu with Escape gives the keyboard back to the view at once: Down then
// narrows the field of view rather than opening the menu again, and the keys that the
// menu bar would swallow ([, ], Space) reach the view.
TEST_F(QtWindow, KeyboardReturnsToTheViewWhenAMenuCloses) {
  // focusWidget() gives a widget only while its window is active, so activating the window must
  // come before the focus check below.
  QApplication::setActiveWindow(window.get());
  window->area()->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), window->area());
  // A key as the window system delivers it: to the open popup, else the focus widget.
  auto press = [](int k) {
    QWidget *to = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                    : QApplication::focusWidget();
    ASSERT_NE(to, nullptr);
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
    // The target is looked up again for the release, because the press may have closed the popup.
    // After Escape, the release goes to the view instead of the closed menu.
    QApplication::sendEvent(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                              : QApplication::focusWidget(),
                            &up);
    QApplication::processEvents();
  };
  // Both rounds start from aperture 0, since Space puts it back at the end, and the field of view
  // is compared with its value at the start of the round. One round does not disturb the next.
  for (const char *title : {"Zoom", "Foco"}) {
    SCOPED_TRACE(title);
    QMenu *menu = nullptr;
    for (QAction *top : window->menuBar()->actions())
      if (top->text() == title)
        menu = top->menu();
    ASSERT_NE(menu, nullptr);
    window->menuBar()->setActiveAction(menu->menuAction()); // as a click on its title
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), menu);
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), window->area());
    const double fov = viewer.field_of_view;
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Down opened the menu again";
    // The factor is 1 / 1.1, so Down undoes one Up: 30 becomes about 27.27 in the first round.
    EXPECT_NEAR(viewer.field_of_view, fov * 0.9090909090909091, 1e-12);
    press(Qt::Key_BracketRight);
    EXPECT_EQ(viewer.aperture, 1);
    press(Qt::Key_Space);
    EXPECT_EQ(viewer.aperture, 0);
  }
}

TEST_F(QtWindow, EscapeEndsTheLoopWithStatusZero) {
  int code = -1;
  // The timer delivers the key once exec() is running, because a request to quit has no effect on
  // a loop that has not started.
  QTimer::singleShot(0, [&] { key(QEvent::KeyPress, Qt::Key_Escape, false); });
  // Ending with 99 turns a loop that would never stop into a failed comparison with 0.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // safety net
  code = QApplication::exec();
  EXPECT_EQ(code, 0);
}

TEST_F(QtWindow, ClosingTheWindowEndsTheLoopWithStatusZero) {
  QTimer::singleShot(0, [&] { window->close(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // safety net
  EXPECT_EQ(QApplication::exec(), 0);
}

// Files through the real window: its dialogs, its shortcuts and drops, with the
// configuration folder in a scratch folder.
class QtFiles : public QtWindow {
protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = viewertest::scratchDir("qt-files");
    // Set before the base SetUp() builds the window, so that from its construction on the
    // configuration folder is the scratch one and not the user's.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir / "config").string()));
    QtWindow::SetUp();
    // The file's colour differs from the fixture's 200, 30, 60, so a pixel tells whether the file
    // was really opened.
    ASSERT_EQ(viewertest::writeConstantLif((dir / "field.lif").string(), 10, 200, 90), 0);
    viewertest::makeConstantField(200, 30, 60); // the field on screen stays the fixture's
  }
  void TearDown() override {
    // The window goes away before the variable is unset and the folder removed, so it never
    // outlives the configuration it was using.
    QtWindow::TearDown();
    qunsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
  }

  // Runs `answer` on the first file dialog that opens while `trigger` runs (which blocks
  // in the dialog's own loop); false when none opened.
  bool withDialog(const std::function<void()> &trigger,
                  const std::function<void(QFileDialog *)> &answer) {
    bool seen = false;
    int polls = 0;
    // The check runs every 10 ms and queues itself again until a file dialog is the active modal
    // widget, for at most 200 rounds, about two seconds. Once a dialog is found no further check
    // is queued, so `answer` runs once.
    std::function<void()> poll = [&] {
      if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
        seen = true;
        // `answer` has to close the dialog by accepting or rejecting it; until then `trigger` does
        // not return.
        answer(dialog);
      } else if (++polls < 200) {
        QTimer::singleShot(10, poll);
      }
    };
    // Queued before `trigger` runs, since that call blocks and the timer can then fire only from
    // the dialog's own loop.
    QTimer::singleShot(10, poll);
    trigger();
    return seen;
  }
  // Types `text` into the dialog's file name and presses Return, as a user would.
  static void typeAndAccept(QFileDialog *dialog, const std::string &text) {
    // This is the object name of the name field in Qt's own file dialog; a dialog drawn by the
    // platform would not have it.
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    for (QChar c : QString::fromStdString(text)) {
      // The key code comes from the upper-case letter and the text from the letter as given: "f"
      // is sent as Key_F with the text "f". The line edit inserts the text.
      QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
      QApplication::sendEvent(edit, &press);
    }
    // The dialog lists its folder in the background: let it see the file typed.
    for (int i = 0; i < 50; i++) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      // The list of completions is a popup and would take the Return meant for the dialog, so it
      // is closed whenever it appears.
      if (QWidget *completions = QApplication::activePopupWidget())
        completions->close();
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    if (dialog->isVisible()) { // not accepted: let the test fail without hanging
      ADD_FAILURE() << "the dialog did not take " << text;
      dialog->reject();
    }
  }
  // The target is a parameter because the shortcuts must work both from the view and from an open
  // menu.
  void ctrl(QWidget *target, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(target, &e);
  }
};

TEST_F(QtFiles, OpenDialogTakesATypedName) {
  // Only the folder of this path matters here; no file of that name is ever written.
  viewer.light_field_path = (dir / "shown.lif").string(); // the dialog starts beside it
  const std::string path = (dir / "field.lif").string();
  std::string offered_folder;
  const bool opened = withDialog([&] { ctrl(window->area(), Qt::Key_O); },
                                 [&](QFileDialog *dialog) {
                                   // Read while the dialog is up, because it can no longer be
                                   // asked once `trigger` has returned.
                                   offered_folder =
                                       dialog->directory().absolutePath().toStdString();
                                   typeAndAccept(dialog, "field.lif");
                                 });
  ASSERT_TRUE(opened) << "Ctrl+O opened no dialog";
  EXPECT_EQ(offered_folder, dir.string());
  EXPECT_EQ(viewer.light_field_path, path);
  EXPECT_EQ(window->windowTitle().toStdString(), "Orvalis");
  // The window title keeps the program's name, and the opened file's name goes to the status bar.
  EXPECT_EQ(window->statusBar()->findChild<QLabel *>()->text().toStdString(), "field.lif");
  // Lets the pending paint run, so that the pixel below comes from the new field.
  QApplication::processEvents();
  EXPECT_EQ(window->area()->image().pixel(50, 50), qRgb(10, 200, 90));
  // Remembered in the user's configuration folder and listed under "Recentes".
  EXPECT_EQ(viewerRecentFiles(), std::vector<std::string>{path});
  EXPECT_TRUE(std::filesystem::exists(dir / "config" / "test_app" / VIEWER_RECENT_FILE));
  ASSERT_EQ(window->recentMenu()->actions().size(), 1);
  EXPECT_TRUE(window->recentMenu()->isEnabled());
  EXPECT_EQ(window->recentMenu()->actions()[0]->text().toStdString(),
            "field.lif \u2014 " + dir.string());
}

// With Qt's Portuguese translations the file dialog speaks the menus' language.
TEST_F(QtFiles, FileDialogsArePortuguese) {
  // A static, so the translations are installed once however often the test runs in this process.
  static const bool installed = viewerInstallTranslations();
  ASSERT_TRUE(installed) << "scripts/install-deps.sh installs qt6-translations-l10n";
  std::string look_in, accept, cancel;
  const bool opened = withDialog([&] { ctrl(window->area(), Qt::Key_O); },
                                 [&](QFileDialog *dialog) {
                                   if (auto *label = dialog->findChild<QLabel *>("lookInLabel"))
                                     look_in = label->text().toStdString();
                                   if (auto *box = dialog->findChild<QDialogButtonBox *>()) {
                                     accept = box->buttons()[0]->text().toStdString();
                                     if (QPushButton *b = box->button(QDialogButtonBox::Cancel))
                                       cancel = b->text().toStdString();
                                   }
                                   // The texts are all this test needs, so the dialog is dismissed
                                   // without opening a file.
                                   dialog->reject();
                                 });
  ASSERT_TRUE(opened);
  EXPECT_EQ(look_in, "Procurar em:");
  EXPECT_EQ(accept, "Abrir");
  EXPECT_EQ(cancel, "Cancelar");
}

// "Ajuda" shows the controls (F1); "Copiar Vista" puts the command on the clipboard
// (Ctrl+C); "Mostrar câmara" (C) and "Ecrã inteiro" (F11) switch, their marks following.
TEST_F(QtWindow, HelpClipboardCameraAndFullScreen) {
  struct Item {
    int id;
    const char *key;
  };
  for (Item item : {Item{CMD_HELP, "F1"}, Item{CMD_COPY_VIEW, "Ctrl+C"}, Item{CMD_SHOW_CAMERA, "C"},
                    Item{CMD_FULL_SCREEN, "F11"}, Item{CMD_VIEW_GRID, "G"}}) {
    ASSERT_NE(window->action(item.id), nullptr);
    EXPECT_EQ(window->action(item.id)->shortcut(), QKeySequence(QString(item.key)));
  }
  std::string title, text;
  // Queued before the command, which blocks while the message box is open. The box's own loop
  // fires the timer, and closing the box lets trigger() return.
  QTimer::singleShot(20, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      title = box->windowTitle().toStdString();
      text = box->text().toStdString();
      box->close();
    }
  });
  window->action(CMD_HELP)->trigger();
  EXPECT_EQ(title, "Controlos");
  EXPECT_EQ(text, viewerHelpText());

  testing::internal::CaptureStdout();
  // Standard output is captured and dropped, so that nothing the command prints mixes with the
  // test's own report.
  window->action(CMD_COPY_VIEW)->trigger();
  testing::internal::GetCapturedStdout();
  // rfind() with position 0 can match only at the very start, so a result of 0 means the text
  // begins with the command name.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString().rfind("lumarel-render ", 0), 0u);

  QMenu *vista = nullptr;
  for (QAction *top : window->menuBar()->actions())
    if (top->text() == "Vista")
      vista = top->menu();
  ASSERT_NE(vista, nullptr);
  window->action(CMD_SHOW_CAMERA)->trigger();
  QMetaObject::invokeMethod(vista, "aboutToShow");
  EXPECT_TRUE(window->action(CMD_SHOW_CAMERA)->isChecked());
  EXPECT_NE(window->statusBar()->findChild<QLabel *>()->text().toStdString().find("Olho 0, 0, 2.1"),
            std::string::npos);
  window->action(CMD_FULL_SCREEN)->trigger();
  // The change of window state comes with events, so they are handled before isFullScreen() is
  // asked.
  QApplication::processEvents();
  EXPECT_TRUE(window->isFullScreen());
  QMetaObject::invokeMethod(vista, "aboutToShow");
  EXPECT_TRUE(window->action(CMD_FULL_SCREEN)->isChecked());
  window->action(CMD_FULL_SCREEN)->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(window->isFullScreen());
}

TEST_F(QtFiles, SaveShortcutWorksWhileTheMenuIsOpen) {
  // Only the name is used, to form the suggestion: "field.lif" gives "field-view.png". The field
  // on screen is still the fixture's.
  viewer.light_field_path = (dir / "field.lif").string();
  QMenu *file = window->menuBar()->actions()[0]->menu();
  file->popup(window->mapToGlobal(QPoint(0, 0)));
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activePopupWidget(), file);
  const std::string saved = (dir / "typed.png").string(); // the suffix comes from the dialog
  std::string offered;
  const bool opened =
      withDialog([&] { ctrl(file, Qt::Key_S); },
                 [&](QFileDialog *dialog) {
                   offered = dialog->findChild<QLineEdit *>("fileNameEdit")->text().toStdString();
                   typeAndAccept(dialog, "typed");
                 });
  ASSERT_TRUE(opened) << "Ctrl+S opened no dialog with the menu open";
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(offered, "field-view.png");
  // The bytes of the project's writer for the view on screen.
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  // The saved picture has the full size of the view, not the half-size frame drawn at pixel zoom
  // 2.
  ASSERT_EQ(viewerViewImage(&rgb, &w, &h), 0);
  EXPECT_EQ(w, viewer.win_width);
  std::string error;
  ASSERT_TRUE(pngWriteRGB((dir / "expected.png").string(), rgb.data(), w, h, &error)) << error;
  auto slurp = [](const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(std::filesystem::exists(saved));
  // Compared inside EXPECT_TRUE, so a mismatch does not print the binary contents of both files.
  EXPECT_TRUE(slurp(saved) == slurp(dir / "expected.png"));
}

TEST_F(QtFiles, DroppedFileIsOpened) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "field.lif").string()))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &enter);
  // In a real drag, Qt delivers the drop only to a widget that accepted the enter event. The drop
  // is sent directly below, so acceptance has to be checked separately.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &drop);
  QApplication::processEvents(); // the drop is opened once it is over
  EXPECT_EQ(viewer.light_field_path, (dir / "field.lif").string());
}

} // namespace
