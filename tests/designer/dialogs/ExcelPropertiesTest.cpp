// The Excel destination's properties window, opened as the programs open it: the library
// QD32MSOF asked to Edit its properties, the window coming through the services the
// window start installs.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "designer/dialogs/DialogServices.h"
#include "designer/dialogs/ExcelProperties.h"
#include "destinations/MxDest.h"
#include "framework/MxPaths.h"
#include "framework/MxPublish.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"
#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {
namespace {

// A click on the box itself: the check box spans the window, its text does not.
void ClickBox(QCheckBox& box) {
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
}

class ExcelPropertiesTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    SetProgramDir(SORBELIN_TEST_INSTALL_DIR);
    driver_.reset(ResolveDestDriver("QD32MSOF", "Excel"));
    ASSERT_NE(driver_, nullptr);
    properties_.reset(driver_->CreateProperties());
    InstallDialogServices(*services_);
  }
  void TearDown() override {
    if (driver_ && properties_) driver_->FreeProperties(properties_.release());
    driver_.reset();
    SettingsTest::TearDown();
  }

  const TPropInfo& Property(const char* name) const {
    return *properties_->ClassType().FindProperty(name);
  }
  std::string DataTab() const { return Property("DataTab").GetText(*properties_); }
  bool FieldNames() const { return Property("FieldNames").GetOrdinal(*properties_) != 0; }
  std::vector<std::string> MacroLines() const {
    auto* lines = dynamic_cast<TStrings*>(Property("MacroLines").GetObject(*properties_));
    std::vector<std::string> texts;
    for (int i = 0; lines && i < lines->Count(); ++i) texts.push_back(lines->Strings(i));
    return texts;
  }
  void Edit() { driver_->Edit(properties_.get(), "/tmp/out.XLSX", nullptr); }

  std::unique_ptr<TIMxDestDriver> driver_;
  std::unique_ptr<TIMxDestProperties> properties_;
};

TEST_F(ExcelPropertiesTest, OkStoresTheSheetTheFieldNamesAndTheMacrosWithoutBlankLines) {
  bool seen = false;
  WhenModal("fmExcelDestProp", [&](QWidget& window) {
    seen = true;
    EXPECT_EQ(Control<QLineEdit>(window, "edDataTab").text(), "Feuil1");
    EXPECT_TRUE(Control<QCheckBox>(window, "chkFieldNames").isChecked());
    EXPECT_TRUE(Control<QPlainTextEdit>(window, "mmMacroLines").toPlainText().isEmpty());
    // The window says the macros are only kept.
    EXPECT_TRUE(Control<QLabel>(window, "laMacroNote").text().contains("tableur"));
    Retype(Control<QLineEdit>(window, "edDataTab"), "Données été");
    ClickBox(Control<QCheckBox>(window, "chkFieldNames"));
    Control<QPlainTextEdit>(window, "mmMacroLines")
        .setPlainText("[RUN(\"Mise.en.forme\")]\n\n   \n[SAVE()]\n");
    SaveScreenshot(window, "TfmExcelDestProp");
    QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
  });
  Edit();
  EXPECT_TRUE(seen);
  EXPECT_EQ(DataTab(), "Données été");
  EXPECT_FALSE(FieldNames());
  EXPECT_EQ(MacroLines(), (std::vector<std::string>{"[RUN(\"Mise.en.forme\")]", "[SAVE()]"}));
  EXPECT_TRUE(messages_.warnings.empty());

  // Opened again, the window shows what was stored.
  WhenModal("fmExcelDestProp", [&](QWidget& window) {
    EXPECT_EQ(Control<QLineEdit>(window, "edDataTab").text(), "Données été");
    EXPECT_FALSE(Control<QCheckBox>(window, "chkFieldNames").isChecked());
    EXPECT_EQ(Control<QPlainTextEdit>(window, "mmMacroLines").toPlainText(),
              "[RUN(\"Mise.en.forme\")]\n[SAVE()]");
    QTest::mouseClick(&Control<QPushButton>(window, "btCancel"), Qt::LeftButton);
  });
  Edit();
}

TEST_F(ExcelPropertiesTest, CancelChangesNothing) {
  WhenModal("fmExcelDestProp", [&](QWidget& window) {
    Retype(Control<QLineEdit>(window, "edDataTab"), "Autre");
    ClickBox(Control<QCheckBox>(window, "chkFieldNames"));
    Control<QPlainTextEdit>(window, "mmMacroLines").setPlainText("[SAVE()]");
    QTest::mouseClick(&Control<QPushButton>(window, "btCancel"), Qt::LeftButton);
  });
  Edit();
  EXPECT_EQ(DataTab(), "Feuil1");
  EXPECT_TRUE(FieldNames());
  EXPECT_TRUE(MacroLines().empty());
}

// A name no workbook can give a sheet is refused before it reaches the query, with the
// reason, and the box keeps the focus; an empty name is allowed (the first sheet).
TEST_F(ExcelPropertiesTest, ASheetNameAWorkbookCannotHoldIsRefused) {
  const std::string thirtyOne(31, 'x');
  std::string accents;
  for (int i = 0; i < 31; ++i) accents += "é";  // 31 characters in 62 bytes
  struct Case {
    std::string Name;
    bool Refused;
  };
  const std::vector<Case> cases = {
      {"Ventes", false},       {"", false},           {thirtyOne, false}, {accents, false},
      {thirtyOne + "x", true}, {accents + "é", true}, {"Q1/Q2", true},    {"[Données]", true},
      {"Total*", true},        {"Quoi?", true},       {"a:b", true},      {"a\\b", true},
      {"'Cité", true},         {"Cité'", true},       {"L'été", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!SheetNameProblem(c.Name).empty(), c.Refused) << c.Name;
  }

  WhenModal("fmExcelDestProp", [&](QWidget& window) {
    auto& edDataTab = Control<QLineEdit>(window, "edDataTab");
    auto& ok = Control<QPushButton>(window, "btOk");
    Retype(edDataTab, "Q1/Q2");
    QTest::mouseClick(&ok, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(messages_.warnings.size(), 1u);
    EXPECT_NE(messages_.warnings[0].find("Q1/Q2"), std::string::npos) << messages_.warnings[0];
    EXPECT_EQ(window.focusWidget(), &edDataTab);
    Retype(edDataTab, "Q1-Q2");
    QTest::mouseClick(&ok, Qt::LeftButton);
  });
  Edit();
  EXPECT_EQ(DataTab(), "Q1-Q2");
}

// A program without windows (a batch run, the automation library) has no window to show.
TEST_F(ExcelPropertiesTest, WithoutWindowsEditSaysSoAndChangesNothing) {
  services_->DestinationWindows.clear();
  Edit();
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_EQ(messages_.warnings[0],
            TranslateFormat(
                "La fenêtre des propriétés de la destination %s demande un programme avec fenêtres",
                "Excel"));
  EXPECT_EQ(DataTab(), "Feuil1");
}

}  // namespace
}  // namespace sorbelin::testing
