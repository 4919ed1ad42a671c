// The one SQLite session of the embedded engine. Its main database is an empty in-memory
// one; every SQLite database the driver connects to is attached under a schema name of
// its own (the alias name when it is a plain identifier), so that one statement can join
// tables of several databases. Statements are rewritten before SQLite sees them
// (SqliteSqlText.h): ":ALIAS:TABLE" and the bare table names of the statement's database
// become schema-qualified names, and "dir/TABLE.EXT" a virtual table over the file
// (SqliteLocalTables.h).
//
// Views: every view the session makes is a temporary view of the session, which its later
// statements read under the view's database and name, so that a run reads its own rows
// even when another program replaces the view of the same name meanwhile. For other
// programs the view is also stored in its database when its statement reads that
// database only (SQLite keeps no view across files) and the database can be written; the
// stored view is the last one written by anybody.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drivers/sqlite/SqliteCursors.h"
#include "framework/MxExceptions.h"

namespace sorbelin {

class TStrings;

// Tuning of every attached database. A larger page cache keeps the pages that a join
// revisits (the looked-up table of a join). Pages are not read through a memory map:
// when another program truncates or removes the file during a run, a mapped page ends
// the process with a bus error, where a read only fails with a message.
inline constexpr long long kEngineMmapBytes = 0;
inline constexpr int kEngineCacheKiB = 8 << 10;
// How long a statement waits for a lock another program holds on a database (another run
// replacing the same view, a program writing rows) before failing with "database is
// locked". Other runs hold such locks for milliseconds; a few seconds also cover the
// short writes of other programs, while a window waiting on a lock that is never
// released is not frozen for long.
inline constexpr int kEngineBusyTimeoutMs = 5000;

// A database of the session: the connection object that Connect answers.
class TBdeDatabase : public TObject {
 public:
  const char* ClassName() const override { return "TBdeDatabase"; }
  bool IsDirectory() const { return Type == "STANDARD"; }

  std::string Name;                          // as first asked for
  std::string Type;                          // SQLITE or STANDARD
  std::string Path;                          // the database file or the directory
  std::string Schema;                        // schema name in the session (SQLite databases)
  std::string UserName, Password;            // the login of the first Connect
  std::string AliasUserName, AliasPassword;  // the login of the alias file
  bool Attached = false;
  unsigned long long LastUse = 0;
};

class TBdeSession {
 public:
  TBdeSession();
  ~TBdeSession();
  TBdeSession(const TBdeSession&) = delete;
  TBdeSession& operator=(const TBdeSession&) = delete;

  // The database of that name (without regard to case), opened on first use whatever the
  // login; raises EMxException when it cannot be opened (nothing is kept then).
  TBdeDatabase& Connect(const std::string& name, const std::string& userName,
                        const std::string& password);
  TBdeDatabase* Find(const std::string& name) const;

  // A statement run against a database, positioned on its first row.
  std::unique_ptr<TSqliteCursor> OpenStatement(TBdeDatabase& database, const std::string& sql);
  // Drops the session's view of that name and the stored view it stands in front of;
  // raises when there is no such view (or the stored one cannot be dropped).
  void DropView(TBdeDatabase& database, const std::string& viewName);
  // Runs a view definition ("CREATE VIEW name ... AS SELECT ..."; a bare SELECT gets the
  // header) under the name `viewName`: as a view of the session, which the session's
  // statements read, and, when the database can be written, as the view stored in it.
  // Raises when the definition is refused. Answers why the stored view could not be
  // written (empty when it was, or when the database may only be read): the session's
  // view serves all the same.
  std::string CreateView(TBdeDatabase& database, const std::string& viewName,
                         const std::string& sql);
  // The rows of a view made by CreateView.
  std::unique_ptr<TSqliteCursor> OpenView(TBdeDatabase& database, const std::string& viewName);
  // Columns and indexes of a table or view; an empty name gives an empty description.
  std::unique_ptr<TTableCursor> DescribeTable(TBdeDatabase& database, const std::string& tableName);
  // The foreign keys a table of an SQLite database declares (a directory's tables declare
  // none), each with its columns in key order; a key naming no columns of the table it
  // refers to pairs with that table's primary key.
  std::vector<TIMxForeignKey> ForeignKeys(TBdeDatabase& database, const std::string& tableName);
  // Table and view names (with their extensions for directories), sorted; raises on
  // failure with the names gathered so far in `names`.
  void TableNames(TBdeDatabase& database, TStrings& names);

  const TSqliteHandle& Handle() const { return db_; }

 private:
  friend class TSessionResolver;

  void EnsureAttached(TBdeDatabase& database, const std::set<const TBdeDatabase*>& inUse);
  void DetachOne(const std::set<const TBdeDatabase*>& inUse);
  std::string ChooseSchema(const std::string& name);
  bool SchemaHolds(const std::string& schema, const std::string& name) const;
  // Where the session's view of a database's view name stands; none when it has none.
  enum class TViewPlace {
    SessionOnly,     // no stored view of this session's making
    InFrontOfStored  // this session also stored the view in the database
  };
  std::optional<TViewPlace> SessionView(const TBdeDatabase& database,
                                        const std::string& viewName) const;
  bool IsTempView(const TBdeDatabase& database, const std::string& viewName) const {
    return SessionView(database, viewName).has_value();
  }
  void StoreView(TBdeDatabase& database, const std::string& viewName,
                 const std::string& definition);
  std::string ViewKey(const TBdeDatabase& database, const std::string& viewName) const;
  std::string DirectoryTable(const std::string& directory, const std::string& fileName);
  void Execute(const std::string& sql, const std::vector<std::string>& parameters = {}) const;

  TSqliteHandle db_;
  std::vector<std::unique_ptr<TBdeDatabase>> databases_;
  std::map<std::string, TViewPlace> tempViews_;  // by ViewKey
  unsigned long long clock_ = 0;
  int schemaCounter_ = 0;
};

}  // namespace sorbelin
