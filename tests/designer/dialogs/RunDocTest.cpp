// The document opener: an existing document goes to the desktop's program; a missing one
// shows "File Missing", from which the user finds it, downloads it or gives up; the
// manual then tells about the PDF reader when nothing was opened.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/WindowTexts.h"
#include "designer/dialogs/RunDoc.h"
#include "framework/MxTranslate.h"
#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Address pattern whose %s becomes the document's file name, as the link's tooltip shows.
constexpr const char* kAddress = "https://docs.example.org/manuels/%s";

class RunDocTest : public SettingsTest {
 protected:
  // Creates the help folder but not the manual; each test writes the file only when it needs the
  // document to exist.
  void SetUp() override {
    SettingsTest::SetUp();
    StartSettings();
    fs::create_directories(temp_ / "help");
    manual_ = temp_ / "help/ManuelFr.pdf";
  }
  static QPushButton& Button(QWidget& window, const char* name) {
    auto* button = window.findChild<QPushButton*>(name);
    EXPECT_NE(button, nullptr) << name;
    return *button;
  }
  std::string manual_;
  // Records what is handed to the desktop to open; each test reads it back with Next.
  OpenedDocuments opened_;
};

TEST_F(RunDocTest, AnExistingDocumentIsOpenedWithTheDesktop) {
  WriteBytes(manual_, "%PDF");
  // With true the document is opened and its path returned; with false it is only found.
  EXPECT_EQ(RunDocument(manual_, kAddress, true), manual_);
  EXPECT_EQ(opened_.Next(), manual_);
  // Opening the marker right after shows that Next now returns the marker, so the call with false
  // handed nothing to the desktop.
  EXPECT_EQ(RunDocument(manual_, kAddress, false), manual_) << "found, not opened";
  OpenWithDesktop("marker");
  EXPECT_EQ(opened_.Next(), "marker") << "nothing was opened in between";
}

TEST_F(RunDocTest, TheDesktopFailingToOpenGivesNoResult) {
  WriteBytes(manual_, "%PDF");
  // The open command points to a program that does not exist, so opening fails and RunDocument
  // returns an empty string.
  SetOpenCommand(temp_ / "no-such-opener");
  EXPECT_EQ(RunDocument(manual_, kAddress, true), "");
}

TEST_F(RunDocTest, AMissingDocumentCanBeDownloadedOrFound) {
  // The document the user finds in another folder; the help folder still lacks the manual.
  std::string found = temp_ / "ailleurs/Manuel.pdf";
  fs::create_directories(temp_ / "ailleurs");
  WriteBytes(found, "%PDF");
  bool shown = false;
  WhenModal("fmRunDoc", [&](QWidget& window) {
    shown = true;
    EXPECT_EQ(window.windowTitle(), WindowText("|File Missing"));
    auto* link = window.findChild<QLabel*>("laFile");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(">ManuelFr.pdf</a>")) << link->text().toStdString();
    EXPECT_EQ(link->toolTip(), "https://docs.example.org/manuels/ManuelFr.pdf");
    EXPECT_EQ(ToStdString(window.findChild<QLabel*>("laLocation")->text()), temp_ / "help");
    SaveScreenshot(window, "TfmRunDoc");
    // Download hands the address built from the pattern to the desktop and leaves the window open
    // for another choice.
    QTest::mouseClick(&Button(window, "btDownload"), Qt::LeftButton);
    EXPECT_EQ(opened_.Next(), "https://docs.example.org/manuels/ManuelFr.pdf");
    EXPECT_TRUE(window.isVisible()) << "the window stays after a download";
    // The file dialog's answer is registered before Browse is clicked; it must start in the help
    // folder with the missing file's name typed in.
    WhenModal("dlgFindFile", [&](QWidget& widget) {
      auto& dialog = static_cast<QFileDialog&>(widget);
      EXPECT_EQ(dialog.windowTitle(), WindowText("|Find File"));
      EXPECT_EQ(ToStdString(dialog.directory().absolutePath()), temp_ / "help");
      EXPECT_EQ(dialog.findChild<QLineEdit*>("fileNameEdit")->text(), "ManuelFr.pdf");
      EnterFileName(dialog, ToQString(found));
    });
    QTest::mouseClick(&Button(window, "btBrowse"), Qt::LeftButton);
  });
  // The file found replaces the missing one, is returned and is opened.
  EXPECT_EQ(RunDocument(manual_, kAddress, true), found);
  EXPECT_TRUE(shown);
  EXPECT_EQ(opened_.Next(), found) << "the file found is opened";
}

TEST_F(RunDocTest, CancellingTheMissingManualWindowShowsTheReaderWarning) {
  bool warned = false;
  WhenModal("fmRunDoc", [&](QWidget& window) {
    WhenModal("mbReaderWarning", [&](QWidget& box) {
      warned = true;
      std::string text = ToStdString(static_cast<QMessageBox&>(box).text());
      // The message must begin with the translated sentence (found at position 0) and contain the
      // reader's address between blank lines.
      EXPECT_EQ(text.find(Translate("Sorbelin could not open the PDF document.")), 0u) << text;
      EXPECT_NE(text.find(std::string("\n\n") + kReaderDownloadAddress + "\n\n"), std::string::npos)
          << text;
      EXPECT_NE(text.find(Translate("Do you want to download Adobe Acrobat Reader now ?")),
                std::string::npos);
      SaveScreenshot(box, "ReaderWarning");
      ClickMessageButton(box, QMessageBox::Yes);
    });
    QTest::mouseClick(&Button(window, "btCancel"), Qt::LeftButton);
  });
  // OpenManual returns false because no manual was opened.
  EXPECT_FALSE(OpenManual(manual_, kAddress));
  EXPECT_TRUE(warned);
  EXPECT_EQ(opened_.Next(), kReaderDownloadAddress) << "Yes opens the reader's address";

  WhenModal("fmRunDoc", [](QWidget& window) {
    WhenModal("mbReaderWarning",
              [](QWidget& box) { ClickMessageButton(box, QMessageBox::Cancel); });
    // Escape closes the window as its Cancel button does, which still leads to the reader warning.
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  EXPECT_FALSE(OpenManual(manual_, kAddress));
  OpenWithDesktop("marker");
  EXPECT_EQ(opened_.Next(), "marker") << "Cancel opens nothing";
}

// The manual exists, so no window or warning is registered and it is opened directly.
TEST_F(RunDocTest, AnExistingManualOpensWithoutWarning) {
  WriteBytes(manual_, "%PDF");
  EXPECT_TRUE(OpenManual(manual_, kAddress));
  EXPECT_EQ(opened_.Next(), manual_);
}

}  // namespace
}  // namespace sorbelin::testing
