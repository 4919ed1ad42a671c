// The name and type of a parameter: OK needs both, and answers them.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/WindowTexts.h"
#include "designer/dialogs/ParamType.h"
#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {
namespace {

// Fixture that adds nothing to SettingsTest; each test below builds or opens the parameter window
// itself.
class ParamTypeTest : public SettingsTest {};

TEST_F(ParamTypeTest, OkNeedsANameAndAChosenType) {
  // Built with an empty name and -1 cast to TParamType; the test then expects the type list to
  // start with no row chosen.
  TfmParamType dialog("", static_cast<TParamType>(-1));
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), WindowText("|Paramètre"));
  auto& name = Control<QLineEdit>(dialog, "edName");
  auto& type = Control<QComboBox>(dialog, "cbType");
  auto& ok = Control<QPushButton>(dialog, "btOk");
  std::vector<std::string> names;
  // The combo's texts are copied row by row into std::string so the whole order can be checked
  // with a single vector comparison.
  for (int row = 0; row < type.count(); ++row) names.push_back(ToStdString(type.itemText(row)));
  EXPECT_EQ(names, (std::vector<std::string>{"Date Heure", "Chaîne", "Date", "Logique", "Numérique",
                                             "Heure"}));
  EXPECT_EQ(type.currentIndex(), -1) << "no type chosen";
  EXPECT_FALSE(ok.isEnabled());
  TypeText(name, "Remise");
  EXPECT_FALSE(ok.isEnabled()) << "a name without a type";
  // Row 4 is "Numérique" in the order checked above; with a name already typed, OK becomes
  // enabled.
  ChooseLine(type, 4);
  EXPECT_TRUE(ok.isEnabled());
  // Retype replaces the whole text, so the edit holds only spaces; the rule treats that as no name
  // at all.
  Retype(name, "   ");
  EXPECT_FALSE(ok.isEnabled()) << "spaces are no name";
  name.clear();
  EXPECT_FALSE(ok.isEnabled()) << "a type without a name";
  // Return in a line edit would pass to a default button, so this checks that a disabled OK cannot
  // be reached that way and the window stays shown.
  QTest::keyClick(&name, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible()) << "Enter does not pass OK's rule";
}

TEST_F(ParamTypeTest, OkAnswersTheNameAndTheTypeChosen) {
  std::string name = "Ville";
  TParamType type = ptString;
  // WhenModal registers the answer for the window named fmParamType before EditParamType opens it;
  // the lambda runs while that window is open.
  WhenModal("fmParamType", [](QWidget& dialog) {
    auto& edName = Control<QLineEdit>(dialog, "edName");
    auto& cbType = Control<QComboBox>(dialog, "cbType");
    EXPECT_EQ(edName.text(), "Ville");
    EXPECT_EQ(cbType.currentIndex(), 1) << "Chaîne";
    Retype(edName, "Date début");
    ChooseLine(cbType, 2);
    SaveScreenshot(dialog, "TfmParamType");
    QTest::mouseClick(&Control<QPushButton>(dialog, "btOk"), Qt::LeftButton);
  });
  // OK makes EditParamType return true and write the new name and type back through its two
  // reference arguments.
  EXPECT_TRUE(EditParamType(name, type));
  EXPECT_EQ(name, "Date début");
  EXPECT_EQ(type, ptDate);
}

TEST_F(ParamTypeTest, CancelLeavesNameAndType) {
  std::string name = "Ville";
  TParamType type = ptString;
  WhenModal("fmParamType", [](QWidget& dialog) {
    Retype(Control<QLineEdit>(dialog, "edName"), "Autre");
    ChooseLine(Control<QComboBox>(dialog, "cbType"), 4);
    QTest::mouseClick(&Control<QPushButton>(dialog, "btCancel"), Qt::LeftButton);
  });
  // Cancel returns false, and both references keep their starting values although the window's
  // edits changed them.
  EXPECT_FALSE(EditParamType(name, type));
  EXPECT_EQ(name, "Ville");
  EXPECT_EQ(type, ptString);
}

}  // namespace
}  // namespace sorbelin::testing
