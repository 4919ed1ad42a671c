// Query fields: a column of a table or a calculated field, with what the user asked of
// it (selected, total, sort, filter, width). Used by the model's all-fields list, the
// calculated fields of sets and the fields of query steps.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "datamodel/MxFormulas.h"
#include "datamodel/MxTables.h"

namespace sorbelin {

MX_ENUM(TSortType, sfAscending, sfDescending);

class TMxQueryField : public TMxField {
  MX_CLASS(TMxQueryField, TMxField)
 public:
  explicit TMxQueryField(TMxItem* owner);
  ~TMxQueryField() override;
  void Assign(const TPersistent* source) override;
  TMxTable* Table() const override { return table_; }
  int TableId() const override { return tableId_; }
  TMxTable* QueryTable() const { return queryTable_; }
  int QueryTableId() const { return queryTableId_; }
  // Both raise "A field must belong to a table" without a table.
  void SetTable(TMxTable* table);
  void SetQueryTable(TMxTable* table);
  void SetTableId(int id) { tableId_ = id; }
  void SetQueryTableId(int id) { queryTableId_ = id; }
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  const std::string& Total() const { return total_; }
  void SetTotal(const std::string& value);  // stored trimmed
  // B, F, M and G fields are never grouped on.
  bool IsLargeType() const;

  std::string SourceName;
  std::string BaseName;
  std::string ExtPath;
  bool Calculated = false;
  int StepId = 0;
  int SourceStepId = 0;
  char FieldType = '\0';
  std::string Formula;
  TConcatStringList SQLCriteria;
  TSortType SortOrder = sfAscending;
  int SortRange = -1;
  int DesignWidth = 0;
  std::unique_ptr<TMxFormulaList> FormulaList;

 private:
  TMxTable* table_ = nullptr;
  TMxTable* queryTable_ = nullptr;
  int tableId_ = 0;
  int queryTableId_ = 0;
  bool checked_ = false;
  std::string total_;
};

using TMxQueryFieldListBase = TMxListOf<TMxQueryField, TMxFieldList>;

class TMxQueryFieldList : public TMxQueryFieldListBase {
  MX_CLASS(TMxQueryFieldList, TMxQueryFieldListBase)
 public:
  using TMxQueryFieldListBase::TMxQueryFieldListBase;
  void Exchange(int i, int j) override;
  TMxQueryField* FindByFullName(std::string_view fullName) const;
  TMxQueryField* FindByTable(int tableId, std::string_view name, int sourceStepId) const;
  TMxQueryField* FindByQueryTable(int queryTableId, std::string_view name) const;
  // A new reference list of the fields with a SortRange of 0 or more, by SortRange, equal
  // ranges in list order.
  std::unique_ptr<TMxQueryFieldList> SortedFields() const;
  // "Formule %d" with one more than the number of calculated fields.
  std::string NextFormulaName() const;

  std::function<void(TMxQueryField* first, TMxQueryField* second)> OnExchange;
};

}  // namespace sorbelin
