// The statement of a query step as SQL generation builds it: the parts of a SELECT held
// apart (view header, columns, FROM list with its outer joins, WHERE, GROUP BY, HAVING,
// ORDER BY, row limit), then written line by line by one printer. The builder decides
// what the statement says; the printer alone decides how its lines are laid out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/MxTypes.h"

namespace sorbelin {

// A condition translated from a filter or a criterion. It keeps the texts in the order
// the translation produced them, because the line breaks depend on them: a text that
// would make its line longer than 255 characters starts a new line.
class TSqlCondition {
 public:
  void Append(std::string text) { pieces_.push_back(std::move(text)); }
  bool Empty() const { return pieces_.empty(); }
  // The lines of the condition, enclosed in "((" and ")"; no line for an empty condition.
  void WriteLines(TConcatStringList& lines) const;

 private:
  std::vector<std::string> pieces_;
};

// A result column: its expression and the name it is given.
struct TSqlColumn {
  std::string Expression;
  std::string Name;
};

// Two columns of a link, each as alias.column: "D1.CUSTNO", "D2.CUSTNO".
struct TSqlColumnPair {
  std::string Master;
  std::string Detail;
};

enum class TSqlJoinKind { LeftOuter, RightOuter, FullOuter };

// An outer join of a detail table under its master, with every field pair of the link
// in its ON part, and the outer joins of the detail's own details.
struct TSqlOuterJoin {
  TSqlJoinKind Kind = TSqlJoinKind::LeftOuter;
  std::string Table;  // as written in FROM
  std::string Alias;
  std::vector<TSqlColumnPair> On;
  std::vector<TSqlOuterJoin> Joins;
};

// An entry of the FROM list and the outer joins written under it.
struct TSqlFromEntry {
  std::string Table;  // as written in FROM
  std::string Alias;
  std::vector<TSqlOuterJoin> Joins;
};

struct TSqlStatement {
  // When present, the statement creates a view of that name; the column names go to the
  // view's header instead of following their expressions.
  std::optional<std::string> ViewName;
  bool Distinct = false;
  std::vector<TSqlColumn> Columns;
  std::vector<TSqlFromEntry> From;
  // Equalities of the inner links, written first in WHERE.
  std::vector<TSqlColumnPair> LinkConditions;
  // Field filters, entity criteria, the step's criterion and the set's, in that order.
  std::vector<TSqlCondition> Where;
  std::vector<std::string> GroupBy;
  std::vector<TSqlCondition> Having;
  std::vector<std::string> OrderBy;
  std::optional<std::string> RowLimit;  // the dialect's line
};

// Writes the statement into `sql` (cleared first) in the system's line layout. A
// statement without any column has no text at all.
void PrintStatement(const TSqlStatement& statement, TConcatStringList& sql);

}  // namespace sorbelin
