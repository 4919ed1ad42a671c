// Helpers of the embedded engine tests: an installation with an alias file and small
// SQLite databases made with the C API, the engine driver registered and created the way
// the programs do it, and readers of datasets and name buffers.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "drivers/sqlite/SqliteEngine.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"
#include "framework/MxTypes.h"
#include "tests/drivers/DriverTestSupport.h"

namespace sorbelin::testing {

// Runs SQL on a database file of its own connection (not the driver's).
inline void ExecFile(const std::string& fileName, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(fileName.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // Test files need no protection against power failures.
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  int rc = sqlite3_exec(db, ("BEGIN;" + sql + ";COMMIT;").c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The SQL text as the query engine hands it over: a string-list buffer of its lines.
inline std::vector<uint8_t> SqlBuffer(const std::string& sql) {
  TStringList lines;
  lines.SetText(sql);
  return StringsToBuffer(lines);
}

using Rows = std::vector<std::vector<std::string>>;

// Every row from the current one to the end.
inline Rows ReadRows(TIMxDataset& dataset) {
  Rows rows;
  for (; !dataset.Eof(); dataset.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < dataset.FieldCount(); ++i) row.push_back(dataset.FieldValue(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

inline std::vector<std::string> BufferNames(const std::vector<uint8_t>& buffer) {
  TStringList names;
  EXPECT_TRUE(BufferToStrings(buffer, names));
  return names.ToVector();
}

// The format settings the engine tests read display texts in (dd/MM/yyyy, "/" and ":",
// a decimal comma), the previous ones back at the end of the scope.
class TestFormatSettings {
 public:
  TestFormatSettings() : saved_(FormatSettings()) {
    TFormatSettings settings;
    settings.ShortDateFormat = "dd/MM/yyyy";
    settings.DateSeparator = '/';
    settings.TimeSeparator = ':';
    settings.DecimalSeparator = ',';
    SetFormatSettings(settings);
  }
  ~TestFormatSettings() { SetFormatSettings(saved_); }
  TestFormatSettings(const TestFormatSettings&) = delete;
  TestFormatSettings& operator=(const TestFormatSettings&) = delete;

 private:
  TFormatSettings saved_;
};

// Moves over a result of 3000 rows numbered n from 1 (column 0) labelled "row n" (column
// 1), whose engine streams it: forward, counted aside, back beyond the rows kept (the
// statement runs again), bookmarks, to the end and past it, back to the start.
inline void CheckMovesOver3000Rows(TIMxDataset& rows) {
  EXPECT_TRUE(rows.Bof());
  EXPECT_EQ(rows.FieldValue(0), "1");
  rows.MoveBy(2499);
  EXPECT_EQ(rows.FieldValue(1), "row 2500");
  EXPECT_EQ(rows.RecordCount(), 3000);  // counted aside, the position stays
  EXPECT_EQ(rows.FieldValue(1), "row 2500");
  TBookmark mark = rows.GetBookmark();
  rows.MoveBy(-2000);  // beyond the rows kept: read again from the start
  EXPECT_EQ(rows.FieldValue(0), "500");
  rows.Prior();
  EXPECT_EQ(rows.FieldValue(0), "499");
  rows.GotoBookmark(mark);
  EXPECT_EQ(rows.FieldValue(0), "2500");
  rows.Last();
  EXPECT_TRUE(rows.Eof());
  EXPECT_EQ(rows.FieldValue(0), "3000");
  for (int i = 0; i < 10; ++i) rows.Prior();
  EXPECT_EQ(rows.FieldValue(1), "row 2990");
  EXPECT_EQ(rows.RecordCount(), 3000);
  rows.Next();
  rows.MoveBy(100);  // past the end: the last row stays current
  EXPECT_TRUE(rows.Eof());
  EXPECT_EQ(rows.FieldValue(0), "3000");
  rows.First();
  EXPECT_TRUE(rows.Bof());
  EXPECT_EQ(rows.FieldValue(0), "1");
}

class EngineTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    userConfig_.emplace("XDG_CONFIG_HOME", user_.Path());
    format_.emplace();
    RegisterBdeDriver();

    std::filesystem::create_directories(root_ / "data");
    sales_ = root_ / "data/sales.db";
    stock_ = root_ / "stock.db";
    ExecFile(sales_,
             "CREATE TABLE CUSTOMER(CUSTNO INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY TEXT,"
             " SINCE DATE);"
             "INSERT INTO CUSTOMER VALUES (1, 'Anna Müller', 'Köln', '2020-03-15'),"
             " (2, 'Ben O''Brien', 'Paris', '2021-11-02'), (3, 'Carla Rossi', 'Paris', NULL);"
             "CREATE TABLE ORDERS(ORDERNO INTEGER PRIMARY KEY, CUSTNO INTEGER, PRODNO INTEGER,"
             " AMOUNT REAL, NOTE TEXT);"
             "INSERT INTO ORDERS VALUES (10, 1, 100, 12.5, 'urgent'), (11, 1, 200, 0.1 + 0.2,"
             " NULL), (12, 2, 100, 1000000, ''), (13, 3, 300, 2.50, 'gift');"
             "CREATE TABLE NOTES(TXT TEXT); INSERT INTO NOTES VALUES ('from sales');");
    ExecFile(stock_,
             "CREATE TABLE PRODUCT(PRODNO INTEGER PRIMARY KEY, LABEL TEXT);"
             "INSERT INTO PRODUCT VALUES (100, 'Chair'), (200, 'Table'), (300, 'Lamp');"
             "CREATE TABLE NOTES(TXT TEXT); INSERT INTO NOTES VALUES ('from stock');");
    // Relative to the alias file; the alias names in another case than the SQL uses.
    WriteAliases(
        "[Sales]\nType=SQLITE\nPath=data/sales.db\nUserName=jdupont\nPassword=s3cret\n"
        "\n[STOCK]\nType=sqlite\nPath=" +
        stock_ + "\n");
  }

  void TearDown() override {
    format_.reset();
    userConfig_.reset();
    InstallationTest::TearDown();
  }

  void WriteAliases(const std::string& text) { WriteBytes(root_ / "Aliases.ini", text); }
  void WriteUserAliases(const std::string& text) {
    std::filesystem::create_directories(user_ / "sorbelin");
    WriteBytes(user_ / "sorbelin/ALIASES.INI", text);
  }

  TIMxDriver& Driver() { return EnsureDriver(); }

  TIMxDataset* Open(const std::string& database, const std::string& sql,
                    const std::string& view = {}) {
    std::vector<uint8_t> buffer = SqlBuffer(sql);
    return Driver().OpenQuery(buffer.data(), buffer.size(), database, view, {}, {});
  }

  // The rows of a statement, read from first to last; nothing when it failed.
  std::optional<Rows> Query(const std::string& database, const std::string& sql,
                            const std::string& view = {}) {
    TDatasetHolder dataset(Driver(), Open(database, sql, view));
    if (!dataset) return std::nullopt;
    return ReadRows(*dataset.get());
  }

  TempDir user_;
  std::optional<EnvGuard> userConfig_;
  std::optional<TestFormatSettings> format_;
  std::string sales_, stock_;
};

}  // namespace sorbelin::testing
