// The watches over modal windows: a window that does not come, or does not close, fails the
// test within the time given and is closed, so that no window test waits for ever; a
// window that no watch expects is closed too, at once where none may come.
#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

#include "tests/windows/WindowTestSupport.h"

namespace sorbelin::testing {
namespace {

using std::chrono::milliseconds;

// The action for dlgAnswered runs other.exec() inside dialog.exec(). The dlgOther watch's own
// timers keep firing in that nested loop and accept it, after which the outer action accepts its
// own dialog.
TEST(ModalDialogs, RunsTheActionOnTheDialogNamed) {
  QDialog dialog;
  dialog.setObjectName("dlgAnswered");
  QDialog other;
  other.setObjectName("dlgOther");
  WhenModal("dlgOther", [](QWidget& widget) { static_cast<QDialog&>(widget).accept(); });
  WhenModal("dlgAnswered", [&other](QWidget& widget) {
    EXPECT_EQ(other.exec(), QDialog::Accepted) << "the action may wait in another dialog";
    static_cast<QDialog&>(widget).accept();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

// Nothing ever shows dlgNeverShown. qWait(300) spins the event loop past the 50 ms deadline, so
// Expire reports the waiting failure.
TEST(ModalDialogs, ADialogThatDoesNotComeFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        WhenModal(
            "dlgNeverShown", [](QWidget&) {}, milliseconds(50));
        QTest::qWait(300);
      },
      "no modal widget dlgNeverShown within 50 ms");
}

// The action leaves the dialog open. Fifty milliseconds after it appeared, the deadline rejects
// it, so exec returns Rejected and the dialog is hidden.
TEST(ModalDialogs, ADialogThatStaysOpenFailsTheTestAndIsClosed) {
  QDialog dialog;
  dialog.setObjectName("dlgStaysOpen");
  bool acted = false;
  int result = -1;
  EXPECT_NONFATAL_FAILURE(
      {
        WhenModal(
            "dlgStaysOpen", [&acted](QWidget&) { acted = true; }, milliseconds(50));
        result = dialog.exec();
      },
      "modal widget dlgStaysOpen is still open 50 ms after it appeared");
  EXPECT_TRUE(acted);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
}

// The action's box is never answered, and the dlgAsks deadline expires while the box is on top.
// CloseModalWidgets then closes the box and, down to dialog_, the dialog too.
TEST(ModalDialogs, AnUnexpectedBoxOverTheDialogIsClosedWithIt) {
  QDialog dialog;
  dialog.setObjectName("dlgAsks");
  int answer = -1;
  EXPECT_NONFATAL_FAILURE(
      {
        WhenModal(
            "dlgAsks",
            [&answer](QWidget& widget) {
              QMessageBox question(QMessageBox::Question, "?", "Unanswered",
                                   QMessageBox::Yes | QMessageBox::No, &widget);
              answer = question.exec();
            },
            milliseconds(50));
        dialog.exec();
      },
      "the modal widget on top: QMessageBox");
  EXPECT_NE(answer, QMessageBox::Yes);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "both were closed";
}

// QMessageBox::question shows an unnamed box, which WhenMessageBox matches by its type alone.
TEST(ModalDialogs, MessageBoxesAreFoundWithoutAName) {
  bool answered = false;
  WhenMessageBox([&answered](QWidget& box) {
    answered = true;
    ClickMessageButton(box, QMessageBox::No);
  });
  EXPECT_EQ(QMessageBox::question(nullptr, "?", "Qt's own box"), QMessageBox::No);
  EXPECT_TRUE(answered);
}

// The watch acts only from its timers, so nothing happens before exec runs the event loop.
TEST(ModalDialogs, AScopedWatchAnswersTheDialogWhileItLives) {
  QDialog dialog;
  dialog.setObjectName("dlgScoped");
  ModalWatch watch("dlgScoped", [](QWidget& widget) { static_cast<QDialog&>(widget).accept(); });
  EXPECT_FALSE(watch.Answered());
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(watch.Answered());
}

// The braces destroy the watch while it is still waiting, which fails the test. The dialog shown
// afterwards under the same name then gets no action, even over 100 ms of polling.
TEST(ModalDialogs, AScopedWatchWhoseDialogDidNotComeFailsAtTheEndOfItsScope) {
  bool acted = false;
  EXPECT_NONFATAL_FAILURE({ ModalWatch watch("dlgNotYet", [&acted](QWidget&) { acted = true; }); },
                          "the scope of its watch ended before modal widget dlgNotYet");
  EXPECT_FALSE(acted);
  QDialog dialog;
  dialog.setObjectName("dlgNotYet");
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  QTest::qWait(100);
  EXPECT_FALSE(acted) << "the watch ended with its scope";
}

// Once answered closes, the 50 ms guard sees unexpected, which no watch expects. It fails the test
// and rejects the dialog.
TEST(ModalDialogs, AnotherDialogLeftOpenInTheScopeOfAWatchFailsTheTestAndIsClosed) {
  QDialog answered, unexpected;
  answered.setObjectName("dlgExpected");
  unexpected.setObjectName("dlgUnexpected");
  int result = -1;
  EXPECT_NONFATAL_FAILURE(
      {
        ModalWatch watch(
            "dlgExpected", [](QWidget& widget) { static_cast<QDialog&>(widget).accept(); },
            milliseconds(50));
        EXPECT_EQ(answered.exec(), QDialog::Accepted);
        result = unexpected.exec();
      },
      "a modal window that no watch expects stayed open 50 ms: QDialog dlgUnexpected");
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(unexpected.isVisible());
}

// With zero tolerance, the guard's first poll fails the test and closes the box, so exec returns
// something other than -1.
TEST(ModalDialogs, WhereNoneIsExpectedADialogFailsTheTestAndIsClosedAtOnce) {
  QMessageBox box(QMessageBox::Question, "?", "Disque plein", QMessageBox::Yes | QMessageBox::No);
  box.setObjectName("mbUnexpected");
  int result = -1;
  EXPECT_NONFATAL_FAILURE(
      {
        ModalWatch none = ModalWatch::NoneExpected();
        result = box.exec();
      },
      "a modal window came where none was expected: QMessageBox mbUnexpected: Disque plein");
  EXPECT_NE(result, -1) << "its exec returned";
  EXPECT_NE(result, QMessageBox::Yes) << "nobody answered it";
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// While the dlgWatched watch is open, its Expects holds for the dialog. The zero-tolerance guard
// therefore ignores the dialog for the whole 50 ms wait.
TEST(ModalDialogs, WhereNoneIsExpectedTheDialogsOfOtherWatchesAreLeftToThem) {
  QDialog dialog;
  dialog.setObjectName("dlgWatched");
  ModalWatch none = ModalWatch::NoneExpected();
  WhenModal("dlgWatched", [](QWidget& widget) {
    QTest::qWait(50);  // longer than the none-expected watch takes to look
    static_cast<QDialog&>(widget).accept();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

}  // namespace
}  // namespace sorbelin::testing
