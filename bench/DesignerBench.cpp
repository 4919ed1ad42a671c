// The query designer's entity tree and data grid, on the offscreen platform.
//
// The grid on the reference join (1,000,000 rows, 4 columns, bench/ReferenceDatabase.h):
// - BM_GridFirstRows: from the statement's first row (OpenQuery answered) to the grid
//   attached and drawn. Goal 100 ms.
// - BM_GridCtrlEnd: the statement opened, the grid attached and drawn, Ctrl+End to the last
//   row, drawn; against BM_GridReadThroughDataset, the same statement read through the
//   dataset alone (First, FieldValue of each column, Next until Eof). Goal 2 x. A counting
//   statement reaching SQLite (traced on the engine's connection) fails the benchmark.
// - BM_GridPeakMemory: peak resident memory of a fresh process doing the Ctrl+End and
//   going back to the first row. Goal 128 MB.
// The entity tree, from setting its entities to drawn: the demo model's set
// (BM_OutlineDemoModel) and a generated model of 1,000 tables and 20,000 fields, whose
// main set shows 1,000 entities and the 20,000 fields again under "Tous les champs"
// (BM_OutlineGeneratedModel). Goal 100 ms each.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/ModelGenerator.h"
#include "bench/PeakMemory.h"
#include "bench/ReferenceDatabase.h"
#include "designer/EntityOutline.h"
#include "designer/MxGrid.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "drivers/sqlite/SqliteSession.h"
#include "framework/MxPaths.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxTypes.h"
#include "tests/designer/DatasetColumns.h"

using namespace sorbelin;
using sorbelin::bench::ReferenceDatabase;

namespace {

const char* const kJoinSql =
    "SELECT o.orderno, c.name, o.odate, o.amount FROM orders o JOIN customer c ON c.custno = "
    "o.custno";
const char* const kPeakOnceFlag = "--grid-peak-once";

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

TIMxDataset* OpenJoin(TIMxDriver& driver) {
  TStringList lines;
  lines.Add(kJoinSql);
  std::vector<uint8_t> sql = StringsToBuffer(lines);
  TIMxDataset* dataset = driver.OpenQuery(sql.data(), sql.size(), "BENCH", {}, {}, {});
  if (!dataset) std::abort();
  return dataset;
}

// The statements that start on the engine's connection and count rows.
int CountStatements(unsigned, void* context, void*, void* text) {
  std::string statement = static_cast<const char*>(text);
  for (char& c : statement) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (statement.find("count(") != std::string::npos) ++*static_cast<int*>(context);
  return 0;
}

// A grid shown with one column per column of the dataset, answered as the step editor
// does (the dataset's text of the column on the current row).
class TShownGrid {
 public:
  TShownGrid() {
    grid_.resize(600, 400);
    grid_.show();
  }
  ~TShownGrid() { grid_.AttachDataset(nullptr); }

  void Attach(TIMxDataset& dataset) {
    columns_ = testing::ShowDatasetColumns(grid_, dataset.FieldCount(), [](int) { return 120; });
    grid_.AttachDataset(&dataset);
  }
  void Draw() { grid_.repaint(); }
  void CtrlEnd() { QTest::keyClick(&grid_, Qt::Key_End, Qt::ControlModifier); }
  void CtrlHome() { QTest::keyClick(&grid_, Qt::Key_Home, Qt::ControlModifier); }
  TMxGrid& Grid() { return grid_; }

 private:
  TMxGrid grid_;
  std::vector<std::unique_ptr<TMxGridColumn>> columns_;
};

void BM_GridFirstRows(benchmark::State& state) {
  InstallEngine(ReferenceDatabase());
  TIMxDriver& driver = EnsureDriver();
  TShownGrid shown;
  for (auto _ : state) {
    state.PauseTiming();
    TIMxDataset* dataset = OpenJoin(driver);  // the statement's first row is read here
    state.ResumeTiming();
    shown.Attach(*dataset);
    shown.Draw();
    state.PauseTiming();
    shown.Grid().AttachDataset(nullptr);
    driver.FreeDataset(dataset);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GridFirstRows)->Unit(benchmark::kMillisecond);

void BM_GridCtrlEnd(benchmark::State& state) {
  InstallEngine(ReferenceDatabase());
  TIMxDriver& driver = EnsureDriver();
  TShownGrid shown;
  int counting = 0;
  for (auto _ : state) {
    TIMxDataset* dataset = OpenJoin(driver);
    sqlite3* connection = static_cast<TMxBdeDriver&>(driver).Session().Handle().get();
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, CountStatements, &counting);
    shown.Attach(*dataset);
    shown.Draw();
    shown.CtrlEnd();
    shown.Draw();
    if (shown.Grid().KnownLastRow() != bench::kReferenceOrders - 1)
      state.SkipWithError("the grid did not reach the last row");
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);
    shown.Grid().AttachDataset(nullptr);
    driver.FreeDataset(dataset);
  }
  state.counters["count_statements"] = counting;
  if (counting > 0) state.SkipWithError("a counting statement reached SQLite");
}
BENCHMARK(BM_GridCtrlEnd)->Unit(benchmark::kMillisecond);

void BM_GridReadThroughDataset(benchmark::State& state) {
  InstallEngine(ReferenceDatabase());
  TIMxDriver& driver = EnsureDriver();
  for (auto _ : state) {
    TIMxDataset* dataset = OpenJoin(driver);
    size_t bytes = 0;
    const int columns = dataset->FieldCount();
    for (dataset->First(); !dataset->Eof(); dataset->Next())
      for (int i = 0; i < columns; ++i) bytes += dataset->FieldValue(i).size();
    benchmark::DoNotOptimize(bytes);
    driver.FreeDataset(dataset);
  }
}
BENCHMARK(BM_GridReadThroughDataset)->Unit(benchmark::kMillisecond);

// Peak memory of a fresh process: the benchmark program started again with
// kPeakOnceFlag (bench/PeakMemory.h).
void BM_GridPeakMemory(benchmark::State& state) {
  const std::string& database = ReferenceDatabase();
  for (auto _ : state)
    state.counters["peak_MB"] = bench::ChildPeakMegabytes({kPeakOnceFlag, database});
}
BENCHMARK(BM_GridPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int PeakOnce(const std::string& database, const std::string& report) {
  InstallEngine(database);
  TIMxDriver& driver = EnsureDriver();
  int lastRow = -1;
  {
    TShownGrid shown;
    TIMxDataset* dataset = OpenJoin(driver);
    shown.Attach(*dataset);
    shown.Draw();
    shown.CtrlEnd();
    shown.Draw();
    lastRow = shown.Grid().KnownLastRow();
    shown.CtrlHome();
    shown.Draw();
    shown.Grid().AttachDataset(nullptr);
    driver.FreeDataset(dataset);
  }
  DestroyDrivers();
  bench::WritePeakMemory(report);
  return lastRow == bench::kReferenceOrders - 1 ? 0 : 1;
}

// --- the entity tree ---

void ShowOutline(benchmark::State& state, TMxEntityList& entities) {
  TEntityOutline outline;
  outline.resize(300, 600);
  outline.show();
  for (auto _ : state) {
    outline.SetEntities(&entities);
    outline.repaint();
    state.PauseTiming();
    outline.SetEntities(nullptr);
    state.ResumeTiming();
  }
}

void BM_OutlineDemoModel(benchmark::State& state) {
  RegisterDataModelClasses();
  TMxDataModel model;
  model.LoadFromFileAs(SORBELIN_DEMO_MODEL, "demo", "demo");
  model.SetCurrentSet(model.AccessibleSets().Items(0));
  ShowOutline(state, model.CurrentEntities());
  state.counters["entities"] = model.CurrentEntities().Count();
}
BENCHMARK(BM_OutlineDemoModel)->Unit(benchmark::kMillisecond);

void BM_OutlineGeneratedModel(benchmark::State& state) {
  std::unique_ptr<TMxDataModel> model = bench::GenerateModel(bench::ModelShape{});
  model->RebuildAllFields();  // the main set offers all 20,000 fields
  model->SetCurrentSet(model->MainSet());
  ShowOutline(state, model->CurrentEntities());
  int fields = 0;
  for (TMxEntity* entity : model->CurrentEntities()) fields += entity->WFields->Count();
  state.counters["entities"] = model->CurrentEntities().Count();
  state.counters["fields"] = fields;
}
BENCHMARK(BM_OutlineGeneratedModel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  if (argc == 4 && std::strcmp(argv[1], kPeakOnceFlag) == 0) return PeakOnce(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyDrivers();
  return 0;
}
