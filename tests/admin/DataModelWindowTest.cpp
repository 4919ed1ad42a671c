// The data model window of the administration program on a copy of the demo installation,
// as an administrator works with it: the demo model opened, a box moved with the mouse,
// saved and found again where it was put; a new model of two tables of the demo database
// chosen in the table selection, linked by dragging, saved, and a query over it run by
// Sorb32 /EXE; the save question, the checks before saving, the enabling rules, the
// caption, the analyses' reports and the table commands; a whole model built through the
// administration windows and run with its new user's login.
#include <sqlite3.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "admin/DataModelWindow.h"
#include "admin/Diagram.h"
#include "admin/Entities.h"
#include "admin/LinkEditor.h"
#include "admin/PrintPreview.h"
#include "admin/SelectTable.h"
#include "admin/Sets.h"
#include "admin/TableProperties.h"
#include "admin/Users.h"
#include "admin/ViewStrings.h"
#include "controls/StatusLine.h"
#include "datamodel/MxDm.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "framework/MxProcess.h"
#include "framework/MxTranslate.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "query/MxQuery.h"
#include "tests/designer/dialogs/DemoTestSupport.h"
#include "tests/shell/ProcessTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Answers the message box of that name with the button.
void Answer(const char* name, QMessageBox::StandardButton button) {
  WhenModal(name, [button](QWidget& window) {
    auto& box = static_cast<QMessageBox&>(window);
    QTest::mouseClick(box.button(button), Qt::LeftButton);
  });
}

class DataModelWindowTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    RegisterBdeDriver();
    LoadQueryReferenceTables();
    StartSettings();
    services_->Login = [](const std::string&, std::string& user, std::string& password) {
      user = "Admin";
      password = "admin";
      return true;
    };
    TDataModelDialogs dialogs;
    dialogs.SelectTables = [](QWidget& parent, TStrings& references, TMxDatabaseItem& database) {
      return SelectTables(references, database, &parent);
    };
    // the windows the program gives it (a test that opens them answers them)
    dialogs.ViewReport = [](QWidget& parent, const std::string& title, const TStrings& lines,
                            const std::vector<TStringList>& earlier) {
      return ViewReport(title, lines, &parent, earlier);
    };
    dialogs.PrintDiagram = [](QWidget& parent, TGraph& graph, int mode) {
      PrintDiagram(parent, graph, mode);
    };
    dialogs.ChooseSaveFile = [this](QWidget&, const std::string&) { return saveAs_; };
    window_ = std::make_unique<TfmDataModel>(std::move(dialogs));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override {
    window_.reset();
    SetQueryGlobal(nullptr);
    DemoTest::TearDown();
  }

  TGraph& Graph() { return window_->Graph(); }
  TMxTable* Table(const char* name) { return window_->Model()->Tables->FindByName(name); }
  TGraphTable& Box(const char* name) {
    TGraphTable* box = Graph().TableBoxOf(Table(name));
    if (!box) throw std::runtime_error(std::string("no box for ") + name);
    return *box;
  }
  // A point of a box (box coordinates) on the diagram's viewport.
  QPoint At(TGraphTable& box, QPoint offset) {
    return Graph().mapFromScene(QPointF(box.Rect().topLeft() + offset));
  }
  // Presses the left button at `from`, moves in steps to `to`, releases: a user's drag.
  void Drag(QPoint from, QPoint to) {
    QWidget* viewport = Graph().viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
      QPoint point = from + (to - from) * step / 4;
      QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
  }
  QString Caption(const QString& name) {
    return name + QStringLiteral(" - ") + QApplication::applicationDisplayName();
  }
  QAction& Action(const char* name) { return Control<QAction>(*window_, name); }

  std::unique_ptr<TfmDataModel> window_;
  std::string saveAs_;
};

// ---------------------------------------------------------------- the demo model

TEST_F(DataModelWindowTest, AMovedBoxIsSavedAndFoundWhereItWasPut) {
  const std::string model = InstallDir() + "/DEMO.MDD";
  EXPECT_EQ(window_->windowTitle(), QApplication::applicationDisplayName()) << "no model";
  EXPECT_FALSE(Action("miSaveAs").isEnabled());
  ASSERT_TRUE(window_->OpenModel(model));
  EXPECT_EQ(window_->windowTitle(), Caption("DEMO"));
  EXPECT_EQ(Graph().BoxCount(), window_->Model()->Tables->Count());
  window_->resize(960, 600);
  SaveScreenshot(*window_, "TfmDataModel");
  EXPECT_FALSE(Action("miSave").isEnabled()) << "nothing to save yet";

  TMxTable* customer = Table("CUSTOMER");
  const QPoint before(customer->DesignX, customer->DesignY);
  EXPECT_EQ(Box("CUSTOMER").Rect().topLeft(), before) << "the box where the file puts it";
  // the title is grabbed and moved right and down
  Drag(At(Box("CUSTOMER"), {60, 10}), At(Box("CUSTOMER"), {60 + 90, 10 + 40}));
  EXPECT_EQ(QPoint(customer->DesignX, customer->DesignY), before + QPoint(90, 40));
  EXPECT_EQ(window_->windowTitle(), Caption("DEMO*"));
  EXPECT_TRUE(Action("miSave").isEnabled());

  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(window_->windowTitle(), Caption("DEMO")) << "saved: " << messages_.errors.size();
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();

  // the file as the project's own reader and mxconvert's text form read it
  TMxDataModel reread;
  reread.LoadFromFile(model);
  TMxTable* saved = reread.Tables->FindByName("CUSTOMER");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(QPoint(saved->DesignX, saved->DesignY), before + QPoint(90, 40));
  std::string error;
  const std::string text = InstallDir() + "/DEMO.txt";
  ASSERT_TRUE(StartProgram(
      {std::string(SORBELIN_TEST_INSTALL_DIR) + "/mxconvert", "--to-text", model, text}, true,
      error))
      << error;
  std::ifstream file(text);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_NE(content.str().find("DesignX = " + std::to_string(before.x() + 90)), std::string::npos)
      << content.str().substr(0, 2000);

  // opened again in a window of its own
  TfmDataModel other;
  ASSERT_TRUE(other.OpenModel(model));
  TGraphTable* box = other.Graph().TableBoxOf(other.Model()->Tables->FindByName("CUSTOMER"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Rect().topLeft(), before + QPoint(90, 40));
}

// A model written elsewhere, plain or scrambled, opens with its boxes where the file puts
// them and in the display modes it records.
TEST_F(DataModelWindowTest, AModelFilePlainOrScrambledOpensWithItsBoxesAsRecorded) {
  TMxDataModel written;
  struct Placed {
    const char* Name;
    int X, Y, Mode;
  };
  const std::vector<Placed> placed = {
      {"CLIENTS", 300, 40, 0}, {"FACTURES", 60, 260, 1}, {"LIGNES", 520, 380, 2}};
  int id = 0;
  for (const Placed& table : placed) {
    TMxTable* added = written.Tables->Add();
    added->SetId(++id);
    added->SetName(table.Name);
    added->FullName = table.Name;
    added->DesignX = table.X;
    added->DesignY = table.Y;
    added->DesignMode = table.Mode;
    TDmField* field = added->Fields->Add();
    field->SetName("ID");
    field->SetFullName(std::string(table.Name) + " ID");
  }
  written.Users->Clear();
  written.Groups->Clear();
  const std::string scrambled = InstallDir() + "/ELSEWHERE.MDD";
  written.SaveToFile(scrambled);

  // the same model as a plain stream, through mxconvert's text form
  const std::string mxconvert = std::string(SORBELIN_TEST_INSTALL_DIR) + "/mxconvert";
  const std::string text = InstallDir() + "/ELSEWHERE.txt";
  const std::string plain = InstallDir() + "/PLAIN.MDD";
  std::string error;
  ASSERT_TRUE(StartProgram({mxconvert, "--to-text", scrambled, text}, true, error)) << error;
  std::string content = ReadBytes(text);
  size_t header = content.find("stream scrambled");
  ASSERT_NE(header, std::string::npos) << "a model is written scrambled";
  content.replace(header, content.find('\n', header) - header, "stream plain");
  WriteBytes(text, content);
  ASSERT_TRUE(StartProgram({mxconvert, "--to-binary", text, plain}, true, error)) << error;
  ASSERT_NE(ReadBytes(plain), ReadBytes(scrambled));

  for (const std::string& file : {scrambled, plain}) {
    ASSERT_TRUE(window_->OpenModel(file)) << file;
    for (const Placed& table : placed) {
      TGraphTable& box = Box(table.Name);
      EXPECT_EQ(box.Rect().topLeft(), QPoint(table.X, table.Y)) << file << " " << table.Name;
      EXPECT_EQ(box.Mode(), table.Mode) << file << " " << table.Name;
    }
  }
}

TEST_F(DataModelWindowTest, AUserWhoIsNoAdministratorCannotOpenTheModel) {
  ASSERT_TRUE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  TMxDataModel* shown = window_->Model();
  services_->Login = [](const std::string&, std::string& user, std::string& password) {
    user = "demo";
    password = "demo";
    return true;
  };
  EXPECT_FALSE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("Impossible de charger le modèle DEMO.MDD"), std::string::npos)
      << messages_.errors[0];
  EXPECT_NE(messages_.errors[0].find(Translate("Vous n'avez pas de droit d'administrateur.")),
            std::string::npos);
  EXPECT_EQ(window_->Model(), shown) << "the window keeps its model";
  // a missing file likewise, and a file that is no model
  EXPECT_FALSE(window_->OpenModel(InstallDir() + "/NONE.MDD"));
  EXPECT_EQ(window_->Model(), shown);
  WriteBytes(InstallDir() + "/NOTES.MDD", "pas un modèle");
  EXPECT_FALSE(window_->OpenModel(InstallDir() + "/NOTES.MDD"));
  // the favourites hold only what opened as a model
  const TMRU& favourites = Global().History(kRecentDataModels);
  EXPECT_EQ(favourites.IndexOf(InstallDir() + "/DEMO.MDD"), 0);
  EXPECT_EQ(favourites.IndexOf(InstallDir() + "/NONE.MDD"), -1);
  EXPECT_EQ(favourites.IndexOf(InstallDir() + "/NOTES.MDD"), -1);
}

TEST_F(DataModelWindowTest, CancelInTheSaveQuestionKeepsTheModifiedModel) {
  ASSERT_TRUE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  TMxDataModel* shown = window_->Model();
  shown->SetModified(true);
  Answer("mbSaveModel", QMessageBox::Cancel);
  EXPECT_FALSE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  EXPECT_EQ(window_->Model(), shown);
  EXPECT_TRUE(shown->Modified());
  // No abandons the changes
  Answer("mbSaveModel", QMessageBox::No);
  EXPECT_TRUE(window_->CloseModel());
  EXPECT_EQ(window_->Model(), nullptr);
  EXPECT_EQ(window_->windowTitle(), QApplication::applicationDisplayName());
}

// The table pop-up: a table without master can be neither unlinked nor linked; removing
// a table takes its links with it.
TEST_F(DataModelWindowTest, TableCommandsFollowTheSelectedTable) {
  ASSERT_TRUE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  TMxDataModel& model = *window_->Model();
  Graph().SelectTable(&Box("CUSTOMER"));
  window_->UpdateCommands();
  EXPECT_FALSE(Action("pmUnlink").isEnabled()) << "CUSTOMER has no master";
  EXPECT_TRUE(Action("pmRemove").isEnabled());
  Graph().SelectTable(&Box("ORDERS"));
  window_->UpdateCommands();
  EXPECT_TRUE(Action("pmUnlink").isEnabled()) << "ORDERS has a master";

  const int customerId = Table("CUSTOMER")->Id();
  const int tables = model.Tables->Count();
  Graph().SelectTable(&Box("CUSTOMER"));
  Answer("mbRemoveTable", QMessageBox::Yes);
  window_->RemoveSelectedTable();
  EXPECT_EQ(model.Tables->Count(), tables - 1);
  EXPECT_EQ(Table("CUSTOMER"), nullptr);
  for (TMxLink* link : *model.TLinks) {
    EXPECT_NE(link->Master, customerId);
    EXPECT_NE(link->Detail, customerId);
  }
  EXPECT_EQ(Graph().BoxCount(), tables - 1);
  EXPECT_TRUE(model.Modified());
}

// The question before a table goes names the links that go with it, by the display
// names of their master and detail.
TEST_F(DataModelWindowTest, RemovingATableNamesTheLinksThatGoWithIt) {
  ASSERT_TRUE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  TMxDataModel& model = *window_->Model();
  const int links = model.TLinks->Count();
  std::string question;
  WhenModal("mbRemoveTable", [&question](QWidget& window) {
    auto& box = static_cast<QMessageBox&>(window);
    question = box.text().toStdString();
    QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
  });
  Graph().SelectTable(&Box("ORDERS"));
  window_->RemoveSelectedTable();
  EXPECT_EQ(question,
            "Voulez-vous retirer la table Commandes ?\n\n"
            "Ces liens seront supprimés avec elle :\n"
            "Lien Clients -> Commandes\n"
            "Lien Produits -> Commandes");
  // No keeps the table and its links
  EXPECT_NE(Table("ORDERS"), nullptr);
  EXPECT_EQ(model.TLinks->Count(), links);

  // a master names its link too; a table without links is asked about alone
  EXPECT_EQ(RemoveTableQuestion(model, *Table("PRODUCT")),
            "Voulez-vous retirer la table Produits ?\n\n"
            "Ces liens seront supprimés avec elle :\n"
            "Lien Produits -> Commandes");
  model.TLinks->Clear();
  EXPECT_EQ(RemoveTableQuestion(model, *Table("PRODUCT")),
            "Voulez-vous retirer la table Produits ?");
}

TEST_F(DataModelWindowTest, TheTableAnalysisShowsItsReportWhichTheViewerMayClear) {
  ASSERT_TRUE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  std::string title;
  std::vector<std::string> shown;
  size_t earlierCount = 0;
  std::string earlierFirst;
  bool clear = false;
  window_->Dialogs().ViewReport = [&](QWidget&, const std::string& caption, const TStrings& lines,
                                      const std::vector<TStringList>& earlier) {
    title = caption;
    shown.clear();
    for (int i = 0; i < lines.Count(); ++i) shown.push_back(lines[i]);
    earlierCount = earlier.size();
    earlierFirst.clear();
    for (int i = 0; !earlier.empty() && i < earlier.back().Count(); ++i)
      if (!earlier.back()[i].empty()) {
        earlierFirst = earlier.back()[i];
        break;
      }
    return clear;  // true: "Vider"
  };
  window_->UpdateCommands();
  Action("fbVerify").trigger();
  EXPECT_EQ(title, Translate("Compte rendu de l'analyse des tables"));
  ASSERT_GT(shown.size(), 1u);
  EXPECT_EQ(shown[1], Translate("Début analyse des tables."));
  EXPECT_EQ(earlierCount, 0u);
  EXPECT_TRUE(window_->Model()->Modified());
  // the link analysis starts a report of its own; the table analysis' stays reachable
  Action("miAutoLink").trigger();
  EXPECT_EQ(title, Translate("Compte rendu de l'analyse des liens"));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], Translate("Début d'analyse des liens."));
  EXPECT_EQ(earlierCount, 1u);
  EXPECT_EQ(earlierFirst, Translate("Début analyse des tables."));
  // "Vider" empties them all
  clear = true;
  Action("fbVerify").trigger();
  EXPECT_EQ(earlierCount, 2u);
  EXPECT_EQ(window_->Model()->Report.Count(), 0) << "cleared";
  EXPECT_TRUE(window_->Model()->EarlierReports.empty());
}

// The report viewer itself: the lines, saved to a file, and "Vider".
TEST_F(DataModelWindowTest, TheReportViewerSavesAndClears) {
  TStringList lines{"Analyse de la table CUSTOMER", "  3 champs"};
  TfmViewStrings viewer("Rapport", lines);
  EXPECT_EQ(Control<QPlainTextEdit>(viewer, "moLines").toPlainText(),
            "Analyse de la table CUSTOMER\n  3 champs");
  const std::string file = InstallDir() + "/report.txt";
  viewer.SaveTo(file);
  std::ifstream saved(file);
  std::stringstream content;
  content << saved.rdbuf();
  EXPECT_EQ(content.str(), "Analyse de la table CUSTOMER\n  3 champs\n");
  WhenModal("fmViewStrings", [](QWidget& window) {
    QTest::mouseClick(&Control<QPushButton>(window, "btClear"), Qt::LeftButton);
  });
  EXPECT_TRUE(ViewReport("Rapport", lines));
  WhenModal("fmViewStrings", [](QWidget& window) {
    QTest::mouseClick(&Control<QPushButton>(window, "btClose"), Qt::LeftButton);
  });
  EXPECT_FALSE(ViewReport("Rapport", lines));
  // the earlier reports, latest first, in a list above the lines
  std::vector<TStringList> earlier{TStringList{"Analyse 1"}, TStringList{"Analyse 2"}};
  TfmViewStrings several("Rapport", lines, nullptr, earlier);
  auto& reports = Control<QComboBox>(several, "cbReports");
  ASSERT_EQ(reports.count(), 3);
  EXPECT_EQ(reports.itemText(0).toStdString(), Translate("Dernier rapport"));
  reports.setCurrentIndex(1);
  EXPECT_EQ(Control<QPlainTextEdit>(several, "moLines").toPlainText(), "Analyse 2");
  reports.setCurrentIndex(2);
  EXPECT_EQ(Control<QPlainTextEdit>(several, "moLines").toPlainText(), "Analyse 1");
  reports.setCurrentIndex(0);
  EXPECT_EQ(Control<QPlainTextEdit>(several, "moLines").toPlainText(),
            "Analyse de la table CUSTOMER\n  3 champs");
  EXPECT_EQ(viewer.findChild<QComboBox*>("cbReports"), nullptr) << "no list without earlier ones";
}

// ---------------------------------------------------------------- the printout

// A 2 x 2 grid printed twice gives 8 pages, counted 1/8 to 8/8 in the status line, and
// no blank page at the end.
TEST_F(DataModelWindowTest, AGridOfPagesIsPrintedRowByRowWithItsCopies) {
  ASSERT_TRUE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = InstallDir() + "/diagram.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  messages_.statuses.clear();
  EXPECT_EQ(PrintDiagramPages(Graph(), printer, 2, 2, 2, "DEMO.MDD"), 8);
  std::vector<std::string> expected = {"Impression de DEMO.MDD..."};
  for (int page = 1; page <= 8; ++page)
    expected.push_back("Impression de DEMO.MDD..." + std::to_string(page) + "/8 Page(s)");
  expected.push_back("Impression de DEMO.MDD... terminée");
  EXPECT_EQ(messages_.statuses, expected);
  // the PDF's pages, counted by their page objects
  std::string bytes = ReadBytes(pdf);
  int pages = 0;
  for (size_t at = bytes.find("/Type /Page\n"); at != std::string::npos;
       at = bytes.find("/Type /Page\n", at + 1))
    ++pages;
  if (pages == 0)
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
      if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
  EXPECT_EQ(pages, 8);
}

// The preview: the page width fitted to the window, zoomed in and out by quarters, the
// grid chosen from the menu, and the PDF export of the grid.
TEST_F(DataModelWindowTest, ThePreviewZoomsChangesItsGridAndExportsAPdf) {
  ASSERT_TRUE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  TfmPrintPreview preview(Graph(), "DEMO.MDD", window_.get());
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  const int fitted = preview.PageWidth();
  EXPECT_GT(fitted, 0);
  SaveScreenshot(preview, "TfmPrintPreview");
  EXPECT_LE(preview.PageHeight() * preview.PagesDown(),
            Control<QScrollArea>(preview, "sbPreview").viewport()->height());
  preview.ZoomIn();
  EXPECT_EQ(preview.PageWidth(), fitted * 4 / 3);
  preview.ZoomOut();
  EXPECT_EQ(preview.PageWidth(), fitted * 4 / 3 * 3 / 4) << "back but for rounding";
  Control<QAction>(preview, "miGrid3").trigger();
  EXPECT_EQ(preview.PagesAcross(), 3);
  EXPECT_EQ(preview.PagesDown(), 3);
  EXPECT_LT(preview.PageWidth(), fitted) << "three pages share the width";
  SaveScreenshot(preview, "TfmPrintPreview_3x3");
  const std::string pdf = InstallDir() + "/grid.pdf";
  preview.ExportPdf(pdf);
  EXPECT_TRUE(ReadBytes(pdf).starts_with("%PDF")) << "a PDF file";
}

// ---------------------------------------------------------------- a new model

// A model without users and groups is saved only when the administrator says so: No
// writes nothing.
TEST_F(DataModelWindowTest, SavingAModelWithoutUsersAsksFirst) {
  WhenModal("fmSelectTable", [](QWidget& window) {
    QTest::mouseClick(&Control<QPushButton>(window, "btCancel"), Qt::LeftButton);
  });
  ASSERT_TRUE(window_->NewModel());
  window_->Model()->Groups->Clear();
  window_->Model()->Users->Clear();
  saveAs_ = InstallDir() + "/ALONE.mdd";
  Answer("mbUsersIncomplete", QMessageBox::No);
  EXPECT_FALSE(window_->SaveModelAs());
  EXPECT_FALSE(fs::exists(saveAs_));
  Answer("mbUsersIncomplete", QMessageBox::Yes);
  EXPECT_TRUE(window_->SaveModelAs());
  EXPECT_TRUE(fs::exists(saveAs_));
  EXPECT_EQ(window_->windowTitle(), Caption("ALONE"));
}

// A login without password is pointed out before saving: Yes opens the users to give it
// one, Cancel saves nothing, No saves and the report says so.
TEST_F(DataModelWindowTest, SavingWithAUserWithoutPasswordWarnsFirst) {
  WhenModal("fmSelectTable", [](QWidget& window) {
    QTest::mouseClick(&Control<QPushButton>(window, "btCancel"), Qt::LeftButton);
  });
  ASSERT_TRUE(window_->NewModel());
  TMxDataModel& model = *window_->Model();
  TMxUser* guest = model.Users->Add();
  guest->SetName("Invité");
  model.Groups->Items(0)->Users->Add()->SetName("Invité");
  saveAs_ = InstallDir() + "/OPEN.mdd";
  {
    QString text;
    ModalWatch watch("mbNoPassword", [&text](QWidget& box) {
      text = static_cast<QMessageBox&>(box).text();
      ClickMessageButton(box, QMessageBox::Cancel);
    });
    EXPECT_FALSE(window_->SaveModelAs());
    EXPECT_EQ(text.section(QLatin1Char(10), 0, 0).toStdString(),
              "Ces utilisateurs n'ont pas de mot de passe : Admin, Invité")
        << "the administrator first";
  }
  EXPECT_FALSE(fs::exists(saveAs_));
  // Yes: the users' window, where both get a password; the next save asks nothing
  int edited = 0;
  window_->Dialogs().EditUsersAndGroups = [&edited](QWidget&, TMxDataModel& shown) {
    ++edited;
    for (TMxUser* user : *shown.Users) user->SetPassword("secret");
    return true;
  };
  {
    ModalWatch watch("mbNoPassword",
                     [](QWidget& box) { ClickMessageButton(box, QMessageBox::Yes); });
    EXPECT_FALSE(window_->SaveModelAs());
  }
  EXPECT_EQ(edited, 1);
  EXPECT_FALSE(fs::exists(saveAs_));
  {
    ModalWatch none = ModalWatch::NoneExpected();
    EXPECT_TRUE(window_->SaveModelAs());
  }
  EXPECT_TRUE(fs::exists(saveAs_));
  EXPECT_TRUE(model.UsersWithoutPassword().empty());
  // No: saved as it is, and the report keeps it
  model.Users->Add()->SetName("Stagiaire");
  model.Groups->Items(0)->Users->Add()->SetName("Stagiaire");
  model.SetModified(true);
  Answer("mbNoPassword", QMessageBox::No);
  EXPECT_TRUE(window_->SaveModel());
  ASSERT_GT(model.Report.Count(), 0);
  EXPECT_EQ(model.Report[model.Report.Count() - 1],
            "Modèle enregistré avec des utilisateurs sans mot de passe : Stagiaire");
}

TEST_F(DataModelWindowTest, ANewModelWhoseTableSelectionIsCancelledStaysEmptyAndUnmodified) {
  WhenModal("fmSelectTable", [](QWidget& window) {
    QTest::mouseClick(&Control<QPushButton>(window, "btCancel"), Qt::LeftButton);
  });
  Action("fbNew").trigger();
  ASSERT_NE(window_->Model(), nullptr);
  EXPECT_EQ(window_->Model()->Tables->Count(), 0);
  EXPECT_FALSE(window_->Model()->Modified());
  EXPECT_EQ(window_->windowTitle(), Caption(QString::fromStdString(Translate("sans nom"))));
  EXPECT_FALSE(Action("fbTables").isEnabled());
  EXPECT_FALSE(Action("miUnlinkAll").isEnabled());
  EXPECT_TRUE(Action("miSaveAs").isEnabled());
  EXPECT_TRUE(Action("miAddTables").isEnabled());
}

// The structures of the tables chosen are read on a thread of their own. An error shown
// meanwhile (a table the database does not have) finds the diagram as it was: the model's
// additions reach it on its own thread once the reading has ended. Cancel, clicked then,
// keeps the table read before it and reads no more.
TEST_F(DataModelWindowTest, TablesAreReadOnAThreadOfTheirOwnAndCancelKeepsThoseRead) {
  window_->Dialogs().SelectTables = [](QWidget&, TStrings& references, TMxDatabaseItem& database) {
    database.SetName("DEMO");
    database.DriverName = "SQLITE";
    for (const char* table : {":DEMO:CUSTOMER", ":DEMO:NOSUCH", ":DEMO:ORDERS"})
      references.Add(table);
    return true;
  };
  // the error of the missing table, shown while the reading waits for it
  struct TCancelAtError : RecordingHandler {
    void ShowError(const std::string& text) override {
      RecordingHandler::ShowError(text);
      if (OnError) OnError();
    }
    std::function<void()> OnError;
  } messages;
  int tablesAtError = -1, boxesAtError = -1;
  messages.OnError = [&] {
    tablesAtError = window_->Model()->Tables->Count();
    boxesAtError = Graph().BoxCount();
    QPushButton* cancel = window_->StatusLine()->CancelButton();
    ASSERT_TRUE(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
  };
  {
    ModalWatch none = ModalWatch::NoneExpected();  // no link analysis offered
    Action("fbNew").trigger();
  }
  // the engine's error, said once (what follows the Cancel is its consequence)
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_NE(messages.errors[0].find("NOSUCH"), std::string::npos) << messages.errors[0];
  EXPECT_EQ(tablesAtError, 1) << "the customers were read";
  EXPECT_EQ(boxesAtError, 0) << "the diagram had not heard of them yet";
  TMxDataModel& model = *window_->Model();
  ASSERT_EQ(model.Tables->Count(), 1) << "the orders were not read";
  EXPECT_EQ(model.Tables->Items(0)->GetName(), "CUSTOMER");
  EXPECT_EQ(Graph().BoxCount(), 1);
  EXPECT_NE(Graph().TableBoxOf(model.Tables->Items(0)), nullptr);
  EXPECT_EQ(window_->StatusLine()->Text(), "Interrompu.");
  EXPECT_TRUE(model.Modified());
}

// The whole way of a new model: two tables of the demo database chosen, linked by
// dragging from the customers' fields onto the orders, saved after the users question,
// and a query over it run by the query program.
TEST_F(DataModelWindowTest, ANewModelOfTwoLinkedTablesRunsInTheQueryProgram) {
  WhenModal("fmSelectTable", [](QWidget& window) {
    ChooseText(Control<QComboBox>(window, "cbDatabases"), "DEMO");
    auto& tables = Control<QListWidget>(window, "lbTables");
    QList<QListWidgetItem*> customer = tables.findItems("CUSTOMER", Qt::MatchFixedString);
    QList<QListWidgetItem*> orders = tables.findItems("ORDERS", Qt::MatchFixedString);
    ASSERT_EQ(customer.size(), 1);
    ASSERT_EQ(orders.size(), 1);
    ClickLine(tables, tables.row(customer.front()));
    ClickLine(tables, tables.row(orders.front()), Qt::ControlModifier);
    QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
  });
  Answer("mbAutoLink", QMessageBox::No);
  Action("fbNew").trigger();
  TMxDataModel& model = *window_->Model();
  ASSERT_EQ(model.Tables->Count(), 2);
  ASSERT_NE(model.Databases->FindDatabase("DEMO"), nullptr);
  EXPECT_EQ(model.Databases->FindDatabase("DEMO")->DriverName, "SQLITE");
  EXPECT_EQ(Graph().BoxCount(), 2);
  EXPECT_EQ(model.TLinks->Count(), 0);

  // the link editor stands in for the link window: it pairs the customer numbers
  int edited = 0;
  window_->Dialogs().EditLink = [&edited](QWidget&, TGraphLink& control) {
    ++edited;
    TMxLink& link = *control.Link();
    link.LinkType = ltOneToMany;
    TMxFLink* pair = link.FLinks->Add();
    pair->TablesLink->Master = link.Master;
    pair->TablesLink->Detail = link.Detail;
    pair->FieldsLink->MasterName = "CUSTNO";
    pair->FieldsLink->DetailName = "CUSTNO";
    return true;
  };
  // both boxes in mode 1 show their fields: the drag starts on the customers' lines
  TGraphTable& customer = Box("CUSTOMER");
  TGraphTable& orders = Box("ORDERS");
  ASSERT_GT(customer.Lines().size(), 0u);
  QRect target = orders.Rect();
  Drag(At(customer, {100, 30}), Graph().mapFromScene(QPointF(target.center())));
  ASSERT_EQ(edited, 1);
  ASSERT_EQ(model.TLinks->Count(), 1);
  EXPECT_EQ(model.TLinks->Items(0)->Master, Table("CUSTOMER")->Id());
  EXPECT_EQ(model.TLinks->Items(0)->Detail, Table("ORDERS")->Id());
  EXPECT_EQ(Graph().LinkCount(), 1);

  // saved as: a new model has its administrator, without password, which the save
  // points out before writing it as it is
  saveAs_ = InstallDir() + "/VENTES";
  Answer("mbNoPassword", QMessageBox::No);
  ASSERT_TRUE(window_->SaveModel());
  EXPECT_TRUE(fs::exists(InstallDir() + "/VENTES.mdd"));
  EXPECT_EQ(window_->windowTitle(), Caption("VENTES"));

  // a query over the new model: every order's customer name and amount, into a text file
  TMxDataModel saved;
  saved.LoadFromFileAs(InstallDir() + "/VENTES.mdd", "Admin", "");
  TMxQuery query;
  query.SetDataModel(&saved);
  query.SetDomId(saved.MainSet()->Id());
  TMxQueryStep* step = query.AddStep();
  TMxDataModel& copy = *step->DataModel();
  TMxTable* customers = copy.Tables->FindByName("CUSTOMER");
  TMxTable* orderTable = copy.Tables->FindByName("ORDERS");
  ASSERT_NE(customers, nullptr);
  ASSERT_NE(orderTable, nullptr);
  step->AddToStep(nullptr, customers->Fields->FindByName("NAME"));
  step->AddToStep(nullptr, orderTable->Fields->FindByName("AMOUNT"));
  step->Destinations->FindByName("Ascii")->FileName = InstallDir() + "/ventes";
  query.SaveToFile(InstallDir() + "/VENTES.MQR");

  for (const char* name : {"Sorb32", "QD32LIST.so"})
    fs::copy_file(std::string(SORBELIN_TEST_INSTALL_DIR) + "/" + name, InstallDir() + "/" + name,
                  fs::copy_options::overwrite_existing);
  std::string error;
  ASSERT_TRUE(StartProgram(
      {InstallDir() + "/Sorb32", "/EXE", InstallDir() + "/VENTES.MQR", "-USER", "Admin", "-q"},
      true, error))
      << error;
  std::ifstream written(InstallDir() + "/ventes.TXT");
  ASSERT_TRUE(written) << "Sorb32 wrote no file";
  int lines = 0;
  for (std::string line; std::getline(written, line);) ++lines;

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((InstallDir() + "/data/DEMO.DB").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM CUSTOMER C JOIN ORDERS O ON O.CUSTNO = C.CUSTNO",
                         -1, &statement, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const int joined = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  EXPECT_GT(joined, 0);
  EXPECT_EQ(lines, joined + 1) << "the title line and one line per order";
}

// ---------------------------------------------------------------- a whole model

void ClickButton(QWidget& window, const char* name) {
  auto& button = Control<QAbstractButton>(window, name);
  ASSERT_TRUE(button.isEnabled()) << name;
  QTest::mouseClick(&button, Qt::LeftButton);
}

// The item selection dialog answered with the lines of those names.
void WhenChoosing(const QStringList& names) {
  WhenModal("fmSelectItem", [names](QWidget& dialog) {
    for (const QString& name : names)
      ClickLineOf(Control<QListWidget>(dialog, "lbItems"), name, Qt::ControlModifier);
    ClickButton(dialog, "btOk");
  });
}

// A model of the demo's customers and orders built through the administration windows
// only: the tables chosen, the link drawn and given an outer join with its caption in the
// link editor, friendly names in the table properties, two entities, a user with a
// password in a group, a set for that group; saved, then run by Sorb32 /EXE with that
// user's login: the customer without orders is there thanks to the outer join, and a
// wrong password runs nothing.
TEST_F(DataModelWindowTest, AWholeModelBuiltThroughTheWindowsRunsWithItsUsersLogin) {
  window_->Dialogs().EditTableProperties = [](QWidget& parent, TMxDataModel& model,
                                              TMxTable* table) {
    return EditTableProperties(model, table, &parent);
  };
  window_->Dialogs().EditEntities = [](QWidget& parent, TMxDataModel& model, TMxTable* table) {
    return EditEntities(model, table, &parent);
  };
  window_->Dialogs().EditUsersAndGroups = [](QWidget& parent, TMxDataModel& model) {
    return EditUsersAndGroups(model, &parent);
  };
  window_->Dialogs().EditSets = [](QWidget& parent, TMxDataModel& model) {
    return EditSets(model, &parent);
  };
  window_->Dialogs().EditLink = [](QWidget& parent, TGraphLink& link) {
    return EditLink(link, &parent);
  };
  // a customer who never ordered, which only an outer join shows
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((InstallDir() + "/data/DEMO.DB").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO CUSTOMER (CUSTNO, NAME, CITY) VALUES (99999, 'Zed Nobody',"
                         " 'Brest')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto count = [db](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    int value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return value;
  };
  const int outer =
      count("SELECT COUNT(*) FROM CUSTOMER C LEFT JOIN ORDERS O ON O.CUSTNO = C.CUSTNO");
  const int inner = count("SELECT COUNT(*) FROM CUSTOMER C JOIN ORDERS O ON O.CUSTNO = C.CUSTNO");
  sqlite3_close(db);
  ASSERT_EQ(outer, inner + 1);

  // the tables
  WhenModal("fmSelectTable", [](QWidget& window) {
    ChooseText(Control<QComboBox>(window, "cbDatabases"), "DEMO");
    auto& tables = Control<QListWidget>(window, "lbTables");
    ClickLineOf(tables, "CUSTOMER");
    ClickLineOf(tables, "ORDERS", Qt::ControlModifier);
    ClickButton(window, "btOk");
  });
  Answer("mbAutoLink", QMessageBox::No);
  Action("fbNew").trigger();
  TMxDataModel& model = *window_->Model();
  ASSERT_EQ(model.Tables->Count(), 2);

  // the link, drawn from the customers to the orders: nothing to guess (the orders' key is
  // their number), the customer numbers paired by hand; the customers' side becomes an
  // outer join, used by default, with its caption
  WhenModal("fmLink", [](QWidget& window) {
    auto& pairs = Control<QListWidget>(window, "lbLinks");
    EXPECT_EQ(pairs.count(), 0);
    ClickLineOf(Control<QListWidget>(window, "lbMaster"), QStringLiteral("CUSTNO"));
    ClickLineOf(Control<QListWidget>(window, "lbDetail"), QStringLiteral("CUSTNO"));
    ClickButton(window, "btAdd");
    EXPECT_EQ(LinesOf(pairs), QStringList{"CUSTNO -> CUSTNO"});
    EXPECT_EQ(Control<QGroupBox>(window, "gbLink").title(),
              QString::fromStdString(Translate("Lien de un-à-plusieurs")));
    auto& outerBox = Control<QCheckBox>(window, "cbLeftOuter");
    QTest::mouseClick(&outerBox, Qt::LeftButton, {}, QPoint(4, outerBox.height() / 2));
    auto& byDefault = Control<QCheckBox>(window, "cbLeftDefault");
    QTest::mouseClick(&byDefault, Qt::LeftButton, {}, QPoint(4, byDefault.height() / 2));
    Retype(Control<QLineEdit>(window, "edLeftCaption"), QStringLiteral("Clients sans commande"));
    ClickButton(window, "btOk");
  });
  TGraphTable& customerBox = Box("CUSTOMER");
  Drag(At(customerBox, {100, 30}), Graph().mapFromScene(QPointF(Box("ORDERS").Rect().center())));
  ASSERT_EQ(model.TLinks->Count(), 1);
  TMxLink& link = *model.TLinks->Items(0);
  EXPECT_EQ(link.Master, Table("CUSTOMER")->Id());
  EXPECT_TRUE(link.LeftOuter);
  EXPECT_EQ(link.LeftCaption, "Clients sans commande");

  // friendly names of the fields
  WhenModal("fmTableProperties", [](QWidget& window) {
    auto& grid = Control<QTableWidget>(window, "sgFields");
    auto rename = [&](const char* table, const QString& field, const QString& name) {
      ClickLineOf(Control<QListWidget>(window, "lbTables"), table);
      for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.item(row, 0)->text() != field) continue;
        DoubleClickCell(grid, row, 2);
        QLineEdit* editor = nullptr;
        for (QLineEdit* edit : grid.viewport()->findChildren<QLineEdit*>())
          if (edit->isVisible()) editor = edit;
        ASSERT_NE(editor, nullptr) << field.toStdString();
        Retype(*editor, name);
        QTest::keyClick(editor, Qt::Key_Tab);
        return;
      }
      ADD_FAILURE() << "no field " << field.toStdString() << " in " << table;
    };
    rename("CUSTOMER", "NAME", QStringLiteral("Client"));
    rename("CUSTOMER", "CITY", QStringLiteral("Ville"));
    rename("ORDERS", "AMOUNT", QStringLiteral("Montant"));
    ClickButton(window, "btOk");
  });
  Action("fbTables").trigger();
  EXPECT_EQ(Table("CUSTOMER")->Fields->FindByName("NAME")->FullName(), "Client");
  EXPECT_NE(model.MainSet()->Fields->FindByName("Client"), nullptr) << "offered under its new name";
  EXPECT_EQ(model.MainSet()->Fields->FindByName("NAME"), nullptr);

  // two entities with friendly names: each new table came with one entity of all its
  // fields, named after the table
  WhenModal("fmEntities", [](QWidget& window) {
    auto rename = [&](const char* table, const QString& name) {
      ChooseText(Control<QComboBox>(window, "cbTables"), table);
      auto& entities = Control<QListWidget>(window, "lbEntities");
      ASSERT_EQ(entities.count(), 1) << table;
      WhenModal("fmPromptString", [name](QWidget& prompt) {
        Retype(Control<QLineEdit>(prompt, "edValue"), name);
        ClickButton(prompt, "btOk");
      });
      DoubleClickLine(entities, 0);
      EXPECT_EQ(LinesOf(entities), QStringList{name});
    };
    rename("CUSTOMER", QStringLiteral("Clients"));
    rename("ORDERS", QStringLiteral("Commandes"));
    ClickButton(window, "btOk");
  });
  Action("fbEntities").trigger();
  ASSERT_NE(Table("CUSTOMER")->Entities->FindByName("Clients"), nullptr);
  ASSERT_NE(Table("ORDERS")->Entities->FindByName("Commandes"), nullptr);

  // a user with a password, in a new group
  WhenModal("fmUserList", [](QWidget& list) {
    WhenModal("fmUser", [](QWidget& user) {
      TypeText(Control<QLineEdit>(user, "edName"), QStringLiteral("ana"));
      TypeText(Control<QLineEdit>(user, "edPassword"), QStringLiteral("Vente-2026"));
      TypeText(Control<QLineEdit>(user, "edConfirm"), QStringLiteral("Vente-2026"));
      ChooseLine(Control<QComboBox>(user, "cbLevel"), 1);
      ClickButton(user, "btOk");
    });
    ClickButton(list, "sbAddUser");
    WhenModal("fmUserGroup", [](QWidget& group) {
      TypeText(Control<QLineEdit>(group, "edName"), QStringLiteral("Vendeurs"));
      WhenChoosing({QStringLiteral("ana")});
      ClickButton(group, "btAdd");
      ClickButton(group, "btOk");
    });
    ClickButton(list, "sbAddGroup");
    ClickButton(list, "btOk");
  });
  Action("fbRights").trigger();
  ASSERT_NE(model.Users->FindByName("ana"), nullptr);

  // a set for that group with the three fields
  WhenModal("fmSets", [](QWidget& sets) {
    WhenModal("fmSet", [](QWidget& set) {
      TypeText(Control<QLineEdit>(set, "edName"), QStringLiteral("Ventes"));
      WhenChoosing({QStringLiteral("Vendeurs")});
      ClickButton(set, "sbAddGroup");
      ClickButton(set, "btOk");
    });
    ClickButton(sets, "sbAddSet");
    ClickLineOf(Control<QListWidget>(sets, "lbSets"), QStringLiteral("Ventes"));
    WhenChoosing({QStringLiteral("Client"), QStringLiteral("Ville"), QStringLiteral("Montant")});
    ClickButton(sets, "sbAddFields");
    ClickButton(sets, "btOk");
  });
  Action("fbSets").trigger();
  ASSERT_NE(model.Domains->FindByName("Ventes"), nullptr);

  saveAs_ = InstallDir() + "/VENTES";
  Answer("mbNoPassword", QMessageBox::No);  // the new model's administrator has none
  ASSERT_TRUE(window_->SaveModel());

  // ana's query in her set: each customer's name and city with the amounts of the orders
  TMxDataModel saved;
  saved.LoadFromFileAs(InstallDir() + "/VENTES.mdd", "ana", "Vente-2026");
  TMxDomain* sales = saved.Domains->FindByName("Ventes");
  ASSERT_NE(sales, nullptr);
  saved.SetCurrentSet(sales);
  TMxQuery query;
  query.SetDataModel(&saved);
  query.SetDomId(sales->Id());
  TMxQueryStep* step = query.AddStep();
  TMxDataModel& copy = *step->DataModel();
  TMxTable* customers = copy.Tables->FindByName("CUSTOMER");
  TMxTable* orders = copy.Tables->FindByName("ORDERS");
  ASSERT_NE(customers, nullptr);
  ASSERT_NE(orders, nullptr);
  TMxEntity* clients = customers->Entities->FindByName("Clients");
  TMxEntity* amounts = orders->Entities->FindByName("Commandes");
  ASSERT_NE(clients, nullptr);
  ASSERT_NE(amounts, nullptr);
  step->AddToStep(clients, customers->Fields->FindByName("NAME"));
  step->AddToStep(clients, customers->Fields->FindByName("CITY"));
  step->AddToStep(amounts, orders->Fields->FindByName("AMOUNT"));
  step->Destinations->FindByName("Ascii")->FileName = InstallDir() + "/ventes";
  query.SaveToFile(InstallDir() + "/VENTES.MQR");

  for (const char* name : {"Sorb32", "QD32LIST.so"})
    fs::copy_file(std::string(SORBELIN_TEST_INSTALL_DIR) + "/" + name, InstallDir() + "/" + name,
                  fs::copy_options::overwrite_existing);
  auto run = [this](const std::string& password) {
    return Spawn({InstallDir() + "/Sorb32", "/EXE", InstallDir() + "/VENTES.MQR", "-USER", "ana"},
                 {"SORBELIN_PASSWORD=" + password, "SORBELIN_ROOTDIR=" + InstallDir()},
                 InstallDir());
  };
  TRun refused = run("Vente-2025");
  EXPECT_NE(refused.Status, 0) << refused.Err;
  EXPECT_NE(refused.Err.find(Translate("Accès refusé.")), std::string::npos) << refused.Err;
  EXPECT_FALSE(fs::exists(InstallDir() + "/ventes.TXT")) << "nothing ran";

  TRun accepted = run("Vente-2026");
  ASSERT_EQ(accepted.Status, 0) << accepted.Err;
  std::ifstream written(InstallDir() + "/ventes.TXT", std::ios::binary);
  ASSERT_TRUE(written) << "Sorb32 wrote no file";
  int lines = 0;
  bool nobody = false;
  for (std::string line; std::getline(written, line); ++lines)
    nobody = nobody || line.find("Zed Nobody") != std::string::npos;
  EXPECT_EQ(lines, outer + 1) << "the title line and one line per customer's order, or none";
  EXPECT_TRUE(nobody) << "the customer without orders, through the outer join";
}

}  // namespace
}  // namespace sorbelin::testing
