// SQL generation of a query step: the fields and tables a step needs, the links that
// join them and the statement written in the dialect of the database they live in.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "framework/MxExceptions.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"
#include "query/MxSqlText.h"

namespace sorbelin {

namespace {

// The table links of a model, indexed once per linking so that pairing thirty tables of
// a model with thousands of links does not rescan the links for every pair. Root paths
// are computed once per table and kept with a position index, so that finding the
// common master of a pair costs the distance to it, not the length of the paths.
class TLinkIndex {
 public:
  explicit TLinkIndex(const TMxDataModel& model) {
    for (TMxTable* table : *model.Tables) tables_.emplace(table->Id(), table);
    for (TMxLink* link : *model.TLinks) {
      if (!link->MasterName.empty() || !link->DetailName.empty()) continue;
      byPair_.emplace(Key(link->Master, link->Detail), link);  // the first one stays
      byDetail_.emplace(link->Detail, link);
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

  // The path from A to B through their nearest common master; empty without one.
  std::vector<int> Connection(int a, int b) {
    const TRootPath& ra = RootPath(a);
    const TRootPath& rb = RootPath(b);
    for (size_t k = 0; k < ra.Tables.size(); ++k) {
      auto found = rb.Position.find(ra.Tables[k]);
      if (found == rb.Position.end()) continue;
      size_t d = found->second;
      if (k + d >= 1001) return {};  // too long to be meant
      std::vector<int> path(ra.Tables.begin(), ra.Tables.begin() + static_cast<long>(k) + 1);
      for (size_t i = d; i-- > 0;) path.push_back(rb.Tables[i]);
      return path;
    }
    return {};
  }

 private:
  struct TRootPath {
    std::vector<int> Tables;
    std::unordered_map<int, size_t> Position;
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
      auto found = byDetail_.find(path.Tables.back());
      if (found == byDetail_.end()) break;
      int master = found->second->Master;
      if (!path.Position.emplace(master, path.Tables.size()).second) break;
      path.Tables.push_back(master);
    }
    return path;
  }

  static long long Key(int master, int detail) {
    return (static_cast<long long>(master) << 32) ^ static_cast<unsigned int>(detail);
  }
  std::unordered_map<int, TMxTable*> tables_;
  std::unordered_map<long long, TMxLink*> byPair_;
  std::unordered_map<int, TMxLink*> byDetail_;
  std::unordered_set<int> named_;
  std::unordered_map<int, TRootPath> rootPaths_;
};

// Conditions of a WHERE or HAVING part: lines, with a line "AND" between conditions.
void AddCondition(TStringList& part, const TStrings& condition) {
  if (condition.Count() == 0) return;
  if (part.Count() > 0) part.Add("AND");
  for (int i = 0; i < condition.Count(); ++i) part.Add(condition[i]);
}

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
  TDbEngDatasourceList& list = DbEngDatasources();
  TDbEngDatasource* datasource = list.FindDatasource(datasourceName);
  if (!datasource) datasource = list.FindDatasource("STANDARD");
  if (!datasource) throw EMxInternal(TranslateFormat("Default driver not found : %s", "STANDARD"));
  SyntaxFromDatasource(*datasource, syntax_);
}

bool TMxQueryStep::Displaying() const {
  TMxQuery* query = Query();
  return !query || query->BuildMode != 2;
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
    if (field->Calculated) BuildFormulaSQL(*field, false);
    if (!query) {
      if (!field->Calculated) BuildFilterSQL(field, *field->FormulaList, false, field->SQLCriteria);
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
  for (TMxEntityCriteria* criteria : entityCriteria_)
    BuildFilterSQL(nullptr, *criteria->Criteria, false, criteria->SQLCriteria);
  // The tables named only by the step's or the set's criterion take part in the joins
  // and the FROM list; read after the FROM list, they would name tables it lacks.
  BuildFilterSQL(nullptr, *StepCriteria, false, StepCriteriaSQL);
  if (TMxDomain* set = model_->CurrentSet())
    BuildFilterSQL(nullptr, *set->Criteria, false, set->SQLCriteria);
}

void TMxQueryStep::LinkTables() {
  fieldLinks_.clear();
  if (tables_->Count() < 2) return;
  TLinkIndex index(*model_);
  std::unordered_set<const TMxFLink*> linked;
  const int startCount = tables_->Count();
  for (int i = 0; i < startCount; ++i) {
    const int roundCount = tables_->Count();
    for (int j = i + 1; j < roundCount; ++j) {
      int a = tables_->Items(i)->Id(), b = tables_->Items(j)->Id();
      std::vector<int> path;
      if (index.Find(a, b))
        path = {a, b};
      else if (index.Find(b, a))
        path = {b, a};
      else if (index.Named(a) && index.Named(b))
        path = index.Connection(a, b);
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
    }
  }
}

void TMxQueryStep::BuildSQL() {
  SQL.Clear();
  if (queryFields_->Count() == 0) return;

  // --- databases and dialect ---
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

  // --- result columns ---
  const bool view = Destinations->GenerateView;
  TStringList where, having;
  bool grouped = false;
  std::unordered_map<const TMxQueryField*, int> position;  // column number, from 1
  std::vector<std::string> columns, names;
  TMxTable* firstTable = tables_->Count() ? tables_->Items(0) : &model_->CalcTable();
  for (TMxQueryField* field : *queryFields_) {
    std::string column;
    if (field->Calculated) {
      field->SetTable(firstTable);
      field->SetQueryTable(firstTable);
      BuildFormulaSQL(*field, true);
      if (!field->Formula.empty()) column = SelectExpr(syntax_, *field);
    } else {
      BuildFilterSQL(field, *field->FormulaList, true, field->SQLCriteria);
      AddCondition(field->Total().empty() ? where : having, field->SQLCriteria);
      if (field->Checked()) column = SelectExpr(syntax_, *field);
      if (!field->Total().empty()) grouped = true;
    }
    // a calculated field with an empty formula has no column
    if (column.empty()) continue;
    names.push_back(AsName(syntax_, *field));
    if (!view) column += " AS " + names.back();
    columns.push_back(column + ",");
    position.emplace(field, static_cast<int>(columns.size()));
  }
  // without any column the step has no statement
  if (columns.empty()) return;

  if (view) {
    SQL.Add(Format("CREATE VIEW %s", ResultName()));
    SQL.Add("(");
    for (size_t i = 0; i < names.size(); ++i)
      SQL.AppendText(names[i] + (i + 1 < names.size() ? ", " : ""));
    SQL.AppendText(") AS");
  }
  SQL.Add(Format("SELECT %s", DistinctSelect ? "distinct" : ""));
  for (const std::string& column : columns) SQL.Add(column);

  for (TMxEntityCriteria* criteria : entityCriteria_) {
    BuildFilterSQL(nullptr, *criteria->Criteria, true, criteria->SQLCriteria);
    AddCondition(where, criteria->SQLCriteria);
  }
  std::string last = SQL[SQL.Count() - 1];
  last.pop_back();  // the comma after the last column
  SQL.SetStrings(SQL.Count() - 1, last);

  // --- FROM, with the outer joins under their master ---
  auto tableName = [&](const TMxTable& table) {
    return QuoteTable(syntax_, singleDatabase_ ? table.GetName() : TableRef(table));
  };
  auto outer = [&](const TMxFLink* pair) {
    return !SQLJoins->IsInner(pair->TablesLink->Master, pair->TablesLink->Detail);
  };
  std::unordered_set<int> outerDetails;
  for (TMxFLink* pair : fieldLinks_)
    if (outer(pair)) outerDetails.insert(pair->TablesLink->Detail);
  std::unordered_map<int, TMxTable*> byId;
  for (TMxTable* table : *tables_) byId.emplace(table->Id(), table);
  // a detail joined by an outer join already is not listed again (it would be a cross
  // join); a second outer link to it becomes a plain condition
  std::unordered_set<int> joined;
  std::vector<const TMxFLink*> lateConditions;
  std::vector<std::string> fromLines;
  std::function<void(const TMxTable&)> writeJoins = [&](const TMxTable& master) {
    std::vector<int> details;
    for (TMxFLink* pair : fieldLinks_)
      if (outer(pair) && pair->TablesLink->Master == master.Id() &&
          std::find(details.begin(), details.end(), pair->TablesLink->Detail) == details.end())
        details.push_back(pair->TablesLink->Detail);
    for (int detailId : details) {
      auto found = byId.find(detailId);
      if (found == byId.end()) continue;
      const TMxTable& detail = *found->second;
      if (!joined.insert(detailId).second) {
        for (TMxFLink* pair : fieldLinks_)
          if (pair->TablesLink->Master == master.Id() && pair->TablesLink->Detail == detailId)
            lateConditions.push_back(pair);
        continue;
      }
      const TMxSqlJoin* join = SQLJoins->FindJoin(master.Id(), detailId);
      const char* kind = join->LeftValue && join->RightValue ? "FULL OUTER"
                         : join->LeftValue                   ? "LEFT OUTER"
                                                             : "RIGHT OUTER";
      fromLines.push_back(std::string(kind) + " JOIN " + tableName(detail) + " " +
                          TableAlias(detail));
      // every field pair of the link is part of the one join
      bool firstPair = true;
      for (TMxFLink* pair : fieldLinks_) {
        if (pair->TablesLink->Master != master.Id() || pair->TablesLink->Detail != detailId)
          continue;
        fromLines.push_back(std::string(firstPair ? "  ON " : "  AND ") + TableAlias(master) + "." +
                            QuoteField(syntax_, pair->FieldsLink->MasterName) + " = " +
                            TableAlias(detail) + "." +
                            QuoteField(syntax_, pair->FieldsLink->DetailName));
        firstPair = false;
      }
      writeJoins(detail);
    }
  };
  SQL.Add("FROM ");
  bool firstEntry = true;
  for (TMxTable* table : *tables_) {
    if (outerDetails.count(table->Id())) continue;
    if (!firstEntry) SQL.SetStrings(SQL.Count() - 1, SQL[SQL.Count() - 1] + ",");
    firstEntry = false;
    SQL.Add(" " + tableName(*table) + " " + TableAlias(*table));
    fromLines.clear();
    writeJoins(*table);
    for (const std::string& line : fromLines) SQL.Add(line);
  }
  // an outer-joined detail whose master is in no FROM entry still needs its entry
  for (TMxTable* table : *tables_) {
    if (!outerDetails.count(table->Id()) || joined.count(table->Id())) continue;
    if (!firstEntry) SQL.SetStrings(SQL.Count() - 1, SQL[SQL.Count() - 1] + ",");
    firstEntry = false;
    joined.insert(table->Id());
    SQL.Add(" " + tableName(*table) + " " + TableAlias(*table));
    fromLines.clear();
    writeJoins(*table);
    for (const std::string& line : fromLines) SQL.Add(line);
  }

  // --- WHERE: inner links, then the conditions ---
  bool linkWritten = false;
  auto linkCondition = [&](const TMxFLink* pair) {
    const int master = pair->TablesLink->Master, detail = pair->TablesLink->Detail;
    if (!linkWritten) SQL.Add("WHERE");
    SQL.Add(std::string(linkWritten ? "AND " : "") + "(" + TableAlias(master) + "." +
            QuoteField(syntax_, pair->FieldsLink->MasterName) + " = " + TableAlias(detail) + "." +
            QuoteField(syntax_, pair->FieldsLink->DetailName) + ")");
    linkWritten = true;
  };
  for (TMxFLink* pair : fieldLinks_)
    if (!outer(pair)) linkCondition(pair);
  for (const TMxFLink* pair : lateConditions) linkCondition(pair);
  BuildFilterSQL(nullptr, *StepCriteria, true, StepCriteriaSQL);
  AddCondition(where, StepCriteriaSQL);
  if (TMxDomain* set = model_->CurrentSet()) {
    BuildFilterSQL(nullptr, *set->Criteria, true, set->SQLCriteria);
    AddCondition(where, set->SQLCriteria);
  }
  if (where.Count() > 0) {
    SQL.Add(linkWritten ? "AND" : "WHERE");
    for (int i = 0; i < where.Count(); ++i) SQL.Add(where[i]);
  }

  // --- GROUP BY, HAVING, ORDER BY ---
  if (grouped) {
    std::vector<std::string> items;
    for (TMxQueryField* field : *queryFields_) {
      if (!field->Total().empty() || !field->Checked() || field->IsLargeType()) continue;
      if (field->Calculated) {
        auto found = position.find(field);
        if (found != position.end()) items.push_back(std::to_string(found->second));
      } else {
        items.push_back(SelectExpr(syntax_, *field));
      }
    }
    if (!items.empty()) SQL.Add("GROUP BY");
    for (size_t i = 0; i < items.size(); ++i) SQL.Add(items[i] + (i + 1 < items.size() ? "," : ""));
  }
  if (having.Count() > 0) {
    SQL.Add("Having");
    for (int i = 0; i < having.Count(); ++i) SQL.Add(having[i]);
  }
  std::vector<std::string> order;
  std::unique_ptr<TMxQueryFieldList> sorted = queryFields_->SortedFields();
  for (TMxQueryField* field : *sorted) {
    std::string item;
    if (field->Calculated || !field->Total().empty()) {
      auto found = position.find(field);
      if (found == position.end()) continue;  // no column to sort on
      item = std::to_string(found->second);
    } else {
      item = SelectExpr(syntax_, *field);
    }
    if (field->SortOrder == sfDescending) item += " DESC";
    order.push_back(std::move(item));
  }
  if (!order.empty()) SQL.Add("ORDER BY");
  for (size_t i = 0; i < order.size(); ++i) SQL.Add(order[i] + (i + 1 < order.size() ? "," : ""));

  // --- row limit ---
  if (syntax_.SQLCapabilities.Contains(scLimitRows)) {
    try {
      SQL.Add(Format(syntax_.SQLLimitRowsSyntax, syntax_.SQLLimitRowCount));
    } catch (const std::exception&) {
      // a limit the dialect cannot format is left out
    }
  }
}

// ================================================================ filters and formulas

void TMxQueryStep::BuildFilterSQL(TMxQueryField* field, const TMxFormulaList& items, bool emit,
                                  TConcatStringList& out) {
  out.Clear();
  if (!emit) {
    for (TMxFormula* item : items)
      if (item->FunctionName.empty() && item->Operator == foField) FieldReference(*item);
    return;
  }
  bool fieldPending = true, operatorGiven = false, afterValue = false, written = false;
  std::string prefix, suffix;
  TOperator previous = foConst;
  bool hasPrevious = false;
  auto append = [&](const std::string& text) {
    out.AppendText(text);
    written = true;
    prefix.clear();
    suffix.clear();
  };
  auto openCondition = [&]() {
    if (field && !operatorGiven) append("=");
    operatorGiven = false;
  };
  auto literal = [&](const std::string& value, char typeLetter) {
    // a pattern is a text whatever the field's type
    char type = prefix.empty() && suffix.empty() ? typeLetter : 'A';
    return SqlLiteral(syntax_, prefix + value + suffix, type);
  };
  for (TMxFormula* item : items) {
    bool trailingSpace = true;
    if (fieldPending && field) {
      append(SelectExpr(syntax_, *field));
      fieldPending = false;
    }
    switch (item->Operator) {
      case foConst:
        openCondition();
        append(literal(item->FieldName, item->LongTypeId));
        afterValue = true;
        append(")");
        break;
      case foVar: {
        const TMxParam* param = nullptr;
        std::vector<std::string> values = ParamValues(*item, param);
        char type = item->LongTypeId ? item->LongTypeId : (param ? ParamTypeLetter(*param) : 'A');
        if (values.empty()) {
          append(" LIKE " + SqlLiteral(syntax_, "%", 'A') + ")");
        } else {
          if (values.size() == 1 && !operatorGiven) openCondition();
          if (values.size() > 1) append(" in (");
          // one value at a time, so that long lists wrap into lines the engine takes
          const std::string valuePrefix = prefix, valueSuffix = suffix;
          for (size_t i = 0; i < values.size(); ++i) {
            prefix = valuePrefix;
            suffix = valueSuffix;
            append(Displaying() ? "[" + values[i] + "]" : literal(values[i], type));
            if (i + 1 < values.size()) append(", ");
          }
          append(values.size() > 1 ? "))" : ")");
        }
        afterValue = true;
        fieldPending = false;
        break;
      }
      case foSysVar:
        openCondition();
        append(SystemVariableLiteral(syntax_, item->FieldName));
        afterValue = true;
        append(")");
        break;
      case foField: {
        // in a criterion the field on the right of a comparison closes it, like a value
        bool rightSide = !field && hasPrevious && IsComparisonOperator(previous);
        openCondition();
        append(FieldReference(*item));
        if (field || rightSide) append(")");
        afterValue = true;
        break;
      }
      case foAnd:
      case foOr:
        // the next condition follows its parenthesis directly: "(D1.CITY ='Lyon')"
        append(item->Operator == foAnd ? " AND (" : " OR (");
        fieldPending = true;
        afterValue = false;
        trailingSpace = false;
        break;
      case foNotEqual:
        if (afterValue) {
          append(" AND (");
          fieldPending = true;
          if (field) {
            append(SelectExpr(syntax_, *field));
            fieldPending = false;
          }
        }
        append(" <> ");
        operatorGiven = true;
        break;
      case foStarting:
        append(" LIKE ");
        suffix = "%";
        trailingSpace = false;
        operatorGiven = true;
        break;
      case foEnding:
        append(" LIKE ");
        prefix = "%";
        trailingSpace = false;
        operatorGiven = true;
        break;
      case foContaining:
        append(" LIKE ");
        prefix = "%";
        suffix = "%";
        trailingSpace = false;
        operatorGiven = true;
        break;
      case foBlank:
        append(" IS NULL)");
        afterValue = false;
        break;
      default:
        if (item->Operator == foEqual && field) break;  // the comparison is implied
        append(OperatorCode(item->Operator));
        afterValue = false;
        operatorGiven = true;
        break;
    }
    if (trailingSpace) append(" ");
    previous = item->Operator;
    hasPrevious = true;
  }
  if (written) {
    out.InsertText(0, "((");
    out.AppendText(")");
  }
}

void TMxQueryStep::BuildFormulaSQL(TMxQueryField& field, bool emit) {
  const TMxFormulaList& items = *field.FormulaList;
  if (!emit) {
    for (TMxFormula* item : items)
      if (item->FunctionName.empty() && item->Operator == foField) FieldReference(*item);
    return;
  }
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
