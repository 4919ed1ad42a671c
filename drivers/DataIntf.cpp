#include "drivers/DataIntf.h"

#include "drivers/FieldDisplay.h"
#include "framework/F_Errors.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Readers of a dataset never fail: callers ask for values in loops and treat an empty
// answer as "nothing there", so a failure gives the neutral answer and is not shown.
template <typename Result, typename Action>
Result Quietly(Result fallback, Action&& action) {
  try {
    return action();
  } catch (...) {
    return fallback;
  }
}

// Operations whose failures the user must hear about, without stopping the caller.
template <typename Action>
void Reported(std::string_view procedure, Action&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    ErrorReport(procedure, error);
  }
}

// Moves and bookmarks need a result; a wrapper without one is a programming error that
// must reach the caller rather than pass as an empty result.
TDataCursor& CursorOf(const std::unique_ptr<TDataCursor>& dataset) {
  if (!dataset) throw EMxInternal(Translate("Le jeu de données n'a pas de résultat"));
  return *dataset;
}

}  // namespace

// --- TMxDataset ---

int TMxDataset::FieldCount() const { return static_cast<int>(Fields.size()); }

namespace {
// Every reader of values (grid, destinations, reports, automation) comes here: a column
// with declared decimals shows them, whatever binary noise a sum carries.
std::string AtDecimals(const std::string& text, int decimals) {
  return decimals > 0 ? ScaledNumberText(text, decimals) : text;
}
}  // namespace

std::string TMxDataset::FieldValue(int index) {
  return Quietly(std::string(), [&] {
    return AtDecimals(CursorOf(dataset_).FieldText(index), FieldDecimals(index));
  });
}

bool TMxDataset::FieldRawValue(int index, TEngineValue& value) {
  return Quietly(false, [&] { return CursorOf(dataset_).RawValue(index, value); });
}

std::string TMxDataset::RawValueText(int index, const TEngineValue& value) const {
  return Quietly(std::string(), [&] {
    return AtDecimals(CursorOf(dataset_).RawText(index, value), FieldDecimals(index));
  });
}

std::string TMxDataset::FieldValueByName(const std::string& name) {
  return Quietly(std::string(), [&] {
    const std::vector<TDataCursor::FieldDef>& defs = CursorOf(dataset_).FieldDefs();
    for (size_t i = 0; i < defs.size(); ++i)
      if (SameText(defs[i].Name, name)) return FieldValue(static_cast<int>(i));
    return std::string();
  });
}

std::string TMxDataset::FieldName(int index) const {
  return index >= 0 && index < FieldCount() ? Fields[index].Name : std::string();
}

int TMxDataset::FieldDisplayWidth(int index) {
  return Quietly(0, [&] { return CursorOf(dataset_).FieldDisplayWidth(index); });
}

int TMxDataset::FieldSize(int index) const {
  return index >= 0 && index < FieldCount() ? Fields[index].Size : 0;
}

int TMxDataset::RecordCount() {
  return Quietly(0, [&] { return CursorOf(dataset_).RecordCount(); });
}

bool TMxDataset::Active() {
  return Quietly(false, [&] { return dataset_ && dataset_->Active(); });
}

std::string TMxDataset::FieldTypeName(int index) const {
  return FieldTypeNameOf(index >= 0 && index < FieldCount() ? Fields[index].DataType : ftUnknown);
}

void TMxDataset::First() { CursorOf(dataset_).First(); }
void TMxDataset::Last() { CursorOf(dataset_).Last(); }
void TMxDataset::Next() { CursorOf(dataset_).Next(); }

void TMxDataset::Prior() {
  // Stepping back before the first row is no error for the callers.
  try {
    CursorOf(dataset_).Prior();
  } catch (...) {
  }
}

bool TMxDataset::Bof() { return CursorOf(dataset_).Bof(); }
bool TMxDataset::Eof() { return CursorOf(dataset_).Eof(); }

void TMxDataset::Close() {
  if (!dataset_) return;
  Reported("TMxDataset.Close", [&] { dataset_->Close(); });
}

void TMxDataset::MoveBy(int distance) {
  Reported("TMxDataset.MoveBy", [&] { CursorOf(dataset_).MoveBy(distance); });
}

TBookmark TMxDataset::GetBookmark() { return CursorOf(dataset_).GetBookmark(); }

void TMxDataset::GotoBookmark(TBookmark bookmark) {
  // The mark is ours from here on: it goes when this call ends, whether the move worked
  // or not, so that the engine can forget the row.
  TBookmark mark = std::move(bookmark);
  CursorOf(dataset_).GotoBookmark(mark);
}

void TMxDataset::SetDataset(std::unique_ptr<TDataCursor> cursor) {
  Fields.clear();
  dataset_ = std::move(cursor);
  if (!dataset_) return;
  for (const TDataCursor::FieldDef& def : dataset_->FieldDefs())
    Fields.push_back(TIMxField{def.Name, def.DataType, def.Size, def.Decimals});
}

// --- TMxDriver ---

bool TMxDriver::OpenDatabase(const std::string& databaseName, const std::string& userName,
                             const std::string& password) {
  try {
    return Connect(databaseName, userName, password) != nullptr;
  } catch (const std::exception& error) {
    ErrorReport("TMxDataset.OpenDatabase", error);
    return false;
  }
}

void TMxDriver::FreeDataset(TIMxDataset* dataset) {
  if (!dataset) return;
  Reported("TMxDataset.FreeDataset", [&] { dataset->Close(); });
  // Destroyed even when closing failed: the caller lets go of it either way.
  dataset->Free();
}

TIMxDataset* TMxDriver::DistinctValues(const char* operation, bool positioned,
                                       const std::string& databaseName,
                                       const std::string& tableName, const std::string& fieldName,
                                       const std::string& userName, const std::string& password,
                                       const TSQLSyntaxProperties& syntax) {
  try {
    std::unique_ptr<TIMxDataset> answer =
        OpenValues(databaseName, userName, password, DistinctSQL(fieldName, tableName, syntax));
    if (answer && positioned) answer->First();
    return answer.release();
  } catch (const std::exception& error) {
    ErrorReport(std::string(ValuesDatasetClass()) + "." + operation, error);
    return nullptr;
  }
}

TIMxDataset* TMxDriver::GetFieldVar(const std::string& databaseName, const std::string& tableName,
                                    const std::string& fieldName, const std::string& userName,
                                    const std::string& password, TSQLSyntaxProperties syntax) {
  return DistinctValues("GetFieldVar", true, databaseName, tableName, fieldName, userName, password,
                        syntax);
}

TIMxDataset* TMxDriver::GetQueryField(const std::string& databaseName, const std::string& tableName,
                                      const std::string& fieldName, const std::string& userName,
                                      const std::string& password, TSQLSyntaxProperties syntax) {
  return DistinctValues("GetQueryField", false, databaseName, tableName, fieldName, userName,
                        password, syntax);
}

std::string TMxDriver::DistinctSQL(const std::string& fieldName, const std::string& tableName,
                                   const TSQLSyntaxProperties& syntax) {
  const TSetSQLCapabilities& capabilities = syntax.SQLCapabilities;
  bool prefix = capabilities.Contains(scPrefixSourceField);
  auto quoted = [&syntax](const std::string& name, bool quote) {
    return quote ? syntax.FieldQuoter + name + syntax.FieldQuoter : name;
  };
  std::string sql = "SELECT DISTINCT ";
  if (prefix) sql += "D.";
  sql += quoted(fieldName, capabilities.Contains(scQuoteSourceField));
  sql += " FROM ";
  sql += quoted(tableName, capabilities.Contains(scQuoteTableName));
  if (prefix) sql += " D";
  return sql;
}

}  // namespace sorbelin
