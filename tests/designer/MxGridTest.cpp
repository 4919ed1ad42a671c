// The data grid as a user scrolls it: rows read only as far as the view goes, the number
// of rows learnt at the end of the result and never counted, the columns' answers for
// widths and texts (and the defaults of columns that describe nothing), failures while
// drawing, and several views of one dataset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "designer/MxGrid.h"
#include "tests/designer/DatasetColumns.h"
#include "tests/designer/FakeDatasets.h"
#include "tests/framework/SettingsTestSupport.h"
#include "tests/windows/WindowTestSupport.h"

namespace sorbelin::testing {
namespace {

class MxGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.setObjectName("fmGridTest");
    auto* layout = new QVBoxLayout(&window_);
    auto* grid = new TMxGrid;
    grid->setObjectName("grdData");
    layout->addWidget(grid);
    window_.resize(420, 320);
  }

  TMxGrid& Grid() { return *window_.findChild<TMxGrid*>("grdData"); }

  // Columns that describe nothing: the grid's defaults.
  void AddColumns(TMxGrid& grid, int count) {
    std::vector<TMxGridColumn*> shown;
    for (int i = 0; i < count; ++i) {
      columns_.push_back(std::make_unique<TMxGridColumn>());
      shown.push_back(columns_.back().get());
    }
    grid.SetColumns(shown);
  }
  // The grid's columns become the dataset's, as the step editor's fields are.
  void AnswerFromDataset(TMxGrid& grid) {
    for (auto& column : ShowDatasetColumns(grid, grid.ColumnCount()))
      columns_.push_back(std::move(column));
  }
  // What the grid tells of its rows goes into told_ while `scope` lives.
  void FollowRows(QObject& scope) {
    QObject::connect(&Grid(), &TMxGrid::RowsChanged, &scope,
                     [this](int lastRow) { told_.push_back(lastRow); });
  }
  void Show() {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  static std::string Cell(TMxGrid& grid, int row, int column) {
    return grid.model()->index(row, column).data().toString().toStdString();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&Grid(), key, modifiers);
    QApplication::processEvents();
  }

  // what the grid told its owner; it outlives the grid, which tells it when the test's
  // dataset goes
  std::vector<int> told_;
  std::vector<std::unique_ptr<TMxGridColumn>> columns_;  // outlive the grid
  QWidget window_;
};

TEST_F(MxGridTest, AThreeRowDatasetGivesThreeRowsAndTellsTheOwnerTheLastRowIsTwo) {
  TFakeDataset dataset(3, 2);
  AddColumns(Grid(), 2);
  AnswerFromDataset(Grid());
  QObject scope;
  FollowRows(scope);
  Grid().AttachDataset(&dataset);
  Show();
  Key(Qt::Key_End, Qt::ControlModifier);

  EXPECT_EQ(Grid().model()->rowCount(), 3);
  EXPECT_EQ(told_, (std::vector<int>{-1, 2}));
  EXPECT_EQ(Grid().KnownLastRow(), 2);
  EXPECT_EQ(Grid().statusTip().toStdString(), "3 Enregistrements");
  EXPECT_TRUE(Grid().toolTip().isEmpty());
  EXPECT_EQ(Grid().currentIndex().row(), 2);
  EXPECT_EQ(Cell(Grid(), 2, 1), "r2c1");
  EXPECT_EQ(Cell(Grid(), 0, 0), "r0c0");
  EXPECT_EQ(Grid().model()->headerData(2, Qt::Vertical).toInt(), 3);  // row numbers from 1
  EXPECT_EQ(dataset.Counts.RecordCount, 0);
  EXPECT_EQ(dataset.Counts.Last, 0);
}

TEST_F(MxGridTest, WithoutTheOwnersAnswersColumnsAreFiftyWideAndShowQuestionMarks) {
  TFakeDataset dataset(3, 3);
  AddColumns(Grid(), 3);
  Grid().AttachDataset(&dataset);
  Grid().SetShowHeaders(true);
  Show();
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(Grid().columnWidth(column), 50);
    EXPECT_EQ(Cell(Grid(), 1, column), "???");
    EXPECT_EQ(Grid().model()->headerData(column, Qt::Horizontal).toString(), "???");
  }
  EXPECT_TRUE(Grid().horizontalHeader()->isVisible());
  EXPECT_TRUE(Grid().horizontalHeader()->sectionsMovable());

  // with answers, the widths are the owner's; no headers without ShowHeaders
  AnswerFromDataset(Grid());
  Grid().SetShowHeaders(false);
  Grid().RebuildColumns();
  EXPECT_EQ(Grid().columnWidth(1), 70);
  EXPECT_FALSE(Grid().horizontalHeader()->isVisible());
  EXPECT_FALSE(Grid().horizontalHeader()->sectionsMovable());
}

TEST_F(MxGridTest, ReadsOnlyAsFarAsTheUserScrollsAndNeverCounts) {
  TFakeDataset dataset(10000, 2);
  AddColumns(Grid(), 2);
  AnswerFromDataset(Grid());
  QObject scope;
  FollowRows(scope);
  Grid().AttachDataset(&dataset);
  Show();
  Grid().setFocus();
  const int firstRows = Grid().model()->rowCount();
  EXPECT_GT(firstRows, 0);
  EXPECT_LT(firstRows, 1000);
  EXPECT_LT(dataset.Row(), 1000);
  EXPECT_EQ(Grid().statusTip().toStdString(), "");

  for (int page = 0; page < 30; ++page) Key(Qt::Key_PageDown);
  const int current = Grid().currentIndex().row();
  EXPECT_GT(current, firstRows);  // pages beyond the first rows: more were read
  EXPECT_EQ(Cell(Grid(), current, 1), "r" + std::to_string(current) + "c1");
  EXPECT_LT(dataset.Row(), 10000 - 1);
  EXPECT_FALSE(Grid().RowsKnown());

  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Grid().model()->rowCount(), 10000);
  EXPECT_EQ(Grid().currentIndex().row(), 9999);
  EXPECT_EQ(told_, (std::vector<int>{-1, 9999}));
  EXPECT_EQ(Grid().statusTip().toStdString(), "10000 Enregistrements");
  EXPECT_EQ(Cell(Grid(), 9999, 0), "r9999c0");
  // every row was read once, forward
  EXPECT_LE(dataset.Counts.Next, 10000);
  EXPECT_EQ(dataset.Counts.RecordCount, 0);
  EXPECT_EQ(dataset.Counts.Last, 0);

  // the last rows are kept: paging up near the end moves nothing
  TMoveCounts before = dataset.Counts;
  for (int page = 0; page < 3; ++page) Key(Qt::Key_PageUp);
  Grid().grab();
  EXPECT_EQ(dataset.Counts.Prior, before.Prior);
  EXPECT_EQ(dataset.Counts.MoveBy, before.MoveBy);
  EXPECT_EQ(dataset.Counts.First, before.First);

  // back at the top: one move back, not one per row
  Key(Qt::Key_Home, Qt::ControlModifier);
  Grid().grab();
  EXPECT_EQ(Grid().currentIndex().row(), 0);
  EXPECT_EQ(Cell(Grid(), 0, 1), "r0c1");
  EXPECT_EQ(Cell(Grid(), 5, 0), "r5c0");
  EXPECT_LE(dataset.Counts.MoveBy - before.MoveBy, 1);
  EXPECT_LT(dataset.Counts.Prior - before.Prior, 100);
  EXPECT_EQ(dataset.Counts.RecordCount, 0);
}

TEST_F(MxGridTest, NearRowsNotKeptAreReachedBackwardsWithPrior) {
  TFakeDataset dataset(1000, 1);
  AddColumns(Grid(), 1);
  AnswerFromDataset(Grid());
  Grid().AttachDataset(&dataset);
  const int cursor = Grid().CursorRow();
  ASSERT_GT(cursor, 10);
  Grid().RefreshCells();  // the owner's texts changed: they are read again
  TMoveCounts before = dataset.Counts;
  EXPECT_EQ(Cell(Grid(), cursor - 5, 0), "r" + std::to_string(cursor - 5) + "c0");
  EXPECT_EQ(dataset.Counts.Prior - before.Prior, 5);
  EXPECT_EQ(dataset.Counts.MoveBy, before.MoveBy);
  EXPECT_EQ(Grid().CursorRow(), cursor - 5);
  // the rows passed on the way are kept
  EXPECT_EQ(Cell(Grid(), cursor - 2, 0), "r" + std::to_string(cursor - 2) + "c0");
  EXPECT_EQ(dataset.Counts.Prior - before.Prior, 5);
}

TEST_F(MxGridTest, AFailureOfTheDatasetDetachesItAndIsShown) {
  RecordingHandler messages;
  TFakeDataset dataset(1000, 2);
  dataset.FailOnRow = 600;
  AddColumns(Grid(), 2);
  AnswerFromDataset(Grid());
  Grid().AttachDataset(&dataset);
  Show();
  Grid().setFocus();
  for (int page = 0; page < 80 && Grid().Dataset(); ++page) Key(Qt::Key_PageDown);
  QApplication::processEvents();
  EXPECT_EQ(Grid().Dataset(), nullptr);
  EXPECT_EQ(Grid().model()->rowCount(), 1);  // one empty row, as with no dataset
  EXPECT_EQ(Cell(Grid(), 0, 0), "");
  EXPECT_EQ(messages.warnings, (std::vector<std::string>{"row 600 lost"}));
}

TEST_F(MxGridTest, AnErrorOfAColumnWhileCellsAreDrawnDetachesTheDatasetAndIsPassedOn) {
  RecordingHandler messages;
  TFakeDataset dataset(50, 2);
  // a column whose owner lost its field once the rows are shown
  class TFailingColumn : public TMxGridColumn {
   public:
    TFailingColumn(int index, const bool& fail) : index_(index), fail_(fail) {}
    std::string GridText(TIMxDataset& rows) const override {
      if (fail_) throw std::runtime_error("the owner lost its field");
      return rows.FieldValue(index_);
    }

   private:
    int index_;
    const bool& fail_;
  };
  bool fail = false;
  TFailingColumn first(0, fail), second(1, fail);
  Grid().SetColumns({&first, &second});
  Grid().AttachDataset(&dataset);
  Show();
  fail = true;
  Grid().RefreshCells();
  Grid().grab();                         // draws
  EXPECT_TRUE(messages.errors.empty());  // not while drawing
  QApplication::processEvents();
  EXPECT_EQ(Grid().Dataset(), nullptr);
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_NE(messages.errors[0].find("the owner lost its field"), std::string::npos);
  Grid().grab();  // and it draws without rows
  Grid().SetColumns({});
}

TEST_F(MxGridTest, AGridFollowsTheDatasetWhenAnotherViewMovesIt) {
  TFakeDataset dataset(1000, 1);
  TMxGrid other;
  AddColumns(Grid(), 1);
  AddColumns(other, 1);
  AnswerFromDataset(Grid());
  AnswerFromDataset(other);
  Grid().AttachDataset(&dataset);
  other.AttachDataset(&dataset);
  Show();
  other.GoToLastRow();  // the dataset is now on the last row
  EXPECT_EQ(dataset.Row(), 999);
  Grid().RefreshCells();
  EXPECT_EQ(Cell(Grid(), 10, 0), "r10c0");
  EXPECT_EQ(Cell(Grid(), 200, 0), "r200c0");
  EXPECT_EQ(Cell(other, 998, 0), "r998c0");
  other.AttachDataset(nullptr);
}

TEST_F(MxGridTest, ADatasetDestroyedWhileShownLeavesNoRows) {
  auto dataset = std::make_unique<TFakeDataset>(10, 1);
  AddColumns(Grid(), 1);
  AnswerFromDataset(Grid());
  Grid().AttachDataset(dataset.get());
  Show();
  EXPECT_EQ(Grid().model()->rowCount(), 10);
  dataset.reset();
  EXPECT_EQ(Grid().Dataset(), nullptr);
  EXPECT_EQ(Grid().model()->rowCount(), 1);
  Grid().grab();
}

TEST_F(MxGridTest, AnEmptyResultHasNoRowsAndSaysSo) {
  TFakeDataset dataset(0, 2);
  AddColumns(Grid(), 2);
  AnswerFromDataset(Grid());
  std::vector<bool> known;
  QObject scope;  // goes before `known`
  QObject::connect(&Grid(), &TMxGrid::RowsChanged, &scope, [this, &known](int lastRow) {
    told_.push_back(lastRow);
    known.push_back(Grid().RowsKnown());
  });
  Grid().AttachDataset(&dataset);
  Show();
  EXPECT_EQ(Grid().model()->rowCount(), 0);
  EXPECT_EQ(told_, (std::vector<int>{-1, -1}));
  EXPECT_EQ(known, (std::vector<bool>{false, true}));  // not known yet, then none at all
  EXPECT_EQ(Grid().statusTip().toStdString(), "0 Enregistrements");
}

TEST_F(MxGridTest, RowsResetToAKnownLastRowKeepTheCurrentRowClamped) {
  TFakeDataset dataset(100, 1);
  AddColumns(Grid(), 1);
  AnswerFromDataset(Grid());
  QObject scope;
  FollowRows(scope);
  Grid().AttachDataset(&dataset);
  Show();
  Grid().setCurrentIndex(Grid().model()->index(50, 0));
  const int firsts = dataset.Counts.First;
  Grid().ResetRows(20);
  EXPECT_EQ(Grid().model()->rowCount(), 21);
  EXPECT_EQ(Grid().currentIndex().row(), 20);
  EXPECT_EQ(told_.back(), 20);
  EXPECT_EQ(dataset.Counts.First, firsts + 1);  // back to the first row
  EXPECT_EQ(Grid().statusTip().toStdString(), "21 Enregistrements");
  EXPECT_EQ(Cell(Grid(), 20, 0), "r20c0");
}

TEST_F(MxGridTest, TheRowNumberColumnIsIndicatorWidthWideAndEmptyWithoutRows) {
  AddColumns(Grid(), 2);
  AnswerFromDataset(Grid());
  Grid().RebuildColumns();
  Show();
  EXPECT_EQ(Grid().model()->rowCount(), 1);
  EXPECT_FALSE(Grid().model()->headerData(0, Qt::Vertical).isValid());
  Grid().SetIndicatorWidth(60);
  EXPECT_EQ(Grid().verticalHeader()->width(), 60 - Grid().frameWidth());
  EXPECT_EQ(Grid().horizontalHeader()->sectionPosition(0), 0);
  EXPECT_EQ(Grid().viewport()->mapTo(&Grid(), QPoint(0, 0)).x(), 60);

  TFakeDataset dataset(10, 2);
  Grid().AttachDataset(&dataset);
  EXPECT_EQ(Grid().model()->headerData(4, Qt::Vertical).toInt(), 5);
  // no data column: no rows either
  Grid().SetColumns({});
  Grid().RebuildColumns();
  EXPECT_EQ(Grid().model()->columnCount(), 0);
  EXPECT_EQ(Grid().model()->rowCount(), 1);
}

}  // namespace
}  // namespace sorbelin::testing
