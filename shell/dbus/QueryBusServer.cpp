#include "shell/dbus/QueryBusServer.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QSocketNotifier>

#include "framework/F_Errors.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "shell/CommandLineRun.h"
#include "shell/dbus/QueryBusObject.h"

namespace sorbelin {

TQueryBusObject::TQueryBusObject(QObject* parent) : QObject(parent) {
  server_.OnDataChanged = [this](const std::string& data) {
    Q_EMIT DataChanged(QString::fromStdString(data));
  };
}

TQueryBusObject::~TQueryBusObject() { server_.OnDataChanged = nullptr; }

QString TQueryBusObject::Data() const { return QString::fromStdString(server_.Data()); }

void TQueryBusObject::Execute(const QString& macro) { server_.ExecuteMacro(macro.toStdString()); }

QString TQueryBusObject::Request() const { return Data(); }

namespace {

// Closes the descriptor whatever way the server ends.
struct TFileDescriptor {
  int fd = -1;
  ~TFileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int RunQueryBusServer(int argc, char** argv) {
  // The stop signals are read from a descriptor by the event loop, so that the loop ends
  // and everything is released in order. Blocked before Qt starts its threads, so that
  // none of them takes the signal.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  TFileDescriptor stopFd{::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK)};
  if (stopFd.fd < 0) {
    Messages().ShowError(Translate("Le serveur ne peut pas attendre les signaux d'arrêt."));
    return bsStartFailed;
  }

  int qtArgc = argc;
  QCoreApplication application(qtArgc, argv);
  QSocketNotifier stopNotifier(stopFd.fd, QSocketNotifier::Read);
  QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, [&stopFd]() {
    signalfd_siginfo info;
    while (::read(stopFd.fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    QCoreApplication::quit();
  });

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    Messages().ShowError(TranslateFormat("Le bus de session est injoignable : %s",
                                         bus.lastError().message().toStdString()));
    return bsStartFailed;
  }
  // no window to ask with: a prompt takes the values stored with the query
  if (!Services().Prompt) Services().Prompt = StoredValuesPrompt();
  TQueryBusObject system;
  if (!bus.registerObject(kBusObjectPath, &system,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties)) {
    Messages().ShowError(TranslateFormat(
        "L'objet %s ne peut pas être publié sur le bus de session.", kBusObjectPath));
    return bsStartFailed;
  }
  // never queued behind nor replacing another owner: a second server stops at once
  if (!bus.registerService(kBusServiceName)) {
    bus.unregisterObject(kBusObjectPath);
    Messages().ShowError(TranslateFormat(
        "Le nom %s est déjà pris sur le bus de session : un autre serveur de requêtes tourne.",
        kBusServiceName));
    return bsStartFailed;
  }
  int status = application.exec();
  bus.unregisterService(kBusServiceName);
  bus.unregisterObject(kBusObjectPath);
  return status;
}

}  // namespace sorbelin
