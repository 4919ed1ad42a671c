// The embedded engine beside other programs using the same database files: another run
// of the same query replacing the stored view, another connection holding a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "drivers/sqlite/SqliteSession.h"
#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {
namespace {

// A connection of another program to a database file.
class OtherConnection {
 public:
  explicit OtherConnection(const std::string& fileName) {
    EXPECT_EQ(sqlite3_open(fileName.c_str(), &db_), SQLITE_OK);
  }
  ~OtherConnection() { sqlite3_close(db_); }
  OtherConnection(const OtherConnection&) = delete;
  OtherConnection& operator=(const OtherConnection&) = delete;

  int Exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // The first column of every row, one text per row.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      values.push_back(std::string("error: ") + sqlite3_errmsg(db_));
      return values;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
      values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    if (rc != SQLITE_DONE) values.push_back(std::string("error: ") + sqlite3_errmsg(db_));
    sqlite3_finalize(statement);
    return values;
  }

 private:
  sqlite3* db_ = nullptr;
};

class EngineSharingTest : public EngineTest {
 protected:
  TBdeSession& Session() { return dynamic_cast<TMxBdeDriver&>(Driver()).Session(); }
};

TEST_F(EngineSharingTest, LaterStatementsReadTheSessionsViewWhateverReplacesTheStoredOne) {
  const char* paris = "CREATE VIEW V AS SELECT NAME FROM CUSTOMER WHERE CITY = 'Paris'";
  ASSERT_EQ(Query("SALES", paris, "V"), (Rows{{"Ben O'Brien"}, {"Carla Rossi"}}));
  // stored for other programs
  OtherConnection other(sales_);
  EXPECT_EQ(other.Column("SELECT NAME FROM V ORDER BY 1"),
            (std::vector<std::string>{"Ben O'Brien", "Carla Rossi"}));

  // another run of the same query stores its own rows under the same name
  ASSERT_EQ(other.Exec("DROP VIEW V; CREATE VIEW V AS SELECT NAME FROM CUSTOMER WHERE CITY = "
                       "'Köln'"),
            SQLITE_OK);
  // this session's statements still read this session's rows, by every kind of name
  EXPECT_EQ(Query("SALES", "SELECT NAME FROM V ORDER BY 1"),
            (Rows{{"Ben O'Brien"}, {"Carla Rossi"}}));
  EXPECT_EQ(Query("STOCK", "SELECT NAME FROM :SALES:V ORDER BY 1"),
            (Rows{{"Ben O'Brien"}, {"Carla Rossi"}}));
  EXPECT_EQ(Query("SALES", "SELECT COUNT(*) FROM SALES.V"), (Rows{{"2"}}));
  TDatasetHolder table(Driver(), Driver().GetTable("SALES", "V"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->FieldName(0), "NAME");
  EXPECT_EQ(other.Column("SELECT NAME FROM V"), (std::vector<std::string>{"Anna Müller"}));
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_TRUE(messages_.warnings.empty()) << messages_.warnings.front();

  // dropping the view drops the session's and the stored one
  Driver().DropView("SALES", "V", {}, {});
  EXPECT_FALSE(Query("SALES", "SELECT NAME FROM V"));
  EXPECT_EQ(other.Column("SELECT NAME FROM V"),
            (std::vector<std::string>{"error: no such table: V"}));
}

TEST_F(EngineSharingTest, StoredViewReadingAnotherStoredViewOfTheRunIsStoredToo) {
  ASSERT_TRUE(Query("SALES", "CREATE VIEW V1 AS SELECT NAME, CITY FROM CUSTOMER", "V1"));
  ASSERT_EQ(Query("SALES", "CREATE VIEW V2 AS SELECT NAME FROM V1 WHERE CITY = 'Köln'", "V2"),
            (Rows{{"Anna Müller"}}));
  OtherConnection other(sales_);
  EXPECT_EQ(other.Column("SELECT NAME FROM V2"), (std::vector<std::string>{"Anna Müller"}));
  EXPECT_TRUE(messages_.warnings.empty()) << messages_.warnings.front();
}

TEST_F(EngineSharingTest, RefusedViewLeavesNoViewBehind) {
  EXPECT_EQ(Open("SALES", "CREATE VIEW V AS SELECT * FROM NOPE", "V"), nullptr);
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("no such table: SALES.NOPE"), std::string::npos);
  // neither a view of the session that later statements would stumble on, nor a stored one
  EXPECT_FALSE(Query("SALES", "SELECT * FROM V"));
  ASSERT_EQ(messages_.errors.size(), 2u);
  EXPECT_NE(messages_.errors[1].find("no such table: SALES.V"), std::string::npos)
      << messages_.errors[1];
  OtherConnection other(sales_);
  EXPECT_EQ(other.Column("SELECT COUNT(*) FROM sqlite_master WHERE name = 'V'"),
            (std::vector<std::string>{"0"}));
}

TEST_F(EngineSharingTest, StatementsWaitForAnotherConnectionsWrite) {
  TSqliteStatement timeout(Session().Handle().get(), "PRAGMA busy_timeout");
  ASSERT_TRUE(timeout.Step());
  EXPECT_EQ(timeout.Integer(0), kEngineBusyTimeoutMs);

  // Another program writes a customer and holds the database while it does: nobody else
  // may read it until the commit, which comes once this session has started to ask.
  OtherConnection other(sales_);
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE; INSERT INTO CUSTOMER VALUES (4, 'Dora', 'Paris', NULL)"),
            SQLITE_OK);
  std::atomic<bool> asking{false};
  int committed = SQLITE_ERROR;
  std::thread writer([&] {
    while (!asking) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    committed = other.Exec("COMMIT");
  });
  asking = true;
  // a view makes the session read and write the database
  auto rows =
      Query("SALES", "CREATE VIEW V AS SELECT NAME FROM CUSTOMER WHERE CITY = 'Paris'", "V");
  writer.join();
  EXPECT_EQ(committed, SQLITE_OK);
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_TRUE(messages_.warnings.empty()) << messages_.warnings.front();
  EXPECT_EQ(rows, (Rows{{"Ben O'Brien"}, {"Carla Rossi"}, {"Dora"}}));
  EXPECT_EQ(other.Column("SELECT NAME FROM V ORDER BY 1"),
            (std::vector<std::string>{"Ben O'Brien", "Carla Rossi", "Dora"}));
}

TEST_F(EngineSharingTest, StoredViewThatCannotBeWrittenIsAWarningAndTheRunKeepsItsRows) {
  // another program reads the database in a transaction longer than this session waits
  sqlite3_busy_timeout(Session().Handle().get(), 50);
  OtherConnection other(sales_);
  ASSERT_EQ(other.Exec("BEGIN; SELECT COUNT(*) FROM CUSTOMER"), SQLITE_OK);

  // an answer of an earlier step, still open and read part way
  TDatasetHolder earlier(Driver(), Open("SALES", "SELECT NAME FROM CUSTOMER ORDER BY 1"));
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->FieldValue(0), "Anna Müller");

  auto rows = Query("SALES", "CREATE VIEW V AS SELECT NAME FROM CUSTOMER WHERE CITY = 'Köln'", "V");
  EXPECT_EQ(rows, (Rows{{"Anna Müller"}}));
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_EQ(
      messages_.warnings[0].rfind("La vue V n'a pas pu être enregistrée dans la base SALES", 0), 0u)
      << messages_.warnings[0];
  EXPECT_NE(messages_.warnings[0].find("locked"), std::string::npos) << messages_.warnings[0];
  // the later statements read the session's view, and the open answer reads on
  EXPECT_EQ(Query("SALES", "SELECT NAME FROM V"), (Rows{{"Anna Müller"}}));
  earlier->Next();
  EXPECT_EQ(ReadRows(*earlier.get()), (Rows{{"Ben O'Brien"}, {"Carla Rossi"}}));
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();

  ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
  EXPECT_EQ(other.Column("SELECT COUNT(*) FROM sqlite_master WHERE name = 'V'"),
            (std::vector<std::string>{"0"}));
  // the view a session could not store is its own: dropping it leaves the database alone
  ASSERT_EQ(other.Exec("CREATE VIEW V AS SELECT 'someone else''s' AS NAME"), SQLITE_OK);
  Driver().DropView("SALES", "V", {}, {});
  EXPECT_EQ(other.Column("SELECT NAME FROM V"), (std::vector<std::string>{"someone else's"}));
}

}  // namespace
}  // namespace sorbelin::testing
