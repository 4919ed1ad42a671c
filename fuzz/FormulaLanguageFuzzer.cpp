// The formula language on arbitrary formulas: token lists decoded from the input become a
// calculated field, a field filter or the step's criterion of a small two-table query;
// the check of that kind of formula runs, then the step's SQL is built for display and
// for a run. Whatever the tokens (unbalanced parentheses, operators in a row, constants
// that are not numbers or dates, parameters and fields that do not exist, SQL functions
// that are unknown), the check answers and the build either succeeds or stops with the
// system's own exception: anything else escaping is a crash for the fuzzer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "datamodel/MxDm.h"
#include "datamodel/MxGlob.h"
#include "framework/MxExceptions.h"
#include "fuzz/FuzzSupport.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"

using namespace sorbelin;
using namespace sorbelin::testing;

namespace {

// Reads the input a byte or a short text at a time; zeros once it is used up.
class TInput {
 public:
  TInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Text() {
    size_t length = Byte() % 24;
    std::string text;
    while (length-- > 0 && !AtEnd()) text += static_cast<char>(Byte());
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr int kOperatorCount = static_cast<int>(foAverage) + 1;
constexpr int kParamId = 7;

void AddToken(TMxFormulaList& items, TInput& input) {
  auto op = static_cast<TOperator>(input.Byte() % kOperatorCount);
  TMxFormula* item = AddItem(items, op);
  switch (op) {
    case foConst: {
      static const char kTypes[] = "ANDTL@M?";
      item->FieldName = input.Text();
      item->LongTypeId = kTypes[input.Byte() % (sizeof kTypes - 1)];
      uint8_t function = input.Byte() % 4;
      if (function == 1) item->FunctionName = "Majuscules";
      if (function == 2) item->FunctionName = "Inconnue";
      break;
    }
    case foVar:
      item->VarId = input.Byte() % 2 ? kParamId : input.Byte();
      item->LongTypeId = 'A';
      break;
    case foSysVar: {
      uint8_t which = input.Byte() % 3;
      item->FieldName = which == 0 ? "AUJOURD'HUI" : which == 1 ? "MAINTENANT" : input.Text();
      break;
    }
    case foField: {
      static const struct {
        int table;
        const char* name;
      } kFields[] = {{1, "NAME"},   {1, "CITY"},   {1, "SINCE"},
                     {2, "AMOUNT"}, {2, "CUSTNO"}, {3, "NOWHERE"}};
      const auto& field = kFields[input.Byte() % 6];
      item->FieldTblId = field.table;
      item->FieldName = field.name;
      break;
    }
    default:
      break;
  }
}

// The query of every run: CUSTOMER and ORDERS of one database, linked; a parameter whose
// answer comes from the input; one SQL function.
struct TFixture {
  TFixture() {
    fuzzing::SilenceMessages();
    RegisterQueryClasses();
    TDbEngDatasource* standard = DbEngDatasources().Add();
    standard->SetName("STANDARD");
    standard->ConstantQuoter = "'";
    standard->SQLStringConcatOperator = "||";
    TMxSQLFunction* upper = SQLFunctions().Add();
    upper->SetName("Majuscules");
    upper->SQLCode = "UPPER";
    upper->Params->Add()->ParamType = ptString;

    TMxTable* customer = AddTestTable(model, 1, "CUSTOMER", "SALES",
                                      {{"CUSTNO", "Numéro", 'N'},
                                       {"NAME", "Client"},
                                       {"CITY", "Ville"},
                                       {"SINCE", "Depuis", 'D'}});
    TMxTable* orders = AddTestTable(model, 2, "ORDERS", "SALES",
                                    {{"CUSTNO", "Client n°", 'N'}, {"AMOUNT", "Montant", 'N'}});
    AddTestLink(model, 1, 2, "CUSTNO", "CUSTNO");
    TMxDatabaseItem* sales = model.Databases->Add();
    sales->SetName("SALES");
    sales->DriverName = "STANDARD";
    AddTestEntity(*customer, 1, "Clients", {"NAME", "CITY", "SINCE"});
    AddTestEntity(*orders, 2, "Commandes", {"AMOUNT"});
    model.RebuildAllFields();
    model.SetCurrentSet(model.MainSet());
  }
  TMxDataModel model;
};

TMxQueryField* Pick(TMxQueryStep& step, int tableId, const std::string& column) {
  TMxTable& table = *step.DataModel()->Tables->FindById(tableId);
  step.AddToStep(table.Entities->Items(0), table.Fields->FindByName(column));
  return step.AllFields().Last();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFixture fixture;
  TInput input(data, size);
  TMxQuery query;
  query.SetDataModel(&fixture.model);
  query.SetDomId(fixture.model.MainSet()->Id());
  TMxParam* param = query.Params->Add();
  param->SetId(kParamId);
  param->SetName("Ville");
  TMxParamControl* control = query.ParamControls->Add();
  control->SetParamName("Ville");
  for (uint8_t answers = input.Byte() % 3; answers > 0; --answers)
    control->Answers.Add(input.Text());

  TMxQueryStep* step = query.AddStep();
  Pick(*step, 1, "NAME");
  TMxQueryField* city = Pick(*step, 1, "CITY");
  TMxQueryField* amount = Pick(*step, 2, "AMOUNT");
  if (input.Byte() % 2) amount->SetTotal("sum");

  // where the decoded tokens go, and the check of that kind of formula
  TFormulaType kind = ftFormula;
  TMxFormulaList* items = nullptr;
  std::unique_ptr<TMxQueryField> calculated;
  switch (input.Byte() % 3) {
    case 0: {
      calculated.reset(static_cast<TMxQueryField*>(amount->Duplicate(nullptr)));
      calculated->Calculated = true;
      calculated->SetName("Formule 1");
      calculated->SetFullName("Calcul");
      calculated->SetTotal("");
      calculated->SetTableId(0);
      calculated->SetQueryTableId(0);
      calculated->SetTable(&fixture.model.CalcTable());
      calculated->SetQueryTable(&fixture.model.CalcTable());
      calculated->FormulaList->Clear();
      items = calculated->FormulaList.get();
      break;
    }
    case 1:
      kind = ftFilter;
      items = city->FormulaList.get();
      break;
    default:
      kind = ftEntityFilter;
      items = step->StepCriteria.get();
      break;
  }
  while (!input.AtEnd() && items->Count() < 64) AddToken(*items, input);
  if (calculated) step->AddToStep(nullptr, calculated.get());  // the step keeps a copy

  TFormulaContext context{query.Params.get(), step->DataModel()};
  try {
    CheckFormulaOfKind(kind, *items, context, ptString);
  } catch (const EMxException&) {
    // a refusal with the system's message is an answer
  }
  for (bool forDisplay : {true, false}) {
    try {
      query.GenerateSQL(forDisplay);
    } catch (const EMxException&) {
      // stopped with a message naming what is wrong
    }
  }
  if (query.BuildMode != 0) __builtin_trap();  // back to idle whatever happened
  return 0;
}
