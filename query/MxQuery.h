// The query document (MQR file) and its steps: the stored content, the binding of every
// step to its own copy of the data model, adding steps and adding fields to a step.
// SQL generation and runs build on these classes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/MxDm.h"
#include "destinations/MxDest.h"
#include "drivers/MxGlobTypes.h"
#include "drivers/MxIntf.h"
#include "framework/MxComponent.h"
#include "query/MxReport.h"

namespace sorbelin {

class TMxQuery;
class TMxQueryStep;
class TSqlCondition;

// What the statements are built for. Parameters appear by name unless they are built
// for a run.
enum class TBuildMode {
  Idle,        // no build of the whole query under way
  ForDisplay,  // shown in the designer: parameters by name
  ForRun,      // run: the values chosen for the parameters, as literals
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

  // What AddToStep did: the fields added, and the display names of those left out
  // because the step has them already (in any of its entities).
  struct TFieldsAdded {
    int Added = 0;
    std::vector<std::string> AlreadyInStep;
  };
  // Adds one field, or every field of the entity when `field` is none. A field of a table
  // that the step has already (same table, same column) is not added again: a second
  // copy would make one column of the statement answer for two headers, and the
  // second's empty total would replace the first's.
  TFieldsAdded AddToStep(TMxEntity* entity, TMxField* field);
  // Why `field` may not be shown under `name`, translated; empty when it may. A name of
  // spaces only is no name, and two columns of a step never share a name (compared
  // without regard to case, as the engines compare them): the statement's two columns
  // would be read under one name.
  std::string ColumnNameProblem(const TMxQueryField& field, std::string_view name) const;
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
  // Puts the all-fields list back in entity order, fields in their entity's order, as a
  // file read gives it; the designer calls it after moving fields or entities, so that
  // the statement's columns follow what the user sees.
  void OrderAllFieldsByEntities();

  // Rebuilds the all-fields list from the entities just read.
  void ReadItems(TMxReader& reader) override;

  // --- SQL generation (the working state below is rebuilt by every Prepare) ---

  // Binds the result tables, then CollectFields, LinkTables and BuildSQL. Nothing
  // happens while the step is being destroyed.
  void Prepare();
  // The fields and tables the statement needs, and the entity criteria chosen.
  void CollectFields();
  // The links joining the tables, adding the tables between them.
  void LinkTables();
  // Builds the statement model (query/MxSqlStatement.h) and prints it into SQL.
  void BuildSQL();
  // The dialect of the description named `datasourceName` (STANDARD when empty or
  // unknown); EMxInternal "Default driver not found : %s" without a STANDARD one.
  void SetSyntax(const std::string& datasourceName);
  // Appends to the tables those that the field items of a filter, a criterion or a
  // formula name.
  void AddItemTables(const TMxFormulaList& items);
  // Translates a field's filter (field given) or a criterion (field none) into a
  // condition of the statement; empty without items.
  TSqlCondition BuildFilterSQL(const TMxQueryField* field, const TMxFormulaList& items);
  // Translates a calculated field's formula into its Formula (kept when the formula has
  // no item).
  void BuildFormulaSQL(TMxQueryField& field);
  // The column a field item names, its table joining the step's tables; EMxInternal
  // when the model copy has no such field.
  std::string FieldReference(const TMxFormula& item);
  // A copy of the field in the query fields; its query table joins the tables.
  TMxQueryField* AddQueryField(const TMxQueryField& field, bool checked);
  // Gives every table standing for an earlier step's result (negative Id) that step's
  // result name and database.
  void BindResultTables();
  // Adds to the model copy a table standing for the result of the `stepNumber`-th step
  // (counted from 1, before this one), with one field per result column of that step,
  // in an entity named after that step, offered by the current set. Answers the table
  // (the existing one when it was added before). Later steps' copies inherit it; a new
  // copy (Rebind) gets again the result tables its fields use.
  TMxTable* AddResultTable(int stepNumber);
  // The columns the step's result has: each selected field's display name, type and the
  // decimals it shows (0 when none is known).
  struct TResultColumn {
    std::string Name;
    char Type;
    int Decimals;
  };
  std::vector<TResultColumn> ResultColumns() const;
  // The decimals the result column of `field` shows: none for a count, else those its
  // table's field declares in the step's model copy (for a table standing for an earlier
  // step's result, those that step showed, none included); -1 when the model declares
  // none (a calculated field, a column without decimals): the engine's description of
  // the column then stands.
  int ResultDecimals(const TMxQueryField& field) const;

  // The statement; empty when the step has no column.
  TConcatStringList SQL;
  const TSQLSyntaxProperties& Syntax() const { return syntax_; }
  // Owning copies of the fields the statement reads, in statement order.
  TMxQueryFieldList& QueryFields() const { return *queryFields_; }
  // The tables the statement reads, in order of first use (not owning).
  TMxTableList& Tables() const { return *tables_; }
  // The field pairs of the links used, each once.
  const std::vector<TMxFLink*>& FieldLinks() const { return fieldLinks_; }
  // One text per group of tables that no field link joins to the group of the first
  // table: the statement combines every row of one with every row of the other. Each
  // names the first table of both groups by the step's entity showing it (else the
  // table's display name); empty when the tables are joined whole.
  const std::vector<std::string>& LinkWarnings() const { return linkWarnings_; }
  // The database entries of the tables, one per table found in the model copy.
  const std::vector<TMxDatabaseItem*>& Databases() const { return databases_; }
  const std::vector<TMxEntityCriteria*>& EntityCriteria() const { return entityCriteria_; }
  const std::string& DatabaseName() const { return databaseName_; }
  bool SingleDatabase() const { return singleDatabase_; }
  TConcatStringList StepCriteriaSQL;

  // --- runs ---

  // The name of the step's view or result table file (empty when it keeps none); the
  // view name needs the prefixes set by SQL generation.
  std::string ResultName();
  // Logs in to the databases, runs the statement, keeps the answer and sends it to the
  // destinations as the query's options say.
  void Execute();
  // Releases the answer and drops the step's view.
  void CloseResult();
  // Whether the dialect and the logged-in user allow the step to keep its result as a
  // view.
  bool CanCreateView() const;
  // The rows of the last run, or none.
  TIMxDataset* Answer() const { return answer_; }
  // Progress texts of runs; the sender is none.
  std::function<void(TMxItem* sender, const std::string& text)> OnProgress;

  // --- stored ---
  bool DistinctSelect = false;
  std::unique_ptr<TMxQueryEntityList> Entities;
  std::unique_ptr<TQueryDestinationList> Destinations;
  std::unique_ptr<TMxSqlJoinList> SQLJoins;
  std::unique_ptr<TMxReportRecord> QuickReport;  // none for a step that has no layout
  std::unique_ptr<TMxFormulaList> StepCriteria;

 private:
  // False when the step has the field already (nothing added).
  bool AddOneField(TMxEntity* entity, TMxField& field);
  void SetModelCopy(std::unique_ptr<TMxDataModel> copy);
  // The databases of the tables, whether they are one, and the dialect of that one
  // (else STANDARD).
  void ChooseDialect();
  bool Displaying() const;
  std::vector<std::string> ParamValues(const TMxFormula& item, const TMxParam*& param) const;
  std::string RenderFormulaItem(const TMxFormulaList& items, int& index, char typeLetter);
  void Progress(const std::string& text);
  void ReleaseAnswer();
  // The first earlier step whose result the statement reads and which has no answer
  // (refused, or not run itself); none when every such step answered.
  TMxQueryStep* SourceWithoutAnswer() const;
  static TMxTable* AddResultTableTo(TMxDataModel& model, const TMxQueryStep& source,
                                    int stepNumber);
  friend class TMxQuery;

  std::unique_ptr<TMxQueryFieldList> queryFields_;
  std::unique_ptr<TMxTableList> tables_;
  std::vector<TMxFLink*> fieldLinks_;
  std::vector<std::string> linkWarnings_;
  std::vector<TMxDatabaseItem*> databases_;
  std::vector<TMxEntityCriteria*> entityCriteria_;
  std::string databaseName_;
  bool singleDatabase_ = false;
  TSQLSyntaxProperties syntax_;
  std::vector<int> columnDecimals_;  // ResultDecimals of each column of the statement
  std::string columnTypes_;          // the type letter of each column of the statement
  TIMxDataset* answer_ = nullptr;
  TIMxDriver* answerDriver_ = nullptr;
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
  // The dialect descriptions the steps take their syntax from: the program's, unless the
  // query was given a list of its own (the configuration window previews a description
  // being edited this way without touching the program's). Not owned.
  TDbEngDatasourceList& Datasources() const;
  void SetDatasources(TDbEngDatasourceList* list) { datasources_ = list; }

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

  // --- SQL generation and runs ---

  // Prepare for display (parameters by name) or for a run (the values answered).
  void GenerateSQL(bool forDisplay) {
    Prepare(forDisplay ? TBuildMode::ForDisplay : TBuildMode::ForRun);
  }
  // Builds the statement of every step in the build mode; EMxAbort "Query is empty"
  // without steps. Raises OnSQLBuilt.
  void Prepare(TBuildMode mode);
  // Asks for the parameter values through the prompt dialog; false when cancelled.
  bool PromptParams();
  // A step of the last run that reported an error, with that error's text (a step may
  // have several).
  struct TRunFailure {
    std::string Step;
    std::string Error;
  };
  // What went wrong in the last run's steps (their statements, logins and destinations),
  // in order; empty after a run without error.
  const std::vector<TRunFailure>& RunFailures() const { return runFailures_; }
  // True: the errors of a run are not shown as they come but only kept in RunFailures,
  // for the caller to show once at the end (the designer window). False by default.
  bool HoldRunErrors = false;
  // Checks every step, builds for a run, tells of the steps whose tables stay apart
  // (WarnOfUnlinkedTables), closes the previous results (last step first) and executes
  // every step in order.
  void RunSteps();
  // PromptParams, then RunSteps; EMxAbort "Abandon par l'utilisateur" when cancelled.
  void Run();
  // Loads a query file into a new query and runs it non-interactively; the query is
  // destroyed whatever happens. A login, when given, is handed to its data model.
  static void RunFile(const std::string& fileName, const std::string& userName = {},
                      const std::string& password = {});
  // The first half of RunFile: a new query loaded from the file with that login, not
  // interactive, its progress on standard error.
  static std::unique_ptr<TMxQuery> LoadForRun(const std::string& fileName,
                                              const std::string& userName,
                                              const std::string& password);
  // Progress texts of the steps that have no OnProgress of their own (a batch run
  // prints them on standard error).
  std::function<void(TMxItem* sender, const std::string& text)> OnProgress;
  // Prints a step's laid-out report on its answer, after its destinations, when the run
  // sends reports (not interactive, or OptionsPrintAuto). The batch run sets it; empty:
  // no report is printed.
  std::function<void(TMxQueryStep& step, TIMxDataset& answer)> OnPrintReport;

  // --- not stored ---
  TMxQueryStep* CurrentStep = nullptr;
  bool Interactive = false;
  // A run shows each step's link warnings through Messages() (a batch run and the
  // automation servers on standard error). The designer turns it off for its runs: its
  // step editor shows them as soon as the statement is built.
  bool WarnOfUnlinkedTables = true;
  TBuildMode BuildMode = TBuildMode::Idle;  // back to Idle when the build ends
  std::function<void(TMxQuery* sender)> OnSQLBuilt;

 private:
  int domId_ = 0;
  TMxDataModel* model_ = nullptr;
  std::unique_ptr<TMxDataModel> ownModel_;
  TDbEngDatasourceList* datasources_ = nullptr;
  std::string loginUser_, loginPassword_;
  std::vector<TRunFailure> runFailures_;
};

// The title that makes a query save without the destinations of its first step.
inline constexpr const char* kDefaultQueryName = "Default Sorbelin Query";

// --- finding moved files ---

// A file a query names that is not where it was (its data model): the file of the same
// name in the query's directory, the exact name first, else in any case (names written
// on a platform that ignores case). True with `path` changed. Loading a query looks
// there before the services' relocation question is asked.
bool FindBesideQuery(const std::string& queryDirectory, std::string& path);

// The destination classes, the query classes and the report record's component class.
void RegisterQueryClasses();

}  // namespace sorbelin
