// The message interface of the programs with windows: message boxes over the working
// window, status texts and rows written in its status line, the busy cursor and the
// progress gauge, from the windows' thread and from the thread of long work.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "controls/StatusLine.h"
#include "framework/F_Errors.h"
#include "framework/MxServices.h"
#include "shell/windows/QtMessages.h"
#include "tests/windows/WindowTestSupport.h"

namespace sorbelin::testing {
namespace {

using namespace std::chrono_literals;

// A working window with its status line, active, and the Qt message interface installed.
class QtMessagesTest : public ::testing::Test {
 protected:
  QtMessagesTest() {
    window_.setObjectName("fmQueryWindow");
    window_.setStatusBar(line_);
    window_.show();
    line_->MakeActive();
    services_->MessageHandler = &handler_;
    QGuiApplication::setApplicationDisplayName("Sorbelin");
  }
  ~QtMessagesTest() override { QGuiApplication::setApplicationDisplayName(QString()); }

  // Runs `work` on a thread of its own while the windows' thread handles events, as long
  // work does; false when it did not end in time.
  static bool OnAnotherThread(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < deadline)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();  // a work still waiting would be answered by the modal watch by now
    QApplication::processEvents();
    return done;
  }

  QMainWindow window_;
  TStatusLine* line_ = new TStatusLine;
  TServicesScope services_;
  TQtMessageHandler handler_;
};

struct TBoxSeen {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text, title;
  Qt::TextFormat format = Qt::AutoText;
  QWidget* parent = nullptr;
  bool onGuiThread = false;
};

ModalWatch AnswerBox(TBoxSeen& seen) {
  return ModalWatch("MessageBox", [&seen](QWidget& widget) {
    auto& box = *qobject_cast<QMessageBox*>(&widget);
    seen = {box.icon(),         box.text(),
            box.windowTitle(),  box.textFormat(),
            box.parentWidget(), QThread::currentThread() == QApplication::instance()->thread()};
    box.button(QMessageBox::Ok)->click();
  });
}

TEST_F(QtMessagesTest, WarningsInformationsAndErrorsAreBoxesOverTheWorkingWindow) {
  struct Case {
    const char* what;
    void (TQtMessageHandler::*show)(const std::string&);
    QMessageBox::Icon icon;
    bool fromWork;
  };
  const Case cases[] = {
      {"a warning", &TQtMessageHandler::ShowWarning, QMessageBox::Warning, false},
      {"an error", &TQtMessageHandler::ShowError, QMessageBox::Critical, false},
      {"an information", &TQtMessageHandler::ShowInformation, QMessageBox::Information, false},
      {"a warning of long work", &TQtMessageHandler::ShowWarning, QMessageBox::Warning, true},
      {"an error of long work", &TQtMessageHandler::ShowError, QMessageBox::Critical, true},
  };
  for (const Case& test : cases) {
    TBoxSeen seen;
    std::string text = "Le fichier <DEMO.TXT> est en lecture seule.";
    {
      ModalWatch watch = AnswerBox(seen);
      if (test.fromWork)
        EXPECT_TRUE(OnAnotherThread([&] { (handler_.*test.show)(text); })) << test.what;
      else
        (handler_.*test.show)(text);
      EXPECT_TRUE(watch.Answered()) << test.what;
    }
    EXPECT_EQ(seen.icon, test.icon) << test.what;
    EXPECT_EQ(seen.text.toStdString(), text) << test.what;
    EXPECT_EQ(seen.format, Qt::PlainText) << test.what << ": shown as written";
    EXPECT_EQ(seen.title, "Sorbelin") << test.what;
    EXPECT_EQ(seen.parent, &window_) << test.what;
    EXPECT_TRUE(seen.onGuiThread) << test.what;
  }

  // a hidden working window is no parent: the box stands alone
  window_.hide();
  EXPECT_EQ(MessageParent(), nullptr);
  TBoxSeen seen;
  {
    ModalWatch watch = AnswerBox(seen);
    handler_.ShowWarning("seul");
  }
  EXPECT_EQ(seen.parent, nullptr);
}

TEST_F(QtMessagesTest, StatusTextsAndRowsWrittenShowInTheActiveStatusLine) {
  handler_.ShowStatus("Exécution de l'étape 1 ...");
  EXPECT_EQ(line_->Text(), "Exécution de l'étape 1 ...") << "at once on the windows' thread";
  handler_.ShowRowsWritten(1200);
  EXPECT_EQ(line_->Text(), "Exécution de l'étape 1 ...  1200 lignes écrites");
  handler_.ShowRowsWritten(2400);
  EXPECT_EQ(line_->Text(), "Exécution de l'étape 1 ...  2400 lignes écrites");

  // from long work: queued, shown once the windows' thread has its events
  EXPECT_TRUE(OnAnotherThread([this] {
    handler_.ShowStatus("Exécution de l'étape 2 ...");
    handler_.ShowRowsWritten(7);
  }));
  EXPECT_EQ(line_->Text(), "Exécution de l'étape 2 ...  7 lignes écrites");

  handler_.ShowStatus("");
  handler_.ShowRowsWritten(3);
  EXPECT_EQ(line_->Text(), "3 lignes écrites");

  // another working window activated: its status line takes the texts
  QMainWindow other;
  auto* otherLine = new TStatusLine;
  other.setStatusBar(otherLine);
  otherLine->MakeActive();
  handler_.ShowStatus("Chargement terminé");
  EXPECT_EQ(otherLine->Text(), "Chargement terminé");
  EXPECT_EQ(line_->Text(), "3 lignes écrites");
}

TEST_F(QtMessagesTest, BusyCursorsNestAndGiveBackTheCursorBefore) {
  QApplication::setOverrideCursor(Qt::IBeamCursor);  // somebody else's
  auto shape = [] {
    QCursor* cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BlankCursor;
  };
  {
    TBusyCursor outer;
    EXPECT_EQ(shape(), Qt::WaitCursor);
    {
      TBusyCursor inner;
      EXPECT_EQ(shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(shape(), Qt::WaitCursor) << "the outer one still shows";
  }
  EXPECT_EQ(shape(), Qt::IBeamCursor);
  handler_.EndBusy();  // one end too many takes nobody else's cursor away
  EXPECT_EQ(shape(), Qt::IBeamCursor);

  // from long work, queued to the windows' thread
  EXPECT_TRUE(OnAnotherThread([this] { handler_.BeginBusy(); }));
  EXPECT_EQ(shape(), Qt::WaitCursor);
  EXPECT_TRUE(OnAnotherThread([this] { handler_.EndBusy(); }));
  EXPECT_EQ(shape(), Qt::IBeamCursor);
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtMessagesTest, TheGaugeFollowsTheWork) {
  QProgressBar& gauge = *line_->Gauge();
  {
    TProgressGauge progress(3);
    EXPECT_TRUE(gauge.isVisible());
    EXPECT_EQ(gauge.maximum(), 3);
    EXPECT_EQ(gauge.value(), 0);
    progress.Step();
    progress.Step();
    EXPECT_EQ(gauge.value(), 2);
  }
  EXPECT_FALSE(gauge.isVisible());

  EXPECT_TRUE(OnAnotherThread([] {
    TProgressGauge progress(4);
    progress.Step();
  }));
  EXPECT_FALSE(gauge.isVisible()) << "started, stepped and ended in order";
  EXPECT_EQ(gauge.maximum(), 4);

  // no working window: nothing shows and nothing fails
  delete line_;
  line_ = nullptr;
  ASSERT_EQ(TStatusLine::Active(), nullptr);
  TProgressGauge progress(2);
  progress.Step();
  handler_.ShowStatus("personne");
  handler_.ShowRowsWritten(1);
}

}  // namespace
}  // namespace sorbelin::testing
