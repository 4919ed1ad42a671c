/*
 * Maps a field's Total text to one of six menu entries and back, and builds the texts of a field's
 * header. An entry's number is its name's position in the global totals list, so TotalIndex and
 * SetTotalIndex both go through TotalNames. Without a query global, every field reads as entry 0
 * and storing clears its total. FieldHint takes the entry's phrase from kTotalEntries through
 * TotalIndex.
 */
#include "designer/StepTotals.h"

#include "datamodel/MxGlob.h"
#include "datamodel/MxQueryFields.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "query/MxFormulaLanguage.h"

namespace sorbelin {

// The order must follow the global totals list, since a list position indexes this table; entry 0
// stands for no total.
const std::array<TTotalEntry, kTotalEntryCount> kTotalEntries = {{
    {"\u03A4", 'A', "(Tout)", "toutes les valeurs du champ"},
    {"\u2282", 'U', "Nombre", "le nombre de valeurs du champ"},
    {"\u2245", 'M', "Moyenne", "la moyenne des valeurs du champ"},
    {"\u2211", 'S', "Somme", "la somme des valeurs du champ"},
    {"\u03B8", 'n', "Minimum", "la valeur minimum du champ"},
    {"\u221E", 'x', "Maximum", "la valeur maximum du champ"},
}};

namespace {

const TStringList* TotalNames() {
  TMxQueryGlobal* global = QueryGlobal();
  return global ? &global->TotalList : nullptr;
}

}  // namespace

int TotalIndex(const TMxQueryField& field) {
  const TStringList* names = TotalNames();
  if (!names || field.Total().empty()) return 0;
  int index = names->IndexOf(field.Total());
  // A name not found (-1), at position 0, or beyond the table (say 6) all give entry 0.
  return index > 0 && index < kTotalEntryCount ? index : 0;
}

bool TotalEntryEnabled(const TMxQueryField& field, const TSQLSyntaxProperties& syntax, int index) {
  if (index == 0) return true;
  const TStringList* names = TotalNames();
  // A list naming only four totals leaves entries 4 and 5 disabled.
  if (index < 0 || index >= kTotalEntryCount || !names || index >= names->Count()) return false;
  if (field.Calculated && !syntax.SQLCapabilities.Contains(scCalculatedSum)) return false;
  // Entries 2 and 3 are average and sum; they are refused for field types 'A' and 'D'.
  const bool averageOrSum = index == 2 || index == 3;
  return !(averageOrSum && (field.FieldType == 'A' || field.FieldType == 'D'));
}

void SetTotalIndex(TMxQueryField& field, int index) {
  const TStringList* names = TotalNames();
  // Entry 0, a negative entry or one past the list all store an empty total.
  if (index <= 0 || !names || index >= names->Count()) {
    field.SetTotal(std::string());
    return;
  }
  field.SetTotal(names->Strings(index));
}

std::string TotalMenuCaption(int index) {
  const TTotalEntry& entry = kTotalEntries.at(static_cast<size_t>(index));
  std::string caption = Translate(entry.Caption);
  size_t at = caption.find(entry.Accelerator);
  // "Minimum" with accelerator 'n' becomes "Mi&nimum"; only the first occurrence is marked.
  if (at != std::string::npos) caption.insert(at, 1, '&');
  return caption;
}

std::string FieldFilterLine(const TMxQueryField& field, const TFormulaContext& context) {
  if (!field.FormulaList) return {};
  // A stored line wins; with no items the stored line is returned even when empty.
  if (!field.FormulaList->Line.empty() || field.FormulaList->Count() == 0)
    return field.FormulaList->Line;
  return FormulaLineText(*field.FormulaList, ftFilter, context);
}

std::string FieldHint(const TMxQueryField& field, const TFormulaContext& context) {
  const std::string& name = field.FullName();
  const std::string line = FieldFilterLine(field, context);
  // The four blanks are added even when there is no filter.
  const std::string filter = "    " + line;
  const bool filtered = !line.empty();
  if (!field.Checked() && !filtered) return TranslateFormat("%s (Inutilisé)", name);
  const TTotalEntry& total = kTotalEntries.at(static_cast<size_t>(TotalIndex(field)));
  return Format("%s %s %s %s", Translate(field.Checked() ? "sélectionner" : "où"),
                Translate(total.Hint), name, filter);
}

std::string FieldSortMark(const TMxQueryField& field) {
  if (field.SortRange < 0) return {};
  // SortRange 0 descending gives "1▼".
  return std::to_string(field.SortRange + 1) +
         (field.SortOrder == sfDescending ? "\u25BC" : "\u25B2");
}

}  // namespace sorbelin
