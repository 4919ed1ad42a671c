// The data grid on the embedded engine: the demo installation's orders, and a result of
// a million rows scrolled to its end and back without a counting statement reaching
// SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "designer/MxGrid.h"
#include "drivers/sqlite/SqliteSession.h"
#include "tests/designer/DatasetColumns.h"
#include "tests/designer/FakeDatasets.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/windows/WindowTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The demo installation's directory; SetUp copies its DEMO.DB into the test's own root, so each
// test works on a copy.
const std::string kInstallDir = SORBELIN_TEST_INSTALL_DIR;
// Rows built in table N by the second test: the last row index is kMillion - 1 and its text is
// "row 1000000".
constexpr int kMillion = 1000000;

// The statements SQLite starts on the engine's connection.
int RecordStatement(unsigned, void* context, void*, void* text) {
  // SQLite's trace callback for SQLITE_TRACE_STMT: `context` is the vector given to
  // sqlite3_trace_v2 and `text` is the statement's SQL, appended in the order SQLite starts the
  // statements.
  static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const char*>(text));
  return 0;
}

// Each test gets one TMxGrid, named grdData, laid out alone in a plain window.
class MxGridEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::create_directories(root_ / "data");
    ASSERT_TRUE(fs::exists(kInstallDir + "/data/DEMO.DB")) << "build demo_installation";
    fs::copy_file(kInstallDir + "/data/DEMO.DB", root_ / "data/DEMO.DB");
    // DEMO names the copied demo file; BIG names data/big.db, which only the million-row test
    // creates.
    WriteAliases(
        "[DEMO]\nType=SQLITE\nPath=data/DEMO.DB\n\n[BIG]\nType=SQLITE\nPath=data/big.db\n");
    window_.setObjectName("fmGridTest");
    auto* layout = new QVBoxLayout(&window_);
    grid_ = new TMxGrid;
    grid_->setObjectName("grdData");
    layout->addWidget(grid_);
  }
  void TearDown() override {
    // Detaches the grid before the base class tears down, so the grid is left without a dataset.
    grid_->AttachDataset(nullptr);
    EngineTest::TearDown();
  }

  // One column per column of the dataset, as wide as its values, as the step editor's.
  void ColumnsOf(TIMxDataset& dataset) {
    // Width in pixels is the field's display width clamped to 4..30 letters, times the average
    // letter width, plus 8. For example, with 7-pixel letters a width of 50 gives 30*7+8 = 218,
    // and a width of 2 gives 4*7+8 = 36.
    const int letter = grid_->fontMetrics().averageCharWidth();
    columns_ = ShowDatasetColumns(*grid_, dataset.FieldCount(), [&dataset, letter](int index) {
      return std::clamp(dataset.FieldDisplayWidth(index), 4, 30) * letter + 8;
    });
  }

  std::string Cell(int row, int column) {
    return grid_->model()->index(row, column).data().toString().toStdString();
  }

  QWidget window_;
  TMxGrid* grid_ = nullptr;
  std::vector<std::unique_ptr<TMxGridColumn>> columns_;
};

TEST_F(MxGridEngineTest, ShowsTheDemoOrdersWithTheirCustomers) {
  TIMxDataset* dataset = Open("DEMO",
                              "SELECT o.ORDERNO, c.NAME, c.CITY, o.ODATE, o.QTY, o.AMOUNT "
                              "FROM ORDERS o JOIN CUSTOMER c ON c.CUSTNO = o.CUSTNO "
                              "ORDER BY o.ORDERNO");
  ASSERT_NE(dataset, nullptr);
  // The holder ends the dataset through the driver when the test's scope closes.
  TDatasetHolder holder(Driver(), dataset);
  ColumnsOf(*dataset);
  grid_->SetShowHeaders(true);
  grid_->SetIndicatorWidth(56);
  grid_->AttachDataset(dataset);
  window_.resize(760, 420);
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  grid_->setFocus();
  QTest::keyClick(grid_, Qt::Key_Down);
  EXPECT_EQ(grid_->model()->headerData(1, Qt::Horizontal).toString().toStdString(), "NAME");
  std::optional<Rows> first = Query("DEMO",
                                    "SELECT o.ORDERNO, c.NAME FROM ORDERS o JOIN CUSTOMER c ON "
                                    "c.CUSTNO = o.CUSTNO ORDER BY o.ORDERNO LIMIT 2");
  ASSERT_TRUE(first.has_value());
  // Row 1 of the grid must match the second row of the same join, queried directly.
  EXPECT_EQ(Cell(1, 0), (*first)[1][0]);
  EXPECT_EQ(Cell(1, 1), (*first)[1][1]);
  SaveScreenshot(window_, "data_grid_demo");

  // Ctrl+End makes the grid read to the end of the result. The last row it learns, plus one, must
  // equal COUNT(*) asked of the database separately.
  QTest::keyClick(grid_, Qt::Key_End, Qt::ControlModifier);
  std::optional<Rows> count = Query("DEMO", "SELECT COUNT(*) FROM ORDERS");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(grid_->KnownLastRow() + 1, std::stoi((*count)[0][0]));
  EXPECT_EQ(grid_->statusTip().toStdString(), (*count)[0][0] + " Enregistrements");
  grid_->AttachDataset(nullptr);
}

TEST_F(MxGridEngineTest, AMillionRowsScrollToTheEndWithoutACountingStatement) {
  ExecFile(root_ / "data/big.db",
           "CREATE TABLE N(I INTEGER PRIMARY KEY, T TEXT);"
           "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000)"
           " INSERT INTO N SELECT i, 'row ' || i FROM c");
  TIMxDataset* engineDataset = Open("BIG", "SELECT I, T FROM N ORDER BY I");
  ASSERT_NE(engineDataset, nullptr);
  TDatasetHolder holder(Driver(), engineDataset);
  std::vector<std::string> statements;
  sqlite3* connection = static_cast<TMxBdeDriver&>(Driver()).Session().Handle().get();
  ASSERT_NE(connection, nullptr);
  // From here on, every statement SQLite starts on the engine's connection is recorded in
  // `statements`.
  sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, RecordStatement, &statements);

  // The grid sees the engine's dataset through this wrapper, whose Counts are checked below.
  TCountingDataset dataset(*engineDataset);
  ColumnsOf(dataset);
  grid_->AttachDataset(&dataset);
  window_.resize(400, 300);
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  grid_->setFocus();
  EXPECT_EQ(Cell(0, 1), "row 1");
  QTest::keyClick(grid_, Qt::Key_PageDown);
  QTest::keyClick(grid_, Qt::Key_End, Qt::ControlModifier);
  QApplication::processEvents();

  EXPECT_EQ(grid_->KnownLastRow(), kMillion - 1);
  EXPECT_EQ(grid_->model()->rowCount(), kMillion);
  EXPECT_EQ(grid_->currentIndex().row(), kMillion - 1);
  EXPECT_EQ(Cell(kMillion - 1, 1), "row 1000000");
  EXPECT_EQ(grid_->statusTip().toStdString(), "1000000 Enregistrements");
  // each row was read once on the way, forward
  EXPECT_LE(dataset.Counts.Next, kMillion);
  QTest::keyClick(grid_, Qt::Key_Home, Qt::ControlModifier);
  // Painting makes the grid read the rows now in view after Ctrl+Home.
  grid_->grab();
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(3, 1), "row 4");
  // Stops tracing, so later statements are not recorded.
  sqlite3_trace_v2(connection, 0, nullptr, nullptr);

  // The grid never asked for a count or jumped to the last row; it only read forward.
  EXPECT_EQ(dataset.Counts.RecordCount, 0);
  EXPECT_EQ(dataset.Counts.Last, 0);
  for (std::string statement : statements) {
    // Lower-cased so that "COUNT(" is found as well as "count(".
    std::transform(statement.begin(), statement.end(), statement.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(statement.find("count("), std::string::npos) << statement;
  }
  // going back to the top ran the statement again once, nothing else
  EXPECT_LE(statements.size(), 1u);
  grid_->AttachDataset(nullptr);
}

}  // namespace
}  // namespace sorbelin::testing
