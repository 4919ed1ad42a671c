// The About box: the version and every plug-in library loaded, with what its exports say.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "controls/WindowTexts.h"
#include "designer/dialogs/About.h"
#include "drivers/MxLoaders.h"
#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {
namespace {

// Fixture for the About box tests. TearDown destroys the libraries loaded during a test before the
// settings fixture tears down, so each test starts with an empty list of loaded libraries.
class AboutTest : public SettingsTest {
 protected:
  void TearDown() override {
    DestroyLoadedLibraries();
    SettingsTest::TearDown();
  }
  // Copies the built test plug-in into the installation directory as name.so, then loads it
  // through a loader given the loaded-libraries list. The loader is not deleted here; TearDown's
  // DestroyLoadedLibraries clears that list.
  TMxDllLoader& LoadTestPlugin(const std::string& name) {
    // copy_file with default options throws when the target exists, so a given name can be loaded
    // only once per test.
    std::filesystem::copy_file(TEST_ABOUT_PLUGIN, InstallDir() + "/" + name + ".so");
    auto* loader = new TMxDestDllLoader(&LoadedLibraries());
    loader->SetName(name);
    loader->Load();
    return *loader;
  }
};

TEST_F(AboutTest, ListsTheVersionAndTheLoadedLibraries) {
  StartSettings();
  {
    // The box is built before any library is loaded and is destroyed at the end of this block, so
    // its drivers memo must be empty.
    TfmAbout empty;
    EXPECT_EQ(empty.findChild<QPlainTextEdit*>("mmDrivers")->toPlainText(), "");
  }
  LoadTestPlugin("QD32TEST");
  // No file is copied for this name, so Load throws. The expected memo text below lists only the
  // test plug-in, so a loader that failed adds nothing to the box.
  auto* failed = new TMxDestDllLoader(&LoadedLibraries());
  failed->SetName("QD32NONE");
  EXPECT_ANY_THROW(failed->Load()) << "stays in the list, not loaded";

  bool shown = false;
  // The handler is registered before ShowAbout opens the box modally; clicking Ok at its end is
  // what lets ShowAbout return.
  WhenModal("fmAbout", [&shown](QWidget& about) {
    shown = true;
    EXPECT_EQ(about.windowTitle(), WindowText("|A propos"));
    EXPECT_EQ(about.findChild<QLabel*>("laVersion")->text(),
              QString("Version ") + SORBELIN_TEST_VERSION);
    auto* libraries = about.findChild<QPlainTextEdit*>("mmDrivers");
    // Each library gives a line with its name and version, a line with its description, and a
    // blank line.
    EXPECT_EQ(libraries->toPlainText(), "Test plug-in v2.4.1\nLibrary of the About box tests\n\n")
        << "the library's own name, version and description";
    EXPECT_TRUE(libraries->isReadOnly());
    EXPECT_TRUE(about.findChild<QLabel*>("laWebSite")->isHidden()) << "no site configured";
    SaveScreenshot(about, "TfmAbout");
    QTest::mouseClick(about.findChild<QPushButton*>("btOk"), Qt::LeftButton);
  });
  ShowAbout();
  EXPECT_TRUE(shown);
}

TEST_F(AboutTest, TheWebSiteOfTheInstallationIsLinked) {
  // The Config section's WebSite key is written before StartSettings so that the settings read it.
  WriteBytes(InstallDir() + "/SORBELIN.INI", "[Config]\r\nWebSite=https://intranet.example/bi\r\n");
  StartSettings();
  TfmAbout about;
  auto* site = about.findChild<QLabel*>("laWebSite");
  EXPECT_FALSE(site->isHidden());
  // The label holds the configured site as an href link, not as plain text.
  EXPECT_TRUE(site->text().contains("href=\"https://intranet.example/bi\""))
      << site->text().toStdString();
}

}  // namespace
}  // namespace sorbelin::testing
