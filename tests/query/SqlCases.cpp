/*
 * Holds the shared statement-and-rows cases and the SQL scripts of the tables they run on.
 * MakeCases builds the list once for SqlCases, which keeps it for the life of the program.
 * CasesRunOn picks the cases an engine runs through a pointer to that engine's outcome member.
 * FindSqlCase matches a statement by its exact lines, and SqlCase matches by name. Expected rows
 * are display texts joined by '|', with an empty text wherever the engine answers NULL.
 */
#include "tests/query/SqlCases.h"

#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace sorbelin::testing {

namespace {

// --- the fixture ---
//
// Customers: equal names (two Anna, two Ben, both Ben of Paris), a customer without a
// city (Dora), a customer of Paris without orders (Fanny). Orders: one of 5 (Ben, below
// the set's criterion), one of a customer who does not exist (9) and one without a
// customer (NULL). Sums per customer: Anna of Paris 1200, Ben of Paris 305 + 600, Carla
// 100, Anna of Lyon 2000, Dora 50, Emil 120, Gus 250, Hugo 75; orders without customer
// 480.
//
// The lines of some orders (their amounts add up to the order's), of products in
// categories: a product without category (the gift card), a category without products
// (Jeux vidéo), lines of the orders of the customer who does not exist and of the order
// without customer. Lines per category and customer's city, of customers who exist and
// products that have a category: Livres of Paris 300 + 200 + 100 + 600, of Lyon 100, of
// no city (Dora) 50; Musique of Paris 700 + 150, of Lyon 1500.
const char* const kSalesTables = R"(
CREATE TABLE CUSTOMER (CUSTNO INTEGER, NAME VARCHAR(40), CITY VARCHAR(40));
INSERT INTO CUSTOMER VALUES (1, 'Anna', 'Paris'), (2, 'Ben', 'Paris'), (3, 'Carla', 'Lyon'),
  (4, 'Anna', 'Lyon'), (5, 'Dora', NULL), (6, 'Ben', 'Paris'), (7, 'Emil', 'Marseille'),
  (8, 'Fanny', 'Paris'), (10, 'Gus', 'Pau'), (11, 'Hugo', 'Senlis');
CREATE TABLE ORDERS (CUSTNO INTEGER, AMOUNT INTEGER, ORDERNO INTEGER);
INSERT INTO ORDERS VALUES (1, 500, 101), (1, 700, 102), (2, 300, 103), (2, 5, 104),
  (6, 600, 105), (3, 100, 106), (4, 2000, 107), (5, 50, 108), (7, 120, 109), (10, 250, 110),
  (11, 75, 111), (9, 400, 112), (NULL, 80, 113);
CREATE TABLE CATEGORY (CATNO INTEGER, NAME VARCHAR(40));
INSERT INTO CATEGORY VALUES (1, 'Livres'), (2, 'Musique'), (3, 'Jeux vidéo');
CREATE TABLE PRODUCT (PRODNO INTEGER, LABEL VARCHAR(40), CATNO INTEGER);
INSERT INTO PRODUCT VALUES (10, 'Roman', 1), (11, 'Atlas', 1), (12, 'Vinyle', 2),
  (13, 'Carte cadeau', NULL);
CREATE TABLE ORDERLINE (ORDERNO INTEGER, PRODNO INTEGER, AMOUNT INTEGER);
INSERT INTO ORDERLINE VALUES (101, 10, 300), (101, 11, 200), (102, 12, 700), (103, 10, 100),
  (103, 12, 150), (103, 13, 50), (105, 11, 600), (106, 10, 100), (107, 12, 1500),
  (107, 13, 500), (108, 10, 50), (112, 11, 400), (113, 12, 80);
CREATE TABLE "CUSTOMER ""A""" (CUSTNO INTEGER, NAME VARCHAR(40), CITY VARCHAR(40));
INSERT INTO "CUSTOMER ""A""" VALUES (1, 'Anna', 'Paris'), (2, 'Ben', 'Lyon'), (6, 'Ben', 'Paris');
CREATE TABLE REGION (CITY VARCHAR(40), ZONE VARCHAR(10));
INSERT INTO REGION VALUES ('Paris', 'Nord'), ('Lyon', 'Sud'), ('Senlis', 'Nord'), ('Pau', 'Sud'),
  ('Lille', 'Nord');
CREATE TABLE M (ID INTEGER);
INSERT INTO M VALUES (1), (2), (3);
CREATE TABLE A (MID INTEGER, X VARCHAR(10));
INSERT INTO A VALUES (1, 'a1'), (2, 'a2'), (4, 'a4');
CREATE TABLE B (MID INTEGER, Y VARCHAR(10));
INSERT INTO B VALUES (1, 'b1'), (1, 'b1bis'), (3, 'b3');
CREATE TABLE P (K INTEGER);
INSERT INTO P VALUES (1), (2);
CREATE TABLE R (K INTEGER);
INSERT INTO R VALUES (7), (8), (9);
)";

// Other orders than those of SALES, so that a statement reading both shows which it read.
const char* const kStockTables = R"(
CREATE TABLE ORDERS (CUSTNO INTEGER, AMOUNT INTEGER);
INSERT INTO ORDERS VALUES (1, 10), (2, 20), (6, 30), (8, 40);
)";

// --- statements ---

using TLines = std::vector<std::string>;

// The worked example: Client, Ville and the sum of Montant of the customers of Paris,
// by customer name and city, sorted on Client; the lines given replaced.
TLines Example(std::initializer_list<std::pair<size_t, std::string>> changes = {}) {
  // The changes refer to these line indexes: 0 is the SELECT keyword, 1 to 3 the columns, 5 and 6
  // the two tables, 8 the join condition and 10 the filter on the city. An index past the end
  // throws std::out_of_range from at().
  TLines lines = {
      "SELECT ",
      "D1.NAME AS Client,",
      "D1.CITY AS Ville,",
      "sum(D2.AMOUNT) AS Montant",
      "FROM ",
      " CUSTOMER D1,",
      " ORDERS D2",
      "WHERE",
      "(D1.CUSTNO = D2.CUSTNO)",
      "AND",
      "((D1.CITY ='Paris') )",
      "GROUP BY",
      "D1.NAME,",
      "D1.CITY",
      "ORDER BY",
      "D1.NAME",
  };
  // Changes are applied in the order given, so a later change to the same line wins.
  for (const auto& [index, line] : changes) lines.at(index) = line;
  return lines;
}

// The worked example with the city filtered as given.
TLines ExampleFiltered(const std::string& condition) { return Example({{10, condition}}); }

// The worked example over an outer join, with or without its filter on the city.
TLines ExampleOuter(const std::string& join, bool paris) {
  // The join word comes first on the join line, e.g. LEFT OUTER gives "LEFT OUTER JOIN ORDERS D2".
  // The join condition moves from WHERE to ON.
  TLines lines = {
      "SELECT ", "D1.NAME AS Client,", "D1.CITY AS Ville,",      "sum(D2.AMOUNT) AS Montant",
      "FROM ",   " CUSTOMER D1",       join + " JOIN ORDERS D2", "  ON D1.CUSTNO = D2.CUSTNO",
  };
  // Without the filter, no WHERE is written at all, because the link is in the ON clause.
  if (paris) lines.insert(lines.end(), {"WHERE", "((D1.CITY ='Paris') )"});
  lines.insert(lines.end(), {"GROUP BY", "D1.NAME,", "D1.CITY", "ORDER BY", "D1.NAME"});
  return lines;
}

// The worked example's columns and conditions without the alias prefix of a dialect
// that has none; the link's fields keep theirs.
TLines ExampleUnprefixed(bool view) {
  // With view set, the statement begins with CREATE VIEW _MX_SALES_JD_1, which RunCase passes on
  // as the view name. The result's column names then come from the view's column list instead of
  // AS aliases.
  TLines lines;
  if (view) lines = {"CREATE VIEW _MX_SALES_JD_1", "(Client, Ville, Montant) AS"};
  lines.insert(lines.end(), {"SELECT "});
  if (view)
    lines.insert(lines.end(), {"NAME,", "CITY,", "sum(AMOUNT)"});
  else
    lines.insert(lines.end(), {"NAME AS Client,", "CITY AS Ville,", "sum(AMOUNT) AS Montant"});
  lines.insert(lines.end(),
               {"FROM ", " CUSTOMER D1,", " ORDERS D2", "WHERE", "(D1.CUSTNO = D2.CUSTNO)", "AND",
                "((CITY ='Paris') )", "GROUP BY", "NAME,", "CITY", "ORDER BY", "NAME"});
  return lines;
}

// These come from the fixture: customer 1 of Paris has 500 + 700 = 1200. Customers 2 and 6 share a
// name and the city Paris, so grouping by name and city merges them into 300 + 5 + 600 = 905.
// Customer 8 of Paris has no order and is missing from an inner join.
const std::vector<std::string> kParis = {"Anna|Paris|1200", "Ben|Paris|905"};
// In the outer joins, customer 8 of Paris, who has no orders, keeps a row with an empty sum, since
// SQL's sum over no value is NULL.
const std::vector<std::string> kParisWithFanny = {"Anna|Paris|1200", "Ben|Paris|905",
                                                  "Fanny|Paris|"};
// A case expecting no row passes only when the engine answers with an empty result, not when it
// refuses.
const std::vector<std::string> kNoRow = {};

const char* const kQuotedUpperCase =
    "Names quoted in upper case: PostgreSQL matches quoted names with their case, and the "
    "fixture's tables there have unquoted (lower-case) names.";
const char* const kShownOnly = "Shown in the designer, never run: the parameter appears by name.";

// Each case lists its statement's lines and the rows expected when it runs. OnSqlite and
// OnPostgres mark an engine that refuses the statement (Refusal must then appear in the first
// error) or never runs it (Why says why). OrderedBy lists the columns whose order the result must
// keep.
std::vector<TSqlCase> MakeCases() {
  using enum TCaseOutcome;
  // Some worked numbers: the every-city right and full joins end with ||480, which groups the
  // order of missing customer 9 (400) with the order of no customer (80). StepAndSetCriteria drops
  // the order of 5, giving 300 + 600 = 900. TotalOfAFormula takes the largest order times 1.2, so
  // 700 gives 840 and 600 gives 720. FilterBelow keeps only Lyon, because Marseille, Paris and Pau
  // all sort after M. TablesWithoutLink gives 2 × 3 = 6 pairs.
  return {
      // --- the worked example and its dialect variants ---
      {.Name = "WorkedExample", .Lines = Example(), .Rows = kParis, .OrderedBy = {0}},
      {.Name = "DistinctSelect",
       .Lines = Example({{0, "SELECT distinct"}}),
       .Rows = kParis,
       .OrderedBy = {0}},
      {.Name = "QuotedNames",
       .Lines = Example({{1, "D1.NAME AS \"Le \"\"client\"\"\","},
                         {2, "D1.CITY AS \"Ville\","},
                         {3, "sum(D2.AMOUNT) AS \"Montant\""},
                         {8, "(D1.\"CUSTNO\" = D2.\"CUSTNO\")"}}),
       .OnPostgres = NotRun,
       .Rows = kParis,
       .OrderedBy = {0},
       .Why = kQuotedUpperCase},
      {.Name = "QuotedTableNames",
       .Lines = Example({{1, "D1.NAME AS \"Le \"\"client\"\"\","},
                         {2, "D1.CITY AS \"Ville\","},
                         {3, "sum(D2.AMOUNT) AS \"Montant\""},
                         {5, " \"CUSTOMER \"\"A\"\"\" D1,"},
                         {6, " \"ORDERS\" D2"},
                         {8, "(D1.\"CUSTNO\" = D2.\"CUSTNO\")"}}),
       .OnPostgres = NotRun,
       // the table CUSTOMER "A" has Ben 2 in Lyon
       .Rows = {"Anna|Paris|1200", "Ben|Paris|600"},
       .OrderedBy = {0},
       .Why = kQuotedUpperCase},
      {.Name = "DialectWithRowLimit",
       .Lines = {"SELECT ", "D1.\"NAME\" AS Client,", "D1.\"CITY\" AS Ville,",
                 "sum(D2.\"AMOUNT\") AS Montant", "FROM ", " CUSTOMER D1,", " ORDERS D2", "WHERE",
                 "(D1.\"CUSTNO\" = D2.\"CUSTNO\")", "AND", "((D1.\"CITY\" ='Paris') )", "GROUP BY",
                 "D1.\"NAME\",", "D1.\"CITY\"", "ORDER BY", "D1.\"NAME\"", "LIMIT 50"},
       .OnPostgres = NotRun,
       .Rows = kParis,
       .OrderedBy = {0},
       .Why = kQuotedUpperCase},
      {.Name = "DialectWithoutItsRowLimit",
       .Lines = {"SELECT ", "D1.\"NAME\" AS Client,", "D1.\"CITY\" AS Ville,",
                 "sum(D2.\"AMOUNT\") AS Montant", "FROM ", " CUSTOMER D1,", " ORDERS D2", "WHERE",
                 "(D1.\"CUSTNO\" = D2.\"CUSTNO\")", "AND", "((D1.\"CITY\" ='Paris') )", "GROUP BY",
                 "D1.\"NAME\",", "D1.\"CITY\"", "ORDER BY", "D1.\"NAME\""},
       .OnPostgres = NotRun,
       .Rows = kParis,
       .OrderedBy = {0},
       .Why = kQuotedUpperCase},
      // a dialect without the alias prefix: the columns are unambiguous all the same
      {.Name = "ColumnsWithoutAliasPrefix",
       .Lines = ExampleUnprefixed(false),
       .Rows = kParis,
       .OrderedBy = {0}},

      // --- outer joins ---
      {.Name = "LeftOuterJoin",
       .Lines = ExampleOuter("LEFT OUTER", true),
       .Rows = kParisWithFanny,
       .OrderedBy = {0}},
      // the filter on the customer's city drops the orders without customer again
      {.Name = "FullOuterJoin",
       .Lines = ExampleOuter("FULL OUTER", true),
       .Rows = kParisWithFanny,
       .OrderedBy = {0}},
      {.Name = "RightOuterJoin",
       .Lines = ExampleOuter("RIGHT OUTER", true),
       .Rows = kParis,
       .OrderedBy = {0}},
      {.Name = "LeftOuterJoinOfEveryCity",
       .Lines = ExampleOuter("LEFT OUTER", false),
       .Rows = {"Anna|Lyon|2000", "Anna|Paris|1200", "Ben|Paris|905", "Carla|Lyon|100", "Dora||50",
                "Emil|Marseille|120", "Fanny|Paris|", "Gus|Pau|250", "Hugo|Senlis|75"},
       .OrderedBy = {0}},
      {.Name = "RightOuterJoinOfEveryCity",
       .Lines = ExampleOuter("RIGHT OUTER", false),
       .Rows = {"Anna|Lyon|2000", "Anna|Paris|1200", "Ben|Paris|905", "Carla|Lyon|100", "Dora||50",
                "Emil|Marseille|120", "Gus|Pau|250", "Hugo|Senlis|75", "||480"},
       .OrderedBy = {0}},
      {.Name = "FullOuterJoinOfEveryCity",
       .Lines = ExampleOuter("FULL OUTER", false),
       .Rows = {"Anna|Lyon|2000", "Anna|Paris|1200", "Ben|Paris|905", "Carla|Lyon|100", "Dora||50",
                "Emil|Marseille|120", "Fanny|Paris|", "Gus|Pau|250", "Hugo|Senlis|75", "||480"},
       .OrderedBy = {0}},
      {.Name = "OuterJoinOverTwoFieldPairs",
       .Lines = {"SELECT ", "D1.NAME AS Client,", "D1.CITY AS Ville,", "sum(D2.AMOUNT) AS Montant",
                 "FROM ", " CUSTOMER D1", "LEFT OUTER JOIN ORDERS D2", "  ON D1.CUSTNO = D2.CUSTNO",
                 "  AND D1.NAME = D2.AMOUNT", "WHERE", "((D1.CITY ='Paris') )", "GROUP BY",
                 "D1.NAME,", "D1.CITY", "ORDER BY", "D1.NAME"},
       .OnPostgres = Refused,
       // no name equals an amount: every customer of Paris keeps no order
       .Rows = {"Anna|Paris|", "Ben|Paris|", "Fanny|Paris|"},
       .OrderedBy = {0},
       .Why = "The test's second field pair compares a name with an amount: SQLite finds them "
              "never equal, PostgreSQL refuses to compare a text with a number.",
       .Refusal = "operator does not exist"},

      // --- several databases ---
      {.Name = "TablesOfTwoDatabases",
       .Lines = Example({{5, " :SALES:CUSTOMER D1,"}, {6, " :STOCK:ORDERS D2"}}),
       .OnPostgres = Refused,
       // the orders of STOCK
       .Rows = {"Anna|Paris|10", "Ben|Paris|50", "Fanny|Paris|40"},
       .OrderedBy = {0},
       .Why = ":DATABASE:TABLE is the embedded engine's name of a table of another database; "
              "PostgreSQL refuses it, and an ODBC statement reaches one data source only.",
       .Refusal = "syntax error at or near \":\""},
      {.Name = "TableOfADirectoryDatabase",
       .Lines = Example({{5, " :SALES:CUSTOMER D1,"}, {6, " data/local/ORDERS D2"}}),
       .OnSqlite = NotRun,
       .OnPostgres = NotRun,
       .Why = "The test's directory database names its table without an extension; the "
              "embedded engine reads table files by their extension (.DBF, .DB, .TXT), and "
              "ODBC has no directory databases."},
      {.Name = "ResultTableFileOfAnEarlierStep",
       .Lines = {"SELECT ", "DT1.CLIENT AS Client_2", "FROM ", " RESULT.DBF DT1"},
       .OnPostgres = NotRun,
       .Rows = {"Anna", "Ben"},
       .Why = "Reads the dBASE table an earlier step wrote; ODBC results are never written "
              "into table files.",
       .Source = TCaseSource::ResultTableFile},

      // --- grouping ---
      {.Name = "TotalWithAFilterGoesToHaving",
       .Lines = {"SELECT ", "D1.NAME AS Client,", "D1.CITY AS Ville,", "sum(D2.AMOUNT) AS Montant",
                 "FROM ", " CUSTOMER D1,", " ORDERS D2", "WHERE", "(D1.CUSTNO = D2.CUSTNO)", "AND",
                 "((D1.CITY ='Paris') )", "GROUP BY", "D1.NAME,", "D1.CITY", "Having",
                 "((sum(D2.AMOUNT)> 1000) )", "ORDER BY", "D1.NAME"},
       .Rows = {"Anna|Paris|1200"},
       .OrderedBy = {0}},

      // --- filters ---
      {.Name = "FilterEqualOrEqual",
       .Lines = ExampleFiltered("((D1.CITY ='Paris')  OR (D1.CITY ='Lyon') )"),
       .Rows = {"Anna|Lyon|2000", "Anna|Paris|1200", "Ben|Paris|905", "Carla|Lyon|100"},
       .OrderedBy = {0}},
      // a city that is NULL is neither Paris nor something else
      {.Name = "FilterNotEqualTwice",
       .Lines = ExampleFiltered("((D1.CITY <>  'Paris')  AND (D1.CITY <>  'Lyon') )"),
       .Rows = {"Emil|Marseille|120", "Gus|Pau|250", "Hugo|Senlis|75"},
       .OrderedBy = {0}},
      {.Name = "FilterStarting",
       .Lines = ExampleFiltered("((D1.CITY LIKE 'Pa%') )"),
       .Rows = {"Anna|Paris|1200", "Ben|Paris|905", "Gus|Pau|250"},
       .OrderedBy = {0}},
      {.Name = "FilterEnding",
       .Lines = ExampleFiltered("((D1.CITY LIKE '%is') )"),
       .Rows = {"Anna|Paris|1200", "Ben|Paris|905", "Hugo|Senlis|75"},
       .OrderedBy = {0}},
      {.Name = "FilterContaining",
       .Lines = ExampleFiltered("((D1.CITY LIKE '%ar%') )"),
       .Rows = {"Anna|Paris|1200", "Ben|Paris|905", "Emil|Marseille|120"},
       .OrderedBy = {0}},
      {.Name = "FilterBlank",
       .Lines = ExampleFiltered("((D1.CITY IS NULL) )"),
       .Rows = {"Dora||50"},
       .OrderedBy = {0}},
      {.Name = "FilterBelow",
       .Lines = ExampleFiltered("((D1.CITY< 'M') )"),
       .Rows = {"Anna|Lyon|2000", "Carla|Lyon|100"},
       .OrderedBy = {0}},
      // no value chosen: every customer whose city has a value
      {.Name = "ParameterWithoutValue",
       .Lines = ExampleFiltered("((D1.CITY  LIKE '%') )"),
       .Rows = {"Anna|Lyon|2000", "Anna|Paris|1200", "Ben|Paris|905", "Carla|Lyon|100",
                "Emil|Marseille|120", "Gus|Pau|250", "Hugo|Senlis|75"},
       .OrderedBy = {0}},
      {.Name = "ParameterWithSeveralValues",
       .Lines = ExampleFiltered("((D1.CITY  in ('A', 'B', 'C')) )"),
       .Rows = kNoRow},
      // one literal, which no city equals
      {.Name = "ParameterValueThatCannotLeaveItsLiteral",
       .Lines = ExampleFiltered("((D1.CITY ='x'' OR ''1''=''1') )"),
       .Rows = kNoRow},
      {.Name = "ParameterShownByName",
       .Lines = ExampleFiltered("((D1.CITY =[Ville]) )"),
       .OnSqlite = NotRun,
       .OnPostgres = NotRun,
       .Why = kShownOnly},
      {.Name = "UnknownParameterShownByName",
       .Lines = ExampleFiltered("((D1.CITY =[Paramètre inexistant]) )"),
       .OnSqlite = NotRun,
       .OnPostgres = NotRun,
       .Why = kShownOnly},
      {.Name = "SystemVariableAsADate",
       .Lines = ExampleFiltered("((D1.CITY ='2026-03-05') )"),
       .Rows = kNoRow},

      // --- criteria and the tables they bring ---
      {.Name = "StepCriterion",
       .Lines = ExampleFiltered("((D1.CITY = 'Paris')  AND (D2.CUSTNO = D1.CUSTNO) )"),
       .Rows = kParis,
       .OrderedBy = {0}},
      // the set's criterion leaves Ben's order of 5 out
      {.Name = "StepAndSetCriteria",
       .Lines = {"SELECT ", "D1.NAME AS Client,", "D1.CITY AS Ville,", "sum(D2.AMOUNT) AS Montant",
                 "FROM ", " CUSTOMER D1,", " ORDERS D2", "WHERE", "(D1.CUSTNO = D2.CUSTNO)", "AND",
                 "((D1.CITY = 'Paris')  AND (D2.CUSTNO = D1.CUSTNO) )", "AND",
                 "((D2.AMOUNT > 10) )", "GROUP BY", "D1.NAME,", "D1.CITY", "ORDER BY", "D1.NAME"},
       .Rows = {"Anna|Paris|1200", "Ben|Paris|900"},
       .OrderedBy = {0}},
      {.Name = "TableNamedOnlyByTheCriterion",
       .Lines = {"SELECT ", "D1.NAME AS Client", "FROM ", " CUSTOMER D1,", " REGION D3", "WHERE",
                 "(D3.CITY = D1.CITY)", "AND", "((D3.ZONE = 'Nord') )"},
       .Rows = {"Anna", "Ben", "Ben", "Fanny", "Hugo"}},
      {.Name = "TablesLinkedThroughACommonMaster",
       .Lines = {"SELECT ", "D10.X AS X,", "D11.Y AS Y", "FROM ", " A D10,", " B D11,", " M D12",
                 "WHERE", "(D12.ID = D10.MID)", "AND (D12.ID = D11.MID)"},
       .Rows = {"a1|b1", "a1|b1bis"}},
      // The order lines hang under their order (the first link) and their product, the
      // products under their category: the lines reach the categories through their
      // second master only.
      {.Name = "LinesJoinedToTheCategoriesThroughTheirSecondMaster",
       .Lines = {"SELECT ",
                 "D6.NAME AS Catégorie,",
                 "sum(D4.AMOUNT) AS Ventes,",
                 "D1.CITY AS Ville",
                 "FROM ",
                 " CATEGORY D6,",
                 " ORDERLINE D4,",
                 " CUSTOMER D1,",
                 " ORDERS D2,",
                 " PRODUCT D5",
                 "WHERE",
                 "(D2.ORDERNO = D4.ORDERNO)",
                 "AND (D1.CUSTNO = D2.CUSTNO)",
                 "AND (D6.CATNO = D5.CATNO)",
                 "AND (D5.PRODNO = D4.PRODNO)",
                 "GROUP BY",
                 "D6.NAME,",
                 "D1.CITY",
                 "ORDER BY",
                 "D6.NAME"},
       .Rows = {"Livres|1200|Paris", "Livres|100|Lyon", "Livres|50|", "Musique|850|Paris",
                "Musique|1500|Lyon"},
       .OrderedBy = {0}},
      // no link between the two tables: every pair
      {.Name = "TablesWithoutLink",
       .Lines = {"SELECT ", "D20.K AS K,", "D22.K AS K", "FROM ", " P D20,", " R D22"},
       .Rows = {"1|7", "1|8", "1|9", "2|7", "2|8", "2|9"}},

      // --- calculated fields ---
      {.Name = "CalculatedFieldGroupedOnItsColumnNumber",
       .Lines = {"SELECT ", "D1.NAME AS Client,", "D1.CITY AS Ville,", "sum(D2.AMOUNT) AS Montant,",
                 "(UPPER((D1.NAME) ) || SUBSTR((D1.CITY) , 1, 1 ) ) AS Libellé", "FROM ",
                 " CUSTOMER D1,", " ORDERS D2", "WHERE", "(D1.CUSTNO = D2.CUSTNO)", "AND",
                 "((D1.CITY ='Paris') )", "GROUP BY", "D1.NAME,", "D1.CITY,", "4", "ORDER BY",
                 "D1.NAME"},
       .Rows = {"Anna|Paris|1200|ANNAP", "Ben|Paris|905|BENP"},
       .OrderedBy = {0}},
      {.Name = "TotalOfACalculatedFieldWithoutTheCapability",
       .Lines = {"SELECT ", "D1.NAME AS Client,", "D1.CITY AS Ville,", "sum(D2.AMOUNT) AS Montant,",
                 "max(D1.Formule 1) AS Libellé", "FROM ", " CUSTOMER D1,", " ORDERS D2", "WHERE",
                 "(D1.CUSTNO = D2.CUSTNO)", "AND", "((D1.CITY ='Paris') )", "GROUP BY", "D1.NAME,",
                 "D1.CITY", "ORDER BY", "D1.NAME"},
       .OnSqlite = Refused,
       .OnPostgres = Refused,
       .Why = "Without the dialect's capability to total a formula, the total is applied to "
              "the calculated field's name, D1.Formule 1, which is no column of any table.",
       .Refusal = "near \"1\""},
      // the largest order times 1.2: 700 and 600
      {.Name = "TotalOfAFormula",
       .Lines = {"SELECT ", "D1.NAME AS Client,", "D1.CITY AS Ville,", "sum(D2.AMOUNT) AS Montant,",
                 "max(((D2.AMOUNT)  *  1.2 )) AS Libellé", "FROM ", " CUSTOMER D1,", " ORDERS D2",
                 "WHERE", "(D1.CUSTNO = D2.CUSTNO)", "AND", "((D1.CITY ='Paris') )", "GROUP BY",
                 "D1.NAME,", "D1.CITY", "ORDER BY", "D1.NAME"},
       .Rows = {"Anna|Paris|1200|840", "Ben|Paris|905|720"},
       .OrderedBy = {0}},
      {.Name = "CalculatedFieldWithoutFormula",
       .Lines = {"SELECT ", "D1.NAME AS Client", "FROM ", " CUSTOMER D1"},
       .Rows = {"Anna", "Anna", "Ben", "Ben", "Carla", "Dora", "Emil", "Fanny", "Gus", "Hugo"}},

      // --- views ---
      {.Name = "ViewOfTheWorkedExample",
       .Lines = {"CREATE VIEW _MX_SALES__1", "(Client, Ville, Montant) AS", "SELECT ", "D1.NAME,",
                 "D1.CITY,", "sum(D2.AMOUNT)", "FROM ", " CUSTOMER D1,", " ORDERS D2", "WHERE",
                 "(D1.CUSTNO = D2.CUSTNO)", "AND", "((D1.CITY ='Paris') )", "GROUP BY", "D1.NAME,",
                 "D1.CITY", "ORDER BY", "D1.NAME"},
       .Rows = kParis,
       .OrderedBy = {0}},
      {.Name = "ViewWithoutAliasPrefix",
       .Lines = ExampleUnprefixed(true),
       .Rows = kParis,
       .OrderedBy = {0}},
  };
}

}  // namespace

// Makes gtest print a case in failure messages by its name alone, instead of all its fields.
void PrintTo(const TSqlCase& sqlCase, std::ostream* out) { *out << sqlCase.Name; }

// Names each parameterised test after its case. gtest accepts only letters, digits and underscores
// there, and every Name above keeps to these.
std::string CaseName(const ::testing::TestParamInfo<TSqlCase>& caseInfo) {
  return caseInfo.param.Name;
}

const std::vector<TSqlCase>& SqlCases() {
  // The list is built on the first call only and then shared. FindSqlCase and SqlCase hand out
  // references into it that stay valid until the program ends.
  static const std::vector<TSqlCase> cases = MakeCases();
  return cases;
}

// engine is a pointer to one outcome member, e.g. &TSqlCase::OnPostgres. The cases are copied in
// the list's order, leaving out only those marked NotRun for that engine, so refused cases stay
// in.
std::vector<TSqlCase> CasesRunOn(TCaseOutcome TSqlCase::*engine) {
  std::vector<TSqlCase> cases;
  for (const TSqlCase& sqlCase : SqlCases())
    if (sqlCase.*engine != TCaseOutcome::NotRun) cases.push_back(sqlCase);
  return cases;
}

// Every line must match exactly, spaces included. The first matching case wins, and nullptr is
// returned when none matches.
const TSqlCase* FindSqlCase(const std::vector<std::string>& lines) {
  for (const TSqlCase& sqlCase : SqlCases())
    if (sqlCase.Lines == lines) return &sqlCase;
  return nullptr;
}

const TSqlCase& SqlCase(const std::string& name) {
  for (const TSqlCase& sqlCase : SqlCases())
    if (sqlCase.Name == name) return sqlCase;
  // An unknown name throws, naming the case that was asked for, rather than returning an empty
  // case.
  throw std::invalid_argument("no statement-and-rows case " + name);
}

// The SALES script holds the fixture described at the top of the file.
std::string SalesTables() { return kSalesTables; }
// The STOCK orders give the Paris customers 10, 20 + 30 = 50 and 40. This is how
// TablesOfTwoDatabases shows that it read STOCK's orders beside SALES's customers.
std::string StockTables() { return kStockTables; }

}  // namespace sorbelin::testing
