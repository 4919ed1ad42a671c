// Window texts: the "|" marker asks the module's translation component for the
// dictionary's text, other texts stay as written; a window's texts are translated once,
// when it is built.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

#include "controls/WindowTexts.h"
#include "localisation/MxLang.h"
#include "tests/controls/DialogTestSupport.h"
#include "tests/controls/MemoryLang.h"

namespace sorbelin::testing {
namespace {

TEST(WindowTexts, MarkedTextsAreLookedUpAndOthersStay) {
  // Unmarked texts have translations here too, to show that they are not looked up.
  TMemoryLang lang({{"Annuler", "Cancel"},
                    {"|", "Bar"},
                    {"MS-Word", "(translated)"},
                    {"Répertoire des &modèles :", "Data &Model Directory:"}});
  // The checks below rely on the memory dictionary being the module's component.
  ASSERT_EQ(TCustomLang::ModuleInstance(), &lang);
  EXPECT_EQ(WindowText("|Annuler"), "Cancel");
  EXPECT_EQ(WindowText("Annuler"), "Annuler") << "unmarked: as written";
  EXPECT_EQ(WindowText("MS-Word"), "MS-Word");
  // The first "|" is the marker and the rest, "|", is the key, which the dictionary maps to "Bar".
  EXPECT_EQ(WindowText("||"), "Bar") << "\"||\" looks up the key \"|\"";
  // The marker alone leaves an empty key, and the result is an empty text, not a lookup.
  EXPECT_EQ(WindowText("|"), "") << "the marker alone is an empty text";
  EXPECT_EQ(WindowText(""), "");
  EXPECT_EQ(WindowText("|Répertoire des &modèles :"), "Data &Model Directory:")
      << "UTF-8 keys, the mnemonic kept";
  EXPECT_EQ(WindowText("|Inconnu"), "Inconnu") << "a key the dictionary lacks: as written";
  // TranslatedWindowText is the QString form of WindowText and gives the same result.
  EXPECT_EQ(TranslatedWindowText(QStringLiteral("|Annuler")), "Cancel");
}

TEST(WindowTexts, WithoutAComponentTheMarkerIsOnlyRemoved) {
  ASSERT_EQ(TCustomLang::ModuleInstance(), nullptr);
  EXPECT_EQ(WindowText("|Annuler"), "Annuler");
  // With no component only the first "|" goes: "||" keeps one bar, and "|" becomes empty.
  EXPECT_EQ(WindowText("||"), "|");
  EXPECT_EQ(WindowText("|"), "");
  EXPECT_EQ(WindowText("MS-Word"), "MS-Word");
}

// "|Conseil" translates to "Tip|Shown in the status line", and the translation is then split as a
// hint. The tooltip takes "Tip" and the status tip takes the rest. Combo entries are handled one
// by one, so the unmarked "Aide" at index 1 stays.
TEST(WindowTexts, AWindowIsTranslatedOnceWithItsHints) {
  TMemoryLang lang({{"Options", "Settings"},
                    {"Annuler", "Cancel"},
                    {"Aide", "Help"},
                    {"Langue", "Language"},
                    {"Conseil", "Tip|Shown in the status line"}});
  QWidget window;
  window.setWindowTitle("|Options");
  auto* label = new QLabel("|Langue", &window);
  auto* cancel = new QPushButton("|Annuler", &window);
  cancel->setToolTip("|Conseil");
  auto* plain = new QPushButton("Annuler", &window);
  auto* choices = new QComboBox(&window);
  choices->addItems({"|Aide", "Aide", "|Annuler"});
  auto* layout = new QVBoxLayout(&window);
  for (QWidget* widget : std::initializer_list<QWidget*>{label, cancel, plain, choices})
    layout->addWidget(widget);

  TranslateWidgetTexts(window);
  EXPECT_EQ(window.windowTitle(), "Settings");
  EXPECT_EQ(label->text(), "Language");
  EXPECT_EQ(cancel->text(), "Cancel");
  EXPECT_EQ(cancel->toolTip(), "Tip");
  EXPECT_EQ(cancel->statusTip(), "Shown in the status line") << "the hint's second part";
  EXPECT_EQ(plain->text(), "Annuler");
  EXPECT_EQ(choices->itemText(0), "Help");
  EXPECT_EQ(choices->itemText(1), "Aide");
  EXPECT_EQ(choices->itemText(2), "Cancel");
}

// The accented letters, the em dash and "Ž" take two or three bytes each in UTF-8 but one UTF-16
// unit in QString. So the size counts characters: 10 + 1 + 3 + 1 + 7 + 1 + 1 + 1 + 1 = 26.
TEST(WindowTexts, Utf8TextsCrossToQtAndBack) {
  std::string text = "Répertoire des modèles — Ž";
  EXPECT_EQ(ToStdString(ToQString(text)), text);
  EXPECT_EQ(ToQString(text).size(), 26);
}

}  // namespace
}  // namespace sorbelin::testing
