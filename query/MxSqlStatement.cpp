#include "query/MxSqlStatement.h"

namespace sorbelin {

namespace {

// Each item on a line of its own, a comma after every one but the last.
void AddCommaList(TConcatStringList& sql, const std::vector<std::string>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    sql.Add(i + 1 < items.size() ? items[i] + "," : items[i]);
}

// Conditions with a line "AND" between them.
void AddConditions(TConcatStringList& sql, const std::vector<TSqlCondition>& conditions) {
  TConcatStringList lines;
  for (size_t i = 0; i < conditions.size(); ++i) {
    if (i > 0) sql.Add("AND");
    conditions[i].WriteLines(lines);
    for (int line = 0; line < lines.Count(); ++line) sql.Add(lines[line]);
  }
}

const char* JoinKeyword(TSqlJoinKind kind) {
  switch (kind) {
    case TSqlJoinKind::FullOuter:
      return "FULL OUTER JOIN ";
    case TSqlJoinKind::LeftOuter:
      return "LEFT OUTER JOIN ";
    case TSqlJoinKind::RightOuter:
      break;
  }
  return "RIGHT OUTER JOIN ";
}

// --- the parts, in statement order ---

void AddViewHeader(TConcatStringList& sql, const TSqlStatement& statement) {
  sql.Add("CREATE VIEW " + *statement.ViewName);
  sql.Add("(");
  // the names share lines as long as they fit
  const std::vector<TSqlColumn>& columns = statement.Columns;
  for (size_t i = 0; i < columns.size(); ++i)
    sql.AppendText(i + 1 < columns.size() ? columns[i].Name + ", " : columns[i].Name);
  sql.AppendText(") AS");
}

void AddColumns(TConcatStringList& sql, const TSqlStatement& statement) {
  sql.Add(statement.Distinct ? "SELECT distinct" : "SELECT ");
  const bool named = !statement.ViewName;  // a view names them in its header
  std::vector<std::string> columns;
  for (const TSqlColumn& column : statement.Columns)
    columns.push_back(named ? column.Expression + " AS " + column.Name : column.Expression);
  AddCommaList(sql, columns);
}

// Depth first: a join, its ON part, then the joins under its detail.
void AddOuterJoins(TConcatStringList& sql, const std::vector<TSqlOuterJoin>& joins) {
  for (const TSqlOuterJoin& join : joins) {
    sql.Add(JoinKeyword(join.Kind) + join.Table + " " + join.Alias);
    for (size_t i = 0; i < join.On.size(); ++i)
      sql.Add((i == 0 ? "  ON " : "  AND ") + join.On[i].Master + " = " + join.On[i].Detail);
    AddOuterJoins(sql, join.Joins);
  }
}

void AddFrom(TConcatStringList& sql, const TSqlStatement& statement) {
  sql.Add("FROM ");
  bool first = true;
  for (const TSqlFromEntry& entry : statement.From) {
    // the comma ends whatever line the previous entry ended with, a join's ON part too
    if (!first) sql.SetStrings(sql.Count() - 1, sql[sql.Count() - 1] + ",");
    first = false;
    sql.Add(" " + entry.Table + " " + entry.Alias);
    AddOuterJoins(sql, entry.Joins);
  }
}

void AddWhere(TConcatStringList& sql, const TSqlStatement& statement) {
  const std::vector<TSqlColumnPair>& links = statement.LinkConditions;
  if (!links.empty()) sql.Add("WHERE");
  for (size_t i = 0; i < links.size(); ++i)
    sql.Add((i == 0 ? "(" : "AND (") + links[i].Master + " = " + links[i].Detail + ")");
  if (statement.Where.empty()) return;
  sql.Add(links.empty() ? "WHERE" : "AND");
  AddConditions(sql, statement.Where);
}

}  // namespace

void TSqlCondition::WriteLines(TConcatStringList& lines) const {
  lines.Clear();
  if (pieces_.empty()) return;
  for (const std::string& piece : pieces_) lines.AppendText(piece);
  lines.InsertText(0, "((");
  lines.AppendText(")");
}

void PrintStatement(const TSqlStatement& statement, TConcatStringList& sql) {
  sql.Clear();
  if (statement.Columns.empty()) return;
  if (statement.ViewName) AddViewHeader(sql, statement);
  AddColumns(sql, statement);
  AddFrom(sql, statement);
  AddWhere(sql, statement);
  if (!statement.GroupBy.empty()) {
    sql.Add("GROUP BY");
    AddCommaList(sql, statement.GroupBy);
  }
  if (!statement.Having.empty()) {
    sql.Add("Having");
    AddConditions(sql, statement.Having);
  }
  if (!statement.OrderBy.empty()) {
    sql.Add("ORDER BY");
    AddCommaList(sql, statement.OrderBy);
  }
  if (statement.RowLimit) sql.Add(*statement.RowLimit);
}

}  // namespace sorbelin
