// SQL generation of a query step: the fields and tables a step needs, the links that
// join them and the statement written in the dialect of the database they live in.

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "framework/MxExceptions.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"
#include "query/MxSqlCondition.h"
#include "query/MxSqlStatement.h"
#include "query/MxSqlText.h"

namespace sorbelin {

namespace {

// The table links of a model, indexed once per linking so that pairing thirty tables of
// a model with thousands of links does not rescan the links for every pair. Root paths
// and the masters above a table are computed once per table and kept with a position
// index, so that finding the common master of a pair costs the distance to it, not the
// size of the model. Every master of each table is indexed only when a step needs it.
class TLinkIndex {
 public:
  explicit TLinkIndex(const TMxDataModel& model) : model_(model) {
    for (TMxTable* table : *model.Tables) tables_.emplace(table->Id(), table);
    for (TMxLink* link : *model.TLinks) {
      if (!IsTableLink(*link)) continue;
      byPair_.emplace(Key(link->Master, link->Detail), link);  // the first one stays
      firstMaster_.emplace(link->Detail, link->Master);        // likewise
      named_.insert(link->Master);
      named_.insert(link->Detail);
    }
  }

  TMxLink* Find(int master, int detail) const {
    auto found = byPair_.find(Key(master, detail));
    return found == byPair_.end() ? nullptr : found->second;
  }
  TMxTable* Table(int id) const {
    auto found = tables_.find(id);
    return found == tables_.end() ? nullptr : found->second;
  }
  bool Named(int tableId) const { return named_.count(tableId) != 0; }

  // The path from A to B through their nearest common master along each table's first
  // master (root paths); empty without one.
  std::vector<int> Connection(int a, int b) {
    const TRootPath& ra = RootPath(a);
    const TRootPath& rb = RootPath(b);
    for (size_t k = 0; k < ra.Tables.size(); ++k) {
      auto found = rb.Position.find(ra.Tables[k]);
      if (found == rb.Position.end()) continue;
      size_t d = found->second;
      if (k + d > kLongestPath) return {};
      std::vector<int> path(ra.Tables.begin(), ra.Tables.begin() + static_cast<long>(k) + 1);
      for (size_t i = d; i-- > 0;) path.push_back(rb.Tables[i]);
      return path;
    }
    return {};
  }

  // The path from A to B through the common master C (A or B itself possibly) that is
  // the fewest links away, going up every link a table has as detail, not only its
  // first: the number of links from A up to C plus from B up to C is the smallest. On a
  // tie, C is the one met first going up from A, masters taken in the model's link
  // order. Empty without a common master.
  std::vector<int> ConnectionOverEveryLink(int a, int b) {
    const TMasters& aboveA = MastersAbove(a);
    const TMasters& aboveB = MastersAbove(b);
    std::optional<int> common;
    size_t best = kLongestPath + 1;
    for (int candidate : aboveA.Tables) {  // nearest to A first
      const size_t distance = aboveA.Places.at(candidate).Distance;
      if (distance >= best) break;
      auto found = aboveB.Places.find(candidate);
      if (found == aboveB.Places.end() || distance + found->second.Distance >= best) continue;
      best = distance + found->second.Distance;
      common = candidate;
    }
    if (!common) return {};
    // A up to C, then C down to B
    std::vector<int> path;
    for (int table = *common; table != a; table = aboveA.Places.at(table).Below)
      path.push_back(table);
    path.push_back(a);
    std::reverse(path.begin(), path.end());
    for (int table = *common; table != b;) {
      table = aboveB.Places.at(table).Below;
      path.push_back(table);
    }
    return path;
  }

 private:
  // Beyond this many links, a connection is not what the model's author meant.
  static constexpr size_t kLongestPath = 1000;

  struct TRootPath {
    std::vector<int> Tables;
    std::unordered_map<int, size_t> Position;
  };

  // The masters above a table over every link, nearest first: breadth first, each
  // table's masters in the model's link order, each table once (links forming a cycle
  // cannot loop).
  struct TMasters {
    struct TPlace {
      size_t Distance = 0;  // links from the table up to this one
      int Below = 0;        // the table it was reached from, one link nearer
    };
    std::vector<int> Tables;
    std::unordered_map<int, TPlace> Places;
  };

  // The table, then the master of its first link as detail, and so on; a table met
  // again ends the path, so that links forming a cycle cannot loop.
  const TRootPath& RootPath(int tableId) {
    auto [entry, added] = rootPaths_.try_emplace(tableId);
    TRootPath& path = entry->second;
    if (!added) return path;
    path.Tables.push_back(tableId);
    path.Position.emplace(tableId, 0);
    for (;;) {
      auto found = firstMaster_.find(path.Tables.back());
      if (found == firstMaster_.end()) break;
      int master = found->second;
      if (!path.Position.emplace(master, path.Tables.size()).second) break;
      path.Tables.push_back(master);
    }
    return path;
  }

  const TMasters& MastersAbove(int tableId) {
    if (!mastersIndexed_) {
      for (TMxLink* link : *model_.TLinks)
        if (IsTableLink(*link)) mastersOf_[link->Detail].push_back(link->Master);
      mastersIndexed_ = true;
    }
    auto [entry, added] = masters_.try_emplace(tableId);
    TMasters& masters = entry->second;
    if (!added) return masters;
    masters.Tables.push_back(tableId);
    masters.Places.emplace(tableId, TMasters::TPlace{0, tableId});
    for (size_t next = 0; next < masters.Tables.size(); ++next) {
      const int table = masters.Tables[next];
      const size_t distance = masters.Places.at(table).Distance;
      if (distance == kLongestPath) break;
      auto found = mastersOf_.find(table);
      if (found == mastersOf_.end()) continue;
      for (int master : found->second)
        if (masters.Places.emplace(master, TMasters::TPlace{distance + 1, table}).second)
          masters.Tables.push_back(master);
    }
    return masters;
  }

  static bool IsTableLink(const TMxLink& link) {
    return link.MasterName.empty() && link.DetailName.empty();
  }
  static long long Key(int master, int detail) {
    return (static_cast<long long>(master) << 32) ^ static_cast<unsigned int>(detail);
  }
  const TMxDataModel& model_;
  std::unordered_map<int, TMxTable*> tables_;
  std::unordered_map<long long, TMxLink*> byPair_;
  std::unordered_map<int, int> firstMaster_;
  std::unordered_map<int, std::vector<int>> mastersOf_;  // every master, in link order
  bool mastersIndexed_ = false;
  std::unordered_set<int> named_;
  std::unordered_map<int, TRootPath> rootPaths_;
  std::unordered_map<int, TMasters> masters_;
};

// The tables of a step that the field links used join, directly or through other
// tables: the groups of a union-find over table Ids, a table alone being its own group.
class TTableGroups {
 public:
  int Root(int table) {
    auto found = parent_.find(table);
    if (found == parent_.end()) return table;
    int root = Root(found->second);
    found->second = root;
    return root;
  }
  bool Same(int first, int second) { return Root(first) == Root(second); }
  void Join(int first, int second) {
    int a = Root(first), b = Root(second);
    if (a != b) parent_[b] = a;
  }

 private:
  std::unordered_map<int, int> parent_;
};

// The name under which the user sees a table in the step: the first entity of the step
// holding one of its fields ("Autres champs" gathers fields of any table and names
// none), else the table's display name.
std::string EntityNameOf(const TMxQueryStep& step, const TMxTable& table) {
  for (TMxQueryEntity* entity : *step.Entities) {
    if (entity->Id() == -1) continue;
    for (TMxQueryField* field : *entity)
      if (!field->Calculated && field->QueryTableId() == table.Id()) return entity->Name();
  }
  return table.FullName.empty() ? table.GetName() : table.FullName;
}

// Builds the statement model of a step whose fields are collected, whose tables are
// linked and whose dialect is chosen. Each filter and criterion keeps the lines of its
// condition in its own working list as well (the field's, the criteria's SQLCriteria).
class TStatementBuilder {
 public:
  explicit TStatementBuilder(TMxQueryStep& step) : step_(step), syntax_(step.Syntax()) {}

  // The order matters: a table first named by a criterion translated after the FROM
  // list is not read by the statement (CollectFields adds the tables criteria name).
  TSqlStatement Build() {
    statement_.Distinct = step_.DistinctSelect;
    AddColumns();
    // without any column the step has no statement
    if (statement_.Columns.empty()) return std::move(statement_);
    if (step_.Destinations->GenerateView) statement_.ViewName = step_.ResultName();
    AddEntityCriteria();
    AddFrom();
    AddLinkConditions();
    AddStepAndSetCriteria();
    if (grouped_) AddGroupBy();
    AddOrderBy();
    AddRowLimit();
    return std::move(statement_);
  }

  // The field of each column of the statement built, in column order.
  const std::vector<const TMxQueryField*>& ColumnFields() const { return columnFields_; }

 private:
  // --- columns, with the filters of their fields ---

  void AddColumns() {
    TMxTableList& tables = step_.Tables();
    TMxTable* firstTable = tables.Count() ? tables.Items(0) : &step_.DataModel()->CalcTable();
    for (TMxQueryField* field : step_.QueryFields()) {
      std::string expression;
      if (field->Calculated) {
        field->SetTable(firstTable);
        field->SetQueryTable(firstTable);
        step_.BuildFormulaSQL(*field);
        if (!field->Formula.empty()) expression = SelectExpr(syntax_, *field);
      } else {
        const bool total = !field->Total().empty();
        AddCondition(total ? statement_.Having : statement_.Where,
                     step_.BuildFilterSQL(field, *field->FormulaList), field->SQLCriteria);
        if (field->Checked()) expression = SelectExpr(syntax_, *field);
        if (total) grouped_ = true;
      }
      // a calculated field with an empty formula has no column
      if (expression.empty()) continue;
      statement_.Columns.push_back({std::move(expression), AsName(syntax_, *field)});
      position_.emplace(field, static_cast<int>(statement_.Columns.size()));
      columnFields_.push_back(field);
    }
  }

  // --- conditions ---

  static void AddCondition(std::vector<TSqlCondition>& part, TSqlCondition condition,
                           TConcatStringList& lines) {
    condition.WriteLines(lines);
    if (!condition.Empty()) part.push_back(std::move(condition));
  }

  void AddEntityCriteria() {
    for (TMxEntityCriteria* criteria : step_.EntityCriteria())
      AddCondition(statement_.Where, step_.BuildFilterSQL(nullptr, *criteria->Criteria),
                   criteria->SQLCriteria);
  }

  void AddStepAndSetCriteria() {
    AddCondition(statement_.Where, step_.BuildFilterSQL(nullptr, *step_.StepCriteria),
                 step_.StepCriteriaSQL);
    if (TMxDomain* set = step_.DataModel()->CurrentSet())
      AddCondition(statement_.Where, step_.BuildFilterSQL(nullptr, *set->Criteria),
                   set->SQLCriteria);
  }

  // The inner links, then the second outer links to a detail joined already.
  void AddLinkConditions() {
    for (const TMxFLink* pair : step_.FieldLinks())
      if (!IsOuter(*pair)) statement_.LinkConditions.push_back(ColumnPair(*pair));
    for (const TMxFLink* pair : lateConditions_)
      statement_.LinkConditions.push_back(ColumnPair(*pair));
  }

  // --- FROM, with the outer joins under their master ---

  void AddFrom() {
    std::unordered_set<int> outerDetails;
    for (const TMxFLink* pair : step_.FieldLinks())
      if (IsOuter(*pair)) outerDetails.insert(pair->TablesLink->Detail);
    for (TMxTable* table : step_.Tables()) tablesById_.emplace(table->Id(), table);
    for (TMxTable* table : step_.Tables())
      if (!outerDetails.count(table->Id())) AddFromEntry(*table);
    // an outer-joined detail whose master is in no FROM entry still needs its entry
    for (TMxTable* table : step_.Tables())
      if (outerDetails.count(table->Id()) && joined_.insert(table->Id()).second)
        AddFromEntry(*table);
  }

  void AddFromEntry(const TMxTable& table) {
    TSqlFromEntry entry{TableName(table), TableAlias(table), {}};
    entry.Joins = OuterJoinsUnder(table);
    statement_.From.push_back(std::move(entry));
  }

  // A detail joined by an outer join already is not joined again (that would be a cross
  // join); a second outer link to it becomes a plain condition.
  std::vector<TSqlOuterJoin> OuterJoinsUnder(const TMxTable& master) {
    const std::vector<TMxFLink*>& pairs = step_.FieldLinks();
    std::vector<int> details;  // each once, in link order
    for (const TMxFLink* pair : pairs)
      if (IsOuter(*pair) && pair->TablesLink->Master == master.Id() &&
          std::find(details.begin(), details.end(), pair->TablesLink->Detail) == details.end())
        details.push_back(pair->TablesLink->Detail);
    std::vector<TSqlOuterJoin> joins;
    for (int detailId : details) {
      auto found = tablesById_.find(detailId);
      if (found == tablesById_.end()) continue;
      const TMxTable& detail = *found->second;
      auto ofThisLink = [&](const TMxFLink* pair) {
        return pair->TablesLink->Master == master.Id() && pair->TablesLink->Detail == detailId;
      };
      if (!joined_.insert(detailId).second) {
        for (const TMxFLink* pair : pairs)
          if (ofThisLink(pair)) lateConditions_.push_back(pair);
        continue;
      }
      TSqlOuterJoin join;
      join.Kind = JoinKind(*step_.SQLJoins->FindJoin(master.Id(), detailId));
      join.Table = TableName(detail);
      join.Alias = TableAlias(detail);
      // every field pair of the link is part of the one join
      for (const TMxFLink* pair : pairs)
        if (ofThisLink(pair)) join.On.push_back(ColumnPair(*pair));
      join.Joins = OuterJoinsUnder(detail);
      joins.push_back(std::move(join));
    }
    return joins;
  }

  static TSqlJoinKind JoinKind(const TMxSqlJoin& join) {
    if (join.LeftValue && join.RightValue) return TSqlJoinKind::FullOuter;
    return join.LeftValue ? TSqlJoinKind::LeftOuter : TSqlJoinKind::RightOuter;
  }

  bool IsOuter(const TMxFLink& pair) const {
    return !step_.SQLJoins->IsInner(pair.TablesLink->Master, pair.TablesLink->Detail);
  }

  std::string TableName(const TMxTable& table) const {
    return QuoteTable(syntax_, step_.SingleDatabase() ? table.GetName() : TableRef(table));
  }

  TSqlColumnPair ColumnPair(const TMxFLink& pair) const {
    return {TableAlias(pair.TablesLink->Master) + "." +
                QuoteField(syntax_, pair.FieldsLink->MasterName),
            TableAlias(pair.TablesLink->Detail) + "." +
                QuoteField(syntax_, pair.FieldsLink->DetailName)};
  }

  // --- GROUP BY, ORDER BY, row limit ---

  // Calculated fields are grouped on their column's number, not on their expression.
  void AddGroupBy() {
    for (TMxQueryField* field : step_.QueryFields()) {
      if (!field->Total().empty() || !field->Checked() || field->IsLargeType()) continue;
      if (!field->Calculated) {
        statement_.GroupBy.push_back(SelectExpr(syntax_, *field));
      } else if (auto found = position_.find(field); found != position_.end()) {
        statement_.GroupBy.push_back(std::to_string(found->second));
      }
    }
  }

  void AddOrderBy() {
    std::unique_ptr<TMxQueryFieldList> sorted = step_.QueryFields().SortedFields();
    for (TMxQueryField* field : *sorted) {
      std::string item;
      if (field->Calculated || !field->Total().empty()) {
        auto found = position_.find(field);
        if (found == position_.end()) continue;  // no column to sort on
        item = std::to_string(found->second);
      } else {
        item = SelectExpr(syntax_, *field);
      }
      if (field->SortOrder == sfDescending) item += " DESC";
      statement_.OrderBy.push_back(std::move(item));
    }
  }

  void AddRowLimit() {
    if (!syntax_.SQLCapabilities.Contains(scLimitRows)) return;
    try {
      statement_.RowLimit = Format(syntax_.SQLLimitRowsSyntax, syntax_.SQLLimitRowCount);
    } catch (const std::exception&) {
      // a limit the dialect cannot format is left out
    }
  }

  TMxQueryStep& step_;
  const TSQLSyntaxProperties& syntax_;
  TSqlStatement statement_;
  bool grouped_ = false;                                    // a field has a total
  std::unordered_map<const TMxQueryField*, int> position_;  // column number, from 1
  std::vector<const TMxQueryField*> columnFields_;          // the field of each column
  std::unordered_map<int, TMxTable*> tablesById_;
  std::unordered_set<int> joined_;  // details of an outer join written already
  std::vector<const TMxFLink*> lateConditions_;
};

}  // namespace

// ================================================================ working state

TMxQueryField* TMxQueryStep::AddQueryField(const TMxQueryField& field, bool checked) {
  auto* copy = static_cast<TMxQueryField*>(field.Duplicate(queryFields_.get()));
  copy->SetChecked(checked);
  if (!copy->Calculated) tables_->AddIfAbsentById(copy->QueryTable());
  return copy;
}

std::string TMxQueryStep::FieldReference(const TMxFormula& item) {
  TMxTable* table =
      item.FieldTblId == 0 ? &model_->CalcTable() : model_->Tables->FindById(item.FieldTblId);
  TMxItem* found = table ? table->Fields->TMxList::FindByName(item.FieldName) : nullptr;
  auto* field = dynamic_cast<TMxField*>(found);
  if (!field)
    throw EMxInternal(
        Format("Field not found in domain :\rFieldTblId = %d\rFieldName = %s\rFieldStepId = %d",
               item.FieldTblId, item.FieldName, Id()));
  // the calculation table is no table of the database
  if (item.FieldTblId != 0) tables_->AddIfAbsentById(table);
  return SourceRef(*field, syntax_);
}

void TMxQueryStep::SetSyntax(const std::string& datasourceName) {
  TMxQuery* query = Query();
  TDbEngDatasourceList& list = query ? query->Datasources() : DbEngDatasources();
  TDbEngDatasource* datasource = list.FindDatasource(datasourceName);
  if (!datasource) datasource = list.FindDatasource("STANDARD");
  if (!datasource) throw EMxInternal(TranslateFormat("Default driver not found : %s", "STANDARD"));
  SyntaxFromDatasource(*datasource, syntax_);
}

bool TMxQueryStep::Displaying() const {
  TMxQuery* query = Query();
  return !query || query->BuildMode != TBuildMode::ForRun;
}

std::vector<std::string> TMxQueryStep::ParamValues(const TMxFormula& item,
                                                   const TMxParam*& param) const {
  param = FindParam(item.DomId != 0, item.VarId);
  if (Displaying()) return {param ? param->GetName() : Translate("Paramètre inexistant")};
  if (!param) throw EMxAbort(Translate("[Paramètre inexistant]"));
  std::vector<std::string> values;
  if (TMxQuery* query = Query())
    if (TMxParamControl* control = query->ParamControls->FindControlFor(param->GetName()))
      for (int i = 0; i < control->Answers.Count(); ++i) values.push_back(control->Answers[i]);
  return values;
}

// ================================================================ the three stages

void TMxQueryStep::Prepare() {
  if (IsDestroying()) return;
  BindResultTables();
  CollectFields();
  LinkTables();
  BuildSQL();
}

void TMxQueryStep::CollectFields() {
  queryFields_->Clear();
  tables_->Clear();
  entityCriteria_.clear();
  for (TMxQueryEntity* entity : *Entities)
    if (entity->Criteria()) entityCriteria_.push_back(entity->Criteria());

  for (TMxQueryField* field : *allFields_) {
    if (field->Calculated && !field->Checked()) continue;
    TMxQueryField* query =
        queryFields_->FindByTable(field->TableId(), field->GetName(), field->SourceStepId);
    if (field->Calculated) AddItemTables(*field->FormulaList);
    if (!query) {
      if (!field->Calculated) {
        field->SQLCriteria.Clear();  // its copy gets the lines of this build
        AddItemTables(*field->FormulaList);
      }
      query = AddQueryField(*field, field->Checked());
    }
    if (field->Checked()) {
      query->SourceName = field->SourceName;
      query->BaseName = field->BaseName;
      query->StepId = field->StepId;
      query->SetFullName(field->FullName());
      query->SetChecked(true);
      query->SetTotal(field->Total());
      if (!field->Calculated) tables_->AddIfAbsentById(query->QueryTable());
    }
  }
  for (TMxEntityCriteria* criteria : entityCriteria_) {
    criteria->SQLCriteria.Clear();
    AddItemTables(*criteria->Criteria);
  }
  // The tables named only by the step's or the set's criterion take part in the joins
  // and the FROM list; read after the FROM list, they would name tables it lacks.
  StepCriteriaSQL.Clear();
  AddItemTables(*StepCriteria);
  if (TMxDomain* set = model_->CurrentSet()) {
    set->SQLCriteria.Clear();
    AddItemTables(*set->Criteria);
  }
}

void TMxQueryStep::LinkTables() {
  fieldLinks_.clear();
  linkWarnings_.clear();
  if (tables_->Count() < 2) return;
  TLinkIndex index(*model_);
  TTableGroups groups;
  std::unordered_set<const TMxFLink*> linked;
  // Joins the tables of a path two by two: the field pairs of the link between them, the
  // tables those pairs name, and the outer-join choice the link offers.
  auto joinPath = [&](const std::vector<int>& path) {
    for (size_t p = 0; p + 1 < path.size(); ++p) {
      TMxLink* link = index.Find(path[p], path[p + 1]);
      if (!link) link = index.Find(path[p + 1], path[p]);
      if (!link) {
        TMxTable* first = index.Table(path[p]);
        TMxTable* second = index.Table(path[p + 1]);
        throw EMxBadDatamodel(TranslateFormat(
            "Can not link %s and %s", first ? first->GetName() : std::to_string(path[p]),
            second ? second->GetName() : std::to_string(path[p + 1])));
      }
      for (TMxFLink* pair : *link->FLinks) {
        if (linked.insert(pair).second) fieldLinks_.push_back(pair);
        tables_->AddIfAbsentById(index.Table(pair->TablesLink->Master));
        tables_->AddIfAbsentById(index.Table(pair->TablesLink->Detail));
        groups.Join(pair->TablesLink->Master, pair->TablesLink->Detail);
      }
      if ((link->LeftOuter || link->RightOuter) &&
          !SQLJoins->FindJoin(link->Master, link->Detail)) {
        auto* join = new TMxSqlJoin(SQLJoins.get());
        join->Master = link->Master;
        join->Detail = link->Detail;
        join->LeftOuter = link->LeftOuter;
        join->RightOuter = link->RightOuter;
        join->LeftValue = link->LeftOuter && link->LeftDefault;
        join->RightValue = link->RightOuter && link->RightDefault;
        join->LeftCaption = link->LeftCaption;
        join->RightCaption = link->RightCaption;
        SQLJoins->NotifyAdd(join);
      }
    }
  };

  // --- every pair: a direct link, else the common master of the root paths ---
  const int startCount = tables_->Count();
  for (int i = 0; i < startCount; ++i) {
    const int roundCount = tables_->Count();
    for (int j = i + 1; j < roundCount; ++j) {
      int a = tables_->Items(i)->Id(), b = tables_->Items(j)->Id();
      if (index.Find(a, b))
        joinPath({a, b});
      else if (index.Find(b, a))
        joinPath({b, a});
      else if (index.Named(a) && index.Named(b))
        joinPath(index.Connection(a, b));
    }
  }

  // --- tables still apart: the nearest common master over every link ---
  // Root paths follow each table's first master only, so a table whose other master
  // leads to the rest (a line with its order first and its product second) would be
  // combined with every row of the others. A pair joined through other tables of the
  // step is not joined again, so that a statement the pairing joins whole stays as it is.
  const int joinedCount = tables_->Count();
  for (int i = 0; i < joinedCount; ++i)
    for (int j = i + 1; j < joinedCount; ++j) {
      int a = tables_->Items(i)->Id(), b = tables_->Items(j)->Id();
      if (!groups.Same(a, b)) joinPath(index.ConnectionOverEveryLink(a, b));
    }

  // --- what stays apart is a cross join: the step says so ---
  std::vector<TMxTable*> firstOfGroup;
  std::unordered_set<int> groupsSeen;
  for (TMxTable* table : *tables_)
    if (groupsSeen.insert(groups.Root(table->Id())).second) firstOfGroup.push_back(table);
  for (size_t k = 1; k < firstOfGroup.size(); ++k)
    linkWarnings_.push_back(TranslateFormat(
        "Les entités %s et %s ne sont liées par aucun lien : chaque ligne de l'une est "
        "combinée avec chaque ligne de l'autre.",
        EntityNameOf(*this, *firstOfGroup[0]), EntityNameOf(*this, *firstOfGroup[k])));
}

void TMxQueryStep::BuildSQL() {
  SQL.Clear();
  columnDecimals_.clear();
  columnTypes_.clear();
  if (queryFields_->Count() == 0) return;
  ChooseDialect();
  TStatementBuilder builder(*this);
  PrintStatement(builder.Build(), SQL);
  for (const TMxQueryField* field : builder.ColumnFields()) {
    columnDecimals_.push_back(ResultDecimals(*field));
    columnTypes_.push_back(field->FieldType);
  }
}

void TMxQueryStep::ChooseDialect() {
  databases_.clear();
  for (TMxTable* table : *tables_)
    if (TMxDatabaseItem* entry = model_->Databases->FindDatabase(table->Database))
      databases_.push_back(entry);
  auto key = [](const TMxTable* table) { return UpperCaseAscii(DatabaseKey(table->Database)); };
  if (tables_->Count() == 0) {
    singleDatabase_ = false;
    databaseName_.clear();
  } else {
    databaseName_ = DatabaseKey(tables_->Items(0)->Database);  // a directory keeps its case
    singleDatabase_ = true;
    for (TMxTable* table : *tables_)
      singleDatabase_ = singleDatabase_ && key(table) == key(tables_->Items(0));
  }
  TMxDatabaseItem* database =
      singleDatabase_ ? model_->Databases->FindDatabase(databaseName_) : nullptr;
  SetSyntax(database ? database->DriverName : "STANDARD");
}

// ================================================================ filters and formulas

void TMxQueryStep::AddItemTables(const TMxFormulaList& items) {
  for (TMxFormula* item : items)
    if (item->FunctionName.empty() && item->Operator == foField) FieldReference(*item);
}

TSqlCondition TMxQueryStep::BuildFilterSQL(const TMxQueryField* field,
                                           const TMxFormulaList& items) {
  TConditionWriter writer(syntax_,
                          field ? std::optional(SelectExpr(syntax_, *field)) : std::nullopt);
  for (const TMxFormula* item : items) {
    switch (item->Operator) {
      case foConst:
        writer.Constant(item->FieldName, item->LongTypeId);
        break;
      case foVar: {
        const TMxParam* param = nullptr;
        std::vector<std::string> values = ParamValues(*item, param);
        if (Displaying()) {
          writer.ParameterNames(values);
        } else {
          char type = item->LongTypeId ? item->LongTypeId : (param ? ParamTypeLetter(*param) : 'A');
          writer.ParameterValues(values, type);
        }
        break;
      }
      case foSysVar:
        writer.SystemVariable(item->FieldName);
        break;
      case foField:
        writer.Field(FieldReference(*item));
        break;
      default:
        writer.Operator(item->Operator);
        break;
    }
  }
  return writer.Finish();
}

void TMxQueryStep::BuildFormulaSQL(TMxQueryField& field) {
  const TMxFormulaList& items = *field.FormulaList;
  char typeLetter = items.Count() ? items.Items(0)->LongTypeId : 'A';
  std::string text;
  for (int index = 0; index < items.Count();) text += RenderFormulaItem(items, index, typeLetter);
  if (!text.empty()) field.Formula = "(" + text + ")";
}

std::string TMxQueryStep::RenderFormulaItem(const TMxFormulaList& items, int& index,
                                            char typeLetter) {
  const TMxFormula& item = *items.Items(index++);
  if (!item.FunctionName.empty()) {
    const TMxSQLFunction* function = SQLFunctions().FindByName(item.FunctionName);
    if (!function) return {};
    std::string text = function->SQLCode;
    if (function->Params->Count() > 0) {
      text += "(";
      for (TMxSQLFunctionParam* param : *function->Params) {
        if (param->Static)
          text += param->SQLCode + " ";
        else if (index < items.Count())
          text += RenderFormulaItem(items, index, typeLetter);
      }
      text += ")";
    }
    return text + " ";
  }
  std::string text;
  switch (item.Operator) {
    case foConst:
      text = SqlLiteral(syntax_, item.FieldName, item.LongTypeId);
      break;
    case foVar: {
      const TMxParam* param = nullptr;
      std::vector<std::string> values = ParamValues(item, param);
      if (Displaying()) {
        text = "[" + values.front() + "]";
      } else {
        if (values.empty())
          throw EMxAbort(TranslateFormat("Le paramètre %s n'a pas de valeur", param->GetName()));
        char type = item.LongTypeId ? item.LongTypeId : ParamTypeLetter(*param);
        text = SqlLiteral(syntax_, values.front(), type);
      }
      break;
    }
    case foSysVar:
      text = SystemVariableLiteral(syntax_, item.FieldName);
      break;
    case foField:
      text = "(" + FieldReference(item) + ")";
      break;
    case foPlus:
      text = typeLetter == 'A' ? syntax_.SQLStringConcatOperator : "+";
      break;
    case foMinus:
      text = " - ";
      break;
    case foMult:
      text = " * ";
      break;
    case foDiv:
      text = " / ";
      break;
    default:
      text = OperatorCode(item.Operator);
      break;
  }
  return text + " ";
}

}  // namespace sorbelin
