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

#include "framework/MxExceptions.h"
#include "framework/MxTypes.h"

namespace sorbelin {

// A failure reported by the server or by libpq: its message, and the SQLSTATE when the
// server sent one.
class EPgError : public EMxException {
 public:
  EPgError(std::string message, std::string state)
      : EMxException(std::move(message)), state_(std::move(state)) {}
  const char* ClassName() const override { return "EPgError"; }
  const std::string& SqlState() const { return state_; }

 private:
  std::string state_;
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

// How a connection refused for its login is completed: not at all, or by asking the host
// program's login question.
enum class TPgPrompt { NoPrompt, HostLogin };

// The driver's connection object: a database entry with its login.
class TPgConnection : public TObject {
 public:
  const char* ClassName() const override { return "TPgConnection"; }

  std::string Database;
  std::string UserName;
  std::string Password;
  TPgPrompt Prompt = TPgPrompt::NoPrompt;
  // The message of the last failed connection: the database entry (without a password
  // it may hold) and the server's reason, for the query that finds the connection closed.
  std::string LastError;

  bool Connected() const { return sessions_ != nullptr; }
  // Connects with the login. With HostLogin, a connection refused for its login asks the
  // host's login question once and tries again with the answer; a server that cannot be
  // reached asks nothing. Raises EPgError naming the database entry with the server's
  // reason when no connection results; when the question itself fails (a host with
  // nobody to ask), where such a login is kept follows the reason.
  void Open();
  void Close() { sessions_.reset(); }
  // The open connection's sessions; raises when not connected.
  const TPgSessionsPtr& Sessions() const;

 private:
  void TryConnect();
  [[noreturn]] void Fail(const EPgError& error, const std::string& more = {});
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

// The services of the user's and the system's service files (pg_service.conf), in file
// order, each once.
std::vector<std::string> PgServiceNames();

}  // namespace sorbelin
