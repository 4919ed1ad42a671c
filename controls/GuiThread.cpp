#include "controls/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

#include "controls/WindowCommands.h"

namespace sorbelin {

bool OnGuiThread() {
  QCoreApplication* application = QCoreApplication::instance();
  return !application || QThread::currentThread() == application->thread();
}

void RunOnGuiThread(const std::function<void()>& action) {
  if (OnGuiThread()) {
    action();
    return;
  }
  // An error must not leave the windows' thread through Qt: it goes back to the caller.
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&action, &failure] {
        try {
          action();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

void PostToGuiThread(std::function<void()> action) {
  if (OnGuiThread()) {
    action();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(),
                            HandledCommand(nullptr, std::move(action)), Qt::QueuedConnection);
}

}  // namespace sorbelin
