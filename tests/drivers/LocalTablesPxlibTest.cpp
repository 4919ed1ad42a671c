// Paradox tables written by DumpTable, opened by another reader of the format: pxlib.
// Its header view and its values must be those the engine has.
// The library's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "drivers/FieldDisplay.h"
#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {
namespace {

// Day numbers of Paradox dates: 1 on 1 January of year 1.
long DayNumber(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // Day count from 1 January of year 1, plus one: DayNumber(1, 1, 1) gives 0 + 1 = 1 and
  // DayNumber(1, 1, 2) gives 2.
  return (sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)) -
          sys_days(std::chrono::year(1) / January / 1))
             .count() +
         1;
}

class PxlibTest : public EngineTest {
 protected:
  // pxlib is started after the engine setup and shut down before the engine teardown.
  void SetUp() override {
    EngineTest::SetUp();
    PX_boot();
  }
  void TearDown() override {
    PX_shutdown();
    EngineTest::TearDown();
  }
};

TEST_F(PxlibTest, PxlibReadsTheHeaderAndTheValues) {
  // The rows cover a negative long, text outside ASCII (with the euro sign), a decimal, dates,
  // both booleans and a row of NULLs.
  ExecFile(sales_,
           "CREATE TABLE SAMPLE(ID INTEGER, NAME VARCHAR(30), AMOUNT NUMERIC(10,2), BORN DATE,"
           " ACTIVE BOOLEAN);"
           "INSERT INTO SAMPLE VALUES (1, 'Anna Müller', 12.5, '2020-03-15', 1),"
           " (-70000, 'Çà et là €', -3.25, '1999-12-31', 0), (3, NULL, NULL, NULL, NULL)");
  std::string file = root_ / "PX.DB";
  {
    // The scope closes the dataset before pxlib opens the file.
    TDatasetHolder dataset(Driver(), Open("SALES", "SELECT * FROM SAMPLE"));
    ASSERT_TRUE(dataset);
    dataset->DumpTable(file);
  }
  // The first error is only streamed when the check fails, that is when there is one.
  ASSERT_TRUE(messages_.errors.empty()) << messages_.errors.front();

  pxdoc_t* doc = PX_new();
  ASSERT_EQ(PX_open_file(doc, file.c_str()), 0);
  pxhead_t* head = doc->px_head;
  // The header must match what the engine writes: this file version, a table without index, code
  // page 1252 and one field per column.
  EXPECT_EQ(head->px_fileversion, 70);
  EXPECT_EQ(head->px_filetype, pxfFileTypNonIndexDB);
  EXPECT_EQ(head->px_numrecords, 3);
  EXPECT_EQ(head->px_doscodepage, 1252);
  ASSERT_EQ(head->px_numfields, 5);
  std::vector<std::pair<std::string, int>> fields;
  for (int i = 0; i < head->px_numfields; ++i)
    fields.emplace_back(head->px_fields[i].px_fname, head->px_fields[i].px_ftype);
  EXPECT_EQ(fields, (std::vector<std::pair<std::string, int>>{{"ID", pxfLong},
                                                              {"NAME", pxfAlpha},
                                                              {"AMOUNT", pxfNumber},
                                                              {"BORN", pxfDate},
                                                              {"ACTIVE", pxfLogical}}));
  std::vector<std::string> rows;
  // One record buffer sized from the header; fields are read one after another by moving data on
  // by each field's length.
  std::vector<char> record(static_cast<size_t>(head->px_recordsize));
  for (int r = 0; r < head->px_numrecords; ++r) {
    ASSERT_NE(PX_get_record(doc, r, record.data()), nullptr);
    std::string row;
    char* data = record.data();
    for (int i = 0; i < head->px_numfields; ++i) {
      const pxfield_t& field = head->px_fields[i];
      if (i > 0) row += "|";
      // The getters answer 0 for a NULL value.
      int found = 0;
      if (field.px_ftype == pxfAlpha) {
        char* text = nullptr;
        found = PX_get_data_alpha(doc, data, field.px_flen, &text);
        // Text is stored in code page 1252 and turned back into UTF-8 to compare with the inserted
        // values; pxlib's own free releases it.
        if (found > 0) row += Cp1252ToUtf8(text);
        if (text) doc->free(doc, text);
      } else if (field.px_ftype == pxfNumber) {
        double value = 0;
        found = PX_get_data_double(doc, data, field.px_flen, &value);
        // RealText gives the engine's display text of the number, so 12.5 reads as in the expected
        // row.
        if (found > 0) row += RealText(value);
      } else if (field.px_ftype == pxfLogical) {
        char value = 0;
        found = PX_get_data_byte(doc, data, field.px_flen, &value);
        if (found > 0) row += std::to_string(static_cast<int>(value));
      } else if (field.px_ftype == pxfDate &&
                 std::all_of(data, data + 4, [](char b) { return b == 0; })) {
        // pxlib tests a long's NULL on 8 bytes where longs have 8 bytes, reading past the
        // field: the NULL of a date (four zero bytes) is checked here.
        found = 0;
      } else {
        long value = 0;
        found = PX_get_data_long(doc, data, field.px_flen, &value);
        if (found > 0) row += std::to_string(value);
      }
      if (found == 0) row += "NULL";
      // Advance even on NULL, so the next field starts at the right offset.
      data += field.px_flen;
    }
    rows.push_back(row);
  }
  PX_close(doc);
  PX_delete(doc);
  // Dates come back as day numbers, computed with DayNumber for the expected rows.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "1|Anna Müller|12.5|" + std::to_string(DayNumber(2020, 3, 15)) + "|1",
                      "-70000|Çà et là €|-3.25|" + std::to_string(DayNumber(1999, 12, 31)) + "|0",
                      "3|NULL|NULL|NULL|NULL"}));
}

}  // namespace
}  // namespace sorbelin::testing
