// SQL generation of query steps: the statement line by line, the joins, the dialect, the
// translation of filters, criteria and formulas, and the literals of values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/MxExceptions.h"
#include "framework/MxServices.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"
#include "query/MxSqlText.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/query/SqlCases.h"

namespace sorbelin::testing {
namespace {

std::vector<std::string> Lines(const TStrings& list) { return list.ToVector(); }

// The model of the worked example: CUSTOMER (1) and ORDERS (2) of the database SALES,
// linked by CUSTNO, and a step reading Client, Ville (filtered on Paris) and the sum of
// Montant, sorted on Client.
class SqlGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterQueryClasses();
    DbEngDatasources().Clear();
    standard_ = DbEngDatasources().Add();
    standard_->SetName("STANDARD");
    standard_->ConstantQuoter = "'";
    standard_->SQLCapabilities = TSetSQLCapabilities{scPrefixSourceField};

    customer_ = AddTestTable(model_, 1, "CUSTOMER", "SALES",
                             {{"CUSTNO"}, {"NAME", "Client"}, {"CITY", "Ville"}});
    orders_ = AddTestTable(model_, 2, "ORDERS", "SALES",
                           {{"CUSTNO", "Numéro"}, {"AMOUNT", "Montant", 'N'}});
    link_ = AddLink(1, 2, "CUSTNO", "CUSTNO");
    TMxDatabaseItem* sales = model_.Databases->Add();
    sales->SetName("SALES");
    sales->DriverName = "STANDARD";
    AddTestEntity(*customer_, 1, "Clients", {"NAME", "CITY"});
    AddTestEntity(*orders_, 2, "Commandes", {"AMOUNT"});
    model_.RebuildAllFields();
    model_.SetCurrentSet(model_.MainSet());
    query_.SetDataModel(&model_);
    query_.SetDomId(model_.MainSet()->Id());
  }
  void TearDown() override {
    DbEngDatasources().Clear();
    DestroyDestinationCatalogue();
  }

  TMxLink* AddLink(int master, int detail, const std::string& masterField,
                   const std::string& detailField) {
    return AddTestLink(model_, master, detail, masterField, detailField);
  }
  static void AddPair(TMxLink& link, const std::string& masterField,
                      const std::string& detailField) {
    TMxFLink* pair = link.FLinks->Add();
    pair->TablesLink->Master = link.Master;
    pair->TablesLink->Detail = link.Detail;
    pair->FieldsLink->MasterName = masterField;
    pair->FieldsLink->DetailName = detailField;
  }

  // The copy of a table in the step's model, which SQL generation reads.
  static TMxTable& InStep(TMxQueryStep& step, const TMxTable& modelTable) {
    return *step.DataModel()->Tables->FindById(modelTable.Id());
  }

  // Adds a column of a table of the step's model copy to the step, in the group of the
  // table's first entity, as the designer does.
  TMxQueryField* Pick(TMxQueryStep& step, TMxTable& modelTable, const std::string& column) {
    TMxTable& table = *step.DataModel()->Tables->FindById(modelTable.Id());
    TMxEntity* entity = table.Entities->Count() ? table.Entities->Items(0) : nullptr;
    step.AddToStep(entity, table.Fields->FindByName(column));
    return step.AllFields().Last();
  }

  TMxQueryStep* ExampleStep() {
    TMxQueryStep* step = query_.AddStep();
    name_ = Pick(*step, *customer_, "NAME");
    name_->SortRange = 0;
    city_ = Pick(*step, *customer_, "CITY");
    AddItem(*city_->FormulaList, foEqual);
    AddItem(*city_->FormulaList, foConst, "Paris", 'A');
    amount_ = Pick(*step, *orders_, "AMOUNT");
    amount_->SetTotal("sum");
    return step;
  }

  std::vector<std::string> Display(TMxQueryStep& step) {
    query_.GenerateSQL(true);
    ExpectCaseOfRows(step);
    return Lines(step.SQL);
  }
  std::vector<std::string> ForRun(TMxQueryStep& step) {
    query_.GenerateSQL(false);
    ExpectCaseOfRows(step);
    return Lines(step.SQL);
  }
  // Every statement generated here also runs on the databases, with its rows: a case of
  // SqlCases.cpp.
  static void ExpectCaseOfRows(const TMxQueryStep& step) {
    if (step.SQL.Count() == 0) return;
    EXPECT_NE(FindSqlCase(Lines(step.SQL)), nullptr)
        << "no case of tests/query/SqlCases.cpp has this statement:\n"
        << step.SQL.Text();
  }

  TMxDataModel model_;
  TMxQuery query_;
  TDbEngDatasource* standard_ = nullptr;
  TMxTable *customer_ = nullptr, *orders_ = nullptr;
  TMxLink* link_ = nullptr;
  TMxQueryField *name_ = nullptr, *city_ = nullptr, *amount_ = nullptr;
};

const std::vector<std::string> kExample = {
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

TEST_F(SqlGenerationTest, WorkedExampleLineForLine) {
  TMxQueryStep* step = ExampleStep();
  EXPECT_EQ(Display(*step), kExample);
  EXPECT_EQ(step->QueryFields().Count(), 3);
  EXPECT_EQ(EntryNames(step->Tables()), (std::vector<std::string>{"CUSTOMER", "ORDERS"}));
  ASSERT_EQ(step->FieldLinks().size(), 1u);
  EXPECT_TRUE(step->SingleDatabase());
  EXPECT_EQ(step->DatabaseName(), "SALES");
  ASSERT_EQ(step->Databases().size(), 2u);  // one entry per table
  EXPECT_EQ(step->Databases()[0]->GetName(), "SALES");
  // building again gives the same statement
  EXPECT_EQ(Display(*step), kExample);
}

TEST_F(SqlGenerationTest, DistinctSelect) {
  TMxQueryStep* step = ExampleStep();
  step->DistinctSelect = true;
  std::vector<std::string> expected = kExample;
  expected[0] = "SELECT distinct";
  EXPECT_EQ(Display(*step), expected);
}

TEST_F(SqlGenerationTest, QuotedNamesDoubleAQuoterInsideTheName) {
  standard_->FieldQuoter = "\"";
  standard_->SQLCapabilities.Include(scQuoteAsField);
  TMxQueryStep* step = ExampleStep();
  name_->SetFullName("Le \"client\"");
  std::vector<std::string> expected = kExample;
  expected[1] = "D1.NAME AS \"Le \"\"client\"\"\",";
  expected[2] = "D1.CITY AS \"Ville\",";
  expected[3] = "sum(D2.AMOUNT) AS \"Montant\"";
  expected[8] = "(D1.\"CUSTNO\" = D2.\"CUSTNO\")";
  EXPECT_EQ(Display(*step), expected);

  // table names too, when the dialect quotes them
  standard_->SQLCapabilities.Include(scQuoteTableName);
  InStep(*step, *customer_).SetName("CUSTOMER \"A\"");
  std::vector<std::string> lines = Display(*step);
  EXPECT_EQ(lines[5], " \"CUSTOMER \"\"A\"\"\" D1,");
}

TEST_F(SqlGenerationTest, OuterJoinIsWrittenUnderItsMasterAndNotListedAgain) {
  link_->LeftOuter = true;
  link_->LeftDefault = true;
  link_->LeftCaption = "tous les clients";
  TMxQueryStep* step = ExampleStep();
  std::vector<std::string> expected = {
      "SELECT ",
      "D1.NAME AS Client,",
      "D1.CITY AS Ville,",
      "sum(D2.AMOUNT) AS Montant",
      "FROM ",
      " CUSTOMER D1",
      "LEFT OUTER JOIN ORDERS D2",
      "  ON D1.CUSTNO = D2.CUSTNO",
      "WHERE",
      "((D1.CITY ='Paris') )",
      "GROUP BY",
      "D1.NAME,",
      "D1.CITY",
      "ORDER BY",
      "D1.NAME",
  };
  EXPECT_EQ(Display(*step), expected);
  // the join item records what the link allows and the default choice
  TMxSqlJoin* join = step->SQLJoins->FindJoin(1, 2);
  ASSERT_NE(join, nullptr);
  EXPECT_TRUE(join->LeftOuter);
  EXPECT_TRUE(join->LeftValue);
  EXPECT_EQ(join->LeftCaption, "tous les clients");

  // the user's choices stay: both sides, then none (an inner join again)
  join->RightValue = true;
  EXPECT_EQ(Display(*step)[6], "FULL OUTER JOIN ORDERS D2");
  join->LeftValue = false;
  EXPECT_EQ(Display(*step)[6], "RIGHT OUTER JOIN ORDERS D2");
  join->RightValue = false;
  EXPECT_EQ(Display(*step), kExample);
  EXPECT_EQ(step->SQLJoins->Count(), 1);
}

TEST_F(SqlGenerationTest, OuterJoinsWithoutFilterKeepTheRowsWithoutPartner) {
  link_->LeftOuter = link_->RightOuter = true;
  link_->LeftDefault = true;
  TMxQueryStep* step = ExampleStep();
  city_->FormulaList->Clear();
  std::vector<std::string> expected = {
      "SELECT ",
      "D1.NAME AS Client,",
      "D1.CITY AS Ville,",
      "sum(D2.AMOUNT) AS Montant",
      "FROM ",
      " CUSTOMER D1",
      "LEFT OUTER JOIN ORDERS D2",
      "  ON D1.CUSTNO = D2.CUSTNO",
      "GROUP BY",
      "D1.NAME,",
      "D1.CITY",
      "ORDER BY",
      "D1.NAME",
  };
  EXPECT_EQ(Display(*step), expected);
  TMxSqlJoin* join = step->SQLJoins->FindJoin(1, 2);
  ASSERT_NE(join, nullptr);
  join->LeftValue = false;
  join->RightValue = true;
  expected[6] = "RIGHT OUTER JOIN ORDERS D2";
  EXPECT_EQ(Display(*step), expected);
  join->LeftValue = true;
  expected[6] = "FULL OUTER JOIN ORDERS D2";
  EXPECT_EQ(Display(*step), expected);
}

TEST_F(SqlGenerationTest, OuterJoinOverTwoFieldPairsIsOneJoin) {
  link_->LeftOuter = link_->LeftDefault = true;
  AddPair(*link_, "NAME", "AMOUNT");  // a second pair of the same link
  TMxQueryStep* step = ExampleStep();
  std::vector<std::string> lines = Display(*step);
  EXPECT_EQ(lines[6], "LEFT OUTER JOIN ORDERS D2");
  EXPECT_EQ(lines[7], "  ON D1.CUSTNO = D2.CUSTNO");
  EXPECT_EQ(lines[8], "  AND D1.NAME = D2.AMOUNT");
  EXPECT_EQ(lines[9], "WHERE");
}

TEST_F(SqlGenerationTest, TablesOfTwoDatabasesAreNamedWithTheirDatabase) {
  orders_->Database = "STOCK";
  TMxQueryStep* step = ExampleStep();
  std::vector<std::string> lines = Display(*step);
  EXPECT_EQ(lines[5], " :SALES:CUSTOMER D1,");
  EXPECT_EQ(lines[6], " :STOCK:ORDERS D2");
  EXPECT_FALSE(step->SingleDatabase());

  // a directory database: the table file's path
  InStep(*step, *orders_).Database = "data/local";
  EXPECT_EQ(Display(*step)[6], " data/local/ORDERS D2");
  // the same database written in another case, with a trailing separator, is one
  InStep(*step, *orders_).Database = "sales/";
  EXPECT_EQ(Display(*step)[6], " ORDERS D2");
  EXPECT_TRUE(step->SingleDatabase());
}

TEST_F(SqlGenerationTest, DialectOfTheDatabaseDriverElseStandard) {
  TDbEngDatasource* other = DbEngDatasources().Add();
  other->SetName("PGSQL");
  other->ConstantQuoter = "'";
  other->FieldQuoter = "\"";
  other->SQLCapabilities =
      TSetSQLCapabilities{scPrefixSourceField, scQuoteSourceField, scLimitRows};
  other->SQLLimitRowsSyntax = "LIMIT %d";
  other->SQLLimitRowCount = 50;
  model_.Databases->Items(0)->DriverName = "pgsql";
  TMxQueryStep* step = ExampleStep();
  std::vector<std::string> lines = Display(*step);
  EXPECT_EQ(lines[1], "D1.\"NAME\" AS Client,");
  EXPECT_EQ(lines.back(), "LIMIT 50");

  // a limit that does not format leaves no line and no error
  other->SQLLimitRowsSyntax = "LIMIT %d OFFSET %d";
  EXPECT_EQ(Display(*step).back(), "D1.\"NAME\"");

  // an unknown driver: STANDARD; without STANDARD: an internal error
  step->DataModel()->Databases->Items(0)->DriverName = "NOSUCH";
  EXPECT_EQ(Display(*step), kExample);
  standard_->SetName("OTHER");
  try {
    Display(*step);
    FAIL() << "no STANDARD dialect";
  } catch (const EMxInternal& error) {
    EXPECT_STREQ(error.what(), "Default driver not found : STANDARD");
  }
}

TEST_F(SqlGenerationTest, TotalWithAFilterGoesToHaving) {
  TMxQueryStep* step = ExampleStep();
  AddItem(*amount_->FormulaList, foSup);
  AddItem(*amount_->FormulaList, foConst, "1000", 'N');
  std::vector<std::string> lines = Display(*step);
  std::vector<std::string> tail(lines.end() - 6, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"D1.NAME,", "D1.CITY", "Having",
                                            "((sum(D2.AMOUNT)> 1000) )", "ORDER BY", "D1.NAME"}));
}

TEST_F(SqlGenerationTest, FilterOperatorsTranslateToClosedConditions) {
  struct Case {
    std::vector<std::pair<TOperator, std::string>> items;
    std::string sql;
  };
  const std::vector<Case> cases = {
      {{{foEqual, ""}, {foConst, "Paris"}, {foOr, ""}, {foEqual, ""}, {foConst, "Lyon"}},
       "((D1.CITY ='Paris')  OR (D1.CITY ='Lyon') )"},
      {{{foNotEqual, ""}, {foConst, "Paris"}, {foNotEqual, ""}, {foConst, "Lyon"}},
       "((D1.CITY <>  'Paris')  AND (D1.CITY <>  'Lyon') )"},
      {{{foStarting, ""}, {foConst, "Pa"}}, "((D1.CITY LIKE 'Pa%') )"},
      {{{foEnding, ""}, {foConst, "is"}}, "((D1.CITY LIKE '%is') )"},
      {{{foContaining, ""}, {foConst, "ar"}}, "((D1.CITY LIKE '%ar%') )"},
      {{{foBlank, ""}}, "((D1.CITY IS NULL) )"},
      {{{foInf, ""}, {foConst, "M"}}, "((D1.CITY< 'M') )"},
  };
  TMxQueryStep* step = ExampleStep();
  for (const Case& test : cases) {
    city_->FormulaList->Clear();
    for (const auto& [op, text] : test.items) AddItem(*city_->FormulaList, op, text, 'A');
    std::vector<std::string> lines = Display(*step);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[10], test.sql);
  }
}

TEST_F(SqlGenerationTest, FilterParameterWithNoOneOrSeveralValues) {
  TMxParam* param = query_.Params->Add();
  param->SetId(7);
  param->SetName("Ville");
  TMxParamControl* control = query_.ParamControls->Add();
  control->SetParamName("Ville");
  TMxQueryStep* step = ExampleStep();
  city_->FormulaList->Clear();
  AddItem(*city_->FormulaList, foEqual);
  TMxFormula* var = AddItem(*city_->FormulaList, foVar, "", 'A');
  var->VarId = 7;

  struct Case {
    std::vector<std::string> answers;
    std::string sql;
  };
  const std::vector<Case> cases = {
      {{}, "((D1.CITY  LIKE '%') )"},
      {{"Paris"}, "((D1.CITY ='Paris') )"},
      {{"A", "B", "C"}, "((D1.CITY  in ('A', 'B', 'C')) )"},
      // a value cannot leave its literal
      {{"x' OR '1'='1"}, "((D1.CITY ='x'' OR ''1''=''1') )"},
  };
  for (const Case& test : cases) {
    control->Answers.Clear();
    for (const std::string& answer : test.answers) control->Answers.Add(answer);
    EXPECT_EQ(ForRun(*step)[10], test.sql);
  }
  // shown by name in the designer, whatever was answered
  EXPECT_EQ(Display(*step)[10], "((D1.CITY =[Ville]) )");

  // a parameter that does not resolve
  var->VarId = 99;
  EXPECT_EQ(Display(*step)[10], "((D1.CITY =[Paramètre inexistant]) )");
  try {
    ForRun(*step);
    FAIL() << "an unknown parameter runs";
  } catch (const EMxAbort& error) {
    EXPECT_STREQ(error.what(), "[Paramètre inexistant]");
  }
  EXPECT_EQ(query_.BuildMode, TBuildMode::Idle);  // whatever happened
}

TEST_F(SqlGenerationTest, CriteriaOfTheStepAndTheSet) {
  TMxQueryStep* step = ExampleStep();
  city_->FormulaList->Clear();
  AddFieldItem(*step->StepCriteria, 1, "CITY");
  AddItem(*step->StepCriteria, foEqual);
  AddItem(*step->StepCriteria, foConst, "Paris", 'A');
  AddItem(*step->StepCriteria, foAnd);
  AddFieldItem(*step->StepCriteria, 2, "CUSTNO");
  AddItem(*step->StepCriteria, foEqual);
  AddFieldItem(*step->StepCriteria, 1, "CUSTNO");
  std::vector<std::string> lines = Display(*step);
  ASSERT_GT(lines.size(), 10u);
  // a field on the right of a comparison closes it like a value
  EXPECT_EQ(lines[10], "((D1.CITY = 'Paris')  AND (D2.CUSTNO = D1.CUSTNO) )");

  // the set's criterion follows the step's
  TMxDomain* set = step->DataModel()->CurrentSet();
  ASSERT_NE(set, nullptr);
  AddFieldItem(*set->Criteria, 2, "AMOUNT");
  AddItem(*set->Criteria, foSup);
  AddItem(*set->Criteria, foConst, "10", 'N');
  lines = Display(*step);
  EXPECT_EQ(lines[11], "AND");
  EXPECT_EQ(lines[12], "((D2.AMOUNT > 10) )");
}

TEST_F(SqlGenerationTest, TableNamedOnlyByTheCriterionJoinsTheStatement) {
  TMxTable* region = AddTestTable(model_, 3, "REGION", "SALES", {{"CITY"}, {"ZONE"}});
  AddLink(3, 1, "CITY", "CITY");
  query_.RebindSteps();
  TMxQueryStep* step = query_.AddStep();
  Pick(*step, *customer_, "NAME");
  AddFieldItem(*step->StepCriteria, region->Id(), "ZONE");
  AddItem(*step->StepCriteria, foEqual);
  AddItem(*step->StepCriteria, foConst, "Nord", 'A');
  std::vector<std::string> expected = {
      "SELECT ", "D1.NAME AS Client",   "FROM ", " CUSTOMER D1,",         " REGION D3",
      "WHERE",   "(D3.CITY = D1.CITY)", "AND",   "((D3.ZONE = 'Nord') )",
  };
  EXPECT_EQ(Display(*step), expected);
}

TEST_F(SqlGenerationTest, TablesLinkedThroughACommonMaster) {
  // A (10) and B (11) both details of M (12): the path A, M, B brings M in
  TMxTable* a = AddTestTable(model_, 10, "A", "SALES", {{"MID"}, {"X"}});
  TMxTable* b = AddTestTable(model_, 11, "B", "SALES", {{"MID"}, {"Y"}});
  AddTestTable(model_, 12, "M", "SALES", {{"ID"}});
  AddLink(12, 10, "ID", "MID");
  AddLink(12, 11, "ID", "MID");
  query_.RebindSteps();
  TMxQueryStep* step = query_.AddStep();
  Pick(*step, *a, "X");
  Pick(*step, *b, "Y");
  std::vector<std::string> expected = {
      "SELECT ",
      "D10.X AS X,",
      "D11.Y AS Y",
      "FROM ",
      " A D10,",
      " B D11,",
      " M D12",
      "WHERE",
      "(D12.ID = D10.MID)",
      "AND (D12.ID = D11.MID)",
  };
  EXPECT_EQ(Display(*step), expected);
}

// A site's sales: the order lines have two masters, their order (the link listed first)
// and their product; the products have their category, the orders their customer. A
// step reading categories, lines and customers, but not products: the first masters
// lead from the lines to the customers only, the categories are reached through the
// lines' second master.
TEST_F(SqlGenerationTest, LinesReachTheirCategoryThroughTheirSecondMaster) {
  TDmField* orderNumber = orders_->Fields->Add();
  orderNumber->SetName("ORDERNO");
  orderNumber->SetFullName("N° commande");
  TMxTable* lines = AddTestTable(model_, 4, "ORDERLINE", "SALES",
                                 {{"ORDERNO", "N° commande de la ligne"},
                                  {"PRODNO", "N° produit de la ligne"},
                                  {"AMOUNT", "Ventes", 'N'}});
  AddTestTable(model_, 5, "PRODUCT", "SALES",
               {{"PRODNO", "N° produit"}, {"LABEL", "Produit"}, {"CATNO", "N° catégorie"}});
  TMxTable* categories =
      AddTestTable(model_, 6, "CATEGORY", "SALES", {{"CATNO"}, {"NAME", "Catégorie"}});
  AddLink(2, 4, "ORDERNO", "ORDERNO");
  AddLink(5, 4, "PRODNO", "PRODNO");
  AddLink(6, 5, "CATNO", "CATNO");
  AddTestEntity(*lines, 1, "Lignes", {"AMOUNT"});
  AddTestEntity(*categories, 1, "Catégories", {"NAME"});
  query_.RebindSteps();
  TMxQueryStep* step = query_.AddStep();
  Pick(*step, *categories, "NAME")->SortRange = 0;
  Pick(*step, *lines, "AMOUNT")->SetTotal("sum");
  Pick(*step, *customer_, "CITY");
  EXPECT_EQ(Display(*step), SqlCase("LinesJoinedToTheCategoriesThroughTheirSecondMaster").Lines);
  EXPECT_EQ(EntryNames(step->Tables()),
            (std::vector<std::string>{"CATEGORY", "ORDERLINE", "CUSTOMER", "ORDERS", "PRODUCT"}));
  // categories and customers have no common master, but the lines join them
  EXPECT_TRUE(step->LinkWarnings().empty()) << step->LinkWarnings().front();
}

// Two tables no link joins: the statement combines every row of one with every row of
// the other, and the step says so, naming the entities the user sees (the table's
// display name for a table whose fields are in no entity of the step).
TEST_F(SqlGenerationTest, TablesLeftApartAreNamedInTheStepsWarning) {
  TMxTable* p = AddTestTable(model_, 20, "P", "SALES", {{"K"}});
  TMxTable* r = AddTestTable(model_, 22, "R", "SALES", {{"K"}});
  r->FullName = "Table R";
  AddTestEntity(*p, 1, "Pièces", {"K"});
  query_.RebindSteps();
  TMxQueryStep* step = query_.AddStep();
  Pick(*step, *p, "K");
  Pick(*step, *r, "K");
  EXPECT_EQ(Display(*step), SqlCase("TablesWithoutLink").Lines);
  EXPECT_EQ(step->LinkWarnings(),
            (std::vector<std::string>{
                "Les entités Pièces et Table R ne sont liées par aucun lien : chaque ligne de "
                "l'une est combinée avec chaque ligne de l'autre."}));
}

TEST_F(SqlGenerationTest, LinksFormingACycleEndTheRootPath) {
  // P and Q are each other's master; R hangs under S: no common master with P
  TMxTable* p = AddTestTable(model_, 20, "P", "SALES", {{"K"}});
  AddTestTable(model_, 21, "Q", "SALES", {{"K"}});
  TMxTable* r = AddTestTable(model_, 22, "R", "SALES", {{"K"}});
  AddTestTable(model_, 23, "S", "SALES", {{"K"}});
  AddLink(21, 20, "K", "K");
  AddLink(20, 21, "K", "K");
  AddLink(23, 22, "K", "K");
  query_.RebindSteps();
  TMxQueryStep* step = query_.AddStep();
  Pick(*step, *p, "K");
  Pick(*step, *r, "K");
  std::vector<std::string> lines = Display(*step);
  EXPECT_EQ(EntryNames(step->Tables()), (std::vector<std::string>{"P", "R"}));
  EXPECT_TRUE(step->FieldLinks().empty());
}

TEST_F(SqlGenerationTest, CalculatedFields) {
  // SQL functions of the installation: UPPER(text), and SUBSTR with a static argument
  TMxSQLFunction* upper = SQLFunctions().Add();
  upper->SetName("Majuscules");
  upper->SQLCode = "UPPER";
  upper->Params->Add()->ParamType = ptString;
  TMxSQLFunction* first = SQLFunctions().Add();
  first->SetName("Initiale");
  first->SQLCode = "SUBSTR";
  first->Params->Add();
  TMxSQLFunctionParam* from = first->Params->Add();
  from->Static = true;
  from->SQLCode = ", 1, 1";

  standard_->SQLStringConcatOperator = "||";
  TMxQueryStep* step = ExampleStep();
  TMxQueryField* calculated = step->AllFields().Last();
  auto* formula = static_cast<TMxQueryField*>(calculated->Duplicate(nullptr));
  std::unique_ptr<TMxQueryField> owner(formula);
  formula->Calculated = true;
  formula->SetName("Formule 1");
  formula->SetFullName("Libellé");
  formula->SetTotal("");
  formula->SetChecked(true);
  formula->SetTableId(0);
  formula->SetQueryTableId(0);
  formula->SetTable(&model_.CalcTable());
  formula->SetQueryTable(&model_.CalcTable());
  TMxFormula* call = AddItem(*formula->FormulaList, foConst, "", 'A');
  call->FunctionName = "Majuscules";
  AddFieldItem(*formula->FormulaList, 1, "NAME");
  AddItem(*formula->FormulaList, foPlus);
  TMxFormula* initial = AddItem(*formula->FormulaList, foConst, "", 'A');
  initial->FunctionName = "Initiale";
  AddFieldItem(*formula->FormulaList, 1, "CITY");
  step->AddToStep(nullptr, formula);
  std::vector<std::string> lines = Display(*step);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[4], "(UPPER((D1.NAME) ) || SUBSTR((D1.CITY) , 1, 1 ) ) AS Libellé");
  // grouped on its column number, not on its expression
  EXPECT_NE(std::find(lines.begin(), lines.end(), "4"), lines.end());

  // arithmetic on numbers, a total on the formula when the dialect allows it
  TMxQueryField* stepFormula = step->AllFields().Last();
  stepFormula->FormulaList->Clear();
  AddFieldItem(*stepFormula->FormulaList, 2, "AMOUNT");
  stepFormula->FormulaList->Items(0)->LongTypeId = 'N';
  AddItem(*stepFormula->FormulaList, foMult);
  AddItem(*stepFormula->FormulaList, foConst, "1.2", 'N');
  stepFormula->SetTotal("max");
  EXPECT_EQ(Display(*step)[4], "max(D1.Formule 1) AS Libellé");
  standard_->SQLCapabilities.Include(scCalculatedSum);
  EXPECT_EQ(Display(*step)[4], "max(((D2.AMOUNT)  *  1.2 )) AS Libellé");

  // a formula naming a field the model does not have
  stepFormula->FormulaList->Items(0)->FieldName = "GONE";
  try {
    Display(*step);
    FAIL() << "a missing field was accepted";
  } catch (const EMxInternal& error) {
    EXPECT_STREQ(error.what(),
                 "Field not found in domain :\rFieldTblId = 2\rFieldName = GONE\rFieldStepId = 1");
  }
  SQLFunctions().Clear();
}

TEST_F(SqlGenerationTest, CalculatedFieldWithoutFormulaHasNoColumn) {
  TMxQueryStep* step = query_.AddStep();
  auto formula = std::make_unique<TMxQueryField>(nullptr);
  formula->Calculated = true;
  formula->SetName("Formule 1");
  formula->SetFullName("Vide");
  formula->SetChecked(true);
  formula->SetTable(&model_.CalcTable());
  formula->SetQueryTable(&model_.CalcTable());
  formula->SortRange = 0;
  step->AddToStep(nullptr, formula.get());
  // alone: no statement at all
  EXPECT_TRUE(Display(*step).empty());
  // beside a column: no column, no ORDER BY position
  Pick(*step, *customer_, "NAME");
  EXPECT_EQ(Display(*step),
            (std::vector<std::string>{"SELECT ", "D1.NAME AS Client", "FROM ", " CUSTOMER D1"}));
}

TEST_F(SqlGenerationTest, ViewHeaderListsTheColumnNames) {
  TMxQueryStep* step = ExampleStep();
  step->Destinations->GenerateView = true;
  query_.ViewPrefix = "SALES";
  std::vector<std::string> lines = Display(*step);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0], "CREATE VIEW _MX_SALES__1");
  EXPECT_EQ(lines[1], "(Client, Ville, Montant) AS");
  EXPECT_EQ(lines[2], "SELECT ");
  EXPECT_EQ(lines[3], "D1.NAME,");  // the names are in the header, not after AS
  // a prefix that could change the statement is refused
  query_.ViewPrefix = "X; DROP TABLE ORDERS";
  EXPECT_THROW(Display(*step), EMxException);
}

TEST_F(SqlGenerationTest, ResultTableOfAStepWritingATableFile) {
  TDestinationItem* dbase = DestinationCatalogue().Add();
  dbase->SetName("dBASE");
  dbase->Output = doTable;
  dbase->Extension = "DBF";
  TMxQueryStep* first = ExampleStep();
  first->Destinations->FindByName("dBASE")->FileName = "/data/out/RESULT";
  TMxQueryStep* second = query_.AddStep();
  TMxTable* result = second->AddResultTable(1);
  EXPECT_EQ(result->Entities->Items(0)->GetName(), "Etape 1");
  ASSERT_EQ(result->Fields->Count(), 3);
  TDmField* client = result->Fields->Items(0);
  // the display name is made unique beside the model's own "Client"; the column is read
  // under the name the dBASE table holds
  EXPECT_EQ(client->FullName(), "Client_2");
  EXPECT_EQ(client->GetName(), "CLIENT");
  second->AddToStep(result->Entities->Items(0), client);
  EXPECT_EQ(Display(*second), (std::vector<std::string>{"SELECT ", "DT1.CLIENT AS Client_2",
                                                        "FROM ", " RESULT.DBF DT1"}));
  EXPECT_EQ(second->DatabaseName(), "/data/out");
  EXPECT_THROW(first->AddResultTable(1), EMxException);  // only earlier steps
}

TEST_F(SqlGenerationTest, ViewsNeedTheDialectTheRightAndAPrefix) {
  {
    TServicesScope services;
    services->Login = [](const std::string&, std::string& user, std::string& password) {
      user = "Admin";
      password = "";
      return true;
    };
    model_.AfterLoad();
  }
  TMxQueryStep* step = ExampleStep();  // with a total: an aggregate view
  TMxUser* user = step->DataModel()->CurrentUser();
  ASSERT_NE(user, nullptr);
  user->Rights.Include(urCreateViews);
  user->ViewPrefix = "JD";
  struct Case {
    TSetSQLCapabilities capabilities;
    bool right;
    std::string prefix;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {{scPrefixSourceField}, true, "JD", false},
      {{scCreateViews}, true, "JD", false},  // aggregates need their own capability
      {{scCreateViews, scAgregateViews}, true, "JD", true},
      {{scCreateViews, scAgregateViews}, false, "JD", false},
      {{scCreateViews, scAgregateViews}, true, "", false},
  };
  for (const Case& test : cases) {
    standard_->SQLCapabilities = test.capabilities;
    if (test.right)
      user->Rights.Include(urCreateViews);
    else
      user->Rights.Exclude(urCreateViews);
    user->ViewPrefix = test.prefix;
    Display(*step);
    EXPECT_EQ(step->CanCreateView(), test.allowed);
  }
  // the view is named after the query's and the user's prefixes and the step
  user->ViewPrefix = "JD";
  query_.ViewPrefix = "SALES";
  step->Destinations->GenerateView = true;
  EXPECT_EQ(Display(*step)[0], "CREATE VIEW _MX_SALES_JD_1");
}

// Dropping an entity, or "Tous les champs", that holds a field the step has already left
// that field as it was: a second copy's empty total replaced the first's, and the sum and
// its GROUP BY were gone (one row per order instead of one per customer).
TEST_F(SqlGenerationTest, FieldAlreadyInTheStepIsNotAddedAgain) {
  TMxQueryStep* step = ExampleStep();
  TMxTable& orders = InStep(*step, *orders_);
  TMxQueryStep::TFieldsAdded added = step->AddToStep(orders.Entities->Items(0), nullptr);
  EXPECT_EQ(added.Added, 0);
  EXPECT_EQ(added.AlreadyInStep, (std::vector<std::string>{"Montant"}));
  EXPECT_EQ(Display(*step), kExample);

  // every field of the set: only those the step lacks are added
  TMxEntity* all = step->DataModel()->CurrentEntities().Last();
  ASSERT_EQ(all->GetName(), "Tous les champs");
  added = step->AddToStep(all, nullptr);
  EXPECT_EQ(added.Added, 2);  // the two CUSTNO columns
  std::vector<std::string> left = added.AlreadyInStep;
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Client", "Montant", "Ville"}));
  query_.GenerateSQL(true);
  const std::vector<std::string> lines = Lines(step->SQL);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "sum(D2.AMOUNT) AS Montant,") +
                std::count(lines.begin(), lines.end(), "sum(D2.AMOUNT) AS Montant"),
            1)
      << step->SQL.Text();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GROUP BY"), lines.end()) << step->SQL.Text();
  int amounts = 0;
  for (TMxQueryField* field : step->AllFields()) amounts += field->GetName() == "AMOUNT";
  EXPECT_EQ(amounts, 1);
}

TEST_F(SqlGenerationTest, ColumnNamesAreNotBlankAndNotAnotherColumns) {
  TMxQueryStep* step = ExampleStep();
  EXPECT_EQ(step->ColumnNameProblem(*city_, "Ville du client"), "");
  EXPECT_EQ(step->ColumnNameProblem(*city_, "Ville"), "");  // its own name
  EXPECT_EQ(step->ColumnNameProblem(*city_, "client"),
            "La colonne Client de l'étape porte déjà ce nom.");
  EXPECT_EQ(step->ColumnNameProblem(*city_, "   "), "Le nom d'une colonne ne peut pas être vide.");
}

TEST_F(SqlGenerationTest, SystemVariableIsADateLiteralOfTheDialect) {
  TServicesScope services;
  services->Clock = [] { return EncodeDate(2026, 3, 5) + EncodeTime(14, 30, 0); };
  standard_->SQLDateFormater = "%y-%m-%d";
  standard_->SQLCapabilities.Include(scQuoteDates);
  TMxQueryStep* step = ExampleStep();
  city_->FormulaList->Clear();
  AddItem(*city_->FormulaList, foEqual);
  AddItem(*city_->FormulaList, foSysVar, "AUJOURD'HUI");
  EXPECT_EQ(Display(*step)[10], "((D1.CITY ='2026-03-05') )");
}

TEST(SqlLiteralTest, ValuesBecomeLiteralsOfTheirType) {
  TSQLSyntaxProperties syntax;
  syntax.ConstantQuoter = "'";
  struct Case {
    std::string value;
    char type;
    std::string formatter;
    bool quoteDates;
    std::string literal;
  };
  const std::vector<Case> cases = {
      {"Paris", 'A', "", false, "'Paris'"},
      {"'Paris'", 'A', "", false, "'Paris'"},  // the user's own quotes
      {"O'Brien", 'A', "", false, "'O''Brien'"},
      {"x' OR '1'='1", 'A', "", false, "'x'' OR ''1''=''1'"},
      {"10:30", 'T', "", false, "'10:30'"},
      {"31/12/1999", 'D', "%d/%m/%y", false, "31/12/1999"},
      {"31/12/1999", 'D', "%m/%d/%y", false, "12/31/1999"},
      {"31/12/1999", 'D', "%y-%m-%d", false, "1999-12-31"},
      {"31.12.1999", '@', "", false, "31/12/1999"},
      {"5/1/2020", 'D', "%y-%m-%d", true, "'2020-01-05'"},
      {"12.5", 'N', "", false, "12.5"},
      {" -3 ", 'N', "", false, "-3"},
      {"T", 'L', "", false, "T"},
  };
  for (const Case& test : cases) {
    syntax.SQLDateFormater = test.formatter;
    syntax.SQLCapabilities =
        test.quoteDates ? TSetSQLCapabilities{scQuoteDates} : TSetSQLCapabilities{};
    EXPECT_EQ(SqlLiteral(syntax, test.value, test.type), test.literal) << test.value;
  }
}

TEST(SqlLiteralTest, ValuesThatDoNotReadAsTheirTypeAreRefused) {
  TSQLSyntaxProperties syntax;
  syntax.ConstantQuoter = "'";
  struct Case {
    std::string value;
    char type;
    std::string formatter;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"31/12", 'D', "", "Date incorrecte : 31/12 (forme attendue : jj/mm/aaaa)"},
      {"31/12/1999/1", 'D', "", "Date incorrecte : 31/12/1999/1 (forme attendue : jj/mm/aaaa)"},
      {"1/1/1999) OR (1=1", 'D', "",
       "Date incorrecte : 1/1/1999) OR (1=1 (forme attendue : jj/mm/aaaa)"},
      {"31/12/1999", 'D', "%d.%m", "Bad format : %d.%m"},
      {"1 OR 1=1", 'N', "", "La constante 1 OR 1=1 doit être un nombre"},
      {"T OR 1", 'L', "", "La constante T OR 1 doit être une valeur logique"},
  };
  for (const Case& test : cases) {
    syntax.SQLDateFormater = test.formatter;
    try {
      SqlLiteral(syntax, test.value, test.type);
      ADD_FAILURE() << test.value << " was accepted";
    } catch (const EMxException& error) {
      EXPECT_EQ(error.what(), test.message);
    }
  }
}

TEST(SqlNamesTest, QuotersInsideNamesAreDoubled) {
  TSQLSyntaxProperties syntax;
  syntax.FieldQuoter = "\"";
  EXPECT_EQ(QuoteField(syntax, "a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(QuoteTable(syntax, "T"), "T");
  syntax.SQLCapabilities.Include(scQuoteTableName);
  EXPECT_EQ(QuoteTable(syntax, "T\"1"), "\"T\"\"1\"");
}

}  // namespace
}  // namespace sorbelin::testing
