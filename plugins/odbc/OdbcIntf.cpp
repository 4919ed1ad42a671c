#include "OdbcIntf.h"

#include <cctype>
#include <cstring>

#include "OdbcCursor.h"
#include "drivers/DataCursors.h"
#include "drivers/MxLoaders.h"
#include "framework/F_Errors.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

#ifndef SORBELIN_VERSION
#error "SORBELIN_VERSION must be given by the build"
#endif

namespace sorbelin {

namespace {

std::string JoinLines(const TStrings& lines) {
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// Reads the words of a view header; every step moves past blanks first.
class THeaderReader {
 public:
  explicit THeaderReader(const std::string& text) : text_(text) {}
  bool Word(const char* word) {
    Blanks();
    size_t length = std::strlen(word);
    if (pos_ + length > text_.size() || !SameTextAscii(text_.substr(pos_, length), word))
      return false;
    if (pos_ + length < text_.size() && IsNameChar(text_[pos_ + length])) return false;
    pos_ += length;
    return true;
  }
  // A name, quoted or not (possibly schema.name).
  bool Name() {
    Blanks();
    size_t start = pos_;
    while (pos_ < text_.size()) {
      if (text_[pos_] == '"' || text_[pos_] == '[' || text_[pos_] == '`') {
        char close = text_[pos_] == '[' ? ']' : text_[pos_];
        size_t end = text_.find(close, pos_ + 1);
        if (end == std::string::npos) return false;
        pos_ = end + 1;
      } else if (IsNameChar(text_[pos_]) || text_[pos_] == '.') {
        ++pos_;
      } else {
        break;
      }
    }
    return pos_ > start;
  }
  // A parenthesised list of column names, when there is one.
  bool OptionalColumns() {
    Blanks();
    if (pos_ >= text_.size() || text_[pos_] != '(') return true;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      char c = text_[pos_];
      if (c == '"') {
        size_t end = text_.find('"', pos_ + 1);
        if (end == std::string::npos) return false;
        pos_ = end;
      } else if (c == ')') {
        ++pos_;
        return true;
      }
    }
    return false;
  }
  std::string Rest() const { return TrimLeft(text_.substr(pos_)); }

 private:
  static bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  void Blanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

const TOdbcHandlesPtr& TMxOdbcDriver::RequireConnection(const std::string& databaseName) const {
  if (!connection_)
    throw EOdbcError(TranslateFormat("La source de données %s n'est pas connectée", databaseName),
                     "08003");
  return connection_->Handles();  // raises with the refusal's message when unconnected
}

std::string PlainQueryText(const std::string& sql) {
  THeaderReader reader(sql);
  if (!reader.Word("CREATE")) return sql;
  if (reader.Word("OR") && !reader.Word("REPLACE")) return sql;
  if (!reader.Word("TEMPORARY")) reader.Word("TEMP");
  if (!reader.Word("VIEW")) return sql;
  if (reader.Word("IF") && !(reader.Word("NOT") && reader.Word("EXISTS"))) return sql;
  if (!reader.Name() || !reader.OptionalColumns() || !reader.Word("AS")) return sql;
  return reader.Rest();
}

// --- TMxOdbcDriver ---

TMxOdbcDriver::TMxOdbcDriver() = default;

TMxOdbcDriver::~TMxOdbcDriver() = default;

bool TMxOdbcDriver::IsDriverFor(const std::string& engineName) {
  std::string name = UpperCaseAscii(engineName);
  return name == "QD32ODBC" || name == "MXDBODBC";
}

TObject* TMxOdbcDriver::Connect(const std::string& databaseName, const std::string& userName,
                                const std::string& password) {
  if (!connection_) connection_ = std::make_unique<TOdbcConnection>();
  if (connection_->Connected() || !connection_->DataSource.empty())
    if (SameText(connection_->DataSource, databaseName)) return connection_.get();
  connection_->Close();
  connection_->DataSource = databaseName;
  connection_->Prompt = TOdbcPrompt::HostLogin;
  connection_->UserName = userName;
  connection_->Password = password;
  if (!userName.empty() || !password.empty()) {
    try {
      connection_->Open();
    } catch (const std::exception&) {
      // the caller's login: the query that needs the connection reports why it failed
    }
  } else {
    TScopeFailure forget([this] { connection_.reset(); });
    connection_->Open();
  }
  return connection_.get();
}

TIMxDataset* TMxOdbcDriver::OpenQuery(const uint8_t* sql, size_t sqlSize,
                                      const std::string& databaseName, const std::string&,
                                      const std::string& userName, const std::string& password) {
  auto answer = std::make_unique<TMxOdbcDataset>();
  try {
    OpenDatabase(databaseName, userName, password);  // a refusal shows at the query below
    TStringList lines;
    BufferToStrings(sql, sqlSize, lines);
    std::string text = PlainQueryText(JoinLines(lines));
    answer->SetDataset(std::make_unique<TOdbcCursor>(RequireConnection(databaseName), text));
    return answer.release();
  } catch (const std::exception& error) {
    Messages().ShowError(Translate("Erreur lors de l'éxecution de la requête : ") +
                         ExceptionMessage(error));
    return nullptr;
  }
}

std::unique_ptr<TIMxDataset> TMxOdbcDriver::OpenValues(const std::string& databaseName,
                                                       const std::string& userName,
                                                       const std::string& password,
                                                       const std::string& sql) {
  OpenDatabase(databaseName, userName, password);
  auto answer = std::make_unique<TMxOdbcDataset>();
  answer->SetDataset(std::make_unique<TOdbcCursor>(RequireConnection(databaseName), sql));
  return answer;
}

TIMxDataset* TMxOdbcDriver::GetTable(const std::string& databaseName,
                                     const std::string& tableName) {
  try {
    Connect(databaseName, {}, {});
    std::vector<TDataCursor::FieldDef> fields;
    for (const TOdbcColumn& column : OdbcTableColumns(RequireConnection(databaseName), tableName))
      fields.push_back(FieldDefOf(column));
    auto answer = std::make_unique<TMxOdbcDataset>();
    answer->SetDataset(
        std::make_unique<TTableCursor>(std::move(fields), std::vector<TDataCursor::IndexDef>{}));
    for (const std::string& name : OdbcPrimaryKey(RequireConnection(databaseName), tableName))
      answer->KeyFields.Add(name);
    return answer.release();
  } catch (const std::exception& error) {
    ErrorReport("TMxOdbcDriver.GetTable", error);
    return nullptr;
  }
}

void TMxOdbcDriver::GetTableNames(const std::string& databaseName, uint8_t* buffer,
                                  size_t bufferSize) {
  TStringList names;
  try {
    Connect(databaseName, {}, {});
    for (const std::string& name : OdbcTableNames(RequireConnection(databaseName))) names.Add(name);
  } catch (const std::exception& error) {
    names.Clear();
    Messages().ShowError(ExceptionMessage(error));
  }
  ListToBuffer(names, buffer, bufferSize);
}

void TMxOdbcDriver::GetDatabaseNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  for (const TOdbcDataSource& source : OdbcDataSources()) names.Add(source.Name);
  ListToBuffer(names, buffer, bufferSize);
}

void TMxOdbcDriver::GetDriverNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  for (const std::string& name : OdbcDrivers()) names.Add(name);
  ListToBuffer(names, buffer, bufferSize);
}

std::string TMxOdbcDriver::GetDatabaseDriver(const std::string& databaseName) {
  try {
    for (const TOdbcDataSource& source : OdbcDataSources())
      if (SameText(source.Name, databaseName)) return source.Driver;
  } catch (...) {
  }
  return {};
}

std::string TMxOdbcDriver::GetPassword(const std::string& databaseName) {
  try {
    Connect(databaseName, {}, {});
    return connection_ ? connection_->Password : std::string();
  } catch (...) {
    return {};
  }
}

std::string TMxOdbcDriver::GetUserName(const std::string& databaseName) {
  try {
    Connect(databaseName, {}, {});
    return connection_ ? connection_->UserName : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace sorbelin

// --- exports ---

namespace {
// The library's one driver; the host destroys it at its end.
sorbelin::TMxOdbcDriver* theDriver = nullptr;
}  // namespace

extern "C" {

sorbelin::TIMxDriver* GetMxDriver() {
  if (!theDriver) theDriver = new sorbelin::TMxOdbcDriver;
  return theDriver;
}
const char* GetDestFileName() { return "ODBCDS32.MXF"; }
const char* GetDatasourceFileName() { return "ODBCDRIV.MXF"; }
// No destination of its own.
sorbelin::TIMxDestDriver* MxGetDestDriver(const char*) { return nullptr; }
const char* MxDllName() { return "QD32ODBC"; }
const char* MxDllVersion() { return SORBELIN_VERSION; }
const char* MxDllDescription() { return "ODBC Database Engine Interface"; }
const char* MxDllLanguage() { return ""; }
}
