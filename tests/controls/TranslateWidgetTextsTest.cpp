// A window's texts translated when it is built: one window holding every kind of control
// the translation visits, with the module's translation component in place, as a
// program's window meets it; and the same window where the module has none.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/WindowTexts.h"
#include "localisation/MxLang.h"

namespace sorbelin::testing {
namespace {

// The module's translation component on a dictionary in memory (English only). A key it
// lacks comes back as "?key", so that a text looked up by mistake shows.
class TMemoryDictionary : public TCustomLang {
 public:
  // The component activates itself with English as its language. Its map is the only dictionary,
  // so its keys are the texts that follow the "|" in BuildWindow.
  explicit TMemoryDictionary(std::map<std::string, std::string> english)
      : english_(std::move(english)) {
    SetActive(true);
    SetLanguage("English");
  }
  // Only "English" is a known language, matching the one set in the constructor.
  bool LanguageExists(const std::string& language) override { return language == "English"; }
  bool KeywordExists(const std::string& keyword) override { return english_.count(keyword) > 0; }
  // The lookup key is whatever CurrentKeyword holds when the translation is read; the base class
  // sets it before asking.
  std::string ReadTranslation() override {
    auto found = english_.find(CurrentKeyword());
    return found == english_.end() ? "?" + CurrentKeyword() : found->second;
  }

 private:
  std::map<std::string, std::string> english_;
};

// A hint is looked up whole and split only after translation. For example, "|Ouvrir une
// requête|*Ouvrir" finds "Open a query|*Open", which gives the tooltip "Open a query" and the
// short caption "Open". The last entry maps the key "|" to itself, for the "||" label.
const std::map<std::string, std::string> kEnglish = {
    {"Fenêtre de test", "Test window"},
    {"&Fichier", "&File"},
    {"&Ouvrir...", "&Open..."},
    {"Ouvre une requête", "Opens a query"},
    {"Ouvrir une requête|*Ouvrir", "Open a query|*Open"},
    {"Choisir un fichier", "Choose a file"},
    {"&Enregistrer", "&Save"},
    {"Enregistrer la requête|Enregistre la requête sous son nom", "Save the query|Saves the query"},
    {"E&xécuter", "&Run"},
    {"Exécute les étapes", "Runs the steps"},
    {"Exécuter|Lance l'exécution", "Run|Starts the run"},
    {"Nom :", "Name:"},
    {"&Annuler", "&Cancel"},
    {"Ferme la fenêtre|Ferme sans enregistrer", "Closes the window|Closes without saving"},
    {"Tout", "All"},
    {"Options", "Settings"},
    {"Général", "General"},
    {"Réglages généraux", "General settings"},
    {"Avancé", "Advanced"},
    {"Tableaux", "Tables"},
    {"Tables du modèle", "Tables of the model"},
    {"Croissant", "Ascending"},
    {"Décroissant", "Descending"},
    {"Rechercher", "Search"},
    {"Texte d'état de la recherche", "Search status text"},
    {"Ce que fait la recherche", "What the search does"},
    {"Commentaire", "Comment"},
    {"Remarques", "Notes"},
    {"Étape 1", "Step 1"},
    {"La première étape", "The first step"},
    {"Champ", "Field"},
    {"Clients", "Customers"},
    {"Ville", "City"},
    {"La ville du client", "The customer's city"},
    {"Colonne", "Column"},
    {"Ligne", "Row"},
    {"Cellule", "Cell"},
    {"Astuce de cellule", "Cell tip"},
    {"|", "|"},
};

// Finds a descendant by object name and throws rather than returning null, so that a missing
// control fails its case with the name instead of crashing.
QWidget& Named(QWidget& window, const char* name) {
  auto* found = window.findChild<QWidget*>(QString::fromLatin1(name));
  if (!found) throw std::runtime_error(std::string("no widget ") + name);
  return *found;
}

// Same as Named, for actions, which are QObjects but not widgets, so the widget lookup cannot find
// them.
QAction& NamedAction(QWidget& window, const char* name) {
  auto* found = window.findChild<QAction*>(QString::fromLatin1(name));
  if (!found) throw std::runtime_error(std::string("no action ") + name);
  return *found;
}

// Looks up a control with Named, then checks its class with qobject_cast. A control of another
// class throws "wrong class" instead of yielding a null reference.
template <typename Widget>
Widget& As(QWidget& window, const char* name) {
  auto* widget = qobject_cast<Widget*>(&Named(window, name));
  if (!widget) throw std::runtime_error(std::string("wrong class: ") + name);
  return *widget;
}

// A window as a window's constructor builds it, every text written as in the dictionary.
std::unique_ptr<QMainWindow> BuildWindow() {
  // Each text meant for translation starts with "|". "MS-Word", "SQL" and "Étape 2" are left
  // unmarked to show that they stay as written.
  auto window = std::make_unique<QMainWindow>();
  window->setObjectName("fmTest");
  window->setWindowTitle("|Fenêtre de test");

  QMenu* miFile = window->menuBar()->addMenu("|&Fichier");
  miFile->setObjectName("miFile");
  QAction* miOpen = miFile->addAction("|&Ouvrir...");
  miOpen->setObjectName("miOpen");
  miOpen->setStatusTip("|Ouvre une requête");
  // The "|*" part of this hint is a short caption; the TextCases expect it in the action's
  // iconText.
  miOpen->setToolTip("|Ouvrir une requête|*Ouvrir");
  miOpen->setWhatsThis("|Choisir un fichier");
  QAction* miSave = miFile->addAction("|&Enregistrer");
  miSave->setObjectName("miSave");
  miSave->setToolTip("|Enregistrer la requête|Enregistre la requête sous son nom");
  QAction* miPlain = miFile->addAction("MS-Word");
  miPlain->setObjectName("miPlain");
  // an action no menu shows, which the window owns (a shortcut of its own)
  auto* acRun = new QAction("|E&xécuter", window.get());
  acRun->setObjectName("acRun");
  acRun->setStatusTip("|Exécute les étapes");
  acRun->setToolTip("|Exécuter|Lance l'exécution");
  QToolBar* bar = window->addToolBar("tbMain");
  auto* btRun = new QToolButton(bar);
  btRun->setObjectName("btRun");
  // A tool button with a default action shows the action's icon text, which Qt derives from the
  // text without the "&". The expected caption is therefore "Run", not "&Run".
  btRun->setDefaultAction(acRun);
  bar->addWidget(btRun);

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  // Names the widget and puts it in the layout. It returns the widget so that a call such as the
  // Cancel button's can go on to set a tooltip.
  auto add = [layout](QWidget* widget, const char* name) {
    widget->setObjectName(name);
    layout->addWidget(widget);
    return widget;
  };
  add(new QLabel("|Nom :"), "laName");
  add(new QLabel("MS-Word"), "laPlain");
  // This tooltip is a hint with a status part, so the button's statusTip is expected to come from
  // the hint after translation.
  add(new QPushButton("|&Annuler"), "btCancel")
      ->setToolTip("|Ferme la fenêtre|Ferme sans enregistrer");
  add(new QCheckBox("|Tout"), "cbAll");
  add(new QGroupBox("|Options"), "gbOptions");
  auto* tabs = new QTabWidget;
  tabs->addTab(new QWidget, "|Général");
  tabs->setTabToolTip(0, "|Réglages généraux");
  tabs->addTab(new QWidget, "|Avancé");
  add(tabs, "pcPages");
  auto* toolBox = new QToolBox;
  toolBox->addItem(new QWidget, "|Tableaux");
  toolBox->setItemToolTip(0, "|Tables du modèle");
  add(toolBox, "tbxParts");
  auto* combo = new QComboBox;
  // Each combo entry carries its own marker, so "SQL" at index 2 stays as written.
  combo->addItems({"|Croissant", "|Décroissant", "SQL"});
  add(combo, "cbOrder");
  auto* search = new QLineEdit;
  search->setPlaceholderText("|Rechercher");
  search->setStatusTip("|Texte d'état de la recherche");
  search->setWhatsThis("|Ce que fait la recherche");
  add(search, "edSearch");
  auto* comment = new QTextEdit;
  comment->setPlaceholderText("|Commentaire");
  add(comment, "meComment");
  auto* notes = new QPlainTextEdit;
  notes->setPlaceholderText("|Remarques");
  add(notes, "meNotes");
  auto* list = new QListWidget;
  list->addItem("|Étape 1");
  list->item(0)->setToolTip("|La première étape");
  list->addItem("Étape 2");
  add(list, "lbSteps");
  auto* tree = new QTreeWidget;
  tree->setHeaderLabels({"|Champ"});
  auto* customers = new QTreeWidgetItem(tree, QStringList{"|Clients"});
  auto* city = new QTreeWidgetItem(customers, QStringList{"|Ville"});
  city->setToolTip(0, "|La ville du client");
  add(tree, "tvFields");
  auto* table = new QTableWidget(1, 1);
  table->setHorizontalHeaderItem(0, new QTableWidgetItem("|Colonne"));
  table->setVerticalHeaderItem(0, new QTableWidgetItem("|Ligne"));
  auto* cell = new QTableWidgetItem("|Cellule");
  cell->setToolTip("|Astuce de cellule");
  table->setItem(0, 0, cell);
  add(table, "grCells");
  // The label "||" asks for the key "|", whose translation is "|" again. After the first pass this
  // text still starts with the marker, which is why the second pass skips it.
  add(new QLabel("||"), "laMarker");
  window->setCentralWidget(central);
  return window;
}

// One text read from the built window. text reads it back through the lookups above; english is
// the text expected with TMemoryDictionary in place, plain the text expected with no component.
struct TextCase {
  const char* what;
  std::function<QString(QMainWindow&)> text;
  QString english;  // with the module's component
  QString plain;    // without one: the marker removed
};

// Each call builds fresh lambdas that look the controls up by name, so one list works on any
// window BuildWindow returns.
std::vector<TextCase> TextCases() {
  // Makes a reader for a label by name, since three cases only differ in the label they read.
  auto label = [](const char* name) {
    return [name](QMainWindow& w) { return As<QLabel>(w, name).text(); };
  };
  return {
      {"window title", [](QMainWindow& w) { return w.windowTitle(); }, "Test window",
       "Fenêtre de test"},
      {"menu title", [](QMainWindow& w) { return As<QMenu>(w, "miFile").title(); }, "&File",
       "&Fichier"},
      {"menu item", [](QMainWindow& w) { return NamedAction(w, "miOpen").text(); }, "&Open...",
       "&Ouvrir..."},
      {"item status text of its own",
       [](QMainWindow& w) { return NamedAction(w, "miOpen").statusTip(); }, "Opens a query",
       "Ouvre une requête"},
      {"item tooltip before a short caption",
       [](QMainWindow& w) { return NamedAction(w, "miOpen").toolTip(); }, "Open a query",
       "Ouvrir une requête"},
      {"item short caption", [](QMainWindow& w) { return NamedAction(w, "miOpen").iconText(); },
       "Open", "Ouvrir"},
      {"item what's this", [](QMainWindow& w) { return NamedAction(w, "miOpen").whatsThis(); },
       "Choose a file", "Choisir un fichier"},
      {"item tooltip before a status text",
       [](QMainWindow& w) { return NamedAction(w, "miSave").toolTip(); }, "Save the query",
       "Enregistrer la requête"},
      {"item status text from its hint",
       [](QMainWindow& w) { return NamedAction(w, "miSave").statusTip(); }, "Saves the query",
       "Enregistre la requête sous son nom"},
      {"unmarked item", [](QMainWindow& w) { return NamedAction(w, "miPlain").text(); }, "MS-Word",
       "MS-Word"},
      {"action of the window", [](QMainWindow& w) { return NamedAction(w, "acRun").text(); },
       "&Run", "E&xécuter"},
      {"its status text wins over its hint's",
       [](QMainWindow& w) { return NamedAction(w, "acRun").statusTip(); }, "Runs the steps",
       "Exécute les étapes"},
      {"tool button showing the action's caption",
       [](QMainWindow& w) { return As<QToolButton>(w, "btRun").text(); }, "Run", "Exécuter"},
      {"label", label("laName"), "Name:", "Nom :"},
      {"unmarked label", label("laPlain"), "MS-Word", "MS-Word"},
      {"the key \"|\"", label("laMarker"), "|", "|"},
      {"button", [](QMainWindow& w) { return As<QPushButton>(w, "btCancel").text(); }, "&Cancel",
       "&Annuler"},
      {"button tooltip", [](QMainWindow& w) { return Named(w, "btCancel").toolTip(); },
       "Closes the window", "Ferme la fenêtre"},
      {"button status text from its hint",
       [](QMainWindow& w) { return Named(w, "btCancel").statusTip(); }, "Closes without saving",
       "Ferme sans enregistrer"},
      {"check box", [](QMainWindow& w) { return As<QCheckBox>(w, "cbAll").text(); }, "All", "Tout"},
      {"group box", [](QMainWindow& w) { return As<QGroupBox>(w, "gbOptions").title(); },
       "Settings", "Options"},
      {"tab", [](QMainWindow& w) { return As<QTabWidget>(w, "pcPages").tabText(0); }, "General",
       "Général"},
      {"tab tooltip", [](QMainWindow& w) { return As<QTabWidget>(w, "pcPages").tabToolTip(0); },
       "General settings", "Réglages généraux"},
      {"second tab", [](QMainWindow& w) { return As<QTabWidget>(w, "pcPages").tabText(1); },
       "Advanced", "Avancé"},
      {"tool box page", [](QMainWindow& w) { return As<QToolBox>(w, "tbxParts").itemText(0); },
       "Tables", "Tableaux"},
      {"tool box tooltip",
       [](QMainWindow& w) { return As<QToolBox>(w, "tbxParts").itemToolTip(0); },
       "Tables of the model", "Tables du modèle"},
      {"combo entry", [](QMainWindow& w) { return As<QComboBox>(w, "cbOrder").itemText(1); },
       "Descending", "Décroissant"},
      {"unmarked combo entry",
       [](QMainWindow& w) { return As<QComboBox>(w, "cbOrder").itemText(2); }, "SQL", "SQL"},
      {"line placeholder",
       [](QMainWindow& w) { return As<QLineEdit>(w, "edSearch").placeholderText(); }, "Search",
       "Rechercher"},
      {"widget status text", [](QMainWindow& w) { return Named(w, "edSearch").statusTip(); },
       "Search status text", "Texte d'état de la recherche"},
      {"widget what's this", [](QMainWindow& w) { return Named(w, "edSearch").whatsThis(); },
       "What the search does", "Ce que fait la recherche"},
      {"text placeholder",
       [](QMainWindow& w) { return As<QTextEdit>(w, "meComment").placeholderText(); }, "Comment",
       "Commentaire"},
      {"plain text placeholder",
       [](QMainWindow& w) { return As<QPlainTextEdit>(w, "meNotes").placeholderText(); }, "Notes",
       "Remarques"},
      {"list entry", [](QMainWindow& w) { return As<QListWidget>(w, "lbSteps").item(0)->text(); },
       "Step 1", "Étape 1"},
      {"list tooltip",
       [](QMainWindow& w) { return As<QListWidget>(w, "lbSteps").item(0)->toolTip(); },
       "The first step", "La première étape"},
      {"unmarked list entry",
       [](QMainWindow& w) { return As<QListWidget>(w, "lbSteps").item(1)->text(); }, "Étape 2",
       "Étape 2"},
      {"tree header",
       [](QMainWindow& w) { return As<QTreeWidget>(w, "tvFields").headerItem()->text(0); }, "Field",
       "Champ"},
      {"tree node",
       [](QMainWindow& w) { return As<QTreeWidget>(w, "tvFields").topLevelItem(0)->text(0); },
       "Customers", "Clients"},
      {"tree child",
       [](QMainWindow& w) {
         return As<QTreeWidget>(w, "tvFields").topLevelItem(0)->child(0)->text(0);
       },
       "City", "Ville"},
      {"tree child tooltip",
       [](QMainWindow& w) {
         return As<QTreeWidget>(w, "tvFields").topLevelItem(0)->child(0)->toolTip(0);
       },
       "The customer's city", "La ville du client"},
      {"table column header",
       [](QMainWindow& w) {
         return As<QTableWidget>(w, "grCells").horizontalHeaderItem(0)->text();
       },
       "Column", "Colonne"},
      {"table row header",
       [](QMainWindow& w) { return As<QTableWidget>(w, "grCells").verticalHeaderItem(0)->text(); },
       "Row", "Ligne"},
      {"table cell",
       [](QMainWindow& w) { return As<QTableWidget>(w, "grCells").item(0, 0)->text(); }, "Cell",
       "Cellule"},
      {"table cell tooltip",
       [](QMainWindow& w) { return As<QTableWidget>(w, "grCells").item(0, 0)->toolTip(); },
       "Cell tip", "Astuce de cellule"},
  };
}

// The dictionary lives for the whole test, and TranslateWidgetTexts runs after the window is fully
// built, as a window constructor would call it.
TEST(TranslateWidgetTexts, EveryKindOfControlTakesTheDictionarysText) {
  TMemoryDictionary dictionary(kEnglish);
  std::unique_ptr<QMainWindow> window = BuildWindow();
  TranslateWidgetTexts(*window);
  for (const TextCase& test : TextCases())
    EXPECT_EQ(test.text(*window).toStdString(), test.english.toStdString()) << test.what;

  // translated texts are no longer marked: a second pass changes none, but the one whose
  // translation is the marker itself
  TranslateWidgetTexts(*window);
  for (const TextCase& test : TextCases()) {
    // Only the "|" label has an English text starting with "|". A second pass would see it as
    // marked again, so it is left out.
    if (test.english.startsWith('|')) continue;
    EXPECT_EQ(test.text(*window).toStdString(), test.english.toStdString())
        << test.what << ", translated twice";
  }
}

TEST(TranslateWidgetTexts, WithoutTheModulesComponentTheMarkerIsRemoved) {
  // Requires that the dictionary of the previous test is no longer the module's component, since
  // the plain column assumes there is none.
  ASSERT_EQ(TCustomLang::ModuleInstance(), nullptr);
  std::unique_ptr<QMainWindow> window = BuildWindow();
  TranslateWidgetTexts(*window);
  for (const TextCase& test : TextCases())
    EXPECT_EQ(test.text(*window).toStdString(), test.plain.toStdString()) << test.what;
}

// The expected parts show how SplitHint reads a hint. Everything before the first "|" is the
// tooltip. What follows is the status tip, or the short caption when it starts with "*". An empty
// part stays empty. Only the first "|" splits, so "A|B|C" gives "A" and "B|C".
TEST(TranslateWidgetTexts, HintsSplitIntoTheirParts) {
  struct Case {
    QString hint, toolTip, statusTip, shortCaption;
  };
  const Case cases[] = {
      {"Ouvrir", "Ouvrir", "", ""},
      {"Ouvrir|Ouvre une requête", "Ouvrir", "Ouvre une requête", ""},
      {"Ouvrir|*Ouvr.", "Ouvrir", "", "Ouvr."},
      {"|Sans bulle", "", "Sans bulle", ""},
      {"Ouvrir|", "Ouvrir", "", ""},
      {"A|B|C", "A", "B|C", ""},
  };
  for (const Case& test : cases) {
    THint hint = SplitHint(test.hint);
    EXPECT_EQ(hint.ToolTip, test.toolTip) << test.hint.toStdString();
    EXPECT_EQ(hint.StatusTip, test.statusTip) << test.hint.toStdString();
    EXPECT_EQ(hint.ShortCaption, test.shortCaption) << test.hint.toStdString();
  }
}

}  // namespace
}  // namespace sorbelin::testing
