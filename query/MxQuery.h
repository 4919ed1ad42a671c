// The query document (MQR file) and its steps: the stored content, the binding of every
// step to its own copy of the data model, adding steps and adding fields to a step.
// SQL generation and runs build on these classes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MxComponent.h"
#include "MxDest.h"
#include "MxDm.h"

namespace sorbelin {

class TMxQuery;
class TMxQueryStep;

// --- the report layout of a step ---

// The record of a step's report layout, kept as it was read (class name and bytes) and
// written back unchanged, so that no layout is lost while no report kit is built in.
// A step without a report writes no record.
class TMxReportRecord : public TComponent {
  MX_CLASS(TMxReportRecord, TComponent)
 public:
  bool KeepsOwnRecord() const override { return true; }
  void ReadOwnRecord(TMxReader& reader, const std::string& className) override;
  void WriteOwnRecord(TMxWriter& writer) override;
  // The class name of the record as stored; empty until a record was read.
  const std::string& RecordClassName() const { return className_; }
  // The bytes of the record after its class name, as stored (plain).
  const std::vector<uint8_t>& RecordBytes() const { return bytes_; }

 private:
  std::string className_;
  std::vector<uint8_t> bytes_;
};

// The report component of the report kit, under the class name its records carry.
class TQuickRep : public TMxReportRecord {
  MX_CLASS(TQuickRep, TMxReportRecord)
};

// --- the fields of a step, grouped by entity ---

// One group of a step's fields. Keeps the step's all-fields list in step with its
// entries, and frees itself when its last field is removed.
class TMxQueryEntity : public TMxQueryFieldList {
  MX_CLASS(TMxQueryEntity, TMxQueryFieldList)
 public:
  using TMxQueryFieldList::TMxQueryFieldList;
  void NotifyAdd(TMxItem* item) override;
  void NotifyRemove(TMxItem* item) override;
  void Remove(TMxItem* item) override;

  // The step that owns the entity list holding this entity, or none.
  TMxQueryStep* Step() const;
  TMxEntityCriteria* Criteria() const { return criteria_; }
  void SetCriteria(TMxEntityCriteria* value);

  // The data model entity the fields came from; none for the "Autres champs" group
  // (Id -1) and after loading. Not stored.
  TMxEntity* SourceEntity = nullptr;

 private:
  TMxEntityCriteria* criteria_ = nullptr;
};

using TMxQueryEntityListBase = TMxListOf<TMxQueryEntity, TMxEntityList>;

// The step's entities: a list of lists, so files close its entries with an extra end
// marker.
class TMxQueryEntityList : public TMxQueryEntityListBase {
  MX_CLASS(TMxQueryEntityList, TMxQueryEntityListBase)
 public:
  using TMxQueryEntityListBase::TMxQueryEntityListBase;
};

// --- outer-join choices ---

class TMxSqlJoin : public TMxItem {
  MX_CLASS(TMxSqlJoin, TMxItem)
 public:
  using TMxItem::TMxItem;
  void Assign(const TPersistent* source) override;

  int Master = 0;  // table Ids of the link
  int Detail = 0;
  bool LeftOuter = false;  // what the link allows
  bool RightOuter = false;
  bool LeftValue = false;  // what the user wants
  bool RightValue = false;
  std::string LeftCaption;
  std::string RightCaption;
};

class TMxSqlJoinList : public TMxListOf<TMxSqlJoin> {
  MX_CLASS(TMxSqlJoinList, TMxListOf<TMxSqlJoin>)
 public:
  using TMxListOf::TMxListOf;
  TMxSqlJoin* FindJoin(int master, int detail) const;
  // False only when the pair's join item keeps all master or all detail rows.
  bool IsInner(int master, int detail) const;
};

// --- steps ---

class TMxQueryStep : public TMxItem {
  MX_CLASS(TMxQueryStep, TMxItem)

  // Declared first: destroyed after the entities whose fields it refers to.
  std::unique_ptr<TMxDataModel> model_;
  std::unique_ptr<TMxQueryFieldList> allFields_;

 public:
  explicit TMxQueryStep(TMxItem* owner);
  ~TMxQueryStep() override;

  // The stored name, or "Etape <Id>" when it is empty; files keep the stored name only.
  std::string GetName() const override;
  TMxQuery* Query() const;

  // Adds one field, or every field of the entity when `field` is none.
  void AddToStep(TMxEntity* entity, TMxField* field);
  // A variable of the query's active set (inSet) or a parameter of the query; none
  // when absent.
  TMxParam* FindParam(bool inSet, int varId) const;
  bool HasCheckedField() const;

  // The step's own copy of the query's data model; none until the step is bound.
  TMxDataModel* DataModel() const { return model_.get(); }
  // Replaces the model copy by a copy of `source` and binds every field to the tables
  // of the new copy, by TableId and QueryTableId (0: the calculation table).
  void Rebind(const TMxDataModel& source);
  // Every field of every entity, in entity order (not owning).
  TMxQueryFieldList& AllFields() const { return *allFields_; }

  // Rebuilds the all-fields list from the entities just read.
  void ReadItems(TMxReader& reader) override;

  // --- stored ---
  bool DistinctSelect = false;
  std::unique_ptr<TMxQueryEntityList> Entities;
  std::unique_ptr<TQueryDestinationList> Destinations;
  std::unique_ptr<TMxSqlJoinList> SQLJoins;
  std::unique_ptr<TMxReportRecord> QuickReport;  // none for a step that has no layout
  std::unique_ptr<TMxFormulaList> StepCriteria;

 private:
  void AddOneField(TMxEntity* entity, TMxField& field);
  void SetModelCopy(std::unique_ptr<TMxDataModel> copy);
  friend class TMxQuery;
};

class TMxQueryStepList : public TMxListOf<TMxQueryStep> {
  MX_CLASS(TMxQueryStepList, TMxListOf<TMxQueryStep>)
 public:
  using TMxListOf::TMxListOf;
};

// --- the query ---

class TMxQuery : public TMxFile {
  MX_CLASS(TMxQuery, TMxFile)

  // Declared first: destroyed last, after the prompt controls, parameters and lists.
  std::unique_ptr<TMxQueryStepList> steps_;

 public:
  explicit TMxQuery(TMxItem* owner = nullptr);
  ~TMxQuery() override;

  // Loads the file, gives every step the destinations of the catalogue it lacks, loads
  // the data model when none is set (looking beside the query when it moved), then
  // binds every step to its own model copy.
  void LoadFromFile(const std::string& fileName) override;
  // Stores the model's path (its bare name when it lies beside the query).
  void SaveToFile(const std::string& fileName) override;

  int DomId() const { return domId_; }
  // Stores the set and selects it in every step's model copy.
  void SetDomId(int value);
  // The title, else the file name, else "Nouvelle Requête".
  std::string Caption() const;
  TMxDomain* ActiveSet() const;
  // EMxAbort "Query is empty" when there is no step.
  void CheckNotEmpty() const;
  // A new last step with its own model copy (EMxInternal without a data model).
  TMxQueryStep* AddStep();
  // Binds every step, first to last, to a copy of the previous step's copy (the first
  // to a copy of the query's model). Nothing happens without a data model.
  void RebindSteps();

  // The model the query is built on: shared, never freed by the query, except one the
  // query created itself while loading, which lives as long as the query.
  TMxDataModel* DataModel() const { return model_; }
  void SetDataModel(TMxDataModel* model) { model_ = model; }
  // Credentials handed to the data model when loading it.
  void SetLogin(const std::string& userName, const std::string& password);
  TMxQueryStepList& Steps() const { return *steps_; }

  // --- stored ---
  std::string DmFilename;
  int User = 0;  // carried unchanged
  bool OptionsDumpTables = true;
  bool OptionsPrintAuto = false;
  TStringList Informations;
  std::string ViewPrefix;
  TStringList PositionStrings;
  std::unique_ptr<TMxParamList> Params;
  std::unique_ptr<TMxParamControlList> ParamControls;

  // --- not stored ---
  TMxQueryStep* CurrentStep = nullptr;
  bool Interactive = false;
  int BuildMode = 0;  // 0 idle, 1 building for display, 2 building for a run
  std::function<void(TMxQuery* sender)> OnSQLBuilt;

 private:
  int domId_ = 0;
  TMxDataModel* model_ = nullptr;
  std::unique_ptr<TMxDataModel> ownModel_;
  std::string loginUser_, loginPassword_;
};

// The title that makes a query save without the destinations of its first step.
inline constexpr const char* kDefaultQueryName = "Default Sorbelin Query";

// --- finding moved files ---

// Answers the loader when a document file is missing. Until a query switches it on it
// declines; once on, it looks for the same file name in the query's directory, and
// otherwise asks AskUser, which declines in a batch run; the query program installs a
// relocator whose AskUser lets the user find the file.
class TFileRelocator {
 public:
  virtual ~TFileRelocator() = default;
  void SwitchOn(const std::string& directory);
  bool IsOn() const { return on_; }
  const std::string& Directory() const { return directory_; }
  // True with `path` changed to an existing file; false declines.
  bool Relocate(TMxFile& file, std::string& path);

 protected:
  virtual bool AskUser(TMxFile& file, std::string& path);

 private:
  bool on_ = false;
  std::string directory_;
};

// The relocator of the process (a batch one until another is installed); installing
// makes it the loader's file-not-found handler.
TFileRelocator& FileRelocator();
void SetFileRelocator(std::unique_ptr<TFileRelocator> relocator);
// Makes the relocator of the process answer the loader (no change when it does).
void InstallFileRelocator();

// The destination classes, the query classes and the report record's component class.
void RegisterQueryClasses();

}  // namespace sorbelin
