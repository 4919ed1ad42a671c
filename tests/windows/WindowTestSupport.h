// What every window test shares: a Qt application on the offscreen platform (set up by the
// tests' main before any test runs) and the screenshots `make screenshots` collects. A
// window test opens its window on real data, acts as a user does (QTest's clicks, keys
// and typing, mime data dropped on a drop target), finds controls by their object names
// and checks the model and the files saved.
#pragma once

#include <QWidget>
#include <string>

namespace sorbelin::testing {

// When SORBELIN_SCREENSHOTS names a directory (make screenshots), writes `widget` as
// shown into DIRECTORY/NAME.png; does nothing otherwise. The widget is shown and laid
// out first, so a window grabbed before its first show looks as a user sees it.
void SaveScreenshot(QWidget& widget, const std::string& name);

}  // namespace sorbelin::testing
