// The translation of a field's filter or of a criterion into a condition of the
// statement model, item by item. SQL generation resolves what an item needs (a field's
// column, a parameter's values) and hands it over here; this class knows the filter
// language's rules of writing and keeps the texts in the order they are produced.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/MxFormulas.h"
#include "drivers/MxGlobTypes.h"
#include "query/MxSqlStatement.h"

namespace sorbelin {

// Every comparison ends with its own ")" after its value, opened by the "((" put in front
// of the condition, or by the " AND (" and " OR (" of the items joining comparisons.
class TConditionWriter {
 public:
  // `filteredField` is the expression a field's filter compares, written at the start of
  // each of its comparisons; a criterion has none and names its fields itself.
  TConditionWriter(const TSQLSyntaxProperties& syntax, std::optional<std::string> filteredField);

  // --- the items, in order ---
  void Constant(std::string_view value, char typeLetter);
  // The values chosen for a parameter, as literals of the type letter.
  void ParameterValues(const std::vector<std::string>& values, char typeLetter);
  // A parameter shown by name, as the designer displays it: "[Ville]".
  void ParameterNames(const std::vector<std::string>& names);
  void SystemVariable(std::string_view name);
  void Field(const std::string& reference);
  // Any item without a value of its own: comparisons, AND, OR, patterns, arithmetic.
  void Operator(TOperator op);

  TSqlCondition Finish() { return std::move(condition_); }

 private:
  void BeginItem();
  void EndItem(TOperator op, bool trailingSpace = true);
  // A filter without an explicit comparison compares with "=".
  void OpenComparison();
  void Append(std::string text);
  std::string Literal(std::string_view value, char typeLetter) const;
  void WriteParameter(const std::vector<std::string>& values,
                      const std::function<std::string(const std::string&)>& text);

  const TSQLSyntaxProperties& syntax_;
  std::optional<std::string> filteredField_;
  TSqlCondition condition_;
  // The filtered field is still to be written for the comparison that begins.
  bool fieldDue_;
  // The comparison was written by an item of its own, so "=" is not implied.
  bool comparisonGiven_ = false;
  // The last item was a value: a "<>" now begins a further comparison, joined with AND.
  bool afterValue_ = false;
  // The wildcards of a LIKE pattern, around the next value only.
  std::string patternBefore_, patternAfter_;
  std::optional<TOperator> previous_;
};

}  // namespace sorbelin
