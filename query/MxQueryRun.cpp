// Runs of a query: building every step's statement, asking for the parameter values,
// executing the steps in order and chaining them through their results (views or
// table files that later steps read as tables).

#include <algorithm>
#include <iostream>
#include <unordered_set>

#include "drivers/tablefiles/TableFiles.h"
#include "framework/F_Errors.h"
#include "framework/MxEntryMasks.h"
#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxInterrupt.h"
#include "framework/MxPaths.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"
#include "query/MxSqlText.h"

namespace sorbelin {

// ================================================================ result tables

std::string TMxQueryStep::ResultName() {
  TMxQuery* query = Query();
  Destinations->QueryViewPrefix = query ? query->ViewPrefix : std::string();
  TMxUser* user = model_ ? model_->CurrentUser() : nullptr;
  Destinations->UserViewPrefix = user ? user->ViewPrefix : std::string();
  return Destinations->GetResultTableName();
}

void TMxQueryStep::BindResultTables() {
  TMxQuery* query = Query();
  if (!query || !model_) return;
  for (TMxTable* table : *model_->Tables) {
    if (table->Id() >= 0) continue;
    int number = -table->Id();
    if (number > query->Steps().Count())
      throw EMxException(TranslateFormat("La table %s représente l'étape %d, qui n'existe pas",
                                         table->FullName, number));
    TMxQueryStep* source = query->Steps().Items(number - 1);
    std::string name = source->ResultName();
    if (name.empty()) continue;  // that step keeps no result (yet)
    if (source->Destinations->GenerateView) {
      // the view lives in the database that step ran against
      table->Database = source->DatabaseName();
      table->SetName(name);
    } else {
      TFilePathParts parts = SplitFilePath(name);
      table->Database = WithoutTrailingSeparator(parts.Directory);
      table->SetName(parts.FileName());
    }
  }
}

int TMxQueryStep::ResultDecimals(const TMxQueryField& field) const {
  if (TotalFunction(field.Total()) == "count(") return 0;  // a count is a whole number
  if (field.Calculated) return -1;
  TMxTable* table = field.Table();
  const TDmField* column = table ? table->Fields->FindByName(field.GetName()) : nullptr;
  if (!column) return -1;
  // An earlier step's result shows as that step showed it, whatever decimals the table
  // file it went through declares for the values it held (a dBASE field of 1 decimal
  // for 12.8 and 1000000).
  if (table->Id() < 0) return column->Decimals;
  return column->Decimals > 0 ? column->Decimals : -1;
}

std::vector<TMxQueryStep::TResultColumn> TMxQueryStep::ResultColumns() const {
  std::vector<TResultColumn> columns;
  std::unordered_set<std::string> names;
  for (TMxQueryField* field : *allFields_) {
    if (!field->Checked() || (field->Calculated && field->FormulaList->Count() == 0)) continue;
    if (names.insert(field->FullName()).second)
      columns.push_back({field->FullName(), field->FieldType, std::max(ResultDecimals(*field), 0)});
  }
  return columns;
}

TMxTable* TMxQueryStep::AddResultTableTo(TMxDataModel& model, const TMxQueryStep& source,
                                         int stepNumber) {
  auto* table = new TMxTable(model.Tables.get());
  table->SetId(-stepNumber);
  table->FullName = source.GetName();
  table->SetName(source.GetName());  // until the step's result name is bound
  TMxDomain* set = model.CurrentSet();
  TMxDomain* main = model.MainSet();
  std::vector<TResultColumn> columns = source.ResultColumns();
  // A table file holds its columns under the names its format allows (a dBASE name has
  // ten characters at most); the fields are read by those. A view keeps the step's names.
  std::vector<std::string> stored;
  for (const TResultColumn& column : columns) stored.push_back(column.Name);
  if (!source.Destinations->GenerateView) {
    std::string file = source.Destinations->GetResultTableName();
    if (!file.empty()) stored = ValidFieldNames(WriteFormatOf(file), stored);
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& [name, type, decimals] = columns[i];
    auto* field = new TDmField(table->Fields.get());
    field->SetName(stored[i]);
    field->Decimals = decimals;  // a later step's totals of it show them too
    // display names stay unique in the model: the designer finds fields by them
    std::string display = name;
    for (int k = 2; model.FindAllField(display); ++k) display = name + "_" + std::to_string(k);
    field->SetFullName(display);
    field->ShortType = type;
    if (set && set != main) (new TMxItem(set->Fields.get()))->SetName(display);
  }
  TMxEntity* entity = table->Entities->NewEntity();
  entity->SetName(source.GetName());
  for (TDmField* field : *table->Fields) entity->AddField(field);
  model.Tables->NotifyAdd(table);
  model.RebuildAllFields();
  model.SetCurrentSet(set);
  return table;
}

TMxTable* TMxQueryStep::AddResultTable(int stepNumber) {
  TMxQuery* query = Query();
  if (!query || !model_) throw EMxInternal("DataModel not assigned");
  int own = query->Steps().IndexOf(this) + 1;
  if (stepNumber < 1 || stepNumber >= own)
    throw EMxException(
        TranslateFormat("Seule une étape précédente peut servir de table : %d", stepNumber));
  TMxTable* table = model_->Tables->FindById(-stepNumber);
  if (!table) table = AddResultTableTo(*model_, *query->Steps().Items(stepNumber - 1), stepNumber);
  BindResultTables();
  return table;
}

// ================================================================ step runs

void TMxQueryStep::Progress(const std::string& text) {
  if (OnProgress) {
    OnProgress(nullptr, text);
  } else if (TMxQuery* query = Query(); query && query->OnProgress) {
    query->OnProgress(nullptr, text);
  }
}

void TMxQueryStep::ReleaseAnswer() {
  if (!answer_) return;
  TIMxDataset* answer = answer_;
  answer_ = nullptr;
  // only the driver that made the answer may free it; once that driver is gone, so is
  // the answer
  if (TIMxDriver* driver = EngineDriver(); driver && driver == answerDriver_)
    driver->FreeDataset(answer);
  answerDriver_ = nullptr;
}

void TMxQueryStep::Execute() {
  Progress(TranslateFormat("Exécution de l'extraction phase %d", Id()));
  TIMxDriver& driver = EnsureDriver();
  ReleaseAnswer();
  for (TMxDatabaseItem* database : databases_)
    if (!driver.OpenDatabase(database->GetName(), database->UserName, database->Password))
      return;                    // the driver has reported the refused login
  if (SQL.Count() == 0) return;  // no column: nothing to ask the database
  // The engine takes lines of at most 255 characters; a longer one would be cut. The step
  // stays without answer, as when the database refuses its statement, and the run goes on.
  for (int i = 0; i < SQL.Count(); ++i)
    if (std::string bytes;
        Utf8ToCp1252(SQL[i], bytes) && bytes.size() > TConcatStringList::kMaxLine) {
      Messages().ShowError(TranslateFormat(
          "%s : une valeur de la requête est trop longue (plus de 255 caractères)", GetName()));
      return;
    }
  std::vector<uint8_t> buffer = StringsToBuffer(SQL);
  if (buffer.empty()) return;  // shown by StringsToBuffer
  std::string view = Destinations->GenerateView ? ResultName() : std::string();
  answer_ = driver.OpenQuery(buffer.data(), buffer.size(), databaseName_, view, std::string(),
                             std::string());
  if (!answer_) return;  // the driver has shown the error
  answerDriver_ = &driver;
  // Each column shows the decimals of its model field, looked up in the model read for
  // this run (queries saved before the model knew decimals show them too); a sum then
  // never shows the binary noise of its addition, and a count stays whole. It also keeps
  // its field's type letter: the engine cannot type an expression it has no value of (a
  // total over no rows), and the table files of the destinations type it by that.
  if (answer_->Fields.size() == columnDecimals_.size())
    for (size_t i = 0; i < columnDecimals_.size(); ++i) {
      if (columnDecimals_[i] >= 0) answer_->Fields[i].Decimals = columnDecimals_[i];
      answer_->Fields[i].QueryType = columnTypes_[i];
    }
  TMxQuery* query = Query();
  RunStepDestinations(*Destinations, answer_, query ? query->Interactive : false,
                      query ? query->OptionsPrintAuto : false,
                      query ? query->OptionsDumpTables : false);
  // reports come after every destination, as the destinations' own reports do
  if (query && query->OnPrintReport && (!query->Interactive || query->OptionsPrintAuto) &&
      answer_ && ReportIsLaidOut(QuickReport.get()))
    query->OnPrintReport(*this, *answer_);
}

void TMxQueryStep::CloseResult() {
  TIMxDriver& driver = EnsureDriver();
  ReleaseAnswer();
  if (!Destinations->GenerateView) return;
  std::string view = ResultName();
  Progress(TranslateFormat("Suppression vue %s", view));
  driver.DropView(databaseName_, view, std::string(), std::string());
}

TMxQueryStep* TMxQueryStep::SourceWithoutAnswer() const {
  TMxQuery* query = Query();
  if (!query) return nullptr;
  for (TMxTable* table : *tables_) {
    if (table->Id() >= 0 || -table->Id() > query->Steps().Count()) continue;
    TMxQueryStep* source = query->Steps().Items(-table->Id() - 1);
    if (!source->Answer()) return source;
  }
  return nullptr;
}

bool TMxQueryStep::CanCreateView() const {
  if (!syntax_.SQLCapabilities.Contains(scCreateViews)) return false;
  bool totals = false;
  for (TMxQueryField* field : *allFields_) totals = totals || !field->Total().empty();
  if (totals && !syntax_.SQLCapabilities.Contains(scAgregateViews)) return false;
  TMxUser* user = model_ ? model_->CurrentUser() : nullptr;
  return user && user->Rights.Contains(urCreateViews) && !user->ViewPrefix.empty();
}

// ================================================================ query runs

namespace {
// How errors met while a step runs name it: "Etape Ventes", or "Etape 2" for a step
// without a name of its own.
std::string StepContext(const TMxQueryStep& step) {
  return step.StoredName().empty() ? step.GetName()
                                   : TranslateFormat("Etape %s", step.StoredName());
}
}  // namespace

void TMxQuery::Prepare(TBuildMode mode) {
  if (IsDestroying()) return;
  struct TModeScope {
    TBuildMode& mode;
    ~TModeScope() { mode = TBuildMode::Idle; }
  } scope{BuildMode};
  BuildMode = mode;
  CheckNotEmpty();
  for (TMxQueryStep* step : *steps_) step->Prepare();
  if (OnSQLBuilt) OnSQLBuilt(this);
}

bool TMxQuery::PromptParams() {
  if (ParamControls->Count() == 0) return true;
  // controls name their parameter without regard to case, as the answers are found
  TMxDomain* set = ActiveSet();
  auto named = [](const TMxParamList& params, const std::string& name) -> const TMxParam* {
    for (TMxParam* param : params)
      if (SameText(param->GetName(), name)) return param;
    return nullptr;
  };
  for (TMxParamControl* control : *ParamControls) {
    const TMxParam* param = named(*Params, control->ParamName());
    if (!param && set) param = named(*set->Variables, control->ParamName());
    control->AnswerType = param ? ParamTypeLetter(*param) : char(0);
  }
  if (!ParamControls->PromptValues(model_, StoredName(), false)) return false;
  // Whoever answered (the prompt window, -P, stored values for the automation servers),
  // a date is read by the one rule of typed dates and kept in the form it writes; a text
  // that is no such date stops the run here, naming the parameter and the form expected.
  for (TMxParamControl* control : *ParamControls) {
    if (!IsDateLetter(control->AnswerType)) continue;
    for (int i = 0; i < control->Answers.Count(); ++i) {
      if (Trim(control->Answers[i]).empty()) continue;
      try {
        control->Answers.SetStrings(i, NormaliseTypedDate(control->Answers[i], DateEntryPattern()));
      } catch (const EConvertError& error) {
        throw EMxException(
            TranslateFormat("Paramètre %s : %s", control->ParamName(), error.what()));
      }
    }
  }
  return true;
}

void TMxQuery::RunSteps() {
  CheckNotEmpty();
  for (TMxQueryStep* step : *steps_)
    if (!step->HasCheckedField())
      throw EMxAbort(TranslateFormat("%s: Aucun champ n'est sélectionné.", step->GetName()));
  // What goes wrong is kept with the step it happened in, so that whoever started the run
  // can say which step failed and why rather than that the run ended.
  runFailures_.clear();
  TErrorCapture errors(!HoldRunErrors);
  auto recordFailures = [this, &errors](const std::string& stepName, size_t from) {
    for (size_t i = from; i < errors.Errors().size(); ++i)
      runFailures_.push_back({stepName, errors.Errors()[i]});
  };
  // a window shows the busy cursor and one gauge step per step; a batch run nothing
  TBusyCursor busy;
  TProgressGauge gauge(steps_->Count());
  GenerateSQL(false);
  if (WarnOfUnlinkedTables)
    for (TMxQueryStep* step : *steps_)
      for (const std::string& warning : step->LinkWarnings())
        Messages().ShowWarning(TranslateFormat("%s : %s", step->GetName(), warning));
  for (int i = steps_->Count() - 1; i >= 0; --i) {
    const size_t before = errors.Errors().size();
    TErrorContext context(StepContext(*steps_->Items(i)));
    steps_->Items(i)->CloseResult();
    recordFailures(steps_->Items(i)->GetName(), before);
  }
  // A step without an answer does not stop the chain, but a step reading its result does
  // not run: it would read what an earlier run, or another run of the same query, left
  // under that result's name. An interruption stops the chain.
  for (TMxQueryStep* step : *steps_) {
    CheckInterrupt();
    const size_t before = errors.Errors().size();
    TErrorContext context(StepContext(*step));
    if (TMxQueryStep* source = step->SourceWithoutAnswer()) {
      Messages().ShowError(
          TranslateFormat("%s n'est pas exécutée : elle lit le résultat de %s, qui a échoué.",
                          step->GetName(), source->GetName()));
    } else {
      step->Execute();
    }
    recordFailures(step->GetName(), before);
    gauge.Step();
  }
}

void TMxQuery::Run() {
  if (!PromptParams()) throw EMxAbort(Translate("Abandon par l'utilisateur"));
  RunSteps();
}

std::unique_ptr<TMxQuery> TMxQuery::LoadForRun(const std::string& fileName,
                                               const std::string& userName,
                                               const std::string& password) {
  auto query = std::make_unique<TMxQuery>();
  query->SetLogin(userName, password);
  // a batch run shows its progress on standard error
  query->OnProgress = [](TMxItem*, const std::string& text) { std::cerr << text << '\n'; };
  query->LoadFromFile(fileName);
  query->Interactive = false;
  return query;
}

void TMxQuery::RunFile(const std::string& fileName, const std::string& userName,
                       const std::string& password) {
  LoadForRun(fileName, userName, password)->Run();
}

}  // namespace sorbelin
