// Our own thin layer over libpq, for the PostgreSQL engine library: a database entry (a
// connection string or a service name of pg_service.conf) with its login, the server
// connections ("sessions") that its statements use, cancellation from another thread, the
// catalogue (tables, columns, primary keys) and the services listed in the service files.
// Texts are UTF-8 both ways. Failures raise EPgError with the server's or the client
// library's message; no message ever holds a password.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/ServerDriver.h"

namespace sorbelin {

// A failure reported by the server or by libpq: its message, and the SQLSTATE when the
// server sent one.
class EPgError : public EServerError {
 public:
  using EServerError::EServerError;
  const char* ClassName() const override { return "EPgError"; }
};

// libpq's results, cleared with their owner.
struct TPgResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using TPgResult = std::unique_ptr<PGresult, TPgResultFree>;

// One server connection. A statement whose result streams holds it until its last row
// (Busy); every other statement of the login takes another one meanwhile, since a server
// connection serves one statement at a time.
class TPgCancelScope;
class TPgSession {
 public:
  explicit TPgSession(PGconn* conn);
  ~TPgSession();
  TPgSession(const TPgSession&) = delete;
  TPgSession& operator=(const TPgSession&) = delete;
  PGconn* Conn() const { return conn_; }
  bool Busy() const { return busy_; }
  bool Usable() const { return PQstatus(conn_) == CONNECTION_OK; }
  // Sends a statement whose rows then come one result at a time (libpq's single-row
  // mode) and marks the session busy; raises with the server's message.
  void SendStreaming(const std::string& sql);
  // The statement's next result, nullptr once it has none left.
  TPgResult NextResult() const { return TPgResult(PQgetResult(conn_)); }
  // Reads what is left of the statement's results and marks the session free.
  void Finish();
  // Stops a statement still sending rows (the server is told to cancel it) and closes the
  // connection, which nothing then uses again.
  void Abandon();
  // Runs a statement to its end with text parameters; raises with the server's message.
  TPgResult Exec(const std::string& sql, const std::vector<std::string>& params = {}) const;

 private:
  PGconn* conn_;
  bool busy_ = false;
  std::unique_ptr<TPgCancelScope> streaming_;  // while the statement streams
};
using TPgSessionPtr = std::shared_ptr<TPgSession>;

// The raises of a failed result or connection: the server's message and SQLSTATE.
[[noreturn]] void RaisePgResult(const PGresult* result, PGconn* conn);
// Whether a result is a failure (not a row, not the end of rows, not a command's end).
bool IsPgFailure(const PGresult* result);

// The sessions of one login on one database entry. Results keep it while they read on,
// so that a result still open after its driver moved to another database ends cleanly.
class TPgSessions {
 public:
  // `database`: a connection string ("host=... dbname=...", "postgresql://...") or the
  // name of a service; an empty login leaves libpq its own sources (the service, the
  // environment, ~/.pgpass).
  TPgSessions(std::string database, std::string userName, std::string password);
  ~TPgSessions();
  TPgSessions(const TPgSessions&) = delete;
  TPgSessions& operator=(const TPgSessions&) = delete;
  // A free session, opened when every one is busy; raises EPgError when the server
  // refuses the connection (NeedsPassword then tells a missing password).
  TPgSessionPtr Acquire();
  bool NeedsPassword() const { return needsPassword_; }
  // Runs a statement to its end on a free session.
  TPgResult Exec(const std::string& sql, const std::vector<std::string>& params = {});

 private:
  TPgSessionPtr Open();
  std::string database_, userName_, password_;
  std::vector<TPgSessionPtr> sessions_;
  bool needsPassword_ = false;
};
using TPgSessionsPtr = std::shared_ptr<TPgSessions>;

// The driver's connection object: a database entry (DataSource) with its login.
class TPgConnection : public TServerConnection {
 public:
  const char* ClassName() const override { return "TPgConnection"; }
  bool Connected() const override { return sessions_ != nullptr; }
  // Results still open keep their sessions and read on.
  void Close() override { sessions_.reset(); }
  std::string ShownName() const override;
  // The open connection's sessions; raises when not connected.
  const TPgSessionsPtr& Sessions() const;

 protected:
  void TryConnect() override;
  std::string WhereTheLoginIsKept() const override;

 private:
  TPgSessionsPtr sessions_;
};

// The database entry as messages show it: a connection string without its password.
std::string PgDisplayName(const std::string& database);

// Asks the server to cancel every statement under way, from any thread (the run being
// interrupted while another thread waits for the server).
void CancelPgStatements();

// One column of a table of the catalogue.
struct TPgColumn {
  std::string Name;
  unsigned TypeOid = 0;
  int TypeModifier = -1;
};

// The catalogue of a connection. Table names may be "schema.table"; a name alone is
// looked for in the search path.
std::vector<std::string> PgTableNames(TPgSessions& sessions);
std::vector<TPgColumn> PgTableColumns(TPgSessions& sessions, const std::string& table);
// The primary key's columns in key order; empty when the table has none.
std::vector<std::string> PgPrimaryKey(TPgSessions& sessions, const std::string& table);
// The foreign keys the table declares (pg_constraint), columns in key order.
std::vector<TIMxForeignKey> PgForeignKeys(TPgSessions& sessions, const std::string& table);

// The services of the user's and the system's service files (pg_service.conf), in file
// order, each once.
std::vector<std::string> PgServiceNames();

}  // namespace sorbelin
