// Long work started from a window: it runs on a thread of its own while the window keeps
// its events and waits with its commands disabled; its messages and questions come to the
// windows' thread; the status line's Cancel stops it; its errors come back to the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "controls/GuiThread.h"
#include "controls/LongWork.h"
#include "controls/StatusLine.h"
#include "controls/WindowCommands.h"
#include "datamodel/MxParams.h"
#include "framework/MxClass.h"
#include "framework/MxInterrupt.h"
#include "framework/MxServices.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin::testing {
namespace {

using namespace std::chrono_literals;

// Records the messages as the handler of the windows does, and how many reached it on
// another thread than the windows'.
class TThreadCheckingHandler : public RecordingHandler {
 public:
  // Each override counts the call through Note before handing it on, so offGuiThread shows any
  // message that reached the handler away from the windows' thread.
  void ShowWarning(const std::string& text) override {
    Note();
    RecordingHandler::ShowWarning(text);
  }
  void ShowError(const std::string& text) override {
    Note();
    RecordingHandler::ShowError(text);
  }
  TErrorChoice ShowErrorWindow(const std::string& caption, const std::string& detail) override {
    Note();
    return RecordingHandler::ShowErrorWindow(caption, detail);
  }
  void ShowStatus(const std::string& text) override {
    Note();
    RecordingHandler::ShowStatus(text);
  }
  void ShowRowsWritten(long long rows) override {
    Note();
    // Row counts go into the same progress list as start, step and end, so the test checks their
    // relative order.
    progress.push_back("rows " + std::to_string(rows));
  }
  void StartProgress(int max) override {
    Note();
    RecordingHandler::StartProgress(max);
  }
  void StepProgress() override {
    Note();
    RecordingHandler::StepProgress();
  }
  void EndProgress() override {
    Note();
    RecordingHandler::EndProgress();
  }
  int offGuiThread = 0;

 private:
  void Note() {
    if (!OnGuiThread()) ++offGuiThread;
  }
};

// What the windows looked like from the windows' thread while the work ran.
struct TSeen {
  // The defaults are the opposite of what the work should see while it runs, so a Look that never
  // filled them in fails every check.
  bool menus = true, central = true, toolBar = true, statusLine = false, gauge = false,
       cancel = false, running = false;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  bool anyCursor = false;
};

// A working window with its menus, tool bar, central area and status line, shown.
class LongWorkTest : public ::testing::Test {
 protected:
  // The status line is created by the member initialiser and given to the window by setStatusBar.
  // The window is shown before MakeActive.
  LongWorkTest() {
    window_.menuBar()->addMenu("&Fichier")->addAction("&Ouvrir");
    window_.addToolBar("tbMain")->addAction("Exécuter");
    window_.setCentralWidget(new QLabel("DEMO.MQR"));
    window_.setStatusBar(line_);
    window_.show();
    line_->MakeActive();
  }

  // Reads the widgets through RunOnGuiThread, so the work's own thread may call it (as it does
  // inside the work) as well as the test's thread.
  TSeen Look() {
    TSeen seen;
    RunOnGuiThread([&seen, this] {
      seen.menus = window_.menuWidget()->isEnabled();
      seen.central = window_.centralWidget()->isEnabled();
      seen.toolBar = window_.findChild<QToolBar*>()->isEnabled();
      seen.statusLine = line_->isEnabled();
      seen.gauge = line_->Gauge()->isVisible();
      // Cancel counts only when the button is both visible and enabled.
      seen.cancel = line_->CancelButton()->isVisible() && line_->CancelButton()->isEnabled();
      seen.running = LongWorkRunning();
      seen.anyCursor = QApplication::overrideCursor() != nullptr;
      if (seen.anyCursor) seen.cursor = QApplication::overrideCursor()->shape();
    });
    return seen;
  }

  QMainWindow window_;
  TStatusLine* line_ = new TStatusLine;
  TThreadCheckingHandler messages_;
};

TEST_F(LongWorkTest, RunsOnAThreadOfItsOwnWhileTheWindowWaits) {
  // another window whose central area was disabled before: it stays so
  QMainWindow other;
  other.setCentralWidget(new QLabel("autre"));
  // Disabled before the work starts, this area must still be disabled afterwards, so the end of
  // the work re-enables only what it disabled.
  other.centralWidget()->setEnabled(false);
  other.show();

  std::thread::id worker;
  TSeen during;
  // RunLongWork returns only once the work has ended, and says how it ended.
  TWorkEnd end = RunLongWork(line_, [&] {
    worker = std::this_thread::get_id();
    during = Look();
    Messages().ShowStatus("Exécution de l'étape 1 ...");
    Messages().StartProgress(2);
    Messages().StepProgress();
    Messages().ShowRowsWritten(120);
    Messages().StepProgress();
    Messages().ShowWarning("Le champ Ville est vide");
    Messages().EndProgress();
  });
  EXPECT_EQ(end, TWorkEnd::weDone);
  EXPECT_NE(worker, std::this_thread::get_id());
  // A non-empty id shows that the work body actually ran.
  EXPECT_NE(worker, std::thread::id());

  EXPECT_FALSE(during.menus);
  EXPECT_FALSE(during.central);
  EXPECT_FALSE(during.toolBar);
  EXPECT_TRUE(during.statusLine) << "the Cancel button stays usable";
  EXPECT_TRUE(during.gauge);
  EXPECT_TRUE(during.cancel);
  EXPECT_TRUE(during.running);
  EXPECT_TRUE(during.anyCursor);
  EXPECT_EQ(during.cursor, Qt::WaitCursor);

  // Every message sent from the worker thread must reach the handler on the windows' thread.
  EXPECT_EQ(messages_.offGuiThread, 0);
  EXPECT_EQ(messages_.statuses, std::vector<std::string>{"Exécution de l'étape 1 ..."});
  EXPECT_EQ(messages_.progress,
            (std::vector<std::string>{"start 2", "step", "rows 120", "step", "end"}));
  EXPECT_EQ(messages_.warnings, std::vector<std::string>{"Le champ Ville est vide"});

  TSeen after = Look();
  EXPECT_TRUE(after.menus);
  EXPECT_TRUE(after.central);
  EXPECT_TRUE(after.toolBar);
  EXPECT_FALSE(after.gauge);
  EXPECT_FALSE(after.cancel);
  EXPECT_FALSE(after.running);
  EXPECT_FALSE(after.anyCursor);
  EXPECT_FALSE(other.centralWidget()->isEnabled());
}

// Work that waits for the cancel, then ends as the case says; a work that is never
// cancelled gives up after a while, so that the test fails instead of hanging.
TEST_F(LongWorkTest, CancelStopsTheWorkAndWhatFollowsIsNotShown) {
  struct Case {
    const char* what;
    std::function<void()> after;  // what the work does once it sees the cancel
  };
  const Case cases[] = {
      {"it stops at its next check", [] { CheckInterrupt(); }},
      {"its statement fails with an error box first",
       [] {
         Messages().ShowError("interrupted by the user (SQLITE_INTERRUPT)");
         throw std::runtime_error("interrupted");
       }},
      {"it returns", [] {}},
  };
  // Each case gets its own timer. It tries every 5 ms but clicks only while Cancel is visible and
  // enabled, so clicks equal to 1 shows that the button goes away after the first click.
  for (const Case& test : cases) {
    QTimer clicker;
    int clicks = 0;
    QObject::connect(&clicker, &QTimer::timeout, [this, &clicks] {
      QPushButton* cancel = line_->CancelButton();
      if (cancel->isVisible() && cancel->isEnabled()) {
        cancel->click();
        ++clicks;
      }
    });
    clicker.start(5);
    auto started = std::chrono::steady_clock::now();
    bool sawCancel = false;
    TWorkEnd end = RunLongWork(line_, [&] {
      // The 10 s cap ends the wait when no cancel comes, so the sawCancel and end checks fail
      // instead of the test hanging.
      while (!InterruptRequested() && std::chrono::steady_clock::now() - started < 10s)
        std::this_thread::sleep_for(1ms);
      sawCancel = InterruptRequested();
      test.after();
    });
    clicker.stop();
    EXPECT_EQ(end, TWorkEnd::weInterrupted) << test.what;
    EXPECT_TRUE(sawCancel) << test.what;
    EXPECT_EQ(clicks, 1) << test.what;
    EXPECT_EQ(line_->Text(), "Interrompu.") << test.what;
    // messages_ is shared by all three cases. It stays empty even after the second case calls
    // ShowError once the cancel is seen.
    EXPECT_TRUE(messages_.errors.empty()) << test.what;
    // The interrupt request must be cleared when the work ends, or the next case's loop would exit
    // at once.
    EXPECT_FALSE(InterruptRequested()) << test.what << ": lowered for the next work";
    EXPECT_FALSE(line_->CancelButton()->isVisible()) << test.what;
  }
}

TEST_F(LongWorkTest, ItsErrorsComeBackToTheWindowsThread) {
  // from the caller: the work's error raised again where the work was started
  EXPECT_THROW(RunLongWork(line_, [] { throw EMxException("Accès refusé."); }), EMxException);
  EXPECT_THROW(RunLongWork(line_, [] { throw std::out_of_range("index"); }), std::out_of_range);
  // EMxInterrupted comes back as the weInterrupted result instead of an exception.
  EXPECT_EQ(RunLongWork(line_, [] { throw EMxInterrupted("Interrompu."); }),
            TWorkEnd::weInterrupted)
      << "an interruption is no error";

  // from a window command: the error handler, on the windows' thread, names the control
  QAction miRun("E&xécuter");
  // HandledCommand turns the escaped runtime_error into one error that names the QAction.
  // EMxFileNotFound becomes a warning with its text, as the checks below show.
  QObject::connect(&miRun, &QAction::triggered, HandledCommand(&miRun, [this] {
    RunLongWork(line_, [] { throw std::runtime_error("disque plein"); });
  }));
  QAction miOpen("&Ouvrir");
  QObject::connect(&miOpen, &QAction::triggered, HandledCommand(&miOpen, [this] {
    RunLongWork(line_, [] { throw EMxFileNotFound("DEMO.MDD introuvable"); });
  }));
  miRun.trigger();
  miOpen.trigger();
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("QAction"), std::string::npos) << messages_.errors[0];
  EXPECT_NE(messages_.errors[0].find("disque plein"), std::string::npos) << messages_.errors[0];
  EXPECT_EQ(messages_.warnings, std::vector<std::string>{"DEMO.MDD introuvable"});
  EXPECT_EQ(messages_.offGuiThread, 0);
  EXPECT_FALSE(LongWorkRunning());
}

TEST_F(LongWorkTest, QuestionsAreAskedOnTheWindowsThreadWithTheArrowCursor) {
  struct TAsked {
    bool onGuiThread = false;
    // BlankCursor is the starting value, so a question asked with no override cursor keeps a shape
    // that fails the arrow check.
    Qt::CursorShape cursor = Qt::BlankCursor;
    int times = 0;
  };
  auto note = [](TAsked& asked) {
    ++asked.times;
    asked.onGuiThread = OnGuiThread();
    if (QCursor* cursor = QApplication::overrideCursor()) asked.cursor = cursor->shape();
  };
  TAsked login, prompt, relocate;
  TServicesScope services;
  services->Login = [&](const std::string& caption, std::string& user, std::string&) {
    note(login);
    // The answer depends on the caption, which shows that the caption reached the windows' thread
    // unchanged.
    user = caption == "Accès à DEMO.MDD" ? "demo" : "?";
    return true;
  };
  services->Prompt = [&](TMxDataModel*, const std::string&, TMxParamControlList&, bool) {
    note(prompt);
    return false;
  };
  services->RelocateFile = [&](TMxFile&, std::string& path) {
    note(relocate);
    path = "/ailleurs/DEMO.MDD";
    return true;
  };
  std::string user, password, path;
  bool prompted = true, relocated = false;
  TMxParamControlList controls(nullptr);
  TMxFile file(nullptr);
  RunLongWork(line_, [&] {
    Services().Login("Accès à DEMO.MDD", user, password);
    prompted = Services().Prompt(nullptr, "DEMO", controls, false);
    relocated = Services().RelocateFile(file, path);
  });
  EXPECT_EQ(user, "demo");
  EXPECT_FALSE(prompted);
  EXPECT_TRUE(relocated);
  EXPECT_EQ(path, "/ailleurs/DEMO.MDD");
  for (const TAsked* asked : {&login, &prompt, &relocate}) {
    EXPECT_EQ(asked->times, 1);
    EXPECT_TRUE(asked->onGuiThread);
    EXPECT_EQ(asked->cursor, Qt::ArrowCursor) << "over the busy cursor while the work waits";
  }
  // After the work, the Login service is still the one this test set.
  EXPECT_TRUE(static_cast<bool>(Services().Login)) << "the program's own questions stay";
}

TEST_F(LongWorkTest, WorkStartedWhileOneRunsRunsAtOnce) {
  std::thread::id outer, inner;
  bool innerRunning = false;
  RunLongWork(line_, [&] {
    outer = std::this_thread::get_id();
    // Work started from inside running work does not start another thread. It runs at once on the
    // outer work's thread, as the inner == outer check shows.
    EXPECT_EQ(RunLongWork(line_, [&] { inner = std::this_thread::get_id(); }), TWorkEnd::weDone);
    // and from the windows' thread, as a dialog the work shows would start it
    RunOnGuiThread(
        [&] { RunLongWork(line_, [&] { innerRunning = OnGuiThread() && LongWorkRunning(); }); });
  });
  EXPECT_EQ(inner, outer);
  EXPECT_TRUE(innerRunning);
  // Only the outermost work's end clears the running state.
  EXPECT_FALSE(LongWorkRunning());
}

}  // namespace
}  // namespace sorbelin::testing
