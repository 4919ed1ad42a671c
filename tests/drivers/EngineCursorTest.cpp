// Results of the embedded engine read as the caller moves: long results streamed forward
// and back, bookmarks, counts, empty and closed results, and the dataset conventions of
// Bof and Eof.
#include <string>
#include <vector>

#include "drivers/FieldDisplay.h"
#include "drivers/sqlite/SqliteCursors.h"
#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {
namespace {

// 100000 rows, so streaming forward and back and long jumps cover a large result.
constexpr int kBigRows = 100000;

class EngineCursorTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ExecFile(sales_,
             "CREATE TABLE BIG(I INTEGER PRIMARY KEY, T TEXT);"
             "WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < " +
                 std::to_string(kBigRows - 1) +
                 ") INSERT INTO BIG SELECT I, 'row ' || (I * 7) FROM N;");
  }

  TIMxDataset* OpenBig() { return Open("SALES", "SELECT I, T FROM BIG ORDER BY I"); }

  // The row the dataset stands on must be row `row` of BIG.
  static void ExpectRow(TIMxDataset& dataset, int row) {
    // These are `ASSERT`s, so a mismatch returns only from this helper. Loops must check
    // `HasFatalFailure` themselves.
    ASSERT_EQ(dataset.FieldValue(0), std::to_string(row));
    ASSERT_EQ(dataset.FieldValue(1), "row " + std::to_string(row * 7));
  }
};

// A full forward pass must visit rows 0 through 99999 in order, each exactly once.
TEST_F(EngineCursorTest, ForwardStreamingReadsEveryRowOnce) {
  TDatasetHolder dataset(Driver(), OpenBig());
  ASSERT_TRUE(dataset);
  int row = 0;
  for (dataset->First(); !dataset->Eof(); dataset->Next(), ++row) {
    ExpectRow(*dataset.get(), row);
    // Stops at the first wrong row instead of piling up 100000 failures.
    if (HasFatalFailure()) return;
  }
  // After the loop, `Eof` is true but `Bof` is false. The row after the end is not the row before
  // the start.
  EXPECT_EQ(row, kBigRows);
  EXPECT_FALSE(dataset->Bof());
  // The last row stays current at the end.
  ExpectRow(*dataset.get(), kBigRows - 1);
  // A further `Next` at the end keeps `Eof` and raises nothing.
  dataset->Next();
  EXPECT_TRUE(dataset->Eof());
  // Counting the whole result is expected to work at `Eof` as well.
  EXPECT_EQ(dataset->RecordCount(), kBigRows);
  // A second pass from the first row reads the same rows.
  dataset->First();
  // `First` after a full pass sets `Bof` again and clears `Eof`.
  EXPECT_TRUE(dataset->Bof());
  EXPECT_FALSE(dataset->Eof());
  ExpectRow(*dataset.get(), 0);
  // From row 0, `MoveBy(12345)` lands on I = 12345.
  dataset->MoveBy(12345);
  ExpectRow(*dataset.get(), 12345);
}

// These are plain dataset moves; their arithmetic is traced below.
TEST_F(EngineCursorTest, MovesBackwardsBookmarksAndLast) {
  TDatasetHolder dataset(Driver(), OpenBig());
  ASSERT_TRUE(dataset);
  // 5000 `Next` calls from row 0 end on row 5000.
  for (int i = 0; i < 5000; ++i) dataset->Next();
  ExpectRow(*dataset.get(), 5000);
  // Row 5000 minus 1 is 4999; minus 1000 more is 3999; plus 2500 is 6499.
  dataset->Prior();
  ExpectRow(*dataset.get(), 4999);
  dataset->MoveBy(-1000);
  ExpectRow(*dataset.get(), 3999);
  dataset->MoveBy(2500);
  ExpectRow(*dataset.get(), 6499);
  TBookmark mark = dataset->GetBookmark();
  // 6499 - 6499 = 0. The move reaches row 0 exactly, so `Bof` stays false. Only the following
  // `Prior`, which tries to go before row 0, sets `Bof` while staying on row 0.
  dataset->MoveBy(-6499);
  ExpectRow(*dataset.get(), 0);
  EXPECT_FALSE(dataset->Bof());  // the move went as far as asked
  dataset->Prior();
  EXPECT_TRUE(dataset->Bof());
  ExpectRow(*dataset.get(), 0);
  // From row 0, plus 70000. Both bookmarks must then bring back their rows, 6499 and 70000, across
  // the gap.
  dataset->MoveBy(70000);
  ExpectRow(*dataset.get(), 70000);
  TBookmark far = dataset->GetBookmark();
  dataset->GotoBookmark(mark);
  ExpectRow(*dataset.get(), 6499);
  dataset->GotoBookmark(far);
  ExpectRow(*dataset.get(), 70000);
  // `Last` sets `Eof` here, and the last row stays readable. `Prior` clears `Eof`.
  dataset->Last();
  EXPECT_TRUE(dataset->Eof());
  ExpectRow(*dataset.get(), kBigRows - 1);
  dataset->Prior();
  EXPECT_FALSE(dataset->Eof());
  ExpectRow(*dataset.get(), kBigRows - 2);
  // Row 99998 minus 50000 is 49998, which is `kBigRows` - 50002.
  dataset->MoveBy(-50000);
  ExpectRow(*dataset.get(), kBigRows - 50002);
  // Moves beyond either end stop on the first or last row and set `Bof` or `Eof`; they raise
  // nothing.
  dataset->MoveBy(-kBigRows);
  EXPECT_TRUE(dataset->Bof());
  ExpectRow(*dataset.get(), 0);
  dataset->MoveBy(2 * kBigRows);
  EXPECT_TRUE(dataset->Eof());
  ExpectRow(*dataset.get(), kBigRows - 1);
  EXPECT_TRUE(messages_.errors.empty());
}

// Starts at `Last` and steps back until `Bof`. The loop ends after the failed `Prior` from row 0,
// which decrements `row` to -1.
TEST_F(EngineCursorTest, BackwardScanFromTheLastRow) {
  TDatasetHolder dataset(Driver(), OpenBig());
  ASSERT_TRUE(dataset);
  int row = kBigRows - 1;
  for (dataset->Last(); !dataset->Bof(); dataset->Prior(), --row) {
    ExpectRow(*dataset.get(), row);
    if (HasFatalFailure()) return;
  }
  // The failed move before the first row leaves the first row current.
  EXPECT_EQ(row, -1);
  ExpectRow(*dataset.get(), 0);
}

// Multiples of 3 below 100000 number (100000 + 2) / 3 = 33334. `MoveBy(10)` from the first one, 0,
// stands on 30. The cursor must still be there after counting.
TEST_F(EngineCursorTest, RecordCountDoesNotMoveTheCursor) {
  TDatasetHolder dataset(Driver(), Open("SALES", "SELECT I FROM BIG WHERE I % 3 = 0"));
  ASSERT_TRUE(dataset);
  dataset->MoveBy(10);
  EXPECT_EQ(dataset->RecordCount(), (kBigRows + 2) / 3);
  EXPECT_EQ(dataset->FieldValue(0), "30");
  dataset->Next();
  EXPECT_EQ(dataset->FieldValue(0), "33");
}

// An empty result answers `Bof` and `Eof` together and empty values. Every move leaves both flags
// set without raising.
TEST_F(EngineCursorTest, EmptyResult) {
  TDatasetHolder dataset(Driver(), Open("SALES", "SELECT I, T FROM BIG WHERE I < 0"));
  ASSERT_TRUE(dataset);
  EXPECT_EQ(dataset->FieldCount(), 2);
  EXPECT_TRUE(dataset->Bof());
  EXPECT_TRUE(dataset->Eof());
  EXPECT_EQ(dataset->FieldValue(0), "");
  EXPECT_EQ(dataset->RecordCount(), 0);
  dataset->First();
  dataset->Next();
  dataset->Last();
  dataset->Prior();
  EXPECT_TRUE(dataset->Bof());
  EXPECT_TRUE(dataset->Eof());
}

// The only row is I = 4, so T is "row 28". After `Next` or `Last`, `Eof` is true but that row
// stays current. `Prior` goes back to `Bof`.
TEST_F(EngineCursorTest, OneRowBofAndEof) {
  TDatasetHolder dataset(Driver(), Open("SALES", "SELECT T FROM BIG WHERE I = 4"));
  ASSERT_TRUE(dataset);
  EXPECT_TRUE(dataset->Bof());
  EXPECT_FALSE(dataset->Eof());
  dataset->Next();
  EXPECT_FALSE(dataset->Bof());
  EXPECT_TRUE(dataset->Eof());
  EXPECT_EQ(dataset->FieldValue(0), "row 28");
  dataset->Prior();
  EXPECT_TRUE(dataset->Bof());
  EXPECT_FALSE(dataset->Eof());
  EXPECT_EQ(dataset->FieldValue(0), "row 28");
  dataset->Last();
  EXPECT_TRUE(dataset->Eof());
  EXPECT_EQ(dataset->FieldValue(0), "row 28");
}

// Opening runs the INSERT. `First` must not run it again, so exactly one 'added' row exists.
TEST_F(EngineCursorTest, StatementWithoutResultRunsOnce) {
  TDatasetHolder dataset(Driver(), Open("SALES", "INSERT INTO BIG(T) VALUES ('added')"));
  ASSERT_TRUE(dataset);
  EXPECT_EQ(dataset->FieldCount(), 0);
  EXPECT_TRUE(dataset->Eof());
  EXPECT_EQ(dataset->RecordCount(), 0);
  dataset->First();
  EXPECT_EQ(Query("SALES", "SELECT COUNT(*) FROM BIG WHERE T = 'added'"), (Rows{{"1"}}));
}

// A bookmark of another dataset and a null bookmark both throw `EMxException`. After `Close`,
// readers answer empty and zero, and `Next` throws while `Prior` is ignored. Closing one result
// leaves the other active.
TEST_F(EngineCursorTest, ClosedResultAndForeignBookmarks) {
  TDatasetHolder first(Driver(), OpenBig());
  TDatasetHolder second(Driver(), OpenBig());
  ASSERT_TRUE(first && second);
  TBookmark mark = first->GetBookmark();
  EXPECT_THROW(second->GotoBookmark(mark), EMxException);
  EXPECT_THROW(second->GotoBookmark(nullptr), EMxException);
  first->Close();
  EXPECT_FALSE(first->Active());
  EXPECT_EQ(first->FieldValue(0), "");
  EXPECT_EQ(first->RecordCount(), 0);
  EXPECT_THROW(first->Next(), EMxException);
  first->Prior();  // failures of Prior are ignored
  EXPECT_TRUE(second->Active());
}

// Widths depend on the column's type. SINCE is a date, as its type name shows, so its width is the
// length of a day/month/year text, 10. The literal 1.5 is NUMBER with width 20, and index 5 is
// past the five columns, so it gives 0.
TEST_F(EngineCursorTest, DisplayWidthsFollowTheTypes) {
  TDatasetHolder dataset(Driver(),
                         Open("SALES", "SELECT NAME, CITY, CUSTNO, SINCE, 1.5 FROM CUSTOMER"));
  ASSERT_TRUE(dataset);
  EXPECT_EQ(dataset->FieldDisplayWidth(0), 40);
  EXPECT_EQ(dataset->FieldDisplayWidth(1), 255);  // TEXT has no declared length
  EXPECT_EQ(dataset->FieldDisplayWidth(2), 11);
  EXPECT_EQ(dataset->FieldDisplayWidth(3), static_cast<int>(std::string("31/12/2000").size()));
  EXPECT_EQ(dataset->FieldDisplayWidth(4), 20);
  EXPECT_EQ(dataset->FieldDisplayWidth(5), 0);
  EXPECT_EQ(dataset->FieldTypeName(3), "DATE");
  EXPECT_EQ(dataset->FieldTypeName(4), "NUMBER");
}

// A value as the engine gave it makes, through RawValueText, the very text FieldValue
// shows (the pipelined export makes its texts so, on its writing thread): integers,
// reals, amounts at their declared decimals, dates and times, non-ASCII texts, NULLs and
// binary values.
TEST_F(EngineCursorTest, EngineValuesMakeTheTextsFieldValueShows) {
  // Row 1 covers ordinary values. Row 2 mixes values with NULLs, and row 3 is all NULL. Row 4 has
  // a large integer, a negative value to round and a non-date text in the DATE column.
  ExecFile(sales_,
           "CREATE TABLE KINDS(N INTEGER, R REAL, A NUMERIC(10,2), D DATE, TS TIMESTAMP,"
           " T VARCHAR(20), B BLOB);"
           "INSERT INTO KINDS VALUES (42, 0.1 + 0.2, 303.96000000000095, '2024-03-15',"
           " '2024-03-15 10:30:00', 'Noémie Cœuret', x'0102'),"
           " (-7, 2.5, 12, '1999-12-31', NULL, '', NULL),"
           " (NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
           " (9000000000, -0.004, -2.675, 'pas une date', '2024-02-29 23:59:59', 'x', x'')");
  TDatasetHolder dataset(Driver(),
                         Open("SALES", "SELECT N, R, A, D, TS, T, B, A * 3 AS TRIPLE FROM KINDS"));
  ASSERT_TRUE(dataset);
  std::vector<std::vector<std::string>> shown;
  // Every column of every row is taken as a raw engine value and turned into text beside the
  // dataset's own `FieldValue`.
  for (dataset->First(); !dataset->Eof(); dataset->Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < dataset->FieldCount(); ++i) {
      TEngineValue value;
      // The raw read must succeed for every column, NULL included; the column index is streamed on
      // failure.
      ASSERT_TRUE(dataset->FieldRawValue(i, value)) << i;
      EXPECT_EQ(dataset->RawValueText(i, value), dataset->FieldValue(i)) << "column " << i;
      row.push_back(dataset->RawValueText(i, value));
    }
    shown.push_back(row);
  }
  ASSERT_EQ(shown.size(), 4u);
  // 0.1 + 0.2 keeps all its digits, while A is rounded to its 2 declared decimals. The blob shows
  // as "(BLOB)", and TRIPLE is an expression without declared decimals, so it shows every digit.
  EXPECT_EQ(shown[0], (std::vector<std::string>{"42", "0.30000000000000004", "303.96", "15/03/2024",
                                                "15/03/2024 10:30:00", "Noémie Cœuret", "(BLOB)",
                                                "911.8800000000028"}));
  // A NULL of any type gives empty text, across all 8 columns.
  EXPECT_EQ(shown[2], std::vector<std::string>(8, ""));
  EXPECT_EQ(shown[3][0], "9000000000");
  // -2.675 at 2 decimals rounds away from zero to -2.68. A DATE value that is not a date keeps its
  // stored text.
  EXPECT_EQ(shown[3][2], "-2.68");
  EXPECT_EQ(shown[3][3], "pas une date");
}

// --- texts and types ---

// Without declared decimals a real shows every digit it has: the shortest text that
// reads back as the same double, never a 15-digit form that hides what a sum holds.
TEST(EngineTextsTest, RealsShowTheShortestTextThatReadsBack) {
  // Each double is paired with the text `RealText` must give. Examples include negative zero,
  // values near 1e15, and a sum that is not exact in binary.
  const std::pair<double, const char*> cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {2.50, "2.5"},
      {-0.0, "0"},
      {1.0 / 3, "0.3333333333333333"},
      {123456789012.25, "123456789012.25"},
      {1234567.0, "1234567"},
      {-2.5e-7, "-2.5e-07"},
      {-12.5, "-12.5"},
      {0.05, "0.05"},
      {999.99, "999.99"},
      {0.0009765625, "0.0009765625"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1e+15"},
      {12345678.123456789, "12345678.12345679"},
      {303.96000000000095, "303.96000000000095"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(RealText(value), text);
    // `stod` of the text must equal the original double exactly. That equality is what "reads
    // back" means here.
    EXPECT_EQ(std::stod(RealText(value)), value) << text;  // it reads back
  }
}

// Decimal rounding of the text, half away from zero: what a person rounding 2 decimals
// expects, whatever the nearest double is (2.675 is 2.67499999... in binary).
TEST(EngineTextsTest, DeclaredDecimalsRoundTheDecimalTextHalfAwayFromZero) {
  // A number given as text, the decimals to show, and the expected result.
  struct Case {
    const char* text;
    int decimals;
    const char* shown;
  };
  const Case cases[] = {
      {"303.96000000000095", 2, "303.96"},
      {"303.95999999999998", 2, "303.96"},
      {"2.675", 2, "2.68"},
      {"-2.675", 2, "-2.68"},
      {"2.665", 2, "2.67"},
      {"0.125", 2, "0.13"},
      {"12", 2, "12.00"},
      {"12.5", 3, "12.500"},
      {"-0.004", 2, "0.00"},
      {"-0.005", 2, "-0.01"},
      {"9.995", 2, "10.00"},
      {"-999.999", 2, "-1000.00"},
      {".5", 2, "0.50"},
      {"+7.1", 1, "7.1"},
      {"007.25", 1, "7.3"},
      {"1e+20", 2, "100000000000000000000.00"},
      {"-2.5e-07", 2, "0.00"},
      {"5e-03", 2, "0.01"},
      {"4.9e-3", 2, "0.00"},
      {"1.2345E2", 2, "123.45"},
      // texts that are no decimal numbers stay as they are
      {"", 2, ""},
      {"(BLOB)", 2, "(BLOB)"},
      {"15/03/2024", 2, "15/03/2024"},
      {"2024-03-15", 2, "2024-03-15"},
      {"1.2.3", 2, "1.2.3"},
      {"-", 2, "-"},
      {"inf", 2, "inf"},
      {"1e", 2, "1e"},
      {"1e+400", 2, "1e+400"},
      // no decimals: a whole number
      {"2.675", 0, "3"},
      {"-0.4", 0, "0"},
      {"-1234.5", 0, "-1235"},
      // negative, or more decimals than any value is worth: as it is
      {"2.675", -1, "2.675"},
      {"2.675", kMaxScaledDecimals + 1, "2.675"},
  };
  // The text and the decimals go into the failure message so a mismatch names its case.
  for (const Case& c : cases)
    EXPECT_EQ(ScaledNumberText(c.text, c.decimals), c.shown)
        << c.text << " at " << c.decimals << " decimals";
}

// A declared column type, and the field type, size and decimals it must yield.
TEST(EngineTextsTest, DeclaredTypesGiveFieldTypesSizesAndDecimals) {
  struct Case {
    const char* declared;
    int type, size, decimals;
  };
  const Case cases[] = {
      {"VARCHAR(40)", ftString, 40, 0},
      {"character varying ( 12 )", ftString, 12, 0},
      {"", ftUnknown, 0, 0},
      {"bigint", ftInteger, 0, 0},
      {"SMALLINT", ftSmallint, 0, 0},
      {"DECIMAL(10,2)", ftFloat, 10, 2},
      {"NUMERIC(12,3)", ftFloat, 12, 3},
      {"numeric ( 10 , 2 )", ftFloat, 10, 2},
      {"Decimal(8,\t4)", ftFloat, 8, 4},
      {"NUMERIC(10)", ftFloat, 10, 0},
      {"NUMERIC(10,0)", ftFloat, 10, 0},
      {"NUMERIC", ftFloat, 0, 0},
      {"MONEY(19,4)", ftCurrency, 19, 4},
      {"VARCHAR(10,2)", ftString, 10, 0},  // no number: no decimals
      {"double precision", ftFloat, 0, 0},
      {"MONEY", ftCurrency, 0, 0},
      {"DATE", ftDate, 0, 0},
      {"TIME", ftTime, 0, 0},
      {"DATETIME", ftDateTime, 0, 0},
      {"TIMESTAMP", ftDateTime, 0, 0},
      {"BOOLEAN", ftBoolean, 0, 0},
      {"CLOB", ftMemo, 0, 0},
      {"BLOB", ftBlob, 0, 0},
      {"IMAGE", ftGraphic, 0, 0},
      {"WHATEVER", ftString, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    TDataCursor::FieldDef def;
    // Size and decimals start at -1, so the checks also prove that `DescribeDeclaredType` writes 0
    // where the declaration gives nothing.
    def.Size = def.Decimals = -1;
    DescribeDeclaredType(c.declared, def);
    EXPECT_EQ(def.DataType, c.type);
    EXPECT_EQ(def.Size, c.size);
    EXPECT_EQ(def.Decimals, c.decimals);
  }
}

}  // namespace
}  // namespace sorbelin::testing
