// The rewrite of table references before SQLite sees a statement: which names are
// tables, and that everything else comes out as it went in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/sqlite/SqliteSqlText.h"

namespace sorbelin {
namespace {

// Answers every question with a visible marker and records it.
class MarkingResolver : public TSqlNameResolver {
 public:
  // Each override records its call in asked, so a test can check which names were taken as tables
  // and in what order, and wraps the parts it received in angle brackets so that every rewritten
  // spot shows in the output.
  std::string AliasTable(const std::string& alias, const std::string& table) override {
    asked.push_back("alias " + alias + " " + table);
    return "<" + alias + "." + table + ">";
  }
  std::string DirectoryTable(const std::string& path) override {
    asked.push_back("path " + path);
    return "<file " + path + ">";
  }
  std::string LocalTable(const std::string& name) override {
    asked.push_back("local " + name);
    // With keepLocal set the answer is empty, and the test expects the name then to stay exactly
    // as written.
    return keepLocal ? std::string() : "<local " + name + ">";
  }
  std::string QualifiedTable(const std::string& qualifier, const std::string& name) override {
    asked.push_back("qualified " + qualifier + " " + name);
    // Always empty, so a schema-qualified name such as main.T1 is recorded but the test expects it
    // left as written.
    return {};
  }
  std::vector<std::string> asked;
  bool keepLocal = false;
};

// Only the rewritten text matters here; the header defaults to empty.
std::string Rewrite(const std::string& sql, MarkingResolver& resolver,
                    const std::string& header = {}) {
  return TranslateTableRefs(sql, resolver, header).Text;
}

TEST(EngineSqlTextTest, AliasReferencesQuotedOrNot) {
  MarkingResolver resolver;
  // Both the bare and the double-quoted ":SALES:CUSTOMER" forms split into alias and table; the
  // line breaks and the correlation names D1 and D2 must survive.
  EXPECT_EQ(Rewrite("SELECT D1.A FROM\n :SALES:CUSTOMER D1,\n \":STOCK:PRODUCT\" D2", resolver),
            "SELECT D1.A FROM\n <SALES.CUSTOMER> D1,\n <STOCK.PRODUCT> D2");
  EXPECT_EQ(resolver.asked,
            (std::vector<std::string>{"alias SALES CUSTOMER", "alias STOCK PRODUCT"}));
}

TEST(EngineSqlTextTest, BareNamesInTablePositionsOnly) {
  MarkingResolver resolver;
  // Only a name after FROM, after JOIN or after a comma in the FROM list is asked for, and the
  // quoted "ORDERS" is passed without its quotes; the same names in the select list, IN list,
  // GROUP BY and ORDER BY stay.
  EXPECT_EQ(Rewrite("SELECT CUSTOMER.NAME, ORDERS FROM CUSTOMER C LEFT OUTER JOIN \"ORDERS\" O"
                    " ON C.ID = O.ID, ITEMS WHERE C.X IN (1, 2) GROUP BY A, B ORDER BY 1, 2",
                    resolver),
            "SELECT CUSTOMER.NAME, ORDERS FROM <local CUSTOMER> C LEFT OUTER JOIN <local ORDERS> O"
            " ON C.ID = O.ID, <local ITEMS> WHERE C.X IN (1, 2) GROUP BY A, B ORDER BY 1, 2");
}

TEST(EngineSqlTextTest, SubqueriesCommonTableExpressionsAndFunctions) {
  MarkingResolver resolver;
  // The names of common table expressions (RECENT, TOTAL) and the table function json_each are not
  // asked for, while FROM clauses inside parenthesised subqueries are rewritten.
  EXPECT_EQ(Rewrite("WITH RECENT(N) AS (SELECT N FROM ORDERS), TOTAL AS MATERIALIZED (SELECT 1)"
                    " SELECT * FROM RECENT, (SELECT X FROM INNER_T) S, json_each('[1]'),"
                    " TOTAL WHERE N IN (SELECT N FROM OTHER)",
                    resolver),
            "WITH RECENT(N) AS (SELECT N FROM <local ORDERS>), TOTAL AS MATERIALIZED (SELECT 1)"
            " SELECT * FROM RECENT, (SELECT X FROM <local INNER_T>) S, json_each('[1]'),"
            " TOTAL WHERE N IN (SELECT N FROM <local OTHER>)");
  // A parenthesised join in FROM still has both its tables rewritten.
  EXPECT_EQ(Rewrite("SELECT * FROM (A JOIN B ON A.X = B.X)", resolver),
            "SELECT * FROM (<local A> JOIN <local B> ON A.X = B.X)");
}

TEST(EngineSqlTextTest, PathsOnlyWhereATableStands) {
  MarkingResolver resolver;
  // A slash counts as a path only where a table stands: the division, the string literal and the
  // line comment keep theirs, and a quoted path with a space reaches DirectoryTable unquoted.
  EXPECT_EQ(Rewrite("SELECT A / 2, 'x/y.DB' FROM /data/sales/CUSTOMER.DB D1, "
                    "\"/data/other dir/ORDERS.DBF\" D2 -- from /comments/X.DB\n"
                    "WHERE D1.A/D2.B > 1",
                    resolver),
            "SELECT A / 2, 'x/y.DB' FROM <file /data/sales/CUSTOMER.DB> D1, "
            "<file /data/other dir/ORDERS.DBF> D2 -- from /comments/X.DB\n"
            "WHERE D1.A/D2.B > 1");
  // A drive-letter path with backslashes is taken as one path too.
  EXPECT_EQ(Rewrite("SELECT * FROM C:\\DATA\\CUSTOMER.DB", resolver),
            "SELECT * FROM <file C:\\DATA\\CUSTOMER.DB>");
}

TEST(EngineSqlTextTest, StringsCommentsAndQualifiedNamesStayAsWritten) {
  MarkingResolver resolver;
  // String literals, doubled quotes, block comments and qualified names (quoted on both sides or
  // not) must come back unchanged.
  std::string sql =
      "SELECT ':A:B', \"x\"\"y\" /* FROM T */ FROM main.T1, \"S\".\"T 2\" WHERE A = 'FROM T3'";
  EXPECT_EQ(Rewrite(sql, resolver), sql);
  // The quotes around "S" and "T 2" are removed before QualifiedTable gets them.
  EXPECT_EQ(resolver.asked, (std::vector<std::string>{"qualified main T1", "qualified S T 2"}));
  resolver.asked.clear();
  resolver.keepLocal = true;
  EXPECT_EQ(Rewrite("SELECT * FROM T", resolver), "SELECT * FROM T");
  EXPECT_EQ(resolver.asked, (std::vector<std::string>{"local T"}));
}

TEST(EngineSqlTextTest, WritingStatements) {
  MarkingResolver resolver;
  EXPECT_EQ(Rewrite("INSERT INTO T(A, B) SELECT A, B FROM U; UPDATE V SET A = 1", resolver),
            "INSERT INTO <local T>(A, B) SELECT A, B FROM <local U>; UPDATE <local V> SET A = 1");
}

TEST(EngineSqlTextTest, ViewHeaderIsReplaced) {
  MarkingResolver resolver;
  // The comment line before CREATE VIEW stays; only the header up to the view name gets replaced
  // by the third argument, and the column list that follows is kept.
  TTranslatedSql result =
      TranslateTableRefs("-- step 2\nCREATE VIEW _MX_A_B_2\n(\nX, Y) AS\nSELECT X, Y FROM :SALES:T",
                         resolver, "CREATE TEMP VIEW \"_MX_A_B_2\"");
  EXPECT_TRUE(result.HadViewHeader);
  EXPECT_EQ(result.Text,
            "-- step 2\nCREATE TEMP VIEW \"_MX_A_B_2\"\n(\nX, Y) AS\nSELECT X, Y FROM <SALES.T>");
  // Case, TEMPORARY, IF NOT EXISTS and a schema prefix are all accepted as a view header; CREATE
  // TABLE is not.
  EXPECT_TRUE(StartsWithViewHeader("create temporary view if not exists s.v as select 1"));
  EXPECT_FALSE(StartsWithViewHeader("SELECT 1"));
  EXPECT_FALSE(StartsWithViewHeader("CREATE TABLE V AS SELECT 1"));
  // Without a view header the given header is ignored and the text comes back unchanged.
  result = TranslateTableRefs("SELECT 1", resolver, "CREATE VIEW X");
  EXPECT_FALSE(result.HadViewHeader);
  EXPECT_EQ(result.Text, "SELECT 1");
}

TEST(EngineSqlTextTest, QuotedIdentifiers) {
  EXPECT_EQ(QuoteIdentifier("Date de commande"), "\"Date de commande\"");
  // An embedded double quote is doubled inside the surrounding quotes.
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace sorbelin
