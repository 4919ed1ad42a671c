#include "query/MxSqlCondition.h"

#include "query/MxFormulaLanguage.h"
#include "query/MxSqlText.h"

namespace sorbelin {

TConditionWriter::TConditionWriter(const TSQLSyntaxProperties& syntax,
                                   std::optional<std::string> filteredField)
    : syntax_(syntax),
      filteredField_(std::move(filteredField)),
      fieldDue_(filteredField_.has_value()) {}

// --- the items ---

void TConditionWriter::Constant(std::string_view value, char typeLetter) {
  BeginItem();
  OpenComparison();
  Append(Literal(value, typeLetter));
  afterValue_ = true;
  Append(")");
  EndItem(foConst);
}

void TConditionWriter::ParameterValues(const std::vector<std::string>& values, char typeLetter) {
  WriteParameter(values, [&](const std::string& value) { return Literal(value, typeLetter); });
}

void TConditionWriter::ParameterNames(const std::vector<std::string>& names) {
  WriteParameter(names, [](const std::string& name) { return "[" + name + "]"; });
}

void TConditionWriter::SystemVariable(std::string_view name) {
  BeginItem();
  OpenComparison();
  Append(SystemVariableLiteral(syntax_, name));
  afterValue_ = true;
  Append(")");
  EndItem(foSysVar);
}

void TConditionWriter::Field(const std::string& reference) {
  // in a criterion the field on the right of a comparison closes it, like a value
  const bool rightSide = !filteredField_ && previous_ && IsComparisonOperator(*previous_);
  BeginItem();
  OpenComparison();
  Append(reference);
  if (filteredField_ || rightSide) Append(")");
  afterValue_ = true;
  EndItem(foField);
}

void TConditionWriter::Operator(TOperator op) {
  BeginItem();
  switch (op) {
    case foAnd:
    case foOr:
      // the next comparison follows its parenthesis directly: "(D1.CITY ='Lyon')"
      Append(op == foAnd ? " AND (" : " OR (");
      fieldDue_ = filteredField_.has_value();
      afterValue_ = false;
      EndItem(op, false);
      return;
    case foNotEqual:
      if (afterValue_) {
        Append(" AND (");
        if (filteredField_) Append(*filteredField_);
      }
      Append(" <> ");
      comparisonGiven_ = true;
      break;
    case foStarting:
    case foEnding:
    case foContaining:
      Append(" LIKE ");
      if (op != foStarting) patternBefore_ = "%";
      if (op != foEnding) patternAfter_ = "%";
      comparisonGiven_ = true;
      EndItem(op, false);  // the pattern waits for its value
      return;
    case foBlank:
      Append(" IS NULL)");
      afterValue_ = false;
      break;
    default:
      if (op == foEqual && filteredField_) break;  // the comparison is implied
      Append(OperatorCode(op));
      afterValue_ = false;
      comparisonGiven_ = true;
      break;
  }
  EndItem(op);
}

// --- writing ---

void TConditionWriter::BeginItem() {
  if (!fieldDue_) return;
  Append(*filteredField_);
  fieldDue_ = false;
}

void TConditionWriter::EndItem(TOperator op, bool trailingSpace) {
  if (trailingSpace) Append(" ");
  previous_ = op;
}

void TConditionWriter::OpenComparison() {
  if (filteredField_ && !comparisonGiven_) Append("=");
  comparisonGiven_ = false;
}

// Whatever is written consumes the pattern: it applies to the value that follows it.
void TConditionWriter::Append(std::string text) {
  condition_.Append(std::move(text));
  patternBefore_.clear();
  patternAfter_.clear();
}

std::string TConditionWriter::Literal(std::string_view value, char typeLetter) const {
  // a pattern is a text whatever the field's type
  const bool pattern = !patternBefore_.empty() || !patternAfter_.empty();
  return SqlLiteral(syntax_, patternBefore_ + std::string(value) + patternAfter_,
                    pattern ? 'A' : typeLetter);
}

void TConditionWriter::WriteParameter(const std::vector<std::string>& values,
                                      const std::function<std::string(const std::string&)>& text) {
  BeginItem();
  if (values.empty()) {
    // no value chosen: any value will do
    Append(" LIKE " + SqlLiteral(syntax_, "%", 'A') + ")");
  } else {
    if (values.size() == 1 && !comparisonGiven_) OpenComparison();
    if (values.size() > 1) Append(" in (");
    // one value at a time, so that long lists wrap into lines the engine takes
    const std::string before = patternBefore_, after = patternAfter_;
    for (size_t i = 0; i < values.size(); ++i) {
      patternBefore_ = before;
      patternAfter_ = after;
      Append(text(values[i]));
      if (i + 1 < values.size()) Append(", ");
    }
    Append(values.size() > 1 ? "))" : ")");
  }
  afterValue_ = true;
  EndItem(foVar);
}

}  // namespace sorbelin
