#include "PgApi.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "framework/MxIniFile.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// No wait longer than this for a server that does not answer the connection.
constexpr const char* kConnectTimeout = "15";

std::string Trimmed(const char* message) { return TrimRight(message ? message : ""); }

// A database entry holding "key=value" pairs or a URI is a connection string; any other
// name is a service of pg_service.conf.
bool IsConnectionString(const std::string& database) {
  return database.find('=') != std::string::npos || database.rfind("postgresql://", 0) == 0 ||
         database.rfind("postgres://", 0) == 0;
}

// The cancel requests of the statements under way. An object of the library, not of the
// heap: the library may be unloaded before the process ends, and every statement ends
// with its dataset, before the host releases its libraries.
TLiveStatements<PGcancel*>& LiveStatements() {
  static TLiveStatements<PGcancel*> live;
  return live;
}
// The table's oid: in its schema, else the first of the search path.
const char* const kTableOid =
    "SELECT c.oid FROM pg_catalog.pg_class c"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE c.relname = $2 AND c.relkind IN ('r', 'v', 'm', 'p', 'f')"
    " AND (n.nspname = $1 OR ($1 = '' AND pg_catalog.pg_table_is_visible(c.oid)))";

std::string Value(const PGresult* result, int row, int column) {
  return PQgetisnull(result, row, column) != 0 ? std::string() : PQgetvalue(result, row, column);
}

}  // namespace

void RaisePgResult(const PGresult* result, PGconn* conn) {
  std::string message = Trimmed(result ? PQresultErrorMessage(result) : nullptr);
  if (message.empty()) message = Trimmed(PQerrorMessage(conn));
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (message.empty()) message = Translate("Le serveur PostgreSQL n'a donné aucune réponse");
  throw EPgError(std::move(message), state ? state : "");
}

bool IsPgFailure(const PGresult* result) {
  if (!result) return true;
  switch (PQresultStatus(result)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_SINGLE_TUPLE:
    case PGRES_EMPTY_QUERY:
      return false;
    default:
      return true;
  }
}

// --- TPgSession ---

// Registers a session's statement for cancellation while it runs.
class TPgCancelScope {
 public:
  explicit TPgCancelScope(PGconn* conn) : cancel_(PQgetCancel(conn)) {
    if (cancel_) LiveStatements().Add(cancel_);
  }
  ~TPgCancelScope() {
    if (!cancel_) return;
    LiveStatements().Remove(cancel_);
    PQfreeCancel(cancel_);
  }
  TPgCancelScope(const TPgCancelScope&) = delete;
  TPgCancelScope& operator=(const TPgCancelScope&) = delete;

 private:
  PGcancel* cancel_;
};

TPgSession::TPgSession(PGconn* conn) : conn_(conn) {}

TPgSession::~TPgSession() {
  streaming_.reset();
  PQfinish(conn_);
}

void TPgSession::SendStreaming(const std::string& sql) {
  if (PQsendQuery(conn_, sql.c_str()) == 0) RaisePgResult(nullptr, conn_);
  busy_ = true;
  streaming_ = std::make_unique<TPgCancelScope>(conn_);
  // without it the whole result would be read into memory before the first row
  if (PQsetSingleRowMode(conn_) == 0) {
    Finish();
    throw EPgError(Translate("Le serveur PostgreSQL ne peut pas envoyer les lignes une à une"), "");
  }
}

void TPgSession::Finish() {
  while (TPgResult rest = NextResult()) {
  }
  streaming_.reset();
  busy_ = false;
}

void TPgSession::Abandon() {
  // a connection already lost has no server to tell (one that may not answer at all)
  if (busy_ && Usable()) {
    char error[256];
    if (PGcancel* cancel = PQgetCancel(conn_)) {
      PQcancel(cancel, error, sizeof error);  // a server already gone is no failure here
      PQfreeCancel(cancel);
    }
  }
  streaming_.reset();
  PQfinish(conn_);
  conn_ = nullptr;
  busy_ = false;
}

TPgResult TPgSession::Exec(const std::string& sql, const std::vector<std::string>& params) const {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const std::string& param : params) values.push_back(param.c_str());
  TPgCancelScope cancel(conn_);
  TPgResult result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0));
  if (IsPgFailure(result.get())) RaisePgResult(result.get(), conn_);
  return result;
}

// --- TPgSessions ---

TPgSessions::TPgSessions(std::string database, std::string userName, std::string password)
    : database_(std::move(database)),
      userName_(std::move(userName)),
      password_(std::move(password)) {}

TPgSessions::~TPgSessions() { std::fill(password_.begin(), password_.end(), '\0'); }

TPgSessionPtr TPgSessions::Open() {
  std::vector<const char*> keys, values;
  auto add = [&](const char* key, const char* value) {
    if (!*value) return;
    keys.push_back(key);
    values.push_back(value);
  };
  // the entry first: the settings below are the library's own whatever it says
  add(IsConnectionString(database_) ? "dbname" : "service", database_.c_str());
  add("user", userName_.c_str());
  add("password", password_.c_str());
  add("connect_timeout", kConnectTimeout);
  add("client_encoding", "UTF8");
  // dates and times in the ISO form the display texts are made from
  add("options", "-c DateStyle=ISO,MDY -c IntervalStyle=postgres");
  add("fallback_application_name", "Sorbelin");
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
  if (!conn) throw std::bad_alloc();
  auto session = std::make_shared<TPgSession>(conn);
  if (PQstatus(conn) != CONNECTION_OK) {
    needsPassword_ = PQconnectionNeedsPassword(conn) != 0;
    throw EPgError(Trimmed(PQerrorMessage(conn)), "");
  }
  needsPassword_ = false;
  // the server's notices (a table dropped that did not exist...) are no messages of ours
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return session;
}

TPgSessionPtr TPgSessions::Acquire() {
  // A session whose server went away is not used again. A server that stops or restarts
  // tells its idle connections so and closes them, where a waiting connection of ours is
  // sent nothing: one with something to read is left before a statement fails on it.
  std::erase_if(sessions_, [](const TPgSessionPtr& session) {
    if (session->Busy()) return false;
    if (!session->Conn() || !session->Usable()) return true;
    pollfd waiting{PQsocket(session->Conn()), POLLIN, 0};
    return ::poll(&waiting, 1, 0) != 0;
  });
  for (const TPgSessionPtr& session : sessions_)
    if (!session->Busy()) return session;
  sessions_.push_back(Open());
  return sessions_.back();
}

TPgResult TPgSessions::Exec(const std::string& sql, const std::vector<std::string>& params) {
  return Acquire()->Exec(sql, params);
}

// --- TPgConnection ---

std::string PgDisplayName(const std::string& database) {
  if (!IsConnectionString(database)) return database;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(database.c_str(), &error);
  PQfreemem(error);
  if (!options) return Translate("(chaîne de connexion)");
  // as written when it holds no password, else its settings without the password
  bool secret = false;
  std::string shown;
  for (PQconninfoOption* option = options; option->keyword; ++option) {
    if (!option->val || !*option->val) continue;
    if (std::string(option->dispchar) == "*") {
      secret = true;
      continue;
    }
    if (!shown.empty()) shown += ' ';
    shown += std::string(option->keyword) + "=" + option->val;
  }
  PQconninfoFree(options);
  return secret ? shown : database;
}

std::string TPgConnection::ShownName() const { return PgDisplayName(DataSource); }

void TPgConnection::TryConnect() {
  auto sessions = std::make_shared<TPgSessions>(DataSource, UserName, Password);
  try {
    sessions->Acquire();
  } catch (const EPgError& error) {
    // the client library's word for a password it was asked for and did not have
    if (sessions->NeedsPassword()) throw EPgError(error.Message(), "28P01");
    throw;
  }
  sessions_ = std::move(sessions);
}

std::string TPgConnection::WhereTheLoginIsKept() const {
  return TranslateFormat(
      "L'identifiant de la base %s s'enregistre dans la base du modèle de "
      "données, dans pg_service.conf ou dans ~/.pgpass",
      ShownName());
}

const TPgSessionsPtr& TPgConnection::Sessions() const {
  if (!sessions_) RaiseNotConnected();
  return sessions_;
}

void CancelPgStatements() {
  // a statement already finished ignores it; one under way ends with the server's
  // "canceling statement due to user request" in the thread that waits for it
  LiveStatements().ForEach([](PGcancel* request) {
    char error[256];
    PQcancel(request, error, sizeof error);
  });
}

// --- catalogue ---

std::vector<std::string> PgTableNames(TPgSessions& sessions) {
  TPgResult result = sessions.Exec(
      "SELECT c.relname FROM pg_catalog.pg_class c"
      " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
      " WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f')"
      " AND n.nspname NOT IN ('pg_catalog', 'information_schema')"
      " AND n.nspname NOT LIKE 'pg\\_toast%'"
      " ORDER BY n.nspname, c.relname");
  std::vector<std::string> names;
  for (int row = 0; row < PQntuples(result.get()); ++row)
    names.push_back(Value(result.get(), row, 0));
  return names;
}

std::vector<TPgColumn> PgTableColumns(TPgSessions& sessions, const std::string& table) {
  std::string schema, name;
  SplitTableName(table, schema, name);
  TPgResult result = sessions.Exec(
      std::string("SELECT a.attname, a.atttypid, a.atttypmod FROM pg_catalog.pg_attribute a"
                  " WHERE a.attrelid = (") +
          kTableOid + " LIMIT 1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {schema, name});
  std::vector<TPgColumn> columns;
  for (int row = 0; row < PQntuples(result.get()); ++row)
    columns.push_back(
        {Value(result.get(), row, 0),
         static_cast<unsigned>(std::strtoul(PQgetvalue(result.get(), row, 1), nullptr, 10)),
         std::atoi(PQgetvalue(result.get(), row, 2))});
  if (columns.empty())
    throw EPgError(
        TranslateFormat("La table %s n'est pas dans le catalogue de la source de données", table),
        "42P01");
  return columns;
}

std::vector<std::string> PgPrimaryKey(TPgSessions& sessions, const std::string& table) {
  std::string schema, name;
  SplitTableName(table, schema, name);
  TPgResult result =
      sessions.Exec(std::string("SELECT a.attname FROM pg_catalog.pg_index i"
                                " JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid"
                                " AND a.attnum = ANY (i.indkey)"
                                " WHERE i.indisprimary AND i.indrelid = (") +
                        kTableOid + " LIMIT 1) ORDER BY array_position(i.indkey::int2[], a.attnum)",
                    {schema, name});
  std::vector<std::string> key;
  for (int row = 0; row < PQntuples(result.get()); ++row)
    key.push_back(Value(result.get(), row, 0));
  return key;
}

std::vector<TIMxForeignKey> PgForeignKeys(TPgSessions& sessions, const std::string& table) {
  std::string schema, name;
  SplitTableName(table, schema, name);
  // one row per column pair: the constraint, the master table, the two columns, in key order
  TPgResult result =
      sessions.Exec(std::string("SELECT c.conname, m.relname, ma.attname, da.attname"
                                " FROM pg_catalog.pg_constraint c"
                                " JOIN pg_catalog.pg_class m ON m.oid = c.confrelid"
                                " CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY"
                                "   AS k(detail, master, position)"
                                " JOIN pg_catalog.pg_attribute da ON da.attrelid = c.conrelid"
                                "   AND da.attnum = k.detail"
                                " JOIN pg_catalog.pg_attribute ma ON ma.attrelid = c.confrelid"
                                "   AND ma.attnum = k.master"
                                " WHERE c.contype = 'f' AND c.conrelid = (") +
                        kTableOid + " LIMIT 1) ORDER BY c.conname, k.position",
                    {schema, name});
  std::vector<TIMxForeignKey> keys;
  std::string current;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    std::string constraint = Value(result.get(), row, 0);
    if (keys.empty() || constraint != current) {
      current = constraint;
      keys.push_back({Value(result.get(), row, 1), {}, {}});
    }
    keys.back().MasterColumns.push_back(Value(result.get(), row, 2));
    keys.back().DetailColumns.push_back(Value(result.get(), row, 3));
  }
  return keys;
}

// --- services ---

std::vector<std::string> PgServiceNames() {
  // libpq's own order: the user's file, then the system's
  std::vector<std::string> files;
  if (const char* file = std::getenv("PGSERVICEFILE"); file && *file)
    files.emplace_back(file);
  else if (const char* home = std::getenv("HOME"); home && *home)
    files.push_back(std::string(home) + "/.pg_service.conf");
  if (const char* dir = std::getenv("PGSYSCONFDIR"); dir && *dir)
    files.push_back(std::string(dir) + "/pg_service.conf");
  else
    files.emplace_back("/etc/postgresql-common/pg_service.conf");
  std::vector<std::string> names;
  for (const std::string& file : files) {
    TIniFile services(file);
    TStringList sections;
    services.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i)
      if (std::find(names.begin(), names.end(), sections[i]) == names.end())
        names.push_back(sections[i]);
  }
  return names;
}

}  // namespace sorbelin
