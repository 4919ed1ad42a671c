// The directory chooser: choosing a folder, typing one that does not exist and being
// asked before it is created (No keeps the chooser open), and the choices it refuses.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "controls/WindowTexts.h"
#include "designer/dialogs/SelectDirectory.h"
#include "framework/MxTranslate.h"
#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Each test starts from temp_/work, which holds one existing subdirectory, Existant; the tests
// that type Nouveau rely on that name being absent.
class SelectDirectoryTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    StartSettings();
    fs::create_directories(temp_ / "work/Existant");
  }
  // Finds the file-name edit by its object name. It uses EXPECT rather than ASSERT because gtest's
  // ASSERT macros can only be used in functions returning void, and this one returns a reference.
  static QLineEdit& NameEdit(QWidget& chooser) {
    auto* edit = chooser.findChild<QLineEdit*>("fileNameEdit");
    EXPECT_NE(edit, nullptr);
    return *edit;
  }
};

// The chooser must open in the directory passed in, with the translated title and a buddy on each
// of the three labels. Typing Existant, which already exists, then chooses it with no question and
// no creation.
TEST_F(SelectDirectoryTest, AnExistingDirectoryIsAnsweredAsChosen) {
  std::string directory = temp_ / "work";
  WhenModal("dlgSelectDirectory", [this](QWidget& chooser) {
    EXPECT_EQ(chooser.windowTitle(), ToQString(Translate("Sélection du répertoire")));
    // A label's "&" letter only moves the focus when the label has a buddy, so each of the three
    // must have one.
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
      auto* label = chooser.findChild<QLabel*>(name);
      ASSERT_NE(label, nullptr) << name;
      EXPECT_NE(label->buddy(), nullptr) << name << ": its \"&\" letter reaches a control";
    }
    // The modal window is a QFileDialog, and its starting folder must be the one held in directory
    // on entry.
    EXPECT_EQ(ToStdString(static_cast<QFileDialog&>(chooser).directory().absolutePath()),
              temp_ / "work");
    EnterFileName(chooser, "Existant");
  });
  EXPECT_TRUE(SelectDirectory(directory, sdAllowCreate));
  EXPECT_EQ(directory, temp_ / "work/Existant") << "the case is kept";
}

// With sdPrompt, a missing folder brings exactly one question. No creates nothing and leaves the
// chooser up, and Escape then makes SelectDirectory return false.
TEST_F(SelectDirectoryTest, NoToTheQuestionKeepsTheChooserOpen) {
  std::string directory = temp_ / "work";
  int questions = 0;
  WhenModal("dlgSelectDirectory", [this, &questions](QWidget& chooser) {
    // The question handler is registered inside the chooser's callback, before EnterFileName makes
    // the question appear. The questions count proves it came exactly once.
    WhenModal("mbCreateDirectory", [&questions](QWidget& question) {
      ++questions;
      ClickMessageButton(question, QMessageBox::No);
    });
    EnterFileName(chooser, "Nouveau");
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(chooser.isVisible()) << "No keeps the chooser open";
    EXPECT_FALSE(fs::exists(temp_ / "work/Nouveau"));
    // Closing the chooser with Escape is what lets SelectDirectory return, here as a cancel.
    QTest::keyClick(&chooser, Qt::Key_Escape);
  });
  EXPECT_FALSE(SelectDirectory(directory, sdAllowCreate | sdPerformCreate | sdPrompt));
  EXPECT_EQ(directory, temp_ / "work") << "cancelled: unchanged";
}

// Without sdPrompt, sdPerformCreate makes a missing path two levels deep at once, Nouveau and
// Nouveau/Sous, and directory receives it.
TEST_F(SelectDirectoryTest, WithoutTheQuestionAMissingDirectoryIsCreatedAtOnce) {
  std::string directory = temp_ / "work";
  WhenModal("dlgSelectDirectory", [](QWidget& chooser) { EnterFileName(chooser, "Nouveau/Sous"); });
  EXPECT_TRUE(SelectDirectory(directory, sdAllowCreate | sdPerformCreate));
  EXPECT_EQ(directory, temp_ / "work/Nouveau/Sous");
  EXPECT_TRUE(fs::is_directory(directory));
}

// With sdAllowCreate but without sdPerformCreate, a missing name is refused with a message that
// names it. Nothing is created, the chooser stays open, and a second entry of an existing folder
// is then accepted.
TEST_F(SelectDirectoryTest, WithoutCreationATypedDirectoryMustExist) {
  std::string directory = temp_ / "work";
  bool refused = false;
  WhenModal("dlgSelectDirectory", [this, &refused](QWidget& chooser) {
    // WhenMessageBox catches whichever message box appears, not one chosen by its object name.
    WhenMessageBox([&refused](QWidget& warning) {
      refused = true;
      EXPECT_TRUE(static_cast<QMessageBox&>(warning).text().contains("Nouveau"));
      ClickMessageButton(warning, QMessageBox::Ok);
    });
    EnterFileName(chooser, "Nouveau");
    EXPECT_TRUE(refused) << "a directory that does not exist is refused with a message";
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_FALSE(fs::exists(temp_ / "work/Nouveau"));
    EnterFileName(chooser, "Existant");
  });
  EXPECT_TRUE(SelectDirectory(directory, sdAllowCreate));
  EXPECT_EQ(directory, temp_ / "work/Existant");
}

// With no flags the name cannot be typed. A start folder that was never created, temp_/gone, makes
// the chooser open in the process's current directory.
TEST_F(SelectDirectoryTest, WithoutTypingTheNameIsReadOnlyAndAMissingStartGivesTheCurrentOne) {
  std::string directory = temp_ / "gone";
  WhenModal("dlgSelectDirectory", [](QWidget& chooser) {
    EXPECT_TRUE(NameEdit(chooser).isReadOnly());
    EXPECT_EQ(static_cast<QFileDialog&>(chooser).directory().absolutePath(), QDir::currentPath());
    QTest::keyClick(&chooser, Qt::Key_Escape);
  });
  EXPECT_FALSE(SelectDirectory(directory, 0));
}

}  // namespace
}  // namespace sorbelin::testing
