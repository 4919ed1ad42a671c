// The data model on a big site's model: 1,000 tables x 20 fields, 1,000 links, 20 sets
// of 2,000 fields, 5 users. Goals: load (with the login and derived lists) 200 ms,
// SetCurrentSet 50 ms, MakeFullNamesUnique with 5,000 colliding names 500 ms, save 200 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "bench/ModelGenerator.h"

using namespace sorbelin;
using namespace sorbelin::bench;

namespace {

std::string ModelFile() {
  static std::string path = [] {
    RegisterDataModelClasses();
    std::string dir = "/tmp/sorbelin-bench-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    std::string file = dir + "/BIG.MDD";
    GenerateModel(ModelShape{})->SaveToFile(file);
    return file;
  }();
  return path;
}

void BM_ModelLoad(benchmark::State& state) {
  std::string file = ModelFile();
  for (auto _ : state) {
    TMxDataModel model;
    model.LoadFromFileAs(file, "admin", "");
    benchmark::DoNotOptimize(model.AllFields().Count());
  }
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);

void BM_SetCurrentSet(benchmark::State& state) {
  TMxDataModel model;
  model.LoadFromFileAs(ModelFile(), "admin", "");
  int set = 1;
  for (auto _ : state) {
    model.SetCurrentSet(model.Domains->Items(set));
    set = set % (model.Domains->Count() - 1) + 1;
    benchmark::DoNotOptimize(model.CurrentEntities().Count());
  }
}
BENCHMARK(BM_SetCurrentSet)->Unit(benchmark::kMillisecond);

void BM_MakeFullNamesUnique(benchmark::State& state) {
  ModelShape shape;
  shape.Tables = 250;  // 250 tables x 20 fields sharing 20 names: 5,000 colliding names
  shape.Links = 0;
  shape.Sets = 1;
  shape.FieldsPerSet = 0;
  shape.CollidingNames = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = GenerateModel(shape);
    state.ResumeTiming();
    model->Tables->MakeFullNamesUnique();
  }
}
BENCHMARK(BM_MakeFullNamesUnique)->Unit(benchmark::kMillisecond);

void BM_ModelSave(benchmark::State& state) {
  TMxDataModel model;
  model.LoadFromFileAs(ModelFile(), "admin", "");
  std::string file = ModelFile() + ".save.MDD";
  for (auto _ : state) model.SaveToFile(file);
}
BENCHMARK(BM_ModelSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
