/*
 * Builds the editor setup each caller needs, maps type letters to names and language letters, and
 * implements TFormulaEditing. The constructor copies the formula and, with a query, its
 * parameters, prompt controls and active set variables into private working lists. Inserts,
 * deletes and empties change only those copies. Refresh renders the rows and reruns the check,
 * whose result gates CanAccept and Apply. Apply copies everything back and rebuilds the query's
 * statements, so Refresh must follow the last edit before Apply.
 */
#include "query/MxFormulaEditing.h"

#include <algorithm>

#include "datamodel/MxDataModel.h"
#include "datamodel/MxParams.h"
#include "framework/MxEntryMasks.h"
#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxTranslate.h"
#include "query/MxQuery.h"

namespace sorbelin {

// --- what each caller edits ---

TFormulaEditorSetup FieldFormulaSetup(TMxQuery* query, int stepId, TMxDataModel* model,
                                      TMxQueryField& field) {
  TFormulaEditorSetup setup;
  setup.Mode = ftFormula;
  setup.Formula = field.FormulaList.get();
  setup.Field = &field;
  setup.Query = query;
  setup.StepId = stepId;
  setup.Model = model;
  setup.Caption = TranslateFormat("Formule du champ %s", field.FullName());
  return setup;
}

TFormulaEditorSetup FieldFilterSetup(TMxQuery& query, int stepId, TMxQueryField& field) {
  TFormulaEditorSetup setup;
  setup.Mode = ftFilter;
  setup.Formula = field.FormulaList.get();
  setup.Field = &field;
  setup.Query = &query;
  setup.StepId = stepId;
  // The query's model only: the constructor then swaps in the step's own model copy when a step
  // with this Id has one.
  setup.Model = query.DataModel();
  setup.Caption = TranslateFormat("Filtre du champ %s", field.GetName());
  return setup;
}

TFormulaEditorSetup EntityCriteriaSetup(TMxFormulaList& criteria, TMxDataModel& model) {
  TFormulaEditorSetup setup;
  setup.Mode = ftEntityFilter;
  setup.Formula = &criteria;
  setup.Model = &model;
  setup.Caption = Translate("Critère de l'entité");
  return setup;
}

TFormulaEditorSetup SetCriteriaSetup(TMxFormulaList& criteria, TMxDataModel& model) {
  // Only the caption differs from entity criteria; Query stays null, so no parameters or variables
  // are copied.
  TFormulaEditorSetup setup = EntityCriteriaSetup(criteria, model);
  setup.Caption = Translate("Critère de l'ensemble");
  return setup;
}

TFormulaEditorSetup StepCriteriaSetup(TMxQueryStep& step) {
  TFormulaEditorSetup setup;
  setup.Mode = ftEntityFilter;
  // No Field is set, so the editor's result type stays 'A'.
  setup.Formula = step.StepCriteria.get();
  setup.Query = step.Query();
  setup.StepId = step.Id();
  setup.Model = step.DataModel();
  setup.Caption = Translate("Critère de l'étape");
  return setup;
}

// --- types ---

const std::vector<char>& FormulaTypeLetters() {
  // The order of the type box, not of the TParamType enum.
  static const std::vector<char> letters = {'@', 'A', 'D', 'L', 'N', 'T'};
  return letters;
}

std::string FormulaTypeName(char letter) {
  // Tries every TParamType value from ptDateTime to ptTime; a letter none of them uses gives an
  // empty name.
  for (int value = ptDateTime; value <= ptTime; ++value) {
    auto type = static_cast<TParamType>(value);
    if (ParamTypeLetter(type) == letter) return Translate(ParamTypeName(type));
  }
  return {};
}

char FieldLanguageLetter(const TMxField& field) {
  char letter = field.ShortType;
  // Falls back to FieldType only when ShortType is the zero character and the field really is a
  // query field.
  if (!letter)
    if (const auto* query = dynamic_cast<const TMxQueryField*>(&field)) letter = query->FieldType;
  if (!letter) return '\0';
  TMxQueryGlobal* global = QueryGlobal();
  // Without the query globals there is no type table, so the answer is the zero character.
  return global ? global->FldTypes->LongTypeFor(letter) : '\0';
}

// --- the editing ---

namespace {

// The parameter type of a type letter (a calculated field's declared type).
TParamType ParamTypeOfLetter(char letter) {
  for (int value = ptDateTime; value <= ptTime; ++value)
    if (ParamTypeLetter(static_cast<TParamType>(value)) == letter)
      return static_cast<TParamType>(value);
  // A letter no type uses, the zero character included, is checked as a string.
  return ptString;
}

TMxQueryStep* StepById(const TMxQuery* query, int id) {
  if (!query) return nullptr;
  // Linear search over the steps; null when no step has this Id or there is no query.
  for (TMxQueryStep* step : query->Steps())
    if (step->Id() == id) return step;
  return nullptr;
}

}  // namespace

TFormulaEditing::TFormulaEditing(const TFormulaEditorSetup& setup)
    : setup_(setup),
      working_(std::make_unique<TMxFormulaList>(nullptr)),
      params_(std::make_unique<TMxParamList>(nullptr)),
      controls_(std::make_unique<TMxParamControlList>(nullptr)),
      variables_(std::make_unique<TMxParamList>(nullptr)) {
  // Checked first, so no other mode ever reaches the copies.
  if (setup_.Mode != ftFormula && setup_.Mode != ftFilter && setup_.Mode != ftEntityFilter)
    throw EMxException(Translate("Formula mode not valid"));
  model_ = setup_.Model;
  if (TMxQuery* query = setup_.Query) {
    params_->Assign(query->Params.get());
    controls_->Assign(query->ParamControls.get());
    if (TMxDomain* set = query->ActiveSet()) variables_->Assign(set->Variables.get());
    // the entities offered are those of the step's own model copy
    if (TMxQueryStep* step = StepById(query, setup_.StepId); step && step->DataModel())
      model_ = step->DataModel();
  }
  if (setup_.Field) {
    char letter = '\0';
    // FieldType holds the short letter and the table gives the long one; with no globals or no
    // mapping, resultType_ keeps its 'A'.
    if (TMxQueryGlobal* global = QueryGlobal())
      letter = global->FldTypes->LongTypeFor(setup_.Field->FieldType);
    if (letter) resultType_ = letter;
  }
  // The type box opens on the field's own type.
  selectedType_ = resultType_;
  // Without a formula the working list stays empty.
  if (setup_.Formula) working_->Assign(setup_.Formula);
}

TFormulaEditing::~TFormulaEditing() = default;

void TFormulaEditing::SetSelectedType(char letter) {
  selectedType_ = letter;
  // the type declared for a calculated field is its result type
  if (setup_.Mode == ftFormula) resultType_ = letter;
}

std::string TFormulaEditing::EndMarker() { return Translate("--fin--"); }

TFormulaContext TFormulaEditing::Context() const {
  return {params_.get(), model_, variables_.get()};
}

std::vector<std::string> TFormulaEditing::Refresh() {
  const TFormulaContext context = Context();
  std::vector<std::string> rows;
  // Row k is item k, so the end marker sits at row Count(), which CanDelete rejects.
  for (const TMxFormula* item : *working_) rows.push_back(DisplayText(*item, Mode(), context));
  UpdateFormulaLine(*working_, Mode(), context);
  rows.push_back(EndMarker());
  TFormulaCheckResult result =
      CheckFormulaOfKind(Mode(), *working_, context, ParamTypeOfLetter(resultType_));
  // Kept until the next Refresh: CanAccept and Apply read this stored result, not a fresh check.
  checkFailed_ = !result.Accepted;
  checkText_ = result.Text;
  return rows;
}

bool TFormulaEditing::CanAccept() const {
  if (checkFailed_) return false;
  // An empty formula is refused only for a calculated field; filters and criteria may be empty.
  return !(Mode() == ftFormula && Count() == 0);
}

// --- inserting ---

TMxFormula* TFormulaEditing::NewItem(int& position) {
  // Written back through the reference. With 3 items, position 7 becomes 3, an append, and -2
  // becomes 0; callers then answer position + 1.
  position = std::clamp(position, 0, Count());
  TMxFormula* item = working_->Add();
  // the list appends: bring the new item down to its place
  for (int k = Count() - 1; k > position; --k) working_->Exchange(k - 1, k);
  // Each new item takes the type currently chosen in the type box.
  item->LongTypeId = selectedType_;
  return item;
}

int TFormulaEditing::InsertPaletteEntry(int position, const TPaletteEntry& entry) {
  TMxFormula* item = NewItem(position);
  // An entry with neither a function nor an operator still adds an item that holds only the type
  // letter.
  if (entry.Function)
    item->FunctionName = entry.Function->GetName();
  else if (entry.Operator)
    item->Operator = entry.Operator->Operator;
  return position + 1;
}

int TFormulaEditing::InsertConstant(int position, std::string_view text) {
  std::string value;
  // Cleared first so that an earlier reason never outlives a successful insert.
  refusal_.clear();
  try {
    // Read before any item is created, so a refused text leaves the list unchanged.
    value = ReadMaskText(selectedType_, text);
  } catch (const EConvertError& error) {
    // a date says the form it expects; other types keep the short word
    refusal_ = IsDateLetter(selectedType_) ? std::string(error.what())
                                           : Translate("La valeur est incorrecte");
    return -1;
  }
  TMxFormula* item = NewItem(position);
  item->Operator = foConst;
  // a filter compares with its own field: its constants take the field's type
  if (Mode() == ftFilter) item->LongTypeId = resultType_;
  item->FieldName = value;
  return position + 1;
}

std::string TFormulaEditing::ConstantForm() const {
  return IsDateLetter(selectedType_) ? TypedDateForm(DateEntryPattern()) : std::string();
}

int TFormulaEditing::InsertParameter(int position, const TMxParam& param) {
  TMxFormula* item = NewItem(position);
  item->Operator = foVar;
  if (Mode() == ftFilter) item->LongTypeId = resultType_;
  item->VarId = param.Id();
  // A parameter item carries no domain Id.
  item->DomId = 0;
  return position + 1;
}

int TFormulaEditing::InsertSystemVariable(int position, const std::string& name) {
  TMxFormula* item = NewItem(position);
  item->Operator = foSysVar;
  item->FieldName = name;
  return position + 1;
}

int TFormulaEditing::InsertField(int position, const TMxField& field) {
  TMxFormula* item = NewItem(position);
  item->Operator = foField;
  item->FieldTblId = field.TableId();
  item->FieldName = field.GetName();
  item->FieldFullName = field.FullName();
  // Fields are tied to the step being edited, 0 when the setup names none.
  item->FieldStepId = setup_.StepId;
  return position + 1;
}

bool TFormulaEditing::Delete(int row) {
  if (!CanDelete(row)) return false;
  // The header promises the row's item is removed; CanDelete has already ruled out the end marker
  // and out-of-range rows.
  working_->Items(row)->Free();
  return true;
}

void TFormulaEditing::Empty() { working_->Clear(); }

// --- choices ---

void TFormulaEditing::PrepareModel() {
  // Runs at most once, and never with a query, in filter mode or without a model.
  if (modelPrepared_ || setup_.Query || Mode() == ftFilter || !model_) return;
  modelPrepared_ = true;
  // The first user, or none when the model has no users; the accessible sets computed next depend
  // on it.
  model_->SetCurrentUser(model_->Users->Count() ? model_->Users->Items(0) : nullptr);
  model_->ComputeAccessibleSets();
  // the main set offers every field of the all-fields list: rebuilt before the set's
  // entities are taken
  model_->RebuildAllFields();
  TMxDomainList& sets = model_->AccessibleSets();
  // The first accessible set becomes current, or none when there is no accessible set.
  model_->SetCurrentSet(sets.Count() ? sets.Items(0) : nullptr);
}

bool TFormulaEditing::OffersField(const TMxField& field) const {
  // Criteria mode offers every field whatever its type.
  return Mode() == ftEntityFilter || FieldLanguageLetter(field) == selectedType_;
}

std::vector<TMxParam*> TFormulaEditing::OfferedParams() const {
  std::vector<TMxParam*> offered;
  for (TMxParam* param : *params_)
    if (Mode() == ftEntityFilter || ParamTypeLetter(*param) == selectedType_)
      offered.push_back(param);
  return offered;
}

std::vector<std::string> TFormulaEditing::OfferedSystemVariables() const {
  std::vector<std::string> offered;
  const bool all = Mode() == ftEntityFilter;
  // Only these two system variables exist; a type other than 'D' or '@' offers none outside
  // criteria mode.
  if (all || selectedType_ == 'D') offered.emplace_back("AUJOURD'HUI");
  if (all || selectedType_ == '@') offered.emplace_back("MAINTENANT");
  return offered;
}

std::string TFormulaEditing::StepName() const {
  TMxQueryStep* step = StepById(setup_.Query, setup_.StepId);
  // Empty when there is no query or no step has this Id.
  return step ? step->StoredName() : std::string();
}

// --- OK ---

bool TFormulaEditing::Apply() {
  // Trusts the last Refresh; if Refresh never ran, checkFailed_ is still false and the copy is
  // written unchecked.
  if (checkFailed_) return false;
  if (setup_.Formula) setup_.Formula->Assign(working_.get());
  if (setup_.Field) {
    // Only a calculated field takes the type chosen in the type box; a filtered data field keeps
    // its own type.
    if (setup_.Field->Calculated) setup_.Field->FieldType = resultType_;
    // the views of the field (its header's filter text) follow its formula
    setup_.Field->Changed();
  }
  if (TMxQuery* query = setup_.Query) {
    query->Params->Assign(params_.get());
    query->ParamControls->Assign(controls_.get());
    if (TMxDomain* set = query->ActiveSet()) set->Variables->Assign(variables_.get());
    // Called last, after parameters and variables are written back, so the statements it builds
    // see them.
    query->GenerateSQL(true);
  }
  return true;
}

}  // namespace sorbelin
