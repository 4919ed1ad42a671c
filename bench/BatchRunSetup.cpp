// Prepares the whole-process benchmarks of the batch run (bench/batch-run-benchmark.sh,
// bench/office-export-benchmark.sh): for the reference database (customer, orders) it
// writes the user alias file, a data model and three queries, and prints the join's
// statement, so that the scripts can time the same SQL with other programs:
//   BENCH.MQR      the join of both tables into a delimited text file (batch.TXT)
//   BENCHXLS.MQR   the same join into a new workbook (batch.XLSX)
//   BENCHCUST.MQR  the 100,000 customers into the sheet Feuil1 of the workbook big.XLSX
//
// usage: batch_bench_setup BENCH.DB WORK_DIR   (XDG_CONFIG_HOME must name a scratch dir)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "framework/MxPaths.h"
#include "query/MxQuery.h"

using namespace sorbelin;

namespace {

TMxTable* AddTable(TMxDataModel& model, int id, const char* name,
                   std::initializer_list<std::pair<const char*, char>> columns) {
  TMxTable* table = model.Tables->Add();
  table->SetId(id);
  table->SetName(name);
  table->FullName = name;
  table->Database = "BENCH";
  for (const auto& [column, type] : columns) {
    TDmField* field = table->Fields->Add();
    field->SetName(column);
    field->SetFullName(std::string(name) + "." + column);
    field->ShortType = type;
  }
  return table;
}

// A step of the query reading the fields (table, field) of the model's tables.
TMxQueryStep& AddStep(TMxQuery& query, TMxDataModel& model,
                      std::initializer_list<std::pair<int, int>> fields) {
  query.SetDataModel(&model);
  query.SetDomId(model.MainSet()->Id());
  TMxQueryStep* step = query.AddStep();
  TMxDataModel& copy = *step->DataModel();
  for (auto [table, field] : fields)
    step->AddToStep(nullptr, copy.Tables->Items(table)->Fields->Items(field));
  return *step;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !std::getenv("XDG_CONFIG_HOME")) {
    std::cerr << "usage: XDG_CONFIG_HOME=DIR batch_bench_setup BENCH.DB WORK_DIR\n";
    return 2;
  }
  namespace fs = std::filesystem;
  std::string database = fs::absolute(argv[1]).string();
  fs::path work = fs::absolute(argv[2]);
  fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "sorbelin";
  fs::create_directories(config);
  std::ofstream(config / "ALIASES.INI") << "[BENCH]\nType=SQLITE\nPath=" << database << "\n";

  RegisterQueryClasses();
  // the catalogue and the dialects of the installation the benchmark runs
  DestinationCatalogue().LoadFromFile(RootDir() + "BDEDST32.MXF");
  DbEngDatasources().LoadFromFile(RootDir() + "BDEDRIV.MXF");

  TMxDataModel model;
  AddTable(model, 1, "customer", {{"custno", 'N'}, {"name", 'A'}, {"city", 'A'}});
  AddTable(model, 2, "orders", {{"custno", 'N'}, {"odate", 'D'}, {"amount", 'N'}});
  TMxLink* link = model.TLinks->Add();
  link->Master = 1;
  link->Detail = 2;
  TMxFLink* pair = link->FLinks->Add();
  pair->TablesLink->Master = 1;
  pair->TablesLink->Detail = 2;
  pair->FieldsLink->MasterName = "custno";
  pair->FieldsLink->DetailName = "custno";
  TMxDatabaseItem* bench = model.Databases->Add();
  bench->SetName("BENCH");
  bench->DriverName = "SQLITE";
  model.RebuildAllFields();
  model.SetCurrentSet(model.MainSet());
  model.SaveToFile((work / "BENCH.MDD").string());
  model.SetFileName((work / "BENCH.MDD").string());

  // the destination adds the extension: batch.TXT
  TMxQuery query;
  TMxQueryStep& join = AddStep(query, model, {{0, 1}, {0, 2}, {1, 1}, {1, 2}});
  join.Destinations->FindByName("Ascii")->FileName = (work / "batch").string();
  query.SaveToFile((work / "BENCH.MQR").string());
  query.GenerateSQL(false);
  std::cout << join.SQL.Text();

  TMxQuery workbook;
  AddStep(workbook, model, {{0, 1}, {0, 2}, {1, 1}, {1, 2}})
      .Destinations->FindByName("Excel")
      ->FileName = (work / "batch").string();
  workbook.SaveToFile((work / "BENCHXLS.MQR").string());

  TMxQuery customers;
  AddStep(customers, model, {{0, 0}, {0, 1}, {0, 2}}).Destinations->FindByName("Excel")->FileName =
      (work / "big").string();
  customers.SaveToFile((work / "BENCHCUST.MQR").string());
  return 0;
}
