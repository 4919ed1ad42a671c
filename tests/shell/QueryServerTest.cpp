// The query server of the automation library and of the session-bus server, in the
// test's own process, on query files of the embedded engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/MxServices.h"
#include "query/MxQuery.h"
#include "shell/AutomationServer.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/shell/ShopQueries.h"

namespace sorbelin::testing {
namespace {

TEST(MacroCommandTest, LinesTakenApart) {
  struct Case {
    std::string line;
    TMacroCommand expected;
  };
  std::vector<Case> cases = {
      {"load( 'q1' , '/q/SALES.MQR' )", {"LOAD", {"q1", "/q/SALES.MQR"}}},
      {"LOAD(Q1,,JD)", {"LOAD", {"Q1"}}},  // the empty argument ends the list
      {"RUN(Q1", {"RUN", {}}},             // not closed: no argument at all
      {"RUN(Q1) ", {"RUN", {"Q1"}}},
      {"RUN(Q1) now", {"RUN", {}}},
      {"RUN()", {"RUN", {}}},
      {"LOAD(Q, /data/a,b.mqr)", {"LOAD", {"Q", "/data/a", "b.mqr"}}},  // a comma always splits
      {"LOAD(Q, 'a,b.mqr')", {"LOAD", {"Q", "a", "b.mqr"}}},
      {"getRecord(q1)\r", {"GETRECORD", {"q1"}}},
      {"  first (Q1)", {"FIRST", {"Q1"}}},
      {"NewQuery", {"NEWQUERY", {}}},
      {"close q1", {"CLOSE Q1", {}}},
      {"", {"", {}}},
      // spaces, then single quotes, then double quotes, then spaces again
      {"X(\" 'Q1' \", ''\"  v  \"'')", {"X", {"'Q1'", "v"}}},
      {"X(Müller, Köln)", {"X", {"Müller", "Köln"}}},
  };
  for (const Case& test : cases) {
    TMacroCommand command = ParseMacroCommand(test.line);
    EXPECT_EQ(command.Name, test.expected.Name) << test.line;
    EXPECT_EQ(command.Arguments, test.expected.Arguments) << test.line;
  }
}

TEST(MacroCommandTest, Utf8Cuts) {
  EXPECT_EQ(Utf8PrefixLength("Marseille", 5), 5u);
  EXPECT_EQ(Utf8PrefixLength("Marseille", 50), 9u);
  EXPECT_EQ(Utf8PrefixLength("Köln", 1), 1u);
  EXPECT_EQ(Utf8PrefixLength("Köln", 2), 1u);  // inside "ö"
  EXPECT_EQ(Utf8PrefixLength("Köln", 3), 3u);
  EXPECT_EQ(Utf8PrefixLength("€", 2), 0u);  // three bytes
  EXPECT_EQ(Utf8PrefixLength("€", 3), 3u);
  EXPECT_EQ(Utf8PrefixLength("abc", 0), 0u);
}

class QueryServerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterQueryClasses();
    DbEngDatasources().LoadFromFile(InstallDir() + "/BDEDRIV.MXF");
    DestinationCatalogue().LoadFromFile(InstallDir() + "/BDEDST32.MXF");
    WriteShopDatabase(root_ / "shop.db");
    WriteUserAliases("[SHOP]\nType=SQLITE\nPath=" + (root_ / "shop.db") + "\n");
    WriteShopQueries(root_.Path());
    shop_ = root_ / "shop.mqr";
    server_ = std::make_unique<TQueryServer>();
  }
  void TearDown() override {
    server_.reset();  // the queries go while the engine is still there
    DestroyDestinationCatalogue();
    DbEngDatasources().Clear();
    EngineTest::TearDown();
  }

  std::string Field(const std::string& name, int index, size_t size = 256) {
    std::vector<char> buffer(size + 1, 'x');
    int done = server_->GetField(name, index, buffer.data(), size);
    EXPECT_EQ(buffer[size], 'x') << "wrote past the size";
    return done ? std::string(buffer.data()) : "<failed: " + std::string(buffer.data()) + ">";
  }

  // Every row from the first, read the way a client does.
  Rows ReadAll(const std::string& name) {
    Rows rows;
    EXPECT_EQ(server_->First(name), 1);
    while (!server_->Eof(name) && rows.size() < 100) {
      std::vector<std::string> row;
      for (int i = 0; i < server_->FieldCount(name); ++i) row.push_back(Field(name, i));
      rows.push_back(row);
      EXPECT_EQ(server_->Next(name), 1);
    }
    return rows;
  }

  std::unique_ptr<TQueryServer> server_;
  std::string shop_;
};

const Rows kCustomers = {
    {"Anna Müller", "Köln"}, {"Ben O'Brien", "Paris"}, {"Carla Rossi", "Marseille"}};
const Rows kTotals = {{"Anna Müller", "42"}, {"Ben O'Brien", "100"}, {"Carla Rossi", "7"}};

TEST_F(QueryServerTest, LoadsRunsAndReadsEveryRow) {
  EXPECT_EQ(server_->LoadQuery("Sales", shop_, "jd", "secret"), 1);
  EXPECT_EQ(server_->LoadQuery("SALES", shop_, "jd", "secret"), 0);  // the name is taken
  EXPECT_EQ(server_->QueryNames(), (std::vector<std::string>{"Sales"}));
  EXPECT_EQ(server_->RunQuery("sales"), 1);
  EXPECT_EQ(server_->FieldCount("Sales"), 2);
  EXPECT_EQ(ReadAll("Sales"), kCustomers);
  EXPECT_EQ(server_->Eof("Sales"), 1);
  // a second run reads the same rows again
  EXPECT_EQ(server_->RunQuery("Sales"), 1);
  EXPECT_EQ(ReadAll("Sales"), kCustomers);
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_TRUE(messages_.warnings.empty()) << messages_.warnings.front();
}

TEST_F(QueryServerTest, FieldTextsAreCutBetweenCharacters) {
  ASSERT_EQ(server_->LoadQuery("Sales", shop_, "jd", "secret"), 1);
  ASSERT_EQ(server_->RunQuery("Sales"), 1);
  ASSERT_EQ(server_->First("Sales"), 1);
  EXPECT_EQ(Field("Sales", 0, 7), "Anna M");
  EXPECT_EQ(Field("Sales", 0, 8), "Anna M");  // "ü" takes two bytes
  EXPECT_EQ(Field("Sales", 0, 9), "Anna Mü");
  EXPECT_EQ(Field("Sales", 1, 3), "K");
  EXPECT_EQ(Field("Sales", 1, 1), "");
  server_->Next("Sales");
  server_->Next("Sales");
  EXPECT_EQ(Field("Sales", 1, 6), "Marse");
  EXPECT_EQ(Field("Sales", 1, 10), "Marseille");
  // a column that is not there: the destination is emptied
  EXPECT_EQ(Field("Sales", 2), "<failed: >");
  EXPECT_EQ(Field("Sales", -1), "<failed: >");
  char untouched = 'x';
  EXPECT_EQ(server_->GetField("Sales", 0, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');
  EXPECT_EQ(server_->GetField("Sales", 0, nullptr, 10), 0);
}

TEST_F(QueryServerTest, MissingQueriesStepsAndAnswers) {
  EXPECT_EQ(server_->NewQuery(), 0);
  EXPECT_EQ(server_->RunQuery("None"), 0);
  EXPECT_EQ(server_->First("None"), 0);
  EXPECT_EQ(server_->Next("None"), 0);
  EXPECT_EQ(server_->Eof("None"), 1);
  EXPECT_EQ(server_->FieldCount("None"), 0);
  EXPECT_EQ(Field("None", 0), "<failed: >");
  EXPECT_EQ(server_->SetQueryStep("None", 1), 0);
  EXPECT_EQ(server_->CloseQuery("None"), 0);
  // loaded, not run: no answer yet, nothing to move, which is no failure
  ASSERT_EQ(server_->LoadQuery("Sales", shop_, "jd", "secret"), 1);
  EXPECT_EQ(server_->Eof("Sales"), 1);
  EXPECT_EQ(server_->First("Sales"), 1);
  EXPECT_EQ(server_->Next("Sales"), 1);
  EXPECT_EQ(server_->FieldCount("Sales"), 0);
  EXPECT_EQ(Field("Sales", 0), "<failed: >");
  // none of these is worth a message
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_TRUE(messages_.warnings.empty()) << messages_.warnings.front();
}

TEST_F(QueryServerTest, LoadFailures) {
  EXPECT_EQ(server_->LoadQuery("", shop_, "jd", "secret"), 0);
  EXPECT_EQ(server_->LoadQuery("Empty", root_ / "empty.mqr", "jd", "secret"), 0);  // no step
  EXPECT_EQ(server_->LoadQuery("Gone", root_ / "gone.mqr", "jd", "secret"), 0);
  EXPECT_EQ(server_->LoadQuery("Wrong", shop_, "jd", "wrong"), 0);
  EXPECT_EQ(server_->LoadQuery("Anonymous", shop_, "", ""), 0);  // the model asks for a login
  EXPECT_TRUE(server_->QueryNames().empty());
  // the file without a step is a good query file: the server refuses it for its emptiness
  TMxQuery plain;
  plain.SetLogin("jd", "secret");
  EXPECT_NO_THROW(plain.LoadFromFile(root_ / "empty.mqr"));
  EXPECT_EQ(plain.Steps().Count(), 0);
}

TEST_F(QueryServerTest, StepsAreNumberedFromOne) {
  ASSERT_EQ(server_->LoadQuery("Sales", shop_, "jd", "secret"), 1);
  ASSERT_EQ(server_->RunQuery("Sales"), 1);
  EXPECT_EQ(server_->SetQueryStep("Sales", 2), 1);
  EXPECT_EQ(ReadAll("Sales"), kTotals);
  EXPECT_EQ(server_->SetQueryStep("Sales", 1), 1);
  EXPECT_EQ(ReadAll("Sales"), kCustomers);
  EXPECT_EQ(server_->SetQueryStep("Sales", 0), 0);
  EXPECT_EQ(server_->SetQueryStep("Sales", 3), 0);
  EXPECT_EQ(ReadAll("Sales"), kCustomers);  // the current step stays
}

TEST_F(QueryServerTest, ClosedQueryIsForgotten) {
  ASSERT_EQ(server_->LoadQuery("Sales", shop_, "jd", "secret"), 1);
  ASSERT_EQ(server_->LoadQuery("Other", shop_, "jd", "secret"), 1);
  ASSERT_EQ(server_->RunQuery("Sales"), 1);
  EXPECT_EQ(server_->CloseQuery("SALES"), 1);
  EXPECT_EQ(server_->FindQuery("Sales"), nullptr);
  EXPECT_EQ(server_->CloseQuery("Sales"), 0);
  EXPECT_EQ(server_->QueryNames(), (std::vector<std::string>{"Other"}));
  EXPECT_EQ(server_->LoadQuery("Sales", shop_, "jd", "secret"), 1);
  EXPECT_EQ(server_->QueryNames(), (std::vector<std::string>{"Other", "Sales"}));
}

TEST_F(QueryServerTest, PromptNeedsAHandler) {
  ASSERT_EQ(server_->LoadQuery("City", root_ / "city.mqr", "jd", "secret"), 1);
  EXPECT_EQ(server_->RunQuery("City"), 0);  // nobody to ask: the prompt is cancelled
  services_->Prompt = StoredValuesPrompt();
  EXPECT_EQ(server_->RunQuery("City"), 1);
  EXPECT_EQ(ReadAll("City"), (Rows{{"Carla Rossi", "Marseille"}}));
}

TEST_F(QueryServerTest, MacroCommands) {
  std::vector<std::string> heard;
  server_->OnDataChanged = [&heard](const std::string& data) { heard.push_back(data); };
  server_->ExecuteMacro("load( 'q1' , '" + shop_ + "' , jd, secret)");
  EXPECT_EQ(server_->QueryNames(), (std::vector<std::string>{"Q1"}));
  server_->ExecuteMacro("LOAD(Q2,,JD)\nLOAD(Q3)\nLOAD");  // too few arguments
  EXPECT_EQ(server_->QueryNames(), (std::vector<std::string>{"Q1"}));
  server_->ExecuteMacro("RUN(Q1\nGETEOF(Q1)");  // no run: still no answer
  EXPECT_EQ(server_->Data(), "TRUE");
  server_->ExecuteMacro("GETEOF(Nothing)");
  EXPECT_EQ(server_->Data(), "TRUE");
  server_->ExecuteMacro("RUN(Q1)\r\nFIRST(q1)\r\nGETEOF(Q1)\r\n");
  EXPECT_EQ(server_->Data(), "FALSE");
  server_->ExecuteMacro("GETRECORD(Q1)");
  EXPECT_EQ(server_->Data(), "Anna Müller\nKöln");
  server_->ExecuteMacro("NEXT(Q1)\nGETRECORD(Q1)\nFOO(Q1)\nNEWQUERY\nRUN");
  EXPECT_EQ(server_->Data(), "Ben O'Brien\nParis");
  // a name no query answers to (its LOAD failed): Data is emptied, not left with the
  // row of another query that the client would take for this one's
  server_->ExecuteMacro("GETRECORD(Unknown)");
  EXPECT_EQ(server_->Data(), "");
  server_->ExecuteMacro("NEXT(Q1)\nNEXT(Q1)\nGETEOF(Q1)\nGETRECORD(Q1)");
  // past the last row the engine's dataset still shows the last one
  EXPECT_EQ(server_->Data(), "Carla Rossi\nMarseille");
  server_->ExecuteMacro("GETEOF");  // no name: Data is emptied
  EXPECT_EQ(server_->Data(), "");
  EXPECT_EQ(heard, (std::vector<std::string>{"TRUE", "TRUE", "FALSE", "Anna Müller\nKöln",
                                             "Ben O'Brien\nParis", "", "TRUE",
                                             "Carla Rossi\nMarseille", ""}));
  server_->ExecuteMacro("CLOSE(q1)");
  EXPECT_TRUE(server_->QueryNames().empty());
  server_->ExecuteMacro("GETRECORD(Q1)");  // closed: Data is emptied again
  EXPECT_EQ(server_->Data(), "");
  EXPECT_EQ(heard.size(), 10u);
}

TEST_F(QueryServerTest, QueriesDieWithTheirCloseAndWithTheServer) {
  // each query holds a token in one of its handlers: the token goes when the query goes
  auto tokenOf = [this](const std::string& name) {
    auto token = std::make_shared<int>(0);
    server_->FindQuery(name)->OnProgress = [token](TMxItem*, const std::string&) {};
    return std::weak_ptr<int>(token);
  };
  ASSERT_EQ(server_->LoadQuery("Sales", shop_, "jd", "secret"), 1);
  ASSERT_EQ(server_->LoadQuery("City", root_ / "city.mqr", "jd", "secret"), 1);
  ASSERT_EQ(server_->LoadQuery("Other", shop_, "jd", "secret"), 1);
  std::weak_ptr<int> sales = tokenOf("Sales"), city = tokenOf("City"), other = tokenOf("Other");
  ASSERT_EQ(server_->RunQuery("Sales"), 1);
  EXPECT_EQ(server_->CloseQuery("city"), 1);
  EXPECT_TRUE(city.expired());
  EXPECT_FALSE(sales.expired());
  server_.reset();
  EXPECT_TRUE(sales.expired());
  EXPECT_TRUE(other.expired());
}

}  // namespace
}  // namespace sorbelin::testing
