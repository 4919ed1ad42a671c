#include "tests/windows/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <cstdlib>
#include <utility>

namespace sorbelin::testing {
namespace {

// Often enough that a test answering a dialog waits no longer than it needs.
constexpr int kWatchIntervalMs = 10;

std::string Describe(const QWidget* widget) {
  if (!widget) return "none";
  std::string described =
      widget->objectName().toStdString() + " (" + widget->metaObject()->className() + ")";
  // a box says why it came
  if (auto* box = qobject_cast<const QMessageBox*>(widget))
    described += ": " + box->text().toStdString();
  return described;
}

}  // namespace

void SaveScreenshot(QWidget& widget, const std::string& name) {
  const char* directory = std::getenv("SORBELIN_SCREENSHOTS");
  if (!directory || !*directory) return;
  QDir().mkpath(QString::fromUtf8(directory));
  widget.show();
  QApplication::processEvents();
  QString path = QString::fromUtf8(directory) + "/" + QString::fromStdString(name) + ".png";
  EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

void CloseModalWidgets() {
  while (QWidget* open = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(open))
      dialog->reject();
    else
      open->close();
    if (QApplication::activeModalWidget() == open) break;  // it refuses: leave it
  }
}

ModalWatch::ModalWatch(QString name, std::function<void(QWidget&)> answer,
                       std::chrono::milliseconds within)
    : name_(std::move(name)),
      answer_(std::move(answer)),
      within_(within),
      deadline_(std::chrono::steady_clock::now() + within) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
  timer_.start(kWatchIntervalMs);
}

ModalWatch::~ModalWatch() {
  timer_.stop();
  if (!name_.isEmpty() && !answered_ && !reported_)
    ADD_FAILURE() << "the modal window " << name_.toStdString() << " never came";
}

void ModalWatch::Check() {
  auto now = std::chrono::steady_clock::now();
  QWidget* modal = QApplication::activeModalWidget();
  if (!name_.isEmpty() && !answered_ && !reported_ && now >= deadline_) {
    reported_ = true;
    ADD_FAILURE() << "the modal window " << name_.toStdString()
                  << " did not come in time; active: " << Describe(modal);
  }
  if (!modal) return;
  if (name_.isEmpty()) {
    ADD_FAILURE() << "a modal window showed: " << Describe(modal);
    CloseModalWidgets();
    return;
  }
  if (!answered_ && modal->objectName() == name_) {
    answered_ = true;
    answer_(*modal);
    return;
  }
  if (modal != open_) {
    open_ = modal;
    openSince_ = now;
    return;
  }
  if (now - openSince_ < within_) return;
  ADD_FAILURE() << "a modal window stayed open: " << Describe(modal);
  CloseModalWidgets();
}

}  // namespace sorbelin::testing

// The window tests' main: one application for the whole program, on the offscreen
// platform unless the caller chose another (xvfb-run for a person watching).
int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
