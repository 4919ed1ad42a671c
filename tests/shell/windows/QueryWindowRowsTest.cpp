// The query window on the demo installation as a user meets it before the designer: the
// demo query opened, the entity tree of the step shown, a run, and the rows of each step
// in the grid, read as far as the user scrolls; a second run replaces the rows shown.
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <memory>

#include "designer/EntityOutline.h"
#include "designer/MxGrid.h"
#include "drivers/MxIntf.h"
#include "drivers/sqlite/BDEIntf.h"
#include "query/MxQuery.h"
#include "shell/F_Server.h"
#include "shell/windows/QueryWindow.h"
#include "shell/windows/StepRowsPane.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

class QueryWindowRowsTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // the second step writes the demo's text file through the text export library
    std::filesystem::copy_file(std::string(SORBELIN_TEST_INSTALL_DIR) + "/QD32LIST.so",
                               InstallDir() + "/QD32LIST.so");
    RegisterBdeDriver();
    StartSettings();
    services_->Login = [](const std::string&, std::string& user, std::string& password) {
      user = "demo";
      password = "demo";
      return true;
    };
    services_->Prompt = StoredValuesPrompt();  // the demo's city as stored: Paris
    window_ = std::make_unique<TfmQueryWindow>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override {
    window_.reset();
    DemoTest::TearDown();
  }

  template <typename T>
  T& Control(const char* name) {
    T* control = window_->findChild<T*>(name);
    if (!control) throw std::runtime_error(std::string("no control ") + name);
    return *control;
  }
  std::vector<std::string> Roots() {
    std::vector<std::string> texts;
    QAbstractItemModel* model = Control<TEntityOutline>("olEntities").model();
    for (int row = 0; row < model->rowCount(); ++row)
      texts.push_back(model->index(row, 0).data().toString().toStdString());
    return texts;
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> texts;
    QAbstractItemModel* model = Control<TMxGrid>("grdData").model();
    for (int column = 0; column < model->columnCount(); ++column)
      texts.push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
    return texts;
  }
  std::string Cell(int row, int column) {
    QAbstractItemModel* model = Control<TMxGrid>("grdData").model();
    return model->index(row, column).data().toString().toStdString();
  }
  // Every row of a step's answer, read through the dataset itself.
  static std::vector<std::vector<std::string>> AnswerRows(TIMxDataset& answer) {
    std::vector<std::vector<std::string>> rows;
    for (answer.First(); !answer.Eof(); answer.Next()) {
      rows.emplace_back();
      for (int i = 0; i < answer.FieldCount(); ++i) rows.back().push_back(answer.FieldValue(i));
    }
    return rows;
  }

  std::unique_ptr<TfmQueryWindow> window_;
};

TEST_F(QueryWindowRowsTest, ShowsTheStepsEntitiesThenTheirRowsAfterARun) {
  ASSERT_TRUE(window_->OpenQuery(InstallDir() + "/DEMO.MQR")) << window_->LastError().toStdString();
  auto& steps = Control<QComboBox>("cobSteps");
  auto& grid = Control<TMxGrid>("grdData");
  ASSERT_EQ(steps.count(), 2);
  EXPECT_EQ(steps.currentIndex(), 0);
  EXPECT_EQ(Roots(),
            (std::vector<std::string>{"Clients", "Produits", "Commandes", "Tous les champs"}));
  EXPECT_EQ(grid.Dataset(), nullptr) << "no rows before a run";

  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  TMxQuery& query = *window_->Query();
  TIMxDataset* firstAnswer = query.Steps().Items(0)->Answer();
  ASSERT_NE(firstAnswer, nullptr);
  EXPECT_EQ(grid.Dataset(), firstAnswer);
  std::vector<std::string> names;
  for (const auto& column : query.Steps().Items(0)->ResultColumns()) names.push_back(column.first);
  EXPECT_EQ(Titles(), names) << "the step's names for its columns";

  // Ctrl+End reads on to the end: the grid then knows the rows there are
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  ASSERT_TRUE(grid.RowsKnown());
  std::string firstCell = Cell(0, 0);
  std::string lastCell = Cell(grid.KnownLastRow(), 1);
  EXPECT_EQ(grid.currentIndex().row(), grid.KnownLastRow());
  EXPECT_EQ(grid.currentIndex().column(), 0) << "the column the user was in stays";
  EXPECT_NE(Control<QLabel>("laRows").text().indexOf(QString::number(grid.KnownLastRow() + 1)), -1)
      << Control<QLabel>("laRows").text().toStdString();
  SaveScreenshot(*window_, "query_window_demo_rows");

  std::vector<std::vector<std::string>> rows = AnswerRows(*firstAnswer);
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(grid.KnownLastRow() + 1, static_cast<int>(rows.size()));
  EXPECT_EQ(firstCell, rows.front()[0]);
  EXPECT_EQ(lastCell, rows.back()[1]);

  // the second step, chosen as a user does, shows its own rows
  steps.setFocus();
  QTest::keyClick(&steps, Qt::Key_Down);
  ASSERT_EQ(steps.currentIndex(), 1);
  TIMxDataset* secondAnswer = query.Steps().Items(1)->Answer();
  ASSERT_NE(secondAnswer, nullptr);
  EXPECT_EQ(grid.Dataset(), secondAnswer);
  EXPECT_EQ(Cell(0, 0), AnswerRows(*secondAnswer).front()[0]);
}

TEST_F(QueryWindowRowsTest, ASecondRunReplacesTheRowsShownAndClosingLetsGoOfThem) {
  ASSERT_TRUE(window_->OpenQuery(InstallDir() + "/DEMO.MQR"));
  auto& grid = Control<TMxGrid>("grdData");
  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  EXPECT_FALSE(Cell(0, 0).empty());
  // the run closes the answers the grid showed: it must not read them afterwards
  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  TIMxDataset* answer = window_->Query()->Steps().Items(0)->Answer();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(grid.Dataset(), answer);
  EXPECT_EQ(Cell(0, 0), AnswerRows(*answer).front()[0]);

  window_->CloseDocument();
  EXPECT_EQ(grid.Dataset(), nullptr);
  EXPECT_TRUE(Roots().empty());
  EXPECT_TRUE(Control<QLabel>("laDocument").isVisible()) << "the placeholder again";
}

TEST_F(QueryWindowRowsTest, AModelThatCannotOpenLeavesTheReasonInTheWindow) {
  EXPECT_FALSE(window_->OpenDataModel(InstallDir() + "/MISSING.MDD"));
  EXPECT_TRUE(Control<QLabel>("laDocument").isVisible());
  EXPECT_NE(Control<QLabel>("laDocument").text().indexOf("MISSING.MDD"), -1)
      << Control<QLabel>("laDocument").text().toStdString();
  EXPECT_EQ(Control<TMxGrid>("grdData").Dataset(), nullptr);
}

}  // namespace
}  // namespace sorbelin::testing
