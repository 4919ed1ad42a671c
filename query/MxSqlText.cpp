/*
 * Turns names, query fields and constant values into SQL text in the dialect given by
 * TSQLSyntaxProperties. Quoting goes through Enclose, which doubles each quoter inside the text.
 * SqlLiteral chooses by type letter: dates are checked by ReadTypedDate, written again by
 * WriteTypedDate and fitted into the dialect's formatter pattern, while numbers and logical values
 * are checked and written bare; any other letter is quoted as text. SystemVariableLiteral passes
 * today's date or a variable's value back through SqlLiteral, and a rejected value throws
 * EMxException with a translated message.
 */
#include "query/MxSqlText.h"

#include <algorithm>
#include <vector>

#include "datamodel/MxDm.h"
#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "query/MxFormulaLanguage.h"

namespace sorbelin {

namespace {

// The text with every occurrence of `quoter` doubled, between two quoters.
std::string Enclose(std::string_view text, const std::string& quoter) {
  // An empty quoter leaves the text unchanged; the loop below cannot work with it, since an empty
  // needle is found again and again at the same position.
  if (quoter.empty()) return std::string(text);
  std::string out = quoter;
  size_t from = 0;
  // For the text O'Brien and the quoter ', the quoter is found at 1, which appends O and a doubled
  // quoter and sets from to 2; nothing more is found, so the result is 'O''Brien'.
  for (size_t at = text.find(quoter); at != std::string_view::npos; at = text.find(quoter, from)) {
    out.append(text.substr(from, at - from)).append(quoter).append(quoter);
    from = at + quoter.size();
  }
  out.append(text.substr(from)).append(quoter);
  return out;
}

bool IsDateSeparator(char c) {
  return c == '/' || c == ':' || c == '-' || c == '.' || c == ';' || c == ',' || c == '\'' ||
         c == ' ';
}

// A run of separators counts as one and empty parts are dropped, so "dd//mm/ yyyy" gives dd, mm
// and yyyy.
std::vector<std::string> SplitDateParts(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (IsDateSeparator(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::string DateLiteral(const TSQLSyntaxProperties& syntax, std::string_view value) {
  std::string editor =
      syntax.SQLDateEditor.empty() ? std::string(kDefaultDateEditor) : syntax.SQLDateEditor;
  std::string pattern = syntax.SQLDateFormater.empty() ? "%d/%m/%y" : syntax.SQLDateFormater;
  std::vector<std::string> editorParts = SplitDateParts(editor);
  // Only a date of the calendar reaches the statement, read by the rule of every typed
  // date (the editor's order, or ISO 8601), and written back in the editor's order with a
  // four-digit year: a value read in another order than it was typed in would select
  // other rows without a word.
  TTypedDate date;
  if (!ReadTypedDate(value, editor, date))
    throw EMxException(TranslateFormat("Date incorrecte : %s ", std::string(value)) +
                       TranslateFormat("(forme attendue : %s)", TypedDateForm(editor)));
  std::vector<std::string> valueParts = SplitDateParts(WriteTypedDate(date, editor));
  std::string working = pattern;
  std::vector<std::pair<size_t, std::string>> placed;  // where each value part goes
  for (size_t i = 0; i < editorParts.size(); ++i) {
    std::string directive = "%" + editorParts[i];
    // Each editor part names a directive, "%" followed by the part, which is found in the pattern
    // without regard to case and replaced by the marker "%s"; a part the pattern lacks throws.
    // With the editor parts d, m and y and the pattern "%y-%m-%d", the parts are placed at 6, 3
    // and 0.
    size_t at = UpperCaseAscii(working).find(UpperCaseAscii(directive));
    if (at == std::string::npos) throw EMxException(Translate("Bad format : ") + pattern);
    // Replacing a directive of n characters with the two characters of "%s" moves every recorded
    // position after it by 2 - n; "%yyyy", for instance, moves later positions back by 3.
    working.replace(at, directive.size(), "%s");
    // a later replacement shifts what follows it
    for (auto& [position, text] : placed)
      if (position > at) position = position + 2 - directive.size();
    // days and months have two digits, so that dates stored as ISO texts compare
    placed.emplace_back(at, i < valueParts.size() ? valueParts[i] : std::string());
  }
  // Sorting by position puts the parts in the pattern's order, and the text between markers is
  // copied as it is: in the example above, the value parts 05, 03 and 2024 come out as 2024-03-05.
  std::sort(placed.begin(), placed.end());
  std::string literal;
  size_t from = 0;
  for (const auto& [position, text] : placed) {
    literal.append(working, from, position - from).append(text);
    from = position + 2;
  }
  literal.append(working, from, std::string::npos);
  if (syntax.SQLCapabilities.Contains(scQuoteDates)) return Enclose(literal, syntax.ConstantQuoter);
  return literal;
}

// Digits with an optional sign, "." fraction and exponent.
bool IsPlainNumber(std::string_view text) {
  // Accepts "12.5", ".5", "5." and "-1e3". Rejects an empty text, a lone ".", "e5", "1e" and
  // anything left over after the number, because the mantissa needs at least one digit and pos
  // must reach the end.
  size_t pos = 0;
  auto digits = [&]() {
    size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    return pos - start;
  };
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  size_t mantissa = digits();
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    if (digits() == 0) return false;
  }
  return pos == text.size();
}

std::string NumberLiteral(std::string_view value) {
  std::string trimmed = Trim(value);
  double number = 0;
  // When TryStrToFloat reads the text as a number, the locale's decimal separator is replaced by
  // ".", so with "," as the separator, "12,5" is written as 12.5.
  if (TryStrToFloat(trimmed, number)) {
    std::replace(trimmed.begin(), trimmed.end(), FormatSettings().DecimalSeparator, '.');
    return trimmed;
  }
  // numbers written for SQL ("12.5") are accepted whatever the locale says
  if (IsPlainNumber(trimmed)) return trimmed;
  throw EMxException(
      TranslateFormat("La constante %s doit être %s", std::string(value), Translate("un nombre")));
}

}  // namespace

std::string QuoteTable(const TSQLSyntaxProperties& syntax, std::string_view name) {
  if (!syntax.SQLCapabilities.Contains(scQuoteTableName)) return std::string(name);
  return Enclose(name, syntax.FieldQuoter);
}

std::string QuoteField(const TSQLSyntaxProperties& syntax, std::string_view name) {
  return Enclose(name, syntax.FieldQuoter);
}

std::string AsName(const TSQLSyntaxProperties& syntax, const TMxQueryField& field) {
  std::string name;
  // The alias prefix is never quoted; only the full name goes between field quoters.
  if (syntax.SQLCapabilities.Contains(scPrefixAsField))
    name = TableAlias(field.QueryTableId()) + ".";
  if (syntax.SQLCapabilities.Contains(scQuoteAsField))
    name += Enclose(field.FullName(), syntax.FieldQuoter);
  else
    name += field.FullName();
  return name;
}

std::string TotalFunction(std::string_view total) {
  if (total == "sum") return "sum(";
  if (total == "min") return "min(";
  if (total == "max") return "max(";
  if (total == "average") return "avg(";
  if (total == "count" || total == "count all") return "count(";
  return {};
}

std::string SelectExpr(const TSQLSyntaxProperties& syntax, const TMxQueryField& field) {
  std::string function = TotalFunction(field.Total());
  if (!function.empty()) {
    // A calculated field's formula goes inside the total function only when the dialect has
    // scCalculatedSum; otherwise the total is applied to the text SourceRef gives.
    if (field.Calculated && syntax.SQLCapabilities.Contains(scCalculatedSum))
      return function + field.Formula + ")";
    return function + SourceRef(field, syntax) + ")";
  }
  return field.Calculated ? field.Formula : SourceRef(field, syntax);
}

std::string SqlLiteral(const TSQLSyntaxProperties& syntax, std::string_view value,
                       char typeLetter) {
  switch (typeLetter) {
    case 'D':
    case '@':
      return DateLiteral(syntax, value);
    case 'N':
      return NumberLiteral(value);
    case 'L': {
      // c | 0x20 turns ASCII capitals into lower-case letters, so letters of either case pass:
      // "TRUE" and "1" are accepted, while an empty value or "no way" throws.
      bool word = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
      });
      if (!word)
        throw EMxException(TranslateFormat("La constante %s doit être %s", std::string(value),
                                           Translate("une valeur logique")));
      return std::string(value);
    }
    default:
      break;
  }
  const std::string& quoter = syntax.ConstantQuoter;
  std::string_view text = value;
  // One quoter is removed at each end, each end checked on its own, so 'abc' and 'abc both become
  // 'abc', and a value that is a single quoter becomes the empty literal ''.
  if (!quoter.empty()) {
    if (text.size() >= quoter.size() && text.substr(0, quoter.size()) == quoter)
      text.remove_prefix(quoter.size());
    if (text.size() >= quoter.size() && text.substr(text.size() - quoter.size()) == quoter)
      text.remove_suffix(quoter.size());
  }
  return Enclose(text, quoter);
}

std::string SystemVariableLiteral(const TSQLSyntaxProperties& syntax, std::string_view name) {
  if (name != "AUJOURD'HUI" && name != "MAINTENANT")
    return SqlLiteral(syntax, SystemVariableValue(name), 'A');
  TTypedDate today;
  DecodeDate(CurrentDateTime(), today.Year, today.Month, today.Day);
  // Today is written with the same editor that DateLiteral reads with. MAINTENANT is passed as
  // '@', which SqlLiteral sends to DateLiteral just like 'D', and only year, month and day were
  // decoded, so both names give the same literal.
  std::string value = WriteTypedDate(
      today, syntax.SQLDateEditor.empty() ? std::string(kDefaultDateEditor) : syntax.SQLDateEditor);
  return SqlLiteral(syntax, value, name == "MAINTENANT" ? '@' : 'D');
}

}  // namespace sorbelin
