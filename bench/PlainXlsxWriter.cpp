// The yardstick of the office export benchmark (bench/office-export-benchmark.sh): a plain
// program writing the rows of a statement into a new workbook with libxlsxwriter in its
// constant-memory mode, the values typed as the Excel destination types them (numbers,
// ISO dates as dates with a date format, texts), a bold row of names first. It also
// writes the large workbook whose data sheet the benchmark replaces.
//
// usage: xlsx_plain_writer export DATABASE SQL_FILE OUT.xlsx
//        xlsx_plain_writer filler OUT.xlsx ROWS   (sheets "Résumé" of ROWS rows, "Feuil1")
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Die(const std::string& message) {
  std::cerr << "xlsx_plain_writer: " << message << "\n";
  std::exit(1);
}

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) Die(lxw_strerror(error));
}

lxw_workbook* NewWorkbook(const char* fileName) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(fileName, &options);
  if (!workbook) Die(std::string("cannot create ") + fileName);
  return workbook;
}

// Days since 30 December 1899 of an ISO date, or -1 when the text is no such date.
double SerialDate(std::string_view text) {
  unsigned year = 0, month = 0, day = 0;
  if (text.size() != 10 || std::sscanf(text.data(), "%4u-%2u-%2u", &year, &month, &day) != 3)
    return -1;
  using namespace std::chrono;
  year_month_day date{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                      std::chrono::day(day)};
  if (!date.ok()) return -1;
  return static_cast<double>((sys_days(date) - sys_days(1899y / December / 30)).count());
}

int Export(const char* database, const char* sqlFile, const char* out) {
  std::ifstream file(sqlFile);
  std::stringstream sql;
  sql << file.rdbuf();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    Die(sqlite3_errmsg(db));
  sqlite3_stmt* statement = nullptr;
  std::string text = sql.str();
  if (sqlite3_prepare_v2(db, text.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    Die(sqlite3_errmsg(db));

  lxw_workbook* workbook = NewWorkbook(out);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Feuil1");
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd/mm/yyyy");
  int columns = sqlite3_column_count(statement);
  for (int column = 0; column < columns; ++column) {
    auto at = static_cast<lxw_col_t>(column);
    Check(worksheet_set_column(sheet, at, at, 12, nullptr));
    Check(worksheet_write_string(sheet, 0, at, sqlite3_column_name(statement, column), bold));
  }
  lxw_row_t row = 1;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < columns; ++column) {
      auto at = static_cast<lxw_col_t>(column);
      switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
          break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
          Check(worksheet_write_number(sheet, row, at, sqlite3_column_double(statement, column),
                                       nullptr));
          break;
        default: {
          const char* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
          double serial = SerialDate(value);
          if (serial >= 0)
            Check(worksheet_write_number(sheet, row, at, serial, date));
          else
            Check(worksheet_write_string(sheet, row, at, value, nullptr));
        }
      }
    }
    ++row;
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  Check(workbook_close(workbook));
  std::cout << row - 1 << " rows\n";
  return 0;
}

// A workbook as a user's large report: a summary sheet of many rows of numbers and texts,
// and the empty data sheet.
int Filler(const char* out, long rows) {
  lxw_workbook* workbook = NewWorkbook(out);
  lxw_worksheet* summary = workbook_add_worksheet(workbook, "R\xC3\xA9sum\xC3\xA9");
  workbook_add_worksheet(workbook, "Feuil1");
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (long r = 0; r < rows; ++r) {
    auto row = static_cast<lxw_row_t>(r);
    Check(worksheet_write_number(summary, row, 0, static_cast<double>(r), nullptr));
    Check(worksheet_write_number(summary, row, 1, (next() % 1000000) / 100.0, nullptr));
    std::string label = "ligne " + std::to_string(next() % 100000) + " du rapport";
    Check(worksheet_write_string(summary, row, 2, label.c_str(), nullptr));
    Check(worksheet_write_number(summary, row, 3, next() % 50000, nullptr));
  }
  Check(workbook_close(workbook));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "export" && argc == 5) return Export(argv[2], argv[3], argv[4]);
  if (mode == "filler" && argc == 4) return Filler(argv[2], std::atol(argv[3]));
  std::cerr << "usage: xlsx_plain_writer export DATABASE SQL_FILE OUT.xlsx\n"
               "       xlsx_plain_writer filler OUT.xlsx ROWS\n";
  return 2;
}
