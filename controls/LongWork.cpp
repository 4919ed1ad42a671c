#include "controls/LongWork.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "controls/GuiThread.h"
#include "controls/StatusLine.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {
namespace {

bool running = false;

// Often enough that a statement started just after the click stops at once.
constexpr int kCancelAgainMs = 100;

// The work's messages, shown by the program's handler on the windows' thread: dialogs
// while the work waits, status texts and progress queued without waiting. After a cancel
// the failures the interruption causes are not shown.
class TWorkMessages : public TMessageHandler {
 public:
  TWorkMessages(TMessageHandler& next, const std::atomic<bool>& cancelled)
      : next_(next), cancelled_(cancelled) {}

  void ShowWarning(const std::string& text) override {
    if (!cancelled_) RunOnGuiThread([this, &text] { next_.ShowWarning(text); });
  }
  void ShowError(const std::string& text) override {
    if (!cancelled_) RunOnGuiThread([this, &text] { next_.ShowError(text); });
  }
  TErrorChoice ShowErrorWindow(const std::string& caption, const std::string& detail) override {
    TErrorChoice choice = TErrorChoice::ecIgnore;
    if (!cancelled_) RunOnGuiThread([&] { choice = next_.ShowErrorWindow(caption, detail); });
    return choice;
  }
  // Queued: the handler outlives the work (it is the program's), the texts are copied.
  void ShowStatus(const std::string& text) override {
    PostToGuiThread([&next = next_, text] { next.ShowStatus(text); });
  }
  void ShowRowsWritten(long long rows) override {
    PostToGuiThread([&next = next_, rows] { next.ShowRowsWritten(rows); });
  }
  void StartProgress(int max) override {
    PostToGuiThread([&next = next_, max] { next.StartProgress(max); });
  }
  void StepProgress() override {
    PostToGuiThread([&next = next_] { next.StepProgress(); });
  }
  void EndProgress() override {
    PostToGuiThread([&next = next_] { next.EndProgress(); });
  }
  // the busy cursor shows for the whole work already

 private:
  TMessageHandler& next_;
  const std::atomic<bool>& cancelled_;
};

// The services' questions asked on the windows' thread, with the arrow cursor.
void AskOnGuiThread(TMxServices& services) {
  if (auto login = services.Login) {
    services.Login = [login](const std::string& caption, std::string& userName,
                             std::string& password) {
      bool answer = false;
      RunOnGuiThread([&] {
        TDialogCursor cursor;
        answer = login(caption, userName, password);
      });
      return answer;
    };
  }
  if (auto prompt = services.Prompt) {
    services.Prompt = [prompt](TMxDataModel* model, const std::string& caption,
                               TMxParamControlList& controls, bool test) {
      bool answer = false;
      RunOnGuiThread([&] {
        TDialogCursor cursor;
        answer = prompt(model, caption, controls, test);
      });
      return answer;
    };
  }
  if (auto relocate = services.RelocateFile) {
    services.RelocateFile = [relocate](TMxFile& file, std::string& path) {
      bool answer = false;
      RunOnGuiThread([&] {
        TDialogCursor cursor;
        answer = relocate(file, path);
      });
      return answer;
    };
  }
}

// The commands of every working window wait while the work runs; status lines stay.
class TDisabledCommands {
 public:
  TDisabledCommands() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<QMainWindow*>(top);
      if (!window) continue;
      Disable(window->menuWidget());
      Disable(window->centralWidget());
      for (QToolBar* bar : window->findChildren<QToolBar*>()) Disable(bar);
      for (QDockWidget* dock : window->findChildren<QDockWidget*>()) Disable(dock);
    }
  }
  ~TDisabledCommands() {
    for (const QPointer<QWidget>& widget : disabled_)
      if (widget) widget->setEnabled(true);
  }
  TDisabledCommands(const TDisabledCommands&) = delete;
  TDisabledCommands& operator=(const TDisabledCommands&) = delete;

 private:
  void Disable(QWidget* widget) {
    if (!widget || !widget->isEnabled()) return;
    widget->setEnabled(false);
    disabled_.emplace_back(widget);
  }
  std::vector<QPointer<QWidget>> disabled_;
};

TWorkEnd RunHere(const std::function<void()>& work) {
  try {
    work();
  } catch (const EMxInterrupted&) {
    return TWorkEnd::weInterrupted;
  }
  return InterruptRequested() ? TWorkEnd::weInterrupted : TWorkEnd::weDone;
}

}  // namespace

bool LongWorkRunning() { return running; }

TDialogCursor::TDialogCursor() : pushed_(QApplication::overrideCursor() != nullptr) {
  if (pushed_) QApplication::setOverrideCursor(Qt::ArrowCursor);
}

TDialogCursor::~TDialogCursor() {
  if (pushed_) QApplication::restoreOverrideCursor();
}

TWorkEnd RunLongWork(TStatusLine* statusLine, const std::function<void()>& work) {
  if (!qApp || !OnGuiThread() || running) return RunHere(work);
  TValueScope<bool> runningScope(running, true);
  ClearInterrupt();
  // lowered again at the end: the windows read rows afterwards, which look at the flag
  TScopeExit lowerFlag([] { ClearInterrupt(); });

  std::atomic<bool> cancelled{false};
  TWorkMessages messages(Messages(), cancelled);
  TServicesScope services;
  services->MessageHandler = &messages;
  AskOnGuiThread(*services);

  QApplication::setOverrideCursor(Qt::WaitCursor);
  TScopeExit restoreCursor([] { QApplication::restoreOverrideCursor(); });
  TDisabledCommands disabled;
  QPointer<TStatusLine> line(statusLine);
  QTimer cancelAgain;
  QObject::connect(&cancelAgain, &QTimer::timeout, [] { CancelEngineWork(); });
  if (line) {
    line->StartProgress(0);
    line->ShowCancel([&cancelled, &cancelAgain, line] {
      cancelled = true;
      RequestInterrupt();
      CancelEngineWork();
      cancelAgain.start(kCancelAgainMs);
      if (line) line->ShowText(QString::fromStdString(Translate("Interrompu.")));
    });
  }
  TScopeExit hideGauge([line] {
    if (!line) return;
    line->HideCancel();
    line->EndProgress();
  });

  // the model's notifications the work fires wait until it has let go of the model
  THoldAfterWork notifications;
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    // wakes the windows' thread up, which may be waiting for events
    QMetaObject::invokeMethod(
        qApp, [] {}, Qt::QueuedConnection);
  });
  // Events run until the work is done, even when the application is asked to quit
  // meanwhile: the work may be waiting for an answer from this thread.
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
  cancelAgain.stop();
  // what the work queued last (status texts, progress) before the scopes end
  QCoreApplication::sendPostedEvents();
  notifications.Release();

  bool interrupted = cancelled || InterruptRequested();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const EMxInterrupted&) {
      return TWorkEnd::weInterrupted;
    } catch (...) {
      if (!interrupted) throw;
    }
  }
  return interrupted ? TWorkEnd::weInterrupted : TWorkEnd::weDone;
}

}  // namespace sorbelin
