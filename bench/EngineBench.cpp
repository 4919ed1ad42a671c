// The embedded engine streaming a join of 1,000,000 rows (orders x customer, 4 columns)
// through the dataset interface (First, FieldValue of each column, Next until Eof),
// against stepping the same SQL with the sqlite3 C API and reading the columns as text.
// Goals: at most 1.1 x the C API, and a process doing it peaks under 64 MB.
//
// The database (customer 100,000 rows, orders 1,000,000 rows) is generated once into the
// temporary folder; SORBELIN_BENCH_DB may name another one of the same shape.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "drivers/sqlite/BDEIntf.h"
#include "drivers/sqlite/BdeSession.h"
#include "framework/MxPaths.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxTypes.h"

extern char** environ;

using namespace sorbelin;

namespace {

constexpr int kCustomers = 100000;
constexpr int kOrders = 1000000;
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

// A deterministic generator (the same file every time), of the same shape as the shared
// benchmark database: ISO dates, amounts with two decimals, notes of 0 to 60 characters
// of which some are empty or NULL.
class Generator {
 public:
  unsigned Next(unsigned bound) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state_ >> 33) % bound);
  }
  std::string Date(int firstYear, int years) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", firstYear + static_cast<int>(Next(years)),
                  Next(12) + 1, Next(28) + 1);
    return text;
  }

 private:
  unsigned long long state_ = 20240601;
};

void Generate(const std::string& fileName) {
  static const char* const kFirst[] = {"Anna",  "Ben",  "Carla", "David", "Eva",   "Felix",
                                       "Greta", "Hans", "Ines",  "Jonas", "Karin", "Lukas"};
  static const char* const kLast[] = {"Müller", "Schmidt", "O'Brien", "García", "Rossi",
                                      "Dubois", "Nowak",   "Jensen",  "Weber",  "Krüger"};
  static const char* const kCities[] = {"Berlin", "Köln",   "Wien", "Zürich",    "Paris", "Lyon",
                                        "London", "Madrid", "Roma", "København", "Praha"};
  static const char* const kStatus[] = {"open", "shipped", "invoiced", "cancelled", "returned"};
  static const char* const kWords[] = {
      "urgent",          "call back", "gift wrap", "net 30", "customer said \"asap\"",
      "ref; see ticket", "a;b;c"};
  std::string temporary = fileName + ".tmp";
  std::filesystem::remove(temporary);
  sqlite3* db = nullptr;
  Check(sqlite3_open(temporary.c_str(), &db), db);
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                     "CREATE TABLE customer(custno INTEGER PRIMARY KEY, name TEXT, city TEXT,"
                     " country TEXT, since DATE);"
                     "CREATE TABLE orders(orderno INTEGER PRIMARY KEY, custno INTEGER, odate DATE,"
                     " amount REAL, status TEXT, note TEXT);",
                     nullptr, nullptr, nullptr),
        db);
  Generator random;
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO customer VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr),
        db);
  for (int custno = 1; custno <= kCustomers; ++custno) {
    std::string name = std::string(kFirst[random.Next(12)]) + " " + kLast[random.Next(10)];
    std::string since = random.Date(2000, 24);
    sqlite3_bind_int(insert, 1, custno);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, kCities[random.Next(11)], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "EU", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, since.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(
      sqlite3_prepare_v2(db, "INSERT INTO orders VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr),
      db);
  for (int orderno = 1; orderno <= kOrders; ++orderno) {
    std::string date = random.Date(2015, 10);
    sqlite3_bind_int(insert, 1, orderno);
    sqlite3_bind_int(insert, 2, static_cast<int>(random.Next(kCustomers)) + 1);
    sqlite3_bind_text(insert, 3, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 4, (random.Next(99999) + 1) / 100.0);
    sqlite3_bind_text(insert, 5, kStatus[random.Next(5)], -1, SQLITE_STATIC);
    unsigned kind = random.Next(100);
    std::string note;
    while (note.size() < random.Next(61)) note += std::string(kWords[random.Next(7)]) + "; ";
    if (kind < 8)
      sqlite3_bind_null(insert, 6);
    else
      sqlite3_bind_text(insert, 6, kind < 12 ? "" : note.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  std::filesystem::rename(temporary, fileName);
}

const std::string& BenchDatabase() {
  static const std::string path = [] {
    if (const char* given = std::getenv("SORBELIN_BENCH_DB"); given && *given)
      return std::string(given);
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / "sorbelin-engine-bench";
    std::filesystem::create_directories(directory);
    std::string file = (directory / "bench-1.db").string();
    if (!std::filesystem::exists(file)) Generate(file);
    return file;
  }();
  return path;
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
  InstallEngine(BenchDatabase());
  TIMxDriver& driver = EnsureDriver();
  for (auto _ : state) benchmark::DoNotOptimize(StreamDataset(driver));
  state.counters["rows"] = kOrders;
}
BENCHMARK(BM_EngineStreamJoin)->Unit(benchmark::kMillisecond);

void BM_EngineStreamJoinCApi(benchmark::State& state) {
  const std::string& database = BenchDatabase();
  for (auto _ : state) benchmark::DoNotOptimize(StreamCApi(database, nullptr));
  state.counters["rows"] = kOrders;
}
BENCHMARK(BM_EngineStreamJoinCApi)->Unit(benchmark::kMillisecond);

void BM_EngineStreamJoinCApiTuned(benchmark::State& state) {
  const std::string& database = BenchDatabase();
  std::string tuning = "PRAGMA mmap_size=" + std::to_string(kEngineMmapBytes) +
                       "; PRAGMA cache_size=-" + std::to_string(kEngineCacheKiB);
  for (auto _ : state) benchmark::DoNotOptimize(StreamCApi(database, tuning.c_str()));
  state.counters["rows"] = kOrders;
}
BENCHMARK(BM_EngineStreamJoinCApiTuned)->Unit(benchmark::kMillisecond);

// Peak memory of a fresh process that streams the join once through the dataset: the
// benchmark program started again with kStreamOnceFlag. The child reports its own
// high-water mark (VmHWM): the getrusage figure of a spawned child also holds the memory
// of the parent it was cloned from before it started the program.
void BM_EngineStreamPeakMemory(benchmark::State& state) {
  const std::string& database = BenchDatabase();
  std::string program = ProgramFileName();
  std::string report = std::filesystem::temp_directory_path() /
                       ("sorbelin-engine-peak-" + std::to_string(::getpid()));
  for (auto _ : state) {
    std::vector<char*> argv{program.data(), const_cast<char*>(kStreamOnceFlag),
                            const_cast<char*>(database.c_str()), report.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
      std::abort();
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::abort();
    double kib = 0;
    std::ifstream(report) >> kib;
    state.counters["peak_MB"] = kib / 1024.0;
  }
  std::filesystem::remove(report);
}
BENCHMARK(BM_EngineStreamPeakMemory)->Unit(benchmark::kMillisecond);

// The child's side: stream once, then write the high-water mark of resident memory (kB).
int StreamOnce(const std::string& database, const std::string& report) {
  InstallEngine(database);
  size_t bytes = StreamDataset(EnsureDriver());
  DestroyDrivers();
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) std::ofstream(report) << std::stol(line.substr(6)) << "\n";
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
