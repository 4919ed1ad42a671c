// What every window test shares: a Qt application on the offscreen platform (set up by the
// tests' main before any test runs), the screenshots `make screenshots` collects, and the
// watches over modal windows that answer them so that no test waiting on one can hang. A
// window test opens its window on real data, acts as a user does (QTest's clicks, keys and
// typing, mime data dropped on a drop target), finds controls by their object names and
// checks the model and the files saved.
#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class QMimeData;

namespace sorbelin::testing {

// The control of `window` named `name`, of type T; the test stops when there is none.
template <typename T>
T& Control(QWidget& window, const char* name) {
  T* control = window.findChild<T*>(name);
  if (!control) throw std::runtime_error(std::string("no control ") + name);
  return *control;
}

// When SORBELIN_SCREENSHOTS names a directory (make screenshots), writes `widget` as
// shown into DIRECTORY/NAME.png; does nothing otherwise. The widget is shown and laid
// out first, so a window grabbed before its first show looks as a user sees it.
void SaveScreenshot(QWidget& widget, const std::string& name);

// --- modal windows ---
//
// A watch acts on a modal window while the code under test waits in its exec(). Each watch
// polls the windows' thread with timers of its own, so that the action of one may itself
// wait in a nested window that another watch answers. A watch that fails closes the modal
// windows, so that the test goes on instead of waiting for a user.

// How long a modal window a test waits for may take to appear, and then to close once it
// has appeared: ample on a loaded machine under the sanitizers, short enough to end the test.
inline constexpr std::chrono::milliseconds kModalTimeout{5000};

using TModalAction = std::function<void(QWidget&)>;

// Runs `action` once on the modal widget named `name` (its object name) as soon as it is the
// active modal widget; call it before the code that opens the window, or in the action of
// the window before it. The watch lasts until the window has come and closed, or until the
// test ends. The test fails, and the modal widgets are closed, when the window has not come
// within `timeout`, when it is still open `timeout` after it came, or when the test ends
// before it came.
void WhenModal(const QString& name, TModalAction action,
               std::chrono::milliseconds timeout = kModalTimeout);
// The same for the next message box, named or not: Qt's own dialogs show unnamed ones
// (a file dialog's "file not found").
void WhenMessageBox(TModalAction action, std::chrono::milliseconds timeout = kModalTimeout);

class TModalWatch;
class TModalGuard;

// The watch of WhenModal for the life of a scope (a block, a loop's turn): the window must
// have come before the scope ends, where the watch ends too. While it lives, any other
// modal window that no watch expects and that stays open `within` fails the test and is
// closed.
//
// ModalWatch::NoneExpected() is for code that must show no modal window: while it lives, a
// modal window that no watch expects fails the test and is closed at once.
class ModalWatch {
 public:
  ModalWatch(const QString& name, TModalAction answer,
             std::chrono::milliseconds within = kModalTimeout);
  static ModalWatch NoneExpected();
  ~ModalWatch();
  ModalWatch(const ModalWatch&) = delete;
  ModalWatch& operator=(const ModalWatch&) = delete;

  // Whether the window came and was answered.
  bool Answered() const;

 private:
  ModalWatch();  // none expected

  std::unique_ptr<TModalWatch> watch_;  // none when no window is expected
  std::unique_ptr<TModalGuard> guard_;
};

// Clicks a standard button of a message box as a user does.
void ClickMessageButton(QWidget& box, QMessageBox::StandardButton which);

// Carries a drag's data to a widget as a drag-and-drop session would: enter, move and
// drop at `at` (the widget's centre when none). Answers the drop's action, or
// IgnoreAction when the widget refused the drag at any of the three.
Qt::DropAction DeliverDrop(const QMimeData& data, Qt::DropActions actions, QWidget& target,
                           std::optional<QPoint> at = std::nullopt);

}  // namespace sorbelin::testing
