// The result options window on the demo query: the destinations of a step with their
// file names, typed names kept by OK and dropped by Cancel, the text file destination's
// window opened through "Editer..." once the step has run (and its changes given back by
// Cancel), the outer-join boxes and the step's option to remove identical rows.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "designer/dialogs/DialogServices.h"
#include "designer/dialogs/ResultOptions.h"
#include "destinations/BDEDest.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "framework/MxTranslate.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

// Returns the text of each column of one row, with an empty string for a cell that has no item, so
// a row compares with one QStringList.
QStringList Row(QTableWidget& grid, int row) {
  QStringList cells;
  for (int column = 0; column < grid.columnCount(); ++column)
    cells << (grid.item(row, column) ? grid.item(row, column)->text() : QString());
  return cells;
}

// Types a file name into a row of the grid as a user does: the cell chosen, F2, the name.
void TypeFileName(QWidget& window, int row, const QString& name) {
  auto& grid = Control<QTableWidget>(window, "grdResults");
  grid.setCurrentCell(row, 2);
  QTest::keyClick(&grid, Qt::Key_F2);
  // The open editor is reached through the index widget of the current cell; without it the name
  // could not be typed as a user would.
  auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
  ASSERT_NE(editor, nullptr) << "F2 opens the cell's editor";
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, name);
}

void Click(QWidget& window, const char* button) {
  QTest::mouseClick(&Control<QPushButton>(window, button), Qt::LeftButton);
}

class ResultOptionsTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // "Editer..." on the text file item loads the text export library; a run of the demo
    // writes its workbook through the office library
    for (const char* library : {"/QD32LIST.so", "/QD32MSOF.so"})
      std::filesystem::copy_file(std::string(SORBELIN_TEST_INSTALL_DIR) + library,
                                 InstallDir() + library);
    RegisterBdeDriver();
    RegisterBdeDestinations();
    LoadQueryReferenceTables();
    StartSettings();
    InstallDialogServices(*services_);
    // Answers every login with the demo user and password, so no login window opens during these
    // tests.
    services_->Login = [](const std::string&, std::string& user, std::string& password) {
      user = "demo";
      password = "demo";
      return true;
    };
    // Answers every parameter of a run with "Paris" and accepts, so running the query opens no
    // prompt.
    services_->Prompt = [](TMxDataModel*, const std::string&, TMxParamControlList& controls, bool) {
      for (TMxParamControl* control : controls) {
        control->Answers.Clear();
        control->Answers.Add("Paris");
      }
      return true;
    };
  }
  void TearDown() override {
    // The global query is reset before the base teardown.
    SetQueryGlobal(nullptr);
    DemoTest::TearDown();
  }

  // The demo's second step, which writes the text file DEMO.
  TMxQueryStep& DemoStep() { return *LoadDemoQuery().Steps().Items(1); }
  // Throws instead of returning null, so a missing destination name stops the test at once.
  TQueryDestinationItem& Item(TMxQueryStep& step, const char* name) {
    TQueryDestinationItem* item = step.Destinations->FindByName(name);
    if (!item) throw std::runtime_error(std::string("no destination ") + name);
    return *item;
  }
  // Reads a property's ordinal value through the properties' class type; a character property such
  // as Separator compares with a char.
  static long long Property(const TIMxDestProperties& properties, const char* name) {
    return properties.ClassType().FindProperty(name)->GetOrdinal(properties);
  }
};

TEST_F(ResultOptionsTest, TheGridShowsTheStepsDestinations) {
  TMxQueryStep& step = DemoStep();
  bool seen = false;
  WhenModal("fmExtDest", [&](QWidget& window) {
    seen = true;
    EXPECT_EQ(window.windowTitle(), "Result Options");
    EXPECT_EQ(Control<QTabWidget>(window, "pcPages").currentIndex(), 0);
    auto& grid = Control<QTableWidget>(window, "grdResults");
    // One grid row per destination of the step, in the destinations' order.
    ASSERT_EQ(grid.rowCount(), step.Destinations->Count());
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "N°");
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Résultats");
    EXPECT_EQ(grid.horizontalHeaderItem(2)->text(), "Nom du fichier");
    EXPECT_EQ(Row(grid, 0), (QStringList{"1", "Ascii", "DEMO"}));
    EXPECT_EQ(Row(grid, 1), (QStringList{"2", "Excel", ""}));
    EXPECT_EQ(Row(grid, 5), (QStringList{"6", "ReportSmith", ""}));
    // only the file name is typed in
    EXPECT_FALSE(grid.item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.item(0, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(Control<QCheckBox>(window, "cbGenerateView").isVisible());
    EXPECT_FALSE(Control<QCheckBox>(window, "cbDistinct").isChecked());
    // No cbJoin0 box exists when the step has no outer join.
    EXPECT_EQ(window.findChild<QCheckBox*>("cbJoin0"), nullptr) << "the demo has no outer join";
    SaveScreenshot(window, "TfmExtDest");
    Click(window, "btCancel");
  });
  EXPECT_FALSE(EditStepResults(step));
  EXPECT_TRUE(seen);
}

TEST_F(ResultOptionsTest, ATypedFileNameIsKeptByOkAndDroppedByCancel) {
  TMxQueryStep& step = DemoStep();
  WhenModal("fmExtDest", [&](QWidget& window) {
    // Row 1 is Excel; Cancel must leave its file name empty.
    TypeFileName(window, 1, "Cancelled");
    Click(window, "btCancel");
  });
  EXPECT_FALSE(EditStepResults(step));
  EXPECT_EQ(Item(step, "Excel").FileName, "");

  WhenModal("fmExtDest", [&](QWidget& window) {
    // Row 3 is Paradox; the spaces around "  VENTES " are dropped on OK.
    TypeFileName(window, 3, "  VENTES ");
    TypeFileName(window, 0, "");  // the text file no longer written
    // OK is clicked while row 0's editor still holds the empty name, so the pending edit must be
    // committed before the names are saved.
    Click(window, "btOk");        // while the last name is still in its editor
  });
  EXPECT_TRUE(EditStepResults(step));
  EXPECT_EQ(Item(step, "Paradox").FileName, "VENTES") << "spaces around the name dropped";
  EXPECT_EQ(Item(step, "Ascii").FileName, "");
  // The step's result table name follows the Paradox destination, Items(3), which now has a file
  // name.
  EXPECT_EQ(step.Destinations->GetResultTableName(),
            step.Destinations->Items(3)->GetFullFileName());
}

TEST_F(ResultOptionsTest, WithoutAResultTheItemButtonsSayTheStepHasNotRun) {
  TMxQueryStep& step = DemoStep();
  WhenModal("fmExtDest", [&](QWidget& window) {
    // No modal window may open while the three buttons are clicked, because the step has not run.
    ModalWatch none = ModalWatch::NoneExpected();
    Control<QTableWidget>(window, "grdResults").setCurrentCell(0, 1);
    Click(window, "btEdit");
    Click(window, "btView");
    Click(window, "btPrint");
    EXPECT_TRUE(window.isVisible());
    Click(window, "btOk");
  });
  EXPECT_TRUE(EditStepResults(step));
  const std::string text = Translate("La vue n'est pas active, veuillez lancer l'extraction.");
  // Each of the three clicks gives the same translated information, so three equal messages are
  // expected.
  EXPECT_EQ(messages_.informations, (std::vector<std::string>{text, text, text}));
}

TEST_F(ResultOptionsTest, AfterARunEditOpensTheTextFileWindowAndCancelGivesItsChangesBack) {
  TMxQueryStep& step = DemoStep();
  // The run only builds the result, so an active result exists without any export file being
  // written.
  query_->OptionsDumpTables = false;  // the result is enough: no file written
  query_->Run();
  ASSERT_NE(ActiveResult(step), nullptr);
  TQueryDestinationItem& ascii = Item(step, "Ascii");
  ASSERT_NE(ascii.Properties(), nullptr) << "read with the query";
  // The text file destination's properties are read with the query, and its separator starts as
  // ';'.
  EXPECT_EQ(Property(*ascii.Properties(), "Separator"), ';');

  // Row 0 of cbSeparator is the comma, the value checked after each edit.
  auto editSeparator = [](QWidget& properties) {
    auto& list = Control<QComboBox>(properties, "cbSeparator");
    list.setCurrentIndex(0);  // the comma
    Click(properties, "btOk");
  };
  // by the button, then cancelled
  WhenModal("fmExtDest", [&](QWidget& window) {
    Control<QTableWidget>(window, "grdResults").setCurrentCell(0, 2);
    WhenModal("fmAsciiProperties", editSeparator);
    Click(window, "btEdit");
    // The properties window writes straight into the item while fmExtDest is still open, so the
    // outer Cancel has to restore the earlier copy.
    EXPECT_EQ(Property(*ascii.Properties(), "Separator"), ',') << "the window wrote it";
    Click(window, "btCancel");
  });
  EXPECT_FALSE(EditStepResults(step));
  EXPECT_EQ(Property(*ascii.Properties(), "Separator"), ';') << "Cancel gave the copy back";

  // by a double click on the row, then kept
  WhenModal("fmExtDest", [&](QWidget& window) {
    WhenModal("fmAsciiProperties", editSeparator);
    // A double click on row 0 opens the same properties window as the Edit button.
    DoubleClickCell(Control<QTableWidget>(window, "grdResults"), 0, 1);
    Click(window, "btOk");
  });
  EXPECT_TRUE(EditStepResults(step));
  EXPECT_EQ(Property(*ascii.Properties(), "Separator"), ',');
  // Since the step has run, no "not active" information is shown by either way of opening it.
  EXPECT_TRUE(messages_.informations.empty());
}

TEST_F(ResultOptionsTest, EachAllowedSideOfAnOuterJoinHasABox) {
  TMxQueryStep& step = DemoStep();
  // Adds a join with the given outer sides and captions; NotifyAdd registers it with the step's
  // join list.
  auto addJoin = [&step](bool left, bool right, const char* leftCaption, const char* rightCaption) {
    auto* join = new TMxSqlJoin(step.SQLJoins.get());
    join->LeftOuter = left;
    join->RightOuter = right;
    join->LeftCaption = leftCaption;
    join->RightCaption = rightCaption;
    step.SQLJoins->NotifyAdd(join);
    return join;
  };
  TMxSqlJoin* rightOnly = addJoin(false, true, "Clients sans commande", "Commandes sans client");
  TMxSqlJoin* neither = addJoin(false, false, "Jamais", "Jamais");
  TMxSqlJoin* both = addJoin(true, true, "Villes sans client", "Clients sans ville");
  // The left side of the join that allows both starts checked.
  both->LeftValue = true;

  // One box per allowed outer side: 1 for the right-only join, 0 for the inner join and 2 for the
  // join that allows both, giving 3.
  std::vector<TJoinBox> boxes = JoinBoxes(*step.SQLJoins);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].Caption(), "Commandes sans client");

  WhenModal("fmExtDest", [&](QWidget& window) {
    // The join boxes and cbDistinct are on the second tab.
    ClickTab(Control<QTabWidget>(window, "pcPages"), 1);
    auto& right = Control<QCheckBox>(window, "cbJoin0");
    EXPECT_EQ(right.text(), "Commandes sans client");
    EXPECT_FALSE(right.isChecked());
    EXPECT_EQ(Control<QCheckBox>(window, "cbJoin1").text(), "Villes sans client");
    EXPECT_TRUE(Control<QCheckBox>(window, "cbJoin1").isChecked());
    EXPECT_EQ(Control<QCheckBox>(window, "cbJoin2").text(), "Clients sans ville");
    EXPECT_EQ(window.findChild<QCheckBox*>("cbJoin3"), nullptr) << "none for the inner join";
    // as a user scrolls the area to each box before clicking it
    auto& area = Control<QScrollArea>(window, "sbJoins");
    area.ensureWidgetVisible(&right);
    QTest::mouseClick(&right, Qt::LeftButton);
    auto& bothLeft = Control<QCheckBox>(window, "cbJoin1");
    area.ensureWidgetVisible(&bothLeft);
    QTest::mouseClick(&bothLeft, Qt::LeftButton);
    // cbDistinct starts unchecked, so this click turns the option on.
    QTest::mouseClick(&Control<QCheckBox>(window, "cbDistinct"), Qt::LeftButton);
    Click(window, "btOk");
  });
  EXPECT_TRUE(EditStepResults(step));
  EXPECT_TRUE(rightOnly->RightValue);
  EXPECT_FALSE(rightOnly->LeftValue);
  EXPECT_FALSE(neither->LeftValue || neither->RightValue);
  // The left side started true and its click turned it off; the right side was never clicked and
  // stays false.
  EXPECT_FALSE(both->LeftValue);
  EXPECT_FALSE(both->RightValue);
  EXPECT_TRUE(step.DistinctSelect);
}

TEST_F(ResultOptionsTest, OkWritesWhatTheWindowShowsAndCancelNothing) {
  TMxQueryStep& step = DemoStep();
  // CurrentResultOptions reads the step into a choice with one file name per destination, and
  // ApplyResultOptions writes a choice back without a window.
  TResultOptionsChoice choice = CurrentResultOptions(step);
  EXPECT_EQ(choice.FileNames.size(), static_cast<size_t>(step.Destinations->Count()));
  EXPECT_EQ(choice.FileNames[0], "DEMO");
  choice.FileNames[4] = "BASE";
  choice.DistinctSelect = true;
  ApplyResultOptions(step, choice);
  EXPECT_EQ(Item(step, "dBASE").FileName, "BASE");
  EXPECT_TRUE(step.DistinctSelect);

  WhenModal("fmExtDest", [&](QWidget& window) {
    ClickTab(Control<QTabWidget>(window, "pcPages"), 1);
    auto& distinct = Control<QCheckBox>(window, "cbDistinct");
    EXPECT_TRUE(distinct.isChecked());
    // Unchecking and then cancelling must leave DistinctSelect true.
    QTest::mouseClick(&distinct, Qt::LeftButton);
    Click(window, "btCancel");
  });
  EXPECT_FALSE(EditStepResults(step));
  EXPECT_TRUE(step.DistinctSelect);
}

}  // namespace
}  // namespace sorbelin::testing
