// The driver interfaces: every database operation of the system goes through the one
// engine driver of the process (a TIMxDriver) and the datasets it hands out. Drivers live
// in the program (the embedded engine) or in engine libraries (ODBC); callers see only
// these classes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers/MxGlobTypes.h"
#include "framework/MxClass.h"
#include "framework/MxServices.h"
#include "framework/MxTypes.h"

namespace sorbelin {

// Field type codes, in the order the type names below are given.
enum TFieldType : int {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
};

// The type name a dataset answers for a field type code ("ALPHA", "NUMBER"...).
std::string FieldTypeNameOf(int dataType);
// The field type code of a type letter of the data model ("N" ftFloat, "D" ftDate...);
// ftUnknown for a letter that is none.
int FieldTypeOfLetter(char letter);

// One column of a dataset.
struct TIMxField {
  std::string Name;
  int DataType = ftUnknown;
  int Size = 0;
  // Digits after the decimal point that the column declares (NUMERIC(10,2) gives 2): its
  // values are shown with exactly that many. 0 when it declares none, or none after the
  // point: values then show as they are.
  int Decimals = 0;
  // The column's type letter as the query that asked for the result knows it (0: not
  // known), set by the step. A table file written from the result types by it a column
  // whose type the engine could only guess: an expression without a value to go by.
  char QueryType = 0;
};

// A foreign key a table declares in its database's catalogue: the table it refers to, as
// the catalogue names it, and the columns paired, in key order.
struct TIMxForeignKey {
  std::string MasterTable;
  std::vector<std::string> MasterColumns;  // referred to
  std::vector<std::string> DetailColumns;  // of the table described, in the same order
};

// A value of the current row as the engine gave it, before it is made the text FieldValue
// shows (TIMxDataset::FieldRawValue, RawValueText).
struct TEngineValue {
  enum TKind { kNull, kInteger, kReal, kText, kShown };  // kShown: Text is shown as it is
  TKind Kind = kNull;
  long long Integer = 0;
  double Real = 0;
  std::string Text;
};

// An opaque mark of a row, released by GotoBookmark.
using TBookmark = std::shared_ptr<void>;

// A result set or a table description handed out by the driver; released through the
// driver's FreeDataset.
class TIMxDataset : public TMxItem {
 public:
  TIMxDataset() : TMxItem(nullptr) {}
  const char* ClassName() const override { return "TIMxDataset"; }

  virtual int FieldCount() const = 0;
  virtual std::string FieldValue(int index) = 0;
  virtual std::string FieldValueByName(const std::string& name) = 0;
  virtual std::string FieldName(int index) const = 0;
  virtual int FieldDisplayWidth(int index) = 0;
  virtual int FieldSize(int index) const = 0;
  // Decimals of field entry Index; 0 when out of range.
  virtual int FieldDecimals(int index) const {
    return index >= 0 && index < static_cast<int>(Fields.size()) ? Fields[index].Decimals : 0;
  }
  virtual int RecordCount() = 0;
  virtual bool Active() = 0;
  virtual int KeyFieldCount() const { return KeyFields.Count(); }
  virtual std::string KeyFieldName(int index) const {
    return index >= 0 && index < KeyFields.Count() ? KeyFields[index] : std::string();
  }
  virtual std::string FieldTypeName(int index) const = 0;
  // The value of field `index` of the current row as the engine gave it; false when the
  // dataset cannot say (FieldValue gives the text then). RawValueText makes of such a
  // value the text FieldValue would have given; it changes nothing and reads no row, so
  // it may run on another thread while this one reads on: a dump's texts are then made
  // beside the engine's reading (drivers/PipedRows.h).
  virtual bool FieldRawValue(int /*index*/, TEngineValue& /*value*/) { return false; }
  virtual std::string RawValueText(int /*index*/, const TEngineValue& value) const {
    return value.Text;
  }
  virtual void First() = 0;
  virtual void Last() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual bool Bof() = 0;
  virtual bool Eof() = 0;
  virtual void Close() = 0;
  virtual void MoveBy(int distance) = 0;
  virtual TBookmark GetBookmark() = 0;
  virtual void GotoBookmark(TBookmark bookmark) = 0;
  virtual void DumpTable(const std::string& fileName) = 0;

  TStringList KeyFields;          // names of the table's key fields, in key order
  std::vector<TIMxField> Fields;  // one entry per column, in column order
  // A table description's declared foreign keys (GetTable), in the catalogue's order;
  // empty for results and for engines whose catalogue declares none.
  std::vector<TIMxForeignKey> ForeignKeys;
};

// The engine driver.
class TIMxDriver : public TMxItem {
 public:
  TIMxDriver() : TMxItem(nullptr) {}
  const char* ClassName() const override { return "TIMxDriver"; }

  virtual std::string GetDriverName() = 0;
  virtual std::string GetDriverVersion() = 0;
  virtual bool OpenDatabase(const std::string& databaseName, const std::string& userName,
                            const std::string& password) = 0;
  // `sql` is a string-list buffer of `sqlSize` bytes.
  virtual TIMxDataset* OpenQuery(const uint8_t* sql, size_t sqlSize,
                                 const std::string& databaseName, const std::string& viewName,
                                 const std::string& userName, const std::string& password) = 0;
  virtual TIMxDataset* GetFieldVar(const std::string& databaseName, const std::string& tableName,
                                   const std::string& fieldName, const std::string& userName,
                                   const std::string& password, TSQLSyntaxProperties syntax) = 0;
  virtual TIMxDataset* GetQueryField(const std::string& databaseName, const std::string& tableName,
                                     const std::string& fieldName, const std::string& userName,
                                     const std::string& password, TSQLSyntaxProperties syntax) = 0;
  virtual void FreeDataset(TIMxDataset* dataset) = 0;
  virtual TIMxDataset* GetTable(const std::string& databaseName, const std::string& tableName) = 0;
  virtual void DropView(const std::string& databaseName, const std::string& viewName,
                        const std::string& userName, const std::string& password) = 0;
  virtual void GetTableNames(const std::string& databaseName, uint8_t* buffer,
                             size_t bufferSize) = 0;
  virtual void GetDatabaseNames(uint8_t* buffer, size_t bufferSize) = 0;
  virtual void GetDriverNames(uint8_t* buffer, size_t bufferSize) = 0;
  virtual std::string GetDatabaseDriver(const std::string& databaseName) = 0;
  virtual std::string GetPassword(const std::string& databaseName) = 0;
  virtual std::string GetUserName(const std::string& databaseName) = 0;
  // Asks the database to stop the statements it is working on, which then fail; called
  // from another thread than the one waiting for them (the run being interrupted), so it
  // touches nothing that thread may be changing. Nothing when no statement runs.
  virtual void Cancel() = 0;
};

// Releases a dataset through its driver when the holder goes out of scope.
class TDatasetHolder {
 public:
  TDatasetHolder(TIMxDriver& driver, TIMxDataset* dataset) : driver_(driver), dataset_(dataset) {}
  ~TDatasetHolder() { driver_.FreeDataset(dataset_); }
  TDatasetHolder(const TDatasetHolder&) = delete;
  TDatasetHolder& operator=(const TDatasetHolder&) = delete;
  TIMxDataset* operator->() const { return dataset_; }
  TIMxDataset* get() const { return dataset_; }
  explicit operator bool() const { return dataset_ != nullptr; }

 private:
  TIMxDriver& driver_;
  TIMxDataset* dataset_;
};

// --- the engine driver of the process ---

// The first driver class of the services (TMxServices::DriverClasses) that serves the
// engine name, or nullptr; the answer holds until the classes change.
const TMxDriverClass* GetClassByName(const std::string& engineName);

// "QD32" + the start parameter dbeng, else the installation's [Config] DbEngine32,
// else "QD32BDE"; read anew at every call.
std::string EngineName();
// Why no engine of that name can be had, translated: no driver class claims it and no
// library of that name is in the installation (naming the file and the directory). Empty
// when one can (whether its library then loads is found when it is loaded).
std::string UnknownEngineText(const std::string& engineName);
// Makes sure the engine driver exists (the services' driver factory when there is one,
// else a driver class of the services, else the engine library of that name loaded from
// the installation) and answers it.
TIMxDriver& EnsureDriver();
// The engine driver when it exists, else nullptr.
TIMxDriver* EngineDriver();
// The engine driver's Cancel, from any thread; nothing when there is no driver. The
// driver is not destroyed while it runs.
void CancelEngineWork() noexcept;
// File names of the engine's dialect descriptions and destination catalogue: from the
// driver class without creating the driver, else from the engine library.
std::string DatasourceFileName();
std::string DestFileName();
// Program end: the engine driver first, then the driver classes, the services'
// CleanUpDestinations (the catalogue and the compiled-in destination drivers) and the
// loaded libraries.
void DestroyDrivers();
// Destroys the engine driver alone; the next EnsureDriver makes one again (after a change
// of the driver factory or of the engine name).
void DropEngineDriver();

}  // namespace sorbelin
