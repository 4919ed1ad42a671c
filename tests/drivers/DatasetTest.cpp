// The common dataset and driver bases: field entries from the engine's definitions, the
// answers a failing engine gives, which failures are shown and under which name, the
// release of bookmarks and datasets, and the SQL of a column's distinct values.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/drivers/DriverTestSupport.h"

namespace sorbelin::testing {
namespace {

// An engine result held in memory that can be told to fail at everything.
class TestCursor : public TDataCursor {
 public:
  // Takes ownership of the column definitions and the rows. A new cursor stands on row 0 and
  // counts as open.
  TestCursor(std::vector<FieldDef> defs, std::vector<std::vector<std::string>> rows)
      : defs_(std::move(defs)), rows_(std::move(rows)) {}
  // Records its own destruction in two places. One is the `destroyed` flag. The other is the
  // `events` log, where it lands after any "close" entry. Tests use these to prove that
  // `SetDataset` and `FreeDataset` destroy the cursor, and that `FreeDataset` closes it first.
  ~TestCursor() override {
    if (destroyed) *destroyed = true;
    if (events) events->push_back("destroy");
  }

  const std::vector<FieldDef>& FieldDefs() const override { return defs_; }
  // `at()` throws `std::out_of_range` for a column outside the row. It also throws at the
  // one-past-the-end position that `Eof` reports, since no row exists there.
  // `IndexOutsideTheRowAnswersEmptyText` expects the dataset to turn that into empty text.
  // `fieldTextCalls` counts only reads that passed `Check`, so a test can prove a lookup never
  // reached the engine.
  std::string FieldText(int index) override {
    Check();
    ++fieldTextCalls;
    return rows_.at(row_).at(index);
  }
  // The width is the declared size plus one. CITY, declared 30, gives 31.
  int FieldDisplayWidth(int index) override {
    Check();
    return defs_.at(index).Size + 1;
  }
  int RecordCount() override {
    Check();
    return static_cast<int>(rows_.size());
  }
  // Repeats `Check`'s throw inline so a failing engine also makes `Active` throw. Otherwise it
  // answers `open_`, which only `Close` clears.
  bool Active() const override {
    if (failing) throw std::runtime_error("engine failure");
    return open_;
  }
  // All four moves go through `MoveTo`. They share its range rule and its failure.
  void First() override { MoveTo(0); }
  void Last() override { MoveTo(static_cast<int>(rows_.size()) - 1); }
  void Next() override { MoveTo(row_ + 1); }
  void Prior() override { MoveTo(row_ - 1); }
  // True only on row 0, so a fresh cursor answers `Bof` before any move.
  bool Bof() override {
    Check();
    return row_ == 0;
  }
  // `MoveTo` accepts `rows_.size()`, so a `Next` from the last row lands here. For example, with
  // two rows, `Next` twice from row 0 reaches position 2, and `Eof` turns true.
  bool Eof() override {
    Check();
    return row_ >= static_cast<int>(rows_.size());
  }
  void MoveBy(int distance) override { MoveTo(row_ + distance); }
  // The bookmark is a shared int holding the row. `GotoBookmark` casts it back. Shared ownership
  // lets a test watch through a `weak_ptr` whether the dataset kept a copy.
  TBookmark GetBookmark() override {
    Check();
    return std::make_shared<int>(row_);
  }
  void GotoBookmark(const TBookmark& bookmark) override {
    Check();
    MoveTo(*static_cast<int*>(bookmark.get()));
  }
  // On a failing engine `Check` throws first, so `open_` stays true and nothing is logged.
  void Close() override {
    Check();
    open_ = false;
    if (events) events->push_back("close");
  }

  // When set, every call except `FieldDefs` and the destructor throws `std::runtime_error`.
  bool failing = false;
  int fieldTextCalls = 0;
  bool* destroyed = nullptr;
  std::vector<std::string>* events = nullptr;  // "close", "destroy" in order

 private:
  // The single failure point of the cursor. Tests flip `failing` after setup to see how each
  // dataset method handles an engine exception.
  void Check() const {
    if (failing) throw std::runtime_error("engine failure");
  }
  // Positions 0 through `rows_.size()` are valid; the last one is the `Eof` position. `Prior` on
  // row 0 asks for -1 and throws `out_of_range`, which the dataset is expected to ignore. For
  // example, with two rows, `MoveBy(-2)` from position 2 returns to 0.
  void MoveTo(int row) {
    Check();
    if (row < 0 || row > static_cast<int>(rows_.size()))
      throw std::out_of_range("row out of range");
    row_ = row;
  }

  std::vector<FieldDef> defs_;
  std::vector<std::vector<std::string>> rows_;
  int row_ = 0;
  bool open_ = true;
};

// A concrete dataset that keeps every behaviour of the base. It stubs only the two members the
// tests never use.
class TestDataset : public TMxDataset {
 public:
  std::string GetKeyIndex() override { return {}; }
  void DumpTable(const std::string&) override {}
};

// Every test starts with three columns of different types and two rows. The second row has an
// empty NOTES value.
class DriverDatasetTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    auto cursor = std::make_unique<TestCursor>(
        std::vector<TDataCursor::FieldDef>{
            {"CITY", ftString, 30}, {"ID", ftAutoInc, 0}, {"NOTES", ftFmtMemo, 240}},
        std::vector<std::vector<std::string>>{{"Lyon", "1", "first"}, {"Nantes", "2", ""}});
    // The raw pointer is taken before ownership moves into the dataset. It stays valid only until
    // the dataset's cursor is replaced or freed.
    cursor_ = cursor.get();
    dataset_.SetDataset(std::move(cursor));
  }

  TestDataset dataset_;
  TestCursor* cursor_ = nullptr;
};

// Field entries are built from the cursor's definitions. Indexes outside 0..2 answer an empty name
// and size 0 rather than throwing.
TEST_F(DriverDatasetTest, FieldEntriesFollowTheDefinitions) {
  ASSERT_EQ(dataset_.FieldCount(), 3);
  EXPECT_EQ(dataset_.FieldName(0), "CITY");
  EXPECT_EQ(dataset_.FieldName(2), "NOTES");
  EXPECT_EQ(dataset_.FieldSize(0), 30);
  EXPECT_EQ(dataset_.FieldSize(2), 240);
  EXPECT_EQ(dataset_.Fields[1].DataType, ftAutoInc);
  EXPECT_EQ(dataset_.Dataset(), cursor_);
  EXPECT_EQ(dataset_.FieldName(-1), "");
  EXPECT_EQ(dataset_.FieldName(3), "");
  EXPECT_EQ(dataset_.FieldSize(-1), 0);
  EXPECT_EQ(dataset_.FieldSize(3), 0);
}

// `ftString` maps to ALPHA, `ftAutoInc` to NUMBER and `ftFmtMemo` to BLOB. An index outside the
// fields gives UNKNOWN, the same name as an unmapped code.
TEST_F(DriverDatasetTest, TypeNamesOfCharacterAutoIncrementAndFormattedMemoColumns) {
  EXPECT_EQ(dataset_.FieldTypeName(0), "ALPHA");
  EXPECT_EQ(dataset_.FieldTypeName(1), "NUMBER");
  EXPECT_EQ(dataset_.FieldTypeName(2), "BLOB");
  EXPECT_EQ(dataset_.FieldTypeName(3), "UNKNOWN");
  EXPECT_EQ(dataset_.FieldTypeName(-1), "UNKNOWN");
}

// Each code paired with the name `FieldTypeNameOf` must give. The list includes codes below and
// above the known range.
TEST(DriverFieldTypeTest, TypeNameOfEveryCode) {
  const std::vector<std::pair<int, std::string>> cases = {
      {ftUnknown, "UNKNOWN"},  {ftString, "ALPHA"},
      {ftSmallint, "NUMBER"},  {ftInteger, "NUMBER"},
      {ftWord, "NUMBER"},      {ftBoolean, "LOGICAL"},
      {ftFloat, "NUMBER"},     {ftCurrency, "MONEY"},
      {ftBCD, "BCD"},          {ftDate, "DATE"},
      {ftTime, "TIME"},        {ftDateTime, "TIMESTAMP"},
      {ftBytes, "NUMBER"},     {ftVarBytes, "NUMBER"},
      {ftAutoInc, "NUMBER"},   {ftBlob, "BLOB"},
      {ftMemo, "MEMO"},        {ftGraphic, "GRAPHIC"},
      {ftFmtMemo, "BLOB"},     {ftParadoxOle, "UNKNOWN"},
      {ftDBaseOle, "UNKNOWN"}, {ftTypedBinary, "UNKNOWN"},
      {ftCursor, "UNKNOWN"},   {-1, "UNKNOWN"},
      {99, "UNKNOWN"},
  };
  // The code is streamed into the failure message so a mismatch names the case.
  for (const auto& [code, name] : cases) EXPECT_EQ(FieldTypeNameOf(code), name) << code;
}

// Key field names keep the order they were added in, not the column order. Indexes -1 and count
// are both outside.
TEST_F(DriverDatasetTest, KeyFieldNameOutsideTheKeyIsEmpty) {
  dataset_.KeyFields.Add("ID");
  dataset_.KeyFields.Add("CITY");
  ASSERT_EQ(dataset_.KeyFieldCount(), 2);
  EXPECT_EQ(dataset_.KeyFieldName(0), "ID");
  EXPECT_EQ(dataset_.KeyFieldName(1), "CITY");
  EXPECT_EQ(dataset_.KeyFieldName(-1), "");
  EXPECT_EQ(dataset_.KeyFieldName(dataset_.KeyFieldCount()), "");
}

// The dataset starts at `Bof`, and lookup by name ignores case. Two `Next` calls reach `Eof`, and
// `MoveBy(-2)` from there returns to row 0. `Last` stands on the second row.
TEST_F(DriverDatasetTest, ValuesAndMovesOfAWorkingEngine) {
  EXPECT_TRUE(dataset_.Active());
  EXPECT_EQ(dataset_.RecordCount(), 2);
  EXPECT_TRUE(dataset_.Bof());
  EXPECT_EQ(dataset_.FieldValue(0), "Lyon");
  EXPECT_EQ(dataset_.FieldValueByName("city"), "Lyon");
  EXPECT_EQ(dataset_.FieldDisplayWidth(0), 31);
  dataset_.Next();
  EXPECT_EQ(dataset_.FieldValue(1), "2");
  dataset_.Next();
  EXPECT_TRUE(dataset_.Eof());
  dataset_.MoveBy(-2);
  EXPECT_EQ(dataset_.FieldValue(0), "Lyon");
  dataset_.Last();
  EXPECT_EQ(dataset_.FieldValue(0), "Nantes");
  dataset_.Prior();
  EXPECT_EQ(dataset_.FieldValue(0), "Lyon");
  dataset_.Prior();  // before the first row: ignored
  EXPECT_EQ(dataset_.FieldValue(0), "Lyon");
  EXPECT_TRUE(messages_.errors.empty());
}

// An unknown name must answer empty before any `FieldText` call. The call counter proves it.
TEST_F(DriverDatasetTest, UnknownColumnNameAnswersEmptyWithoutReadingTheEngine) {
  EXPECT_EQ(dataset_.FieldValueByName("COUNTRY"), "");
  EXPECT_EQ(cursor_->fieldTextCalls, 0);
}

// With a failing engine, the readers answer empty, zero or false and record neither error nor
// warning. `Prior` swallows the exception.
TEST_F(DriverDatasetTest, FailingEngineGivesEmptyTextZeroOrFalseAndShowsNothing) {
  cursor_->failing = true;
  EXPECT_EQ(dataset_.FieldValue(0), "");
  EXPECT_EQ(dataset_.FieldValueByName("CITY"), "");
  EXPECT_EQ(dataset_.FieldDisplayWidth(0), 0);
  EXPECT_EQ(dataset_.RecordCount(), 0);
  EXPECT_FALSE(dataset_.Active());
  EXPECT_NO_THROW(dataset_.Prior());
  // Names, sizes and types come from the field entries, not the engine.
  EXPECT_EQ(dataset_.FieldName(0), "CITY");
  EXPECT_EQ(dataset_.FieldTypeName(0), "ALPHA");
  EXPECT_TRUE(messages_.errors.empty());
  EXPECT_TRUE(messages_.warnings.empty());
}

// Column 7 exceeds the row, so the cursor's `out_of_range` surfaces as empty text and zero width.
TEST_F(DriverDatasetTest, IndexOutsideTheRowAnswersEmptyText) {
  EXPECT_EQ(dataset_.FieldValue(7), "");
  EXPECT_EQ(dataset_.FieldDisplayWidth(7), 0);
}

// Unlike `Prior`, these three moves pass the engine exception on to the caller and record nothing.
TEST_F(DriverDatasetTest, FirstLastAndNextLetFailuresThrough) {
  cursor_->failing = true;
  EXPECT_THROW(dataset_.First(), std::runtime_error);
  EXPECT_THROW(dataset_.Last(), std::runtime_error);
  EXPECT_THROW(dataset_.Next(), std::runtime_error);
  EXPECT_TRUE(messages_.errors.empty());
}

// `Close` and `MoveBy` catch the failure and record one error each. The error names the method as
// "TMxDataset.<method>" and carries the engine's message.
TEST_F(DriverDatasetTest, CloseAndMoveByReportTheirFailures) {
  cursor_->failing = true;
  EXPECT_NO_THROW(dataset_.Close());
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("TMxDataset.Close"), std::string::npos);
  EXPECT_NE(messages_.errors[0].find("engine failure"), std::string::npos);
  EXPECT_NO_THROW(dataset_.MoveBy(1));
  ASSERT_EQ(messages_.errors.size(), 2u);
  EXPECT_NE(messages_.errors[1].find("TMxDataset.MoveBy"), std::string::npos);
}

// The mark is taken on row 1, after one `Next`. Once `GotoBookmark` has used the moved mark, the
// `weak_ptr` must have expired, so the dataset holds no copy.
TEST_F(DriverDatasetTest, GotoBookmarkReturnsToTheRowAndReleasesTheMark) {
  dataset_.Next();
  TBookmark mark = dataset_.GetBookmark();
  std::weak_ptr<void> watch = mark;
  dataset_.First();
  dataset_.GotoBookmark(std::move(mark));
  EXPECT_EQ(dataset_.FieldValue(0), "Nantes");
  EXPECT_TRUE(watch.expired());
}

// The mark must be released on the throwing path too.
TEST_F(DriverDatasetTest, GotoBookmarkReleasesTheMarkAlsoWhenItFails) {
  TBookmark mark = dataset_.GetBookmark();
  std::weak_ptr<void> watch = mark;
  cursor_->failing = true;
  EXPECT_THROW(dataset_.GotoBookmark(std::move(mark)), std::runtime_error);
  EXPECT_TRUE(watch.expired());
}

// `SetDataset` destroys the previous cursor; `cursor_` dangles after this call and is not touched
// again. The field entries are rebuilt from the new definitions: one currency column, named MONEY.
TEST_F(DriverDatasetTest, NewCursorReplacesTheFieldEntries) {
  bool firstDestroyed = false;
  cursor_->destroyed = &firstDestroyed;
  dataset_.SetDataset(
      std::make_unique<TestCursor>(std::vector<TDataCursor::FieldDef>{{"TOTAL", ftCurrency, 0}},
                                   std::vector<std::vector<std::string>>{{"12.50"}}));
  EXPECT_TRUE(firstDestroyed);
  ASSERT_EQ(dataset_.FieldCount(), 1);
  EXPECT_EQ(dataset_.FieldName(0), "TOTAL");
  EXPECT_EQ(dataset_.FieldTypeName(0), "MONEY");
  EXPECT_EQ(dataset_.FieldValue(0), "12.50");
}

// With no cursor, readers and `Close` answer nothing without error. `First` still throws
// `EMxInternal`, so moves are not silently ignored.
TEST_F(DriverDatasetTest, WithoutCursorReadersAnswerNothingAndCloseDoesNothing) {
  dataset_.SetDataset(nullptr);
  EXPECT_EQ(dataset_.FieldCount(), 0);
  EXPECT_EQ(dataset_.FieldValue(0), "");
  EXPECT_EQ(dataset_.FieldValueByName("CITY"), "");
  EXPECT_EQ(dataset_.RecordCount(), 0);
  EXPECT_FALSE(dataset_.Active());
  EXPECT_NO_THROW(dataset_.Close());
  EXPECT_THROW(dataset_.First(), EMxInternal);
  EXPECT_TRUE(messages_.errors.empty());
}

// --- the driver base ---

using DriverBaseTest = InstallationTest;

// The result only tells whether `Connect` returned a non-null object. A null answer is false
// without any error.
TEST_F(DriverBaseTest, OpenDatabaseIsTrueWhenAConnectionCameBack) {
  StubDriver driver("stub");
  TObject connection;
  driver.ConnectAnswer = [&connection] { return &connection; };
  EXPECT_TRUE(driver.OpenDatabase("DEMO", "", ""));
  driver.ConnectAnswer = [] { return static_cast<TObject*>(nullptr); };
  EXPECT_FALSE(driver.OpenDatabase("DEMO", "", ""));
  EXPECT_TRUE(messages_.errors.empty());
}

// An exception from `Connect` turns into false, plus one error naming "TMxDataset.OpenDatabase"
// and carrying its message.
TEST_F(DriverBaseTest, OpenDatabaseReportsAFailedConnection) {
  StubDriver driver("stub");
  driver.ConnectAnswer = []() -> TObject* { throw EMxException("login refused"); };
  EXPECT_FALSE(driver.OpenDatabase("DEMO", "SCOTT", "TIGER"));
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("TMxDataset.OpenDatabase"), std::string::npos);
  EXPECT_NE(messages_.errors[0].find("login refused"), std::string::npos);
}

// A null dataset is accepted and nothing is reported.
TEST_F(DriverBaseTest, FreeDatasetOfNoneDoesNothing) {
  StubDriver driver("stub");
  EXPECT_NO_THROW(driver.FreeDataset(nullptr));
  EXPECT_TRUE(messages_.errors.empty());
}

// The dataset is created with `new` because `FreeDataset` takes ownership and deletes it. The
// event log must show "close" before "destroy".
TEST_F(DriverBaseTest, FreeDatasetClosesThenDestroys) {
  StubDriver driver("stub");
  std::vector<std::string> events;
  auto cursor = std::make_unique<TestCursor>(std::vector<TDataCursor::FieldDef>{},
                                             std::vector<std::vector<std::string>>{});
  cursor->events = &events;
  auto* dataset = new TestDataset;
  dataset->SetDataset(std::move(cursor));
  driver.FreeDataset(dataset);
  EXPECT_EQ(events, (std::vector<std::string>{"close", "destroy"}));
  EXPECT_TRUE(messages_.errors.empty());
}

// A dataset whose closing fails (not through TMxDataset, which reports by itself).
class FailingCloseDataset : public TestDataset {
 public:
  // Records its own destruction through the given flag. That flag must outlive the object.
  explicit FailingCloseDataset(bool* destroyed) : destroyed_(destroyed) {}
  ~FailingCloseDataset() override { *destroyed_ = true; }
  // Throws directly from the override, so the failure reaches `FreeDataset` itself rather than the
  // base's own reporting.
  void Close() override { throw EMxException("cannot close"); }

 private:
  bool* destroyed_;
};

// The failed close is reported under "TMxDataset.FreeDataset", and the object is still destroyed.
TEST_F(DriverBaseTest, FreeDatasetReportsAFailedCloseAndStillDestroys) {
  StubDriver driver("stub");
  bool destroyed = false;
  driver.FreeDataset(new FailingCloseDataset(&destroyed));
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("TMxDataset.FreeDataset"), std::string::npos);
  EXPECT_NE(messages_.errors[0].find("cannot close"), std::string::npos);
  EXPECT_TRUE(destroyed);
}

// --- distinct values ---

TEST(DriverDistinctSqlTest, ExamplesAndEachCapabilityAlone) {
  // A set of capabilities, the field quoter, and the exact statement expected for column CITY of
  // table CUSTOMER.
  struct Case {
    std::vector<TSQLCapabilities> capabilities;
    std::string quoter;
    std::string sql;
  };
  const std::vector<Case> cases = {
      {{}, "\"", "SELECT DISTINCT CITY FROM CUSTOMER"},
      {{scPrefixSourceField, scQuoteSourceField, scQuoteTableName},
       "\"",
       "SELECT DISTINCT D.\"CITY\" FROM \"CUSTOMER\" D"},
      {{scPrefixSourceField}, "\"", "SELECT DISTINCT D.CITY FROM CUSTOMER D"},
      {{scQuoteSourceField}, "`", "SELECT DISTINCT `CITY` FROM CUSTOMER"},
      {{scQuoteTableName}, "[", "SELECT DISTINCT CITY FROM [CUSTOMER["},
      // Capabilities of other statements change nothing here.
      {{scQuoteAsField, scPrefixAsField, scQuoteDates}, "\"", "SELECT DISTINCT CITY FROM CUSTOMER"},
  };
  // Each case starts from a fresh syntax, so capabilities of one case do not leak into the next.
  for (const Case& c : cases) {
    TSQLSyntaxProperties syntax;
    syntax.FieldQuoter = c.quoter;
    for (TSQLCapabilities capability : c.capabilities) syntax.SQLCapabilities.Include(capability);
    // `scPrefixSourceField` adds alias D to both the field and the table. The two quote
    // capabilities wrap the field and the table separately, with the same quoter string on each
    // side.
    EXPECT_EQ(TMxDriver::DistinctSQL("CITY", "CUSTOMER", syntax), c.sql);
  }
}

}  // namespace
}  // namespace sorbelin::testing
