// What the step editor shows and offers of a field's total, without a window: the six
// entries of the totals menu (symbol, caption, hint phrase), which entry a field has,
// which entries a field may take, and the texts of a field's header (its hint). The
// entry's position is also the position of the total's name in the global totals list
// ("count", "count all", "average", "sum", "min", "max"); entry 0 means no total.
#pragma once

#include <array>
#include <string>

#include "drivers/MxGlobTypes.h"

namespace sorbelin {

class TMxQueryField;
struct TFormulaContext;

struct TTotalEntry {
  const char* Symbol;  // the glyph shown on the field (UTF-8)
  char Accelerator;    // the letter the menu underlines, when its caption has it
  const char* Caption;
  const char* Hint;  // how the field's hint reads with this total
};

inline constexpr int kTotalEntryCount = 6;
extern const std::array<TTotalEntry, kTotalEntryCount> kTotalEntries;

// The entry of the field's total: the position of its Total in the global totals list,
// 0 when it has none or the list does not hold it ("count", first in the list, shows as
// no total too).
int TotalIndex(const TMxQueryField& field);
// Whether the menu offers entry `index` for the field: a calculated field takes a total
// only where the dialect computes totals of expressions; averages and sums are not for
// texts and dates; an entry the global list does not name is never offered.
bool TotalEntryEnabled(const TMxQueryField& field, const TSQLSyntaxProperties& syntax, int index);
// Stores entry `index` into the field's Total (empty for entry 0).
void SetTotalIndex(TMxQueryField& field, int index);
// The menu caption of an entry, translated, with "&" before the first occurrence of its
// accelerator letter when the translated caption has it.
std::string TotalMenuCaption(int index);

// The field's filter read as a line (shown under its name, after four blanks): the line stored with
// it, or, for a filter saved without one (a query file written by a program), the line its items
// make; empty without a filter. `context` names the query's parameters and the step's model.
std::string FieldFilterLine(const TMxQueryField& field, const TFormulaContext& context);
// The hint of a field's header: what the step does with the field ("sélectionner" or
// "où", the total's phrase, its name and filter), or that the field is unused.
std::string FieldHint(const TMxQueryField& field, const TFormulaContext& context);
// The sort mark of a field: its place in the sort order (from 1) and an arrow for its
// direction; empty when the step does not sort on it.
std::string FieldSortMark(const TMxQueryField& field);

}  // namespace sorbelin
