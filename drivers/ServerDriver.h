// The common part of the engines that reach database servers through a client library
// (the ODBC engine, the PostgreSQL engine): one connection to one database at a time with
// its login and the host's login question, the datasets of server results, and the driver
// operations that differ between them only by how a statement runs and how the
// catalogue is read.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "drivers/DataCursors.h"
#include "drivers/DataIntf.h"
#include "framework/MxExceptions.h"

namespace sorbelin {

// A failure reported by a server or its client library: its message, and the SQLSTATE
// when there is one, for the callers that act on the kind of failure.
class EServerError : public EMxException {
 public:
  EServerError(std::string message, std::string state)
      : EMxException(std::move(message)), state_(std::move(state)) {}
  const char* ClassName() const override { return "EServerError"; }
  const std::string& SqlState() const { return state_; }

 private:
  std::string state_;
};

// Whether a failed connection was refused for its login (missing or wrong), rather than
// for a server that cannot be reached or a database that does not exist: another login
// could then succeed. The SQLSTATE class 28 says so; PostgreSQL's client library and its
// ODBC driver report failed connections without it (or as 08001), so the server's and
// the client library's texts are read as well. Those are the English texts: a server or
// client library that speaks another language gets no login question for its refusals.
bool IsLoginRefusal(const std::string& sqlState, const std::string& message);

// A table name of a server's catalogue may be "schema.table": the two apart (no schema:
// empty).
void SplitTableName(const std::string& table, std::string& schema, std::string& name);

// The statements under way of a server engine, for a cancellation coming from another
// thread (the run being interrupted while its thread waits for the server): a statement
// leaves the set before it is freed, under the same lock.
template <typename Handle>
class TLiveStatements {
 public:
  void Add(Handle handle) {
    std::lock_guard lock(lock_);
    handles_.insert(handle);
  }
  void Remove(Handle handle) {
    std::lock_guard lock(lock_);
    handles_.erase(handle);
  }
  template <typename Action>
  void ForEach(Action&& action) {
    std::lock_guard lock(lock_);
    for (Handle handle : handles_) action(handle);
  }

 private:
  std::mutex lock_;
  std::set<Handle> handles_;
};

// A driver's connection object: a database (the data model's name for it) with its login.
class TServerConnection : public TObject {
 public:
  const char* ClassName() const override { return "TServerConnection"; }

  std::string DataSource;
  std::string UserName;
  std::string Password;
  // A connection refused for its login asks the host's login question.
  bool HostLogin = false;
  // The message of the last failed connection: the database and the server's reason
  // (never the password), for the query that finds the connection closed.
  std::string LastError;

  virtual bool Connected() const = 0;
  // Connects with the login. With HostLogin, a connection refused for its login
  // (IsLoginRefusal) asks the host's login question once and tries again with the answer;
  // a server that cannot be reached asks nothing. Raises EServerError naming the database
  // with the server's reason when no connection results; when the question itself fails
  // (a host with nobody to ask), where such a login is kept follows the reason.
  void Open();
  virtual void Close() = 0;

  // The database as messages show it (a connection string without its password).
  virtual std::string ShownName() const { return DataSource; }
  // Raises that there is no connection: the failed connection's message, which names the
  // database and says why, else that it is not connected.
  [[noreturn]] void RaiseNotConnected() const;

 protected:
  // One attempt with the login as it is; raises EServerError.
  virtual void TryConnect() = 0;
  // Where the login of the database is kept, for a host with nobody to ask.
  virtual std::string WhereTheLoginIsKept() const = 0;

 private:
  [[noreturn]] void Fail(const EServerError& error, const std::string& more = {});
};

// A result or a table description of a server engine.
class TMxServerDataset : public TMxDataset {
 public:
  // No key index: empty name, the key field list is left as it is (GetTable fills it
  // from the catalogue's primary key).
  std::string GetKeyIndex() override { return {}; }
  // Server results are not copied into table files: the table destinations write nothing.
  void DumpTable(const std::string&) override {}
};

// The driver of a server engine with at most one connection.
class TMxServerDriver : public TMxDriver {
 public:
  // The view name is not used: the databases get no views, a view's statement runs as
  // a plain query (PlainQueryText).
  TIMxDataset* OpenQuery(const uint8_t* sql, size_t sqlSize, const std::string& databaseName,
                         const std::string& viewName, const std::string& userName,
                         const std::string& password) override;
  // The catalogue's columns and primary key, the rows not opened.
  TIMxDataset* GetTable(const std::string& databaseName, const std::string& tableName) override;
  void DropView(const std::string&, const std::string&, const std::string&,
                const std::string&) override {}
  void GetTableNames(const std::string& databaseName, uint8_t* buffer, size_t bufferSize) override;
  // The connection's login (given, or answered to the login question); empty when no
  // connection results.
  std::string GetPassword(const std::string& databaseName) override;
  std::string GetUserName(const std::string& databaseName) override;
  // The connection to the database: kept when it is the same database without regard
  // to case (connected or not); otherwise the old one is closed and a new one made. The
  // login is the caller's, else the client library's own sources. A connection refused
  // for its login asks the host's login question and tries the answer; a server that
  // cannot be reached asks nothing. When no connection results, with the caller's login
  // the connection is answered unconnected (the query that needs it shows why); without
  // one the driver is left without connection and the failure, naming the database with
  // the server's reason, goes to the caller.
  TObject* Connect(const std::string& databaseName, const std::string& userName,
                   const std::string& password) override;

 protected:
  std::unique_ptr<TIMxDataset> OpenValues(const std::string& databaseName,
                                          const std::string& userName, const std::string& password,
                                          const std::string& sql) override;

  // The engine's parts.
  virtual std::unique_ptr<TServerConnection> NewConnection() const = 0;
  virtual std::unique_ptr<TMxServerDataset> NewDataset() const = 0;
  // The driver's class, which the failures of GetTable name.
  virtual const char* DriverClass() const = 0;
  // A statement's result on the open connection; raises with the server's message.
  virtual std::unique_ptr<TDataCursor> OpenCursor(const std::string& sql) = 0;
  virtual std::vector<std::string> TableNames() = 0;
  virtual std::vector<TDataCursor::FieldDef> TableFields(const std::string& table) = 0;
  // The primary key's columns in key order; empty when there is none.
  virtual std::vector<std::string> PrimaryKey(const std::string& table) = 0;
  // The foreign keys the table declares; empty when its catalogue tells none.
  virtual std::vector<TIMxForeignKey> ForeignKeys(const std::string& table) = 0;

  // The open connection to that database; raises with the reason when there is none.
  TServerConnection& RequireConnection(const std::string& databaseName) const;
  TServerConnection* ServerConnection() const { return connection_.get(); }

 private:
  std::unique_ptr<TServerConnection> connection_;
};

}  // namespace sorbelin
