// A 1,000,000-row, 4-column result written to a dBASE table by DumpTable, against the
// same result written by the text file destination (QD32LIST, compiled in here).
// Goal: the table costs at most 1.5 x the text file. The dump reads the result twice
// (column widths, then rows), so its memory stays bounded whatever the result's size.
//
// The database is generated once into the temporary folder with SQL alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "drivers/sqlite/SqliteEngine.h"
#include "framework/MxPaths.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxTypes.h"
#include "plugins/textfile/DestAsci.h"

using namespace sorbelin;

namespace {

constexpr int kRows = 1000000;
const char* const kSql = "SELECT id, name, odate, amount FROM sales";

std::string Directory() {
  static const std::string directory = [] {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "sorbelin-dump-bench";
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return directory;
}

// Names with accents, ISO dates, amounts with two decimals, some NULLs.
void Generate(const std::string& fileName) {
  std::string temporary = fileName + ".tmp";
  std::filesystem::remove(temporary);
  sqlite3* db = nullptr;
  sqlite3_open(temporary.c_str(), &db);
  char* error = nullptr;
  int rc = sqlite3_exec(
      db,
      "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
      "CREATE TABLE sales(id INTEGER PRIMARY KEY, name VARCHAR(40), odate DATE, amount REAL);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
      "INSERT INTO sales SELECT i,"
      " CASE WHEN i % 50 = 0 THEN NULL ELSE"
      "  (CASE i % 5 WHEN 0 THEN 'Müller' WHEN 1 THEN 'García' WHEN 2 THEN 'Dubois'"
      "   WHEN 3 THEN 'Nowak' ELSE 'Krüger' END) || ' ' || (i % 997) END,"
      " date('2015-01-01', '+' || (i % 3650) || ' days'),"
      " CASE WHEN i % 70 = 0 THEN NULL ELSE ((i * 7919) % 99999 + 1) / 100.0 END FROM n;",
      nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error ? error : "");
    std::abort();
  }
  sqlite3_close(db);
  std::filesystem::rename(temporary, fileName);
}

TIMxDriver& Engine() {
  static bool ready = [] {
    std::string database = Directory() + "/dump-bench.db";
    if (!std::filesystem::exists(database)) Generate(database);
    std::ofstream(Directory() + "/OPER.MXF").flush();
    std::ofstream(Directory() + "/ALIASES.INI") << "[DUMP]\nType=SQLITE\nPath=" << database << "\n";
    SetProgramDir(Directory());
    RegisterBdeDriver();
    return true;
  }();
  (void)ready;
  return EnsureDriver();
}

TIMxDataset* OpenResult(TIMxDriver& driver) {
  TStringList lines;
  lines.Add(kSql);
  std::vector<uint8_t> sql = StringsToBuffer(lines);
  TIMxDataset* dataset = driver.OpenQuery(sql.data(), sql.size(), "DUMP", {}, {}, {});
  if (!dataset) std::abort();
  return dataset;
}

void BM_DumpTextDestination(benchmark::State& state) {
  TIMxDriver& driver = Engine();
  TMxAsciiDestDriver text;
  TIMxDestProperties* properties = text.CreateProperties();
  std::string file = Directory() + "/OUT.TXT";
  for (auto _ : state) {
    TIMxDataset* dataset = OpenResult(driver);
    text.Dump(properties, file, dataset);
    driver.FreeDataset(dataset);
  }
  text.FreeProperties(properties);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_DumpTextDestination)->Unit(benchmark::kMillisecond);

void BM_DumpDbfTable(benchmark::State& state) {
  TIMxDriver& driver = Engine();
  std::string file = Directory() + "/OUT.DBF";
  for (auto _ : state) {
    TIMxDataset* dataset = OpenResult(driver);
    dataset->DumpTable(file);
    driver.FreeDataset(dataset);
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_DumpDbfTable)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyDrivers();
  return 0;
}
