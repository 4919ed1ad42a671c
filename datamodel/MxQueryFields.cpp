/*
 * Publishes the properties of query fields, keeps each field's table pointers in step with their
 * stored Ids, and searches and orders field lists. The Checked and Total setters raise Changed
 * only on a real change, Total after trimming. Each lookup scans the list in order and returns the
 * first match or null. SortedFields builds a non-owning list ordered by SortRange. NextFormulaName
 * proposes a name from the count of calculated fields.
 */
#include "datamodel/MxQueryFields.h"

#include <algorithm>

#include "framework/MxPublish.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

MX_PUBLISH(TMxQueryField) {
  p.Property("TableId", &TMxQueryField::TableId, &TMxQueryField::SetTableId);
  p.Property("QueryTableId", &TMxQueryField::QueryTableId, &TMxQueryField::SetQueryTableId);
  p.Property("SourceName", &TMxQueryField::SourceName);
  p.Property("BaseName", &TMxQueryField::BaseName);
  p.Property("ExtPath", &TMxQueryField::ExtPath);
  p.Property("Checked", &TMxQueryField::Checked, &TMxQueryField::SetChecked);
  p.Property("Calculated", &TMxQueryField::Calculated);
  p.Property("StepId", &TMxQueryField::StepId);
  p.Property("SourceStepId", &TMxQueryField::SourceStepId);
  p.Property("FieldType", &TMxQueryField::FieldType);
  p.Property("Total", &TMxQueryField::Total, &TMxQueryField::SetTotal);
  p.Property("Formula", &TMxQueryField::Formula);
  p.Property("SQLCriteria", &TMxQueryField::SQLCriteria);
  p.Property("SortOrder", &TMxQueryField::SortOrder);
  p.Property("SortRange", &TMxQueryField::SortRange);
  p.Property("DesignWidth", &TMxQueryField::DesignWidth);
  p.Property("FormulaList", &TMxQueryField::FormulaList);
  // a copied field starts without the source's extension path
  p.NotAssigned({"ExtPath"});
}

MX_PUBLISH(TMxQueryFieldList) {}

TMxQueryField::TMxQueryField(TMxItem* owner)
    : TMxField(owner), FormulaList(std::make_unique<TMxFormulaList>(this)) {}

TMxQueryField::~TMxQueryField() = default;

void TMxQueryField::Assign(const TPersistent* source) {
  TMxField::Assign(source);
  // the tables themselves are not published: only their Ids are
  const auto& s = SourceAs<TMxQueryField>(source);
  // Pointers are copied, so the copy refers to the same table objects as the source.
  table_ = s.table_;
  queryTable_ = s.queryTable_;
}

void TMxQueryField::SetTable(TMxTable* table) {
  // Pointer and Id are set together, so the stored TableId always names the table pointed to; no
  // change notice is raised.
  if (!table) throw EMxInternal(Translate("A field must belong to a table"));
  table_ = table;
  tableId_ = table->Id();
}

void TMxQueryField::SetQueryTable(TMxTable* table) {
  if (!table) throw EMxInternal(Translate("A field must belong to a table"));
  // Same rule as SetTable, for the query table and QueryTableId.
  queryTable_ = table;
  queryTableId_ = table->Id();
}

void TMxQueryField::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  Changed();
}

void TMxQueryField::SetTotal(const std::string& value) {
  // Trimming comes before the comparison: setting "Sum " when Total is "Sum" is no change and
  // raises no notice.
  std::string trimmed = Trim(value);
  if (trimmed == total_) return;
  total_ = trimmed;
  Changed();
}

bool TMxQueryField::IsLargeType() const {
  return FieldType == 'B' || FieldType == 'F' || FieldType == 'M' || FieldType == 'G';
}

void TMxQueryFieldList::Exchange(int i, int j) {
  // The handler runs before the swap, so it sees both items still at their old positions.
  if (OnExchange) OnExchange(Items(i), Items(j));
  TMxList::Exchange(i, j);
}

TMxQueryField* TMxQueryFieldList::FindByFullName(std::string_view fullName) const {
  for (TMxItem* entry : *this) {
    auto* field = static_cast<TMxQueryField*>(entry);
    // Exact, case-sensitive comparison.
    if (field->FullName() == fullName) return field;
  }
  return nullptr;
}

TMxQueryField* TMxQueryFieldList::FindByTable(int tableId, std::string_view name,
                                              int sourceStepId) const {
  for (TMxItem* entry : *this) {
    auto* field = static_cast<TMxQueryField*>(entry);
    // Fields without a table are skipped. Table Id, name and source step must all match, so the
    // same field read through two steps is told apart.
    if (field->Table() && field->Table()->Id() == tableId && field->GetName() == name &&
        field->SourceStepId == sourceStepId)
      return field;
  }
  return nullptr;
}

TMxQueryField* TMxQueryFieldList::FindByQueryTable(int queryTableId, std::string_view name) const {
  for (TMxItem* entry : *this) {
    auto* field = static_cast<TMxQueryField*>(entry);
    // Fields without a query table are skipped.
    if (field->QueryTable() && field->QueryTable()->Id() == queryTableId &&
        field->GetName() == name)
      return field;
  }
  return nullptr;
}

std::unique_ptr<TMxQueryFieldList> TMxQueryFieldList::SortedFields() const {
  auto sorted = std::make_unique<TMxQueryFieldList>(nullptr);
  // The result does not own its fields: destroying it leaves them in this list.
  sorted->SetOwnsItems(false);
  std::vector<TMxQueryField*> fields;
  // A negative SortRange means the field is not sorted on and is left out.
  for (TMxItem* entry : *this)
    if (static_cast<TMxQueryField*>(entry)->SortRange >= 0)
      fields.push_back(static_cast<TMxQueryField*>(entry));
  // equal ranges keep their list order
  std::stable_sort(
      fields.begin(), fields.end(),
      [](const TMxQueryField* a, const TMxQueryField* b) { return a->SortRange < b->SortRange; });
  // Ranges 2, -1, 0, 2 give the third field, then the first, then the fourth; the second is left
  // out.
  for (TMxQueryField* field : fields) sorted->Append(field);
  return sorted;
}

std::string TMxQueryFieldList::NextFormulaName() const {
  int calculated = 0;
  for (TMxItem* entry : *this)
    if (static_cast<TMxQueryField*>(entry)->Calculated) ++calculated;
  // With two calculated fields the proposed name is the translated "Formule 3".
  return TranslateFormat("Formule %d", calculated + 1);
}

}  // namespace sorbelin
