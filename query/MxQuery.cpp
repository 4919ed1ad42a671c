/*
 * Publishes the stored properties of queries, steps, entities and joins, and implements how they
 * hang together. A query owns its steps, and each step owns its entities, destinations, joins,
 * criteria and a private copy of the data model. Alongside these, each step keeps a non-owning
 * all-fields list that entities keep in step through NotifyAdd and NotifyRemove. LoadFromFile
 * reads the query and loads its data model if needed. RebindSteps then gives each step a fresh
 * copy of the previous step's model, the first step's coming from the query's model, and binds its
 * fields to tables of that copy. AddStep copies the last step's model in the same way.
 */
#include "query/MxQuery.h"

#include <filesystem>

#include "framework/MxExceptions.h"
#include "framework/MxFiler.h"
#include "framework/MxPaths.h"
#include "framework/MxPublish.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

MX_PUBLISH(TMxQueryEntity) {}
MX_PUBLISH(TMxQueryEntityList) {}

MX_PUBLISH(TMxSqlJoin) {
  p.Property("Master", &TMxSqlJoin::Master);
  p.Property("Detail", &TMxSqlJoin::Detail);
  p.Property("LeftOuter", &TMxSqlJoin::LeftOuter);
  p.Property("RightOuter", &TMxSqlJoin::RightOuter);
  p.Property("LeftValue", &TMxSqlJoin::LeftValue);
  p.Property("RightValue", &TMxSqlJoin::RightValue);
  p.Property("LeftCaption", &TMxSqlJoin::LeftCaption);
  p.Property("RightCaption", &TMxSqlJoin::RightCaption);
}

MX_PUBLISH(TMxSqlJoinList) {}

MX_PUBLISH(TMxQueryStep) {
  p.Property("DistinctSelect", &TMxQueryStep::DistinctSelect);
  p.Property("Entities", &TMxQueryStep::Entities);
  p.Property("Destinations", &TMxQueryStep::Destinations);
  p.Property("SQLJoins", &TMxQueryStep::SQLJoins);
  p.Property("QuickReport", &TMxQueryStep::QuickReport);
  p.Property("StepCriteria", &TMxQueryStep::StepCriteria);
}

MX_PUBLISH(TMxQueryStepList) {}

MX_PUBLISH(TMxQuery) {
  p.Property("DmFilename", &TMxQuery::DmFilename);
  // DomId is published with SetDomId as its setter, so a value set through it also reaches every
  // step's model copy.
  p.Property("DomId", &TMxQuery::DomId, &TMxQuery::SetDomId);
  p.Property("User", &TMxQuery::User);
  p.Property("OptionsDumpTables", &TMxQuery::OptionsDumpTables);
  p.Property("OptionsPrintAuto", &TMxQuery::OptionsPrintAuto);
  p.Property("Informations", &TMxQuery::Informations);
  p.Property("ViewPrefix", &TMxQuery::ViewPrefix);
  p.Property("PositionStrings", &TMxQuery::PositionStrings);
  p.Property("Params", &TMxQuery::Params);
  p.Property("ParamControls", &TMxQuery::ParamControls);
  // The steps are published through the private steps_ list.
  p.Property("Steps", &TMxQuery::steps_);
}

// ================================================================ query entities

TMxQueryStep* TMxQueryEntity::Step() const {
  // The entity's owner list is the step's Entities list, whose owner is the step; a detached
  // entity gives nullptr.
  TMxList* list = OwnerList();
  return list ? dynamic_cast<TMxQueryStep*>(list->Owner()) : nullptr;
}

void TMxQueryEntity::SetCriteria(TMxEntityCriteria* value) {
  // Setting the same criteria again raises no Changed notification.
  if (value == criteria_) return;
  criteria_ = value;
  Changed();
}

void TMxQueryEntity::NotifyAdd(TMxItem* item) {
  if (auto* field = dynamic_cast<TMxQueryField*>(item))
    if (TMxQueryStep* step = Step()) step->AllFields().AppendIfAbsent(field);
  TMxQueryFieldList::NotifyAdd(item);
}

void TMxQueryEntity::NotifyRemove(TMxItem* item) {
  if (auto* field = dynamic_cast<TMxQueryField*>(item)) {
    TMxQueryStep* step = Step();
    // While the step is being destroyed, the all-fields list is left alone. A field not in the
    // list is no error.
    if (step && !step->IsDestroying() && step->AllFields().IndexOf(field) >= 0)
      step->AllFields().Remove(field);
  }
  TMxQueryFieldList::NotifyRemove(item);
}

void TMxQueryEntity::Remove(TMxItem* item) {
  TMxQueryFieldList::Remove(item);
  // an entity without fields has no reason to stay in the step
  if (Count() == 0 && !IsDestroying() && OwnerList() && !OwnerList()->IsDestroying()) Free();
}

// ================================================================ joins

TMxSqlJoin* TMxSqlJoinList::FindJoin(int master, int detail) const {
  for (TMxSqlJoin* join : *this)
    if (join->Master == master && join->Detail == detail) return join;
  return nullptr;
}

bool TMxSqlJoinList::IsInner(int master, int detail) const {
  TMxSqlJoin* join = FindJoin(master, detail);
  // Only LeftValue and RightValue decide: a pair with no join record counts as inner.
  return !join || !(join->LeftValue || join->RightValue);
}

// ================================================================ steps

TMxQueryStep::TMxQueryStep(TMxItem* owner)
    : TMxItem(owner),
      allFields_(std::make_unique<TMxQueryFieldList>(this)),
      Entities(std::make_unique<TMxQueryEntityList>(this)),
      Destinations(DestinationCatalogue().CreateQueryDestinations(this)),
      SQLJoins(std::make_unique<TMxSqlJoinList>(this)),
      StepCriteria(std::make_unique<TMxFormulaList>(this)),
      queryFields_(std::make_unique<TMxQueryFieldList>(this)),
      tables_(std::make_unique<TMxTableList>(this)) {
  // The all-fields list points at fields owned by the entities, and tables_ at tables owned by the
  // model copy, so neither may free them.
  allFields_->SetOwnsItems(false);
  tables_->SetOwnsItems(false);
}

TMxQueryStep::~TMxQueryStep() {
  // the entities go first, while the model copy their fields point into is whole
  Destroying();
  ReleaseAnswer();
  queryFields_->Clear();
  tables_->Clear();
  Entities.reset();
  allFields_->Clear();
}

std::string TMxQueryStep::GetName() const {
  const std::string& stored = StoredName();
  // A step without a stored name shows its Id: Id 2 gives "Etape 2", translated.
  return stored.empty() ? TranslateFormat("Etape %d", Id()) : stored;
}

TMxQuery* TMxQueryStep::Query() const {
  // The step's owner is the step list, whose owner is the query.
  TMxItem* list = Owner();
  return list ? dynamic_cast<TMxQuery*>(list->Owner()) : nullptr;
}

void TMxQueryStep::ReadItems(TMxReader& reader) {
  TMxItem::ReadItems(reader);
  // After loading, the all-fields list is rebuilt in entity order, one entity after another.
  OrderAllFieldsByEntities();
}

void TMxQueryStep::OrderAllFieldsByEntities() {
  // Clearing the non-owning list frees no field.
  allFields_->Clear();
  for (TMxQueryEntity* entity : *Entities)
    for (TMxQueryField* field : *entity) allFields_->Append(field);
}

void TMxQueryStep::SetModelCopy(std::unique_ptr<TMxDataModel> copy) {
  // the working state of SQL generation points into the old copy
  queryFields_->Clear();
  tables_->Clear();
  fieldLinks_.clear();
  databases_.clear();
  entityCriteria_.clear();
  // the fields keep pointing into the old copy until rebound
  std::swap(model_, copy);
}

void TMxQueryStep::Rebind(const TMxDataModel& source) {
  std::unique_ptr<TMxDataModel> copy(static_cast<TMxDataModel*>(source.Duplicate(nullptr)));
  // the tables standing for earlier steps' results live only in model copies: a new
  // copy gets again those its fields read
  if (TMxQuery* query = Query()) {
    // A field whose TableId is -n reads the result of step n, counted from 1. Only earlier steps
    // qualify: in the third step, own is 3, so -1 and -2 do. Such a table is added to the copy
    // when it has none with Id -n.
    int own = query->Steps().IndexOf(this) + 1;
    for (TMxQueryField* field : *allFields_) {
      int number = -field->TableId();
      if (number >= 1 && number < own && !copy->Tables->FindById(-number))
        AddResultTableTo(*copy, *query->Steps().Items(number - 1), number);
    }
  }
  auto tableOf = [&copy](int id) -> TMxTable* {
    // Id 0 stands for the copy's calculated table.
    return id == 0 ? &copy->CalcTable() : copy->Tables->FindById(id);
  };
  // every table is looked up before any field changes, so that a stored Id naming no
  // table fails the load without leaving fields bound to a copy that is gone
  std::vector<std::pair<TMxTable*, TMxTable*>> tables;
  for (TMxQueryField* field : *allFields_) {
    tables.emplace_back(tableOf(field->TableId()), tableOf(field->QueryTableId()));
    if (!tables.back().first) field->SetTable(nullptr);  // raises the field's message
    if (!tables.back().second) field->SetQueryTable(nullptr);
  }
  // tables holds one pair per field, in the list's order, so index i pairs field i with the tables
  // looked up for it.
  for (int i = 0; i < allFields_->Count(); ++i) {
    allFields_->Items(i)->SetTable(tables[i].first);
    allFields_->Items(i)->SetQueryTable(tables[i].second);
  }
  // The copy replaces the old one only after every field points into it.
  SetModelCopy(std::move(copy));
}

TMxParam* TMxQueryStep::FindParam(bool inSet, int varId) const {
  TMxQuery* query = Query();
  if (!query) return nullptr;
  // inSet chooses the active set's variables over the query's own parameters.
  if (inSet) {
    TMxDomain* set = query->ActiveSet();
    return set ? set->Variables->FindById(varId) : nullptr;
  }
  return query->Params->FindById(varId);
}

bool TMxQueryStep::HasCheckedField() const {
  for (TMxQueryField* field : *allFields_)
    if (field->Checked()) return true;
  return false;
}

TMxQueryStep::TFieldsAdded TMxQueryStep::AddToStep(TMxEntity* entity, TMxField* field) {
  BeginUpdate();
  // The scope guards close the update brackets even when an addition throws.
  TScopeExit endUpdate([this] { EndUpdate(); });
  TFieldsAdded result;
  auto add = [&](TMxField& source) {
    if (AddOneField(entity, source))
      ++result.Added;
    else
      result.AlreadyInStep.push_back(source.FullName());
  };
  // A given field wins over the entity. With only an entity, each of its WFields is tried, and any
  // already present is reported by full name.
  if (field) {
    add(*field);
  } else if (entity) {
    entity->BeginUpdate();
    TScopeExit endEntityUpdate([entity] { entity->EndUpdate(); });
    for (int i = 0; i < entity->WFields->Count(); ++i)
      if (TMxField* source = entity->GetField(i)) add(*source);
  }
  return result;
}

std::string TMxQueryStep::ColumnNameProblem(const TMxQueryField& field,
                                            std::string_view name) const {
  // Blank names are refused. Any other field of the step whose full name SameText matches with
  // name is also reported; an empty result means the name can be used.
  if (Trim(name).empty()) return Translate("Le nom d'une colonne ne peut pas être vide.");
  for (TMxQueryField* other : *allFields_)
    if (other != &field && SameText(other->FullName(), name))
      return TranslateFormat("La colonne %s de l'étape porte déjà ce nom.", other->FullName());
  return {};
}

bool TMxQueryStep::AddOneField(TMxEntity* entity, TMxField& source) {
  // --- once per table and name, whatever the group ---
  TMxTable* table = source.Table();
  // Without a table, the source's own TableId identifies it.
  const int tableId = table ? table->Id() : source.TableId();
  auto* sourceField = dynamic_cast<TMxQueryField*>(&source);
  const bool calculated = sourceField && sourceField->Calculated;
  // A plain field may appear once per table and name across every group. A calculated field is
  // checked only inside its group, further down.
  if (!calculated)
    for (TMxQueryEntity* candidate : *Entities)
      if (candidate->FindByQueryTable(tableId, source.Name())) return false;
  // --- the group the field goes to ---
  TMxQueryEntity* group = nullptr;
  if (entity) {
    for (TMxQueryEntity* candidate : *Entities)
      if (candidate->StoredName() == entity->Name()) {
        group = candidate;
        break;
      }
  } else {
    // Fields without an entity go to the group with Id -1.
    group = Entities->FindById(-1);
  }
  if (!group) {
    group = new TMxQueryEntity(Entities.get());
    // A new entity group takes the count before it as its Id: with two groups, it gets Id 2.
    group->SetId(entity ? Entities->Count() : -1);
    group->SetName(entity ? entity->Name() : Translate("Autres champs"));
    group->SourceEntity = entity;
    Entities->NotifyAdd(group);
  }
  if (calculated && group->FindByQueryTable(tableId, source.Name())) return false;

  auto* added = new TMxQueryField(group);
  {
    // If the setup throws, the half-built field is freed. On success, NotifyAdd registers it in
    // both its group and the step's all-fields list.
    TScopeFailure freeAdded([added] { added->Free(); });
    if (sourceField) {
      added->Assign(sourceField);
    } else {
      added->SetTable(table);
      added->SetQueryTable(table);
      added->SetName(source.Name());
      added->SetFullName(source.FullName());
      added->BaseName = source.FullName();
      added->SourceName = source.Name();
      added->FieldType = source.ShortType;
      added->ExtPath.clear();
      added->Calculated = false;
    }
    added->SetChecked(true);
    added->StepId = Id();
  }
  group->NotifyAdd(added);
  return true;
}

// ================================================================ query

TMxQuery::TMxQuery(TMxItem* owner)
    : TMxFile(owner),
      steps_(std::make_unique<TMxQueryStepList>(this)),
      Params(std::make_unique<TMxParamList>(this)),
      ParamControls(std::make_unique<TMxParamControlList>(this)) {}

TMxQuery::~TMxQuery() {
  // prompt controls, parameters, description and layout, then the steps
  ParamControls.reset();
  Params.reset();
  Informations.Clear();
  PositionStrings.Clear();
  steps_.reset();
}

TDbEngDatasourceList& TMxQuery::Datasources() const {
  // Without datasources of its own, the query uses the global list.
  return datasources_ ? *datasources_ : DbEngDatasources();
}

void TMxQuery::SetDomId(int value) {
  domId_ = value;
  // Steps without a model copy are skipped.
  for (TMxQueryStep* step : *steps_)
    if (step->DataModel()) step->DataModel()->SetCurrentSetById(value);
}

std::string TMxQuery::Caption() const {
  if (!StoredName().empty()) return StoredName();
  if (!FileName().empty()) return FileName();
  return Translate("Nouvelle Requête");
}

TMxDomain* TMxQuery::ActiveSet() const {
  // The set is looked up in the query's model, not in a step's copy.
  return model_ ? model_->Domains->FindById(domId_) : nullptr;
}

void TMxQuery::CheckNotEmpty() const {
  if (steps_->Count() == 0) throw EMxAbort(Translate("Query is empty"));
}

void TMxQuery::SetLogin(const std::string& userName, const std::string& password) {
  loginUser_ = userName;
  loginPassword_ = password;
}

TMxQueryStep* TMxQuery::AddStep() {
  // The new step copies the last step's model when there is one, so it also sees the result tables
  // held there. Its Id is the count before it, so the first step has Id 0.
  if (!model_) throw EMxInternal("DataModel not assigned");
  BeginUpdate();
  TScopeExit endUpdate([this] { EndUpdate(); });
  const TMxDataModel* source = model_;
  if (steps_->Count() > 0 && steps_->Last()->DataModel()) source = steps_->Last()->DataModel();
  auto* step = new TMxQueryStep(steps_.get());
  step->SetId(steps_->Count());
  std::unique_ptr<TMxDataModel> copy(static_cast<TMxDataModel*>(source->Duplicate(nullptr)));
  copy->SetCurrentSetById(domId_);
  step->SetModelCopy(std::move(copy));
  steps_->NotifyAdd(step);
  return step;
}

void TMxQuery::RebindSteps() {
  if (!model_) return;
  const TMxDataModel* previous = model_;
  // The order matters: each step is rebound to the copy that the step before it has just received.
  for (TMxQueryStep* step : *steps_) {
    step->Rebind(*previous);
    previous = step->DataModel();
  }
}

namespace {

namespace fs = std::filesystem;

fs::path FullDirectory(const std::string& path) {
  std::error_code error;
  // Errors are ignored through error_code, and weakly_canonical resolves only the part of the path
  // that exists. The result is the file's directory.
  fs::path full = fs::weakly_canonical(fs::absolute(fs::path(path), error), error);
  return full.parent_path();
}

}  // namespace

void TMxQuery::LoadFromFile(const std::string& fileName) {
  // A query's files are always looked for, so that a missing one is "File not found"
  // whether or not the program can ask the user.
  std::string queryPath = fileName;
  LocateFile(queryPath);
  TMxFile::LoadFromFile(queryPath);
  // destinations installed after the query was saved
  std::vector<TQueryDestinationList*> lists;
  // Every step's destination list is handed over in a single call.
  for (TMxQueryStep* step : *steps_) lists.push_back(step->Destinations.get());
  DestinationCatalogue().AddMissingDestinations(lists);

  // The model is loaded only when the query names one and none is assigned.
  if (!DmFilename.empty() && !model_) {
    auto model = std::make_unique<TMxDataModel>();
    std::string directory = FullDirectory(FileName()).string();
    // a bare name was stored for a model beside the query: that is where it is
    std::string path = DmFilename;
    if (SplitFilePath(path).Directory.empty()) path = (fs::path(directory) / path).string();
    std::string located = path;
    // When the model is not found, it is looked for by name in the query's directory.
    model->LocateFile(located, [&directory](std::string& missing) {
      return FindBesideQuery(directory, missing);
    });
    if (!loginUser_.empty())
      model->LoadFromFileAs(located, loginUser_, loginPassword_);
    else
      model->LoadFromFile(located);
    ownModel_ = std::move(model);
    model_ = ownModel_.get();
    // If the model was found elsewhere, the new path is stored and the query marked modified, so
    // that the next save records it.
    if (model_->FileName() != path) {
      DmFilename = model_->FileName();
      SetModified(true);
    }
  }
  // Without a model, RebindSteps does nothing. SetDomId then re-applies the stored set to the step
  // copies.
  RebindSteps();
  SetDomId(domId_);
}

void TMxQuery::SaveToFile(const std::string& fileName) {
  if (model_) {
    DmFilename = model_->FileName();
    // A model in the query's directory is stored by bare name, which LoadFromFile joins back to
    // the query's directory.
    if (!DmFilename.empty() && FullDirectory(DmFilename) == FullDirectory(fileName))
      DmFilename = SplitFilePath(DmFilename).FileName();
  }
  // The default query is saved without its first step's destinations.
  if (StoredName() == kDefaultQueryName && steps_->Count() > 0)
    steps_->Items(0)->Destinations->Clear();
  TMxFile::SaveToFile(fileName);
}

// ================================================================ relocation

bool FindBesideQuery(const std::string& queryDirectory, std::string& path) {
  std::string name = SplitFilePath(path).FileName();
  // Succeeds only when a differently written path to a file of that name is found beside the
  // query; path is then replaced.
  if (name.empty() || queryDirectory.empty()) return false;
  // beside the query, also under a name written on a platform that ignores case
  std::optional<std::string> beside = FindFileIgnoringCase(queryDirectory, name);
  if (beside && *beside != path) {
    path = *beside;
    return true;
  }
  return false;
}

// ================================================================ registration

void RegisterQueryClasses() {
  // Destination classes come first and report classes last, with the query classes in between.
  RegisterDestinationClasses();
  TMxQuery::StaticClass();
  TMxQueryStepList::StaticClass();
  TMxQueryStep::StaticClass();
  TMxQueryEntityList::StaticClass();
  TMxQueryEntity::StaticClass();
  TMxSqlJoinList::StaticClass();
  TMxSqlJoin::StaticClass();
  RegisterReportClasses();
}

}  // namespace sorbelin
