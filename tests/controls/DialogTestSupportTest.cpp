// The helpers of the dialog tests: a dialog that does not come, or does not close, fails
// the test within the time given and is closed, so that no window test waits for ever;
// typing reaches a line edit with every character; a desktop opener that is never called
// fails the test instead of waiting.
#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {
namespace {

using std::chrono::milliseconds;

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

TEST(ModalDialogs, ADialogThatDoesNotComeFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        WhenModal(
            "dlgNeverShown", [](QWidget&) {}, milliseconds(50));
        QTest::qWait(300);
      },
      "no modal widget dlgNeverShown within 50 ms");
}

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

TEST(ModalDialogs, MessageBoxesAreFoundWithoutAName) {
  bool answered = false;
  WhenMessageBox([&answered](QWidget& box) {
    answered = true;
    ClickMessageButton(box, QMessageBox::No);
  });
  EXPECT_EQ(QMessageBox::question(nullptr, "?", "Qt's own box"), QMessageBox::No);
  EXPECT_TRUE(answered);
}

TEST(DialogTyping, EveryCharacterReachesTheEdit) {
  QLineEdit edit;
  edit.show();
  TypeText(edit, "N° 12 é");
  EXPECT_EQ(edit.text(), "N° 12 é");
  Retype(edit, "/home/moi/modèles");
  EXPECT_EQ(edit.text(), "/home/moi/modèles") << "the old text is replaced";
}

TEST(DialogDesktopOpener, NothingOpenedFailsInsteadOfWaiting) {
  OpenedDocuments opened;
  std::string next;
  EXPECT_NONFATAL_FAILURE(next = opened.Next(milliseconds(50)), "nothing opened within 50 ms");
  EXPECT_EQ(next, "");
}

}  // namespace
}  // namespace sorbelin::testing
