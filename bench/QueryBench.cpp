// SQL generation on a big site's model: one query step reading 30 tables, 200 fields and
// 20 field filters, over the 1,000-table model of the data model benchmarks, joined by
// the tables' first masters, then by their second masters.
// Goal: Prepare 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "bench/ModelGenerator.h"
#include "datamodel/MxGlob.h"
#include "query/MxQuery.h"

using namespace sorbelin;
using namespace sorbelin::bench;

namespace {

constexpr int kTables = 30;
constexpr int kFields = 200;
constexpr int kFilters = 20;

// The default dialect SQL generation falls back on, added once per process.
void AddStandardDialect() {
  if (DbEngDatasources().FindDatasource("STANDARD")) return;
  TDbEngDatasource* standard = DbEngDatasources().Add();
  standard->SetName("STANDARD");
  standard->ConstantQuoter = "'";
  standard->FieldQuoter = "\"";
  standard->SQLCapabilities = {scPrefixSourceField, scQuoteSourceField, scQuoteAsField,
                               scQuoteTableName};
}

// The generated links form one ring: link l has table l as master and table l + 1 as
// detail. The step reads tables 0 to 29 (Ids 2 to 31), a chain of 29 links, so that
// every pair of tables that is not joined directly is joined through its path of links.
// The 200 fields are spread over them: 7 fields in each of the first 20 tables, 6 in
// each of the last 10. The 20 filters are "field = 'x'" on the second field (a text one)
// of each of the first 20 tables.
void BuildStep(TMxQueryStep& step) {
  // fields of the step's own model copy: the tables they name and the tables linking adds
  // are then the same objects
  TMxDataModel& model = *step.DataModel();
  for (int t = 0; t < kTables; ++t) {
    TMxTable* table = model.Tables->Items(t);
    const int count = t < kFields % kTables ? kFields / kTables + 1 : kFields / kTables;
    for (int f = 0; f < count; ++f) step.AddToStep(nullptr, table->Fields->Items(f));
  }
  int filtered = 0;
  for (TMxQueryField* field : step.AllFields()) {
    if (filtered == kFilters) break;
    if (field->GetName() != "T" + std::to_string(filtered) + "_F1") continue;
    field->FormulaList->Add()->Operator = foEqual;
    TMxFormula* value = field->FormulaList->Add();
    value->Operator = foConst;
    value->FieldName = "x";
    value->LongTypeId = 'A';
    ++filtered;
  }
}

// Times Prepare of the step of BuildStep on the model, which must read at least
// `tables` tables once linked and leave none apart.
void TimePrepare(benchmark::State& state, TMxDataModel& model, int tables) {
  model.SetCurrentSet(model.MainSet());
  TMxQuery query;
  query.SetDataModel(&model);
  query.SetDomId(model.MainSet()->Id());
  TMxQueryStep* step = query.AddStep();
  BuildStep(*step);
  if (step->AllFields().Count() != kFields) {
    state.SkipWithError(
        ("the step has " + std::to_string(step->AllFields().Count()) + " fields instead of 200")
            .c_str());
    return;
  }
  try {
    step->Prepare();
  } catch (const std::exception& error) {
    state.SkipWithError((std::string("Prepare failed: ") + error.what()).c_str());
    return;
  }
  if (step->SQL.Count() == 0 || step->Tables().Count() < tables || !step->LinkWarnings().empty()) {
    state.SkipWithError(("the statement has " + std::to_string(step->SQL.Count()) +
                         " lines, reads " + std::to_string(step->Tables().Count()) +
                         " tables and leaves " + std::to_string(step->LinkWarnings().size()) +
                         " groups of them apart")
                            .c_str());
    return;
  }
  // SORBELIN_BENCH_SHOW_SQL prints the statement once, to look at what is timed.
  if (std::getenv("SORBELIN_BENCH_SHOW_SQL"))
    for (int i = 0; i < step->SQL.Count(); ++i) std::fprintf(stderr, "%s\n", step->SQL[i].c_str());
  for (auto _ : state) {
    step->Prepare();
    benchmark::DoNotOptimize(step->SQL.Count());
  }
  state.counters["tables"] = step->Tables().Count();
  state.counters["lines"] = step->SQL.Count();
}

void BM_QueryPrepare(benchmark::State& state) {
  RegisterQueryClasses();
  AddStandardDialect();
  std::unique_ptr<TMxDataModel> model = GenerateModel(ModelShape{});
  TimePrepare(state, *model, kTables);
}
BENCHMARK(BM_QueryPrepare)->Unit(benchmark::kMillisecond);

// The same step read as order lines: tables 0 to 29 each have their own chain of 30
// tables as first master (30 + 30 i, then its own master, and so on), and a product as
// second master (930 + i); three products share a category (960 to 969), the categories
// a division (970). First masters never meet, so every pair of the step's tables is
// joined through the products' masters over every link: 71 tables in the statement.
void BM_QueryPrepareThroughSecondMasters(benchmark::State& state) {
  RegisterQueryClasses();
  AddStandardDialect();
  ModelShape shape;
  shape.Links = 0;
  std::unique_ptr<TMxDataModel> model = GenerateModel(shape);
  constexpr int kChain = 30, kProducts = 930, kCategories = 960, kDivision = 970;
  for (int line = 0; line < kTables; ++line) {
    const int chain = kTables + kChain * line;
    AddFirstFieldLink(*model, chain, line);
    for (int k = 0; k + 1 < kChain; ++k) AddFirstFieldLink(*model, chain + k + 1, chain + k);
  }
  for (int line = 0; line < kTables; ++line) AddFirstFieldLink(*model, kProducts + line, line);
  for (int product = 0; product < kTables; ++product)
    AddFirstFieldLink(*model, kCategories + product / 3, kProducts + product);
  for (int category = 0; category < kTables / 3; ++category)
    AddFirstFieldLink(*model, kDivision, kCategories + category);
  TimePrepare(state, *model, 71);
}
BENCHMARK(BM_QueryPrepareThroughSecondMasters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
