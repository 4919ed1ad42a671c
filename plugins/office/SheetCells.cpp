#include "SheetCells.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "drivers/FieldDisplay.h"
#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Serial of 1 March 1900: spreadsheets count a 29 February 1900 that never was, so their
// serials agree with ours only from this day on; earlier dates are written as texts.
constexpr double kFirstSharedSerial = 61;

TCellKind KindOf(const std::string& typeName) {
  if (typeName == "NUMBER" || typeName == "MONEY" || typeName == "BCD") return TCellKind::Number;
  if (typeName == "DATE") return TCellKind::Date;
  if (typeName == "TIMESTAMP") return TCellKind::DateTime;
  if (typeName == "TIME") return TCellKind::Time;
  if (typeName == "LOGICAL") return TCellKind::Boolean;
  return TCellKind::Text;
}

// Engines give numbers with a point whatever the locale; a number typed by a user in a
// text file read as a table may still follow the format settings.
bool ReadNumber(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [stop, error] = std::from_chars(begin, end, value);
  if (error == std::errc() && stop == end) return true;
  return TryStrToFloat(text, value);
}

bool ReadBoolean(const std::string& text, bool& value) {
  for (const char* yes : {"1", "true", "t", "vrai", "v", "yes", "y", "oui", "o"})
    if (SameTextAscii(text, yes)) return value = true, true;
  for (const char* no : {"0", "false", "f", "faux", "no", "n", "non"})
    if (SameTextAscii(text, no)) return value = false, true;
  return false;
}

// The text cut to the characters a cell holds, at a character's boundary.
std::string_view CellText(const std::string& text, bool& cut) {
  cut = false;
  if (text.size() <= kMaxCellText) return text;  // bytes bound the characters
  size_t pos = 0;
  for (size_t count = 0; pos < text.size() && count < kMaxCellText; ++count)
    pos += std::max<size_t>(1, Utf8CharLength(text, pos));
  cut = pos < text.size();
  return std::string_view(text).substr(0, std::min(pos, text.size()));
}

}  // namespace

std::vector<TSheetColumn> ReadSheetColumns(TIMxDataset& dataset) {
  int count = std::max(0, dataset.FieldCount());
  if (count > kMaxSheetColumns)
    throw EMxException(
        TranslateFormat("Le résultat a %d colonnes, plus qu'une feuille n'en contient (%d)",
                        static_cast<long long>(count), kMaxSheetColumns));
  std::vector<TSheetColumn> columns(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TSheetColumn& column = columns[static_cast<size_t>(i)];
    column.Name = dataset.FieldName(i);
    column.Kind = KindOf(dataset.FieldTypeName(i));
    int decimals = dataset.FieldDecimals(i);
    if (decimals > 0 && decimals <= kMaxScaledDecimals) {
      // a sum without rows is typed as a text by some engines: still a number column
      column.Kind = TCellKind::Number;
      column.Decimals = decimals;
    }
    int width = std::max(dataset.FieldDisplayWidth(i), static_cast<int>(Utf8Length(column.Name)));
    column.Width = std::clamp(width + 1, 6, 60);
  }
  return columns;
}

TCell ReadCell(TCellKind kind, const std::string& value) {
  TCell cell;
  if (value.empty()) return cell;  // no value: an empty cell
  double number = 0;
  switch (kind) {
    case TCellKind::Number:
      // infinities and NaN are no numbers to a spreadsheet
      if (ReadNumber(value, cell.Number) && std::isfinite(cell.Number))
        return cell.Type = TCell::TType::Number, cell;
      break;
    case TCellKind::Date:
      if (TryStrToDate(value, number) && number >= kFirstSharedSerial)
        return cell.Number = number, cell.Type = TCell::TType::Date, cell;
      break;
    case TCellKind::DateTime:
      if (TryStrToDateTime(value, number) && number >= kFirstSharedSerial)
        return cell.Number = number, cell.Type = TCell::TType::DateTime, cell;
      break;
    case TCellKind::Time:
      if (TryStrToTime(value, number) && number >= 0 && number < 1)
        return cell.Number = number, cell.Type = TCell::TType::Time, cell;
      break;
    case TCellKind::Boolean:
      if (ReadBoolean(value, cell.Logical)) return cell.Type = TCell::TType::Boolean, cell;
      break;
    case TCellKind::Text:
      break;
  }
  cell.Type = TCell::TType::Text;
  cell.Text = CellText(value, cell.Cut);
  return cell;
}

std::string SheetDateFormat() {
  std::string code;
  for (char c : FormatSettings().ShortDateFormat) {
    if (c == 'M' || c == 'm')
      code += 'm';
    else if (c == 'D' || c == 'd')
      code += 'd';
    else if (c == 'Y' || c == 'y')
      code += 'y';
    else if (c == '/' || c == '-' || c == '.' || c == ' ')
      code += c;
    else
      (code += '\\') += c;  // any other character stands for itself
  }
  return code;
}

std::string SheetDateTimeFormat() { return SheetDateFormat() + " hh:mm:ss"; }

std::string SheetNumberFormat(int decimals) {
  return decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0";
}

}  // namespace sorbelin
