// The string prompt (its type check keeps the window open with the message) and the login
// prompt (the last login kept in memory only), as a user answers them.
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/WindowTexts.h"
#include "designer/dialogs/DialogServices.h"
#include "designer/dialogs/Password.h"
#include "designer/dialogs/PromptString.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Finds a line edit by object name; a missing one is reported as a test failure that names the
// object.
QLineEdit& Edit(QWidget& window, const char* name) {
  auto* edit = window.findChild<QLineEdit*>(name);
  EXPECT_NE(edit, nullptr) << name;
  return *edit;
}

// Same lookup as Edit, for push buttons.
QPushButton& Button(QWidget& window, const char* name) {
  auto* button = window.findChild<QPushButton*>(name);
  EXPECT_NE(button, nullptr) << name;
  return *button;
}

class PromptStringTest : public SettingsTest {};

TEST_F(PromptStringTest, ARefusedDateKeepsThePromptOpenWithTheMessage) {
  StartSettings();
  TStringList answers;
  std::string value = "01/01/2024";
  bool checked = false;
  WhenModal("fmPromptString", [this, &checked](QWidget& window) {
    EXPECT_EQ(window.windowTitle(), "Date de livraison");
    EXPECT_EQ(window.findChild<QLabel*>("laPrompt")->text(), "Livrer à partir du :");
    QLineEdit& edit = Edit(window, "edValue");
    EXPECT_EQ(edit.text(), "01/01/2024");
    // 31 February does not exist, so the date check must refuse it when OK is clicked.
    Retype(edit, "31/02/2024");
    SaveScreenshot(window, "TfmPromptString");
    QTest::mouseClick(&Button(window, "btOk"), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible()) << "the prompt stays open";
    // The expected warning is built like the prompt's: the translated pattern filled with the
    // refused value and the translated type name followed by the date layout.
    EXPECT_EQ(messages_.warnings,
              std::vector<std::string>{TranslateFormat("La valeur %s doit être %s", "31/02/2024",
                                                       Translate("une date") + " (jj/mm/aaaa)")});
    // 2024 is a leap year, so 29/02/2024 passes the check and Return acts as OK, closing the
    // prompt.
    Retype(edit, "29/02/2024");
    QTest::keyClick(&edit, Qt::Key_Return);
    checked = true;
  });
  // The 'D' letter selects the date check; the accepted value must come back in value and be added
  // to the answers list.
  EXPECT_TRUE(PromptString("Date de livraison", "Livrer à partir du :", 'D', &answers, 10, value));
  EXPECT_TRUE(checked);
  EXPECT_EQ(value, "29/02/2024");
  EXPECT_EQ(answers.ToVector(), std::vector<std::string>{"29/02/2024"});
  // Only the refused date warned; the accepted one adds no message.
  EXPECT_EQ(messages_.warnings.size(), 1u);
}

TEST_F(PromptStringTest, NumbersAreCheckedAndOkNeedsAText) {
  StartSettings();
  std::string value;
  WhenModal("fmPromptString", [this](QWidget& window) {
    QLineEdit& edit = Edit(window, "edValue");
    QPushButton& ok = Button(window, "btOk");
    EXPECT_FALSE(ok.isEnabled()) << "nothing typed";
    // With OK disabled, Return must not close the prompt.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible()) << "Enter does not pass for OK while OK is disabled";
    QTest::keyClicks(&edit, "  ");
    EXPECT_FALSE(ok.isEnabled()) << "spaces are no text";
    edit.clear();
    // The edit is cleared first so the earlier spaces do not precede the typed text.
    QTest::keyClicks(&edit, "12x");
    EXPECT_TRUE(ok.isEnabled());
    QTest::mouseClick(&ok, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(messages_.warnings.size(), 1u);
    EXPECT_EQ(messages_.warnings[0],
              TranslateFormat("La valeur %s doit être %s", "12x", Translate("un nombre")));
    // Backspace drops the "x", leaving "12"; ",5" then gives "12,5", which the 'N' check accepts
    // with a comma as the decimal mark.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, ",5");
    QTest::mouseClick(&ok, Qt::LeftButton);
  });
  // Numeric prompt with no answers list; value starts empty, which is why OK starts disabled.
  EXPECT_TRUE(PromptString("Remise", "Taux :", 'N', nullptr, 0, value));
  EXPECT_EQ(value, "12,5");
}

// The three-argument form of PromptString: no type check, and the edit is limited to 255
// characters.
TEST_F(PromptStringTest, TheSimpleFormKeepsTextsOf255CharactersAndOnlyOkOrCancelClose) {
  StartSettings();
  std::string value = "Etape 1";
  WhenModal("fmPromptString", [](QWidget& window) {
    QLineEdit& edit = Edit(window, "edValue");
    EXPECT_EQ(edit.maxLength(), 255);
    // QWidget::close returns false when the close is refused, so closing the window neither
    // accepts nor cancels.
    EXPECT_FALSE(window.close()) << "closing the window is neither OK nor Cancel";
    EXPECT_TRUE(window.isVisible());
    Retype(edit, "Ventes par ville");
    QTest::mouseClick(&Button(window, "btCancel"), Qt::LeftButton);
  });
  // Cancel returns false and leaves value as it was, despite the text retyped in the window.
  EXPECT_FALSE(PromptString("Renommer", "Nom de l'étape :", value));
  EXPECT_EQ(value, "Etape 1") << "Cancel changes nothing";
  WhenModal("fmPromptString", [](QWidget& window) {
    QLineEdit& edit = Edit(window, "edValue");
    Retype(edit, "Ventes par ville");
    QTest::keyClick(&edit, Qt::Key_Return);
  });
  EXPECT_TRUE(PromptString("Renommer", "Nom de l'étape :", value));
  EXPECT_EQ(value, "Ventes par ville");
}

// --- the login prompt ---

class LoginTest : public DemoTest {
 protected:
  // The last login is forgotten both before and after each test, so a login kept in memory by one
  // test is never offered in the next.
  void SetUp() override {
    DemoTest::SetUp();
    ForgetLastLogin();
    StartSettings();
  }
  void TearDown() override {
    ForgetLastLogin();
    DemoTest::TearDown();
  }
  // Answers the next login prompt: checks what it starts with, types, OK or Cancel.
  void Answer(const std::string& startUser, const std::string& startPassword, const char* user,
              const char* password, bool ok) {
    // Captured by copy because the lambda runs later, when AskLogin opens the window, after Answer
    // has returned.
    WhenModal("fmPassword", [=](QWidget& window) {
      QLineEdit& userEdit = Edit(window, "edUser");
      QLineEdit& passwordEdit = Edit(window, "edPassword");
      EXPECT_EQ(ToStdString(userEdit.text()), startUser);
      EXPECT_EQ(ToStdString(passwordEdit.text()), startPassword);
      // The password edit must mask its text.
      EXPECT_EQ(passwordEdit.echoMode(), QLineEdit::Password) << "never shown";
      Retype(userEdit, ToQString(user));
      Retype(passwordEdit, ToQString(password));
      QTest::mouseClick(&Button(window, ok ? "btOk" : "btCancel"), Qt::LeftButton);
    });
  }
};

TEST_F(LoginTest, TheLastLoginIsOfferedAgainAndNeverWritten) {
  std::string user, password;
  Answer("", "", "jdupont", "s3cr3t-Mot", true);
  // The first prompt starts empty, since SetUp forgot any last login.
  EXPECT_TRUE(AskLogin("Accès à VENTES.MDD", user, password));
  EXPECT_EQ(user, "jdupont");
  EXPECT_EQ(password, "s3cr3t-Mot");

  user.clear();
  password.clear();
  // The second prompt offers the login kept from the first; it is cancelled, and the next prompt
  // must still offer that same login.
  Answer("jdupont", "s3cr3t-Mot", "autre", "faux", false);
  EXPECT_FALSE(AskLogin("Accès à VENTES.MDD", user, password));
  Answer("jdupont", "s3cr3t-Mot", "jdupont", "s3cr3t-Mot", true);
  user.clear();
  password.clear();
  EXPECT_TRUE(AskLogin("Accès à VENTES.MDD", user, password)) << "Cancel kept the last login";

  // Values already in user and password are shown instead of the remembered login; only the
  // password is changed here.
  user = "odbcuser";
  password = "odbcpass";
  Answer("odbcuser", "odbcpass", "odbcuser", "nouveau", true);
  EXPECT_TRUE(AskLogin("Connexion à SORBPG", user, password)) << "the caller's login first";
  EXPECT_EQ(password, "nouveau");

  // Once the global state is destroyed, no regular file under the config folder may contain either
  // password typed in this test.
  DestroyGlobal();
  for (const auto& entry : fs::recursive_directory_iterator(temp_ / "config"))
    if (entry.is_regular_file()) {
      std::string content = ReadBytes(entry.path().string());
      EXPECT_EQ(content.find("s3cr3t-Mot"), std::string::npos) << entry.path();
      EXPECT_EQ(content.find("nouveau"), std::string::npos) << entry.path();
    }
}

TEST_F(LoginTest, TheDataModelAsksThroughTheLoginPrompt) {
  // With the dialog services installed, the data model's login request opens fmPassword, titled
  // with the translated "Accès à %s" and the model's file name.
  InstallDialogServices(*services_);
  bool asked = false;
  WhenModal("fmPassword", [&asked](QWidget& window) {
    asked = true;
    EXPECT_EQ(window.windowTitle(), ToQString(TranslateFormat("Accès à %s", "DEMO.MDD")));
    Retype(Edit(window, "edUser"), "demo");
    Retype(Edit(window, "edPassword"), "demo");
    SaveScreenshot(window, "TfmPassword");
    // Return in the password edit accepts the prompt.
    QTest::keyClick(&Edit(window, "edPassword"), Qt::Key_Return);
  });
  // Loading the demo query opens its data model, which must ask for the login; the user typed then
  // becomes the model's current user.
  TMxQuery& query = LoadQuery(InstallDir() + "/DEMO.MQR", "");
  EXPECT_TRUE(asked);
  ASSERT_NE(query.DataModel(), nullptr);
  ASSERT_NE(query.DataModel()->CurrentUser(), nullptr);
  EXPECT_EQ(query.DataModel()->CurrentUser()->Name(), "demo");
}

}  // namespace
}  // namespace sorbelin::testing
