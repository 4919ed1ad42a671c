/*
 * Writes a dataset into a new .xlsx workbook with libxlsxwriter, or hands an existing file to
 * WriteIntoWorkbook. The workbook is built in a package temporary and only moved over the target
 * after it has closed without error, so a failure leaves the target as it was. TNewWorkbook owns
 * the library's workbook until Close. TSheetWriter keeps the formats it creates for that workbook
 * and writes each typed cell, counting the texts that were cut. Rows are written strictly in
 * order: field names first, then one row per record.
 */
#include "ExcelWorkbook.h"

#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "DestMsOf.h"
#include "OfficePackage.h"
#include "SheetCells.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// ================================================================ a new workbook

[[noreturn]] void Fail(lxw_error error) {
  // Every libxlsxwriter error code ends here and is raised as an EMxException carrying the
  // library's own text for that code.
  throw EMxException(
      TranslateFormat("Le classeur ne peut pas être écrit : %s", lxw_strerror(error)));
}

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) Fail(error);
}

// The library's workbook; what it keeps aside goes away with the object unless the
// workbook was closed.
class TNewWorkbook {
 public:
  explicit TNewWorkbook(const std::string& fileName) {
    lxw_workbook_options options{};
    // Rows go to the file as they come instead of staying in memory: a result may be far
    // larger than memory. Texts are then written inside their cells.
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(fileName.c_str(), &options);
    // workbook_new_opt answers null when it cannot create the file, so the failure is reported
    // with the creating-file error code.
    if (!workbook_) Fail(LXW_ERROR_CREATING_XLSX_FILE);
  }
  ~TNewWorkbook() {
    if (workbook_) lxw_workbook_free(workbook_);
  }
  TNewWorkbook(const TNewWorkbook&) = delete;
  TNewWorkbook& operator=(const TNewWorkbook&) = delete;

  lxw_workbook* Workbook() const { return workbook_; }

  // Call this once, after the last row. The pointer is cleared before workbook_close so that, when
  // Check throws, the destructor does not free the workbook a second time.
  void Close() {
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;  // closing frees it, whatever the outcome
    Check(workbook_close(workbook));
  }

 private:
  lxw_workbook* workbook_ = nullptr;
};

class TSheetWriter {
 public:
  // These formats are added to the workbook once and are then shared by every cell that uses them.
  TSheetWriter(lxw_workbook* workbook, lxw_worksheet* sheet) : sheet_(sheet) {
    date_ = NumberFormat(workbook, SheetDateFormat().c_str());
    dateTime_ = NumberFormat(workbook, SheetDateTimeFormat().c_str());
    time_ = NumberFormat(workbook, SheetTimeFormat());
    title_ = workbook_add_format(workbook);
    format_set_bold(title_);
  }

  void Title(lxw_col_t column, const std::string& name) {
    Value(0, column, ReadCell(TCellKind::Text, name), title_);
  }

  // The format of a column's numbers: that of its decimals, none without.
  lxw_format* NumberFormatOf(lxw_workbook* workbook, const TSheetColumn& column) {
    // Example: a column with 2 decimals gets the format made from SheetNumberFormat(2), and every
    // later column with 2 decimals reuses that same format. A column with 0 decimals gets no
    // format and keeps the library's default.
    if (column.Decimals <= 0) return nullptr;
    // The map lookup inserts nullptr on the first request for that count, which triggers creating
    // the format.
    lxw_format*& format = decimals_[column.Decimals];
    if (!format) format = NumberFormat(workbook, SheetNumberFormat(column.Decimals).c_str());
    return format;
  }

  // Empty cells are not written at all. Dates, date-times and times ignore the column's number
  // format and use their own formats.
  void Value(lxw_row_t row, lxw_col_t column, const TCell& cell, lxw_format* format = nullptr) {
    switch (cell.Type) {
      case TCell::TType::Empty:
        return;
      case TCell::TType::Number:
        return Check(worksheet_write_number(sheet_, row, column, cell.Number, format));
      case TCell::TType::Date:
        return Check(worksheet_write_number(sheet_, row, column, cell.Number, date_));
      case TCell::TType::DateTime:
        return Check(worksheet_write_number(sheet_, row, column, cell.Number, dateTime_));
      case TCell::TType::Time:
        return Check(worksheet_write_number(sheet_, row, column, cell.Number, time_));
      case TCell::TType::Boolean:
        return Check(worksheet_write_boolean(sheet_, row, column, cell.Logical ? 1 : 0, format));
      case TCell::TType::Text:
        if (cell.Cut) ++cutTexts_;
        // the library escapes control characters; what XML cannot hold otherwise has no
        // escape and is dropped
        if (HoldsNonXmlChars(cell.Text, TXmlControls::Keep))
          text_ = WithoutNonXmlChars(cell.Text, TXmlControls::Keep);
        else
          text_.assign(cell.Text);
        return Check(worksheet_write_string(sheet_, row, column, text_.c_str(), format));
    }
  }

  long long CutTexts() const { return cutTexts_; }

 private:
  static lxw_format* NumberFormat(lxw_workbook* workbook, const char* code) {
    lxw_format* format = workbook_add_format(workbook);
    format_set_num_format(format, code);
    return format;
  }

  lxw_worksheet* sheet_;
  lxw_format* date_;
  lxw_format* dateTime_;
  lxw_format* time_;
  lxw_format* title_;
  std::map<int, lxw_format*> decimals_;  // the library frees them with the workbook
  std::string text_;                     // the text being written, zero-terminated
  long long cutTexts_ = 0;
};

}  // namespace

// The column descriptions are read before any row. The sheet name is validated before the sheet is
// added. The column widths and per-column formats are set up before writing starts.
TWorkbookWritten WriteNewWorkbook(const TMxExcelDestProperties& settings, TIMxDataset& dataset,
                                  const std::string& fileName) {
  std::vector<TSheetColumn> columns = ReadSheetColumns(dataset);
  TPackageTemporary temporary;
  TNewWorkbook workbook(temporary.Name());
  // An empty DataTab leaves the sheet its usual name.
  const char* sheetName = settings.DataTab.empty() ? nullptr : settings.DataTab.c_str();
  if (sheetName && workbook_validate_sheet_name(workbook.Workbook(), sheetName) != LXW_NO_ERROR)
    throw EMxException(TranslateFormat(
        "%s ne peut pas nommer une feuille : 31 caractères au plus, aucun de []:*?/\\",
        settings.DataTab));
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.Workbook(), sheetName);
  if (!sheet) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
  for (size_t i = 0; i < columns.size(); ++i) {
    auto column = static_cast<lxw_col_t>(i);
    Check(worksheet_set_column(sheet, column, column, columns[i].Width, nullptr));
  }
  TSheetWriter writer(workbook.Workbook(), sheet);
  // formats is indexed like columns, so formats[i] is the format used for field i.
  std::vector<lxw_format*> formats;
  for (const TSheetColumn& column : columns)
    formats.push_back(writer.NumberFormatOf(workbook.Workbook(), column));
  // row is the sheet row to write next, and it counts the title row. With field names on, the
  // first record goes to row 1, so one fewer record fits under kMaxSheetRows.
  long long row = 0;
  // The titles must come first because, in constant-memory mode, rows are streamed to the file in
  // order.
  if (settings.FieldNames) {
    for (size_t i = 0; i < columns.size(); ++i)
      writer.Title(static_cast<lxw_col_t>(i), columns[i].Name);
    ++row;
  }
  TRowsWritten written;
  // Rows are read one by one to the end: not every engine knows its count before that.
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    // The check runs before each record is written, so an oversized result raises an error before
    // the temporary reaches fileName.
    if (row >= kMaxSheetRows)
      throw EMxException(
          TranslateFormat("Le résultat a plus de lignes qu'une feuille n'en contient (%d) : le "
                          "classeur %s n'a pas été écrit",
                          kMaxSheetRows, fileName));
    for (size_t i = 0; i < columns.size(); ++i)
      writer.Value(static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(i),
                   ReadCell(columns[i].Kind, dataset.FieldValue(static_cast<int>(i))), formats[i]);
    ++row;
    written.Add();
  }
  // This order matters: the workbook is closed before the temporary replaces fileName, and the
  // count is marked done only after that replacement.
  workbook.Close();
  temporary.Replace(fileName);
  written.Done();
  return {written.Count(), writer.CutTexts()};
}

TWorkbookWritten WriteWorkbook(const TMxExcelDestProperties& settings, TIMxDataset& dataset,
                               const std::string& fileName) {
  // An existing file is edited as a package, which keeps its other sheets and parts.
  if (std::filesystem::exists(fileName)) return WriteIntoWorkbook(settings, dataset, fileName);
  return WriteNewWorkbook(settings, dataset, fileName);
}

}  // namespace sorbelin
