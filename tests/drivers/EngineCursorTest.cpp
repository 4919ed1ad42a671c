// Results of the embedded engine read as the caller moves: long results streamed forward
// and back, bookmarks, counts, empty and closed results, and the dataset conventions of
// Bof and Eof.
#include <string>

#include "drivers/sqlite/BdeCursors.h"
#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {
namespace {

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
    ASSERT_EQ(dataset.FieldValue(0), std::to_string(row));
    ASSERT_EQ(dataset.FieldValue(1), "row " + std::to_string(row * 7));
  }
};

TEST_F(EngineCursorTest, ForwardStreamingReadsEveryRowOnce) {
  TDatasetHolder dataset(Driver(), OpenBig());
  ASSERT_TRUE(dataset);
  int row = 0;
  for (dataset->First(); !dataset->Eof(); dataset->Next(), ++row) {
    ExpectRow(*dataset.get(), row);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(row, kBigRows);
  EXPECT_FALSE(dataset->Bof());
  // The last row stays current at the end.
  ExpectRow(*dataset.get(), kBigRows - 1);
  dataset->Next();
  EXPECT_TRUE(dataset->Eof());
  EXPECT_EQ(dataset->RecordCount(), kBigRows);
  // A second pass from the first row reads the same rows.
  dataset->First();
  EXPECT_TRUE(dataset->Bof());
  EXPECT_FALSE(dataset->Eof());
  ExpectRow(*dataset.get(), 0);
  dataset->MoveBy(12345);
  ExpectRow(*dataset.get(), 12345);
}

TEST_F(EngineCursorTest, MovesBackwardsBookmarksAndLast) {
  TDatasetHolder dataset(Driver(), OpenBig());
  ASSERT_TRUE(dataset);
  for (int i = 0; i < 5000; ++i) dataset->Next();
  ExpectRow(*dataset.get(), 5000);
  dataset->Prior();
  ExpectRow(*dataset.get(), 4999);
  dataset->MoveBy(-1000);
  ExpectRow(*dataset.get(), 3999);
  dataset->MoveBy(2500);
  ExpectRow(*dataset.get(), 6499);
  TBookmark mark = dataset->GetBookmark();
  dataset->MoveBy(-6499);
  ExpectRow(*dataset.get(), 0);
  EXPECT_FALSE(dataset->Bof());  // the move went as far as asked
  dataset->Prior();
  EXPECT_TRUE(dataset->Bof());
  ExpectRow(*dataset.get(), 0);
  dataset->MoveBy(70000);
  ExpectRow(*dataset.get(), 70000);
  TBookmark far = dataset->GetBookmark();
  dataset->GotoBookmark(mark);
  ExpectRow(*dataset.get(), 6499);
  dataset->GotoBookmark(far);
  ExpectRow(*dataset.get(), 70000);
  dataset->Last();
  EXPECT_TRUE(dataset->Eof());
  ExpectRow(*dataset.get(), kBigRows - 1);
  dataset->Prior();
  EXPECT_FALSE(dataset->Eof());
  ExpectRow(*dataset.get(), kBigRows - 2);
  dataset->MoveBy(-50000);
  ExpectRow(*dataset.get(), kBigRows - 50002);
  dataset->MoveBy(-kBigRows);
  EXPECT_TRUE(dataset->Bof());
  ExpectRow(*dataset.get(), 0);
  dataset->MoveBy(2 * kBigRows);
  EXPECT_TRUE(dataset->Eof());
  ExpectRow(*dataset.get(), kBigRows - 1);
  EXPECT_TRUE(messages_.errors.empty());
}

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

TEST_F(EngineCursorTest, RecordCountDoesNotMoveTheCursor) {
  TDatasetHolder dataset(Driver(), Open("SALES", "SELECT I FROM BIG WHERE I % 3 = 0"));
  ASSERT_TRUE(dataset);
  dataset->MoveBy(10);
  EXPECT_EQ(dataset->RecordCount(), (kBigRows + 2) / 3);
  EXPECT_EQ(dataset->FieldValue(0), "30");
  dataset->Next();
  EXPECT_EQ(dataset->FieldValue(0), "33");
}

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

TEST_F(EngineCursorTest, StatementWithoutResultRunsOnce) {
  TDatasetHolder dataset(Driver(), Open("SALES", "INSERT INTO BIG(T) VALUES ('added')"));
  ASSERT_TRUE(dataset);
  EXPECT_EQ(dataset->FieldCount(), 0);
  EXPECT_TRUE(dataset->Eof());
  EXPECT_EQ(dataset->RecordCount(), 0);
  dataset->First();
  EXPECT_EQ(Query("SALES", "SELECT COUNT(*) FROM BIG WHERE T = 'added'"), (Rows{{"1"}}));
}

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

// --- texts and types ---

TEST(EngineTextsTest, RealsHaveFifteenSignificantDigitsAndNoNoise) {
  EXPECT_EQ(RealText(0.1 + 0.2), "0.3");
  EXPECT_EQ(RealText(2.50), "2.5");
  EXPECT_EQ(RealText(-0.0), "0");
  EXPECT_EQ(RealText(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(RealText(123456789012.25), "123456789012.25");
  EXPECT_EQ(RealText(1234567.0), "1234567");
  EXPECT_EQ(RealText(-2.5e-7), "-2.5e-07");
  EXPECT_EQ(RealText(-12.5), "-12.5");
  EXPECT_EQ(RealText(0.05), "0.05");
  EXPECT_EQ(RealText(999.99), "999.99");
  EXPECT_EQ(RealText(0.0009765625), "0.0009765625");
  EXPECT_EQ(RealText(999999999999999.0), "999999999999999");
  EXPECT_EQ(RealText(1e15), "1e+15");
  EXPECT_EQ(RealText(12345678.123456789), "12345678.1234568");
}

TEST(EngineTextsTest, DeclaredTypesGiveFieldTypes) {
  int size = -1;
  EXPECT_EQ(FieldTypeOfDeclaration("VARCHAR(40)", size), ftString);
  EXPECT_EQ(size, 40);
  EXPECT_EQ(FieldTypeOfDeclaration("character varying ( 12 )", size), ftString);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(FieldTypeOfDeclaration("", size), ftUnknown);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(FieldTypeOfDeclaration("bigint", size), ftInteger);
  EXPECT_EQ(FieldTypeOfDeclaration("SMALLINT", size), ftSmallint);
  EXPECT_EQ(FieldTypeOfDeclaration("DECIMAL(10,2)", size), ftFloat);
  EXPECT_EQ(FieldTypeOfDeclaration("double precision", size), ftFloat);
  EXPECT_EQ(FieldTypeOfDeclaration("MONEY", size), ftCurrency);
  EXPECT_EQ(FieldTypeOfDeclaration("DATE", size), ftDate);
  EXPECT_EQ(FieldTypeOfDeclaration("TIME", size), ftTime);
  EXPECT_EQ(FieldTypeOfDeclaration("DATETIME", size), ftDateTime);
  EXPECT_EQ(FieldTypeOfDeclaration("TIMESTAMP", size), ftDateTime);
  EXPECT_EQ(FieldTypeOfDeclaration("BOOLEAN", size), ftBoolean);
  EXPECT_EQ(FieldTypeOfDeclaration("CLOB", size), ftMemo);
  EXPECT_EQ(FieldTypeOfDeclaration("BLOB", size), ftBlob);
  EXPECT_EQ(FieldTypeOfDeclaration("IMAGE", size), ftGraphic);
  EXPECT_EQ(FieldTypeOfDeclaration("WHATEVER", size), ftString);
}

}  // namespace
}  // namespace sorbelin::testing
