// The table side editors of the administration program on a copy of the demo model, as
// an administrator uses them from the data model window: the link editor on a new and on
// an existing link, the table properties with a duplicate display name refused, and the
// entities window with its field selection and a criterion.
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "admin/DataModelWindow.h"
#include "admin/Diagram.h"
#include "admin/Entities.h"
#include "admin/LinkEditor.h"
#include "admin/ReadableNames.h"
#include "admin/SelectTable.h"
#include "admin/TableProperties.h"
#include "admin/TableTexts.h"
#include "datamodel/MxDm.h"
#include "drivers/MxIntf.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "framework/MxIniFile.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

// ---------------------------------------------------------------- texts

TEST(TableTextsTest, AFieldTypeReadsLetterSizeScaleAndKeyMark) {
  struct Case {
    char Letter;
    int Size, Idx, Decimals;
    const char* Expected;
  };
  for (const Case& c :
       {Case{'A', 20, 1, 0, "A20*"}, Case{'A', 255, 0, 0, "A255"}, Case{'N', 0, 2, 0, "N*"},
        Case{'D', 0, 0, 0, "D"}, Case{'N', 10, 0, 2, "N10,2"}, Case{'N', 0, 1, 4, "N,4*"}}) {
    TDmField field(nullptr);
    field.ShortType = c.Letter;
    field.Size = c.Size;
    field.Idx = c.Idx;
    field.Decimals = c.Decimals;
    EXPECT_EQ(FieldTypeText(field), c.Expected) << c.Letter << c.Size << " " << c.Idx;
  }
}

TEST(TableTextsTest, ACriterionShowsItsFormulaInBrackets) {
  struct Case {
    const char* Name;
    const char* Line;
    const char* Expected;
  };
  for (const Case& c : {Case{"Parisiens", "", "Parisiens"},
                        Case{"Parisiens", "Ville = 'Paris'", "Parisiens (Ville = 'Paris')"},
                        Case{"Anciens ", "", "Anciens"}}) {
    TMxEntityCriteria criterion(nullptr);
    criterion.SetName(c.Name);
    criterion.Criteria->Line = c.Line;
    EXPECT_EQ(CriterionText(criterion), c.Expected) << c.Name << "|" << c.Line;
  }
}

// ---------------------------------------------------------------- the windows

// The same picture of an icon, whatever object holds it.
bool SamePicture(const QIcon& a, const QIcon& b) {
  return a.pixmap(16).toImage() == b.pixmap(16).toImage();
}

void Click(QWidget& window, const char* name) {
  QPushButton& button = Control<QPushButton>(window, name);
  ASSERT_TRUE(button.isEnabled()) << name;
  QTest::mouseClick(&button, Qt::LeftButton);
}

// Names the prompt's value and confirms it.
void AnswerPrompt(const QString& value) {
  WhenModal("fmPromptString", [value](QWidget& prompt) {
    Retype(Control<QLineEdit>(prompt, "edValue"), value);
    QTest::mouseClick(&Control<QPushButton>(prompt, "btOk"), Qt::LeftButton);
  });
}

QStringList Lines(QListWidget& list) {
  QStringList lines;
  for (int row = 0; row < list.count(); ++row) lines << list.item(row)->text();
  return lines;
}

// Selects the lines of these texts, as clicks with Ctrl do.
void SelectLines(QListWidget& list, const QStringList& texts) {
  bool first = true;
  for (const QString& text : texts) {
    QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    ClickLine(list, list.row(found.front()), first ? Qt::NoModifier : Qt::ControlModifier);
    first = false;
  }
}

// The edit open on a cell of the grid (an editor closed before is still there until the
// event loop deletes it, hidden).
QLineEdit* CellEditor(QTableWidget& grid) {
  for (QLineEdit* editor : grid.viewport()->findChildren<QLineEdit*>())
    if (editor->isVisible()) return editor;
  return nullptr;
}

void ChooseField(QListWidget& list, const QString& name) {
  QList<QListWidgetItem*> found = list.findItems(name, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name.toStdString();
  ClickLine(list, list.row(found.front()));
}

class TableEditorsTest : public DemoTest {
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
    // the editors given as the program gives them
    TDataModelDialogs dialogs;
    dialogs.EditTableProperties = [](QWidget& parent, TMxDataModel& model, TMxTable* table) {
      return EditTableProperties(model, table, &parent);
    };
    dialogs.EditEntities = [](QWidget& parent, TMxDataModel& model, TMxTable* table) {
      return EditEntities(model, table, &parent);
    };
    dialogs.EditLink = [](QWidget& parent, TGraphLink& link) { return EditLink(link, &parent); };
    window_ = std::make_unique<TfmDataModel>(std::move(dialogs));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(window_->OpenModel(InstallDir() + "/DEMO.MDD"));
  }
  void TearDown() override {
    window_.reset();
    SetQueryGlobal(nullptr);
    DemoTest::TearDown();
  }

  TMxDataModel& Model() { return *window_->Model(); }
  TMxTable& Table(const char* name) {
    TMxTable* table = Model().Tables->FindByName(name);
    if (!table) throw std::runtime_error(std::string("no table ") + name);
    return *table;
  }
  void SelectBox(const char* name) {
    window_->Graph().SelectTable(window_->Graph().TableBoxOf(&Table(name)));
    window_->UpdateCommands();
  }
  TGraphLink* ControlOf(const TMxLink* link) {
    for (int i = 0; i < window_->Graph().LinkCount(); ++i)
      if (window_->Graph().LinkControl(i)->Link() == link) return window_->Graph().LinkControl(i);
    return nullptr;
  }
  QAction& Action(const char* name) { return Control<QAction>(*window_, name); }

  std::unique_ptr<TfmDataModel> window_;
};

// ---------------------------------------------------------------- link editor

// A new link from the orders to the customers: the customer number is guessed, covering
// the customers' key (one-to-one); a date paired with a text is refused; a second pair
// makes it one-to-many, unlinking it makes it one-to-one again; the outer join of the
// detail side and its caption are stored by OK.
TEST_F(TableEditorsTest, ANewLinkStartsWithTheGuessAndPairsOnlyCompatibleFields) {
  TMxTable& orders = Table("ORDERS");
  TMxTable& customer = Table("CUSTOMER");
  // drawn from the orders' box to the customers'
  auto* link = new TMxLink(Model().TLinks.get());
  link->Master = orders.Id();
  link->Detail = customer.Id();
  Model().TLinks->NotifyAdd(link);  // the diagram makes its control
  TGraphLink* control = ControlOf(link);
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->MasterBox()->Table(), &orders) << "the diagram sees the new link's ends";

  WhenModal("fmLink", [&](QWidget& window) {
    auto& pairs = Control<QListWidget>(window, "lbLinks");
    auto& masterFields = Control<QListWidget>(window, "lbMaster");
    auto& detailFields = Control<QListWidget>(window, "lbDetail");
    auto& middle = Control<QGroupBox>(window, "gbLink");
    EXPECT_EQ(Control<QGroupBox>(window, "gbMaster").title(),
              QString::fromStdString(Translate("Table maitre :") + " ORDERS"));
    EXPECT_EQ(Control<QGroupBox>(window, "gbDetail").title(),
              QString::fromStdString(Translate("Table détail :") + " CUSTOMER"));
    EXPECT_EQ(Lines(pairs), QStringList{"CUSTNO -> CUSTNO"}) << "guessed at once";
    EXPECT_EQ(middle.title(), QString::fromStdString(Translate("Lien de un-à-un")));
    EXPECT_FALSE(Lines(masterFields).contains("CUSTNO")) << "a paired field is not offered";
    EXPECT_EQ(Lines(detailFields), (QStringList{"NAME", "CITY", "SINCE"}));
    EXPECT_EQ(masterFields.item(0)->data(Qt::UserRole).toString(), "N*") << "ORDERNO's type";
    SaveScreenshot(window, "TfmLink");

    // a date with a text: refused with the warning
    ChooseField(masterFields, "ODATE");
    ChooseField(detailFields, "NAME");
    Click(window, "btAdd");
    ASSERT_EQ(messages_.warnings.size(), 1u);
    EXPECT_EQ(messages_.warnings[0], Translate("Les types de champs ne sont pas compatibles."));
    EXPECT_EQ(pairs.count(), 1) << "nothing added";
    // a date with a date, by a double click
    ChooseField(masterFields, "ODATE");
    QList<QListWidgetItem*> since = detailFields.findItems("SINCE", Qt::MatchExactly);
    ASSERT_EQ(since.size(), 1);
    DoubleClickLine(detailFields, detailFields.row(since.front()));
    EXPECT_EQ(Lines(pairs), (QStringList{"CUSTNO -> CUSTNO", "ODATE -> SINCE"}));
    EXPECT_EQ(pairs.currentRow(), 1) << "the new pair is selected";
    EXPECT_EQ(middle.title(), QString::fromStdString(Translate("Lien de un-à-plusieurs")));
    Click(window, "btUnlink");
    EXPECT_EQ(Lines(pairs), QStringList{"CUSTNO -> CUSTNO"});
    EXPECT_EQ(middle.title(), QString::fromStdString(Translate("Lien de un-à-un")));

    // the detail side's outer join: its default box and caption follow its check box
    auto& outer = Control<QCheckBox>(window, "cbRightOuter");
    auto& caption = Control<QLineEdit>(window, "edRightCaption");
    EXPECT_FALSE(caption.isEnabled());
    QTest::mouseClick(&outer, Qt::LeftButton, {}, QPoint(4, outer.height() / 2));
    ASSERT_TRUE(caption.isEnabled());
    EXPECT_FALSE(link->RightOuter) << "written only by OK";
    Retype(caption, QStringLiteral("Sans client"));
    Click(window, "btOk");
  });
  ASSERT_TRUE(EditLink(*control, window_.get()));
  ASSERT_EQ(link->FLinks->Count(), 1);
  EXPECT_EQ(link->FLinks->Items(0)->FieldsLink->MasterName, "CUSTNO");
  EXPECT_EQ(link->FLinks->Items(0)->TablesLink->Master, orders.Id());
  EXPECT_EQ(link->FLinks->Items(0)->TablesLink->Detail, customer.Id());
  EXPECT_EQ(link->LinkType, ltOneToOne);
  EXPECT_TRUE(link->RightOuter);
  EXPECT_EQ(link->RightCaption, "Sans client");
  EXPECT_FALSE(link->LeftOuter);
}

// An existing link of the orders to their master, from the table pop-up: emptied in the
// window, OK is disabled, and Cancel gives the link its pair back.
TEST_F(TableEditorsTest, CancelInTheLinkEditorGivesTheLinkItsPairsBack) {
  SelectBox("ORDERS");
  ASSERT_TRUE(Action("pmLink").isEnabled()) << "the link editor is registered";
  ASSERT_NE(window_->Graph().SelectedLink(), nullptr);
  TMxLink* link = window_->Graph().SelectedLink()->Link();
  ASSERT_EQ(link->FLinks->Count(), 1);
  const QString pair =
      QString::fromStdString(link->FLinks->Items(0)->FieldsLink->MasterName + " -> " +
                             link->FLinks->Items(0)->FieldsLink->DetailName);
  const std::string detailField = link->FLinks->Items(0)->FieldsLink->DetailName;
  WhenModal("fmLink", [&](QWidget& window) {
    auto& pairs = Control<QListWidget>(window, "lbLinks");
    EXPECT_EQ(Lines(pairs), QStringList{pair});
    EXPECT_EQ(Control<QGroupBox>(window, "gbLink").title(),
              QString::fromStdString(Translate("Lien de un-à-plusieurs")))
        << "the orders' key is the order number";
    Click(window, "btClear");
    EXPECT_EQ(pairs.count(), 0);
    EXPECT_EQ(link->FLinks->Count(), 0) << "the link itself is edited";
    EXPECT_FALSE(Control<QPushButton>(window, "btOk").isEnabled());
    EXPECT_FALSE(Control<QPushButton>(window, "btUnlink").isEnabled());
    EXPECT_EQ(Control<QGroupBox>(window, "gbLink").title(),
              QString::fromStdString(Translate("Lien")));
    Click(window, "btCancel");
  });
  Action("pmLink").trigger();
  ASSERT_EQ(link->FLinks->Count(), 1);
  EXPECT_EQ(link->FLinks->Items(0)->FieldsLink->DetailName, detailField);
  EXPECT_EQ(link->LinkType, ltOneToMany);
  EXPECT_FALSE(Model().Modified());
}

// ---------------------------------------------------------------- table properties

// A customer's display name retyped into the products' "Produit" and Tab: both fields
// bold and both tables with the warning picture; OK refuses with the model's message.
// Renamed again, OK writes the names back into the very objects the diagram shows.
TEST_F(TableEditorsTest, ADuplicateDisplayNameIsMarkedAndRefusedThenTheNamesAreWrittenInPlace) {
  TMxTable* customer = &Table("CUSTOMER");
  TDmField* name = customer->Fields->FindByName("NAME");
  TGraphTable* box = window_->Graph().TableBoxOf(customer);
  SelectBox("CUSTOMER");
  ASSERT_TRUE(Action("fbTables").isEnabled());

  WhenModal("fmTableProperties", [&](QWidget& window) {
    auto& grid = Control<QTableWidget>(window, "sgFields");
    auto& tables = Control<QListWidget>(window, "lbTables");
    EXPECT_EQ(tables.currentItem()->text(), "CUSTOMER");
    ASSERT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.item(0, 1)->text(), "N*");
    EXPECT_EQ(grid.item(1, 2)->text(), "Client");
    EXPECT_FALSE(grid.item(1, 0)->flags() & Qt::ItemIsEditable);
    const QIcon warning = window.style()->standardIcon(QStyle::SP_MessageBoxWarning);

    auto retype = [&](int row, const QString& text) {
      DoubleClickCell(grid, row, 2);
      auto* editor = CellEditor(grid);
      ASSERT_NE(editor, nullptr) << "the cell is edited in place";
      Retype(*editor, text);
      QTest::keyClick(editor, Qt::Key_Tab);
      QApplication::processEvents();
    };
    retype(1, QStringLiteral("Produit"));
    EXPECT_TRUE(grid.item(1, 2)->font().bold()) << "the duplicate is marked";
    EXPECT_FALSE(grid.item(2, 2)->font().bold());
    for (int row = 0; row < tables.count(); ++row) {
      const QString table = tables.item(row)->text();
      EXPECT_EQ(SamePicture(tables.item(row)->icon(), warning),
                table == "CUSTOMER" || table == "PRODUCT")
          << table.toStdString();
    }
    SaveScreenshot(window, "TfmTableProperties");
    Click(window, "btOk");
    ASSERT_EQ(messages_.errors.size(), 1u);
    EXPECT_EQ(messages_.errors[0],
              TranslateFormat("Les tables %s et %s possèdent deux champs nommés %s", "CUSTOMER",
                              "PRODUCT", "Produit"));
    EXPECT_TRUE(window.isVisible()) << "the window stays open";
    EXPECT_EQ(name->FullName(), "Client") << "the model is not changed yet";

    retype(1, QStringLiteral("Nom du client"));
    EXPECT_FALSE(grid.item(1, 2)->font().bold());
    Retype(Control<QLineEdit>(window, "edFullName"), QStringLiteral("Nos clients"));
    Click(window, "btOk");
  });
  Action("fbTables").trigger();
  EXPECT_TRUE(messages_.errors.size() == 1u);
  EXPECT_EQ(&Table("CUSTOMER"), customer) << "the same table object";
  EXPECT_EQ(customer->Fields->FindByName("NAME"), name) << "the same field object";
  EXPECT_EQ(name->FullName(), "Nom du client");
  EXPECT_EQ(customer->FullName, "Nos clients");
  EXPECT_EQ(window_->Graph().TableBoxOf(customer), box) << "the box keeps its table";
  EXPECT_EQ(box->Table(), customer);
  EXPECT_TRUE(Model().Modified());
  // the analysts' set names its fields by display name: it follows the rename, and the
  // checks before saving find every field it names
  for (TMxDomain* set : *Model().Domains) {
    std::vector<std::string> offered;
    for (TMxItem* entry : *set->Fields) offered.push_back(entry->GetName());
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Client"), 0) << set->GetName();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Nom du client"), 1) << set->GetName();
  }
  EXPECT_NO_THROW(Model().CheckSetFields());
}

// "Noms lisibles" proposes words for every field, the entity in front where two fields
// would read alike; the administrator edits one proposal, asks for entity names in their
// table's mixed case, and OK writes the names into the table properties, then the model.
TEST_F(TableEditorsTest, ReadableNamesAreProposedEditedAndWritten) {
  TMxTable* orderLine =
      AddTestTable(Model(), 50, "OrderLine", "DEMO", {{"OrderId"}, {"UnitPrice"}, {"city"}});
  AddTestEntity(*orderLine, 1, "Orderline", {"OrderId"});  // as the analysis names it
  TMxTable* supplier = AddTestTable(Model(), 51, "supplier", "DEMO", {{"supplier_id"}, {"city"}});
  AddTestEntity(*supplier, 1, "Supplier", {"city"});
  const std::string customerCity = Table("CUSTOMER").Fields->FindByName("CITY")->FullName();
  ASSERT_NE(customerCity, "CITY") << "a name the administrator gave";
  SelectBox("OrderLine");
  WhenModal("fmTableProperties", [&](QWidget& window) {
    WhenModal("fmReadableNames", [&](QWidget& names) {
      auto& grid = Control<QTableWidget>(names, "sgNames");
      auto rowOf = [&grid](const QString& table, const QString& field) {
        for (int row = 0; row < grid.rowCount(); ++row)
          if (grid.item(row, 0)->text() == table && grid.item(row, 1)->text() == field) return row;
        return -1;
      };
      struct Case {
        const char *table, *field, *proposed;
      } cases[] = {
          {"OrderLine", "OrderId", "Order id"},       {"OrderLine", "UnitPrice", "Unit price"},
          {"OrderLine", "city", "Orderline city"},  // another field reads "City"
          {"supplier", "supplier_id", "Supplier id"}, {"supplier", "city", "Supplier city"},
      };
      for (const Case& c : cases) {
        const int row = rowOf(c.table, c.field);
        ASSERT_GE(row, 0) << c.table << "." << c.field;
        EXPECT_EQ(grid.item(row, 3)->text().toStdString(), c.proposed) << c.table << "." << c.field;
        EXPECT_EQ(grid.item(row, 2)->text().toStdString(), c.field) << "the current name";
        EXPECT_FALSE(grid.item(row, 1)->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(grid.item(row, 3)->checkState(), Qt::Checked) << "the analysis' name";
      }
      // the customers' city has the name the administrator gave: proposed, not ticked
      const int city = rowOf("CUSTOMER", "CITY");
      ASSERT_GE(city, 0);
      EXPECT_EQ(grid.item(city, 3)->checkState(), Qt::Unchecked);
      const int price = rowOf("OrderLine", "UnitPrice");
      DoubleClickCell(grid, price, 3);
      auto* editor = CellEditor(grid);
      ASSERT_NE(editor, nullptr) << "the proposal is edited in place";
      Retype(*editor, QStringLiteral("Prix de la ligne"));
      Control<QCheckBox>(names, "cbMixedCase").setChecked(true);
      SaveScreenshot(names, "TfmReadableNames");
      Click(names, "btOk");
    });
    Click(window, "btReadableNames");
    auto& fields = Control<QTableWidget>(window, "sgFields");
    ASSERT_EQ(fields.rowCount(), 3) << "OrderLine is shown";
    EXPECT_EQ(fields.item(0, 2)->text(), "Order id");
    EXPECT_EQ(fields.item(1, 2)->text(), "Prix de la ligne");
    Click(window, "btOk");
  });
  Action("fbTables").trigger();
  EXPECT_TRUE(messages_.errors.empty()) << (messages_.errors.empty() ? "" : messages_.errors[0]);
  EXPECT_EQ(orderLine->Fields->FindByName("UnitPrice")->FullName(), "Prix de la ligne");
  EXPECT_EQ(orderLine->Fields->FindByName("city")->FullName(), "Orderline city");
  EXPECT_EQ(supplier->Fields->FindByName("supplier_id")->FullName(), "Supplier id");
  EXPECT_EQ(orderLine->Entities->Items(0)->GetName(), "OrderLine") << "the table's case";
  EXPECT_EQ(supplier->Entities->Items(0)->GetName(), "Supplier");
  EXPECT_EQ(Table("CUSTOMER").Fields->FindByName("CITY")->FullName(), customerCity);
  EXPECT_NO_THROW(Model().Tables->CheckAllFullNames());
}

// Ctrl+Down and Ctrl+Up go through the tables (and stop at the ends), the table's edits
// change the copy; Escape in the middle of an edit cancels it all.
TEST_F(TableEditorsTest, CtrlArrowsWalkTheTablesAndEscapeLeavesTheModelAsItWas) {
  const std::string before = Table("PRODUCT").Fields->Items(1)->FullName();
  WhenModal("fmTableProperties", [&](QWidget& window) {
    auto& dialog = static_cast<TfmTableProperties&>(window);
    auto& grid = Control<QTableWidget>(window, "sgFields");
    auto& name = Control<QLineEdit>(window, "edName");
    EXPECT_EQ(name.text(), "CUSTOMER") << "the first table when none is given";
    QTest::keyClick(&grid, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(name.text(), "CUSTOMER") << "the first stays";
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(name.text(), "PRODUCT");
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(name.text(), "ORDERS") << "the last stays";
    QTest::keyClick(&grid, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(name.text(), "PRODUCT");
    Retype(Control<QLineEdit>(window, "edAlias"), QStringLiteral("AUTRE"));
    EXPECT_EQ(dialog.Copy().Items(1)->Database, "AUTRE") << "each keystroke changes the copy";
    DoubleClickCell(grid, 1, 2);
    auto* editor = CellEditor(grid);
    ASSERT_NE(editor, nullptr);
    Retype(*editor, QStringLiteral("Article"));
    QTest::keyClick(editor, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditTableProperties(Model(), nullptr, window_.get()));
  EXPECT_EQ(Table("PRODUCT").Database, "DEMO");
  EXPECT_EQ(Table("PRODUCT").Fields->Items(1)->FullName(), before);

  // a model without tables: no window at all
  TMxDataModel empty;
  ModalWatch none = ModalWatch::NoneExpected();
  EXPECT_FALSE(EditTableProperties(empty, nullptr, window_.get()));
}

// ---------------------------------------------------------------- entities

// From the data model window: the customers' entity gives up three fields; a new entity
// named through the prompt gets them, three at once arriving in reverse order, and is
// offered none of the fields the first keeps; a criterion is added and the criteria
// editor opens on it at once. OK replaces the model's entities.
TEST_F(TableEditorsTest, ANewEntityTakesTheFieldsNoOtherEntityHoldsAndACriterion) {
  SelectBox("CUSTOMER");
  ASSERT_TRUE(Action("fbEntities").isEnabled());
  QStringList offered;
  WhenModal("fmEntities", [&](QWidget& window) {
    auto& entities = Control<QListWidget>(window, "lbEntities");
    auto& fields = Control<QListWidget>(window, "lbFields");
    EXPECT_EQ(Control<QComboBox>(window, "cbTables").currentText(), "CUSTOMER");
    EXPECT_EQ(Lines(entities), QStringList{"Clients"});
    EXPECT_EQ(Lines(fields), (QStringList{"N° client", "Client", "Ville", "Client depuis"}));
    EXPECT_FALSE(Control<QPushButton>(window, "btCriteria").isEnabled()) << "no criterion";
    SaveScreenshot(window, "TfmEntities");

    // the customers' entity keeps only its number
    WhenModal("fmSelectEntityFields", [](QWidget& selection) {
      auto& mine = Control<QListWidget>(selection, "lbEntity");
      EXPECT_EQ(Control<QListWidget>(selection, "lbAvailable").count(), 0) << "all are taken";
      EXPECT_FALSE(Control<QPushButton>(selection, "btIn").isEnabled());
      SelectLines(mine, {"Client", "Ville", "Client depuis"});
      Click(selection, "btOut");
      EXPECT_EQ(Lines(mine), QStringList{"N° client"});
      EXPECT_EQ(mine.currentRow(), 0) << "the list shrank: its last entry";
      Click(selection, "btOk");
    });
    Click(window, "btFields");
    EXPECT_EQ(Lines(fields), QStringList{"N° client"});

    // a new entity: the prompt, then its field selection at once
    AnswerPrompt(QStringLiteral("Adresses"));
    WhenModal("fmSelectEntityFields", [&](QWidget& selection) {
      EXPECT_EQ(selection.windowTitle(),
                QString::fromStdString(
                    TranslateFormat("Choisissez les champs de l'entité : %s", "Adresses")));
      auto& available = Control<QListWidget>(selection, "lbAvailable");
      offered = Lines(available);
      SaveScreenshot(selection, "TfmSelectEntityFields");
      SelectLines(available, {"Client", "Client depuis", "Ville"});
      Click(selection, "btIn");
      EXPECT_EQ(Lines(Control<QListWidget>(selection, "lbEntity")),
                (QStringList{"Ville", "Client depuis", "Client"}));
      EXPECT_EQ(available.count(), 0);
      EXPECT_FALSE(Control<QPushButton>(selection, "btAllIn").isEnabled());
      Click(selection, "btOk");
    });
    Click(window, "btAddEntity");
    EXPECT_EQ(Lines(entities), (QStringList{"Clients", "Adresses"}));
    EXPECT_EQ(entities.currentRow(), 1) << "the new entity is selected";
    EXPECT_EQ(Lines(fields), (QStringList{"Ville", "Client depuis", "Client"}));

    // a criterion: the prompt, then the criteria editor at once
    AnswerPrompt(QStringLiteral("Parisiens"));
    WhenModal("fmFormula", [](QWidget& editor) {
      QTest::mouseClick(&Control<QPushButton>(editor, "btCancel"), Qt::LeftButton);
    });
    Click(window, "btAddCriterion");
    auto& criteria = Control<QListWidget>(window, "lbCriterias");
    EXPECT_EQ(Lines(criteria), QStringList{"Parisiens"});
    EXPECT_TRUE(Control<QPushButton>(window, "btCriteria").isEnabled());
    // renamed by a double click
    AnswerPrompt(QStringLiteral("Clients parisiens"));
    DoubleClickLine(criteria, 0);
    EXPECT_EQ(Lines(criteria), QStringList{"Clients parisiens"});
    Click(window, "btOk");
  });
  Action("fbEntities").trigger();
  EXPECT_EQ(offered, (QStringList{"Client", "Client depuis", "Ville"}))
      << "sorted, without the field the other entity keeps";

  TMxEntityList& entities = *Table("CUSTOMER").Entities;
  ASSERT_EQ(entities.Count(), 2);
  EXPECT_EQ(entities.Items(0)->WFields->Count(), 1);
  TMxEntity& added = *entities.Items(1);
  EXPECT_EQ(added.GetName(), "Adresses");
  EXPECT_EQ(added.Id(), 2) << "the list's next Id";
  ASSERT_EQ(added.WFields->Count(), 3);
  EXPECT_EQ(added.WFields->Items(0)->GetName(), "CITY");
  EXPECT_EQ(added.WFields->Items(2)->GetName(), "NAME");
  EXPECT_EQ(added.WFields->Items(0)->Id(), Table("CUSTOMER").Id());
  ASSERT_EQ(added.Criterias->Count(), 1);
  EXPECT_EQ(added.Criterias->Items(0)->GetName(), "Clients parisiens");
  EXPECT_EQ(added.Criterias->Items(0)->Id(), 1);
  EXPECT_EQ(Table("ORDERS").Entities->Count(), 1) << "the other tables keep theirs";
  EXPECT_TRUE(Model().Modified());
}

// An entity renamed, then removed after the question (No keeps it), then Cancel: the
// model keeps it as it was.
TEST_F(TableEditorsTest, AnEntityRemovedInTheWindowStaysInTheModelOnCancel) {
  WhenModal("fmEntities", [&](QWidget& window) {
    ChooseText(Control<QComboBox>(window, "cbTables"), "ORDERS");
    auto& entities = Control<QListWidget>(window, "lbEntities");
    EXPECT_EQ(Lines(entities), QStringList{"Commandes"});
    // renamed by a double click, through the same prompt showing the name
    WhenModal("fmPromptString", [](QWidget& prompt) {
      auto& value = Control<QLineEdit>(prompt, "edValue");
      EXPECT_EQ(value.text(), "Commandes");
      EXPECT_EQ(prompt.windowTitle(), QString::fromStdString(Translate("Entité")));
      Retype(value, QStringLiteral("Ventes"));
      QTest::mouseClick(&Control<QPushButton>(prompt, "btOk"), Qt::LeftButton);
    });
    DoubleClickLine(entities, 0);
    EXPECT_EQ(Lines(entities), QStringList{"Ventes"});
    WhenModal("mbRemoveEntity", [](QWidget& box) { ClickMessageButton(box, QMessageBox::No); });
    Click(window, "btRemoveEntity");
    EXPECT_EQ(entities.count(), 1);
    WhenModal("mbRemoveEntity", [](QWidget& box) {
      EXPECT_EQ(static_cast<QMessageBox&>(box).text(),
                QString::fromStdString(
                    TranslateFormat("Voulez-vous supprimer l'entité %s  ?", "Ventes")));
      ClickMessageButton(box, QMessageBox::Yes);
    });
    Click(window, "btRemoveEntity");
    EXPECT_EQ(entities.count(), 0);
    EXPECT_EQ(Control<QListWidget>(window, "lbFields").count(), 0);
    EXPECT_FALSE(Control<QPushButton>(window, "btFields").isEnabled());
    Click(window, "btCancel");
  });
  EXPECT_FALSE(EditEntities(Model(), nullptr, window_.get()));
  ASSERT_EQ(Table("ORDERS").Entities->Count(), 1);
  EXPECT_EQ(Table("ORDERS").Entities->Items(0)->GetName(), "Commandes");
  EXPECT_EQ(Table("ORDERS").Entities->Items(0)->WFields->Count(), 6);
}

// ---------------------------------------------------------------- declared keys

// A database that declares its foreign keys (a detail of two masters, a master of two
// details on the same key, a staff table referring to itself), chosen whole in the table
// selection of a new model: the link analysis proposes exactly the declared links, says
// so in its report with the self-reference refused, keeps the amounts' scale, and the
// new boxes cover one another nowhere. The selection's "noms lisibles" option proposes
// readable display names before the links.
TEST_F(TableEditorsTest, DeclaredForeignKeysBecomeTheLinksOfANewModel) {
  const std::string file = InstallDir() + "/data/SHOP.DB";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, R"(
      CREATE TABLE Customer (CustomerId INTEGER PRIMARY KEY, Name TEXT);
      CREATE TABLE Supplier (SupplierId INTEGER PRIMARY KEY, City TEXT);
      CREATE TABLE Product (ProductId INTEGER PRIMARY KEY,
                            SupplierId INTEGER REFERENCES Supplier (SupplierId),
                            Price NUMERIC(10,2));
      CREATE TABLE OrderLine (OrderId INTEGER, LineNo INTEGER,
                              CustomerId INTEGER REFERENCES Customer (CustomerId),
                              ProductId INTEGER REFERENCES Product (ProductId),
                              Amount NUMERIC(10,2), PRIMARY KEY (OrderId, LineNo));
      CREATE TABLE Stock (ProductId INTEGER REFERENCES Product (ProductId), Quantity INTEGER);
      CREATE TABLE Staff (StaffId INTEGER PRIMARY KEY,
                          ManagerId INTEGER REFERENCES Staff (StaffId), Name TEXT);)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  WriteBytes(InstallDir() + "/ALIASES.INI", ReadBytes(InstallDir() + "/ALIASES.INI") +
                                                "\n[SHOP]\nType=SQLITE\nPath=data/SHOP.DB\n");
  window_->Dialogs().SelectTables = [](QWidget& parent, TStrings& references,
                                       TMxDatabaseItem& database) {
    return SelectTables(references, database, &parent);
  };
  window_->Dialogs().ProposeReadableNames = [](QWidget& parent, TMxDataModel& model) {
    return ProposeReadableNames(model, &parent);
  };
  WhenModal("fmSelectTable", [&](QWidget& window) {
    ChooseText(Control<QComboBox>(window, "cbDatabases"), "SHOP");
    Control<QCheckBox>(window, "cbReadableNames").setChecked(true);
    auto& tables = Control<QListWidget>(window, "lbTables");
    ASSERT_EQ(tables.count(), 6);
    ClickLine(tables, 0);
    for (int row = 1; row < tables.count(); ++row) ClickLine(tables, row, Qt::ControlModifier);
    Click(window, "btOk");
  });
  WhenModal("fmReadableNames", [](QWidget& window) { Click(window, "btOk"); });
  WhenModal("mbAutoLink", [](QWidget& box) { ClickMessageButton(box, QMessageBox::Yes); });
  Action("fbNew").trigger();
  TMxDataModel& model = Model();
  ASSERT_EQ(model.Tables->Count(), 6) << (messages_.errors.empty() ? "" : messages_.errors.back());
  struct Named {
    const char *table, *field, *name;
  } named[] = {{"OrderLine", "LineNo", "Line no"},
               {"Staff", "ManagerId", "Manager id"},
               {"Customer", "Name", "Customer name"},
               {"Staff", "Name", "Staff name"}};
  for (const Named& n : named)
    EXPECT_EQ(Table(n.table).Fields->FindByName(n.field)->FullName(), n.name) << n.field;
  EXPECT_TRUE(Global().IniFile().ReadBool(kOptionsSection, "ReadableNames", false))
      << "the option is remembered";

  std::set<std::string> links;
  for (const TMxLink* link : *model.TLinks) {
    std::string text = model.Tables->FindById(link->Master)->GetName() + " -> " +
                       model.Tables->FindById(link->Detail)->GetName();
    for (const TMxFLink* pair : *link->FLinks)
      text += " " + pair->FieldsLink->MasterName + "=" + pair->FieldsLink->DetailName;
    links.insert(text);
  }
  EXPECT_EQ(links, (std::set<std::string>{"Customer -> OrderLine CustomerId=CustomerId",
                                          "Product -> OrderLine ProductId=ProductId",
                                          "Product -> Stock ProductId=ProductId",
                                          "Supplier -> Product SupplierId=SupplierId"}));
  const std::string report = model.Report.Text();
  EXPECT_NE(report.find(Translate("-SUCCES (clé étrangère déclarée)")), std::string::npos)
      << report;
  EXPECT_NE(report.find(TranslateFormat("-Echec: La table %s se désigne elle-même : un lien "
                                        "d'une table à elle-même n'est pas possible",
                                        "Staff")),
            std::string::npos)
      << report;
  EXPECT_EQ(Table("Product").Fields->FindByName("Price")->Decimals, 2);
  EXPECT_EQ(Table("OrderLine").Fields->FindByName("Amount")->Decimals, 2);
  std::vector<QRect> boxes;
  for (int i = 0; i < window_->Graph().BoxCount(); ++i)
    boxes.push_back(window_->Graph().Box(i)->Rect());
  ASSERT_EQ(boxes.size(), 6u);
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(boxes[i].intersects(boxes[j])) << "boxes " << i << " and " << j;
  window_->Graph().Arrange();
  SaveScreenshot(*window_, "TfmDataModel_DeclaredKeys");
}

// ---------------------------------------------------------------- table files

// The file page of the table selection: a directory typed as a file dialog takes it, the
// dBASE type shows only the customers' file (its extension in lower case), and the file
// chosen becomes a table of a new model, read by the engine from the file; the database
// entry is the directory as written.
TEST_F(TableEditorsTest, ATableFileOfADirectoryIsAddedToANewModel) {
  const std::string directory = InstallDir() + "/Tables Locales";
  std::filesystem::create_directories(directory);
  {
    TStringList sql;
    sql.SetText("SELECT CUSTNO, NAME, CITY FROM CUSTOMER");
    std::vector<uint8_t> buffer = StringsToBuffer(sql);
    TDatasetHolder customers(
        EnsureDriver(), EnsureDriver().OpenQuery(buffer.data(), buffer.size(), "DEMO", {}, {}, {}));
    ASSERT_TRUE(customers) << (messages_.errors.empty() ? "" : messages_.errors.back());
    customers->DumpTable(directory + "/CLIENTS.DBF");
  }
  std::filesystem::rename(directory + "/CLIENTS.DBF", directory + "/Clients.dbf");
  WriteBytes(directory + "/LISEZMOI", "pas une table");
  window_->Dialogs().SelectTables = [](QWidget& parent, TStrings& references,
                                       TMxDatabaseItem& database) {
    return SelectTables(references, database, &parent);
  };

  WhenModal("fmSelectTable", [&](QWidget& window) {
    auto& page = Control<QPushButton>(window, "btPage");
    auto& ok = Control<QPushButton>(window, "btOk");
    EXPECT_EQ(page.text(), QString::fromStdString(Translate("Standard...")));
    EXPECT_FALSE(ok.isEnabled()) << "no database chosen";
    QTest::mouseClick(&page, Qt::LeftButton);
    EXPECT_EQ(page.text(), QString::fromStdString(Translate("Bases...")));
    EXPECT_TRUE(ok.isEnabled());
    auto& fileName = Control<QLineEdit>(window, "edFileName");
    Retype(fileName, QString::fromStdString(directory));
    QTest::keyClick(&fileName, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible()) << "a directory is opened, not chosen";
    EXPECT_EQ(Control<QLabel>(window, "laDirectory").text(), QString::fromStdString(directory));
    auto& files = Control<QListWidget>(window, "lbFiles");
    EXPECT_EQ(Lines(files), (QStringList{"Clients.dbf", "LISEZMOI"})) << "all files first";
    ChooseLine(Control<QComboBox>(window, "cbFileTypes"), 1);
    EXPECT_EQ(Lines(files), QStringList{"Clients.dbf"}) << "dBASE tables";
    SaveScreenshot(window, "TfmSelectTable_Files");
    ClickLine(files, 0);
    EXPECT_EQ(fileName.text(), "Clients.dbf");
    QTest::mouseClick(&ok, Qt::LeftButton);
  });
  WhenModal("mbAutoLink", [](QWidget& box) { ClickMessageButton(box, QMessageBox::No); });
  Action("fbNew").trigger();
  TMxDataModel& model = Model();
  ASSERT_EQ(model.Tables->Count(), 1) << (messages_.errors.empty() ? "" : messages_.errors.back());
  TMxTable& table = *model.Tables->Items(0);
  EXPECT_EQ(table.GetName(), "Clients.dbf");
  EXPECT_EQ(table.Database, directory + "/");
  ASSERT_EQ(table.Fields->Count(), 3) << "the engine read the file's columns";
  EXPECT_EQ(table.Fields->Items(1)->GetName(), "NAME");
  TMxDatabaseItem* database = model.Databases->FindDatabase(directory);
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->GetName(), directory) << "the case of the path is kept";
}

}  // namespace
}  // namespace sorbelin::testing
