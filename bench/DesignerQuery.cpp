#include "bench/DesignerQuery.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "bench/ModelGenerator.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"

namespace sorbelin::bench {
namespace {

void AddFilter(TMxQuery& query, TMxQueryStep& step, TMxQueryField& field, const char* value) {
  field.FormulaList->Add()->Operator = foEqual;
  TMxFormula* constant = field.FormulaList->Add();
  constant->Operator = foConst;
  constant->FieldName = value;
  constant->LongTypeId = field.ShortType;
  UpdateFormulaLine(*field.FormulaList, ftFilter, {query.Params.get(), step.DataModel()});
}

// Step s reads tables 3s, 3s + 1 and 3s + 2: the generated links form a ring (table l is
// the master of table l + 1), so the three are joined by two links. The filters are on
// the second field of the first table (text) and the first field of the second (number).
void BuildStep(TMxQuery& query, TMxQueryStep& step, int s) {
  TMxDataModel& model = *step.DataModel();  // the step's own copy
  for (int t = 0; t < kDesignerTablesPerStep; ++t) {
    TMxTable* table = model.Tables->Items(s * kDesignerTablesPerStep + t);
    for (int f = 0; f < kDesignerFieldsPerTable; ++f)
      step.AddToStep(nullptr, table->Fields->Items(f));
  }
  const std::string first = "T" + std::to_string(s * kDesignerTablesPerStep);
  const std::string second = "T" + std::to_string(s * kDesignerTablesPerStep + 1);
  int filters = 0;
  for (TMxQueryField* field : step.AllFields()) {
    if (field->GetName() == first + "_F1") {
      AddFilter(query, step, *field, "North");
      ++filters;
    } else if (field->GetName() == second + "_F0") {
      AddFilter(query, step, *field, "42");
      ++filters;
    }
  }
  if (filters != kDesignerFiltersPerStep ||
      step.AllFields().Count() != kDesignerTablesPerStep * kDesignerFieldsPerTable)
    throw std::logic_error("the benchmark query's step is not as described");
}

}  // namespace

std::string WriteDesignerQuery(const std::string& directory) {
  namespace fs = std::filesystem;
  RegisterQueryClasses();
  std::unique_ptr<TMxDataModel> model = GenerateModel(ModelShape{});
  model->RebuildAllFields();
  model->SetCurrentSet(model->MainSet());
  const std::string modelFile = (fs::path(directory) / "BIG.MDD").string();
  model->SaveToFile(modelFile);
  model->SetFileName(modelFile);

  TMxQuery query;
  query.SetDataModel(model.get());
  query.SetDomId(model->MainSet()->Id());
  for (int s = 0; s < kDesignerSteps; ++s) BuildStep(query, *query.AddStep(), s);
  std::string queryFile = (fs::path(directory) / "BIG.MQR").string();
  query.SaveToFile(queryFile);
  return queryFile;
}

}  // namespace sorbelin::bench
