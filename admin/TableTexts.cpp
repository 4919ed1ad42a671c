/*
 * Builds the short texts shown for a field's type and for a criterion with its formula.
 */
#include "admin/TableTexts.h"

#include "datamodel/MxEntities.h"
#include "datamodel/MxTables.h"

namespace sorbelin {

std::string FieldTypeText(const TDmField& field) {
  std::string text;
  if (field.ShortType != '\0') text += field.ShortType;
  if (field.Size != 0) text += std::to_string(field.Size);
  // the scale, as the database declares it: NUMERIC(10,2) reads N10,2
  if (field.Decimals > 0) text += ',' + std::to_string(field.Decimals);
  // ShortType 'N', Size 10, Decimals 2 and Idx 1 give "N10,2*"; Size 0 and Decimals 0 leave "N*".
  if (field.Idx > 0) text += '*';
  return text;
}

std::string CriterionText(const TMxEntityCriteria& criterion) {
  std::string text = criterion.GetName();
  if (!criterion.Criteria->Line.empty()) text += " (" + criterion.Criteria->Line + ")";
  // Only one trailing blank is dropped: a name "Actifs " without formula gives "Actifs".
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace sorbelin
