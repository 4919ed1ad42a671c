// Helpers of the embedded engine tests: an installation with an alias file and small
// SQLite databases made with the C API, the engine driver registered and created the way
// the programs do it, and readers of datasets and name buffers.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "drivers/sqlite/BDEIntf.h"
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

class EngineTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    userConfig_.emplace("XDG_CONFIG_HOME", user_.Path());
    saved_ = FormatSettings();
    TFormatSettings settings;
    settings.ShortDateFormat = "dd/MM/yyyy";
    settings.DateSeparator = '/';
    settings.TimeSeparator = ':';
    settings.DecimalSeparator = ',';
    SetFormatSettings(settings);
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
    SetFormatSettings(saved_);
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
  TFormatSettings saved_;
  std::string sales_, stock_;
};

}  // namespace sorbelin::testing
