// The combo box that remembers its entries in the user settings file: most recent
// first, each once, bounded, under the section and key its owner gives, and read back by
// the next session.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "controls/RememberedEntries.h"
#include "controls/THistoryComboBox.h"
#include "controls/WindowTexts.h"
#include "framework/MxIniFile.h"
#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {
namespace {

// Gives the box's entries as standard strings in display order, so they compare directly with a
// vector literal and a failure prints readable text.
std::vector<std::string> Items(const QComboBox& box) {
  std::vector<std::string> items;
  for (int i = 0; i < box.count(); ++i) items.push_back(ToStdString(box.itemText(i)));
  return items;
}

TEST(RememberedEntries, AddPutsTheTextFirstOnceAndKeepsTheMaximum) {
  TRememberedEntries entries("Recherche", "Texte", 3);
  // Traced with a maximum of 3: Paris gives [Paris], Lyon gives [Lyon, Paris], Paris again gives
  // [Paris, Lyon], the empty text is skipped, Nice gives [Nice, Paris, Lyon], PARIS gives [PARIS,
  // Nice, Paris] (Lyon pushed out), and Lille gives [Lille, PARIS, Nice].
  for (const char* text : {"Paris", "Lyon", "Paris", "", "Nice", "PARIS", "Lille"})
    entries.Add(text);
  EXPECT_EQ(entries.Entries(), (std::vector<std::string>{"Lille", "PARIS", "Nice"}))
      << "the same text moves up; another case is another value; empty texts are not kept";
  // With a maximum of zero, an added text is not kept.
  TRememberedEntries none("Recherche", "Texte", 0);
  none.Add("Paris");
  EXPECT_TRUE(none.Entries().empty());
}

TEST(RememberedEntries, SaveWritesNumberedKeysAndDropsThoseThatNoLongerFit) {
  TempDir temp;
  std::string name = temp / "SORBELIN.INI";
  // Four numbered keys plus an unrelated key in the same section; the last check shows that Save
  // leaves Autre in place.
  WriteBytes(name,
             "[Recherche]\r\nTexte0=a\r\nTexte1=b\r\nTexte2=c\r\nTexte3=d\r\nAutre=garde\r\n");
  TIniFile file(name);
  TRememberedEntries entries("Recherche", "Texte", 10);
  entries.Load(file);
  EXPECT_EQ(entries.Entries(), (std::vector<std::string>{"a", "b", "c", "d"}));

  TRememberedEntries shorter("Recherche", "Texte", 2);
  // With a maximum of 2, Load takes only Texte0 and Texte1.
  shorter.Load(file);
  EXPECT_EQ(shorter.Entries(), (std::vector<std::string>{"a", "b"}));
  // Adding c gives [c, a], and b falls off the end. Save then rewrites Texte0 and Texte1 and
  // removes Texte2 and Texte3, which no longer fit.
  shorter.Add("c");
  shorter.Save(file);
  EXPECT_EQ(ReadBytes(name), "[Recherche]\r\nTexte0=c\r\nTexte1=a\r\nAutre=garde\r\n");
}

class HistoryComboBoxTest : public SettingsTest {};

TEST_F(HistoryComboBoxTest, TextsUsedComeBackInTheNextSessionMostRecentFirst) {
  // The earlier session left one entry. The settings object is started before any box exists, so
  // SetStorage can read the entry back at once.
  WriteUserSettings("[Villes]\r\nDerniere0=Nice\r\n");
  StartSettings();
  {
    QWidget window;
    window.setObjectName("fmCities");
    auto* box = new THistoryComboBox(&window);
    box->setObjectName("cobCity");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    box->SetStorage("Villes", "Derniere", 3);
    EXPECT_EQ(Items(*box), (std::vector<std::string>{"Nice"}));
    window.show();
    // Traced from [Nice] with a maximum of 3: Paris, then Lyon, then Lille pushes Nice out, and
    // Paris moves up again, giving [Paris, Lille, Lyon].
    for (const char* city : {"Paris", "Lyon", "Lille", "Paris"}) {
      box->lineEdit()->clear();
      QTest::keyClicks(box->lineEdit(), city);
      int before = box->count();
      QTest::keyClick(box->lineEdit(), Qt::Key_Return);
      EXPECT_EQ(box->count(), before) << "Enter alone inserts nothing";
      // The text is stored only on this explicit call. Enter in the edit does not store it.
      box->RememberCurrentText();
      EXPECT_EQ(box->currentText().toStdString(), city) << "the edit keeps its text";
    }
    EXPECT_EQ(Items(*box), (std::vector<std::string>{"Paris", "Lille", "Lyon"}));
    box->showPopup();
    SaveScreenshot(window, "THistoryComboBox");
    box->hidePopup();
  }
  // The window and its box are gone before the settings object is destroyed. The file is read only
  // after that.
  DestroyGlobal();
  EXPECT_NE(ReadBytes(UserSettingsFile())
                .find("[Villes]\r\nDerniere0=Paris\r\nDerniere1=Lille\r\nDerniere2=Lyon\r\n"),
            std::string::npos)
      << ReadBytes(UserSettingsFile());

  // A fresh settings object reads the file again, as the next session would.
  StartSettings();
  THistoryComboBox next;
  next.SetStorage("Villes", "Derniere", 3);
  EXPECT_EQ(Items(next), (std::vector<std::string>{"Paris", "Lille", "Lyon"}));
  THistoryComboBox other;
  other.SetStorage("Villes", "Autre", 3);
  EXPECT_EQ(other.count(), 0) << "another key is another list";
}

}  // namespace
}  // namespace sorbelin::testing
