// What every window test shares: a Qt application on the offscreen platform (set up by the
// tests' main before any test runs), the screenshots `make screenshots` collects, and a
// watch over modal windows so that a test answering a dialog can never hang. A window
// test opens its window on real data, acts as a user does (QTest's clicks, keys and
// typing, mime data dropped on a drop target), finds controls by their object names and
// checks the model and the files saved.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

namespace sorbelin::testing {

// When SORBELIN_SCREENSHOTS names a directory (make screenshots), writes `widget` as
// shown into DIRECTORY/NAME.png; does nothing otherwise. The widget is shown and laid
// out first, so a window grabbed before its first show looks as a user sees it.
void SaveScreenshot(QWidget& widget, const std::string& name);

// Closes every modal window, innermost first (a dialog is rejected), so that the execs
// waiting for them return.
void CloseModalWidgets();

// While it lives, watches the windows' thread for the modal window named `name` (its
// object name) and runs `answer` on it once, as soon as it is the active modal window,
// while the code under test waits in its exec(). Create it before the code that opens the
// window. The test fails when that window has not come `within` the given time, and when
// any modal window stays open that long unanswered (another one, or the one answered
// that did not close): it is closed, so that the test goes on instead of hanging.
//
// ModalWatch::NoneExpected() fails the test and closes every modal window at once, for
// code that should show none and would otherwise wait for a user.
class ModalWatch {
 public:
  ModalWatch(QString name, std::function<void(QWidget&)> answer,
             std::chrono::milliseconds within = std::chrono::seconds(5));
  static ModalWatch NoneExpected() { return ModalWatch(QString(), {}); }
  ~ModalWatch();
  ModalWatch(const ModalWatch&) = delete;
  ModalWatch& operator=(const ModalWatch&) = delete;

  bool Answered() const { return answered_; }

 private:
  void Check();

  QString name_;
  std::function<void(QWidget&)> answer_;
  std::chrono::milliseconds within_;
  std::chrono::steady_clock::time_point deadline_;
  QPointer<QWidget> open_;  // the modal window open since openSince_
  std::chrono::steady_clock::time_point openSince_;
  QTimer timer_;
  bool answered_ = false;
  bool reported_ = false;  // its absence was reported already
};

}  // namespace sorbelin::testing
