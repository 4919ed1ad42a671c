// The destinations compiled into the programs under "QD32BDE": the getter, the table
// destinations writing a step's result into table files that a later step reads, and
// the report writer's commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "destinations/BDEDest.h"
#include "drivers/tablefiles/TableFiles.h"
#include "framework/MxProcess.h"
#include "framework/MxServices.h"
#include "framework/U_Global.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

TEST(BdeDestGetterTest, AnswersTheThreeDestinationsByTheirExactNames) {
  for (const auto& [name, className] : std::vector<std::pair<std::string, std::string>>{
           {"Paradox", "TMxParadoxDestDriver"},
           {"dBASE", "TMxdBASEDestDriver"},
           {"ReportSmith", "TMxReportSmithDestDriver"}}) {
    std::unique_ptr<TIMxDestDriver> driver(GetBdeDestDriver(name));
    ASSERT_TRUE(driver) << name;
    EXPECT_EQ(driver->ClassName(), className);
  }
  for (const std::string name : {"DBASE", "paradox", "Ascii", ""})
    EXPECT_EQ(GetBdeDestDriver(name), nullptr) << name;
}

TEST(BdeDestGetterTest, IsRegisteredUnderTheEngineLibraryName) {
  TServicesScope services;
  RegisterBdeDestinations();
  std::unique_ptr<TIMxDestDriver> driver(ResolveDestDriver("qd32bde", "dBASE"));
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->ClassName(), std::string("TMxdBASEDestDriver"));
}

TEST(BdeDestReportTest, CommandsAreArgumentVectors) {
  EXPECT_EQ(ReportCommand("lp -d \"Bureau 2\"", "/r/a b.rpt"),
            (std::vector<std::string>{"lp", "-d", "Bureau 2", "/r/a b.rpt"}));
  EXPECT_EQ(ReportCommand("viewer --file %1 --quiet", "/r/x;rm -rf y.rpt"),
            (std::vector<std::string>{"viewer", "--file", "/r/x;rm -rf y.rpt", "--quiet"}));
  EXPECT_EQ(ReportFileName("/r/SALES"), "/r/SALES.rpt");
  EXPECT_EQ(ReportFileName("/r.d/SALES.RPT"), "/r.d/SALES.RPT");
}

class BdeDestTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterQueryClasses();
    RegisterBdeDestinations();
    DbEngDatasources().LoadFromFile(InstallDir() + "/BDEDRIV.MXF");
    for (const auto& [name, output, extension] :
         std::vector<std::tuple<std::string, TDestinationOutput, std::string>>{
             {"Paradox", doTable, "DB"},
             {"dBASE", doTable, "DBF"},
             {"ReportSmith", doReport, "RPT"}}) {
      TDestinationItem* entry = DestinationCatalogue().Add();
      entry->SetName(name);
      entry->Output = output;
      entry->Extension = extension;
      entry->DllName = "QD32BDE";
    }
    tables_ = root_ / "tables";
    std::filesystem::create_directories(tables_);
  }
  void TearDown() override {
    query_.reset();
    if (GlobalCreated()) DestroyGlobal();
    DestroyDestinationCatalogue();
    DbEngDatasources().Clear();
    EngineTest::TearDown();
  }

  TMxQueryField* Pick(TMxQueryStep& step, int tableId, const std::string& column) {
    TMxTable& table = *step.DataModel()->Tables->FindById(tableId);
    TDmField* field = nullptr;
    // by the display name, as the user sees them (a result table's columns may be stored
    // under other names)
    for (TDmField* candidate : *table.Fields)
      if (!field && candidate->FullName() == column) field = candidate;
    if (!field) field = table.Fields->FindByName(column);
    EXPECT_NE(field, nullptr) << column;
    step.AddToStep(table.Entities->Items(0), field);
    return step.AllFields().Last();
  }

  void MakeModelAndQuery(const std::string& client = "Client",
                         const std::string& amount = "Montant") {
    TMxTable* customer = AddTestTable(
        model_, 1, "CUSTOMER", "SALES",
        {{"CUSTNO", "Numero", 'N'}, {"NAME", client}, {"CITY", "Ville"}, {"SINCE", "Depuis", 'D'}});
    TMxTable* orders = AddTestTable(model_, 2, "ORDERS", "SALES",
                                    {{"CUSTNO", "Client no", 'N'}, {"AMOUNT", amount, 'N'}});
    AddTestLink(model_, 1, 2, "CUSTNO", "CUSTNO");
    TMxDatabaseItem* sales = model_.Databases->Add();
    sales->SetName("SALES");
    sales->DriverName = "SQLITE";
    AddTestEntity(*customer, 1, "Clients", {"NAME", "CITY", "SINCE"});
    AddTestEntity(*orders, 2, "Commandes", {"AMOUNT"});
    model_.RebuildAllFields();
    model_.SetCurrentSet(model_.MainSet());
    query_ = std::make_unique<TMxQuery>();
    query_->SetDataModel(&model_);
    query_->SetDomId(model_.MainSet()->Id());
    query_->SetName("Ventes");
  }

  TMxDataModel model_;
  std::unique_ptr<TMxQuery> query_;
  std::string tables_;
};

// A later step reads the table file an earlier step wrote, through its result table.
// The formats cut and change names ("Montant des commandes" is MONTANT_DE in a dBASE
// table): the later step reads the columns by the names the file holds, also once the
// query is saved and loaded again.
struct TChainCase {
  const char* Destination;
  const char* Typed;    // the file name the user typed
  const char* Written;  // the table file written
  const char* Client;   // display names of the model's columns
  const char* Amount;
};
class ChainThroughTableFile : public BdeDestTest,
                              public ::testing::WithParamInterface<TChainCase> {};

TEST_P(ChainThroughTableFile, ALaterStepReadsTheTableOfAnEarlierStep) {
  const TChainCase& test = GetParam();
  MakeModelAndQuery(test.Client, test.Amount);
  // Step 1: the sum of the amounts per customer, written to TOTALS.
  TMxQueryStep* first = query_->AddStep();
  Pick(*first, 1, "NAME");
  Pick(*first, 1, "CITY");
  Pick(*first, 2, "AMOUNT")->SetTotal("sum");
  first->Destinations->FindByName(test.Destination)->FileName = tables_ + "/" + test.Typed;
  // Step 2: the customers of that table above 5. Display names stay unique in the
  // model: the result's columns show a suffix.
  TMxQueryStep* second = query_->AddStep();
  ASSERT_NE(second->AddResultTable(1), nullptr);
  Pick(*second, -1, test.Client + std::string("_2"))->SortRange = 0;
  TMxQueryField* amount = Pick(*second, -1, test.Amount + std::string("_2"));
  AddItem(*amount->FormulaList, foSup);
  AddItem(*amount->FormulaList, foConst, "5", 'N');
  std::optional<Rows> expected = Query("SALES",
                                       "SELECT C.NAME, SUM(O.AMOUNT) FROM CUSTOMER C, ORDERS O "
                                       "WHERE C.CUSTNO = O.CUSTNO GROUP BY C.NAME, C.CITY "
                                       "HAVING SUM(O.AMOUNT) > 5 ORDER BY C.NAME");
  ASSERT_TRUE(expected);
  ASSERT_EQ(expected->size(), 2u);

  query_->Interactive = false;  // destinations are sent
  query_->RunSteps();
  ASSERT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  std::string file = test.Written;
  ASSERT_TRUE(std::filesystem::exists(tables_ + "/" + file));
  EXPECT_EQ(std::filesystem::directory_iterator(tables_)->path().filename(), file)
      << "the one table file";
  // the second step reads the table file of the directory database
  EXPECT_EQ(second->DatabaseName(), tables_);
  EXPECT_NE(second->SQL.Text().find("\"" + file + "\" DT1"), std::string::npos)
      << second->SQL.Text();
  ASSERT_NE(second->Answer(), nullptr);
  second->Answer()->First();
  EXPECT_EQ(ReadRows(*second->Answer()), *expected);

  std::string modelPath = root_ / "chain.mdd", queryPath = root_ / "chain.mqr";
  model_.SaveToFile(modelPath);
  model_.SetFileName(modelPath);
  query_->SaveToFile(queryPath);
  query_.reset();
  TMxQuery back;
  back.SetLogin("Admin", "");
  back.LoadFromFile(queryPath);
  ASSERT_EQ(back.Steps().Count(), 2);
  back.Interactive = false;
  back.RunSteps();
  ASSERT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  TIMxDataset* answer = back.Steps().Items(1)->Answer();
  ASSERT_NE(answer, nullptr);
  answer->First();
  EXPECT_EQ(ReadRows(*answer), *expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ChainThroughTableFile,
    ::testing::Values(
        TChainCase{"dBASE", "TOTALS", "TOTALS.DBF", "Client", "Montant"},
        TChainCase{"dBASE", "TOTALS", "TOTALS.DBF", "Nom du client", "Montant des commandes"},
        TChainCase{"Paradox", "TOTALS", "TOTALS.DB", "Nom du client", "Montant des commandes"},
        // extensions typed in lower case keep their case and their format
        TChainCase{"Paradox", "totals.db", "totals.db", "Nom du client", "Montant des commandes"},
        TChainCase{"dBASE", "totals.dbf", "totals.dbf", "Nom du client", "Montant des commandes"}));

TEST_F(BdeDestTest, ParadoxDestinationWritesTheStepsRows) {
  MakeModelAndQuery();
  TMxQueryStep* step = query_->AddStep();
  Pick(*step, 1, "NAME");
  Pick(*step, 1, "CITY");
  step->Destinations->FindByName("Paradox")->FileName = tables_ + "/CLIENTS";
  query_->Interactive = false;
  query_->RunSteps();
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_EQ(Query(tables_, "SELECT * FROM \"CLIENTS.DB\" ORDER BY 1"),
            Query("SALES", "SELECT NAME, CITY FROM CUSTOMER ORDER BY 1"));
}

// The kind of each column of a table file, as its declared type gives it: "text", "date"
// or "number".
std::vector<std::string> ColumnKinds(const std::string& fileName) {
  std::vector<std::string> kinds;
  std::unique_ptr<TLocalTableReader> reader = OpenLocalTable(fileName);
  for (const TLocalColumn& column : reader->Columns()) {
    const std::string& type = column.Declared;
    kinds.push_back(type.starts_with("VARCHAR") ? "text"
                    : type == "DATE"            ? "date"
                    : type == "INTEGER" || type.starts_with("NUMERIC") || type == "SMALLINT"
                        ? "number"
                        : type);
  }
  return kinds;
}

// A step's result without rows still writes its table files (a later step, or another
// program, reads the empty result), and their columns have the step's types: the total,
// an expression the engine has no value of to type it by, stays a number.
TEST_F(BdeDestTest, AnEmptyResultKeepsTheColumnTypesOfItsStep) {
  MakeModelAndQuery();
  // One step per city, the second without a customer.
  for (const char* city : {"Paris", "Nowhere"}) {
    TMxQueryStep* step = query_->AddStep();
    Pick(*step, 1, "NAME");
    TMxQueryField* where = Pick(*step, 1, "CITY");
    where->SetChecked(false);  // a filter only
    AddItem(*where->FormulaList, foEqual);
    AddItem(*where->FormulaList, foConst, city, 'A');
    Pick(*step, 1, "SINCE");
    Pick(*step, 2, "AMOUNT")->SetTotal("sum");
    step->Destinations->FindByName("dBASE")->FileName = tables_ + "/" + city;
    step->Destinations->FindByName("Paradox")->FileName = tables_ + "/" + city;
  }
  query_->Interactive = false;
  query_->RunSteps();
  ASSERT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  for (const std::string city : {"Paris", "Nowhere"})
    for (const char* extension : {".DBF", ".DB"}) {
      std::string file = tables_ + "/" + city + extension;
      std::vector<TLocalValue> row;
      EXPECT_EQ(OpenLocalTable(file)->Next(row), city == "Paris") << file;
      EXPECT_EQ(ColumnKinds(file), (std::vector<std::string>{"text", "date", "number"})) << file;
    }
  // Another program's reader sees the same types in the empty dBASE table.
  std::string error;
  WriteBytes(
      root_ / "dbf_fields.py",
      "import sys, dbfread\n"
      "open(sys.argv[2], 'w').write(''.join(f.type for f in dbfread.DBF(sys.argv[1]).fields))\n");
  ASSERT_TRUE(StartProgram({"/usr/bin/python3", root_ / "dbf_fields.py", tables_ + "/Nowhere.DBF",
                            root_ / "dbf_fields.txt"},
                           true, error))
      << "python3-dbfread is needed: " << error;
  EXPECT_EQ(ReadBytes(root_ / "dbf_fields.txt"), "CDN");
}

TEST_F(BdeDestTest, ReportWriterCommandsComeFromTheInstallationSettings) {
  std::string printed = root_ / "printed copy.rpt";
  WriteInstallSettings("[ReportWriter]\nPrint=cp %1 \"" + printed + "\"\nView=false\n");
  CreateGlobal();
  std::string report = root_ / "SALES;echo x";
  WriteBytes(report + ".rpt", "report body");
  TMxReportSmithDestDriver driver;
  driver.Print(nullptr, report, nullptr);
  EXPECT_EQ(ReadBytes(printed), "report body");
  EXPECT_TRUE(messages_.errors.empty());

  // Failures are errors, which a run counts, naming the destination and the command.
  driver.View(nullptr, report, nullptr);  // the viewer fails
  driver.Edit(nullptr, report, nullptr);  // no command
  driver.Print(nullptr, root_ / "MISSING", nullptr);
  EXPECT_TRUE(messages_.warnings.empty());
  ASSERT_EQ(messages_.errors.size(), 3u);
  EXPECT_EQ(messages_.errors[0],
            "Erreur : la destination ReportSmith (commande false) a échoué : false s'est terminé "
            "avec le code 1");
  EXPECT_EQ(messages_.errors[1],
            "Erreur : la destination ReportSmith a échoué : Aucune commande du générateur de "
            "rapports n'est définie (clé Edit de la section [ReportWriter] des réglages de "
            "l'installation)");
  EXPECT_EQ(messages_.errors[2], "Erreur : la destination ReportSmith (commande cp %1 \"" +
                                     printed + "\") a échoué : Le rapport " +
                                     (root_ / "MISSING.rpt") + " n'existe pas");
}

}  // namespace
}  // namespace sorbelin::testing
