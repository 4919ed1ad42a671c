// Prepares the whole-process benchmark of the batch run (bench/batch-run-benchmark.sh):
// for the reference database (customer, orders) it writes the user alias file, a data
// model and a one-step query joining both tables into a delimited text file, and prints
// the statement the query runs, so that the script can time the same SQL with sqlite3.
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

  TMxQuery query;
  query.SetDataModel(&model);
  query.SetDomId(model.MainSet()->Id());
  TMxQueryStep* step = query.AddStep();
  TMxDataModel& copy = *step->DataModel();
  for (auto [table, field] : {std::pair{0, 1}, {0, 2}, {1, 1}, {1, 2}})
    step->AddToStep(nullptr, copy.Tables->Items(table)->Fields->Items(field));
  // the destination adds the extension: batch.TXT
  step->Destinations->FindByName("Ascii")->FileName = (work / "batch").string();
  query.SaveToFile((work / "BENCH.MQR").string());

  query.GenerateSQL(false);
  std::cout << step->SQL.Text();
  return 0;
}
