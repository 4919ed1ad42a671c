// The configuration window and the database parameters window of the administration
// program on a copy of the demo installation: a dialect's quoting changed with the SQL
// preview following at once, the reference files written on OK (read back by the normal
// loader and used by the query engine) and left byte for byte on Cancel, the rules of the
// destination grid, of the driver list and of the row count; the database parameters'
// password confirmation and driver check.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>

#include "admin/Config.h"
#include "admin/DatabaseParams.h"
#include "controls/IniComboBox.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "framework/MxSafeWrite.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The editor open in a cell of the grid (a closed one is hidden until it goes).
QLineEdit* CellEditor(QTableWidget& grid) {
  // Returns the first visible editor among the viewport's children, or nullptr when no cell is
  // being edited.
  for (QLineEdit* editor : grid.viewport()->findChildren<QLineEdit*>())
    if (editor->isVisible()) return editor;
  return nullptr;
}

QString PreviewText(QWidget& window) {
  // The SQL preview as plain text. The tests search it for quoted names, constants and error
  // lines.
  return Control<QPlainTextEdit>(window, "memSQL").toPlainText();
}

class ConfigWindowTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // The build's demo installation. The three files are copied over the test's own installation
    // directory, so every test starts from unchanged copies and may change them freely.
    const std::string built = SORBELIN_TEST_INSTALL_DIR;
    for (const char* name : {"defmodel.mxf", "DefQuery.mxf", "SORBELIN.INI"}) {
      // A missing built file stops this test at once, with the name of the file and the hint to
      // build the demo.
      ASSERT_TRUE(fs::exists(built + "/" + name)) << name << ": build the demo";
      fs::copy_file(built + "/" + name, InstallDir() + "/" + name,
                    fs::copy_options::overwrite_existing);
    }
    // The driver is registered and the settings are started before any window opens. TearDown
    // undoes these steps in reverse order, after the window has been destroyed.
    RegisterBdeDriver();
    StartSettings();
  }
  void TearDown() override {
    window_.reset();
    DropEngineDriver();
    DemoTest::TearDown();
  }

  TfmConfig& OpenWindow() {
    // Each call replaces the previous window, so a test works on one window at a time.
    window_ = std::make_unique<TfmConfig>();
    window_->show();
    window_->activateWindow();
    // active, so that leaving a field moves the focus as for a user
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    return *window_;
  }
  template <typename T>
  T& Find(const char* name) {
    return Control<T>(*window_, name);
  }
  // The drivers page with the line of that description selected.
  void SelectDriver(const std::string& name) {
    // Tab 1 of pcMain is the drivers page.
    ClickTab(Find<QTabWidget>("pcMain"), 1);
    auto& list = Find<QListWidget>("lbDrivers");
    QList<QListWidgetItem*> lines = list.findItems(ToQString(name), Qt::MatchExactly);
    // Exactly one line must carry the name. Names that differ only in case are separate lines, as
    // the STANDARD and standard test relies on.
    ASSERT_EQ(lines.size(), 1) << name;
    ClickLine(list, list.row(lines.front()));
    // The click must also make that driver the window's selected description, which the field
    // tests then read.
    ASSERT_NE(window_->Selected(), nullptr);
    ASSERT_EQ(window_->Selected()->GetName(), name);
  }
  // Types a text into a field and leaves it with Tab.
  static void TypeAndLeave(QLineEdit& edit, const QString& text) {
    edit.setFocus();
    Retype(edit, text);
    QTest::keyClick(&edit, Qt::Key_Tab);
    // Tab must move the focus out of the field, so that the field's leaving handling runs before
    // the test checks the description.
    EXPECT_FALSE(edit.hasFocus());
  }
  void EnterText(const char* box, const QString& text) {
    TypeAndLeave(*Find<QComboBox>(box).lineEdit(), text);
  }
  void Click(const char* button) {
    QTest::mouseClick(&Find<QAbstractButton>(button), Qt::LeftButton);
  }
  // The dialect list and the destination catalogue, both written by OK and compared byte for byte
  // after Cancel.
  std::string Dialects() const { return InstallDir() + "/BDEDRIV.MXF"; }
  std::string Catalogue() const { return InstallDir() + "/BDEDST32.MXF"; }

  std::unique_ptr<TfmConfig> window_;
};

// ---------------------------------------------------------------- rules

TEST_F(ConfigWindowTest, TypeTextsGiveTheOutputOfTheirKeyOrTranslation) {
  // Translations for the five type keys. The translator below gives any other key back unchanged.
  const std::map<std::string, std::string, std::less<>> french = {
      {"Dest_Report", "Edition"},
      {"Dest_File", "Fichier"},
      {"Dest_Graph", "Graphe"},
      {"Dest_CrossTab", "Tableau Croisé"},
      {"Dest_Table", "Table"}};
  // Installed in the services, so OutputFromTypeText and TypeTextOf work with these French texts.
  services_->Translator = [&french](std::string_view key) {
    auto found = french.find(key);
    return found == french.end() ? std::string(key) : found->second;
  };
  // A text must equal a key or its translation exactly. Lower case, upper case, a leading space,
  // an unknown name such as Excel and the empty text all fall back to doReport.
  const struct {
    const char* Text;
    TDestinationOutput Output;
  } cases[] = {{"Fichier", doFile},
               {"Dest_File", doFile},
               {"fichier", doReport},
               {"FICHIER", doReport},
               {"Graphe", doGraph},
               {"Dest_Graph", doGraph},
               {"Tableau Croisé", doCrosstab},
               {"Table", doTable},
               {"Dest_Table", doTable},
               {"Edition", doReport},
               {"Excel", doReport},
               {"", doReport},
               {" Fichier", doReport}};
  for (const auto& c : cases) EXPECT_EQ(OutputFromTypeText(c.Text), c.Output) << c.Text;
  // Every output survives a round trip through its type text.
  for (TDestinationOutput output : {doReport, doFile, doGraph, doCrosstab, doTable})
    EXPECT_EQ(OutputFromTypeText(TypeTextOf(output)), output) << TypeTextOf(output);
  // TypeTextOf gives the translation, not the key.
  EXPECT_EQ(TypeTextOf(doCrosstab), "Tableau Croisé");
}

TEST_F(ConfigWindowTest, RowCountUpAndDownRules) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Up adds 100, stopping at the 32-bit maximum: kMax-50 goes to kMax. Down subtracts 100 from
  // counts of 100 or more and leaves smaller counts as they are: 99 stays 99, 100 becomes 0, 5000
  // becomes 4900.
  const struct {
    int32_t Count, Up, Down;
  } cases[] = {{0, 100, 0},
               {50, 150, 50},
               {99, 199, 99},
               {100, 200, 0},
               {150, 250, 50},
               {5000, 5100, 4900},
               {kMax - 50, kMax, kMax - 150},
               {kMax, kMax, kMax - 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(RowCountUp(c.Count), c.Up) << c.Count;
    EXPECT_EQ(RowCountDown(c.Count), c.Down) << c.Count;
  }
}

TEST_F(ConfigWindowTest, AnIniComboBoxProposesTheValuesOfItsSectionInOrder) {
  const std::string file = InstallDir() + "/PROPOSALS.INI";
  // Three sections; only the entries of [Quoters] become proposals. The comment and the blank line
  // are skipped, the value after the first '=' is kept whole (x=y), and an empty value is still an
  // item.
  WriteBytes(file,
             "[Other]\r\nA=no\r\n[Quoters]\r\n; a comment\r\nDouble=\"\r\nPair=x=y\r\n"
             "Empty=\r\n\r\n[Last]\r\nB=no\r\n");
  QWidget window;
  auto* automatic = new TIniComboBox(&window);
  automatic->SetIniSection("quoters");  // section names compare without regard to case
  // A text typed before the load must survive it.
  automatic->setEditText("typed");
  auto* fixed = new TIniComboBox(&window);
  fixed->SetIniSection("Quoters");
  // With auto-find off, the box keeps its own single item and gets no file name.
  fixed->SetIniAutoFind(false);
  fixed->addItem("+");
  // A box with no section keeps its item, and nothing is read for it.
  auto* noSection = new TIniComboBox(&window);
  noSection->addItem("kept");
  // Fills every TIniComboBox child of the window from the file.
  LoadIniComboBoxes(window, file);
  EXPECT_EQ(automatic->IniFileName().toStdString(), file);
  ASSERT_EQ(automatic->count(), 3);
  EXPECT_EQ(automatic->itemText(0), "\"");
  EXPECT_EQ(automatic->itemText(1), "x=y");
  EXPECT_EQ(automatic->itemText(2), "");
  EXPECT_EQ(automatic->currentText(), "typed") << "the edit keeps its text";
  EXPECT_TRUE(automatic->isEditable());
  ASSERT_EQ(fixed->count(), 1);
  EXPECT_TRUE(fixed->IniFileName().isEmpty());
  ASSERT_EQ(noSection->count(), 1) << "nothing is read without a section";
  EXPECT_EQ(noSection->itemText(0), "kept");
}

// The preview files as the installation lays them out: the model admits Admin without
// password, and the query's step takes its dialect from the list the query is given, the
// program's list when none.
TEST_F(ConfigWindowTest, ThePreviewQueryTakesItsDialectFromItsOwnList) {
  TMxDataModel model;
  // The demo model opens as Admin with an empty password.
  model.LoadFromFileAs(InstallDir() + "/defmodel.mxf", "Admin", "");
  TDbEngDatasourceList own(nullptr);
  // The STANDARD description is copied into a list of the test's own and the copy's quoter is
  // changed, so the program's list keeps its double quote.
  TDbEngDatasource* standard = static_cast<TDbEngDatasource*>(
      DbEngDatasources().FindDatasource("STANDARD")->Duplicate(&own));
  standard->FieldQuoter = "`";
  TMxQuery query;
  query.SetDataModel(&model);
  query.LoadFromFile(InstallDir() + "/DefQuery.mxf");
  ASSERT_EQ(query.Steps().Count(), 1);
  // Before SetDatasources the step takes its dialect from the program's list, so names are in
  // double quotes.
  query.GenerateSQL(true);
  EXPECT_NE(query.Steps().Items(0)->SQL.Text().find("\"CUSTOMER\""), std::string::npos)
      << query.Steps().Items(0)->SQL.Text();
  // From here on the query's own list decides: its changed STANDARD copy quotes with back quotes.
  query.SetDatasources(&own);
  query.GenerateSQL(true);
  const std::string sql = query.Steps().Items(0)->SQL.Text();
  EXPECT_NE(sql.find("`CUSTOMER`"), std::string::npos) << sql;
  EXPECT_NE(sql.find("'2024-12-31'"), std::string::npos) << sql;
  // Changing the copy left the program's STANDARD untouched.
  EXPECT_EQ(DbEngDatasources().FindDatasource("STANDARD")->FieldQuoter, "\"");
}

// ---------------------------------------------------------------- the dialect and its files

TEST_F(ConfigWindowTest, AChangedFieldQuoterShowsInThePreviewAndReachesTheFileAndTheQueries) {
  OpenWindow();
  // HasPreview needs the preview files. If it is false, the first warning, when there is one,
  // tells why.
  ASSERT_TRUE(window_->HasPreview()) << (messages_.warnings.empty() ? "" : messages_.warnings[0]);
  SelectDriver("SQLITE");
  // the proposals of the installation settings
  auto& quoter = Find<QComboBox>("cbFieldQuoter");
  // Three proposals from the installation settings, the double quote first and the back quote
  // last; the current quoter is the double quote.
  ASSERT_EQ(quoter.count(), 3);
  EXPECT_EQ(quoter.itemText(0), "\"");
  EXPECT_EQ(quoter.itemText(2), "`");
  EXPECT_EQ(quoter.currentText(), "\"");
  EXPECT_EQ(Find<QComboBox>("cbDateFormater").itemText(3), "{d '%y-%m-%d'}");
  EXPECT_TRUE(PreviewText(*window_).contains("\"CUSTOMER\""))
      << PreviewText(*window_).toStdString();
  // the preview step's syntax options: a text and a date constant, a concatenation, a total
  EXPECT_TRUE(PreviewText(*window_).contains("'Paris'")) << PreviewText(*window_).toStdString();
  EXPECT_TRUE(PreviewText(*window_).contains("'2024-12-31'"))
      << PreviewText(*window_).toStdString();
  EXPECT_TRUE(PreviewText(*window_).contains("|| ' - ' ||")) << PreviewText(*window_).toStdString();
  EXPECT_TRUE(PreviewText(*window_).contains("sum(")) << PreviewText(*window_).toStdString();
  SaveScreenshot(*window_, "TfmConfig");

  // Enter applies the field and leaves the window open
  QLineEdit& quoterEdit = *quoter.lineEdit();
  quoterEdit.setFocus();
  Retype(quoterEdit, "`");
  QTest::keyClick(&quoterEdit, Qt::Key_Return);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->Selected()->FieldQuoter, "`");
  EXPECT_TRUE(PreviewText(*window_).contains("`CUSTOMER`")) << PreviewText(*window_).toStdString();
  EXPECT_FALSE(PreviewText(*window_).contains("\"CUSTOMER\""))
      << PreviewText(*window_).toStdString();
  EXPECT_EQ(DbEngDatasources().FindDatasource("SQLITE")->FieldQuoter, "\"")
      << "nothing reaches the program's list before OK";

  // OK copies the edited descriptions into the program's list and writes both files. A failure
  // would leave the window visible, with its first error shown.
  Click("btOk");
  EXPECT_FALSE(window_->isVisible()) << (messages_.errors.empty() ? "" : messages_.errors[0]);
  EXPECT_EQ(window_->result(), QDialog::Accepted);
  EXPECT_TRUE(messages_.errors.empty());
  EXPECT_EQ(DbEngDatasources().FindDatasource("SQLITE")->FieldQuoter, "`");

  // the file as the programs load it at start
  TDbEngDatasourceList reread(nullptr);
  // The file is read back with the normal loader: SQLITE has the new quoter and STANDARD keeps its
  // own.
  reread.LoadFromFile(Dialects());
  ASSERT_NE(reread.FindDatasource("SQLITE"), nullptr);
  EXPECT_EQ(reread.FindDatasource("SQLITE")->FieldQuoter, "`");
  EXPECT_EQ(reread.FindDatasource("STANDARD")->FieldQuoter, "\"");
  TDestinationList catalogue(nullptr);
  catalogue.LoadFromFile(Catalogue());
  // The catalogue is written too, with as many destinations as the program's catalogue.
  EXPECT_EQ(catalogue.Count(), DestinationCatalogue().Count());
  EXPECT_NE(catalogue.FindByName("Excel"), nullptr);

  // a query of the demo, its statements built by the query engine from the file
  DbEngDatasources().Clear();
  DbEngDatasources().LoadFromFile(Dialects());
  TMxQuery& query = LoadDemoQuery();
  query.GenerateSQL(true);
  const std::string sql = query.Steps().Items(0)->SQL.Text();
  EXPECT_NE(sql.find("`CUSTOMER`"), std::string::npos) << sql;
  EXPECT_EQ(sql.find("\"CUSTOMER\""), std::string::npos) << sql;
}

TEST_F(ConfigWindowTest, CancelLeavesBothFilesAndTheProgramListsAsTheyWere) {
  // Byte copies of both files and the destination count, taken before the window opens, for
  // comparison after Cancel.
  const std::string dialects = ReadBytes(Dialects());
  const std::string catalogue = ReadBytes(Catalogue());
  const int destinations = DestinationCatalogue().Count();
  OpenWindow();
  SelectDriver("SQLITE");
  // Changes on both pages before Cancel: a new quoter, table-name quoting switched off (it was on
  // for SQLITE), and one added destination row.
  EnterText("cbFieldQuoter", "'");
  Click("cbQuoteTableName");
  EXPECT_FALSE(window_->Selected()->SQLCapabilities.Contains(scQuoteTableName));
  ClickTab(Find<QTabWidget>("pcMain"), 0);
  Click("btAdd");
  EXPECT_EQ(Find<QTableWidget>("grdDestinations").rowCount(), destinations + 1);
  Click("btCancel");
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(ReadBytes(Dialects()), dialects);
  EXPECT_EQ(ReadBytes(Catalogue()), catalogue);
  EXPECT_EQ(DestinationCatalogue().Count(), destinations);
  TDbEngDatasource* sqlite = DbEngDatasources().FindDatasource("SQLITE");
  EXPECT_EQ(sqlite->FieldQuoter, "\"");
  // After Cancel, SQLITE in the program's list still quotes table names.
  EXPECT_TRUE(sqlite->SQLCapabilities.Contains(scQuoteTableName));
}

TEST_F(ConfigWindowTest, AReferenceFileThatCannotBeWrittenIsReportedAndTheWindowStays) {
  // a directory that is not empty where the catalogue file should go, its backup name
  // taken: the file cannot take its place
  fs::remove(Catalogue());
  fs::create_directory(Catalogue());
  WriteBytes(Catalogue() + "/inside", "x");
  WriteBytes(BackupFileName(Catalogue()), "backup");
  OpenWindow();
  Click("btOk");
  // The failed write keeps the window open, and the error names the catalogue file.
  EXPECT_TRUE(window_->isVisible());
  ASSERT_FALSE(messages_.errors.empty());
  EXPECT_NE(messages_.errors.front().find("BDEDST32.MXF"), std::string::npos)
      << messages_.errors.front();
}

// ---------------------------------------------------------------- destinations

TEST_F(ConfigWindowTest, DestinationsAreAddedRemovedAfterConfirmingAndSavedFromTheGrid) {
  const int destinations = DestinationCatalogue().Count();
  OpenWindow();
  auto& grid = Find<QTableWidget>("grdDestinations");
  ASSERT_EQ(grid.rowCount(), destinations);
  // Column 0 numbers the rows from 1; column 1 holds the destination's name, in catalogue order.
  EXPECT_EQ(grid.item(0, 0)->text(), "1");
  SaveScreenshot(*window_, "TfmConfigDestinations");
  EXPECT_EQ(grid.item(0, 1)->text().toStdString(), DestinationCatalogue().Items(0)->GetName());
  Click("btAdd");
  ASSERT_EQ(grid.rowCount(), destinations + 1);
  // the new row typed in: a file destination, its type chosen from the cell's list
  DoubleClickCell(grid, destinations, 1);
  QLineEdit* nameEditor = CellEditor(grid);
  ASSERT_NE(nameEditor, nullptr);
  TypeText(*nameEditor, "Csv");
  QTest::keyClick(nameEditor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the view commits the cell after the key
  EXPECT_TRUE(window_->isVisible()) << "Enter ends the cell's edit, not the window";
  DoubleClickCell(grid, destinations, 2);
  QLineEdit* typeEditor = CellEditor(grid);
  ASSERT_NE(typeEditor, nullptr);
  ASSERT_NE(typeEditor->completer(), nullptr) << "the type names are proposed";
  // The type cell's completer proposes the five type texts.
  EXPECT_EQ(typeEditor->completer()->model()->rowCount(), 5);
  TypeText(*typeEditor, "Dest_File");
  // The popup is hidden so that Return goes to the editor and commits the cell, instead of
  // choosing from the list.
  typeEditor->completer()->popup()->hide();
  QTest::keyClick(typeEditor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.item(destinations, 1)->text(), "Csv");
  EXPECT_EQ(grid.item(destinations, 2)->text(), "Dest_File");
  // Columns 3 and 4 are set on the items directly, without an editor; OK still saves them.
  grid.item(destinations, 3)->setText("QD32LIST");
  grid.item(destinations, 4)->setText("CSV");

  // the first row removed: No keeps it, Yes removes it
  const QString first = grid.item(0, 1)->text();
  // The current cell chooses the row that btRemove acts on.
  grid.setCurrentCell(0, 1);
  {
    // ModalWatch answers the confirmation box named mbRemoveDestination when it opens; the box
    // must name the destination being removed.
    ModalWatch no("mbRemoveDestination", [&first](QWidget& box) {
      EXPECT_TRUE(static_cast<QMessageBox&>(box).text().contains(first));
      ClickMessageButton(box, QMessageBox::No);
    });
    Click("btRemove");
  }
  // No leaves the row count unchanged.
  EXPECT_EQ(grid.rowCount(), destinations + 1);
  {
    ModalWatch yes("mbRemoveDestination",
                   [](QWidget& box) { ClickMessageButton(box, QMessageBox::Yes); });
    Click("btRemove");
  }
  ASSERT_EQ(grid.rowCount(), destinations);
  EXPECT_NE(grid.item(0, 1)->text(), first);

  // OK saves the grid as it stands: the first destination is gone, and the new one comes last, its
  // output parsed from Dest_File.
  Click("btOk");
  ASSERT_FALSE(window_->isVisible());
  TDestinationList saved(nullptr);
  saved.LoadFromFile(Catalogue());
  ASSERT_EQ(saved.Count(), destinations);
  EXPECT_EQ(saved.FindByName(first.toStdString()), nullptr);
  TDestinationItem* csv = saved.Last();
  EXPECT_EQ(csv->GetName(), "Csv");
  EXPECT_EQ(csv->Output, doFile);
  EXPECT_EQ(csv->DllName, "QD32LIST");
  EXPECT_EQ(csv->Extension, "CSV");
}

TEST_F(ConfigWindowTest, AnEmptyCatalogueShowsOneEmptyRowThatRemoveLeavesAlone) {
  // An empty catalogue still shows one empty row. Remove on it asks nothing and keeps it, and OK
  // saves it as a destination with an empty name.
  DestinationCatalogue().Clear();
  OpenWindow();
  auto& grid = Find<QTableWidget>("grdDestinations");
  ASSERT_EQ(grid.rowCount(), 1);
  EXPECT_TRUE(grid.item(0, 1)->text().isEmpty());
  {
    ModalWatch none = ModalWatch::NoneExpected();
    Click("btRemove");
  }
  EXPECT_EQ(grid.rowCount(), 1);
  Click("btOk");
  ASSERT_FALSE(window_->isVisible());
  TDestinationList saved(nullptr);
  saved.LoadFromFile(Catalogue());
  ASSERT_EQ(saved.Count(), 1);
  EXPECT_EQ(saved.Items(0)->GetName(), "");
}

// ---------------------------------------------------------------- drivers

TEST_F(ConfigWindowTest, StandardIsNeverRemovedOtherNamesAfterConfirming) {
  // A second description whose name differs from STANDARD only in case, so the two are separate
  // entries.
  DbEngDatasources().Add()->SetName("standard");
  OpenWindow();
  SelectDriver("STANDARD");
  {
    ModalWatch none = ModalWatch::NoneExpected();
    // Delete on STANDARD opens no box and keeps the description.
    Click("btDelete");
  }
  EXPECT_NE(window_->Descriptions().FindByName("STANDARD"), nullptr);

  SelectDriver("standard");
  {
    ModalWatch no("mbRemoveDriver", [](QWidget& box) {
      EXPECT_TRUE(static_cast<QMessageBox&>(box).text().contains("standard"));
      ClickMessageButton(box, QMessageBox::No);
    });
    Click("btDelete");
  }
  // No keeps all three descriptions: the two of the installation plus the lower-case one.
  EXPECT_EQ(window_->Descriptions().Count(), 3);
  {
    ModalWatch yes("mbRemoveDriver",
                   [](QWidget& box) { ClickMessageButton(box, QMessageBox::Yes); });
    Click("btDelete");
  }
  // Yes removes the description from the window's copy and from the list, and selects the first
  // description again.
  EXPECT_EQ(window_->Descriptions().Count(), 2);
  EXPECT_EQ(Find<QListWidget>("lbDrivers").count(), 2);
  EXPECT_EQ(window_->Selected(), window_->Descriptions().Items(0)) << "the first is shown again";
  EXPECT_EQ(DbEngDatasources().Count(), 3) << "the program's list waits for OK";
}

TEST_F(ConfigWindowTest, RefreshAddsTheEngineDriversAndMarksTheUnknownOnes) {
  // SQLITE is freed from the program's list and GHOST is added, so Refresh has one engine driver
  // to add and one unknown name to mark.
  DbEngDatasources().FindDatasource("SQLITE")->Free();
  DbEngDatasources().Add()->SetName("GHOST");
  OpenWindow();
  ClickTab(Find<QTabWidget>("pcMain"), 1);
  Click("btRefresh");
  ASSERT_EQ(messages_.warnings.size(), 1u);
  // One warning, in French, names the drivers that were not found.
  EXPECT_NE(messages_.warnings[0].find("introuvables"), std::string::npos) << messages_.warnings[0];
  auto& list = Find<QListWidget>("lbDrivers");
  // The existing lines keep their order, and the added SQLITE comes last.
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.item(1)->text(), "GHOST");
  // The item data at UserRole + 1 marks a driver the engine does not know: it is true for GHOST
  // and false for the first line.
  EXPECT_TRUE(list.item(1)->data(Qt::UserRole + 1).toBool());
  EXPECT_FALSE(list.item(0)->data(Qt::UserRole + 1).toBool());
  EXPECT_EQ(list.item(2)->text(), "SQLITE");
  TDbEngDatasource* added = window_->Descriptions().FindDatasource("SQLITE");
  ASSERT_NE(added, nullptr);
  // An added description starts with no capabilities, no quoter and a row count of 0.
  EXPECT_TRUE(added->SQLCapabilities.Empty());
  EXPECT_EQ(added->FieldQuoter, "");
  EXPECT_EQ(added->SQLLimitRowCount, 0);
  // a second refresh adds nothing more
  Click("btRefresh");
  EXPECT_EQ(list.count(), 3);
}

TEST_F(ConfigWindowTest, TheRowLimitProposesItsSyntaxAndTheCountTakesOnlyDigits) {
  DbEngDatasources().Add()->SetName("PLAIN");
  OpenWindow();
  SelectDriver("PLAIN");
  // Tab 1 of pcSyntax holds the row limit.
  ClickTab(Find<QTabWidget>("pcSyntax"), 1);
  auto& syntax = Find<QComboBox>("cbLimitRowsSyntax");
  auto& count = Find<QLineEdit>("edRowCount");
  // Before the limit is checked the count is disabled, and cbCreateViews is hidden for this
  // description.
  EXPECT_FALSE(count.isEnabled());
  EXPECT_FALSE(Find<QCheckBox>("cbCreateViews").isVisible());
  Click("cbLimitRows");
  EXPECT_TRUE(window_->Selected()->SQLCapabilities.Contains(scLimitRows));
  // Checking the limit proposes LIMIT TO %d ROWS and enables the count and its arrows.
  EXPECT_EQ(syntax.currentText(), "LIMIT TO %d ROWS");
  EXPECT_TRUE(count.isEnabled());
  EXPECT_TRUE(Find<QToolButton>("btRowCountUp").isEnabled());

  // typed: only the digits stay; Backspace does nothing, Delete erases
  count.setFocus();
  QTest::keyClick(&count, Qt::Key_End);
  // Typed after the existing 0: the letters and the minus are dropped and 4 and 2 are kept, giving
  // 042.
  TypeText(count, "4a2-x");
  EXPECT_EQ(count.text(), "042");
  QTest::keyClick(&count, Qt::Key_Backspace);
  EXPECT_EQ(count.text(), "042");
  // Return applies the text as the number 42, dropping the leading zero, and leaves the window
  // open.
  QTest::keyClick(&count, Qt::Key_Return);
  EXPECT_EQ(window_->Selected()->SQLLimitRowCount, 42);
  EXPECT_TRUE(window_->isVisible());
  // An emptied count is applied as 1, and the field shows 1.
  TypeAndLeave(count, "");
  EXPECT_EQ(count.text(), "1") << "an empty count becomes 1";
  EXPECT_EQ(window_->Selected()->SQLLimitRowCount, 1);

  // the arrows: 1 stays on the way down, goes up by 100
  Click("btRowCountDown");
  EXPECT_EQ(count.text(), "1");
  Click("btRowCountUp");
  Click("btRowCountUp");
  EXPECT_EQ(count.text(), "201");
  EXPECT_EQ(window_->Selected()->SQLLimitRowCount, 201);
  Click("btRowCountDown");
  EXPECT_EQ(window_->Selected()->SQLLimitRowCount, 101);

  // a count beyond a 32-bit integer is refused and the previous one kept
  TypeAndLeave(count, "99999999999");
  EXPECT_EQ(window_->Selected()->SQLLimitRowCount, 101);
  EXPECT_EQ(count.text(), "101");
  ASSERT_FALSE(messages_.errors.empty());
  EXPECT_NE(messages_.errors.back().find("99999999999"), std::string::npos);
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(ConfigWindowTest, WithoutThePreviewFilesTheWindowWarnsAndStillWorks) {
  // Without defmodel.mxf the preview cannot be built; the single warning names the file.
  fs::remove(InstallDir() + "/defmodel.mxf");
  OpenWindow();
  EXPECT_FALSE(window_->HasPreview());
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_NE(messages_.warnings[0].find("defmodel.mxf"), std::string::npos) << messages_.warnings[0];
  SelectDriver("SQLITE");
  // A fixed French text takes the place of the SQL and stays after an edit, while the edit still
  // reaches the description.
  EXPECT_EQ(PreviewText(*window_), "Aperçu non disponible");
  EnterText("cbFieldQuoter", "`");
  EXPECT_EQ(window_->Selected()->FieldQuoter, "`");
  EXPECT_EQ(PreviewText(*window_), "Aperçu non disponible");
}

TEST_F(ConfigWindowTest, ASyntaxTheGeneratorRejectsShowsTheErrorLines) {
  OpenWindow();
  SelectDriver("SQLITE");
  ClickTab(Find<QTabWidget>("pcSyntax"), 2);
  // %q, entered on tab 2 of pcSyntax, is a date format the generator rejects.
  EnterText("cbDateFormater", "%q");
  const QStringList lines = PreviewText(*window_).split('\n');
  // Two lines: the fixed error sentence, then the generator's message, which quotes the format.
  ASSERT_EQ(lines.size(), 2) << PreviewText(*window_).toStdString();
  EXPECT_EQ(lines[0], "Erreur, les options de syntaxe SQL sont probablement incorrectes.");
  EXPECT_TRUE(lines[1].contains("%q")) << lines[1].toStdString();
  EXPECT_EQ(window_->Selected()->SQLDateFormater, "%q") << "the description keeps what was typed";
}

// ---------------------------------------------------------------- database parameters

class DatabaseParamsTest : public ConfigWindowTest {
 protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    // The demo model is loaded as Admin with its password and given a SALES database on STANDARD
    // with a user and a password, so the window lists two databases.
    model_.LoadFromFileAs(InstallDir() + "/DEMO.MDD", "Admin", "admin");
    TMxDatabaseItem* sales = model_.Databases->Add();
    sales->SetName("SALES");
    sales->DriverName = "STANDARD";
    sales->UserName = "olduser";
    sales->Password = "old";
  }
  // Assumes SALES exists, as SetUp adds it.
  TMxDatabaseItem& Sales() { return *model_.Databases->FindDatabase("SALES"); }

  TMxDataModel model_;
};

TEST_F(DatabaseParamsTest, AConfirmationThatDiffersKeepsTheOldPasswordAndTheWindowOpen) {
  bool checked = false;
  // WhenModal runs the lambda inside the modal fmDBParams window that EditDatabaseParams opens
  // below; checked proves it ran to the end.
  WhenModal("fmDBParams", [&checked](QWidget& window) {
    auto& databases = Control<QListWidget>(window, "lbDatabases");
    ASSERT_EQ(databases.count(), 2);
    EXPECT_EQ(databases.currentRow(), 0);
    auto& password = Control<QLineEdit>(window, "edPassword");
    auto& confirm = Control<QLineEdit>(window, "edConfirm");
    EXPECT_EQ(password.echoMode(), QLineEdit::Password);
    SaveScreenshot(window, "TfmDBParams");
    // Row 1 of the list is SALES, the database added second.
    ClickLine(databases, 1);
    EXPECT_EQ(Control<QComboBox>(window, "cbDriver").currentText(), "STANDARD");
    EXPECT_EQ(password.text(), "old");
    // the password shown in clear only on request
    QTest::mouseClick(&Control<QCheckBox>(window, "cbShowPassword"), Qt::LeftButton);
    EXPECT_EQ(password.echoMode(), QLineEdit::Normal);
    EXPECT_EQ(confirm.echoMode(), QLineEdit::Normal);

    Retype(Control<QLineEdit>(window, "edUserName"), "newuser");
    ChooseText(Control<QComboBox>(window, "cbDriver"), "SQLITE");
    Retype(password, "secret1");
    Retype(confirm, "secret2");
    auto& params = static_cast<TfmDBParams&>(window);
    // OK with differing confirmations keeps the window open. The copy takes the new user and
    // driver but keeps the old password.
    QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    const TMxDatabaseItem* copy = params.Databases().FindDatabase("SALES");
    EXPECT_EQ(copy->Password, "old");
    EXPECT_EQ(copy->UserName, "newuser");
    EXPECT_EQ(copy->DriverName, "SQLITE");
    // another database is not shown while the confirmation differs
    ClickLine(databases, 0);
    EXPECT_EQ(databases.currentRow(), 1);

    // Once both fields match, the second OK closes the window.
    Retype(confirm, "secret1");
    QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
    checked = true;
  });
  // True after OK: the model takes the edited copies, and only then does SALES get the new
  // password.
  EXPECT_TRUE(EditDatabaseParams(model_));
  EXPECT_TRUE(checked);
  EXPECT_EQ(messages_.informations.size(), 2u);
  EXPECT_EQ(Sales().Password, "secret1");
  EXPECT_EQ(Sales().UserName, "newuser");
  EXPECT_EQ(Sales().DriverName, "SQLITE");
  EXPECT_EQ(model_.Databases->FindDatabase("DEMO")->DriverName, "SQLITE");
}

TEST_F(DatabaseParamsTest, ADatabaseWithoutDriverIsRefusedByNameAndCancelChangesNothing) {
  // Without a driver, SALES shows no selection in cbDriver.
  Sales().DriverName = "";
  WhenModal("fmDBParams", [this](QWidget& window) {
    ClickLine(Control<QListWidget>(window, "lbDatabases"), 1);
    EXPECT_EQ(Control<QComboBox>(window, "cbDriver").currentIndex(), -1);
    Retype(Control<QLineEdit>(window, "edUserName"), "someone");
    QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    // OK refuses the database by name with a single error and keeps the window open.
    ASSERT_EQ(messages_.errors.size(), 1u);
    EXPECT_NE(messages_.errors[0].find("SALES"), std::string::npos) << messages_.errors[0];
    QTest::mouseClick(&Control<QPushButton>(window, "btCancel"), Qt::LeftButton);
  });
  // Cancel answers false, and the model keeps the old user name and the empty driver.
  EXPECT_FALSE(EditDatabaseParams(model_));
  EXPECT_EQ(Sales().UserName, "olduser");
  EXPECT_EQ(Sales().DriverName, "");
}

}  // namespace
}  // namespace sorbelin::testing
