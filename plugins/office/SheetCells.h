// The cells of a sheet as the dataset's rows give them: the columns with the kind of cell
// their type makes, and each value read as the number, date, boolean or text it is. Both
// workbook writers (a new workbook, an existing one edited) build their cells from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "drivers/MxIntf.h"

namespace sorbelin {

// The columns a sheet holds, and the characters a cell's text holds.
inline constexpr long long kMaxSheetColumns = 16384;
inline constexpr size_t kMaxCellText = 32767;

enum class TCellKind { Text, Number, Date, DateTime, Time, Boolean };

struct TSheetColumn {
  std::string Name;
  TCellKind Kind = TCellKind::Text;
  double Width = 10;  // in characters
  // Numbers: the decimals the column declares, which its cells' number format shows (the
  // values come rounded to them); 0 for none.
  int Decimals = 0;
};

// The dataset's columns; raises EMxException when a sheet cannot hold them all. A column
// with declared decimals holds numbers whatever its type says.
std::vector<TSheetColumn> ReadSheetColumns(TIMxDataset& dataset);

// One value as a cell holds it. Dates, date-times and times are serial numbers (days
// since 30 December 1899, the time of day as the fraction).
struct TCell {
  enum class TType { Empty, Number, Date, DateTime, Time, Boolean, Text };
  TType Type = TType::Empty;
  double Number = 0;
  bool Logical = false;
  std::string_view Text;  // Text cells: the value, cut to what a cell holds
  bool Cut = false;       // the text was longer than a cell holds
};

// The cell of a value of a column of that kind: no value gives an empty cell; a value its
// column's type does not read stays the text the engine gave.
TCell ReadCell(TCellKind kind, const std::string& value);

// The spreadsheet number format of a date in the process-wide date format ("dd/MM/yyyy"
// gives "dd/mm/yyyy"), of a date and time, and of a time.
std::string SheetDateFormat();
std::string SheetDateTimeFormat();
inline const char* SheetTimeFormat() { return "hh:mm:ss"; }
// The number format of a number shown with that many decimals ("0.00" for 2).
std::string SheetNumberFormat(int decimals);

}  // namespace sorbelin
