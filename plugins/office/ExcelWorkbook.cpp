#include "ExcelWorkbook.h"

#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <vector>

#include "DestMsOf.h"
#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxInterrupt.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// The columns a sheet holds, and the characters a cell's text holds.
constexpr long long kMaxSheetColumns = 16384;
constexpr size_t kMaxCellText = 32767;
// Serial of 1 March 1900: spreadsheets count a 29 February 1900 that never was, so their
// serials agree with ours only from this day on; earlier dates are written as texts.
constexpr double kFirstSharedSerial = 61;

enum class TCellKind { Text, Number, Date, DateTime, Time, Boolean };

TCellKind KindOf(const std::string& typeName) {
  if (typeName == "NUMBER" || typeName == "MONEY" || typeName == "BCD") return TCellKind::Number;
  if (typeName == "DATE") return TCellKind::Date;
  if (typeName == "TIMESTAMP") return TCellKind::DateTime;
  if (typeName == "TIME") return TCellKind::Time;
  if (typeName == "LOGICAL") return TCellKind::Boolean;
  return TCellKind::Text;
}

struct TSheetColumn {
  std::string Name;
  TCellKind Kind = TCellKind::Text;
  double Width = 10;
};

// Engines give numbers with a point whatever the locale; a number typed by a user in a
// text column of an external table may still follow the format settings.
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

[[noreturn]] void Fail(lxw_error error) {
  throw EMxException(TranslateFormat("The workbook cannot be written: %s", lxw_strerror(error)));
}

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) Fail(error);
}

// A workbook under construction in a temporary file of its own; the file and what the
// library keeps aside go away with the object unless the workbook was closed complete.
class TNewWorkbook {
 public:
  TNewWorkbook() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorbelin-XXXXXX.xlsx");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), 5);
    if (fd < 0) throw EMxException(Translate("The workbook cannot be written: no temporary file"));
    close(fd);
    temporary_ = name.data();
    lxw_workbook_options options{};
    // Rows go to the file as they come instead of staying in memory: a result may be far
    // larger than memory. Texts are then written inside their cells.
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(temporary_.c_str(), &options);
    if (!workbook_) {
      std::filesystem::remove(temporary_);
      throw EMxException(Translate("The workbook cannot be written: no temporary file"));
    }
  }
  ~TNewWorkbook() {
    if (workbook_) lxw_workbook_free(workbook_);
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
  TNewWorkbook(const TNewWorkbook&) = delete;
  TNewWorkbook& operator=(const TNewWorkbook&) = delete;

  lxw_workbook* Workbook() const { return workbook_; }

  // Completes the workbook and puts it in place of `fileName`.
  void Replace(const std::string& fileName) {
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;  // closing frees it, whatever the outcome
    Check(workbook_close(workbook));
    std::ifstream in(temporary_, std::ios::binary);
    if (!in) Fail(LXW_ERROR_CREATING_XLSX_FILE);
    TReplacingFile file(fileName);
    std::vector<char> chunk(1 << 20);
    while (in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      file.Append(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())));
    }
    if (in.bad()) Fail(LXW_ERROR_CREATING_XLSX_FILE);
    file.Commit();
  }

 private:
  std::string temporary_;
  lxw_workbook* workbook_ = nullptr;
};

std::vector<TSheetColumn> ReadColumns(TIMxDataset& dataset) {
  int count = std::max(0, dataset.FieldCount());
  if (count > kMaxSheetColumns)
    throw EMxException(TranslateFormat("The result has %d columns, more than a sheet holds (%d)",
                                       static_cast<long long>(count), kMaxSheetColumns));
  std::vector<TSheetColumn> columns(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TSheetColumn& column = columns[static_cast<size_t>(i)];
    column.Name = dataset.FieldName(i);
    column.Kind = KindOf(dataset.FieldTypeName(i));
    int width = std::max(dataset.FieldDisplayWidth(i), static_cast<int>(Utf8Length(column.Name)));
    column.Width = std::clamp(width + 1, 6, 60);
  }
  return columns;
}

// Writes the rows, counting what could not be written as it was.
class TSheetWriter {
 public:
  TSheetWriter(lxw_workbook* workbook, lxw_worksheet* sheet) : sheet_(sheet) {
    std::string dateFormat = SheetDateFormat();
    date_ = NumberFormat(workbook, dateFormat);
    dateTime_ = NumberFormat(workbook, dateFormat + " hh:mm:ss");
    time_ = NumberFormat(workbook, "hh:mm:ss");
    title_ = workbook_add_format(workbook);
    format_set_bold(title_);
  }

  void Title(lxw_col_t column, const std::string& name) { WriteText(0, column, name, title_); }

  void Value(lxw_row_t row, lxw_col_t column, TCellKind kind, const std::string& value) {
    if (value.empty()) return;  // no value: an empty cell
    double number = 0;
    bool logical = false;
    switch (kind) {
      case TCellKind::Number:
        if (ReadNumber(value, number))
          return Check(worksheet_write_number(sheet_, row, column, number, nullptr));
        break;
      case TCellKind::Date:
        if (TryStrToDate(value, number) && number >= kFirstSharedSerial)
          return Check(worksheet_write_number(sheet_, row, column, number, date_));
        break;
      case TCellKind::DateTime:
        if (TryStrToDateTime(value, number) && number >= kFirstSharedSerial)
          return Check(worksheet_write_number(sheet_, row, column, number, dateTime_));
        break;
      case TCellKind::Time:
        if (TryStrToTime(value, number) && number >= 0 && number < 1)
          return Check(worksheet_write_number(sheet_, row, column, number, time_));
        break;
      case TCellKind::Boolean:
        if (ReadBoolean(value, logical))
          return Check(worksheet_write_boolean(sheet_, row, column, logical ? 1 : 0, nullptr));
        break;
      case TCellKind::Text:
        break;
    }
    // a text, or a value its column's type does not read: kept as the engine gave it
    WriteText(row, column, value, nullptr);
  }

  long long CutTexts() const { return cutTexts_; }

 private:
  static lxw_format* NumberFormat(lxw_workbook* workbook, const std::string& code) {
    lxw_format* format = workbook_add_format(workbook);
    format_set_num_format(format, code.c_str());
    return format;
  }

  void WriteText(lxw_row_t row, lxw_col_t column, const std::string& value, lxw_format* format) {
    bool cut = false;
    std::string_view text = CellText(value, cut);
    if (cut) {
      ++cutTexts_;
      std::string kept(text);
      Check(worksheet_write_string(sheet_, row, column, kept.c_str(), format));
      return;
    }
    Check(worksheet_write_string(sheet_, row, column, value.c_str(), format));
  }

  lxw_worksheet* sheet_;
  lxw_format* date_;
  lxw_format* dateTime_;
  lxw_format* time_;
  lxw_format* title_;
  long long cutTexts_ = 0;
};

}  // namespace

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

TWorkbookWritten WriteNewWorkbook(const TMxExcelDestProperties& settings, TIMxDataset& dataset,
                                  const std::string& fileName) {
  std::vector<TSheetColumn> columns = ReadColumns(dataset);
  TNewWorkbook workbook;
  // An empty DataTab leaves the sheet its usual name.
  const char* sheetName = settings.DataTab.empty() ? nullptr : settings.DataTab.c_str();
  if (sheetName && workbook_validate_sheet_name(workbook.Workbook(), sheetName) != LXW_NO_ERROR)
    throw EMxException(TranslateFormat(
        "%s cannot name a sheet: at most 31 characters, none of []:*?/\\", settings.DataTab));
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.Workbook(), sheetName);
  if (!sheet) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
  for (size_t i = 0; i < columns.size(); ++i) {
    auto column = static_cast<lxw_col_t>(i);
    Check(worksheet_set_column(sheet, column, column, columns[i].Width, nullptr));
  }
  TSheetWriter writer(workbook.Workbook(), sheet);
  long long row = 0;
  if (settings.FieldNames) {
    for (size_t i = 0; i < columns.size(); ++i)
      writer.Title(static_cast<lxw_col_t>(i), columns[i].Name);
    ++row;
  }
  TRowsWritten written;
  // Rows are read one by one to the end: not every engine knows its count before that.
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    if (row >= kMaxSheetRows)
      throw EMxException(TranslateFormat(
          "The result has more rows than a sheet holds (%d): the workbook %s was not written",
          kMaxSheetRows, fileName));
    for (size_t i = 0; i < columns.size(); ++i)
      writer.Value(static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(i), columns[i].Kind,
                   dataset.FieldValue(static_cast<int>(i)));
    ++row;
    written.Add();
  }
  workbook.Replace(fileName);
  written.Done();
  return {written.Count(), writer.CutTexts()};
}

}  // namespace sorbelin
