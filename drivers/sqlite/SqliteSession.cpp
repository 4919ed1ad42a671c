#include "drivers/sqlite/SqliteSession.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "drivers/sqlite/SqliteAliases.h"
#include "drivers/sqlite/SqliteLocalTables.h"
#include "drivers/sqlite/SqliteSqlText.h"
#include "drivers/tablefiles/TableFiles.h"
#include "framework/MxPaths.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An SQLite URI for a file name ("file:" + the path, with the characters that URIs
// reserve escaped), so that the open mode can be given.
std::string FileUri(const std::string& path, const char* mode) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20) {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?mode=" + mode;
}

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

bool HasTableExtension(const std::string& fileName) {
  return EndsWithText(fileName, ".DB") || EndsWithText(fileName, ".DBF") ||
         EndsWithText(fileName, ".TXT");
}

}  // namespace

// Answers the rewrite of a statement run against one database of the session, and
// remembers what the statement reads. In "local" mode the text becomes the body of a
// view stored in that database: its own tables stay unqualified, as SQLite binds them
// to the view's database.
class TSessionResolver : public TSqlNameResolver {
 public:
  TSessionResolver(TBdeSession& session, TBdeDatabase& database, bool local)
      : session_(session), database_(database), local_(local) {
    used_.insert(&database_);
    if (!database_.IsDirectory()) session_.EnsureAttached(database_, used_);
  }

  // The statement reads something else than its own database's stored tables.
  bool ReadsElsewhere() const { return elsewhere_; }

  std::string AliasTable(const std::string& alias, const std::string& table) override {
    TBdeDatabase& target = session_.Connect(alias, {}, {});
    return TableOf(target, table);
  }

  std::string DirectoryTable(const std::string& path) override {
    TFilePathParts parts = SplitFilePath(path);
    std::string directory = parts.Directory;  // without its separator, "/" alone kept
    if (directory.size() > 1) directory.pop_back();
    elsewhere_ = true;
    return session_.DirectoryTable(directory, parts.FileName());
  }

  std::string LocalTable(const std::string& name) override {
    if (database_.IsDirectory()) return DirectoryTable(database_.Path + "/" + name);
    if (std::optional<std::string> view = ViewOfSession(database_, name)) return *view;
    if (local_) return {};
    // Objects of the session's own temporary schema keep their bare name; anything else
    // belongs to the statement's database, where SQLite reports it when it is missing.
    if (!session_.SchemaHolds(database_.Schema, name) && session_.SchemaHolds("temp", name))
      return {};
    return QuoteIdentifier(database_.Schema) + "." + QuoteIdentifier(name);
  }

  std::string QualifiedTable(const std::string& qualifier, const std::string& name) override {
    if (SameTextAscii(qualifier, "main") || SameTextAscii(qualifier, "temp")) {
      elsewhere_ = true;
      return {};
    }
    for (const auto& database : session_.databases_) {
      if (database->Attached && SameTextAscii(database->Schema, qualifier))
        return TableOf(*database, name);
    }
    // A table file of a directory database written without quotes: CUSTOMER.DB
    if (database_.IsDirectory())
      return DirectoryTable(database_.Path + "/" + qualifier + "." + name);
    // An alias used as a schema name.
    if (FindAlias(qualifier)) return AliasTable(qualifier, name);
    return {};
  }

 private:
  std::string TableOf(TBdeDatabase& target, const std::string& table) {
    if (target.IsDirectory()) return DirectoryTable(target.Path + "/" + table);
    used_.insert(&target);
    session_.EnsureAttached(target, used_);
    if (std::optional<std::string> view = ViewOfSession(target, table)) return *view;
    if (&target != &database_) elsewhere_ = true;
    if (local_ && &target == &database_) return QuoteIdentifier(table);
    return QuoteIdentifier(target.Schema) + "." + QuoteIdentifier(table);
  }

  // A view the session made for `target`: the session's statements read the session's
  // view; a view stored beside the one this session stored there reads that stored view
  // (SQLite binds the names of a stored view to its own database).
  std::optional<std::string> ViewOfSession(const TBdeDatabase& target, const std::string& name) {
    std::optional<TBdeSession::TViewPlace> place = session_.SessionView(target, name);
    if (!place) return std::nullopt;
    if (local_ && &target == &database_ && *place == TBdeSession::TViewPlace::InFrontOfStored)
      return QuoteIdentifier(name);
    elsewhere_ = true;
    return "temp." + QuoteIdentifier(name);
  }

  TBdeSession& session_;
  TBdeDatabase& database_;
  bool local_;
  bool elsewhere_ = false;
  std::set<const TBdeDatabase*> used_;
};

TBdeSession::TBdeSession() {
  sqlite3* db = nullptr;
  // The engine driver serves the main thread only: no locking on every call.
  int rc = sqlite3_open_v2(
      ":memory:", &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw EMxException(message);
  }
  // Closed when the session and every cursor it made are gone.
  db_ = TSqliteHandle(db, [](sqlite3* handle) { sqlite3_close_v2(handle); });
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kEngineBusyTimeoutMs);
}

TBdeSession::~TBdeSession() = default;

void TBdeSession::Execute(const std::string& sql,
                          const std::vector<std::string>& parameters) const {
  RunStatement(db_.get(), sql, parameters);
}

TBdeDatabase* TBdeSession::Find(const std::string& name) const {
  for (const auto& database : databases_)
    if (SameText(database->Name, name)) return database.get();
  return nullptr;
}

std::string TBdeSession::ChooseSchema(const std::string& name) {
  auto taken = [this](const std::string& schema) {
    if (SameTextAscii(schema, "main") || SameTextAscii(schema, "temp")) return true;
    for (const auto& database : databases_)
      if (SameTextAscii(database->Schema, schema)) return true;
    return false;
  };
  std::string schema = UpperCaseAscii(name);
  if (IsPlainIdentifier(schema) && !taken(schema)) return schema;
  // Alias names rarely start with "_": these names keep clear of them.
  do schema = "_DB" + std::to_string(++schemaCounter_);
  while (taken(schema));
  return schema;
}

TBdeDatabase& TBdeSession::Connect(const std::string& name, const std::string& userName,
                                   const std::string& password) {
  if (TBdeDatabase* existing = Find(name)) {
    existing->LastUse = ++clock_;
    return *existing;
  }
  auto database = std::make_unique<TBdeDatabase>();
  database->Name = name;
  if (IsDirectoryName(name)) {
    database->Type = kStandardDriverType;
    database->Path = name;
  } else {
    std::optional<TBdeAlias> alias = FindAlias(name);
    if (!alias) throw EMxException(TranslateFormat("Alias de base de données inconnu : %s", name));
    database->Type = alias->Type;
    database->Path = alias->Path;
    database->AliasUserName = alias->UserName;
    database->AliasPassword = alias->Password;
    if (database->Type != kSqliteDriverType && database->Type != kStandardDriverType)
      throw EMxException(TranslateFormat("L'alias %s a le type inconnu \"%s\"", name, alias->Type));
    if (database->Path.empty())
      throw EMxException(TranslateFormat("L'alias %s n'a pas de chemin", name));
  }
  database->UserName = userName;
  database->Password = password;
  if (database->IsDirectory()) {
    while (database->Path.size() > 1 &&
           (database->Path.back() == '/' || database->Path.back() == '\\'))
      database->Path.pop_back();
    if (!IsDirectory(database->Path))
      throw EMxException(TranslateFormat("Le répertoire %s n'existe pas", database->Path));
  } else {
    database->Schema = ChooseSchema(name);
    EnsureAttached(*database, {database.get()});
  }
  database->LastUse = ++clock_;
  databases_.push_back(std::move(database));
  return *databases_.back();
}

void TBdeSession::EnsureAttached(TBdeDatabase& database,
                                 const std::set<const TBdeDatabase*>& inUse) {
  database.LastUse = ++clock_;
  if (database.Attached) return;
  int attached = 0;
  for (const auto& other : databases_) attached += other->Attached ? 1 : 0;
  if (attached >= sqlite3_limit(db_.get(), SQLITE_LIMIT_ATTACHED, -1)) DetachOne(inUse);
  std::string schema = QuoteIdentifier(database.Schema);
  std::string attach = "ATTACH DATABASE ?1 AS " + schema;
  try {
    try {
      Execute(attach, {FileUri(database.Path, "rw")});
    } catch (const ESqliteError&) {
      // A file the user may not change still reads.
      Execute(attach, {FileUri(database.Path, "ro")});
    }
  } catch (const ESqliteError& error) {
    // SQLite's message would name the URI; the kind of failure says enough.
    throw EMxException(TranslateFormat("Impossible d'ouvrir la base de données %s (%s) : %s",
                                       database.Name, database.Path, sqlite3_errstr(error.Code())));
  }
  try {
    Execute("PRAGMA " + schema + ".mmap_size=" + std::to_string(kEngineMmapBytes));
    Execute("PRAGMA " + schema + ".cache_size=-" + std::to_string(kEngineCacheKiB));
    // Reading the schema tells a database file from anything else at once.
    Execute("SELECT count(*) FROM " + schema + ".sqlite_schema");
  } catch (const EMxException& error) {
    try {
      Execute("DETACH DATABASE " + schema);
    } catch (const EMxException&) {
    }
    throw EMxException(TranslateFormat("Impossible d'ouvrir la base de données %s (%s) : %s",
                                       database.Name, database.Path, error.Message()));
  }
  database.Attached = true;
}

void TBdeSession::DetachOne(const std::set<const TBdeDatabase*>& inUse) {
  std::vector<TBdeDatabase*> candidates;
  for (const auto& database : databases_) {
    if (!database->Attached || inUse.count(database.get())) continue;
    // Temporary views read their databases by schema name: keep those attached.
    std::string prefix = ViewKey(*database, {});
    auto view = tempViews_.lower_bound(prefix);
    if (view != tempViews_.end() && view->first.compare(0, prefix.size(), prefix) == 0) continue;
    candidates.push_back(database.get());
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const TBdeDatabase* a, const TBdeDatabase* b) { return a->LastUse < b->LastUse; });
  for (TBdeDatabase* database : candidates) {
    try {
      Execute("DETACH DATABASE " + QuoteIdentifier(database->Schema));
      database->Attached = false;
      return;
    } catch (const EMxException&) {
      // still read by an open result: try the next one
    }
  }
  throw EMxException(
      TranslateFormat("Trop de bases de données sont ouvertes à la fois (%d au plus)",
                      sqlite3_limit(db_.get(), SQLITE_LIMIT_ATTACHED, -1)));
}

bool TBdeSession::SchemaHolds(const std::string& schema, const std::string& name) const {
  TSqliteStatement statement(db_.get(), "SELECT 1 FROM " + QuoteIdentifier(schema) +
                                            ".sqlite_schema WHERE type IN ('table', 'view') AND "
                                            "name = ?1 COLLATE NOCASE");
  statement.Bind(1, name);
  return statement.Step();
}

std::string TBdeSession::ViewKey(const TBdeDatabase& database, const std::string& viewName) const {
  return UpperCaseAscii(database.Name) + '\n' + UpperCaseAscii(viewName);
}

std::optional<TBdeSession::TViewPlace> TBdeSession::SessionView(const TBdeDatabase& database,
                                                                const std::string& viewName) const {
  auto view = tempViews_.find(ViewKey(database, viewName));
  if (view == tempViews_.end()) return std::nullopt;
  return view->second;
}

std::string TBdeSession::DirectoryTable(const std::string& directory, const std::string& fileName) {
  return OpenLocalTableInSession(db_.get(), directory, fileName);
}

std::unique_ptr<TSqliteCursor> TBdeSession::OpenStatement(TBdeDatabase& database,
                                                          const std::string& sql) {
  TSessionResolver resolver(*this, database, false);
  std::string text = TranslateTableRefs(sql, resolver).Text;
  return std::make_unique<TSqliteCursor>(db_, text);
}

void TBdeSession::DropView(TBdeDatabase& database, const std::string& viewName) {
  std::string stored = QuoteIdentifier(database.Schema) + "." + QuoteIdentifier(viewName);
  auto view = tempViews_.find(ViewKey(database, viewName));
  if (view != tempViews_.end()) {
    Execute("DROP VIEW temp." + QuoteIdentifier(viewName));
    TViewPlace place = view->second;
    tempViews_.erase(view);
    if (place == TViewPlace::InFrontOfStored) {
      EnsureAttached(database, {&database});
      Execute("DROP VIEW " + stored);
    }
    return;
  }
  if (database.IsDirectory()) {
    Execute("DROP VIEW temp." + QuoteIdentifier(viewName));
    return;
  }
  EnsureAttached(database, {&database});
  Execute("DROP VIEW " + stored);
}

std::string TBdeSession::CreateView(TBdeDatabase& database, const std::string& viewName,
                                    const std::string& sql) {
  std::string definition = sql;
  if (!StartsWithViewHeader(definition))
    definition = "CREATE VIEW " + QuoteIdentifier(viewName) + " AS\n" + definition;
  std::string key = ViewKey(database, viewName);
  {
    TSessionResolver qualified(*this, database, false);
    TTranslatedSql own =
        TranslateTableRefs(definition, qualified, "CREATE TEMP VIEW " + QuoteIdentifier(viewName));
    Execute(own.Text);
    std::string name = "temp." + QuoteIdentifier(viewName);
    TScopeFailure forget([this, &name] { Execute("DROP VIEW " + name); });
    // SQLite takes a view whose statement cannot run: a refused one goes at once, before
    // anything is stored or read through it
    TSqliteStatement check(db_.get(), "SELECT * FROM " + name);
    tempViews_[key] = TViewPlace::SessionOnly;
  }
  if (database.IsDirectory()) return {};
  TSessionResolver local(*this, database, true);
  TTranslatedSql stored = TranslateTableRefs(
      definition, local,
      "CREATE VIEW " + QuoteIdentifier(database.Schema) + "." + QuoteIdentifier(viewName));
  // A database the user may only read keeps the session's view alone, without a word.
  if (local.ReadsElsewhere() || sqlite3_db_readonly(db_.get(), database.Schema.c_str()) == 1)
    return {};
  try {
    StoreView(database, viewName, stored.Text);
  } catch (const ESqliteError& error) {
    if ((error.Code() & 0xff) == SQLITE_READONLY) return {};
    return TranslateFormat(
        "La vue %s n'a pas pu être enregistrée dans la base %s : %s. Cette exécution lit "
        "ses propres lignes, que les autres programmes ne voient pas.",
        viewName, database.Name, error.Message());
  }
  tempViews_[key] = TViewPlace::InFrontOfStored;
  return {};
}

// The drop and the creation are two statements, each its own transaction: a transaction
// holding both would, when rolled back after the drop (its commit waiting too long for
// another program's readers), abort every open result of the session. Another run may
// store its view between the two: then the pair runs once more.
void TBdeSession::StoreView(TBdeDatabase& database, const std::string& viewName,
                            const std::string& definition) {
  std::string name = QuoteIdentifier(database.Schema) + "." + QuoteIdentifier(viewName);
  for (int attempt = 1;; ++attempt) {
    Execute("DROP VIEW IF EXISTS " + name);
    try {
      Execute(definition);
      return;
    } catch (const ESqliteError&) {
      if (attempt == 2 || !SchemaHolds(database.Schema, viewName)) throw;
    }
  }
}

std::unique_ptr<TSqliteCursor> TBdeSession::OpenView(TBdeDatabase& database,
                                                     const std::string& viewName) {
  std::string name;
  if (IsTempView(database, viewName) || database.IsDirectory()) {
    name = "temp." + QuoteIdentifier(viewName);
  } else {
    EnsureAttached(database, {&database});
    name = QuoteIdentifier(database.Schema) + "." + QuoteIdentifier(viewName);
  }
  return std::make_unique<TSqliteCursor>(db_, "SELECT * FROM " + name);
}

std::unique_ptr<TTableCursor> TBdeSession::DescribeTable(TBdeDatabase& database,
                                                         const std::string& tableName) {
  std::vector<TDataCursor::FieldDef> fields;
  std::vector<TDataCursor::IndexDef> indexes;
  if (tableName.empty()) return std::make_unique<TTableCursor>(fields, indexes);
  if (database.IsDirectory()) {
    // The readers name the table; its columns are those of its rows.
    std::string name = DirectoryTable(database.Path, tableName);
    TSqliteStatement statement(db_.get(), "SELECT * FROM " + name);
    for (int i = 0; i < sqlite3_column_count(statement.Handle()); ++i) {
      TDataCursor::FieldDef def;
      def.Name = sqlite3_column_name(statement.Handle(), i);
      const char* declared = sqlite3_column_decltype(statement.Handle(), i);
      DescribeDeclaredType(declared ? declared : "", def);
      if (def.DataType == ftUnknown) def.DataType = ftString;
      fields.push_back(std::move(def));
    }
    std::vector<std::string> key = OpenLocalTable(TablePath(database.Path, tableName))->KeyFields();
    if (!key.empty()) {
      TDataCursor::IndexDef index;
      index.Name = "PRIMARY";
      index.Primary = index.Unique = true;
      for (const std::string& field : key) {
        if (!index.Fields.empty()) index.Fields += ';';
        index.Fields += field;
      }
      indexes.push_back(std::move(index));
    }
    return std::make_unique<TTableCursor>(std::move(fields), std::move(indexes));
  }
  EnsureAttached(database, {&database});
  std::string schema = IsTempView(database, tableName) ? "temp" : database.Schema;

  std::vector<std::pair<int, std::string>> primary;  // key position, column
  TSqliteStatement columns(db_.get(), "SELECT name, type, pk FROM pragma_table_info(?1, ?2)");
  columns.Bind(1, tableName).Bind(2, schema);
  while (columns.Step()) {
    TDataCursor::FieldDef def;
    def.Name = columns.Text(0);
    DescribeDeclaredType(columns.Text(1), def);
    if (def.DataType == ftUnknown) def.DataType = ftString;
    if (def.DataType == ftString && def.Size == 0) def.Size = 255;
    if (columns.Integer(2) > 0)
      primary.emplace_back(static_cast<int>(columns.Integer(2)), def.Name);
    fields.push_back(std::move(def));
  }
  if (fields.empty()) throw EMxException(TranslateFormat("La table n'existe pas : %s", tableName));

  // In the order the indexes were made (SQLite lists the newest first).
  TSqliteStatement list(db_.get(),
                        "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1, ?2) "
                        "ORDER BY seq DESC");
  list.Bind(1, tableName).Bind(2, schema);
  bool primaryIndex = false;
  while (list.Step()) {
    TDataCursor::IndexDef index;
    index.Name = list.Text(0);
    index.Primary = list.Text(2) == "pk";
    // A partial index is unique among some rows only: no key.
    index.Unique = list.Integer(1) != 0 && list.Integer(3) == 0;
    primaryIndex = primaryIndex || index.Primary;
    TSqliteStatement parts(db_.get(),
                           "SELECT cid, name FROM pragma_index_info(?1, ?2) ORDER BY seqno");
    parts.Bind(1, index.Name).Bind(2, schema);
    bool expression = false;
    std::string names;
    while (parts.Step()) {
      if (parts.Integer(0) < 0) expression = true;
      if (!names.empty()) names += ';';
      names += parts.Text(1);
    }
    if (!expression) index.Fields = names;
    indexes.push_back(std::move(index));
  }
  // A rowid key (INTEGER PRIMARY KEY) has no index of its own.
  if (!primary.empty() && !primaryIndex) {
    std::sort(primary.begin(), primary.end());
    TDataCursor::IndexDef index;
    index.Name = "PRIMARY";
    index.Primary = index.Unique = true;
    for (const auto& [position, name] : primary) {
      if (!index.Fields.empty()) index.Fields += ';';
      index.Fields += name;
    }
    indexes.insert(indexes.begin(), std::move(index));
  }
  return std::make_unique<TTableCursor>(std::move(fields), std::move(indexes));
}

std::vector<TIMxForeignKey> TBdeSession::ForeignKeys(TBdeDatabase& database,
                                                     const std::string& tableName) {
  std::vector<TIMxForeignKey> keys;
  if (database.IsDirectory() || tableName.empty()) return keys;
  EnsureAttached(database, {&database});
  TSqliteStatement list(
      db_.get(),
      "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1, ?2)"
      " ORDER BY id DESC, seq");  // SQLite numbers the last declared first
  list.Bind(1, tableName).Bind(2, database.Schema);
  long long current = -1;
  while (list.Step()) {
    if (list.Integer(0) != current) {
      current = list.Integer(0);
      keys.push_back({list.Text(1), {}, {}});
    }
    keys.back().DetailColumns.push_back(list.Text(2));
    keys.back().MasterColumns.push_back(list.Text(3));  // empty: the master's primary key
  }
  // "REFERENCES CUSTOMER" without columns refers to the primary key, in its order
  for (TIMxForeignKey& key : keys) {
    if (std::none_of(key.MasterColumns.begin(), key.MasterColumns.end(),
                     [](const std::string& column) { return column.empty(); }))
      continue;
    std::vector<std::pair<long long, std::string>> primary;
    TSqliteStatement columns(db_.get(), "SELECT name, pk FROM pragma_table_info(?1, ?2)");
    columns.Bind(1, key.MasterTable).Bind(2, database.Schema);
    while (columns.Step())
      if (columns.Integer(1) > 0) primary.emplace_back(columns.Integer(1), columns.Text(0));
    std::sort(primary.begin(), primary.end());
    for (size_t i = 0; i < key.MasterColumns.size(); ++i)
      if (key.MasterColumns[i].empty() && i < primary.size())
        key.MasterColumns[i] = primary[i].second;
  }
  return keys;
}

void TBdeSession::TableNames(TBdeDatabase& database, TStrings& names) {
  if (database.IsDirectory()) {
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(database.Path, error), end;
         !error && entry != end; entry.increment(error)) {
      std::error_code typeError;
      std::string fileName = entry->path().filename().string();
      if (entry->is_regular_file(typeError) && HasTableExtension(fileName))
        files.push_back(fileName);
    }
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    for (const std::string& file : files) names.Add(file);
    if (error) throw EMxException(error.message());
    return;
  }
  EnsureAttached(database, {&database});
  TSqliteStatement statement(db_.get(), "SELECT name FROM " + QuoteIdentifier(database.Schema) +
                                            ".sqlite_schema WHERE type IN ('table', 'view') AND "
                                            "name NOT LIKE 'sqlite!_%' ESCAPE '!' "
                                            "ORDER BY name COLLATE NOCASE");
  while (statement.Step()) names.Add(statement.Text(0));
}

}  // namespace sorbelin
