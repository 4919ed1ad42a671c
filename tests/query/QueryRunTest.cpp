// Runs of queries on the embedded engine: prompting, building for a run, executing the
// steps in order, and a second step reading the first one's result through a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxServices.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

class QueryRunTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterQueryClasses();
    // the dialects the installation ships
    ASSERT_TRUE(std::filesystem::exists(InstallDir() + "/BDEDRIV.MXF"));
    DbEngDatasources().LoadFromFile(InstallDir() + "/BDEDRIV.MXF");

    customer_ = AddTestTable(model_, 1, "CUSTOMER", "SALES",
                             {{"CUSTNO", "Numéro", 'N'}, {"NAME", "Client"}, {"CITY", "Ville"}});
    orders_ = AddTestTable(model_, 2, "ORDERS", "SALES",
                           {{"CUSTNO", "Client n°", 'N'}, {"AMOUNT", "Montant", 'N'}});
    AddTestLink(model_, 1, 2, "CUSTNO", "CUSTNO");
    TMxDatabaseItem* sales = model_.Databases->Add();
    sales->SetName("SALES");
    sales->DriverName = "SQLITE";
    AddTestEntity(*customer_, 1, "Clients", {"NAME", "CITY"});
    AddTestEntity(*orders_, 2, "Commandes", {"AMOUNT"});
    model_.RebuildAllFields();
    model_.SetCurrentSet(model_.MainSet());

    query_ = std::make_unique<TMxQuery>();
    query_->SetDataModel(&model_);
    query_->SetDomId(model_.MainSet()->Id());
    query_->SetName("Ventes");
    query_->ViewPrefix = "Q";
    query_->OnProgress = [this](TMxItem*, const std::string& text) { progress_.push_back(text); };
  }
  void TearDown() override {
    query_.reset();  // releases the answers while the engine is still there
    DbEngDatasources().Clear();
    EngineTest::TearDown();
  }

  TMxQueryField* Pick(TMxQueryStep& step, int tableId, const std::string& column) {
    TMxTable& table = *step.DataModel()->Tables->FindById(tableId);
    step.AddToStep(table.Entities->Items(0), table.Fields->FindByName(column));
    return step.AllFields().Last();
  }

  // Step 1: sum of the amounts per customer of the city asked for, kept as a view.
  // Step 2: the customers of that view above 5, read through a result table.
  void MakeTwoSteps() {
    TMxParam* city = query_->Params->Add();
    city->SetId(1);
    city->SetName("Ville");
    control_ = query_->ParamControls->Add();
    control_->SetParamName("Ville");

    TMxQueryStep* first = query_->AddStep();
    first->Destinations->GenerateView = true;
    Pick(*first, 1, "NAME");
    TMxQueryField* cityField = Pick(*first, 1, "CITY");
    TMxFormula* equal = cityField->FormulaList->Add();
    equal->Operator = foEqual;
    TMxFormula* var = cityField->FormulaList->Add();
    var->Operator = foVar;
    var->VarId = 1;
    var->LongTypeId = 'A';
    Pick(*first, 2, "AMOUNT")->SetTotal("sum");

    TMxQueryStep* second = query_->AddStep();
    TMxTable* result = second->AddResultTable(1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Id(), -1);
    EXPECT_EQ(EntryNames(*result->Fields),
              (std::vector<std::string>{"Client", "Ville", "Montant"}));
    TMxQueryField* client = Pick(*second, -1, "Client");
    client->SortRange = 0;
    TMxQueryField* amount = Pick(*second, -1, "Montant");
    AddItem(*amount->FormulaList, foSup);
    AddItem(*amount->FormulaList, foConst, "5", 'N');
  }

  void AnswerPrompt(const std::vector<std::string>& values) {
    services_->Prompt = [values](TMxDataModel*, const std::string&, TMxParamControlList& controls,
                                 bool) {
      for (TMxParamControl* control : controls) {
        control->Answers.Clear();
        for (const std::string& value : values) control->Answers.Add(value);
      }
      return true;
    };
  }

  Rows AnswerRows(int step) {
    TIMxDataset* answer = query_->Steps().Items(step)->Answer();
    if (!answer) return {};
    answer->First();
    return ReadRows(*answer);
  }

  // The views of the sales database, read with a connection of the test's own.
  std::vector<std::string> Views() {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    sqlite3_open(sales_.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
  }

  TMxDataModel model_;
  std::unique_ptr<TMxQuery> query_;
  TMxTable *customer_ = nullptr, *orders_ = nullptr;
  TMxParamControl* control_ = nullptr;
  std::vector<std::string> progress_;
};

TEST_F(QueryRunTest, SecondStepReadsTheFirstStepsViewAndRunsAgain) {
  MakeTwoSteps();
  AnswerPrompt({"Paris"});
  query_->Run();
  EXPECT_EQ(AnswerRows(0),
            (Rows{{"Ben O'Brien", "Paris", "1000000"}, {"Carla Rossi", "Paris", "2.5"}}));
  EXPECT_EQ(AnswerRows(1), (Rows{{"Ben O'Brien", "1000000"}}));
  EXPECT_EQ(Views(), (std::vector<std::string>{"_MX_Q__1"}));
  EXPECT_EQ(progress_, (std::vector<std::string>{"Suppression vue _MX_Q__1",
                                                 "Exécution de l'extraction phase 1",
                                                 "Exécution de l'extraction phase 2"}));
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();

  // the second run drops the view and makes it again, for the new city
  progress_.clear();
  AnswerPrompt({"Köln"});
  query_->Run();
  EXPECT_EQ(AnswerRows(0), (Rows{{"Anna Müller", "Köln", "12.8"}}));
  EXPECT_EQ(AnswerRows(1), (Rows{{"Anna Müller", "12.8"}}));
  EXPECT_EQ(Views(), (std::vector<std::string>{"_MX_Q__1"}));
  EXPECT_EQ(progress_.front(), "Suppression vue _MX_Q__1");
}

// Money amounts as a site keeps them: a NUMERIC(10,2) column of hundreds of sales, whose
// binary sums are not the decimal ones. The model reads the column's decimals from the
// database (AddTable); sums, averages, minima and maxima show exactly 2 decimals,
// rounded as people round, counts stay whole, and a later step reading the sums shows
// them the same way. The figures are computed apart, in integer cents.
TEST_F(QueryRunTest, TotalsOfADecimalColumnShowItsDecimalsAndCountsStayWhole) {
  struct TFigures {
    long long sum = 0, count = 0, min = 0, max = 0;
  };
  auto centsText = [](long long cents) {
    std::string fraction = std::to_string(cents % 100);
    return std::to_string(cents / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
  };
  const char* const regions[] = {"Île-de-France", "Bretagne", "Auvergne-Rhône-Alpes"};
  std::map<std::string, TFigures> expected;
  std::string sql =
      "CREATE TABLE SALE(SALENO INTEGER PRIMARY KEY, REGION VARCHAR(30), AMOUNT NUMERIC(10,2));"
      "INSERT INTO SALE VALUES (1000, 'Bretagne', NULL);";
  for (int i = 1; i <= 603; ++i) {
    long long cents = 1 + (i * 7919LL) % 99999;  // 0.01 to 999.99
    TFigures& figures = expected[regions[i % 3]];
    figures.min = figures.count ? std::min(figures.min, cents) : cents;
    figures.max = figures.count ? std::max(figures.max, cents) : cents;
    figures.sum += cents;
    ++figures.count;
    sql += "INSERT INTO SALE VALUES (" + std::to_string(i) + ", '" + regions[i % 3] + "', " +
           centsText(cents) + ");";
  }
  ExecFile(sales_, sql);
  // odd counts: no average falls half-way between two cents
  for (const auto& [region, figures] : expected) ASSERT_EQ(figures.count % 2, 1) << region;
  // the engine's own sums carry binary noise: shown as they are, they are not the figures
  std::optional<Rows> raw = Query("SALES", "SELECT REGION, SUM(AMOUNT) FROM SALE GROUP BY REGION");
  ASSERT_TRUE(raw);
  int noisy = 0;
  for (const auto& row : *raw) noisy += row[1] != centsText(expected[row[0]].sum) ? 1 : 0;
  ASSERT_GT(noisy, 0) << "the fixture's sums must show binary noise";

  services_->ShortType = [](const std::string& type) { return type == "ALPHA" ? 'A' : 'N'; };
  model_.AddTable("SALES", "SALE");
  TMxTable* sale = model_.Tables->FindByName("SALE");
  ASSERT_NE(sale, nullptr);
  EXPECT_EQ(sale->Fields->FindByName("AMOUNT")->Size, 10);
  EXPECT_EQ(sale->Fields->FindByName("AMOUNT")->Decimals, 2);
  EXPECT_EQ(sale->Fields->FindByName("REGION")->Decimals, 0);
  model_.RebuildAllFields();
  model_.SetCurrentSet(model_.MainSet());

  const std::vector<std::string> totals = {"sum", "average", "min", "max", "count"};
  for (const std::string& total : totals) {
    TMxQueryStep* step = query_->AddStep();
    Pick(*step, sale->Id(), "REGION")->SortRange = 0;
    Pick(*step, sale->Id(), "AMOUNT")->SetTotal(total);
  }
  query_->Steps().Items(0)->Destinations->GenerateView = true;  // the last step reads it
  TMxQueryStep* later = query_->AddStep();
  ASSERT_NE(later->AddResultTable(1), nullptr);
  Pick(*later, -1, "REGION");
  Pick(*later, -1, "AMOUNT");
  query_->RunSteps();
  ASSERT_TRUE(messages_.errors.empty()) << messages_.errors.front();

  auto expectShown = [&](TMxQuery& query) {
    for (size_t step = 0; step <= totals.size(); ++step) {
      const std::string total = step < totals.size() ? totals[step] : "sum, read by a later step";
      SCOPED_TRACE(total);
      std::map<std::string, std::string> wanted, shown;
      for (const auto& [region, f] : expected) {
        if (total == "average")  // halves away from zero; never met here
          wanted[region] = centsText((2 * f.sum + f.count) / (2 * f.count));
        else if (total == "min")
          wanted[region] = centsText(f.min);
        else if (total == "max")
          wanted[region] = centsText(f.max);
        else if (total == "count")
          wanted[region] = std::to_string(f.count);
        else
          wanted[region] = centsText(f.sum);
      }
      TIMxDataset* answer = query.Steps().Items(static_cast<int>(step))->Answer();
      ASSERT_NE(answer, nullptr);
      answer->First();
      for (const auto& row : ReadRows(*answer)) shown[row.at(0)] = row.at(1);
      EXPECT_EQ(shown, wanted);
    }
  };
  expectShown(*query_);

  // saved and loaded again, as a batch run does: the decimals come from the model read
  // at run time, those of the first step's result table from that step
  std::string modelPath = root_.Path() + "/sales.mdd", queryPath = root_.Path() + "/sales.mqr";
  model_.SaveToFile(modelPath);
  model_.SetFileName(modelPath);
  query_->SaveToFile(queryPath);
  query_.reset();
  TMxQuery reloaded;
  reloaded.SetLogin("Admin", "");
  reloaded.LoadFromFile(queryPath);
  reloaded.RunSteps();
  ASSERT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  SCOPED_TRACE("after loading");
  expectShown(reloaded);
}

TEST_F(QueryRunTest, ParameterValueCannotChangeTheStatement) {
  MakeTwoSteps();
  AnswerPrompt({"x' OR '1'='1"});
  query_->Run();
  // one literal that no city equals: nothing selected, nothing extra
  ASSERT_NE(query_->Steps().Items(0)->Answer(), nullptr);
  EXPECT_TRUE(AnswerRows(0).empty());
  EXPECT_TRUE(AnswerRows(1).empty());
  auto customers = Query("Sales", "SELECT COUNT(*) FROM CUSTOMER");
  ASSERT_TRUE(customers.has_value());
  EXPECT_EQ(*customers, (Rows{{"3"}}));
}

TEST_F(QueryRunTest, SeveralValuesOfAParameter) {
  MakeTwoSteps();
  AnswerPrompt({"Paris", "Köln"});
  query_->Run();
  EXPECT_EQ(AnswerRows(0).size(), 3u);
  EXPECT_EQ(AnswerRows(1), (Rows{{"Anna Müller", "12.8"}, {"Ben O'Brien", "1000000"}}));
}

TEST_F(QueryRunTest, CancelledPromptRunsNothingAndKeepsTheAnswers) {
  MakeTwoSteps();
  AnswerPrompt({"Paris"});
  query_->Run();
  TIMxDataset* before = query_->Steps().Items(1)->Answer();
  progress_.clear();
  services_->Prompt = [](TMxDataModel*, const std::string&, TMxParamControlList&, bool) {
    return false;
  };
  try {
    query_->Run();
    FAIL() << "a cancelled prompt ran";
  } catch (const EMxAbort& error) {
    EXPECT_STREQ(error.what(), "Abandon par l'utilisateur");
  }
  EXPECT_EQ(query_->Steps().Items(1)->Answer(), before);
  EXPECT_TRUE(progress_.empty());
  EXPECT_EQ(Views(), (std::vector<std::string>{"_MX_Q__1"}));
}

TEST_F(QueryRunTest, StepWithoutSelectedFieldStopsTheRunBeforeAnything) {
  MakeTwoSteps();
  for (TMxQueryField* field : query_->Steps().Items(1)->AllFields()) field->SetChecked(false);
  AnswerPrompt({"Paris"});
  try {
    query_->Run();
    FAIL() << "a step without a selected field ran";
  } catch (const EMxAbort& error) {
    EXPECT_STREQ(error.what(), "Etape 2: Aucun champ n'est sélectionné.");
  }
  EXPECT_TRUE(progress_.empty());
  EXPECT_TRUE(Views().empty());
}

TEST_F(QueryRunTest, RefusedStatementLeavesItsStepWithoutAnswerAndTheRunGoesOn) {
  TMxQueryStep* first = query_->AddStep();
  Pick(*first, 1, "NAME");
  first->DataModel()->Tables->FindById(1)->SetName("NO_SUCH_TABLE");
  TMxQueryStep* second = query_->AddStep();
  second->DataModel()->Tables->FindById(1)->SetName("CUSTOMER");
  Pick(*second, 1, "CITY")->SortRange = 0;
  second->DistinctSelect = true;
  query_->RunSteps();
  EXPECT_EQ(first->Answer(), nullptr);
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("NO_SUCH_TABLE"), std::string::npos);
  EXPECT_EQ(AnswerRows(1), (Rows{{"Köln"}, {"Paris"}}));
}

// Customers and orders without their link: the step runs as it is, every customer with
// every order, and the run says so once per run through the message interface, unless
// the query's owner shows it itself (the designer).
TEST_F(QueryRunTest, RunWarnsOfAStepWhoseTablesNoLinkJoins) {
  model_.TLinks->Clear();
  TMxQueryStep* step = query_->AddStep();
  Pick(*step, 1, "NAME");
  Pick(*step, 2, "AMOUNT");
  query_->RunSteps();
  EXPECT_NE(step->Answer(), nullptr);
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_EQ(messages_.warnings,
            (std::vector<std::string>{
                "Etape 1 : Les entités Clients et Commandes ne sont liées par aucun lien : "
                "chaque ligne de l'une est combinée avec chaque ligne de l'autre."}));
  messages_.warnings.clear();
  query_->WarnOfUnlinkedTables = false;
  query_->RunSteps();
  EXPECT_NE(step->Answer(), nullptr);
  EXPECT_TRUE(messages_.warnings.empty()) << messages_.warnings.front();
}

// A value too long for the engine's statement lines (300 characters typed in a prompt)
// refuses its step only: the next step still runs.
TEST_F(QueryRunTest, ValueTooLongForAStatementLineLeavesItsStepWithoutAnswer) {
  TMxParam* city = query_->Params->Add();
  city->SetId(1);
  city->SetName("Ville");
  query_->ParamControls->Add()->SetParamName("Ville");
  TMxQueryStep* first = query_->AddStep();
  Pick(*first, 1, "NAME");
  TMxQueryField* cityField = Pick(*first, 1, "CITY");
  AddItem(*cityField->FormulaList, foEqual);
  AddItem(*cityField->FormulaList, foVar, "", 'A')->VarId = 1;
  TMxQueryStep* second = query_->AddStep();
  Pick(*second, 1, "CITY")->SortRange = 0;
  second->DistinctSelect = true;
  AnswerPrompt({std::string(300, 'x')});
  query_->Run();
  EXPECT_EQ(first->Answer(), nullptr);
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("trop longue"), std::string::npos) << messages_.errors[0];
  EXPECT_EQ(AnswerRows(1), (Rows{{"Köln"}, {"Paris"}}));
}

// A step reading the result of a step the database refused does not run: it would read
// whatever an earlier run, or another run of the same query, left under that name.
TEST_F(QueryRunTest, StepReadingTheResultOfAFailedStepDoesNotRun) {
  MakeTwoSteps();
  query_->Steps().Items(0)->DataModel()->Tables->FindById(2)->SetName("NO_SUCH_TABLE");
  // a third step reading the database itself still runs
  TMxQueryStep* third = query_->AddStep();
  Pick(*third, 1, "CITY")->SortRange = 0;
  third->DistinctSelect = true;
  AnswerPrompt({"Paris"});
  query_->Run();
  EXPECT_EQ(query_->Steps().Items(0)->Answer(), nullptr);
  EXPECT_EQ(query_->Steps().Items(1)->Answer(), nullptr);
  EXPECT_EQ(AnswerRows(2), (Rows{{"Köln"}, {"Paris"}}));
  ASSERT_EQ(messages_.errors.size(), 2u);
  EXPECT_NE(messages_.errors[0].find("NO_SUCH_TABLE"), std::string::npos) << messages_.errors[0];
  EXPECT_EQ(messages_.errors[1],
            "Etape 2 n'est pas exécutée : elle lit le résultat de Etape 1, qui a échoué.");
  EXPECT_EQ(progress_, (std::vector<std::string>{"Suppression vue _MX_Q__1",
                                                 "Exécution de l'extraction phase 1",
                                                 "Exécution de l'extraction phase 3"}));

  // once the first step answers again, so does the second
  query_->Steps().Items(0)->DataModel()->Tables->FindById(2)->SetName("ORDERS");
  messages_.errors.clear();
  query_->Run();
  EXPECT_EQ(AnswerRows(1), (Rows{{"Ben O'Brien", "1000000"}}));
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
}

// A date answer in any form the rule of typed dates takes selects the same rows under
// every locale: those sqlite3 selects for the date itself.
TEST_F(QueryRunTest, DateAnswersSelectTheSameRowsUnderEveryLocale) {
  TDmField* since = customer_->Fields->Add();
  since->SetName("SINCE");
  since->SetFullName("Client depuis");
  since->ShortType = 'D';
  model_.RebuildAllFields();
  model_.SetCurrentSet(model_.MainSet());
  TMxParam* start = query_->Params->Add();
  start->SetId(1);
  start->SetName("Debut");
  start->ParamType = ptDate;
  query_->ParamControls->Add()->SetParamName("Debut");
  TMxQueryStep* step = query_->AddStep();
  Pick(*step, 1, "NAME")->SortRange = 0;
  TMxQueryField* sinceField = Pick(*step, 1, "SINCE");
  AddItem(*sinceField->FormulaList, foEqualSup);
  AddItem(*sinceField->FormulaList, foVar, "", 'D')->VarId = 1;
  auto expected =
      Query("Sales", "SELECT NAME FROM CUSTOMER WHERE SINCE >= '2021-01-01' ORDER BY 1");
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(expected->size(), 1u);  // the fixture's one customer since 2021

  const std::vector<std::pair<TFormatSettings, std::string>> locales = {
      {{"dd/MM/yyyy", '/', ':', ','}, "fr_FR"},
      {{"MM/dd/yyyy", '/', ':', '.'}, "en_US"},
      {{"dd.MM.yyyy", '.', ':', ','}, "de_DE"},
      {{"yyyy-MM-dd", '-', ':', '.'}, "C.UTF-8"}};
  const TFormatSettings saved = FormatSettings();
  for (const auto& [settings, name] : locales) {
    SetFormatSettings(settings);
    for (const char* typed : {"2021-01-01", "01/01/2021", "1.1.21"}) {
      AnswerPrompt({typed});
      query_->Run();
      // the answer is kept in the form dates are stored in
      EXPECT_EQ(query_->ParamControls->Items(0)->Answers[0], "01/01/2021") << name << " " << typed;
      Rows rows = AnswerRows(0);
      ASSERT_EQ(rows.size(), expected->size()) << name << " " << typed;
      EXPECT_EQ(rows[0][0], (*expected)[0][0]) << name << " " << typed;
    }
    // an answer that is no date of the rule stops the run before any step, naming the
    // parameter and the form expected
    progress_.clear();
    AnswerPrompt({"13/13/2021"});
    try {
      query_->Run();
      ADD_FAILURE() << name << ": 13/13/2021 was taken";
    } catch (const EMxException& error) {
      EXPECT_STREQ(error.what(),
                   "Paramètre Debut : La date 13/13/2021 doit être de la forme jj/mm/aaaa")
          << name;
    }
    EXPECT_TRUE(progress_.empty()) << name;
  }
  SetFormatSettings(saved);
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
}

// Whoever started a run can say which step failed and why: the errors the steps reported
// are kept with their steps.
TEST_F(QueryRunTest, FailuresOfARunAreKeptWithTheirSteps) {
  TMxQueryStep* first = query_->AddStep();
  first->SetName("Ventes");
  Pick(*first, 1, "NAME");
  TMxQueryStep* second = query_->AddStep();
  second->SetName("Villes");
  Pick(*second, 1, "CITY");
  second->DataModel()->Tables->FindById(1)->SetName("NO_SUCH_TABLE");
  query_->HoldRunErrors = true;
  query_->RunSteps();
  ASSERT_EQ(query_->RunFailures().size(), 1u);
  EXPECT_EQ(query_->RunFailures()[0].Step, "Villes");
  EXPECT_NE(query_->RunFailures()[0].Error.find("NO_SUCH_TABLE"), std::string::npos)
      << query_->RunFailures()[0].Error;
  // held: shown by the caller, not as they came
  EXPECT_TRUE(messages_.errors.empty());
  // passed on: shown as they come, and kept too
  query_->HoldRunErrors = false;
  query_->RunSteps();
  EXPECT_EQ(query_->RunFailures().size(), 1u);
  EXPECT_EQ(messages_.errors.size(), 1u);
  // a run without error forgets the last one's
  second->DataModel()->Tables->FindById(1)->SetName("CUSTOMER");
  query_->RunSteps();
  EXPECT_TRUE(query_->RunFailures().empty());
}

TEST_F(QueryRunTest, BatchRunOfAQueryFile) {
  MakeTwoSteps();
  std::string path = root_.Path() + "/batch.mqr";
  std::string modelPath = root_.Path() + "/batch.mdd";
  model_.SaveToFile(modelPath);
  model_.SetFileName(modelPath);
  query_->SaveToFile(path);
  query_.reset();
  AnswerPrompt({"Paris"});
  ::testing::internal::CaptureStderr();
  TMxQuery::RunFile(path, "Admin", "");
  std::string progress = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(progress,
            "Suppression vue _MX_Q__1\nExécution de l'extraction phase 1\n"
            "Exécution de l'extraction phase 2\n");
  EXPECT_EQ(Views(), (std::vector<std::string>{"_MX_Q__1"}));
  auto viewRows = Query("Sales", "SELECT * FROM _MX_Q__1 ORDER BY 1");
  ASSERT_TRUE(viewRows.has_value());
  EXPECT_EQ(viewRows->size(), 2u);
  // a file that is not there: the failure reaches the caller
  EXPECT_THROW(TMxQuery::RunFile(root_.Path() + "/none.mqr"), std::exception);
}

TEST_F(QueryRunTest, DatabaseThatDisappearsDuringARunGivesErrorsNotACrash) {
  MakeTwoSteps();
  AnswerPrompt({"Paris"});
  query_->Run();  // the connection is open and the pages were read once
  // before the second step of the next run, the database file is emptied: the step may
  // still answer from the pages it holds, or report; the process goes on either way
  query_->OnProgress = [this](TMxItem*, const std::string& text) {
    if (text == "Exécution de l'extraction phase 2") std::filesystem::resize_file(sales_, 0);
  };
  query_->Run();
  // the next run finds no database any more: every step reports and has no answer
  query_->OnProgress = nullptr;
  messages_.errors.clear();
  query_->Run();
  EXPECT_EQ(query_->Steps().Items(0)->Answer(), nullptr);
  EXPECT_EQ(query_->Steps().Items(1)->Answer(), nullptr);
  EXPECT_GE(messages_.errors.size(), 2u);
}

TEST_F(QueryRunTest, ChainedQuerySavesAndReloadsWithItsResultTable) {
  MakeTwoSteps();
  std::string path = root_.Path() + "/chain.mqr";
  std::string modelPath = root_.Path() + "/chain.mdd";
  model_.SaveToFile(modelPath);
  model_.SetFileName(modelPath);
  query_->SaveToFile(path);

  query_.reset();
  TMxQuery back;
  back.SetLogin("Admin", "");
  back.LoadFromFile(path);
  ASSERT_EQ(back.Steps().Count(), 2);
  TMxQueryStep* second = back.Steps().Items(1);
  ASSERT_NE(second->DataModel()->Tables->FindById(-1), nullptr);
  back.GenerateSQL(true);
  std::vector<std::string> lines = second->SQL.ToVector();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " \"_MX_Q__1\" DT1"), lines.end())
      << second->SQL.Text();
}

}  // namespace
}  // namespace sorbelin::testing
