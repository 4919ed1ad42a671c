// The error window of an unexpected error: what it shows, its details on demand, the
// choice of going on or ending the program, and the whole way from an error a control
// raises to the end of the process with status 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "controls/WindowCommands.h"
#include "framework/F_Errors.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "shell/windows/ErrorWindow.h"
#include "shell/windows/QtMessages.h"
#include "tests/shell/windows/WindowProgramTestSupport.h"

namespace sorbelin::testing {
namespace {

const char* const kUserInfo =
    "L'application a provoqué une erreur inattendue. Vous pouvez poursuivre où quitter le "
    "programme.";

QPushButton& Button(QWidget& window, const char* name) {
  auto* button = window.findChild<QPushButton*>(name);
  if (!button) throw std::runtime_error(std::string("no button ") + name);
  return *button;
}

TEST(ErrorWindow, ShowsItsTextAndWaitsForTheChoice) {
  TfmErrorHandler2 window;
  window.SetDetail("Un objet de classe QPushButton a déclenché l'erreur suivante (Exception): x");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.objectName(), "fmErrorHandler2");
  EXPECT_EQ(window.windowTitle(), "Erreur de l'application") << "the marker is gone";
  EXPECT_TRUE(window.isModal());
  EXPECT_EQ(window.size(), QSize(409, 110));
  EXPECT_EQ(window.im->size(), QSize(32, 32));
  EXPECT_FALSE(window.im->pixmap().isNull());
  EXPECT_EQ(window.laUserInfo->text(), kUserInfo);
  EXPECT_TRUE(window.laUserInfo->wordWrap());
  EXPECT_FALSE(window.laDetailInfo->isVisible()) << "details on demand";
  EXPECT_EQ(window.bbIgnore->text(), "Ignorer");
  EXPECT_EQ(window.bbAbort->text(), "&Abandon");
  EXPECT_EQ(window.bbDetail->text(), "&Détails...");
  EXPECT_TRUE(window.bbIgnore->isDefault());
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::focusWidget(), window.bbIgnore);
  EXPECT_EQ(window.Choice(), TErrorChoice::ecIgnore);
}

TEST(ErrorWindow, DetailsShowBelowAndTheWindowGrowsToShowThem) {
  TfmErrorHandler2 window;
  QString detail =
      "Un objet de classe TfmQueryWindow a déclenché l'erreur suivante (EAccessViolation): "
      "Violation d'accès à l'adresse 0000 dans le module Sorb32. Lecture de l'adresse 0000.\n"
      "Seconde ligne du détail.";
  window.SetDetail(detail);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QSize before = window.size();
  QTest::mouseClick(window.bbDetail, Qt::LeftButton);
  EXPECT_TRUE(window.laDetailInfo->isVisible());
  EXPECT_EQ(window.laDetailInfo->text(), detail);
  EXPECT_FALSE(window.bbDetail->isEnabled());
  EXPECT_GT(window.height(), before.height());
  EXPECT_GE(window.width(), before.width());
  EXPECT_GE(window.laDetailInfo->height(),
            window.laDetailInfo->heightForWidth(window.laDetailInfo->width()))
      << "every line of the details shows";
  EXPECT_TRUE(window.laDetailInfo->textInteractionFlags() & Qt::TextSelectableByMouse)
      << "the user may copy them into a report";
  SaveScreenshot(window, "error-window");
}

// The window shown for an error, as the message interface shows it: the user's choice.
TEST(ErrorWindow, ShownModallyItAnswersTheUsersChoice) {
  struct Case {
    const char* what;
    std::function<void(QWidget&)> act;
    TErrorChoice choice;
  };
  const Case cases[] = {
      {"Ignore goes on", [](QWidget& w) { Button(w, "bbIgnore").click(); }, TErrorChoice::ecIgnore},
      {"Abort ends", [](QWidget& w) { Button(w, "bbAbort").click(); }, TErrorChoice::ecAbort},
      {"Enter takes the default button", [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Return); },
       TErrorChoice::ecIgnore},
      {"details first, then Abort",
       [](QWidget& w) {
         Button(w, "bbDetail").click();
         Button(w, "bbAbort").click();
       },
       TErrorChoice::ecAbort},
      {"closing the window goes on", [](QWidget& w) { w.close(); }, TErrorChoice::ecIgnore},
  };
  for (const Case& test : cases) {
    QString title, detail;
    ModalWatch watch("fmErrorHandler2", [&](QWidget& window) {
      title = window.windowTitle();
      detail = window.findChild<QLabel*>("laDetailInfo")->text();
      test.act(window);
    });
    TErrorChoice choice = ShowErrorWindow("Application Error", "boom");
    EXPECT_TRUE(watch.Answered()) << test.what;
    EXPECT_EQ(choice, test.choice) << test.what;
    EXPECT_EQ(title, "Application Error") << test.what;
    EXPECT_EQ(detail, "boom") << test.what;
  }
}

// From a control's error to the window through the process-wide handler and the Qt
// message interface of a started program.
class ErrorHandlingTest : public WindowProgramTest {};

TEST_F(ErrorHandlingTest, AControlsErrorOpensTheWindowAndIgnoreGoesOn) {
  ASSERT_TRUE(Start());
  QPushButton button("Exécuter");
  int runs = 0;
  QObject::connect(&button, &QPushButton::clicked, HandledCommand(&button, [&runs] {
    ++runs;
    throw std::runtime_error("disque plein");
  }));
  QString detail;
  {
    ModalWatch watch("fmErrorHandler2", [&detail](QWidget& window) {
      detail = window.findChild<QLabel*>("laDetailInfo")->text();
      EXPECT_EQ(window.windowTitle(), "Erreur de l'application");
      Button(window, "bbIgnore").click();
    });
    button.click();
  }
  EXPECT_EQ(
      detail,
      "Un objet de classe QPushButton a déclenché l'erreur suivante (Exception): disque plein");
  // the program goes on: the same command runs again
  ModalWatch again("fmErrorHandler2", [](QWidget& window) { Button(window, "bbIgnore").click(); });
  button.click();
  EXPECT_EQ(runs, 2);
}

TEST_F(ErrorHandlingTest, TheSystemsOwnErrorIsAWarningBoxInstead) {
  ASSERT_TRUE(Start());
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  ModalWatch watch("MessageBox", [&](QWidget& box) {
    text = qobject_cast<QMessageBox*>(&box)->text();
    icon = qobject_cast<QMessageBox*>(&box)->icon();
    ClickMessageButton(box, QMessageBox::Ok);
  });
  HandleException("QPushButton", EMxAbort("Abandon par l'utilisateur"));
  EXPECT_EQ(text, "Abandon par l'utilisateur");
  EXPECT_EQ(icon, QMessageBox::Warning);
}

// Abort ends the process at once with status 1, in a child process of the test; the end
// of the settings object still runs and saves the recent-file lists.
TEST_F(ErrorHandlingTest, AbortEndsTheProgramWithStatusOne) {
  ASSERT_TRUE(Start());
  Global().History(10).Add(Install() + "/DEMO.MQR");
  GTEST_FLAG_SET(death_test_style, "fast");  // the child goes on from here, started
  EXPECT_EXIT(
      {
        ModalWatch watch("fmErrorHandler2",
                         [](QWidget& window) { Button(window, "bbAbort").click(); });
        QPushButton button;
        HandleException(SenderClassName(&button), std::runtime_error("état incohérent"));
        std::exit(7);  // Abort did not end the process
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(ReadBytes(UserSettingsFile()).find(Install() + "/DEMO.MQR"), std::string::npos)
      << ReadBytes(UserSettingsFile());
}

}  // namespace
}  // namespace sorbelin::testing
