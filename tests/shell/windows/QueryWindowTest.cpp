// The query program's working window on the demo installation, as a user meets it: the
// demo query and the demo model opened from its menus, the recent-file menus that follow,
// its title, a run with its status line, and the end of the program with the last window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/GuiThread.h"
#include "controls/LongWork.h"
#include "controls/StatusLine.h"
#include "framework/MxServices.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "query/MxQuery.h"
#include "shell/windows/QtMessages.h"
#include "shell/windows/QueryWindow.h"
#include "tests/shell/windows/WindowProgramTestSupport.h"

namespace sorbelin::testing {
namespace {

// Looks an action up by object name anywhere among the window's children. A missing name throws
// with that name in the message, so a renamed command fails the test at the lookup instead of
// crashing on a null pointer.
QAction& Command(QWidget& window, const char* name) {
  auto* action = window.findChild<QAction*>(name);
  if (!action) throw std::runtime_error(std::string("no command ") + name);
  return *action;
}

// Same lookup for menus. The tests read a menu's title, its entries, and the visibility of its
// menuAction(), which shows or hides it in the menu bar.
QMenu& Menu(QWidget& window, const char* name) {
  auto* menu = window.findChild<QMenu*>(name);
  if (!menu) throw std::runtime_error(std::string("no menu ") + name);
  return *menu;
}

// The paths of a menu's recent-file entries, as the menu shows them when opened.
std::vector<std::string> RecentEntries(QMenu& menu) {
  // Emitting aboutToShow makes the menu do what it does when the user opens it, so the entries
  // read are the ones the user would see.
  emit menu.aboutToShow();
  std::vector<std::string> paths;
  // Only actions whose object name starts with miRecent count, so the menu's fixed commands are
  // skipped. The path comes from the action's data, not its text, which is a numbered label such
  // as "&1. Demo".
  for (QAction* action : menu.actions())
    if (action->objectName().startsWith("miRecent"))
      paths.push_back(action->data().toString().toStdString());
  return paths;
}

// Unlike RecentEntries, this matches any action whose data equals the path, with no name filter.
// It returns null when there is none, and the callers assert against that.
QAction* RecentEntry(QMenu& menu, const std::string& path) {
  emit menu.aboutToShow();
  for (QAction* action : menu.actions())
    if (action->data().toString().toStdString() == path) return action;
  return nullptr;
}

// What the status line of the window showed each time the work reported, seen on the
// windows' thread right after the message interface wrote it.
struct TStatusShown {
  // True when the note came from ShowRowsWritten, false when it came from ShowStatus.
  bool rows;  // the rows written, else a status text
  std::string text;
  bool gauge, cancel;
};

// Forwards each report to the real handler first, then records what the active status line shows
// right after it.
class TStatusSpy : public TQtMessageHandler {
 public:
  void ShowStatus(const std::string& text) override {
    TQtMessageHandler::ShowStatus(text);
    // The base call must come first, because Note reads the status line that this call has just
    // written.
    Note(false);
  }
  void ShowRowsWritten(long long rows) override {
    TQtMessageHandler::ShowRowsWritten(rows);
    Note(true);
  }
  std::vector<TStatusShown> shown;
  std::function<void()> onNote;

 private:
  void Note(bool rows) {
    TStatusLine* line = TStatusLine::Active();
    // With no active status line, the report is not recorded, so shown only holds reports that had
    // a line to show them.
    if (!line) return;
    shown.push_back({rows, line->Text().toStdString(), line->Gauge()->isVisible(),
                     line->CancelButton()->isVisible()});
    // The callback runs after the push, so it sees its own report as shown.back().
    if (onNote) onNote();
  }
};

// The query program started on a copy of the demo installation; the user "demo" logs in,
// keeps the proposed answers of the prompt, and chooses files as the test says.
class QueryWindowTest : public WindowProgramTest {
 protected:
  void SetUp() override {
    WindowProgramTest::SetUp();
    // Start must succeed before Services() and the entry points below are set.
    ASSERT_TRUE(Start());
    // Every call is counted, even the refused ones. That is why ACancelledLoginSaysNothing expects
    // two logins for two refused opens.
    Services().Login = [this](const std::string&, std::string& user, std::string& password) {
      ++logins_;
      if (!acceptLogin_) return false;
      user = "demo";
      password = "demo";
      return true;
    };
    // Accepting without touching the parameter list keeps the answers the prompt proposes.
    Services().Prompt = [](TMxDataModel*, const std::string&, TMxParamControlList&, bool) {
      return true;
    };
    // The choosers read the members when the command asks for a file, so a test sets chosenQuery_
    // or chosenModel_ just before triggering the command.
    TfmQueryWindow::EntryPoints().ChooseQueryFile = [this](QWidget&) { return chosenQuery_; };
    TfmQueryWindow::EntryPoints().ChooseDataModelFile = [this](QWidget&) { return chosenModel_; };
  }
  void TearDown() override {
    // Resetting the entry points drops the lambdas that capture this, so a later test never calls
    // into a destroyed fixture.
    TfmQueryWindow::EntryPoints() = {};
    WindowProgramTest::TearDown();
  }

  std::string DemoQuery() const { return Install() + "/DEMO.MQR"; }
  std::string DemoModel() const { return Install() + "/DEMO.MDD"; }

  std::string chosenQuery_, chosenModel_;
  bool acceptLogin_ = true;
  int logins_ = 0;
};

TEST_F(QueryWindowTest, OpensTheDemoQueryFromItsMenu) {
  TfmQueryWindow* window = NewQueryWindow();
  // NewQueryWindow leaves exactly one working window; ClosingTheLastWindowEndsTheProgram relies on
  // this count.
  EXPECT_EQ(WorkingWindowCount(), 1);
  EXPECT_EQ(window->windowTitle(), "Sorbelin");
  EXPECT_FALSE(Menu(*window, "miQuery").menuAction()->isVisible());
  EXPECT_FALSE(Command(*window, "miRun").isEnabled());
  EXPECT_EQ(Menu(*window, "miFile").title(), "&Fichier") << "texts translated when built";

  {
    // No modal dialog may appear while this watch lives; the braces end its scope right after both
    // triggers.
    ModalWatch none = ModalWatch::NoneExpected();
    Command(*window, "miOpen").trigger();  // the file dialog cancelled
    EXPECT_EQ(window->Query(), nullptr);
    chosenQuery_ = DemoQuery();
    Command(*window, "miOpen").trigger();
  }
  ASSERT_NE(window->Query(), nullptr) << window->LastError().toStdString();
  EXPECT_EQ(logins_, 1);
  EXPECT_EQ(window->Query()->FileName(), DemoQuery());
  EXPECT_EQ(window->DataModel()->FileName(), DemoModel());
  EXPECT_EQ(window->windowTitle(), "Ventes par ville - Sorbelin");
  EXPECT_TRUE(window->LastError().isEmpty());
  QString shown = window->findChild<QLabel*>("laDocument")->text();
  EXPECT_TRUE(shown.contains("Ventes par ville")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromStdString(DemoModel()))) << shown.toStdString();
  EXPECT_TRUE(Menu(*window, "miQuery").menuAction()->isVisible());
  EXPECT_TRUE(Command(*window, "miRun").isEnabled());
  EXPECT_TRUE(Command(*window, "miClose").isEnabled());

  // the recent menus have the query and its model, the query checked as the current one
  EXPECT_EQ(RecentEntries(Menu(*window, "miFavorites")), std::vector<std::string>{DemoQuery()});
  // The miNewQuery menu lists recent data models, so opening the query also recorded the model it
  // uses.
  EXPECT_EQ(RecentEntries(Menu(*window, "miNewQuery")), std::vector<std::string>{DemoModel()});
  QAction* entry = RecentEntry(Menu(*window, "miFavorites"), DemoQuery());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "&1. Demo");
  // The checked mark tells which recent entry is the document open now.
  EXPECT_TRUE(entry->isChecked());
  SaveScreenshot(*window, "query-window-demo");

  Command(*window, "miClose").trigger();
  EXPECT_EQ(window->Query(), nullptr);
  EXPECT_EQ(window->windowTitle(), "Sorbelin");
  EXPECT_FALSE(Command(*window, "miRun").isEnabled());
  // Index 0 of a history is its newest entry, and closing the query leaves it there.
  EXPECT_EQ(Global().History(kRecentQueries).Strings(0), DemoQuery()) << "closing keeps it";
}

TEST_F(QueryWindowTest, StartsANewQueryOnTheDemoModel) {
  TfmQueryWindow* window = NewQueryWindow();
  chosenModel_ = DemoModel();
  {
    ModalWatch none = ModalWatch::NoneExpected();
    Command(*window, "miSelectModel").trigger();
  }
  ASSERT_NE(window->Query(), nullptr) << window->LastError().toStdString();
  ASSERT_NE(window->DataModel(), nullptr);
  EXPECT_EQ(window->DataModel()->FileName(), DemoModel());
  EXPECT_EQ(window->Query()->Steps().Count(), 1);
  // A new query on a model gets one step with an active set, and it does not count as modified.
  EXPECT_NE(window->Query()->ActiveSet(), nullptr) << "the first set the user may use";
  EXPECT_FALSE(window->Query()->Modified());
  EXPECT_EQ(window->windowTitle(), "Nouvelle Requête - Sorbelin");
  EXPECT_EQ(window->StatusLine()->Text(), "Chargement terminé");
  EXPECT_EQ(RecentEntries(Menu(*window, "miNewQuery")), std::vector<std::string>{DemoModel()});
  EXPECT_TRUE(RecentEntries(Menu(*window, "miFavorites")).empty()) << "no query file yet";
}

TEST_F(QueryWindowTest, RecentEntriesOpenTheirFileAndAMissingOneIsReported) {
  std::string gone = Install() + "/PARTI.MQR";
  std::string goneModel = Install() + "/ANCIEN.MDD";
  // The gone query is added before the demo query, so the demo query is newer. That is why the
  // menu lists it first at the next check.
  Global().History(kRecentQueries).Add(gone);
  Global().History(kRecentQueries).Add(DemoQuery());
  Global().History(kRecentDataModels).Add(goneModel);
  TfmQueryWindow* window = NewQueryWindow();
  QMenu& favorites = Menu(*window, "miFavorites");
  EXPECT_EQ(RecentEntries(favorites), (std::vector<std::string>{DemoQuery(), gone}));

  RecentEntry(favorites, DemoQuery())->trigger();
  ASSERT_NE(window->Query(), nullptr) << window->LastError().toStdString();
  EXPECT_EQ(window->windowTitle(), "Ventes par ville - Sorbelin");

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
  // Each case triggers a recent entry whose file is gone and checks the same result: an empty
  // window that shows and keeps the message.
  for (const Case& test : cases) {
    QAction* entry = RecentEntry(Menu(*window, test.menu), test.path);
    ASSERT_NE(entry, nullptr) << test.what;
    QString boxText;
    {
      // the file is asked for first; No gives up
      ModalWatch relocate("mbRelocate",
                          [](QWidget& box) { ClickMessageButton(box, QMessageBox::No); });
      // Both watches live together. The relocate box is answered No first, and then the message
      // box text is kept before it is closed with Ok.
      ModalWatch watch("MessageBox", [&boxText](QWidget& box) {
        boxText = qobject_cast<QMessageBox*>(&box)->text();
        ClickMessageButton(box, QMessageBox::Ok);
      });
      entry->trigger();
    }
    EXPECT_TRUE(boxText.contains(QString::fromStdString(test.inMessage))) << boxText.toStdString();
    EXPECT_EQ(window->Query(), nullptr) << test.what << ": the window stays empty";
    // LastError, the placeholder label and the message box all carry the same text.
    EXPECT_EQ(window->LastError(), boxText) << test.what << ": and says why";
    EXPECT_EQ(window->findChild<QLabel*>("laDocument")->text(), boxText) << test.what;
    EXPECT_EQ(window->windowTitle(), "Sorbelin") << test.what;
  }
  // The gone model was still moved back to the front of its history by the failed open.
  EXPECT_EQ(Global().History(kRecentDataModels).Strings(0), goneModel)
      << "a model joins the recent ones even when it could not be loaded";
}

TEST_F(QueryWindowTest, ACancelledLoginSaysNothing) {
  TfmQueryWindow* window = NewQueryWindow();
  // Logins are refused only after the window exists, so both opens below meet the refusal.
  acceptLogin_ = false;
  {
    ModalWatch none = ModalWatch::NoneExpected();
    EXPECT_FALSE(window->OpenQuery(DemoQuery()));
    EXPECT_FALSE(window->OpenDataModel(DemoModel()));
  }
  // One login per open attempt; a refused login shows no dialog and adds nothing to the history.
  EXPECT_EQ(logins_, 2);
  EXPECT_EQ(window->Query(), nullptr);
  EXPECT_EQ(window->windowTitle(), "Sorbelin");
  EXPECT_EQ(Global().History(kRecentQueries).Count(), 0);
}

TEST_F(QueryWindowTest, RunsTheDemoQueryWithItsProgressInTheStatusLine) {
  TServicesScope scope;
  TStatusSpy spy;
  Services().MessageHandler = &spy;
  TfmQueryWindow* window = NewQueryWindow();
  ASSERT_TRUE(window->OpenQuery(DemoQuery())) << window->LastError().toStdString();
  // Cleared after the open, so only the reports of the run are checked below.
  spy.shown.clear();
  bool pictured = false;
  spy.onNote = [&] {
    // the status line of a run in its second step, for the screenshots
    const TStatusShown& last = spy.shown.back();
    // pictured limits the screenshot to the first report that shows the gauge while the text names
    // phase 2.
    if (!pictured && last.gauge && last.text.find("phase 2") != std::string::npos) {
      pictured = true;
      SaveScreenshot(*window, "query-window-running");
    }
  };
  {
    ModalWatch none = ModalWatch::NoneExpected();
    Command(*window, "miRun").trigger();
  }
  // Dropped after the run, because the lambda refers to locals of this test.
  spy.onNote = nullptr;
  EXPECT_TRUE(std::filesystem::exists(Install() + "/DEMO.TXT"));
  ASSERT_FALSE(spy.shown.empty());
  std::vector<std::string> steps;
  bool rows = false;
  for (const TStatusShown& shown : spy.shown) {
    if (shown.rows) {
      // A rows report counts only if its text contains " lignes écrites"; rows reports are never
      // treated as step texts.
      rows = rows || shown.text.find(" lignes écrites") != std::string::npos;
      continue;
    }
    // find(...) != 0 keeps only texts that start with the phrase, not texts that merely contain
    // it.
    if (shown.text.find("Exécution de l'extraction") != 0) continue;
    steps.push_back(shown.text);
    EXPECT_TRUE(shown.gauge) << shown.text;
    EXPECT_TRUE(shown.cancel) << shown.text;
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"Exécution de l'extraction phase 1",
                                             "Exécution de l'extraction phase 2"}));
  EXPECT_TRUE(rows) << "the rows written show too";
  EXPECT_TRUE(pictured);
  // After the run the last report is the end text, with the gauge and the cancel button hidden and
  // the menu bar enabled again.
  EXPECT_EQ(spy.shown.back().text, "Impression terminée.");
  EXPECT_FALSE(spy.shown.back().gauge);
  EXPECT_FALSE(window->StatusLine()->CancelButton()->isVisible());
  EXPECT_TRUE(window->menuBar()->isEnabled());
}

TEST_F(QueryWindowTest, AWindowDoesNotCloseWhileItsWorkRuns) {
  TfmQueryWindow* window = NewQueryWindow();
  bool closed = true;
  // The close is asked for from inside the running work, through RunOnGuiThread, so it happens on
  // the windows' thread while the work is still running. closed starts true, so the test also
  // fails if the close never ran.
  RunLongWork(window->StatusLine(), [&] { RunOnGuiThread([&] { closed = window->close(); }); });
  EXPECT_FALSE(closed);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(WorkingWindowCount(), 1);
}

// New windows from the menu; Quit closes one window; the program ends with the last.
TEST_F(QueryWindowTest, ClosingTheLastWindowEndsTheProgram) {
  TfmQueryWindow* first = NewQueryWindow();
  Command(*first, "miNewWindow").trigger();
  ASSERT_EQ(WorkingWindowCount(), 2);
  QPointer<TfmQueryWindow> second;
  // The second window is the top-level TfmQueryWindow that is not first.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != first && qobject_cast<TfmQueryWindow*>(widget))
      second = static_cast<TfmQueryWindow*>(widget);
  ASSERT_FALSE(second.isNull());
  // Only the first window has a document open, so Quit is tried on a window with a query and on an
  // empty one.
  ASSERT_TRUE(first->OpenQuery(DemoQuery()));

  std::vector<int> counts;
  std::vector<std::function<void()>> steps = {
      [&] { Command(*first, "miExit").trigger(); },
      [&] { Command(*second, "miExit").trigger(); },
  };
  QTimer stepper;
  size_t next = 0;
  // Each tick first records the count left by the previous step, then runs the next step. Tick 1
  // runs the first Quit. Tick 2 records 1 and runs the second Quit. The loop then ends with the
  // last window, so no third count is taken and counts is {1}.
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    if (next > 0) counts.push_back(WorkingWindowCount());
    if (next < steps.size()) steps[next++]();
  });
  stepper.start(20);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // If the program never ends, the loop is stopped with 99 after ten seconds, so the test fails
  // instead of hanging.
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    ADD_FAILURE() << "the program did not end";
    QCoreApplication::exit(99);
  });
  watchdog.start(10000);
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(counts, std::vector<int>{1}) << "one window left after the first Quit";
  EXPECT_EQ(WorkingWindowCount(), 0);
  // The QPointer is null because the second window was deleted when it closed.
  EXPECT_TRUE(second.isNull());
}

}  // namespace
}  // namespace sorbelin::testing
