// The designer window's run on the demo installation: the demo query opened, the entity
// tree of the step shown, a run from the tool bar, and the rows of each step in the step
// editor's grid, read as far as the user scrolls; a second run replaces the rows shown.
#include <QAction>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <memory>

#include "datamodel/MxGlob.h"
#include "designer/EntityOutline.h"
#include "designer/MxGrid.h"
#include "designer/QueryDesigner.h"
#include "designer/StepEditor.h"
#include "drivers/MxIntf.h"
#include "drivers/sqlite/BDEIntf.h"
#include "query/MxQuery.h"
#include "shell/F_Server.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

class QueryDesignerRunTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // the second step writes the demo's text file through the text export library
    std::filesystem::copy_file(std::string(SORBELIN_TEST_INSTALL_DIR) + "/QD32LIST.so",
                               InstallDir() + "/QD32LIST.so");
    RegisterBdeDriver();
    const std::string built = SORBELIN_TEST_INSTALL_DIR;
    for (const char* name : {"FILCHECK.MXF", "FORCHECK.MXF", "OPER.MXF", "FLDTYPES.MXF"})
      std::filesystem::copy_file(built + "/" + name, InstallDir() + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    SetQueryGlobal(std::make_unique<TMxQueryGlobal>(nullptr, "BDEDST32.MXF", "BDEDRIV.MXF"));
    QueryGlobal()->LoadReferenceTables();
    StartSettings();
    services_->Login = [](const std::string&, std::string& user, std::string& password) {
      user = "demo";
      password = "demo";
      return true;
    };
    services_->Prompt = StoredValuesPrompt();  // the demo's city as stored: Paris
    window_ = std::make_unique<TfmQueryDesigner>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override {
    window_.reset();
    SetQueryGlobal(nullptr);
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

  std::unique_ptr<TfmQueryDesigner> window_;
};

TEST_F(QueryDesignerRunTest, RunsTheDemoQueryAndShowsEachStepsRows) {
  ASSERT_TRUE(window_->OpenQuery(InstallDir() + "/DEMO.MQR")) << window_->LastError().toStdString();
  auto& steps = Control<QListWidget>("lbSteps");
  auto& grid = Control<TMxGrid>("grdData");
  ASSERT_EQ(steps.count(), 2);
  EXPECT_EQ(steps.currentRow(), 0);
  EXPECT_EQ(Roots(),
            (std::vector<std::string>{"Clients", "Produits", "Commandes", "Tous les champs"}));
  EXPECT_EQ(grid.Dataset(), nullptr) << "no rows before a run";
  EXPECT_FALSE(Control<QPlainTextEdit>("moSQL").toPlainText().isEmpty());
  SaveScreenshot(*window_, "query_designer_demo");

  auto* run = window_->findChild<QAction*>("fbRun");
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(run->isEnabled());
  run->trigger();
  TMxQuery& query = *window_->Query();
  TIMxDataset* firstAnswer = query.Steps().Items(0)->Answer();
  ASSERT_NE(firstAnswer, nullptr) << "the run answered the first step";
  EXPECT_EQ(grid.Dataset(), firstAnswer) << "the shown step's rows in the grid";
  EXPECT_TRUE(std::filesystem::exists(InstallDir() + "/DEMO.TXT")) << "the second step's file";

  // Ctrl+End reads on to the end: the grid then knows the rows there are
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  ASSERT_TRUE(grid.RowsKnown());
  std::vector<std::vector<std::string>> rows = AnswerRows(*firstAnswer);
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(grid.KnownLastRow() + 1, static_cast<int>(rows.size()));
  SaveScreenshot(*window_, "query_designer_demo_run");

  // the second step, chosen in the list as a user does, shows its own rows
  QTest::mouseClick(steps.viewport(), Qt::LeftButton, {},
                    steps.visualItemRect(steps.item(1)).center());
  TIMxDataset* secondAnswer = query.Steps().Items(1)->Answer();
  ASSERT_NE(secondAnswer, nullptr);
  EXPECT_EQ(grid.Dataset(), secondAnswer);
}

TEST_F(QueryDesignerRunTest, ASecondRunReplacesTheRowsShownAndClosingLetsGoOfThem) {
  ASSERT_TRUE(window_->OpenQuery(InstallDir() + "/DEMO.MQR"));
  auto& grid = Control<TMxGrid>("grdData");
  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  TIMxDataset* answer = window_->Query()->Steps().Items(0)->Answer();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(grid.Dataset(), answer);
  // the run closes the answers the grid showed: it must not read them afterwards
  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  answer = window_->Query()->Steps().Items(0)->Answer();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(grid.Dataset(), answer);

  EXPECT_TRUE(window_->CloseQuery());
  EXPECT_EQ(grid.Dataset(), nullptr);
  EXPECT_TRUE(Roots().empty());
  EXPECT_TRUE(Control<QPlainTextEdit>("moSQL").toPlainText().isEmpty());
}

TEST_F(QueryDesignerRunTest, AModelThatCannotOpenLeavesTheReasonInTheWindow) {
  EXPECT_FALSE(window_->OpenDataModel(InstallDir() + "/MISSING.MDD"));
  EXPECT_NE(window_->LastError().indexOf("MISSING.MDD"), -1) << window_->LastError().toStdString();
  EXPECT_EQ(window_->Query(), nullptr);
  EXPECT_EQ(Control<TMxGrid>("grdData").Dataset(), nullptr);
}

}  // namespace
}  // namespace sorbelin::testing
