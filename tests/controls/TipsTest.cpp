// The tips of the day: paragraphs of the installation's file in the user's language, one
// after the other, and the choice of showing them at start kept in the user settings.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "controls/TfmTips.h"
#include "controls/Tips.h"
#include "controls/WindowTexts.h"
#include "framework/MxIniFile.h"
#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {
namespace {

// Fixture on SettingsTest; its helper writes a tip file under the installation directory, the only
// place where TipsFileName looks in the cases below.
class TipsTest : public SettingsTest {
 protected:
  void InstallTips(const std::string& name, const std::string& bytes) {
    WriteBytes(InstallDir() + "/" + name, bytes);
  }
};

// The first file sets out ReadTips' rules. A line starting with "#" is dropped, even inside a
// paragraph. The lines of one paragraph join with a single space. Blank or whitespace-only lines
// end a paragraph, and several in a row make no empty tip. CRLF and LF endings read alike.
TEST_F(TipsTest, ParagraphsAreTipsAndCommentsAreLeftOut) {
  std::string name = temp_ / "tips.txt";
  WriteBytes(name,
             "# comment\r\n\r\nPremière astuce\r\nsur deux lignes.\r\n  \r\n\r\n"
             "Deuxième astuce.\n# inside: left out\nsuite\n");
  EXPECT_EQ(ReadTips(name), (std::vector<std::string>{"Première astuce sur deux lignes.",
                                                      "Deuxième astuce. suite"}));
  WriteBytes(name, "Astuce \xE9\x63rite en code page 1252.");
  EXPECT_EQ(ReadTips(name), (std::vector<std::string>{"Astuce écrite en code page 1252."}));
  // A file that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ReadTips(temp_ / "missing.txt").empty());
}

// The Lang key of [Options] picks the file: "english" finds TipsEn.txt and "Francais" finds
// TIPSFR.TXT, matched without regard to case on both sides.
TEST_F(TipsTest, TheFileFollowsTheLanguageOfTheUserSettings) {
  InstallTips("TIPSFR.TXT", "Astuce.");
  InstallTips("TipsEn.txt", "Tip.");
  WriteUserSettings("[Options]\r\nLang=english\r\n");
  StartSettings();
  EXPECT_EQ(TipsFileName(), InstallDir() + "/TipsEn.txt");
  // Dropping the global settings lets StartSettings read the rewritten user file again; without it
  // the first language would stay.
  DestroyGlobal();
  WriteUserSettings("[Options]\r\nLang=Francais\r\n");
  StartSettings();
  EXPECT_EQ(TipsFileName(), InstallDir() + "/TIPSFR.TXT") << "found without regard to case";
  EXPECT_EQ(ReadTips(TipsFileName()), (std::vector<std::string>{"Astuce."}));
}

TEST_F(TipsTest, TheInstalledTipsReadInBothLanguages) {
  // Reads the tip files shipped with the program. Both must hold the same number of tips, at least
  // five, and no comment line may reach a French tip.
  std::vector<std::string> french = ReadTips(SORBELIN_TEST_INSTALL_DIR "/TipsFr.txt");
  std::vector<std::string> english = ReadTips(SORBELIN_TEST_INSTALL_DIR "/TipsEn.txt");
  EXPECT_GE(french.size(), 5u);
  EXPECT_EQ(french.size(), english.size()) << "one tip in each language";
  for (const std::string& tip : french) EXPECT_EQ(tip.find('#'), std::string::npos) << tip;
}

TEST_F(TipsTest, NextTipGoesRoundAndTheChoicesAreKept) {
  InstallTips("TipsEn.txt", "One.\n\nTwo.\n\nThree.\n");
  // NextTip counts from zero, so NextTip=1 makes the box open on "Two.".
  WriteUserSettings("[Options]\r\nLang=English\r\nShowTips=1\r\nNextTip=1\r\n");
  StartSettings();
  bool shown = false;
  // WhenModal runs this handler while the fmTips box is open; the OK click at its end closes the
  // box and lets ShowTipsOfTheDay return.
  WhenModal("fmTips", [&shown](QWidget& window) {
    shown = true;
    auto* tip = window.findChild<QLabel*>("laTip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "Two.") << "the showing goes on where the last one stopped";
    EXPECT_EQ(window.windowTitle(), WindowText("|Astuce du jour"));
    auto* dontShow = window.findChild<QCheckBox*>("cbDontShow");
    ASSERT_NE(dontShow, nullptr);
    EXPECT_FALSE(dontShow->isChecked());
    auto* next = window.findChild<QPushButton*>("btNextTip");
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(tip->text(), "Three.");
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(tip->text(), "One.") << "after the last tip comes the first";
    SaveScreenshot(window, "TfmTips");
    QTest::mouseClick(dontShow, Qt::LeftButton);
    // The box shows Two, Three, then wraps to One (index 0). The saved NextTip is then 1, the tip
    // after the last one shown, and the next showing opens on "Two.".
    QTest::mouseClick(window.findChild<QPushButton*>("btOk"), Qt::LeftButton);
  });
  // The second argument is true for the call made at start. The result is true when the box was
  // shown.
  EXPECT_TRUE(ShowTipsOfTheDay(nullptr, true));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(Global().ReadFlag(cfShowTips));
  EXPECT_EQ(Global().IniFile().ReadInteger("Options", "NextTip", -1), 1);

  // With ShowTips cleared, the at-start call returns false without opening the box, so no handler
  // is armed here.
  EXPECT_FALSE(ShowTipsOfTheDay(nullptr, true)) << "not at start once the box is refused";
  WhenModal("fmTips", [](QWidget& window) {
    EXPECT_EQ(window.findChild<QLabel*>("laTip")->text(), "Two.");
    EXPECT_TRUE(window.findChild<QCheckBox*>("cbDontShow")->isChecked());
    QTest::mouseClick(window.findChild<QCheckBox*>("cbDontShow"), Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  // Asked for with false, the box shows whatever ShowTips says. The check box starts ticked,
  // mirroring the cleared flag. Unticking it and leaving with Escape still writes ShowTips back.
  EXPECT_TRUE(ShowTipsOfTheDay(nullptr, false)) << "asked for, it shows";
  EXPECT_TRUE(Global().ReadFlag(cfShowTips)) << "closed with Escape, the choice is kept too";
}

// With no tip file, or with one holding only comments, nothing is shown, whether at start or on
// request.
TEST_F(TipsTest, NothingIsShownWithoutTips) {
  WriteUserSettings("[Options]\r\nShowTips=1\r\n");
  StartSettings();
  EXPECT_FALSE(ShowTipsOfTheDay(nullptr, true));
  InstallTips("TipsFr.txt", "# only comments\n\n");
  EXPECT_FALSE(ShowTipsOfTheDay(nullptr, false));
}

}  // namespace
}  // namespace sorbelin::testing
