// The designer window on the demo installation, as a user works with it: the demo query's
// first step built from a new query by dropping fields from the entity tree, saved,
// reopened and run; the demo query opened, run from the tool bar, and the rows of each
// step in the step editor's grid, read as far as the user scrolls; a second run replaces
// the rows shown; a query written by code opens with its steps, fields, filters and
// statements; a run cancelled from the status line leaves the previous file as it was.
#include <sqlite3.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "controls/LongWork.h"
#include "controls/StatusLine.h"
#include "datamodel/MxGlob.h"
#include "designer/EntityOutline.h"
#include "designer/MxGrid.h"
#include "designer/ParamEditor.h"
#include "designer/ParamPrompter.h"
#include "designer/PromptDesignSurface.h"
#include "designer/QueryDesigner.h"
#include "designer/StepEditor.h"
#include "designer/report/ReportDesigner.h"
#include "designer/report/ReportPreview.h"
#include "drivers/MxIntf.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "framework/MxProcess.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"
#include "query/MxReport.h"
#include "shell/AutomationServer.h"
#include "shell/windows/QtMessages.h"
#include "shell/windows/QueryProgram.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/designer/FormulaEditorTestSupport.h"
#include "tests/designer/dialogs/DemoTestSupport.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/shell/ProcessTestSupport.h"

namespace sorbelin::testing {
namespace {

class QueryDesignerRunTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // the steps write the demo's workbook and text file through the export libraries
    for (const char* library : {"/QD32LIST.so", "/QD32MSOF.so"})
      std::filesystem::copy_file(std::string(SORBELIN_TEST_INSTALL_DIR) + library,
                                 InstallDir() + library);
    RegisterBdeDriver();
    LoadQueryReferenceTables();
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

  // The lines of the statement view.
  std::vector<std::string> SqlShown() {
    std::vector<std::string> lines;
    for (const QString& line : Control<QPlainTextEdit>("moSQL").toPlainText().split('\n'))
      lines.push_back(line.toStdString());
    return lines;
  }
  static std::vector<std::string> Lines(const TStrings& text) {
    std::vector<std::string> lines;
    for (int i = 0; i < text.Count(); ++i) lines.push_back(text[i]);
    return lines;
  }
  std::vector<std::string> FieldNames() {
    std::vector<std::string> names;
    TMxStepEditor& editor = window_->StepEditor();
    for (int e = 0; e < editor.EntityCount(); ++e)
      for (int f = 0; f < editor.Entity(e).FieldCount(); ++f)
        names.push_back(editor.Entity(e).Field(f).Field()->FullName());
    return names;
  }
  TVFieldPanel& Header(const std::string& fullName) {
    TVField* field = window_->StepEditor().FindField(fullName);
    if (!field) throw std::runtime_error("no header " + fullName);
    return field->Panel();
  }
  // Drops a node of the entity tree (an entity, or a field of it) on the step's grid, as
  // the drag-and-drop session carries what the tree's drag holds.
  Qt::DropAction DropFromTree(const std::string& entity, const std::string& field = {}) {
    QAbstractItemModel& tree = *Control<TEntityOutline>("olEntities").model();
    QModelIndex node;
    for (int row = 0; row < tree.rowCount() && !node.isValid(); ++row) {
      QModelIndex root = tree.index(row, 0);
      if (root.data().toString().toStdString() != entity) continue;
      if (field.empty()) node = root;
      for (int child = 0; child < tree.rowCount(root) && !node.isValid(); ++child)
        if (tree.index(child, 0, root).data().toString().toStdString() == field)
          node = tree.index(child, 0, root);
    }
    if (!node.isValid()) throw std::runtime_error("no node " + entity + "/" + field);
    std::unique_ptr<QMimeData> data(tree.mimeData({node}));
    return DeliverDrop(*data, Qt::CopyAction, *window_->StepEditor().Grid().viewport());
  }
  // Every row the grid shows, read to the end (Ctrl+End) and back.
  std::vector<std::vector<std::string>> GridRows() {
    auto& grid = Control<TMxGrid>("grdData");
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    std::vector<std::vector<std::string>> rows;
    if (!grid.RowsKnown()) return rows;
    for (int row = 0; row <= grid.KnownLastRow(); ++row) {
      rows.emplace_back();
      for (int column = 0; column < grid.model()->columnCount(); ++column)
        rows.back().push_back(Cell(row, column));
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
  // the grid shows each client's sum at the amounts' 2 decimals, as the database's own
  // sums of the cents give it (the stored city: Paris)
  std::vector<std::vector<std::string>> expected;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((InstallDir() + "/data/DEMO.DB").c_str(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT C.NAME, C.CITY, printf('%.2f', SUM(O.AMOUNT)) FROM"
                                 " CUSTOMER C JOIN ORDERS O ON O.CUSTNO = C.CUSTNO"
                                 " WHERE C.CITY = 'Paris' GROUP BY C.NAME, C.CITY",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      expected.emplace_back();
      for (int i = 0; i < 3; ++i)
        expected.back().emplace_back(
            reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  std::vector<std::vector<std::string>> shown = GridRows();
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);

  // the second step, chosen in the list as a user does, shows its own rows
  QTest::mouseClick(steps.viewport(), Qt::LeftButton, {},
                    steps.visualItemRect(steps.item(1)).center());
  TIMxDataset* secondAnswer = query.Steps().Items(1)->Answer();
  ASSERT_NE(secondAnswer, nullptr);
  EXPECT_EQ(grid.Dataset(), secondAnswer);
}

// The demo query's first step made in the window from a new query on the demo model: its
// fields dropped from the entity tree, the sum chosen in the totals menu, the city's
// filter written through the formula door, the sort order through the sort dialog; saved,
// reopened, it has the demo's statement; run, its rows in the grid are the rows the demo
// query's own first step answers.
TEST_F(QueryDesignerRunTest, BuildsTheDemoQuerysFirstStepSavesReopensAndRunsIt) {
  TMxQuery& demo = LoadDemoQuery();
  demo.GenerateSQL(true);
  const std::vector<std::string> demoSql = Lines(demo.Steps().Items(0)->SQL);
  ASSERT_GT(demoSql.size(), 3u);

  ASSERT_TRUE(window_->OpenDataModel(InstallDir() + "/DEMO.MDD"))
      << window_->LastError().toStdString();
  TMxQuery& query = *window_->Query();
  ASSERT_EQ(query.Steps().Count(), 1);
  auto& name = Control<QLineEdit>("edQuery");
  name.setFocus();
  QTest::keyClicks(&name, "Ventes par ville");
  QTest::keyClick(&name, Qt::Key_Return);
  EXPECT_EQ(query.GetName(), "Ventes par ville");
  {
    ModalWatch rename("fmPromptString", [](QWidget& dialog) {
      auto* value = dialog.findChild<QLineEdit*>("edValue");
      value->selectAll();
      QTest::keyClicks(value, "Ventes par client");
      QTest::mouseClick(dialog.findChild<QPushButton*>("btOk"), Qt::LeftButton);
    });
    window_->findChild<QAction*>("miRenameStep")->trigger();
  }
  TMxQueryStep& step = *query.Steps().Items(0);
  EXPECT_EQ(step.GetName(), "Ventes par client");
  // what the parameter editor and the destinations window will give: the parameter
  // "Ville" with its prompt, the view the second step of the demo reads
  query.Params->Assign(demo.Params.get());
  query.ParamControls->Assign(demo.ParamControls.get());
  query.ViewPrefix = demo.ViewPrefix;
  step.Destinations->GenerateView = true;

  EXPECT_EQ(DropFromTree("Clients", "Client"), Qt::CopyAction);
  EXPECT_EQ(DropFromTree("Clients", "Ville"), Qt::CopyAction);
  EXPECT_EQ(DropFromTree("Commandes", "Montant"), Qt::CopyAction);
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Client", "Ville", "Montant"}));
  EXPECT_TRUE(window_->findChild<QAction*>("fbRun")->isEnabled());

  TVFieldPanel& amount = Header("Montant");
  QTest::mousePress(&amount, Qt::RightButton, Qt::NoModifier,
                    amount.TotalLabel().geometry().center());
  QMenu& totals = window_->StepEditor().TotalsMenu();
  ASSERT_TRUE(totals.isVisible());
  QAction* sum = totals.findChild<QAction*>("miTotal3");
  ASSERT_NE(sum, nullptr);
  QTest::mouseClick(&totals, Qt::LeftButton, Qt::NoModifier, totals.actionGeometry(sum).center());
  EXPECT_EQ(window_->StepEditor().FindField("Montant")->Field()->Total(), "sum");

  // the formula editor's door, the test standing in for the editor: city = [Ville]
  TMxStepEditor& editor = window_->StepEditor();
  QObject standIn;  // the connection ends with the test
  QObject::connect(&editor, &TMxStepEditor::FormulaEditAsked, &standIn, [&query, &editor] {
    TMxQueryField& field = *editor.SelectedField()->Field();
    AddItem(*field.FormulaList, foEqual);
    TMxFormula* value = AddItem(*field.FormulaList, foVar, {}, 'A');
    value->VarId = query.Params->Items(0)->Id();
    UpdateFormulaLine(*field.FormulaList, ftFilter,
                      {query.Params.get(), editor.Step()->DataModel()});
  });
  QTest::mouseClick(&Header("Ville").FilterButton(), Qt::LeftButton);
  const QString filterShown = Header("Ville").FilterLabel().text().trimmed();
  EXPECT_TRUE(filterShown.contains("Ville")) << filterShown.toStdString();

  {
    ModalWatch sort("fmSortFields", [](QWidget& dialog) {
      auto& fields = *dialog.findChild<QListWidget*>("lbFields");
      QList<QListWidgetItem*> found = fields.findItems("Montant", Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      ClickLine(fields, fields.row(found.front()));
      QTest::mouseClick(dialog.findChild<QPushButton*>("btInclude"), Qt::LeftButton);
      ClickLine(*dialog.findChild<QListWidget*>("lbOrder"), 0);
      QTest::mouseClick(dialog.findChild<QPushButton*>("btChangeSort"), Qt::LeftButton);
      QTest::mouseClick(dialog.findChild<QPushButton*>("btOk"), Qt::LeftButton);
    });
    window_->findChild<QAction*>("fbSort")->trigger();
  }
  EXPECT_EQ(Header("Montant").SortLabel().text(), QString::fromUtf8("1\u25BC"));
  EXPECT_EQ(SqlShown(), demoSql) << "the statement view follows every edit";

  const std::string saved = InstallDir() + "/MA_DEMO.MQR";
  window_->Dialogs().ChooseSaveFile = [&saved](QWidget&, const std::string&) {
    return std::string(saved);
  };
  window_->findChild<QAction*>("miSaveAs")->trigger();
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(query.Modified());
  ASSERT_TRUE(window_->CloseQuery());

  ASSERT_TRUE(window_->OpenQuery(saved)) << window_->LastError().toStdString();
  EXPECT_TRUE(window_->windowTitle().startsWith("Ventes par ville (conception) - "))
      << window_->windowTitle().toStdString();
  EXPECT_EQ(Control<QListWidget>("lbSteps").item(0)->text(), "Ventes par client");
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Client", "Ville", "Montant"}));
  EXPECT_EQ(Header("Montant").TotalLabel().text(), QString::fromUtf8("\u2211"));
  EXPECT_EQ(Header("Ville").FilterLabel().text().trimmed(), filterShown);
  EXPECT_EQ(SqlShown(), demoSql);

  // run: the rows shown are the rows the engine answers, and the demo's first step
  // answers the same for the same city
  window_->findChild<QAction*>("fbRun")->trigger();
  TIMxDataset* answer = window_->Query()->Steps().Items(0)->Answer();
  ASSERT_NE(answer, nullptr);
  const std::vector<std::vector<std::string>> shown = GridRows();
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(shown, AnswerRows(*answer));
  ASSERT_TRUE(window_->CloseQuery());
  ASSERT_TRUE(window_->OpenQuery(InstallDir() + "/DEMO.MQR"));
  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  EXPECT_EQ(GridRows(), shown);
}

// The formula editor from the designer, as the program installs it: Cancel from the tool
// bar's calculated-field and step-filter buttons and from a field's filter button
// changes nothing; a calculated field (the city with a suffix) and a step criterion
// (amounts over 100) are written through it in the demo query's first step, saved,
// reopened and run, and the rows are those of the same statement written by hand.
TEST_F(QueryDesignerRunTest, WritesACalculatedFieldAndAStepCriterionThroughTheFormulaEditor) {
  using namespace formula_window;
  window_->Dialogs() = QueryProgramDialogs();
  ASSERT_TRUE(window_->OpenQuery(InstallDir() + "/DEMO.MQR")) << window_->LastError().toStdString();
  TMxQuery* query = window_->Query();
  auto* calc = window_->findChild<QAction*>("fbCalc");
  auto* filter = window_->findChild<QAction*>("fbFilter");
  ASSERT_NE(calc, nullptr);
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(calc->isVisible() && calc->isEnabled());
  EXPECT_TRUE(filter->isVisible() && filter->isEnabled());
  const std::vector<std::string> sqlBefore = SqlShown();
  const std::vector<std::string> names = {"Client", "Ville", "Montant"};
  ASSERT_EQ(FieldNames(), names);

  // --- Cancel, from each door ---
  {
    ModalWatch cancel("fmFormula", [](QWidget& window) {
      EXPECT_EQ(window.windowTitle(), "Formule du champ Formule 1");
      DoubleClickField(window, "Clients", "Ville");
      Click(window, "btCancel");
    });
    calc->trigger();
  }
  EXPECT_EQ(FieldNames(), names) << "no field added";
  {
    ModalWatch cancel("fmFormula", [](QWidget& window) {
      EXPECT_EQ(window.windowTitle(), "Critère de l'étape");
      DoubleClickField(window, "Commandes", "Montant");
      Click(window, "btCancel");
    });
    filter->trigger();
  }
  EXPECT_EQ(query->Steps().Items(0)->StepCriteria->Count(), 0);
  TMxQueryField& city = *window_->StepEditor().FindField("Ville")->Field();
  const std::vector<uint8_t> cityFilter = StreamBytes(*city.FormulaList);
  {
    ModalWatch cancel("fmFormula", [](QWidget& window) {
      EXPECT_EQ(window.windowTitle(), "Filtre du champ CITY");
      EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"=", "[Ville]", "--fin--"}));
      Empty(window);
      Click(window, "btCancel");
    });
    QTest::mouseClick(&Header("Ville").FilterButton(), Qt::LeftButton);
  }
  EXPECT_EQ(StreamBytes(*city.FormulaList), cityFilter);
  EXPECT_EQ(SqlShown(), sqlBefore);

  // --- a calculated field: Ville + "-Est" ---
  {
    ModalWatch formula("fmFormula", [](QWidget& window) {
      DoubleClickField(window, "Clients", "Ville");
      DoubleClickOperator(window, "+");
      EnterConstant(window, "-Est");
      EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"Ville", "+", "-Est", "--fin--"}));
      Click(window, "btOk");
    });
    calc->trigger();
  }
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Client", "Ville", "Montant", "Formule 1"}));
  EXPECT_TRUE(query->Modified());
  EXPECT_TRUE(Control<QPlainTextEdit>("moSQL").toPlainText().contains("'-Est'"))
      << Control<QPlainTextEdit>("moSQL").toPlainText().toStdString();

  // --- the step's criterion: Montant > 100 ---
  {
    ModalWatch criterion("fmFormula", [](QWidget& window) {
      DoubleClickField(window, "Commandes", "Montant");
      DoubleClickOperator(window, ">");
      EnterConstant(window, "100");
      EXPECT_EQ(Result(window), "");
      Click(window, "btOk");
    });
    filter->trigger();
  }
  EXPECT_EQ(query->Steps().Items(0)->StepCriteria->Line, "Montant > 100 ");
  EXPECT_TRUE(Control<QPlainTextEdit>("moSQL").toPlainText().contains("100"));

  // --- saved, reopened ---
  const std::string saved = InstallDir() + "/FORMULES.MQR";
  window_->Dialogs().ChooseSaveFile = [&saved](QWidget&, const std::string&) {
    return std::string(saved);
  };
  window_->findChild<QAction*>("miSaveAs")->trigger();
  ASSERT_TRUE(std::filesystem::exists(saved));
  const std::vector<std::string> sqlSaved = SqlShown();
  ASSERT_TRUE(window_->CloseQuery());
  ASSERT_TRUE(window_->OpenQuery(saved)) << window_->LastError().toStdString();
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Client", "Ville", "Montant", "Formule 1"}));
  EXPECT_EQ(SqlShown(), sqlSaved);
  const TMxQueryField& calculated = *window_->StepEditor().FindField("Formule 1")->Field();
  EXPECT_TRUE(calculated.Calculated);
  EXPECT_EQ(calculated.FieldType, 'A');
  EXPECT_EQ(calculated.FormulaList->Line, "Ville + -Est ");
  {
    // the criterion shows again in the editor
    ModalWatch reopened("fmFormula", [](QWidget& window) {
      EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"Montant", ">", "100", "--fin--"}));
      Click(window, "btCancel");
    });
    filter->trigger();
  }

  // --- run: the rows of the statement written by hand ---
  window_->findChild<QAction*>("fbRun")->trigger();
  ASSERT_NE(window_->Query()->Steps().Items(0)->Answer(), nullptr);
  std::vector<std::vector<std::string>> shown = GridRows();
  std::vector<std::vector<std::string>> rows;
  {
    std::vector<uint8_t> sql = SqlBuffer(
        "SELECT C.NAME, C.CITY, printf('%.2f', SUM(O.AMOUNT)), C.CITY || '-Est' "
        "FROM CUSTOMER C, ORDERS O "
        "WHERE C.CUSTNO = O.CUSTNO AND C.CITY = 'Paris' AND O.AMOUNT > 100 "
        "GROUP BY C.NAME, C.CITY");
    TDatasetHolder expected(EnsureDriver(),
                            EnsureDriver().OpenQuery(sql.data(), sql.size(), "DEMO", {}, {}, {}));
    ASSERT_TRUE(expected);
    rows = AnswerRows(*expected.get());
  }
  // the engine's session keeps this test's database: the next test has its own
  ASSERT_TRUE(window_->CloseQuery());
  DropEngineDriver();
  ASSERT_GT(rows.size(), 3u);
  std::sort(shown.begin(), shown.end());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(shown, rows);
  for (const auto& row : shown) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[3], row[1] + "-Est");
  }
}

// The prompt of a query drawn in the parameter editor: a combo box of the cities the
// database holds and a check box for a threshold that a step criterion reads; saved,
// reopened as it was laid out, and run with the answers chosen in the prompt window.
TEST_F(QueryDesignerRunTest, APromptDesignedInTheEditorAsksTheRunsValues) {
  using namespace formula_window;
  window_->Dialogs() = QueryProgramDialogs();
  services_->Prompt = PromptParamControls;
  ASSERT_TRUE(window_->OpenQuery(InstallDir() + "/DEMO.MQR")) << window_->LastError().toStdString();
  auto* params = window_->findChild<QAction*>("fbParams");
  ASSERT_NE(params, nullptr);
  EXPECT_TRUE(params->isVisible() && params->isEnabled());

  auto place = [](TfmParamEditor& editor, int paramRow, const char* tool, QPoint at,
                  TModalAction properties) {
    ClickLine(formula_window::Control<QListWidget>(editor, "lbParams"), paramRow);
    for (QAction* action : formula_window::Control<QToolBar>(editor, "tbTools").actions())
      if (action->objectName() == tool) action->trigger();
    WhenModal("fmParamProp", std::move(properties));
    QTest::mouseClick(editor.Builder().Surface(), Qt::LeftButton, {}, at);
  };
  {
    ModalWatch design("fmParamEditor", [&place](QWidget& window) {
      auto& editor = dynamic_cast<TfmParamEditor&>(window);
      // the demo's entry goes; a combo box of the database's cities takes its place
      QWidget& entry = *editor.Builder().Visuals()[0];
      QTest::mouseClick(&entry, Qt::LeftButton, {}, entry.rect().center());
      QTest::keyClick(&formula_window::Control<QListWidget>(editor, "lbParams"), Qt::Key_Delete);
      ASSERT_EQ(editor.Builder().Controls().Count(), 0);
      WhenModal("fmParamType", [](QWidget& type) {
        Retype(formula_window::Control<QLineEdit>(type, "edName"), "Seuil");
        ChooseText(formula_window::Control<QComboBox>(type, "cbType"), "Numérique");
        Click(type, "btOk");
      });
      Click(window, "btNew");
      place(editor, 0, "sbCombo", {150, 21}, [](QWidget& dialog) {
        Retype(formula_window::Control<QLineEdit>(dialog, "edCaption"), "Ville :");
        Click(dialog, "rbField");
        ChooseText(formula_window::Control<QComboBox>(dialog, "cbValue"), "Ville");
        Click(dialog, "btOk");
      });
      place(editor, 1, "sbCheck", {150, 66}, [](QWidget& dialog) {
        Retype(formula_window::Control<QLineEdit>(dialog, "edCaption"), "Commandes de 500 et plus");
        Retype(formula_window::Control<QLineEdit>(dialog, "edUnchecked"), "0");
        Retype(formula_window::Control<QLineEdit>(dialog, "edChecked"), "500");
        Click(dialog, "btOk");
      });
      Click(window, "btOk");
    });
    params->trigger();
  }
  TMxQuery* query = window_->Query();
  EXPECT_TRUE(query->Modified());
  ASSERT_EQ(query->Params->Count(), 2);
  EXPECT_EQ(query->Params->Items(1)->GetName(), "Seuil");
  EXPECT_EQ(query->Params->Items(1)->ParamType, ptNumeric);
  ASSERT_EQ(query->ParamControls->Count(), 2);
  const TMxParamControl& combo = *query->ParamControls->Items(0);
  EXPECT_EQ(combo.Kind(), ckCombo);
  EXPECT_EQ(combo.ParamName(), "Ville");
  EXPECT_EQ(combo.FieldName(), "CITY");
  EXPECT_EQ(combo.DesignX(), 150);
  EXPECT_EQ(combo.DesignY(), 18);
  const TMxParamControl& check = *query->ParamControls->Items(1);
  EXPECT_EQ(check.Kind(), ckCheck);
  EXPECT_EQ(check.ParamName(), "Seuil");
  EXPECT_EQ(Lines(check.Values()), (std::vector<std::string>{"0", "500"}));

  // the step's criterion reads the threshold: Montant >= [Seuil]
  {
    ModalWatch criterion("fmFormula", [](QWidget& window) {
      DoubleClickField(window, "Commandes", "Montant");
      DoubleClickOperator(window, ">=");
      auto& offered = formula_window::Control<QListWidget>(window, "plbParams");
      ASSERT_TRUE(offered.isVisibleTo(&window));
      const QList<QListWidgetItem*> seuil = offered.findItems("Seuil", Qt::MatchExactly);
      ASSERT_EQ(seuil.size(), 1);
      DoubleClickLine(offered, offered.row(seuil[0]));
      EXPECT_EQ(Result(window), "");
      Click(window, "btOk");
    });
    window_->findChild<QAction*>("fbFilter")->trigger();
  }

  // saved and reopened: the controls stand where they were drawn
  const std::string saved = InstallDir() + "/INVITE.MQR";
  window_->Dialogs().ChooseSaveFile = [&saved](QWidget&, const std::string&) {
    return std::string(saved);
  };
  window_->findChild<QAction*>("miSaveAs")->trigger();
  const std::vector<uint8_t> designed = StreamBytes(*query->ParamControls);
  ASSERT_TRUE(window_->CloseQuery());
  ASSERT_TRUE(window_->OpenQuery(saved)) << window_->LastError().toStdString();
  query = window_->Query();
  EXPECT_EQ(StreamBytes(*query->ParamControls), designed);

  // run: Lyon chosen among the database's cities, the box checked
  std::vector<std::string> offered;
  {
    ModalWatch prompt("fmParamPrompter", [&offered](QWidget& window) {
      EXPECT_EQ(window.windowTitle(), "Ventes par ville");
      auto& cities = *window.findChild<QComboBox*>();
      for (int i = 0; i < cities.count(); ++i) offered.push_back(cities.itemText(i).toStdString());
      cities.setCurrentIndex(cities.findText("Lyon"));
      QTest::mouseClick(window.findChild<QCheckBox*>(), Qt::LeftButton);
      SaveScreenshot(window, "TfmParamPrompter_demo");
      Click(window, "btOk");
    });
    window_->findChild<QAction*>("fbRun")->trigger();
  }
  ASSERT_NE(query->Steps().Items(0)->Answer(), nullptr);
  std::vector<std::vector<std::string>> shown = GridRows();
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> cities;
  {
    std::vector<uint8_t> sql = SqlBuffer(
        "SELECT C.NAME, C.CITY, printf('%.2f', SUM(O.AMOUNT)) FROM CUSTOMER C, ORDERS O "
        "WHERE C.CUSTNO = O.CUSTNO AND C.CITY = 'Lyon' AND O.AMOUNT >= 500 "
        "GROUP BY C.NAME, C.CITY");
    TDatasetHolder expected(EnsureDriver(),
                            EnsureDriver().OpenQuery(sql.data(), sql.size(), "DEMO", {}, {}, {}));
    ASSERT_TRUE(expected);
    rows = AnswerRows(*expected.get());
    sql = SqlBuffer("SELECT DISTINCT CITY FROM CUSTOMER");
    TDatasetHolder distinct(EnsureDriver(),
                            EnsureDriver().OpenQuery(sql.data(), sql.size(), "DEMO", {}, {}, {}));
    ASSERT_TRUE(distinct);
    for (const auto& row : AnswerRows(*distinct.get())) cities.push_back(row[0]);
  }
  ASSERT_TRUE(window_->CloseQuery());
  DropEngineDriver();
  std::sort(offered.begin(), offered.end());
  std::sort(cities.begin(), cities.end());
  EXPECT_EQ(offered, cities) << "the combo box offers the database's cities";
  ASSERT_FALSE(rows.empty());
  std::sort(shown.begin(), shown.end());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(shown, rows);
}

// A query written by code, never by the designer: each step opens with its fields, the
// filters read as lines (the file has no display line for them), totals, sort marks and
// the statement the engine builds for display.
TEST_F(QueryDesignerRunTest, AQueryWrittenByCodeShowsItsStepsFieldsFiltersAndStatements) {
  const std::string file = InstallDir() + "/ECRITE.MQR";
  {
    TMxDataModel model;
    model.LoadFromFileAs(InstallDir() + "/DEMO.MDD", "demo", "demo");
    TMxQuery query;
    query.SetDataModel(&model);
    query.SetDomId(model.AccessibleSets().Items(0)->Id());
    query.SetName("Ecrite par programme");
    auto pick = [](TMxQueryStep& step, const std::string& table, const std::string& column) {
      for (TMxTable* candidate : *step.DataModel()->Tables)
        if (candidate->GetName() == table) {
          step.AddToStep(candidate->Entities->Items(0), candidate->Fields->FindByName(column));
          return step.AllFields().Last();
        }
      throw std::runtime_error("no table " + table);
    };
    TMxQueryStep* products = query.AddStep();
    products->SetName("Produits chers");
    pick(*products, "PRODUCT", "LABEL");
    TMxQueryField* price = pick(*products, "PRODUCT", "PRICE");
    AddItem(*price->FormulaList, foSup);
    AddItem(*price->FormulaList, foConst, "100", 'N');
    price->SortRange = 0;
    price->SortOrder = sfDescending;
    TMxQueryStep* lyon = query.AddStep();
    lyon->SetName("Clients de Lyon");
    pick(*lyon, "CUSTOMER", "NAME");
    TMxQueryField* city = pick(*lyon, "CUSTOMER", "CITY");
    AddItem(*city->FormulaList, foEqual);
    AddItem(*city->FormulaList, foConst, "Lyon", 'A');
    pick(*lyon, "ORDERS", "AMOUNT")->SetTotal("sum");
    query.SaveToFile(file);
  }
  TMxQuery& expected = LoadQuery(file);
  expected.GenerateSQL(true);

  ASSERT_TRUE(window_->OpenQuery(file)) << window_->LastError().toStdString();
  EXPECT_TRUE(window_->windowTitle().startsWith("Ecrite par programme (conception) - "))
      << window_->windowTitle().toStdString();
  auto& steps = Control<QListWidget>("lbSteps");
  ASSERT_EQ(steps.count(), 2);
  EXPECT_EQ(steps.item(0)->text(), "Produits chers");
  EXPECT_EQ(steps.item(1)->text(), "Clients de Lyon");

  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Produit", "Prix unitaire"}));
  QString filter = Header("Prix unitaire").FilterLabel().text();
  EXPECT_TRUE(filter.contains("100")) << filter.toStdString();
  EXPECT_TRUE(Header("Prix unitaire").FilterLabel().isEnabled());
  EXPECT_TRUE(Header("Produit").FilterLabel().text().trimmed().isEmpty());
  EXPECT_EQ(Header("Prix unitaire").SortLabel().text(), QString::fromUtf8("1\u25BC"));
  EXPECT_EQ(SqlShown(), Lines(expected.Steps().Items(0)->SQL));
  EXPECT_TRUE(Control<QPlainTextEdit>("moSQL").toPlainText().contains("100"));

  QTest::mouseClick(steps.viewport(), Qt::LeftButton, {},
                    steps.visualItemRect(steps.item(1)).center());
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Client", "Ville", "Montant"}));
  filter = Header("Ville").FilterLabel().text();
  EXPECT_TRUE(filter.contains("Lyon")) << filter.toStdString();
  EXPECT_EQ(Header("Montant").TotalLabel().text(), QString::fromUtf8("\u2211"));
  EXPECT_TRUE(Header("Ville").toolTip().contains("Lyon"))
      << Header("Ville").toolTip().toStdString();
  EXPECT_EQ(SqlShown(), Lines(expected.Steps().Items(1)->SQL));
  EXPECT_TRUE(Control<QPlainTextEdit>("moSQL").toPlainText().contains("'Lyon'"));
  EXPECT_FALSE(window_->Query()->Modified()) << "showing a query changes nothing in it";
}

// Customers and products of the demo, which no link joins (their orders are their common
// detail): the opened step says so above its tabs before any run, and a run shows every
// pair without a message on top.
TEST_F(QueryDesignerRunTest, AStepOfTablesNoLinkJoinsIsWarnedOfInItsEditorOnly) {
  const std::string file = InstallDir() + "/PAIRES.MQR";
  {
    TMxDataModel model;
    model.LoadFromFileAs(InstallDir() + "/DEMO.MDD", "demo", "demo");
    TMxQuery query;
    query.SetDataModel(&model);
    query.SetDomId(model.AccessibleSets().Items(0)->Id());
    TMxQueryStep* step = query.AddStep();
    for (const char* table : {"CUSTOMER", "PRODUCT"}) {
      TMxTable* found = step->DataModel()->Tables->FindByName(table);
      ASSERT_NE(found, nullptr) << table;
      step->AddToStep(found->Entities->Items(0), found->Fields->Items(1));
    }
    query.SaveToFile(file);
  }
  ASSERT_TRUE(window_->OpenQuery(file)) << window_->LastError().toStdString();
  auto& warning = Control<QLabel>("laLinkWarning");
  EXPECT_TRUE(warning.isVisible());
  EXPECT_EQ(warning.text().toStdString(),
            "Les entités Clients et Produits ne sont liées par aucun lien : chaque ligne de "
            "l'une est combinée avec chaque ligne de l'autre.");
  {
    ModalWatch none = ModalWatch::NoneExpected();
    ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  }
  EXPECT_TRUE(messages_.warnings.empty()) << messages_.warnings.front();
  EXPECT_TRUE(window_->Query()->WarnOfUnlinkedTables) << "for other runs of the query";
  TIMxDataset* answer = window_->Query()->Steps().Items(0)->Answer();
  ASSERT_NE(answer, nullptr);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((InstallDir() + "/data/DEMO.DB").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(
                db, "SELECT (SELECT count(*) FROM CUSTOMER) * (SELECT count(*) FROM PRODUCT)", -1,
                &count, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  const int pairs = sqlite3_column_int(count, 0);
  sqlite3_finalize(count);
  sqlite3_close(db);
  answer->First();
  EXPECT_EQ(static_cast<int>(ReadRows(*answer).size()), pairs);
  EXPECT_TRUE(warning.isVisible());
}

// A run over rows that never end soon, cancelled from the status line while the text file
// is being written, and again while the engine works on a statement that gives no row
// for minutes: the run ends, the previous file is there byte for byte, and nothing else
// is left in its directory.
TEST_F(QueryDesignerRunTest, ACancelledRunLeavesThePreviousFileAndNothingElse) {
  const std::string database = InstallDir() + "/data/DEMO.DB";
  const std::string out = InstallDir() + "/sorties";
  std::filesystem::create_directories(out);
  const std::string previous = "\"ID\";\"NAME\"\r\n\"1\";\"the previous export\"\r\n";
  WriteBytes(out + "/LIGNES.TXT", previous);
  const std::string file = InstallDir() + "/LIGNES.MQR";
  {
    TMxDataModel model;
    AddTestTable(model, 1, "BIG", "DEMO", {{"ID", "ID", 'N'}, {"NAME", "NAME"}});
    TMxDatabaseItem* demo = model.Databases->Add();
    demo->SetName("DEMO");
    demo->DriverName = "SQLITE";
    AddTestEntity(*model.Tables->Items(0), 1, "Lignes", {"ID", "NAME"});
    TMxUser* user = model.Users->Add();
    user->SetName("demo");
    user->SetPassword("demo");
    model.Groups->Items(0)->Users->Add()->SetName("demo");
    model.RebuildAllFields();
    model.SetCurrentSet(model.MainSet());
    model.SaveToFile(InstallDir() + "/LIGNES.MDD");
    model.SetFileName(InstallDir() + "/LIGNES.MDD");
    TMxQuery query;
    query.SetDataModel(&model);
    query.SetDomId(model.MainSet()->Id());
    TMxQueryStep* step = query.AddStep();
    TMxDataModel& copy = *step->DataModel();
    for (int column = 0; column < 2; ++column)
      step->AddToStep(copy.Tables->Items(0)->Entities->Items(0),
                      copy.Tables->Items(0)->Fields->Items(column));
    step->Destinations->FindByName("Ascii")->FileName = out + "/LIGNES";
    query.SaveToFile(file);
  }

  // rows counted as the run reports them; Cancel clicked once `ready` says so
  struct TRowsSeen : TQtMessageHandler {
    void ShowRowsWritten(long long rows) override {
      TQtMessageHandler::ShowRowsWritten(rows);
      Rows = rows;
    }
    void ShowStatus(const std::string& text) override {
      TQtMessageHandler::ShowStatus(text);
      if (text.find("phase 1") != std::string::npos) Started = true;
    }
    std::atomic<long long> Rows{0};
    std::atomic<bool> Started{false};
  } seen;
  services_->MessageHandler = &seen;
  auto cancelWhen = [this](const std::function<bool()>& ready) {
    auto* poll = new QTimer(window_.get());
    QObject::connect(poll, &QTimer::timeout, [this, poll, ready] {
      QPushButton* cancel = window_->StatusLine()->CancelButton();
      if (!ready() || !cancel->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    poll->start(20);
  };
  auto leftInOut = [&out] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out))
      names.push_back(entry.path().filename().string());
    return names;
  };

  struct TCase {
    const char* What;
    const char* View;
    bool WhileWriting;  // else: before the first row
  };
  const TCase cases[] = {
      {"while writing",
       "CREATE VIEW BIG AS WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N LIMIT "
       "20000000) SELECT I AS ID, 'row number ' || I AS NAME FROM N",
       true},
      {"before the first row",
       "CREATE VIEW BIG AS WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N LIMIT "
       "2000000000) SELECT count(*) AS ID, 'all' AS NAME FROM N",
       false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.What);
    ExecFile(database, std::string("DROP VIEW IF EXISTS BIG;") + test.View);
    {
      ModalWatch none = ModalWatch::NoneExpected();
      ASSERT_TRUE(window_->OpenQuery(file)) << window_->LastError().toStdString();
    }
    seen.Rows = 0;
    seen.Started = false;
    if (test.WhileWriting)
      cancelWhen([&seen] { return seen.Rows > 0; });
    else
      cancelWhen([&seen] { return seen.Started.load(); });
    {
      ModalWatch none = ModalWatch::NoneExpected();
      EXPECT_EQ(window_->RunQuery(), TWorkEnd::weInterrupted);
    }
    EXPECT_EQ(window_->StatusLine()->Text(), "Interrompu.");
    EXPECT_FALSE(window_->StatusLine()->CancelButton()->isVisible());
    if (test.WhileWriting) {
      EXPECT_GT(seen.Rows.load(), 0);
    }
    EXPECT_EQ(leftInOut(), std::vector<std::string>{"LIGNES.TXT"});
    EXPECT_EQ(ReadBytes(out + "/LIGNES.TXT"), previous);
    EXPECT_TRUE(window_->findChild<QAction*>("fbRun")->isEnabled()) << "the window works again";
  }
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

// A run whose step fails ends with one message naming the step and the database's
// reason, and the status line says that the run failed, not that it completed.
TEST_F(QueryDesignerRunTest, ARunWithAFailedStepSaysWhichStepFailedAndWhy) {
  ASSERT_TRUE(window_->OpenQuery(InstallDir() + "/DEMO.MQR"));
  TMxQuery& query = *window_->Query();
  const std::string first = query.Steps().Items(0)->GetName();
  const std::string second = query.Steps().Items(1)->GetName();
  query.Steps().Items(0)->DataModel()->Tables->FindById(3)->SetName("NO_SUCH_TABLE");
  messages_.errors.clear();
  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  ASSERT_FALSE(messages_.statuses.empty());
  EXPECT_EQ(messages_.statuses.back(), "Exécution en échec : l'étape " + first + " a échoué.");
  ASSERT_EQ(messages_.errors.size(), 1u) << "one message at the end, not one per error";
  const std::string& report = messages_.errors[0];
  EXPECT_EQ(report.rfind("L'étape " + first + " a échoué :\n", 0), 0u) << report;
  EXPECT_NE(report.find("NO_SUCH_TABLE"), std::string::npos) << report;
  // the step reading the failed one's result did not run, and says so
  EXPECT_NE(report.find("L'étape " + second + " a échoué :"), std::string::npos) << report;
  EXPECT_EQ(query.Steps().Items(0)->Answer(), nullptr);

  // mended, the next run completes
  query.Steps().Items(0)->DataModel()->Tables->FindById(3)->SetName("ORDERS");
  messages_.errors.clear();
  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  EXPECT_EQ(messages_.statuses.back(), "Impression terminée.");
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
}

TEST_F(QueryDesignerRunTest, AModelThatCannotOpenLeavesTheReasonInTheWindow) {
  EXPECT_FALSE(window_->OpenDataModel(InstallDir() + "/MISSING.MDD"));
  EXPECT_NE(window_->LastError().indexOf("MISSING.MDD"), -1) << window_->LastError().toStdString();
  EXPECT_EQ(window_->Query(), nullptr);
  EXPECT_EQ(Control<TMxGrid>("grdData").Dataset(), nullptr);
}

// The report tabs: the design tab lays the step's report out once from the answer's
// fields, the preview tab shows its pages only once the design tab was shown for the
// step, the rows' tab finds its row again, and another step goes back to the rows.
// Then a group on the city with the sum of the amounts is added with the designer's
// commands, the query saved, reopened (the same bytes), read and written back as the
// administration program does (the same bytes), and printed by "Sorb32 /EXE -PDF" with
// the city and the sum the database gives.
TEST_F(QueryDesignerRunTest, ReportDesignedInTheTabsIsSavedReopenedAndPrintedByTheBatchRun) {
  ASSERT_TRUE(window_->OpenQuery(InstallDir() + "/DEMO.MQR")) << window_->LastError().toStdString();
  TMxStepEditor& editor = window_->StepEditor();
  QTabWidget& pages = editor.Pages();
  // the preview before any run or design shows nothing
  ClickTab(pages, 2);
  EXPECT_EQ(editor.ReportPreview(), nullptr);
  ClickTab(pages, 0);
  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  EXPECT_EQ(pages.currentIndex(), 0);
  TMxQuery* query = window_->Query();
  TMxQueryStep& step = *query->Steps().Items(0);
  TIMxDataset* answer = step.Answer();
  ASSERT_NE(answer, nullptr);
  const std::string stepName = step.GetName();
  query->SetModified(false);
  answer->First();
  answer->Next();
  const std::string secondRow = answer->FieldValue(0);

  ClickTab(pages, 2);
  EXPECT_EQ(editor.ReportPreview(), nullptr) << "the design tab was not shown for the step";
  ClickTab(pages, 1);
  auto* report = dynamic_cast<TQuickRep*>(step.QuickReport.get());
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Tag, 1);
  EXPECT_EQ(report->Name(), "qrpt" + std::to_string(step.Id()));
  ASSERT_NE(report->FindBand(rbPageHeader), nullptr);
  ASSERT_NE(report->FindBand(rbDetail), nullptr);
  EXPECT_EQ(report->FindBand(rbDetail)->ChildCount(), answer->FieldCount());
  EXPECT_TRUE(query->Modified());
  TReportDesigner* designer = editor.ReportDesigner();
  ASSERT_NE(designer, nullptr);
  EXPECT_EQ(designer->Report(), report);
  EXPECT_TRUE(designer->isVisible());
  SaveScreenshot(*window_, "query_designer_report_design");
  // a second showing lays nothing out again
  const size_t detailControls = report->FindBand(rbDetail)->ChildCount();
  ClickTab(pages, 0);
  ClickTab(pages, 1);
  EXPECT_EQ(static_cast<size_t>(report->FindBand(rbDetail)->ChildCount()), detailControls);

  // the group on the city, its value in its header, the sum of the amounts in its footer
  std::string cityField, amountField;
  for (int i = 0; i < answer->FieldCount(); ++i) {
    if (answer->FieldName(i) == "Ville") cityField = answer->FieldName(i);
    if (answer->FieldName(i) == "Montant") amountField = answer->FieldName(i);
  }
  ASSERT_FALSE(cityField.empty());
  ASSERT_FALSE(amountField.empty());
  auto ok = [](QWidget& dialog) {
    QTest::mouseClick(
        dialog.findChild<QDialogButtonBox*>("bbButtons")->button(QDialogButtonBox::Ok),
        Qt::LeftButton);
  };
  WhenModal("fmReportBand", [&](QWidget& dialog) {
    auto& type = *dialog.findChild<QComboBox*>("cbBandType");
    type.setCurrentIndex(type.findData(static_cast<int>(rbGroupHeader)));
    dialog.findChild<QComboBox*>("cbExpression")->setCurrentText(QString::fromStdString(cityField));
    ok(dialog);
  });
  QTest::mouseClick(designer->findChild<QToolButton*>("btAddBand"), Qt::LeftButton);
  auto* group = dynamic_cast<TQRGroup*>(report->FindBand(rbGroupHeader));
  ASSERT_NE(group, nullptr);
  TQRBand* footer = report->FindBand(rbGroupFooter);
  ASSERT_NE(footer, nullptr);
  TReportSurface& surface = designer->Surface();
  QTest::mouseClick(&surface, Qt::LeftButton, {}, surface.BandRect(group).center());
  WhenModal("fmReportProperties", [&](QWidget& dialog) {
    dialog.findChild<QComboBox*>("cbExpression")->setCurrentText(QString::fromStdString(cityField));
    ok(dialog);
  });
  QTest::mouseClick(designer->findChild<QToolButton*>("btAddExpr"), Qt::LeftButton);
  QTest::keyClick(&surface, Qt::Key_Return);
  QTest::mouseClick(&surface, Qt::LeftButton, {}, surface.BandRect(footer).center());
  QTest::mouseClick(designer->findChild<QToolButton*>("btAddExpr"), Qt::LeftButton);
  WhenModal("fmReportProperties", [&](QWidget& dialog) {
    dialog.findChild<QComboBox*>("cbExpression")
        ->setCurrentText(QString::fromStdString(amountField));
    dialog.findChild<QComboBox*>("cbSummary")->setCurrentIndex(1);
    dialog.findChild<QLineEdit*>("edMask")->setText("0.00");
    dialog.findChild<QSpinBox*>("seWidth")->setValue(150);
    ok(dialog);
  });
  QTest::mouseClick(designer->findChild<QToolButton*>("btProperties"), Qt::LeftButton);
  ASSERT_EQ(footer->ChildCount(), 1);
  EXPECT_EQ(static_cast<TQRExpr*>(footer->Child(0))->Summary, skSum);

  // the preview: the first page at once
  ClickTab(pages, 2);
  TReportPreview* preview = editor.ReportPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->PageNumber(), 1);
  EXPECT_TRUE(preview->isVisible());
  SaveScreenshot(*window_, "query_designer_report_preview");
  // the rows' tab: the preview is gone and the dataset back on its row
  ClickTab(pages, 0);
  EXPECT_EQ(editor.ReportPreview(), nullptr);
  EXPECT_EQ(answer->FieldValue(0), secondRow);

  // another step: back to the rows, the preview closed, the report editor hidden and
  // unbound; back on the first step the preview waits for the design tab again
  ClickTab(pages, 2);
  ASSERT_NE(editor.ReportPreview(), nullptr);
  auto& steps = Control<QListWidget>("lbSteps");
  QTest::mouseClick(steps.viewport(), Qt::LeftButton, {},
                    steps.visualItemRect(steps.item(1)).center());
  ASSERT_EQ(window_->Query()->Steps().IndexOf(editor.Step()), 1);
  EXPECT_EQ(pages.currentIndex(), 0);
  EXPECT_EQ(editor.ReportPreview(), nullptr);
  EXPECT_FALSE(designer->isVisible());
  EXPECT_EQ(designer->Report(), nullptr);
  QTest::mouseClick(steps.viewport(), Qt::LeftButton, {},
                    steps.visualItemRect(steps.item(0)).center());
  ClickTab(pages, 2);
  EXPECT_EQ(editor.ReportPreview(), nullptr);
  // a run goes back to the rows first
  ClickTab(pages, 1);
  EXPECT_EQ(designer->Report(), report);
  ASSERT_EQ(window_->RunQuery(), TWorkEnd::weDone);
  EXPECT_EQ(pages.currentIndex(), 0);
  EXPECT_EQ(static_cast<size_t>(report->FindBand(rbDetail)->ChildCount()), detailControls);

  // saved, reopened: the same bytes again
  const std::string saved = InstallDir() + "/RAPPORT.MQR";
  window_->Dialogs().ChooseSaveFile = [&saved](QWidget&, const std::string&) {
    return std::string(saved);
  };
  ClickTab(pages, 1);
  window_->findChild<QAction*>("miSaveAs")->trigger();
  const std::string bytes = ReadBytes(saved);
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(window_->CloseQuery());
  ASSERT_TRUE(window_->OpenQuery(saved)) << window_->LastError().toStdString();
  auto* reopened = dynamic_cast<TQuickRep*>(window_->Query()->Steps().Items(0)->QuickReport.get());
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(reopened->Interpreted());
  EXPECT_NE(reopened->FindBand(rbGroupFooter), nullptr);
  const std::string again = InstallDir() + "/RAPPORT2.MQR";
  window_->Query()->SaveToFile(again);
  EXPECT_EQ(ReadBytes(again), bytes) << "the reopened query writes the bytes it was read from";
  ASSERT_TRUE(window_->CloseQuery());
  // the administration program reads and writes the query with the same classes
  {
    TMxQuery admin;
    admin.LoadFromFile(saved);
    const std::string adminCopy = InstallDir() + "/RAPPORT_ADMIN.MQR";
    admin.SaveToFile(adminCopy);
    EXPECT_EQ(ReadBytes(adminCopy), bytes);
  }

  // printed by the batch run of an installation of its own
  namespace fs = std::filesystem;
  const fs::path built = SORBELIN_TEST_INSTALL_DIR;
  const fs::path copy = fs::path(InstallDir()) / "batch";
  fs::create_directories(copy / "data");
  fs::create_directories(copy / "pdf");
  fs::create_directories(copy / "config");
  for (const char* name : {"Sorb32", "libsorbwindows.so", "QD32LIST.so", "QD32MSOF.so", "OPER.MXF",
                           "FILCHECK.MXF", "FORCHECK.MXF", "FLDTYPES.MXF", "BDEDRIV.MXF",
                           "BDEDST32.MXF", "ALIASES.INI", "DEMO.MDD", "data/DEMO.DB"})
    fs::copy_file(built / name, copy / name);
  fs::copy_file(saved, copy / "RAPPORT.MQR");
  TRun run = Spawn({(copy / "Sorb32").string(), "/EXE", (copy / "RAPPORT.MQR").string(), "-USER",
                    "demo", "-PDF", (copy / "pdf").string()},
                   {"SORBELIN_PASSWORD=demo", "XDG_CONFIG_HOME=" + (copy / "config").string()},
                   copy.string());
  ASSERT_EQ(run.Status, 0) << run.Err;
  const fs::path pdf = copy / "pdf" / ("RAPPORT-" + stepName + ".pdf");
  ASSERT_TRUE(fs::exists(pdf)) << run.Out;
  std::string error;
  ASSERT_TRUE(
      StartProgram({"pdftotext", "-layout", pdf.string(), (copy / "r.txt").string()}, true, error))
      << error;
  const std::string text = ReadBytes((copy / "r.txt").string());
  if (const char* shots = std::getenv("SORBELIN_SCREENSHOTS"); shots && *shots) {
    // the last page: the group's footer with its sum
    const std::string last = std::to_string(std::count(text.begin(), text.end(), '\f'));
    StartProgram({"pdftoppm", "-png", "-r", "60", "-f", last, "-l", last, "-singlefile",
                  pdf.string(), (fs::path(shots) / "report_printed_by_batch_run").string()},
                 true, error);
  }

  // the cities and their sums as the database gives them (the stored answer: Paris)
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((copy / "data/DEMO.DB").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT C.CITY, SUM(O.AMOUNT) FROM CUSTOMER C JOIN ORDERS O"
                               " ON O.CUSTNO = C.CUSTNO WHERE C.CITY = 'Paris' GROUP BY C.CITY",
                               -1, &statement, nullptr),
            SQLITE_OK);
  int groups = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++groups;
    const std::string city = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    char sum[64];
    std::snprintf(sum, sizeof sum, "%.2f",
                  std::round(sqlite3_column_double(statement, 1) * 100) / 100);
    const size_t cityAt = text.find(city);
    EXPECT_NE(cityAt, std::string::npos) << text;
    EXPECT_NE(text.find(sum, cityAt), std::string::npos) << sum << "\n" << text;
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  EXPECT_EQ(groups, 1);
}

}  // namespace
}  // namespace sorbelin::testing
