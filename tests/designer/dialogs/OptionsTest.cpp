// The options window: what it shows comes from the user settings file, OK writes it back
// (the recent-list size at once), Cancel writes nothing, and the Office pages come only
// with their destinations.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "controls/WindowTexts.h"
#include "designer/dialogs/Options.h"
#include "framework/MxIniFile.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

class OptionsTest : public DemoTest {
 protected:
  template <typename T>
  static T& Control(QWidget& window, const char* name) {
    auto* control = window.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  static std::vector<std::string> PageNames(QWidget& window) {
    auto& pages = Control<QTabWidget>(window, "pcOptions");
    std::vector<std::string> names;
    for (int i = 0; i < pages.count(); ++i)
      names.push_back(ToStdString(pages.widget(i)->objectName()));
    return names;
  }
};

// Each setting in the file below is picked to test a different case, and the same file is checked
// again after OK to see what was written back.
TEST_F(OptionsTest, TheWindowShowsTheSettingsAndOkWritesThem) {
  // Word Version=2 should show as Word 97 and Excel Lang=1 as English; Word Lang=abc is no number
  // and Excel Version=7 is past the end of its list, so both should fall back to the first line of
  // their combo.
  WriteUserSettings(
      "[Options]\r\nPrivateQueryPath=/srv/requetes\r\nDMPath=/srv/modeles\r\nMRUsize=7\r\n"
      "Lang=English\r\n[MSWord]\r\nVersion=2\r\nLang=abc\r\n[MSExcel]\r\nVersion=7\r\nLang=1\r\n");
  // Settings are started only after the file is written, so these are the values the window reads.
  StartSettings();
  TfmOptions window;
  window.show();
  EXPECT_EQ(window.windowTitle(), WindowText("|Options"));
  EXPECT_EQ(PageNames(window),
            (std::vector<std::string>{"tsGeneral", "tsLanguage", "tsWord", "tsExcel"}));
  EXPECT_EQ(Control<QTabWidget>(window, "pcOptions").currentIndex(), 0) << "general page first";
  EXPECT_EQ(Control<QLineEdit>(window, "edPrivateQueryPath").text(), "/srv/requetes");
  EXPECT_EQ(Control<QLineEdit>(window, "edDMPath").text(), "/srv/modeles");
  EXPECT_EQ(Control<QSpinBox>(window, "edRecentCount").value(), 7);
  EXPECT_EQ(Control<QComboBox>(window, "cobLanguage").currentText(), "English");
  EXPECT_EQ(Control<QComboBox>(window, "cobWordVersion").currentText(), "Word 97");
  EXPECT_EQ(Control<QComboBox>(window, "cobWordLang").currentIndex(), 0) << "unreadable: first";
  EXPECT_EQ(Control<QComboBox>(window, "cobExcelVersion").currentIndex(), 0)
      << "out of the list: first";
  EXPECT_EQ(Control<QComboBox>(window, "cobExcelLang").currentText(), "English");
  SaveScreenshot(window, "TfmOptions");

  // The new paths hold accented letters, which are checked again later as bytes in the saved file.
  Retype(Control<QLineEdit>(window, "edPrivateQueryPath"), "/home/moi/requêtes");
  Retype(Control<QLineEdit>(window, "edDMPath"), "/home/moi/modèles");
  QSpinBox& recent = Control<QSpinBox>(window, "edRecentCount");
  // Ctrl+A selects all of the spin box's text, so typing 12 replaces the 7 instead of adding to
  // it.
  QTest::keyClick(&recent, Qt::Key_A, Qt::ControlModifier);
  TypeText(recent, "12");
  QTabWidget& pages = Control<QTabWidget>(window, "pcOptions");
  ClickTab(pages, 1);
  ASSERT_EQ(pages.currentWidget()->objectName(), "tsLanguage");
  SaveScreenshot(window, "TfmOptions-Language");
  QComboBox& language = Control<QComboBox>(window, "cobLanguage");
  language.setFocus();
  // Key_Up goes from English to the line above it, Francais. ReadOptions should then give Language
  // 0, which matches LanguageIndex("FRANCAIS") == 0.
  QTest::keyClick(&language, Qt::Key_Up);
  EXPECT_EQ(language.currentText(), "Francais");
  ClickTab(pages, 2);
  ASSERT_EQ(pages.currentWidget()->objectName(), "tsWord");
  SaveScreenshot(window, "TfmOptions-Word");
  QComboBox& wordVersion = Control<QComboBox>(window, "cobWordVersion");
  wordVersion.setFocus();
  // Moving up one line from the version read as Version=2 is why Version=1 is expected in the
  // file.
  QTest::keyClick(&wordVersion, Qt::Key_Up);
  ClickTab(pages, 3);
  ASSERT_EQ(pages.currentWidget()->objectName(), "tsExcel");
  SaveScreenshot(window, "TfmOptions-Excel");
  QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());

  // The recent-list size is checked through MRUs before the settings are destroyed, to show it
  // took effect without waiting for the file.
  EXPECT_EQ(MRUs().MaxCount(), 12) << "applied at once";
  TOptionsValues read = ReadOptions();
  EXPECT_EQ(read.PrivateQueryPath, "/home/moi/requêtes");
  EXPECT_EQ(read.DMPath, "/home/moi/modèles");
  EXPECT_EQ(read.Language, 0);
  EXPECT_EQ(read.WordVersion, 1);
  // The file is read only after DestroyGlobal. The expected text shows Excel's out-of-range
  // version written back as 0, its Lang=1 kept, Word's unreadable Lang written as 0, and the
  // accented letters stored as single bytes.
  DestroyGlobal();
  std::string file = ReadBytes(UserSettingsFile());
  EXPECT_EQ(file,
            "[Options]\r\nPrivateQueryPath=/home/moi/requ\xEAtes\r\nDMPath=/home/moi/mod\xE8les\r\n"
            "MRUsize=12\r\nLang=Francais\r\n"
            "[MSWord]\r\nVersion=1\r\nLang=0\r\n[MSExcel]\r\nVersion=0\r\nLang=1\r\n");
}

// The recent-list size and a path are changed and then Cancel is pressed; the file must stay
// identical byte for byte and the size must stay 3.
TEST_F(OptionsTest, CancelWritesNothing) {
  WriteUserSettings("[Options]\r\nMRUsize=3\r\nLang=English\r\n");
  StartSettings();
  std::string before = ReadBytes(UserSettingsFile());
  // The window is modal, so its answer is registered before EditOptions opens it; EditOptions
  // returns only once the handler has closed it.
  WhenModal("fmOptions", [](QWidget& window) {
    Retype(Control<QLineEdit>(window, "edDMPath"), "/ailleurs");
    QSpinBox& recent = Control<QSpinBox>(window, "edRecentCount");
    QTest::keyClick(&recent, Qt::Key_A, Qt::ControlModifier);
    TypeText(recent, "0");
    QTest::mouseClick(&Control<QPushButton>(window, "btCancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(EditOptions());
  EXPECT_EQ(ReadBytes(UserSettingsFile()), before);
  // The 0 typed before Cancel must not reach the live list, which keeps the 3 from the file.
  EXPECT_EQ(MRUs().MaxCount(), 3);
}

TEST_F(OptionsTest, ARecentListSizeOfZeroEmptiesTheRecentLists) {
  // There are two history sections: list 10 with two queries and list 11 with one model.
  WriteUserSettings(
      "[Options]\r\nMRUsize=5\r\n[History_10]\r\n0=/q/a.MQR\r\n1=/q/b.MQR\r\n"
      "[History_11]\r\n0=/m/a.MDD\r\n");
  StartSettings();
  // This checks that the two entries of list 10 were loaded, so their removal later proves
  // something.
  ASSERT_EQ(Global().History(10).Count(), 2);
  WhenModal("fmOptions", [](QWidget& window) {
    QSpinBox& recent = Control<QSpinBox>(window, "edRecentCount");
    QTest::keyClick(&recent, Qt::Key_A, Qt::ControlModifier);
    TypeText(recent, "0");
    QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
  });
  EXPECT_TRUE(EditOptions());
  EXPECT_EQ(Global().History(10).Count(), 0);
  // A size of 0 also empties list 11, even though no menu has shown it yet.
  EXPECT_EQ(Global().History(11).Count(), 0) << "also a list not shown yet";
  EXPECT_FALSE(Global().History(10).MenuEntries().Enabled) << "the menu has nothing to offer";
  DestroyGlobal();
  std::string file = ReadBytes(UserSettingsFile());
  // After saving, the file keeps MRUsize=0 and no longer holds any of the three recent entries.
  EXPECT_NE(file.find("MRUsize=0"), std::string::npos) << file;
  EXPECT_EQ(file.find(".MQR"), std::string::npos) << file;
  EXPECT_EQ(file.find(".MDD"), std::string::npos) << file;
}

TEST_F(OptionsTest, TheOfficePagesComeOnlyWithTheirDestinations) {
  StartSettings();
  // With the destination catalogue empty, there is no Word or Excel destination.
  DestinationCatalogue().Clear();
  {
    // This window lives in its own block, so it is destroyed before the catalogue changes and the
    // second window is built.
    TfmOptions window;
    EXPECT_EQ(PageNames(window), (std::vector<std::string>{"tsGeneral", "tsLanguage"}));
    // When the Word page is left out, its combo is not created at all.
    EXPECT_EQ(window.findChild<QComboBox*>("cobWordVersion"), nullptr);
  }
  // A single destination named Excel brings back only the Excel page, placed after the two fixed
  // pages.
  DestinationCatalogue().Add()->SetName("Excel");
  TfmOptions window;
  EXPECT_EQ(PageNames(window), (std::vector<std::string>{"tsGeneral", "tsLanguage", "tsExcel"}));
  QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
  DestroyGlobal();
  std::string file = ReadBytes(UserSettingsFile());
  // The Word page was never shown and this test wrote no [MSWord] section, yet OK still writes
  // Version=0 and Lang=0 for it.
  EXPECT_NE(file.find("[MSWord]\r\nVersion=0\r\nLang=0\r\n"), std::string::npos)
      << "a page not shown keeps what the settings hold\n"
      << file;
}

TEST_F(OptionsTest, TheLanguageEntryIsFoundWithoutRegardToCase) {
  // The name is matched without regard to case: English is entry 1 and Francais is entry 0.
  EXPECT_EQ(LanguageIndex("english"), 1);
  EXPECT_EQ(LanguageIndex("FRANCAIS"), 0);
  // An unknown name gives 0, while a file with no Lang at all gives 1 (English), so the two cases
  // differ.
  EXPECT_EQ(LanguageIndex("Deutsch"), 0) << "unknown: the first entry";
  WriteUserSettings("[Options]\r\n");
  StartSettings();
  EXPECT_EQ(ReadOptions().Language, 1) << "English when nothing is stored";
}

TEST_F(OptionsTest, BrowsingChoosesOrCreatesTheQueryDirectory) {
  StartSettings();
  // a folder as users have them: a few folders, a query (shown greyed)
  for (const char* folder : {"work/Archives", "work/Ventes 2025"})
    std::filesystem::create_directories(temp_ / folder);
  std::filesystem::copy_file(InstallDir() + "/DEMO.MQR", temp_ / "work/VENTES.MQR");
  TfmOptions window;
  window.show();
  Retype(Control<QLineEdit>(window, "edPrivateQueryPath"), ToQString(temp_ / "work"));
  bool asked = false;
  // The create question is registered inside the chooser's handler because it only appears after a
  // name has been entered in the chooser.
  WhenModal("dlgSelectDirectory", [this, &asked](QWidget& chooser) {
    auto& name = Control<QLineEdit>(chooser, "fileNameEdit");
    EXPECT_FALSE(name.isReadOnly()) << "the options let the directory be typed";
    SaveScreenshot(chooser, "TSelectDirDlg");
    WhenModal("mbCreateDirectory", [&asked](QWidget& question) {
      asked = true;
      SaveScreenshot(question, "TSelectDirDlg-Create");
      ClickMessageButton(question, QMessageBox::Yes);
    });
    // Typing a directory that does not exist leads to the question, which is answered Yes above;
    // the directory is then created and its path is put into the edit field.
    EnterFileName(chooser, ToQString(temp_ / "work/nouvelles"));
  });
  QTest::mouseClick(&Control<QPushButton>(window, "btBrowsePrivateQueryPath"), Qt::LeftButton);
  EXPECT_TRUE(asked) << "a typed directory that does not exist is created after the question";
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "work/nouvelles"));
  EXPECT_EQ(ToStdString(Control<QLineEdit>(window, "edPrivateQueryPath").text()),
            temp_ / "work/nouvelles");
}

}  // namespace
}  // namespace sorbelin::testing
