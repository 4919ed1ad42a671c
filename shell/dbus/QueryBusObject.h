// The object the session-bus server publishes at /System: the macro commands of the
// query server and its "Data" item. Kept apart from QueryBusServer.h so that the
// program's main stays free of Qt.
#pragma once

#include <QObject>
#include <QString>

#include "shell/AutomationServer.h"

namespace sorbelin {

class TQueryBusObject : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.sorbelin.Sorb32.System")
  Q_PROPERTY(QString Data READ Data)

 public:
  explicit TQueryBusObject(QObject* parent = nullptr);
  ~TQueryBusObject() override;

  QString Data() const;

 public Q_SLOTS:
  // Runs the command lines (TQueryServer::ExecuteMacro).
  void Execute(const QString& macro);
  // The "Data" item.
  QString Request() const;

 Q_SIGNALS:
  // Sent each time a command gives Data its text.
  void DataChanged(const QString& data);

 private:
  TQueryServer server_;
};

}  // namespace sorbelin
