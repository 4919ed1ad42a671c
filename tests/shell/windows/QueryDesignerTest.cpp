// The query designer window on the demo installation, as a user meets it: the demo query
// and the demo model opened from its menus, the recent-file menus that follow, its title,
// the save question, saving, the step commands and their enabling, a run with its status
// line, and the end of the program with the last window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/GuiThread.h"
#include "controls/LongWork.h"
#include "controls/StatusLine.h"
#include "designer/EntityOutline.h"
#include "designer/QueryDesigner.h"
#include "designer/QueryEditor.h"
#include "designer/StepEditor.h"
#include "framework/MxServices.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "query/MxQuery.h"
#include "shell/AutomationServer.h"
#include "shell/windows/QtMessages.h"
#include "shell/windows/QueryProgram.h"
#include "tests/shell/windows/WindowProgramTestSupport.h"

namespace sorbelin::testing {
namespace {

// Looks a command up by its object name among the widget's children, including nested ones. A
// missing command throws, so the test fails with the name instead of dereferencing null. Tests
// also call it on a QMenu to reach that menu's own action.
QAction& Command(QWidget& window, const char* name) {
  auto* action = window.findChild<QAction*>(name);
  if (!action) throw std::runtime_error(std::string("no command ") + name);
  return *action;
}

// Looks a menu up by object name the same way, and throws with the name when there is none.
QMenu& Menu(QWidget& window, const char* name) {
  auto* menu = window.findChild<QMenu*>(name);
  if (!menu) throw std::runtime_error(std::string("no menu ") + name);
  return *menu;
}

// The paths of a menu's recent-file entries, as the menu shows them when opened.
std::vector<std::string> RecentEntries(QMenu& menu) {
  // Emitting aboutToShow first runs any handler that fills the menu on opening, so the actions
  // read are the ones a user would see. Recent entries are recognised by the "miRecent" name
  // prefix and carry their path in data().
  emit menu.aboutToShow();
  std::vector<std::string> paths;
  for (QAction* action : menu.actions())
    if (action->objectName().startsWith("miRecent"))
      paths.push_back(action->data().toString().toStdString());
  return paths;
}

// Matches on the path in data() only, whatever the action's name. It returns nullptr when nothing
// matches, which the callers check with ASSERT_NE.
QAction* RecentEntry(QMenu& menu, const std::string& path) {
  emit menu.aboutToShow();
  for (QAction* action : menu.actions())
    if (action->data().toString().toStdString() == path) return action;
  return nullptr;
}

// The lines a text view shows, and a step's statement lines.
std::vector<std::string> Lines(const QPlainTextEdit& view) {
  std::vector<std::string> lines;
  // split keeps empty pieces, so "a\n\nb" gives {"a", "", "b"} and a trailing newline adds an
  // empty last line. Both overloads keep such lines, so they compare line by line.
  for (const QString& line : view.toPlainText().split('\n')) lines.push_back(line.toStdString());
  return lines;
}
// Copies the Count() entries in index order, so the result can be compared with the text view's
// lines.
std::vector<std::string> Lines(const TStrings& text) {
  std::vector<std::string> lines;
  for (int i = 0; i < text.Count(); ++i) lines.push_back(text[i]);
  return lines;
}

// What the status line of the window showed each time the work reported, seen on the
// windows' thread right after the message interface wrote it.
struct TStatusShown {
  // Set when the report came from ShowRowsWritten; the text is then whatever that call left on the
  // status line.
  bool rows;  // the rows written, else a status text
  std::string text;
  // Whether the status line's gauge and cancel button were visible at the moment of the report.
  bool gauge, cancel;
};

// Sits in place of the program's message handler. Each report goes to the base handler first, and
// only then is recorded, so each entry shows the status line as the base left it.
class TStatusSpy : public TQtMessageHandler {
 public:
  void ShowStatus(const std::string& text) override {
    TQtMessageHandler::ShowStatus(text);
    Note(false);
  }
  void ShowRowsWritten(long long rows) override {
    TQtMessageHandler::ShowRowsWritten(rows);
    Note(true);
  }
  std::vector<TStatusShown> shown;
  std::function<void()> onNote;

 private:
  // Records nothing when no status line is active. The entry is pushed before onNote runs, so the
  // callback finds it as shown.back().
  void Note(bool rows) {
    TStatusLine* line = TStatusLine::Active();
    if (!line) return;
    shown.push_back({rows, line->Text().toStdString(), line->Gauge()->isVisible(),
                     line->CancelButton()->isVisible()});
    if (onNote) onNote();
  }
};

// The query program started on a copy of the demo installation; the user "demo" logs in,
// the prompt takes the values stored with it (the demo's city: Paris), and the user
// chooses files as the test says.
class QueryDesignerTest : public WindowProgramTest {
 protected:
  // ASSERT_TRUE inside SetUp ends the test at once if the program does not start. The login
  // callback counts every call, refused ones included. When acceptLogin_ is false it returns false
  // without filling the user or password.
  void SetUp() override {
    WindowProgramTest::SetUp();
    ASSERT_TRUE(Start());
    Services().Login = [this](const std::string&, std::string& user, std::string& password) {
      ++logins_;
      if (!acceptLogin_) return false;
      user = "demo";
      password = "demo";
      return true;
    };
    Services().Prompt = StoredValuesPrompt();  // runs answer without the prompt window
  }

  // A designer window of the program whose file dialogs answer what the test chose.
  TfmQueryDesigner* NewDesigner() {
    // The dialogs are lambdas that read the test's members when they are called, not when they are
    // installed. A test may therefore change chosenQuery_, chosenModel_ or chosenSave_ between two
    // commands of the same window.
    TfmQueryDesigner* window = NewQueryDesigner();
    TDesignerDialogs& dialogs = window->Dialogs();
    dialogs.ChooseQueryFile = [this](QWidget&) { return chosenQuery_; };
    dialogs.ChooseDataModelFile = [this](QWidget&) { return chosenModel_; };
    // Counts each save dialog asked for, so tests can tell whether closing reached the dialog at
    // all.
    dialogs.ChooseSaveFile = [this](QWidget&, const std::string&) {
      ++saveDialogs_;
      return chosenSave_;
    };
    return window;
  }

  std::string DemoQuery() const { return Install() + "/DEMO.MQR"; }
  std::string DemoModel() const { return Install() + "/DEMO.MDD"; }

  // The file each replaced dialog answers with; all three start as default-constructed strings.
  std::string chosenQuery_, chosenModel_, chosenSave_;
  int saveDialogs_ = 0;
  bool acceptLogin_ = true;
  int logins_ = 0;
};

TEST_F(QueryDesignerTest, OpensTheDemoQueryFromItsMenu) {
  TfmQueryDesigner* window = NewDesigner();
  EXPECT_EQ(WorkingWindowCount(), 1);
  EXPECT_EQ(window->windowTitle(), "Sorbelin");
  EXPECT_FALSE(Menu(*window, "miQuery").menuAction()->isVisible());
  EXPECT_FALSE(Command(*window, "miRun").isEnabled());
  EXPECT_EQ(Menu(*window, "miFile").title(), "&Fichier") << "texts translated when built";

  {
    // NoneExpected makes the test fail if any modal window appears while both opens run.
    ModalWatch none = ModalWatch::NoneExpected();
    Command(*window, "miOpen").trigger();  // the file dialog cancelled
    EXPECT_EQ(window->Query(), nullptr);
    chosenQuery_ = DemoQuery();
    Command(*window, "miOpen").trigger();
  }
  ASSERT_NE(window->Query(), nullptr) << window->LastError().toStdString();
  // One login covered both the query and the data model it loaded with it.
  EXPECT_EQ(logins_, 1);
  EXPECT_EQ(window->Query()->FileName(), DemoQuery());
  // No model was chosen here, so the window took the model's path from the query file itself.
  EXPECT_EQ(window->DataModel()->FileName(), DemoModel());
  EXPECT_EQ(window->windowTitle(), "Ventes par ville (conception) - Sorbelin");
  EXPECT_TRUE(window->LastError().isEmpty());
  EXPECT_TRUE(Menu(*window, "miQuery").menuAction()->isVisible());
  EXPECT_TRUE(Command(*window, "miRun").isEnabled());
  EXPECT_TRUE(Command(*window, "miClose").isEnabled());

  // the recent menus have the query and its model, the query checked as the current one
  EXPECT_EQ(RecentEntries(Menu(*window, "miFavorites")), std::vector<std::string>{DemoQuery()});
  EXPECT_EQ(RecentEntries(Menu(*window, "miNewQuery")), std::vector<std::string>{DemoModel()});
  QAction* entry = RecentEntry(Menu(*window, "miFavorites"), DemoQuery());
  ASSERT_NE(entry, nullptr);
  // The entry shows a numbered label with an accelerator, not the path it carries in data().
  EXPECT_EQ(entry->text(), "&1. Demo");
  EXPECT_TRUE(entry->isChecked());
  SaveScreenshot(*window, "query-designer-demo");

  Command(*window, "miClose").trigger();
  EXPECT_EQ(window->Query(), nullptr);
  EXPECT_EQ(window->windowTitle(), "Sorbelin");
  EXPECT_FALSE(Command(*window, "miRun").isEnabled());
  // Closing the query leaves it at the head of the recent-query history.
  EXPECT_EQ(Global().History(kRecentQueries).Strings(0), DemoQuery()) << "closing keeps it";
}

TEST_F(QueryDesignerTest, StartsANewQueryOnTheDemoModel) {
  TfmQueryDesigner* window = NewDesigner();
  chosenModel_ = DemoModel();
  {
    ModalWatch none = ModalWatch::NoneExpected();
    // Choosing a model with no query open starts a new query of one step on it.
    Command(*window, "miSelectModel").trigger();
  }
  ASSERT_NE(window->Query(), nullptr) << window->LastError().toStdString();
  ASSERT_NE(window->DataModel(), nullptr);
  EXPECT_EQ(window->DataModel()->FileName(), DemoModel());
  EXPECT_EQ(window->Query()->Steps().Count(), 1);
  EXPECT_NE(window->Query()->ActiveSet(), nullptr) << "the first set the user may use";
  EXPECT_FALSE(window->Query()->Modified());
  EXPECT_EQ(window->windowTitle(), "Nouvelle Requête (conception) - Sorbelin");
  EXPECT_EQ(window->StatusLine()->Text(), "Chargement terminé");
  EXPECT_EQ(RecentEntries(Menu(*window, "miNewQuery")), std::vector<std::string>{DemoModel()});
  EXPECT_TRUE(RecentEntries(Menu(*window, "miFavorites")).empty()) << "no query file yet";
}

TEST_F(QueryDesignerTest, RecentEntriesOpenTheirFileAndAMissingOneIsReported) {
  std::string gone = Install() + "/PARTI.MQR";
  std::string goneModel = Install() + "/ANCIEN.MDD";
  // The queries are added gone first, then the demo. The menu checked below lists them as {demo,
  // gone}, so the entry added last comes first.
  Global().History(kRecentQueries).Add(gone);
  Global().History(kRecentQueries).Add(DemoQuery());
  Global().History(kRecentDataModels).Add(goneModel);
  TfmQueryDesigner* window = NewDesigner();
  QMenu& favorites = Menu(*window, "miFavorites");
  EXPECT_EQ(RecentEntries(favorites), (std::vector<std::string>{DemoQuery(), gone}));

  RecentEntry(favorites, DemoQuery())->trigger();
  ASSERT_NE(window->Query(), nullptr) << window->LastError().toStdString();
  EXPECT_EQ(window->windowTitle(), "Ventes par ville (conception) - Sorbelin");

  // Each case names a recent menu, the entry's missing path, and a piece of text the error box
  // must contain.
  struct Case {
    const char* what;
    const char* menu;
    std::string path;
    std::string inMessage;
  };
  const Case cases[] = {
      {"a query that is gone", "miFavorites", gone, "PARTI.MQR"},
      {"a data model that is gone", "miNewQuery", goneModel,
       "Impossible de charger le modèle ANCIEN.MDD:"},
  };
  for (const Case& test : cases) {
    QAction* entry = RecentEntry(Menu(*window, test.menu), test.path);
    ASSERT_NE(entry, nullptr) << test.what;
    QString boxText;
    {
      // the file is asked for first; No gives up
      ModalWatch relocate("mbRelocate",
                          [](QWidget& box) { ClickMessageButton(box, QMessageBox::No); });
      ModalWatch watch("MessageBox", [&boxText](QWidget& box) {
        boxText = qobject_cast<QMessageBox*>(&box)->text();
        ClickMessageButton(box, QMessageBox::Ok);
      });
      // Triggered inside the block, so the watches are still in place when the modal windows open.
      entry->trigger();
    }
    EXPECT_TRUE(boxText.contains(QString::fromStdString(test.inMessage))) << boxText.toStdString();
    EXPECT_EQ(window->Query(), nullptr) << test.what << ": the window stays empty";
    // The window keeps the same text as its last error that the box showed.
    EXPECT_EQ(window->LastError(), boxText) << test.what << ": and says why";
    EXPECT_EQ(window->windowTitle(), "Sorbelin") << test.what;
  }
  EXPECT_EQ(Global().History(kRecentDataModels).Strings(0), goneModel)
      << "a model joins the recent ones even when it could not be loaded";
}

TEST_F(QueryDesignerTest, ACancelledLoginSaysNothing) {
  TfmQueryDesigner* window = NewDesigner();
  acceptLogin_ = false;
  {
    ModalWatch none = ModalWatch::NoneExpected();
    // Each open asks for a login once and gets a refusal, hence two logins. No box appears and
    // nothing enters the history.
    EXPECT_FALSE(window->OpenQuery(DemoQuery()));
    EXPECT_FALSE(window->OpenDataModel(DemoModel()));
  }
  EXPECT_EQ(logins_, 2);
  EXPECT_EQ(window->Query(), nullptr);
  EXPECT_EQ(window->windowTitle(), "Sorbelin");
  EXPECT_EQ(Global().History(kRecentQueries).Count(), 0);
}

TEST_F(QueryDesignerTest, RunsTheDemoQueryWithItsProgressInTheStatusLine) {
  TServicesScope scope;
  TStatusSpy spy;
  // The spy is installed before the window is made, so the window reports through it.
  Services().MessageHandler = &spy;
  TfmQueryDesigner* window = NewDesigner();
  ASSERT_TRUE(window->OpenQuery(DemoQuery())) << window->LastError().toStdString();
  // Drops the reports from opening the query, so only the run's reports are checked.
  spy.shown.clear();
  bool pictured = false;
  // Runs on every report. The screenshot is taken once, at the first report whose gauge is visible
  // and whose text mentions "phase 2".
  spy.onNote = [&] {
    // the status line of a run in its second step, for the screenshots
    const TStatusShown& last = spy.shown.back();
    if (!pictured && last.gauge && last.text.find("phase 2") != std::string::npos) {
      pictured = true;
      SaveScreenshot(*window, "query-designer-running");
    }
  };
  {
    ModalWatch none = ModalWatch::NoneExpected();
    Command(*window, "miRun").trigger();
  }
  // Cleared so that reports after the run no longer touch this test's locals.
  spy.onNote = nullptr;
  EXPECT_TRUE(std::filesystem::exists(Install() + "/DEMO.TXT"));
  ASSERT_FALSE(spy.shown.empty());
  std::vector<std::string> steps;
  bool rows = false;
  // Reports of rows written only need their text. A status report is kept only when its text
  // begins with the extraction prefix (find returns 0), and each one kept must show both the gauge
  // and the cancel button.
  for (const TStatusShown& shown : spy.shown) {
    if (shown.rows) {
      rows = rows || shown.text.find(" lignes écrites") != std::string::npos;
      continue;
    }
    if (shown.text.find("Exécution de l'extraction") != 0) continue;
    steps.push_back(shown.text);
    EXPECT_TRUE(shown.gauge) << shown.text;
    EXPECT_TRUE(shown.cancel) << shown.text;
  }
  // Exactly the two phases in order: a missing, repeated or extra phase report fails here.
  EXPECT_EQ(steps, (std::vector<std::string>{"Exécution de l'extraction phase 1",
                                             "Exécution de l'extraction phase 2"}));
  EXPECT_TRUE(rows) << "the rows written show too";
  EXPECT_TRUE(pictured);
  // The last report is the finished text, with the gauge hidden again.
  EXPECT_EQ(spy.shown.back().text, "Impression terminée.");
  EXPECT_FALSE(spy.shown.back().gauge);
  // After the run the cancel button is hidden and the menu bar is enabled.
  EXPECT_FALSE(window->StatusLine()->CancelButton()->isVisible());
  EXPECT_TRUE(window->menuBar()->isEnabled());
  SaveScreenshot(*window, "query-designer-run");
}

TEST_F(QueryDesignerTest, AWindowDoesNotCloseWhileItsWorkRuns) {
  TfmQueryDesigner* window = NewDesigner();
  // Starts true so the test also fails if the close request never ran.
  bool closed = true;
  // The close is asked on the windows' thread from inside the long work, so it happens while the
  // work is still running.
  RunLongWork(window->StatusLine(), [&] { RunOnGuiThread([&] { closed = window->close(); }); });
  EXPECT_FALSE(closed);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(WorkingWindowCount(), 1);
}

// A new query: the set may change only while it is empty; a new step marks it modified;
// closing asks whether to save, Cancel keeps it, Yes without a file name asks for one
// (cancelling that keeps it too), then saves it as a query file.
TEST_F(QueryDesignerTest, SaveQuestionAndSaveAsOnANewQuery) {
  TfmQueryDesigner* window = NewDesigner();
  ASSERT_TRUE(window->OpenDataModel(DemoModel())) << window->LastError().toStdString();
  auto* sets = window->findChild<QComboBox*>("cobSets");
  ASSERT_NE(sets, nullptr);
  EXPECT_TRUE(sets->isEnabled()) << "an empty query may change its set";
  EXPECT_GT(sets->count(), 0);
  EXPECT_FALSE(Command(*window, "miSave").isEnabled()) << "nothing to save yet";
  EXPECT_TRUE(Command(*window, "miSaveAs").isEnabled());
  // A query's only step cannot be deleted.
  EXPECT_FALSE(Command(*window, "miDeleteStep").isEnabled()) << "the first step stays";
  // The step holds no entity yet, so it cannot run.
  EXPECT_FALSE(Command(*window, "fbRun").isEnabled()) << "no entity in the step";

  // Adding a step fixes the set and marks the query modified; the title gains a '*'.
  Command(*window, "miNewStep").trigger();
  ASSERT_EQ(window->Query()->Steps().Count(), 2);
  EXPECT_EQ(window->Editor().Step(), window->Query()->Steps().Items(1)) << "the new one shown";
  EXPECT_FALSE(sets->isEnabled()) << "two steps: the set is fixed";
  EXPECT_TRUE(Command(*window, "miDeleteStep").isEnabled());
  EXPECT_TRUE(Command(*window, "miSave").isEnabled());
  EXPECT_EQ(window->windowTitle(), "Nouvelle Requête* (conception) - Sorbelin");

  {
    ModalWatch cancel("mbSaveQuery",
                      [](QWidget& box) { ClickMessageButton(box, QMessageBox::Cancel); });
    // Cancel in the save question makes CloseQuery return false without reaching the save dialog.
    EXPECT_FALSE(window->CloseQuery());
  }
  ASSERT_NE(window->Query(), nullptr) << "Cancel keeps the query";
  EXPECT_EQ(saveDialogs_, 0);
  {
    ModalWatch yes("mbSaveQuery", [](QWidget& box) { ClickMessageButton(box, QMessageBox::Yes); });
    // Yes with no file name yet opens the save dialog. The query stays, since that dialog gave no
    // file.
    Command(*window, "miClose").trigger();
  }
  EXPECT_EQ(saveDialogs_, 1) << "no file name yet: the save dialog";
  ASSERT_NE(window->Query(), nullptr) << "the save dialog cancelled keeps the query";

  // The path has no extension. The saved file below is "NOUVELLE.mqr", so ".mqr" was added, and
  // that name heads the recent queries.
  chosenSave_ = Install() + "/NOUVELLE";
  {
    ModalWatch yes("mbSaveQuery", [](QWidget& box) { ClickMessageButton(box, QMessageBox::Yes); });
    Command(*window, "miClose").trigger();
  }
  EXPECT_EQ(saveDialogs_, 2);
  EXPECT_EQ(window->Query(), nullptr);
  ASSERT_TRUE(std::filesystem::exists(Install() + "/NOUVELLE.mqr"));
  EXPECT_EQ(Global().History(kRecentQueries).Strings(0), Install() + "/NOUVELLE.mqr");

  // the saved query has its two steps
  ASSERT_TRUE(window->OpenQuery(Install() + "/NOUVELLE.mqr"));
  EXPECT_EQ(window->Query()->Steps().Count(), 2);
  EXPECT_FALSE(window->Query()->Modified());
}

// The steps of the demo query: a click shows a step, renaming and deleting go through
// their dialogs, the first step cannot be deleted; the statement of the shown step is in
// the read-only SQL view.
TEST_F(QueryDesignerTest, StepCommandsOnTheDemoQuery) {
  TfmQueryDesigner* window = NewDesigner();
  ASSERT_TRUE(window->OpenQuery(DemoQuery())) << window->LastError().toStdString();
  auto* steps = window->findChild<QListWidget*>("lbSteps");
  auto* sql = window->findChild<QPlainTextEdit*>("moSQL");
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(sql, nullptr);
  ASSERT_EQ(steps->count(), 2);
  // Kept to compare with the step the editor shows after each command.
  TMxQueryStep* first = window->Query()->Steps().Items(0);
  TMxQueryStep* second = window->Query()->Steps().Items(1);
  EXPECT_EQ(window->Editor().Step(), first);
  EXPECT_TRUE(sql->isReadOnly());
  EXPECT_EQ(Lines(*sql), Lines(first->SQL));
  EXPECT_TRUE(sql->toPlainText().contains("SELECT")) << sql->toPlainText().toStdString();
  // the statement can be copied as a user does: Ctrl+A, Ctrl+C in the view
  QApplication::clipboard()->clear();
  sql->setFocus();
  QTest::keyClick(sql, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(sql, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), sql->toPlainText());
  EXPECT_FALSE(Command(*window, "miDeleteStep").isEnabled());
  EXPECT_TRUE(Command(*window, "fbRun").isEnabled());
  EXPECT_FALSE(window->findChild<QComboBox*>("cobSets")->isEnabled()) << "the demo has fields";

  // Clicks the centre of the second item's rectangle in viewport coordinates, which is where the
  // list takes mouse input.
  QTest::mouseClick(steps->viewport(), Qt::LeftButton, {},
                    steps->visualItemRect(steps->item(1)).center());
  EXPECT_EQ(window->Editor().Step(), second);
  EXPECT_EQ(Lines(*sql), Lines(second->SQL));
  EXPECT_TRUE(Command(*window, "miDeleteStep").isEnabled());

  {
    // selectAll makes the typed text replace the old name rather than add to it.
    ModalWatch rename("fmPromptString", [](QWidget& dialog) {
      auto* value = dialog.findChild<QLineEdit*>("edValue");
      value->selectAll();
      QTest::keyClicks(value, "Grosses ventes");
      QTest::mouseClick(dialog.findChild<QPushButton*>("btOk"), Qt::LeftButton);
    });
    Command(*window, "miRenameStep").trigger();
  }
  // The step's name, its list entry, the modified flag and the title's '*' all follow the rename.
  EXPECT_EQ(second->GetName(), "Grosses ventes");
  EXPECT_EQ(steps->item(1)->text(), "Grosses ventes");
  EXPECT_TRUE(window->Query()->Modified());
  EXPECT_EQ(window->windowTitle(), "Ventes par ville* (conception) - Sorbelin");

  {
    // No leaves both steps in place.
    ModalWatch no("mbDeleteStep", [](QWidget& box) { ClickMessageButton(box, QMessageBox::No); });
    Command(*window, "miDeleteStep").trigger();
  }
  EXPECT_EQ(window->Query()->Steps().Count(), 2) << "No keeps the step";
  {
    // Yes deletes the shown second step; the editor falls back to the first, and deletion is
    // disabled again.
    ModalWatch yes("mbDeleteStep", [](QWidget& box) { ClickMessageButton(box, QMessageBox::Yes); });
    Command(*window, "miDeleteStep").trigger();
  }
  ASSERT_EQ(window->Query()->Steps().Count(), 1);
  EXPECT_EQ(window->Editor().Step(), first) << "the step before it is shown";
  EXPECT_EQ(steps->count(), 1);
  EXPECT_FALSE(Command(*window, "miDeleteStep").isEnabled());

  // closing the window asks; No lets it go without writing the file
  auto before = std::filesystem::last_write_time(DemoQuery());
  {
    ModalWatch no("mbSaveQuery", [](QWidget& box) { ClickMessageButton(box, QMessageBox::No); });
    // No in the save question lets close() succeed while the modified query is dropped.
    EXPECT_TRUE(window->close());
  }
  EXPECT_EQ(std::filesystem::last_write_time(DemoQuery()), before);
}

// The shown step's result options: from the tool button, the step menu and the steps
// list's menu; OK rebuilds the statement and marks the query modified, Cancel neither.
TEST_F(QueryDesignerTest, TheResultOptionsOfTheShownStep) {
  TfmQueryDesigner* window = NewDesigner();
  // Disabled while no query, and so no step, is shown.
  EXPECT_FALSE(Command(*window, "fbResults").isEnabled()) << "no step shown";
  ASSERT_TRUE(window->OpenQuery(DemoQuery())) << window->LastError().toStdString();
  auto* steps = window->findChild<QListWidget*>("lbSteps");
  QTest::mouseClick(steps->viewport(), Qt::LeftButton, {},
                    steps->visualItemRect(steps->item(1)).center());
  TMxQueryStep* second = window->Query()->Steps().Items(1);
  ASSERT_EQ(window->Editor().Step(), second);
  QAction& button = Command(*window, "fbResults");
  EXPECT_TRUE(button.isVisible());
  EXPECT_TRUE(button.isEnabled());

  {
    ModalWatch cancel("fmExtDest", [](QWidget& dialog) {
      auto* grid = dialog.findChild<QTableWidget*>("grdResults");
      ASSERT_NE(grid, nullptr);
      // Row 0, column 2 of the results grid belongs to the second step shown, not to the first.
      EXPECT_EQ(grid->item(0, 2)->text(), "DEMO") << "the shown step's destinations";
      QTest::mouseClick(dialog.findChild<QPushButton*>("btCancel"), Qt::LeftButton);
    });
    // The step menu's command opens the same dialog, and Cancel leaves the query unmodified.
    Command(*window, "miResults").trigger();
  }
  EXPECT_FALSE(window->Query()->Modified());
  {
    ModalWatch cancel("fmExtDest", [](QWidget& dialog) {
      QTest::mouseClick(dialog.findChild<QPushButton*>("btCancel"), Qt::LeftButton);
    });
    Command(*window, "miDestinations").trigger();
  }
  // Looked up inside the steps list's menu, which has its own miDestinations action.
  EXPECT_EQ(Command(Menu(*window, "pmSteps"), "miDestinations").text(), "&Destinations...");

  auto* sql = window->findChild<QPlainTextEdit*>("moSQL");
  EXPECT_FALSE(sql->toPlainText().contains("distinct"));
  {
    ModalWatch ok("fmExtDest", [](QWidget& dialog) {
      auto* pages = dialog.findChild<QTabWidget*>("pcPages");
      // Clicks the second tab so that the distinct check box is on the visible page.
      QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
      QTest::mouseClick(dialog.findChild<QCheckBox*>("cbDistinct"), Qt::LeftButton);
      QTest::mouseClick(dialog.findChild<QPushButton*>("btOk"), Qt::LeftButton);
    });
    button.trigger();
  }
  // OK stored the option in the step and rebuilt the shown statement from it.
  EXPECT_TRUE(second->DistinctSelect);
  EXPECT_TRUE(window->Query()->Modified());
  EXPECT_TRUE(sql->toPlainText().startsWith("SELECT distinct")) << sql->toPlainText().toStdString();
  EXPECT_EQ(window->windowTitle(), "Ventes par ville* (conception) - Sorbelin");
  {
    ModalWatch no("mbSaveQuery", [](QWidget& box) { ClickMessageButton(box, QMessageBox::No); });
    EXPECT_TRUE(window->close());
  }
}

// F8 runs only while the run command may: not on a step without entity, and on the demo.
TEST_F(QueryDesignerTest, F8DoesNothingWithoutEntities) {
  TfmQueryDesigner* window = NewDesigner();
  ASSERT_TRUE(window->OpenDataModel(DemoModel()));
  // The window must be shown and active for the F8 key event to reach its shortcut.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->activateWindow();
  EXPECT_FALSE(Command(*window, "miRun").isEnabled());
  {
    ModalWatch none = ModalWatch::NoneExpected();
    QTest::keyClick(window, Qt::Key_F8);
  }
  // The status text is still the loading message, so no run reported anything.
  EXPECT_EQ(window->StatusLine()->Text(), "Chargement terminé") << "no run reported";
  // The first step has no answer, so it never ran.
  EXPECT_EQ(window->Query()->Steps().Items(0)->Answer(), nullptr);

  // on the demo query, whose steps have entities, F8 runs it
  ASSERT_TRUE(window->OpenQuery(DemoQuery())) << window->LastError().toStdString();
  ASSERT_TRUE(Command(*window, "miRun").isEnabled());
  {
    ModalWatch none = ModalWatch::NoneExpected();
    QTest::keyClick(window, Qt::Key_F8);
  }
  // After F8 the first step has an answer, so the query ran.
  EXPECT_NE(window->Query()->Steps().Items(0)->Answer(), nullptr) << "F8 ran the query";
  EXPECT_EQ(window->StatusLine()->Text(), "Impression terminée.");
}

// The window's size and the heights of the statement and the steps list are kept in the
// query file, and a window opening it takes them again.
TEST_F(QueryDesignerTest, TheLayoutTravelsWithTheQuery) {
  TfmQueryDesigner* window = NewDesigner();
  ASSERT_TRUE(window->OpenQuery(DemoQuery())) << window->LastError().toStdString();
  window->resize(900, 700);
  auto* main = window->findChild<QSplitter*>("spMain");
  auto* left = window->findChild<QSplitter*>("spLeft");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(left, nullptr);
  // Moves 40 pixels from pane 1 to pane 2 of the main splitter: sizes {a, 300, 200} become {a,
  // 260, 240}.
  QList<int> sizes = main->sizes();
  sizes[1] -= 40;
  sizes[2] += 40;
  main->setSizes(sizes);
  // Read back after setSizes, because the splitter may adjust the sizes it was given.
  const int sqlHeight = main->sizes()[2];
  const int stepsHeight = left->sizes()[0];
  chosenSave_ = Install() + "/MISE_EN_PAGE.mqr";
  // Save-as takes chosenSave_ as its file and writes the layout into the query's position lines.
  ASSERT_TRUE(window->SaveQueryAs());
  const TStringList& lines = window->Query()->PositionStrings;
  // Each layout value is stored as text under its key. The pane sizes are kept under the names
  // moSQL and plbSteps.
  EXPECT_EQ(lines.Values("WindowState"), "0");
  EXPECT_EQ(lines.Values("Width"), "900");
  EXPECT_EQ(lines.Values("Height"), "700");
  EXPECT_EQ(lines.Values("moSQL"), std::to_string(sqlHeight));
  EXPECT_EQ(lines.Values("plbSteps"), std::to_string(stepsHeight));

  // A second window opening the saved file takes the size and both splitter heights again.
  TfmQueryDesigner* other = NewDesigner();
  ASSERT_TRUE(other->OpenQuery(chosenSave_));
  EXPECT_EQ(other->size(), QSize(900, 700));
  EXPECT_EQ(other->findChild<QSplitter*>("spMain")->sizes()[2], sqlHeight);
  EXPECT_EQ(other->findChild<QSplitter*>("spLeft")->sizes()[0], stepsHeight);
}

// A field of the demo's first step: clicked, it may be deleted from the Edit menu; a
// double click on its name renames it through the prompt (at most 25 characters).
TEST_F(QueryDesignerTest, FieldRenameAndDeletion) {
  TfmQueryDesigner* window = NewDesigner();
  ASSERT_TRUE(window->OpenQuery(DemoQuery())) << window->LastError().toStdString();
  QMenu& edit = Menu(*window, "miEdit");
  // Emitted so the Edit menu's enabling is brought up to date before it is checked.
  emit edit.aboutToShow();
  EXPECT_FALSE(Command(*window, "miDeleteField").isEnabled()) << "no field chosen yet";

  TVField* city = window->StepEditor().FindField("Ville");
  ASSERT_NE(city, nullptr);
  QWidget& panel = city->Panel();
  auto* name = panel.findChild<QWidget*>("laName");
  ASSERT_NE(name, nullptr);
  // Clicks the centre of the name label's geometry within the field's panel, which chooses the
  // field.
  QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, name->geometry().center());
  emit edit.aboutToShow();
  EXPECT_TRUE(Command(*window, "miDeleteField").isEnabled());

  int maxLength = 0;
  {
    // The prompt's length limit is captured, and its text replaced with the new name.
    ModalWatch rename("fmPromptString", [&maxLength](QWidget& dialog) {
      auto* value = dialog.findChild<QLineEdit*>("edValue");
      maxLength = value->maxLength();
      value->selectAll();
      QTest::keyClicks(value, "Localite");
      QTest::mouseClick(dialog.findChild<QPushButton*>("btOk"), Qt::LeftButton);
    });
    QTest::mouseDClick(&panel, Qt::LeftButton, Qt::NoModifier, name->geometry().center());
  }
  EXPECT_EQ(maxLength, 25);
  ASSERT_NE(window->StepEditor().FindField("Localite"), nullptr);
  EXPECT_TRUE(window->Query()->Modified());
  QString sql = window->findChild<QPlainTextEdit*>("moSQL")->toPlainText();
  // The statement shows the new name in double quotes, so it was rebuilt after the rename.
  EXPECT_TRUE(sql.contains("\"Localite\"")) << sql.toStdString();

  // Chooses the renamed field again before deleting it.
  window->StepEditor().SelectItem(window->StepEditor().FindField("Localite"));
  Command(*window, "miDeleteField").trigger();
  EXPECT_EQ(window->StepEditor().FindField("Localite"), nullptr);
  sql = window->findChild<QPlainTextEdit*>("moSQL")->toPlainText();
  EXPECT_FALSE(sql.contains("\"Localite\"")) << sql.toStdString();
  {
    ModalWatch no("mbSaveQuery", [](QWidget& box) { ClickMessageButton(box, QMessageBox::No); });
    // No drops the changes, and CloseQuery reports that the query closed.
    EXPECT_TRUE(window->CloseQuery());
  }
}

// Three windows: Next goes from each to the one made after it and from the last to the
// first, Previous the other way; with one window both are disabled.
TEST_F(QueryDesignerTest, NextAndPreviousWindowsGoRound) {
  TfmQueryDesigner* first = NewDesigner();
  QMenu& windows = Menu(*first, "miWindows");
  // Emitted so the Windows menu's enabling is worked out again before each check.
  emit windows.aboutToShow();
  EXPECT_FALSE(Command(*first, "miNextWindow").isEnabled()) << "no other window";
  TfmQueryDesigner* second = NewDesigner();
  TfmQueryDesigner* third = NewDesigner();
  for (TfmQueryDesigner* window : {first, second, third})
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  emit windows.aboutToShow();
  EXPECT_TRUE(Command(*first, "miNextWindow").isEnabled());
  EXPECT_TRUE(Command(*first, "miPreviousWindow").isEnabled());

  // Waits up to 2000 ms for the window to become the application's active window.
  auto activated = [](TfmQueryDesigner* window) {
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 2000);
  };
  // Activated first so that Next starts from a known window.
  first->activateWindow();
  ASSERT_TRUE(activated(first));
  Command(*first, "miNextWindow").trigger();
  EXPECT_TRUE(activated(second));
  Command(*second, "miNextWindow").trigger();
  EXPECT_TRUE(activated(third));
  Command(*third, "miNextWindow").trigger();
  EXPECT_TRUE(activated(first)) << "from the last to the first";
  Command(*first, "miPreviousWindow").trigger();
  EXPECT_TRUE(activated(third));
}

// New windows from the menu; Quit closes one window; the program ends with the last.
TEST_F(QueryDesignerTest, ClosingTheLastWindowEndsTheProgram) {
  TfmQueryDesigner* first = NewDesigner();
  // The menu command opens a second window; it is found below as the top-level designer other than
  // first.
  Command(*first, "miNewWindow").trigger();
  ASSERT_EQ(WorkingWindowCount(), 2);
  // A QPointer turns null once the window is deleted, which the last check relies on.
  QPointer<TfmQueryDesigner> second;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != first && qobject_cast<TfmQueryDesigner*>(widget))
      second = static_cast<TfmQueryDesigner*>(widget);
  ASSERT_FALSE(second.isNull());
  ASSERT_TRUE(first->OpenQuery(DemoQuery()));

  std::vector<int> counts;
  std::vector<std::function<void()>> steps = {
      [&] { Command(*first, "miExit").trigger(); },
      [&] { Command(*second, "miExit").trigger(); },
  };
  QTimer stepper;
  size_t next = 0;
  // Each 20 ms tick first records the window count left by the step before, then runs the next
  // step. Tick 1 quits the first window; tick 2 records 1 and quits the second. The loop then
  // ends, so the counts stay {1}.
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    if (next > 0) counts.push_back(WorkingWindowCount());
    if (next < steps.size()) steps[next++]();
  });
  stepper.start(20);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // A single shot after 10 seconds makes a loop that never ends fail with exit code 99 rather than
  // hang the run.
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    ADD_FAILURE() << "the program did not end";
    QCoreApplication::exit(99);
  });
  watchdog.start(10000);
  // The steps run inside this loop, so closing the last window can end it with code 0.
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(counts, std::vector<int>{1}) << "one window left after the first Quit";
  EXPECT_EQ(WorkingWindowCount(), 0);
  EXPECT_TRUE(second.isNull());
}

}  // namespace
}  // namespace sorbelin::testing
