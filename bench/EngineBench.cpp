// The embedded engine streaming a join of 1,000,000 rows (orders x customer, 4 columns)
// through the dataset interface (First, FieldValue of each column, Next until Eof),
// against stepping the same SQL with the sqlite3 C API and reading the columns as text.
// Goals: at most 1.1 x the C API, and a process doing it peaks under 64 MB.
//
// The database is the benchmarks' reference database (bench/ReferenceDatabase.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/PeakMemory.h"
#include "bench/ReferenceDatabase.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "drivers/sqlite/SqliteSession.h"
#include "framework/MxPaths.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxTypes.h"

using namespace sorbelin;
using sorbelin::bench::ReferenceDatabase;

namespace {

constexpr int kOrders = bench::kReferenceOrders;
const char* const kJoinSql =
    "SELECT o.orderno, c.name, o.odate, o.amount FROM orders o JOIN customer c ON c.custno = "
    "o.custno";
const char* const kStreamOnceFlag = "--engine-stream-once";

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// An installation whose alias file names the benchmark database BENCH.
void InstallEngine(const std::string& database) {
  static const std::string root = [&database] {
    std::string directory =
        (std::filesystem::temp_directory_path() / "sorbelin-bench-XXXXXX").string();
    if (!::mkdtemp(directory.data())) std::abort();
    std::ofstream(directory + "/OPER.MXF").flush();
    std::ofstream(directory + "/ALIASES.INI") << "[BENCH]\nType=SQLITE\nPath=" << database << "\n";
    return directory;
  }();
  SetProgramDir(root);
  RegisterBdeDriver();
}

size_t StreamDataset(TIMxDriver& driver) {
  TStringList lines;
  lines.Add(kJoinSql);
  std::vector<uint8_t> sql = StringsToBuffer(lines);
  TIMxDataset* dataset = driver.OpenQuery(sql.data(), sql.size(), "BENCH", {}, {}, {});
  if (!dataset) std::abort();
  size_t bytes = 0;
  int columns = dataset->FieldCount();
  for (dataset->First(); !dataset->Eof(); dataset->Next())
    for (int i = 0; i < columns; ++i) bytes += dataset->FieldValue(i).size();
  driver.FreeDataset(dataset);
  return bytes;
}

// With `tuning`, the connection gets the engine's settings (memory map, page cache), to
// tell the cost of the dataset layer from the gain of the settings.
size_t StreamCApi(const std::string& database, const char* tuning) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
  if (tuning) Check(sqlite3_exec(db, tuning, nullptr, nullptr, nullptr), db);
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, kJoinSql, -1, &stmt, nullptr), db);
  size_t bytes = 0;
  int columns = sqlite3_column_count(stmt);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      benchmark::DoNotOptimize(text);
      bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, i));
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return bytes;
}

void BM_EngineStreamJoin(benchmark::State& state) {
  InstallEngine(ReferenceDatabase());
  TIMxDriver& driver = EnsureDriver();
  for (auto _ : state) benchmark::DoNotOptimize(StreamDataset(driver));
  state.counters["rows"] = kOrders;
}
BENCHMARK(BM_EngineStreamJoin)->Unit(benchmark::kMillisecond);

void BM_EngineStreamJoinCApi(benchmark::State& state) {
  const std::string& database = ReferenceDatabase();
  for (auto _ : state) benchmark::DoNotOptimize(StreamCApi(database, nullptr));
  state.counters["rows"] = kOrders;
}
BENCHMARK(BM_EngineStreamJoinCApi)->Unit(benchmark::kMillisecond);

void BM_EngineStreamJoinCApiTuned(benchmark::State& state) {
  const std::string& database = ReferenceDatabase();
  std::string tuning = "PRAGMA mmap_size=" + std::to_string(kEngineMmapBytes) +
                       "; PRAGMA cache_size=-" + std::to_string(kEngineCacheKiB);
  for (auto _ : state) benchmark::DoNotOptimize(StreamCApi(database, tuning.c_str()));
  state.counters["rows"] = kOrders;
}
BENCHMARK(BM_EngineStreamJoinCApiTuned)->Unit(benchmark::kMillisecond);

// Peak memory of a fresh process that streams the join once through the dataset: the
// benchmark program started again with kStreamOnceFlag (bench/PeakMemory.h).
void BM_EngineStreamPeakMemory(benchmark::State& state) {
  const std::string& database = ReferenceDatabase();
  for (auto _ : state)
    state.counters["peak_MB"] = bench::ChildPeakMegabytes({kStreamOnceFlag, database});
}
BENCHMARK(BM_EngineStreamPeakMemory)->Unit(benchmark::kMillisecond);

// The child's side: stream once, then report the peak.
int StreamOnce(const std::string& database, const std::string& report) {
  InstallEngine(database);
  size_t bytes = StreamDataset(EnsureDriver());
  DestroyDrivers();
  bench::WritePeakMemory(report);
  return bytes > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kStreamOnceFlag) == 0) return StreamOnce(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyDrivers();
  return 0;
}
