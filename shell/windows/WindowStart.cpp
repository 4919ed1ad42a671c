#include "shell/windows/WindowStart.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "controls/QtTranslation.h"
#include "controls/WindowCommands.h"
#include "designer/dialogs/DialogServices.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "shell/CommandLineRun.h"
#include "shell/StartUp.h"
#include "shell/windows/QtMessages.h"

namespace sorbelin {
namespace {

// Errors that leave a window's event handling reach the process-wide handler (the error
// window) instead of ending the program; window commands catch their own first
// (HandledCommand), this is the last resort.
class TWindowApplication : public QApplication {
 public:
  TWindowApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      HandleException(SenderClassName(receiver), error);
    }
    return false;
  }
};

std::unique_ptr<TQtMessageHandler> messageHandler;
// A plain pointer: the error window's Abort ends the process without destroying the
// application, and a static widget would be destroyed after it.
QWidget* mainWindow = nullptr;
int workingWindows = 0;
bool loopRunning = false;

}  // namespace

bool StartWindows(const TWindowProgram& program) {
  QCoreApplication::setApplicationName(QString::fromStdString(program.ApplicationName));
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(program.Title));
  // the working windows decide when the program ends, not whatever window closes last
  QGuiApplication::setQuitOnLastWindowClosed(false);
  messageHandler = std::make_unique<TQtMessageHandler>();
  Services().MessageHandler = messageHandler.get();
  // the login prompt and the question of a file that moved, for every document opened
  InstallDialogServices(Services());
  int splashMilliseconds = program.SplashMilliseconds;
  std::string name = program.ApplicationName;
  bool started = InitialiseProgram(name, [splashMilliseconds, name] {
    // Qt's own buttons and dialogs speak the interface's language from the first window on
    UseQtTranslation(!Global().EnglishInterface());
    ShowSplash(Translate(Format("%s Module Title", name)), splashMilliseconds);
    QCoreApplication::processEvents();
  });
  if (!started) return false;
  mainWindow = new QWidget(nullptr, Qt::Dialog);
  mainWindow->setObjectName(QStringLiteral("fmMainForm"));
  mainWindow->setWindowTitle(QStringLiteral("fmMainForm"));
  return true;
}

void AddWorkingWindow(QWidget* window) {
  window->setAttribute(Qt::WA_DeleteOnClose);
  ++workingWindows;
  QObject::connect(window, &QObject::destroyed, [] {
    // the last working window ends the loop; outside the loop there is nothing to end
    if (--workingWindows == 0 && loopRunning) QCoreApplication::exit(0);
  });
}

int WorkingWindowCount() { return workingWindows; }

int RunMessageLoop() {
  if (workingWindows == 0) return 0;
  loopRunning = true;
  int status = QApplication::exec();
  loopRunning = false;
  return status;
}

QWidget* MainWindow() { return mainWindow; }

QString ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

void FinishWindows() {
  delete mainWindow;
  mainWindow = nullptr;
  FinaliseProgram();
  if (Services().MessageHandler == messageHandler.get()) Services().MessageHandler = nullptr;
  messageHandler.reset();
}

int RunWindowProgram(int& argc, char** argv, const TWindowProgram& program) {
  TWindowApplication application(argc, argv);
  if (!StartWindows(program)) {
    FinishWindows();
    return bsStartFailed;
  }
  if (program.OpenFirstWindow) program.OpenFirstWindow();
  int status = RunMessageLoop();
  FinishWindows();
  return status;
}

}  // namespace sorbelin
