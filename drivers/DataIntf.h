// The common bases of engine drivers and their datasets. An engine gives its results as a
// TDataCursor (what a dataset of the engine can do: field definitions, display texts,
// moves, bookmarks, index definitions); TMxDataset implements the dataset interface over
// one cursor, with the failure rules every driver shares, and TMxDriver the operations
// common to drivers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drivers/MxIntf.h"

namespace sorbelin {

// A result of an engine, positioned on a row. Operations raise on failure; TMxDataset
// turns failures into the answers the dataset interface promises.
class TDataCursor {
 public:
  struct FieldDef {
    std::string Name;
    int DataType = ftUnknown;  // a TFieldType code
    int Size = 0;
    int Decimals = 0;  // declared digits after the point (TIMxField::Decimals)
    // The column declares no type (an expression): DataType is its first value's, text
    // when it has none.
    bool TypeFromValue = false;
  };
  struct IndexDef {
    std::string Name;
    std::string Fields;  // field names separated by ";", empty for an expression index
    bool Primary = false;
    bool Unique = false;
  };

  virtual ~TDataCursor() = default;
  virtual const std::vector<FieldDef>& FieldDefs() const = 0;
  // Display text of a column of the current row; NULL is empty text. The dataset puts
  // numbers at their field's decimals.
  virtual std::string FieldText(int index) = 0;
  // The current row's value as the engine gave it (TIMxDataset::FieldRawValue); false
  // when the cursor cannot say. RawText: the text FieldText gives for such a value.
  virtual bool RawValue(int /*index*/, TEngineValue& /*value*/) { return false; }
  virtual std::string RawText(int /*index*/, const TEngineValue& value) const { return value.Text; }
  virtual int FieldDisplayWidth(int index) = 0;
  // Counting may have to read the whole result: only when asked.
  virtual int RecordCount() = 0;
  virtual bool Active() const = 0;
  virtual void First() = 0;
  virtual void Last() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual bool Bof() = 0;
  virtual bool Eof() = 0;
  virtual void MoveBy(int distance) = 0;
  virtual TBookmark GetBookmark() = 0;
  virtual void GotoBookmark(const TBookmark& bookmark) = 0;
  virtual void Close() = 0;
  // A table (rather than a statement's result) has index definitions.
  virtual bool IsTable() const { return false; }
  virtual std::vector<IndexDef> IndexDefs() const { return {}; }
};

// The dataset of a driver over one engine cursor.
class TMxDataset : public TIMxDataset {
 public:
  TMxDataset() = default;
  const char* ClassName() const override { return "TMxDataset"; }

  int FieldCount() const override;
  std::string FieldValue(int index) override;
  std::string FieldValueByName(const std::string& name) override;
  std::string FieldName(int index) const override;
  int FieldDisplayWidth(int index) override;
  int FieldSize(int index) const override;
  int RecordCount() override;
  bool Active() override;
  std::string FieldTypeName(int index) const override;
  bool FieldRawValue(int index, TEngineValue& value) override;
  std::string RawValueText(int index, const TEngineValue& value) const override;
  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  bool Bof() override;
  bool Eof() override;
  void Close() override;
  void MoveBy(int distance) override;
  TBookmark GetBookmark() override;
  void GotoBookmark(TBookmark bookmark) override;

  // Fills the key field names and answers the key index's name.
  virtual std::string GetKeyIndex() = 0;
  // Attaches a cursor (owned) and rebuilds the field entries from its definitions.
  virtual void SetDataset(std::unique_ptr<TDataCursor> cursor);
  TDataCursor* Dataset() const { return dataset_.get(); }

 protected:
  std::unique_ptr<TDataCursor> dataset_;
};

// The common driver base.
class TMxDriver : public TIMxDriver {
 public:
  const char* ClassName() const override { return "TMxDriver"; }
  // Connect with the same arguments; false (after ErrorReport) when it fails.
  bool OpenDatabase(const std::string& databaseName, const std::string& userName,
                    const std::string& password) override;
  // Close, then destroy; nothing for none.
  void FreeDataset(TIMxDataset* dataset) override;
  // Opens or reuses the connection to a database; nullptr when there is none.
  virtual TObject* Connect(const std::string& databaseName, const std::string& userName,
                           const std::string& password) = 0;
  // The distinct values of a column (DistinctSQL) on the engine's database: GetFieldVar
  // positioned on the first, GetQueryField not. A failure is reported under the engine's
  // dataset class ("TMxBdeDataset.GetFieldVar") and answers nullptr.
  TIMxDataset* GetFieldVar(const std::string& databaseName, const std::string& tableName,
                           const std::string& fieldName, const std::string& userName,
                           const std::string& password, TSQLSyntaxProperties syntax) override;
  TIMxDataset* GetQueryField(const std::string& databaseName, const std::string& tableName,
                             const std::string& fieldName, const std::string& userName,
                             const std::string& password, TSQLSyntaxProperties syntax) override;
  // SELECT DISTINCT of one column, with prefix and quoting as the syntax asks.
  static std::string DistinctSQL(const std::string& fieldName, const std::string& tableName,
                                 const TSQLSyntaxProperties& syntax);

 protected:
  // The dataset of a statement on a database, for the lists of values; raises on failure.
  virtual std::unique_ptr<TIMxDataset> OpenValues(const std::string& databaseName,
                                                  const std::string& userName,
                                                  const std::string& password,
                                                  const std::string& sql) = 0;
  // The engine's dataset class, which the failures of those lists name.
  virtual const char* ValuesDatasetClass() const = 0;

 private:
  TIMxDataset* DistinctValues(const char* operation, bool positioned,
                              const std::string& databaseName, const std::string& tableName,
                              const std::string& fieldName, const std::string& userName,
                              const std::string& password, const TSQLSyntaxProperties& syntax);
};

}  // namespace sorbelin
