// The demonstration content that mkdemo writes into the installation: the model opens
// with its two logins and describes the database as it is, and the query, run on the
// embedded engine, answers what the same figures computed directly in SQL give.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/MxExceptions.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The installation directory of the build, where mkdemo wrote its files.
const std::string kInstallDir = SORBELIN_TEST_INSTALL_DIR;

// Answers may use a decimal comma. "1234,50" becomes "1234.50" and then 1234.5. std::stod throws
// on text that is no number.
double Number(const std::string& text) {
  std::string plain = text;
  std::replace(plain.begin(), plain.end(), ',', '.');
  return std::stod(plain);
}

// Accented letters in UTF-8 take bytes of 0x80 and above. The cast avoids a signed char comparing
// negative.
bool HasNonAscii(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// userConfig_ is set after the base SetUp and reset before the base TearDown, so the configuration
// directory is changed and put back in the same order as the base fixture's own state.
class DemoInstallationTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    userConfig_.emplace("XDG_CONFIG_HOME", user_.Path());
    RegisterQueryClasses();
    RegisterBdeDriver();
    // a copy: runs make views in the database
    for (const char* name :
         {"ALIASES.INI", "DEMO.MDD", "DEMO.MQR", "BDEDST32.MXF", "BDEDRIV.MXF", "data/DEMO.DB"}) {
      ASSERT_TRUE(fs::exists(kInstallDir + "/" + name)) << name << ": build demo_installation";
      // The parent directory is made for data/DEMO.DB; for the top-level files, it is root_
      // itself.
      fs::create_directories(fs::path(root_ / name).parent_path());
      fs::copy_file(kInstallDir + "/" + name, root_ / name, fs::copy_options::overwrite_existing);
    }
    // Both catalogues are read from the copies in root_, and TearDown empties both again.
    DestinationCatalogue().LoadFromFile(root_ / "BDEDST32.MXF");
    DbEngDatasources().LoadFromFile(root_ / "BDEDRIV.MXF");
  }
  void TearDown() override {
    query_.reset();  // the answers go while the engine is still there
    DestroyDestinationCatalogue();
    DbEngDatasources().Clear();
    userConfig_.reset();
    InstallationTest::TearDown();
  }

  // Rows of a statement on the database copy, read with a connection of the test's own.
  Rows Direct(const std::string& sql) {
    // A separate read-only connection does not go through the engine under test. EXPECT rather
    // than ASSERT lets a failed open or prepare fall through: a null statement skips the loop, and
    // finalising a null statement is a no-op in SQLite. Every value is read as text, so COUNT(*)
    // comes back as "500", and NULL as "".
    Rows rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((root_ / "data/DEMO.DB").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }

  // The login is set before the file is loaded. A new query replaces any earlier one, and its
  // answers go with it.
  void LoadQuery(const std::string& user, const std::string& password) {
    query_ = std::make_unique<TMxQuery>();
    query_->SetLogin(user, password);
    query_->LoadFromFile(root_ / "DEMO.MQR");
  }

  // Answers the prompt with the value the query proposes, then runs on the engine
  // without any destination.
  void RunWithStoredCity() {
    // The prompt for the city must propose exactly Paris. Its answers are cleared before that
    // value is added, so the run gets a single answer.
    TMxParamControl* control = query_->ParamControls->FindControlFor("Ville");
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->Values().ToVector(), (std::vector<std::string>{"Paris"}));
    control->Answers.Clear();
    control->Answers.Add(control->Values()[0]);
    query_->Interactive = true;
    query_->OptionsDumpTables = false;
    query_->OptionsPrintAuto = false;
    query_->RunSteps();
  }

  // A step without an answer gives no rows. First() rewinds the answer before it is read.
  Rows AnswerRows(int step) {
    TIMxDataset* answer = query_->Steps().Items(step)->Answer();
    if (!answer) return {};
    answer->First();
    return ReadRows(*answer);
  }

  // Compares an answer (the name first, the total last) with the expected rows: the same
  // names with the same totals, in descending order of the totals.
  static void ExpectSameTotals(const Rows& answer, const Rows& expected) {
    ASSERT_EQ(answer.size(), expected.size());
    std::map<std::string, double> wanted;
    for (const auto& row : expected) wanted[row.front()] = Number(row.back());
    std::optional<double> previous;
    for (const auto& row : answer) {
      auto it = wanted.find(row.front());
      ASSERT_NE(it, wanted.end()) << "unexpected name " << row.front();
      double total = Number(row.back());
      EXPECT_NEAR(total, it->second, 0.005) << row.front();
      if (previous) {
        EXPECT_LE(total, *previous + 0.005) << "order at " << row.front();
      }
      previous = total;
    }
  }

  void ExpectDemoAnswers() {
    const std::string perCustomer =
        "SELECT C.NAME, C.CITY, SUM(O.AMOUNT) FROM CUSTOMER C JOIN ORDERS O ON O.CUSTNO = C.CUSTNO"
        " WHERE C.CITY = 'Paris' GROUP BY C.NAME, C.CITY";
    Rows expectedFirst = Direct(perCustomer);
    // The second figures wrap the grouped totals and filter them outside, on T > 1000, matching
    // the query's second step, which reads the first step's result.
    Rows expectedSecond = Direct("SELECT NAME, T FROM (" +
                                 std::string("SELECT C.NAME, SUM(O.AMOUNT) T FROM CUSTOMER C JOIN"
                                             " ORDERS O ON O.CUSTNO = C.CUSTNO WHERE C.CITY = "
                                             "'Paris' GROUP BY C.NAME, C.CITY") +
                                 ") WHERE T > 1000");
    // The bounds make sure the demo data gives both steps enough rows, and that the filter drops
    // some.
    ASSERT_GT(expectedFirst.size(), 40u);
    ASSERT_GT(expectedSecond.size(), 10u);
    ASSERT_LT(expectedSecond.size(), expectedFirst.size());  // the filter keeps some only

    Rows first = AnswerRows(0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().size(), 3u);
    for (const auto& row : first) EXPECT_EQ(row[1], "Paris");
    ExpectSameTotals(first, expectedFirst);

    Rows second = AnswerRows(1);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front().size(), 2u);
    ExpectSameTotals(second, expectedSecond);
    for (const auto& row : second) EXPECT_GT(Number(row[1]), 1000);

    // accented names come back as the database holds them
    int accented = 0;
    for (const auto& row : first) accented += HasNonAscii(row[0]) ? 1 : 0;
    EXPECT_GT(accented, 5);
    // gtest evaluates the streamed message only on failure, so front() is reached only when errors
    // is not empty.
    EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  }

  TempDir user_;
  std::optional<EnvGuard> userConfig_;
  std::unique_ptr<TMxQuery> query_;
};

// Distinct names equal the row count, so customer names are unique, which ExpectSameTotals relies
// on. The GLOB leaves no SINCE outside the YYYY-MM-DD shape.
TEST_F(DemoInstallationTest, DatabaseHoldsTheDemonstrationRows) {
  EXPECT_EQ(Direct("SELECT COUNT(*) FROM CUSTOMER"), (Rows{{"500"}}));
  EXPECT_EQ(Direct("SELECT COUNT(*) FROM PRODUCT"), (Rows{{"40"}}));
  EXPECT_EQ(Direct("SELECT COUNT(*) FROM ORDERS"), (Rows{{"4000"}}));
  // every order names a customer and a product, and its amount is its quantity's price
  EXPECT_EQ(Direct("SELECT COUNT(*) FROM ORDERS O JOIN CUSTOMER C ON C.CUSTNO = O.CUSTNO"
                   " JOIN PRODUCT P ON P.PRODNO = O.PRODNO"
                   " WHERE ABS(O.AMOUNT - O.QTY * P.PRICE) < 0.005"),
            (Rows{{"4000"}}));
  EXPECT_EQ(Direct("SELECT COUNT(*) FROM CUSTOMER WHERE SINCE NOT GLOB"
                   " '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]'"),
            (Rows{{"0"}}));
  EXPECT_EQ(Direct("SELECT COUNT(DISTINCT NAME) FROM CUSTOMER"), (Rows{{"500"}}));
  EXPECT_FALSE(Direct("SELECT 1 FROM CUSTOMER WHERE CITY = 'Saint-Étienne'").empty());
}

// The demo login sees only the one set. Admin has level 0 and sees both. A wrong password throws
// instead of opening the model.
TEST_F(DemoInstallationTest, ModelOpensWithBothLoginsAndRefusesAWrongPassword) {
  TMxDataModel demo;
  demo.LoadFromFileAs(root_ / "DEMO.MDD", "demo", "demo");
  ASSERT_NE(demo.CurrentUser(), nullptr);
  EXPECT_EQ(demo.CurrentUser()->GetName(), "demo");
  EXPECT_EQ(EntryNames(demo.AccessibleSets()), (std::vector<std::string>{"Ventes"}));

  TMxDataModel admin;
  admin.LoadFromFileAs(root_ / "DEMO.MDD", "Admin", "admin");
  ASSERT_NE(admin.CurrentUser(), nullptr);
  EXPECT_EQ(admin.CurrentUser()->Level(), 0);
  EXPECT_EQ(admin.AccessibleSets().Count(), 2);

  TMxDataModel refused;
  EXPECT_THROW(refused.LoadFromFileAs(root_ / "DEMO.MDD", "demo", "wrong"), EMxException);
}

TEST_F(DemoInstallationTest, ModelDescribesTheDatabaseColumns) {
  TMxDataModel model;
  model.LoadFromFileAs(root_ / "DEMO.MDD", "Admin", "admin");
  TMxDatabaseItem* database = model.Databases->FindDatabase("DEMO");
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->DriverName, "SQLITE");
  ASSERT_EQ(model.Tables->Count(), 3);
  for (TMxTable* table : *model.Tables) {
    EXPECT_EQ(table->Database, "DEMO");
    Rows columns =
        Direct("SELECT name, type, pk FROM pragma_table_info('" + table->GetName() + "')");
    ASSERT_EQ(columns.size(), static_cast<size_t>(table->Fields->Count())) << table->GetName();
    for (size_t i = 0; i < columns.size(); ++i) {
      TDmField* field = table->Fields->Items(static_cast<int>(i));
      EXPECT_EQ(field->GetName(), columns[i][0]);
      const std::string& type = columns[i][1];
      // rfind with position 0 matches only at the start, so this is a prefix test.
      const bool text = type.rfind("VARCHAR(", 0) == 0;
      char letter = text ? 'A' : type == "DATE" ? 'D' : 'N';
      EXPECT_EQ(field->ShortType, letter) << field->GetName();
      // texts carry their declared length, which the reports' first design lays out;
      // money amounts their digits and decimals, which their values and totals show
      if (text) {
        // For "VARCHAR(30)", substr(8) is "30)". std::stoi stops at the ")" and gives 30.
        EXPECT_EQ(field->Size, std::stoi(type.substr(8))) << field->GetName();
      }
      int digits = 0, decimals = 0;
      if (std::sscanf(type.c_str(), "NUMERIC(%d,%d)", &digits, &decimals) == 2) {
        EXPECT_EQ(field->Size, digits) << field->GetName();
        EXPECT_EQ(field->Decimals, decimals) << field->GetName();
      } else {
        EXPECT_EQ(field->Decimals, 0) << field->GetName();
      }
      if (field->GetName() == "AMOUNT" || field->GetName() == "PRICE") {
        EXPECT_EQ(type, "NUMERIC(10,2)") << "the demo's amounts declare their decimals";
      }
      EXPECT_EQ(field->Idx, std::stoi(columns[i][2])) << field->GetName();
    }
  }
  // Both links have ORDERS as their detail table, each over one field pair.
  ASSERT_EQ(model.TLinks->Count(), 2);
  for (TMxLink* link : *model.TLinks) {
    EXPECT_EQ(link->Detail, model.Tables->FindByName("ORDERS")->Id());
    ASSERT_EQ(link->FLinks->Count(), 1);
  }
  // the main set offers every field
  EXPECT_EQ(model.MainSet()->Fields->Count(), 13);
  EXPECT_NE(model.FindAllField("Date de commande"), nullptr);
}

// The run's first answer is stored as a view whose name is checked last, after the run has made
// it.
TEST_F(DemoInstallationTest, QueryOfTheDemoUserAnswersTheDirectFigures) {
  LoadQuery("demo", "demo");
  ASSERT_EQ(query_->Steps().Count(), 2);
  EXPECT_EQ(query_->StoredName(), "Ventes par ville");
  EXPECT_EQ(query_->DmFilename, "DEMO.MDD");
  EXPECT_EQ(query_->Steps().Items(1)->Destinations->FindByName("Ascii")->FileName, "DEMO");
  RunWithStoredCity();
  ExpectDemoAnswers();
  EXPECT_EQ(query_->Steps().Items(0)->ResultName(), "_MX_VENTES_DEMO_1");
}

// The second RunSteps reuses the answers from the first run and must give the same figures after
// replacing the view.
TEST_F(DemoInstallationTest, QueryOfTheAdministratorAnswersTheSame) {
  LoadQuery("Admin", "admin");
  RunWithStoredCity();
  ExpectDemoAnswers();
  // a second run replaces the view
  query_->RunSteps();
  ExpectDemoAnswers();
}

// The prompt is never answered here, so the first statement keeps the [Ville] placeholder. The
// second statement reads the first step's view under the alias DT1 and keeps its filter.
TEST_F(DemoInstallationTest, SavedStatementsBuildForDisplay) {
  LoadQuery("demo", "demo");
  query_->GenerateSQL(true);
  std::string first = query_->Steps().Items(0)->SQL.Text();
  std::string second = query_->Steps().Items(1)->SQL.Text();
  EXPECT_NE(first.find("CREATE VIEW _MX_VENTES_DEMO_1"), std::string::npos) << first;
  EXPECT_NE(first.find("[Ville]"), std::string::npos) << first;
  EXPECT_NE(second.find("\"_MX_VENTES_DEMO_1\" DT1"), std::string::npos) << second;
  EXPECT_NE(second.find("> 1000"), std::string::npos) << second;
}

}  // namespace
}  // namespace sorbelin::testing
