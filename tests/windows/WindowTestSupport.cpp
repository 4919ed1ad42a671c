#include "tests/windows/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdlib>

namespace sorbelin::testing {

void SaveScreenshot(QWidget& widget, const std::string& name) {
  const char* directory = std::getenv("SORBELIN_SCREENSHOTS");
  if (!directory || !*directory) return;
  QDir().mkpath(QString::fromUtf8(directory));
  widget.show();
  QApplication::processEvents();
  QString path = QString::fromUtf8(directory) + "/" + QString::fromStdString(name) + ".png";
  EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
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
