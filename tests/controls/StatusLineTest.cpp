// The status line of a working window: its text, the progress gauge of long work with
// its Cancel button, and the status line of the window activated last, which the message
// interface writes to.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "controls/StatusLine.h"

namespace sorbelin::testing {
namespace {

// A shown window with a status line, as a working window has.
struct TWindow {
  TWindow() {
    window.setStatusBar(line);
    window.resize(600, 200);
    window.show();
  }
  QMainWindow window;
  TStatusLine* line = new TStatusLine;
};

TEST(StatusLine, ShowsItsTextAndNothingElseAtFirst) {
  TWindow shown;
  TStatusLine& line = *shown.line;
  EXPECT_EQ(line.objectName(), "sbStatus");
  EXPECT_EQ(line.TextSection()->objectName(), "laStatus");
  EXPECT_EQ(line.Gauge()->objectName(), "pbProgress");
  EXPECT_EQ(line.CancelButton()->objectName(), "btCancel");
  EXPECT_EQ(line.CancelButton()->text(), "Annuler") << "the caption marker is gone";
  EXPECT_FALSE(line.Gauge()->isVisible());
  EXPECT_FALSE(line.CancelButton()->isVisible());

  line.ShowText("Chargement du modèle de données : /data/DEMO.MDD...");
  EXPECT_EQ(line.Text(), "Chargement du modèle de données : /data/DEMO.MDD...");
  EXPECT_EQ(line.TextSection()->text(), line.Text());
  // a long text (a path) does not widen the window
  int width = shown.window.width();
  line.ShowText(QString(400, QLatin1Char('x')));
  QApplication::processEvents();
  EXPECT_EQ(shown.window.width(), width);
  line.ShowText(QString());
  EXPECT_EQ(line.Text(), "");
}

TEST(StatusLine, TheGaugeCountsStepsUpToItsMaximum) {
  struct Case {
    const char* what;
    int max, steps;
    int maximum, value;  // what the gauge shows
  };
  const Case cases[] = {
      {"no step yet", 3, 0, 3, 0},
      {"two of three steps", 3, 2, 3, 2},
      {"more steps than announced stop at the end", 3, 5, 3, 3},
      {"an unknown length moves to and fro", 0, 4, 0, 0},
      {"a negative length as an unknown one", -2, 1, 0, 0},
  };
  TWindow shown;
  QProgressBar& gauge = *shown.line->Gauge();
  for (const Case& test : cases) {
    shown.line->StartProgress(test.max);
    EXPECT_TRUE(gauge.isVisible()) << test.what;
    for (int i = 0; i < test.steps; ++i) shown.line->StepProgress();
    EXPECT_EQ(gauge.minimum(), 0) << test.what;
    EXPECT_EQ(gauge.maximum(), test.maximum) << test.what;
    EXPECT_EQ(gauge.value(), test.value) << test.what;
    shown.line->EndProgress();
    EXPECT_FALSE(gauge.isVisible()) << test.what;
  }
}

TEST(StatusLine, CancelCallsItsCommandOnceAndWaits) {
  TWindow shown;
  TStatusLine& line = *shown.line;
  QPushButton& cancel = *line.CancelButton();
  int cancels = 0;
  line.ShowCancel([&cancels] { ++cancels; });
  ASSERT_TRUE(cancel.isVisible());
  ASSERT_TRUE(cancel.isEnabled());
  QTest::mouseClick(&cancel, Qt::LeftButton);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(cancel.isEnabled()) << "one click is enough";
  QTest::mouseClick(&cancel, Qt::LeftButton);
  cancel.click();
  EXPECT_EQ(cancels, 1);
  line.HideCancel();
  EXPECT_FALSE(cancel.isVisible());

  // shown again for the next work, with a command of its own; hiding it forgets the last
  int others = 0;
  line.ShowCancel([&others] { ++others; });
  EXPECT_TRUE(cancel.isEnabled());
  cancel.click();
  EXPECT_EQ(others, 1);
  EXPECT_EQ(cancels, 1);
  line.ShowCancel([&others] { ++others; });
  line.HideCancel();
  line.CancelButton()->setEnabled(true);
  cancel.click();
  EXPECT_EQ(others, 1);
}

TEST(StatusLine, TheActiveOneIsTheLastActivatedWindows) {
  auto first = std::make_unique<TWindow>();
  first->line->FollowActivationOf(first->window);
  EXPECT_EQ(TStatusLine::Active(), first->line);
  TWindow second;
  second.line->FollowActivationOf(second.window);
  EXPECT_EQ(TStatusLine::Active(), second.line) << "a window following starts active";

  first->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&first->window));
  EXPECT_EQ(TStatusLine::Active(), first->line);
  second.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&second.window));
  EXPECT_EQ(TStatusLine::Active(), second.line);

  first->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&first->window));
  first.reset();
  EXPECT_EQ(TStatusLine::Active(), nullptr) << "a closed window's status line is gone";
}

}  // namespace
}  // namespace sorbelin::testing
