// The step editor and its coordinator as a user meets them on the demo installation: a new
// query on the demo model whose first step is built by dragging fields from the entity
// tree onto the grid, checking and unchecking, choosing a total from the totals menu, a
// filter through the formula editor's door, a sort order through the sort dialog, swapping
// headers and deleting a field with the Delete key; its statement must be the one the demo
// query's first step has. Then the totals menu's rules, deletions, widths, collapsing,
// refused drops, the entity criteria menu, the tabs and a loaded query.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/MxDataModel.h"
#include "datamodel/MxEntities.h"
#include "datamodel/MxGlob.h"
#include "designer/EntityOutline.h"
#include "designer/MxGrid.h"
#include "designer/QueryEditor.h"
#include "designer/StepEditor.h"
#include "designer/StepTotals.h"
#include "designer/dialogs/SortFields.h"
#include "designer/report/ReportDesigner.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxReport.h"
#include "tests/designer/FakeDatasets.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

// Where a test sends the drags of the tree and of the headers, and what came of them.
struct TDropPlace {
  QWidget* Target = nullptr;
  std::optional<QPoint> At;
  Qt::DropAction Result = Qt::IgnoreAction;
  int Drags = 0;
};

class TDraggingOutline : public TEntityOutline {
 public:
  TDropPlace Place;

 protected:
  Qt::DropAction ExecuteDrag(QDrag& drag, Qt::DropActions actions) override {
    ++Place.Drags;
    Place.Result = Place.Target ? DeliverDrop(*drag.mimeData(), actions, *Place.Target, Place.At)
                                : Qt::IgnoreAction;
    return Place.Result;
  }
};

class TDraggingStepEditor : public TMxStepEditor {
 public:
  TDropPlace Place;

 protected:
  Qt::DropAction ExecuteDrag(QDrag& drag) override {
    ++Place.Drags;
    // header drags move, as the editor's own drag does
    Place.Result = Place.Target
                       ? DeliverDrop(*drag.mimeData(), Qt::MoveAction, *Place.Target, Place.At)
                       : Qt::IgnoreAction;
    return Place.Result;
  }
};

// A press on `from` and a few moves of the mouse with the button down: a drag starts.
void PressAndMove(QWidget& from, QPoint start) {
  QTest::mousePress(&from, Qt::LeftButton, Qt::NoModifier, start);
  for (int step = 1; step <= 4; ++step) {
    const QPoint point = start + QPoint(step * 10, step * 3);
    QMouseEvent move(QEvent::MouseMove, point, from.mapToGlobal(point), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&from, &move);
  }
  QTest::mouseRelease(&from, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 12));
}

// The step's statement as one text.
std::string SqlOf(const TMxQueryStep& step) { return step.SQL.Text(); }

std::vector<std::string> FieldNames(const TMxStepEditor& editor) {
  std::vector<std::string> names;
  for (int e = 0; e < editor.EntityCount(); ++e)
    for (int f = 0; f < editor.Entity(e).FieldCount(); ++f)
      names.push_back(editor.Entity(e).Field(f).Field()->FullName());
  return names;
}

std::vector<std::string> EntityNames(const TMxStepEditor& editor) {
  std::vector<std::string> names;
  for (int e = 0; e < editor.EntityCount(); ++e) names.push_back(editor.Entity(e).Caption());
  return names;
}

class StepEditorTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    if (HasFatalFailure()) return;
    LoadQueryReferenceTables();

    window_ = std::make_unique<QWidget>();
    window_->setObjectName("fmStepEditorTest");
    auto* layout = new QHBoxLayout(window_.get());
    auto* left = new QVBoxLayout;
    steps_ = new QListWidget;
    steps_->setObjectName("lbSteps");
    outline_ = new TDraggingOutline;
    outline_->setObjectName("olEntities");
    left->addWidget(steps_, 1);
    left->addWidget(outline_, 3);
    layout->addLayout(left, 1);
    editor_ = new TDraggingStepEditor;
    layout->addWidget(editor_, 3);
    window_->resize(1000, 420);
    coordinator_.SetStepEditor(editor_);
    coordinator_.SetEntityOutline(outline_);
    coordinator_.SetStepsListBox(steps_);
    QObject::connect(&coordinator_, &TMxQueryEditor::Changed, [this] { ++changes_; });
    QObject::connect(&coordinator_, &TMxQueryEditor::SQLChanged, [this] { ++sqlChanges_; });
  }

  void TearDown() override {
    coordinator_.SetQuery(nullptr);
    window_.reset();
    newQuery_.reset();
    model_.reset();
    DestroyQueryGlobal();
    DemoTest::TearDown();
  }

  // A new query on the demo model as the designer starts one: the first set the user may
  // use, one step; then what other windows give it in the demo (its view prefix, the
  // parameter "Ville", the first step's name and view).
  TMxQuery& NewDemoQuery() {
    model_ = std::make_unique<TMxDataModel>();
    model_->LoadFromFileAs(InstallDir() + "/DEMO.MDD", "demo", "demo");
    newQuery_ = std::make_unique<TMxQuery>();
    TMxQuery& query = *newQuery_;
    query.SetDataModel(model_.get());
    query.SetDomId(model_->AccessibleSets().Items(0)->Id());
    query.ViewPrefix = "VENTES";
    TMxParam* city = query.Params->Add();
    city->SetId(1);
    city->SetName("Ville");
    city->ParamType = ptString;
    TMxQueryStep* step = query.AddStep();
    step->SetName("Ventes par client");
    step->Destinations->GenerateView = true;
    query.SetModified(false);
    return query;
  }

  void Show() {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  TMxStepEditor& Editor() { return *window_->findChild<TMxStepEditor*>("edStep"); }
  TMxGrid& Grid() { return *Editor().findChild<TMxGrid*>("grdData"); }
  TMxQueryStep& ShownStep() { return *coordinator_.Step(); }

  // The tree's node of an entity, or of a field of it.
  QModelIndex Node(const std::string& entity, const std::string& field = {}) {
    const QAbstractItemModel& tree = *outline_->model();
    for (int row = 0; row < tree.rowCount(); ++row) {
      QModelIndex root = tree.index(row, 0);
      if (root.data().toString().toStdString() != entity) continue;
      if (field.empty()) return root;
      for (int child = 0; child < tree.rowCount(root); ++child)
        if (tree.index(child, 0, root).data().toString().toStdString() == field)
          return tree.index(child, 0, root);
    }
    ADD_FAILURE() << "no node " << entity << "/" << field;
    return {};
  }

  // Drags a node of the tree onto `target` (the grid when none) as a user does.
  Qt::DropAction DragFromTree(const QModelIndex& node, QWidget* target = nullptr,
                              std::optional<QPoint> at = std::nullopt) {
    outline_->expand(node.parent().isValid() ? node.parent() : node);
    outline_->scrollTo(node);
    outline_->Place.Target = target ? target : Grid().viewport();
    outline_->Place.At = at;
    outline_->Place.Result = Qt::IgnoreAction;
    PressAndMove(*outline_->viewport(), outline_->visualRect(node).center());
    return outline_->Place.Result;
  }

  // Drags the header `from` onto the header `to`.
  Qt::DropAction DragHeader(QWidget& from, QWidget& to) {
    auto& editor = static_cast<TDraggingStepEditor&>(Editor());
    editor.Place.Target = &to;
    editor.Place.Result = Qt::IgnoreAction;
    PressAndMove(from, QPoint(from.width() / 2, 4));
    return editor.Place.Result;
  }

  TVFieldPanel& Panel(const std::string& fullName) {
    TVField* field = Editor().FindField(fullName);
    if (!field) throw std::runtime_error("no header " + fullName);
    return field->Panel();
  }

  // Right-clicks the field's total symbol: the totals menu opens.
  QMenu& OpenTotals(const std::string& fullName) {
    TVFieldPanel& panel = Panel(fullName);
    QTest::mousePress(&panel, Qt::RightButton, Qt::NoModifier,
                      panel.TotalLabel().geometry().center());
    return Editor().TotalsMenu();
  }
  void Choose(QMenu& menu, const char* name) {
    QAction* action = menu.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    ASSERT_TRUE(menu.isVisible());
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(action).center());
  }

  std::unique_ptr<TMxDataModel> model_;
  std::unique_ptr<TMxQuery> newQuery_;
  std::unique_ptr<QWidget> window_;
  QListWidget* steps_ = nullptr;
  TDraggingOutline* outline_ = nullptr;
  TDraggingStepEditor* editor_ = nullptr;
  TMxQueryEditor coordinator_;
  int changes_ = 0;
  int sqlChanges_ = 0;
};

TEST_F(StepEditorTest, BuildsTheDemoQuerysFirstStepAsAUserDoes) {
  // what the demo query's first step says, as the demo tool wrote it
  TMxQuery& demo = LoadDemoQuery();
  demo.GenerateSQL(true);
  const std::string expected = SqlOf(*demo.Steps().Items(0));
  ASSERT_NE(expected.find("sum("), std::string::npos) << expected;

  TMxQuery& query = NewDemoQuery();
  coordinator_.SetQuery(&query);
  Show();
  ASSERT_EQ(coordinator_.Step(), query.Steps().Items(0));
  ASSERT_EQ(steps_->count(), 1);
  EXPECT_EQ(steps_->item(0)->text(), "Ventes par client");
  EXPECT_EQ(outline_->Entities(), &ShownStep().DataModel()->CurrentEntities());
  EXPECT_EQ(Editor().EntityCount(), 0);
  EXPECT_TRUE(Editor().HorizontalBar().isHidden());
  EXPECT_TRUE(SqlOf(ShownStep()).empty());

  // the amount first, then the whole customer entity
  const int sqlBefore = sqlChanges_;
  EXPECT_EQ(DragFromTree(Node("Commandes", "Montant")), Qt::CopyAction);
  EXPECT_EQ(sqlChanges_, sqlBefore + 1);  // one statement per drop
  EXPECT_TRUE(query.Modified());
  EXPECT_EQ(DragFromTree(Node("Clients")), Qt::CopyAction);
  EXPECT_EQ(EntityNames(Editor()), (std::vector<std::string>{"Commandes", "Clients"}));
  EXPECT_EQ(FieldNames(Editor()),
            (std::vector<std::string>{"Montant", "Ville", "Client", "Client depuis"}));
  EXPECT_EQ(Grid().ColumnCount(), 4);
  EXPECT_NE(SqlOf(ShownStep()).find("\"SINCE\""), std::string::npos);
  SaveScreenshot(*window_, "step_editor_dropped");

  // the date is not wanted: its header is clicked and the Delete key pressed in the grid
  QTest::mouseClick(&Panel("Client depuis"), Qt::LeftButton, Qt::NoModifier, QPoint(60, 4));
  EXPECT_EQ(Editor().SelectedField(), Editor().FindField("Client depuis"));
  QTest::keyClick(&Grid(), Qt::Key_Delete);
  EXPECT_EQ(FieldNames(Editor()), (std::vector<std::string>{"Montant", "Ville", "Client"}));
  EXPECT_EQ(Editor().SelectedField(), Editor().FindField("Client"));  // the one before it
  EXPECT_EQ(SqlOf(ShownStep()).find("\"SINCE\""), std::string::npos);

  // the customer before the city, the customers before the orders
  EXPECT_EQ(DragHeader(Panel("Client"), Panel("Ville")), Qt::MoveAction);
  TVEntity& orders = Editor().Entity(0);
  TVEntity& customers = Editor().Entity(1);
  EXPECT_EQ(DragHeader(customers.Panel(), orders.Panel()), Qt::MoveAction);
  EXPECT_EQ(EntityNames(Editor()), (std::vector<std::string>{"Clients", "Commandes"}));
  EXPECT_EQ(FieldNames(Editor()), (std::vector<std::string>{"Client", "Ville", "Montant"}));
  EXPECT_EQ(ShownStep().Entities->Items(0)->Name(), "Clients");
  std::vector<std::string> columns;
  for (TMxQueryField* field : ShownStep().AllFields()) columns.push_back(field->FullName());
  EXPECT_EQ(columns, (std::vector<std::string>{"Client", "Ville", "Montant"}));
  // the headers stand where the grid's columns are
  EXPECT_EQ(Panel("Client").x(), Editor().IndicatorWidth());
  EXPECT_EQ(Panel("Ville").x(), Editor().IndicatorWidth() + 100);

  // unchecked, the city leaves the statement; checked again, it is back
  QCheckBox& city = Panel("Ville").CheckBox();
  QTest::mouseClick(&city, Qt::LeftButton, Qt::NoModifier, city.rect().center());
  EXPECT_FALSE(Editor().FindField("Ville")->Field()->Checked());
  EXPECT_EQ(SqlOf(ShownStep()).find("\"CITY\""), std::string::npos);
  EXPECT_EQ(Panel("Ville").toolTip().toStdString(), "Ville (Inutilisé)");
  QTest::mouseClick(&city, Qt::LeftButton, Qt::NoModifier, city.rect().center());
  EXPECT_TRUE(Editor().FindField("Ville")->Field()->Checked());
  EXPECT_NE(SqlOf(ShownStep()).find("\"CITY\""), std::string::npos);

  // the sum of the amounts, from the totals menu
  QMenu& totals = OpenTotals("Montant");
  EXPECT_TRUE(totals.findChild<QAction*>("miTotal0")->isChecked());
  Choose(totals, "miTotal3");
  EXPECT_EQ(Editor().FindField("Montant")->Field()->Total(), "sum");
  EXPECT_EQ(Panel("Montant").TotalLabel().text(), QString::fromUtf8("\u2211"));
  EXPECT_TRUE(Panel("Montant").TotalLabel().isEnabled());
  EXPECT_NE(SqlOf(ShownStep()).find("sum("), std::string::npos);

  // the city's filter, through the formula editor's door (the test stands in for it)
  int filterCalls = 0;
  TMxStepEditor& editor = Editor();
  QObject standIn;  // the connection ends with the test, before the editor
  QObject::connect(&editor, &TMxStepEditor::FormulaEditAsked, &standIn, [&] {
    ++filterCalls;
    TMxQueryField& field = *editor.SelectedField()->Field();
    field.FormulaList->Add()->Operator = foEqual;
    TMxFormula* value = field.FormulaList->Add();
    value->Operator = foVar;
    value->VarId = 1;
    value->LongTypeId = 'A';
    UpdateFormulaLine(*field.FormulaList, ftFilter,
                      {query.Params.get(), editor.Step()->DataModel()});
  });
  QTest::mouseClick(&Panel("Ville").FilterButton(), Qt::LeftButton);
  EXPECT_EQ(filterCalls, 1);
  EXPECT_EQ(Editor().SelectedField(), Editor().FindField("Ville"));
  EXPECT_TRUE(Panel("Ville").FilterLabel().isEnabled());
  EXPECT_NE(Panel("Ville").FilterLabel().text().trimmed(), QString());
  EXPECT_NE(SqlOf(ShownStep()).find("[Ville]"), std::string::npos);
  EXPECT_EQ(Panel("Ville").toolTip().left(12), "sélectionner");

  // the amounts in decreasing order, through the sort dialog
  WhenModal("fmSortFields", [](QWidget& dialog) {
    ClickLine(*dialog.findChild<QListWidget*>("lbFields"), 1);  // Montant
    QTest::mouseClick(dialog.findChild<QPushButton*>("btInclude"), Qt::LeftButton);
    ClickLine(*dialog.findChild<QListWidget*>("lbOrder"), 0);
    QTest::mouseClick(dialog.findChild<QPushButton*>("btChangeSort"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("btOk"), Qt::LeftButton);
  });
  ASSERT_TRUE(EditStepSort(ShownStep(), window_.get()));
  EXPECT_EQ(Panel("Montant").SortLabel().text(), QString::fromUtf8("1\u25BC"));
  EXPECT_TRUE(Panel("Client").SortLabel().text().isEmpty());

  EXPECT_EQ(SqlOf(ShownStep()), expected);
  SaveScreenshot(*window_, "step_editor_demo_step");
}

// A field the step has already is not added a second time by a drop: the second copy's
// empty total replaced the first's sum, and the statement lost its sum and GROUP BY (one
// row per order instead of one per product). The status line says what was left out. A
// rename to another column's name, or to spaces, is refused.
TEST_F(StepEditorTest, DroppingAFieldTheStepHasKeepsItsTotal) {
  TMxQuery& query = NewDemoQuery();
  coordinator_.SetQuery(&query);
  Show();
  EXPECT_EQ(DragFromTree(Node("Produits", "Produit")), Qt::CopyAction);
  EXPECT_EQ(DragFromTree(Node("Commandes", "Quantité")), Qt::CopyAction);
  Choose(OpenTotals("Quantité"), "miTotal3");
  ASSERT_NE(SqlOf(ShownStep()).find("sum("), std::string::npos);

  EXPECT_EQ(DragFromTree(Node("Commandes", "Quantité")), Qt::CopyAction);
  EXPECT_EQ(messages_.statuses.back(), "Le champ Quantité est déjà dans l'étape.");
  const int fieldsBefore = static_cast<int>(FieldNames(Editor()).size());
  EXPECT_EQ(DragFromTree(Node("Tous les champs")), Qt::CopyAction);
  const std::vector<std::string> names = FieldNames(Editor());
  EXPECT_EQ(std::count(names.begin(), names.end(), "Quantité"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Produit"), 1);
  EXPECT_EQ(messages_.statuses.back(),
            std::to_string(names.size() - static_cast<size_t>(fieldsBefore)) +
                " champs ajoutés ; 2 déjà dans l'étape n'ont pas été ajoutés une seconde fois.");
  EXPECT_EQ(Editor().FindField("Quantité")->Field()->Total(), "sum");
  EXPECT_EQ(Panel("Quantité").TotalLabel().text(), QString::fromUtf8("\u2211"));
  const std::string sql = SqlOf(ShownStep());
  EXPECT_NE(sql.find("sum("), std::string::npos) << sql;
  EXPECT_NE(sql.find("GROUP BY"), std::string::npos) << sql;

  // renamed as another column, or as spaces: refused, the name stays
  std::string wanted;
  QObject standIn;  // the connection ends with the test, before the editor
  QObject::connect(&Editor(), &TMxStepEditor::FieldRenameAsked, &standIn,
                   [this, &wanted](TVField& field) { Editor().SetFieldName(field, wanted); });
  for (const char* name : {"produit", "   "}) {
    wanted = name;
    QTest::mouseDClick(&Panel("Quantité"), Qt::LeftButton, Qt::NoModifier,
                       Panel("Quantité").NameLabel().geometry().center());
    EXPECT_NE(Editor().FindField("Quantité"), nullptr) << name;
  }
  EXPECT_EQ(messages_.warnings,
            (std::vector<std::string>{"La colonne Produit de l'étape porte déjà ce nom.",
                                      "Le nom d'une colonne ne peut pas être vide."}));
}

TEST_F(StepEditorTest, TotalsMenuOffersWhatEachFieldTakes) {
  TMxQuery& query = NewDemoQuery();
  coordinator_.SetQuery(&query);
  Show();
  DragFromTree(Node("Clients"));
  DragFromTree(Node("Commandes", "Montant"));
  ASSERT_EQ(FieldNames(Editor()),
            (std::vector<std::string>{"Ville", "Client", "Client depuis", "Montant"}));

  // entries in order: (Tout), Nombre, Moyenne, Somme, Minimum, Maximum
  struct TCase {
    std::string Field;
    std::vector<bool> Enabled;
  } cases[] = {
      {"Client", {true, true, false, false, true, true}},         // a text
      {"Client depuis", {true, true, false, false, true, true}},  // a date
      {"Montant", {true, true, true, true, true, true}},          // a number
  };
  for (const TCase& test : cases) {
    QMenu& menu = OpenTotals(test.Field);
    std::vector<bool> enabled;
    for (QAction* action : menu.actions()) enabled.push_back(action->isEnabled());
    EXPECT_EQ(enabled, test.Enabled) << test.Field;
    EXPECT_EQ(Editor().SelectedField(), Editor().FindField(test.Field));
    menu.close();
  }

  // a calculated field: only "(Tout)", unless the dialect sums expressions
  TMxQueryField& amount = *Editor().FindField("Montant")->Field();
  amount.Calculated = true;
  TSQLSyntaxProperties syntax = ShownStep().Syntax();
  syntax.SQLCapabilities.Exclude(scCalculatedSum);
  for (int i = 0; i < kTotalEntryCount; ++i)
    EXPECT_EQ(TotalEntryEnabled(amount, syntax, i), i == 0) << i;
  syntax.SQLCapabilities.Include(scCalculatedSum);
  for (int i = 0; i < kTotalEntryCount; ++i) EXPECT_TRUE(TotalEntryEnabled(amount, syntax, i));
  amount.Calculated = false;

  // the captions mark their letter where the caption has it (case counts: "(Tout)" has no
  // "A", "Nombre" no "U")
  std::vector<std::string> captions;
  for (int i = 0; i < kTotalEntryCount; ++i) captions.push_back(TotalMenuCaption(i));
  EXPECT_EQ(captions, (std::vector<std::string>{"(Tout)", "Nombre", "&Moyenne", "&Somme",
                                                "Mi&nimum", "Ma&ximum"}));

  // "count", as a loaded query may hold it, shows as no total; choosing "(Tout)" clears
  amount.SetTotal("count");
  EXPECT_EQ(TotalIndex(amount), 0);
  EXPECT_FALSE(Panel("Montant").TotalLabel().isEnabled());
  EXPECT_EQ(Panel("Montant").TotalLabel().text(), QString::fromUtf8("\u03A4"));
  QMenu& menu = OpenTotals("Montant");
  EXPECT_TRUE(menu.findChild<QAction*>("miTotal0")->isChecked());
  Choose(menu, "miTotal5");
  EXPECT_EQ(amount.Total(), "max");
  Choose(OpenTotals("Montant"), "miTotal0");
  EXPECT_EQ(amount.Total(), "");
  EXPECT_EQ(SqlOf(ShownStep()).find("max("), std::string::npos);
}

TEST_F(StepEditorTest, DeletingTheLastFieldOfAnEntityRemovesItsColumn) {
  TMxQuery& query = NewDemoQuery();
  coordinator_.SetQuery(&query);
  Show();
  DragFromTree(Node("Commandes", "Montant"));
  DragFromTree(Node("Clients", "Client"));
  DragFromTree(Node("Clients", "Ville"));
  ASSERT_EQ(EntityNames(Editor()), (std::vector<std::string>{"Commandes", "Clients"}));
  query.SetModified(false);

  // an entity selected: the Delete key frees nothing
  QTest::mouseClick(&Editor().Entity(0).Panel(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 4));
  EXPECT_EQ(Editor().SelectedEntity(), &Editor().Entity(0));
  QTest::keyClick(&Grid(), Qt::Key_Delete);
  EXPECT_EQ(FieldNames(Editor()), (std::vector<std::string>{"Montant", "Client", "Ville"}));
  EXPECT_FALSE(query.Modified());

  // the only field of the orders: the entity goes, the first field of the first entity
  // left becomes current
  QTest::mouseClick(&Panel("Montant"), Qt::LeftButton, Qt::NoModifier, QPoint(60, 4));
  QTest::keyClick(&Grid(), Qt::Key_Delete);
  EXPECT_EQ(EntityNames(Editor()), (std::vector<std::string>{"Clients"}));
  EXPECT_EQ(ShownStep().Entities->Count(), 1);
  EXPECT_EQ(Editor().SelectedField(), Editor().FindField("Client"));
  EXPECT_EQ(Grid().ColumnCount(), 2);
  EXPECT_TRUE(query.Modified());
  EXPECT_EQ(SqlOf(ShownStep()).find("ORDERS"), std::string::npos);

  // the first field: none before it, the first field of the first entity again
  QTest::keyClick(&Grid(), Qt::Key_Delete);
  EXPECT_EQ(FieldNames(Editor()), (std::vector<std::string>{"Ville"}));
  EXPECT_EQ(Editor().SelectedField(), Editor().FindField("Ville"));
  QTest::keyClick(&Grid(), Qt::Key_Delete);
  EXPECT_EQ(Editor().EntityCount(), 0);
  EXPECT_EQ(Editor().CurrentItem(), nullptr);
  EXPECT_TRUE(SqlOf(ShownStep()).empty());
  EXPECT_EQ(Grid().ColumnCount(), 0);
}

// Customers and products of the demo have no common master (the orders are their common
// detail): a step of both combines every customer with every product. The editor says so
// above its tabs as soon as the statement is built, and no more once the orders join them.
TEST_F(StepEditorTest, WarnsOfEntitiesThatNoLinkJoins) {
  TMxQuery& query = NewDemoQuery();
  coordinator_.SetQuery(&query);
  Show();
  auto* label = Editor().findChild<QLabel*>("laLinkWarning");
  ASSERT_NE(label, nullptr);
  const std::string warning =
      "Les entités Clients et Produits ne sont liées par aucun lien : chaque ligne de l'une "
      "est combinée avec chaque ligne de l'autre.";
  DragFromTree(Node("Clients", "Client"));
  EXPECT_FALSE(label->isVisible());
  DragFromTree(Node("Produits", "Produit"));
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text().toStdString(), warning);
  EXPECT_EQ(ShownStep().Answer(), nullptr);  // before any run
  SaveScreenshot(*window_, "step_editor_link_warning");

  // the orders join them
  DragFromTree(Node("Commandes", "Montant"));
  EXPECT_FALSE(label->isVisible());
  EXPECT_NE(SqlOf(ShownStep()).find("ORDERS"), std::string::npos);
  QTest::mouseClick(&Panel("Montant"), Qt::LeftButton, Qt::NoModifier, QPoint(60, 4));
  QTest::keyClick(&Grid(), Qt::Key_Delete);
  EXPECT_TRUE(label->isVisible());

  // the warning is the shown step's
  query.AddStep();
  ClickLine(*steps_, 1);
  EXPECT_FALSE(label->isVisible());
  ClickLine(*steps_, 0);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text().toStdString(), warning);
}

TEST_F(StepEditorTest, WidthsCollapsingAndRefusedDrops) {
  TMxQuery& query = NewDemoQuery();
  coordinator_.SetQuery(&query);
  Show();
  DragFromTree(Node("Clients"));
  DragFromTree(Node("Commandes", "Montant"));
  TVField& city = *Editor().FindField("Ville");

  // widths: 100 without one, at least 30, the grid's column as wide as its header
  EXPECT_EQ(city.Width(), 100);
  struct {
    int Asked, Stored;
  } widths[] = {{150, 150}, {29, 30}, {5, 30}, {30, 30}};
  for (const auto& width : widths) {
    city.SetWidth(width.Asked);
    EXPECT_EQ(city.Field()->DesignWidth, width.Stored) << width.Asked;
  }
  // the user drags the city's right edge 40 pixels to the right
  city.SetWidth(100);
  Editor().Refresh(srWidths);
  TStepSplitter& edge = city.Splitter();
  const int edgeLeft = edge.x();
  QTest::mousePress(&edge, Qt::LeftButton, Qt::NoModifier, QPoint(1, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(41, 5), edge.mapToGlobal(QPointF(41, 5)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&edge, &move);
  QTest::mouseRelease(&edge, Qt::LeftButton, Qt::NoModifier, QPoint(41, 5));
  EXPECT_EQ(city.Field()->DesignWidth, 140);
  EXPECT_EQ(Editor().SelectedField(), &city);  // grabbing the edge selected its field
  EXPECT_EQ(edge.x(), edgeLeft + 40);
  EXPECT_EQ(Grid().columnWidth(0), 140);
  EXPECT_EQ(Panel("Client").x(), city.Panel().x() + 140);
  EXPECT_TRUE(query.Modified());

  // the indicator's edge dragged 20 pixels to the right: every column starts 20 later
  int selections = 0;
  QObject counter;  // the connection ends with the test, before the editor
  QObject::connect(&Editor(), &TMxStepEditor::FieldSelected, &counter,
                   [&selections] { ++selections; });
  QWidget& indicator = *Editor().findChild<QWidget*>("spIndicator");
  const int firstLeft = Editor().Entity(0).Panel().x();
  QTest::mousePress(&indicator, Qt::LeftButton, Qt::NoModifier, QPoint(1, 5));
  QMouseEvent drag(QEvent::MouseMove, QPointF(21, 5), indicator.mapToGlobal(QPointF(21, 5)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&indicator, &drag);
  QTest::mouseRelease(&indicator, Qt::LeftButton, Qt::NoModifier, QPoint(21, 5));
  EXPECT_EQ(Editor().IndicatorWidth(), 36 + 20);
  EXPECT_EQ(Grid().IndicatorWidth(), 56);
  EXPECT_EQ(Editor().Entity(0).Panel().x(), firstLeft + 20);
  EXPECT_EQ(selections, 0);  // the indicator is no field
  QTest::mousePress(&Panel("Client"), Qt::LeftButton, Qt::NoModifier, QPoint(60, 4));
  EXPECT_EQ(selections, 1);
  QTest::mousePress(&Panel("Client"), Qt::LeftButton, Qt::NoModifier, QPoint(60, 4));
  EXPECT_EQ(selections, 1);  // already current
  QWidget& strip = *Editor().findChild<QWidget*>("pnHeader");
  QTest::mousePress(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(strip.width() - 5, 10));
  EXPECT_EQ(Editor().CurrentItem(), nullptr);
  EXPECT_EQ(selections, 2);

  // collapsed, the customers are one column as wide as their caption
  TVEntity& customers = Editor().Entity(0);
  QTest::mouseClick(&customers.Panel().ExpandButton(), Qt::LeftButton);
  EXPECT_FALSE(customers.Expanded());
  EXPECT_EQ(customers.Panel().ExpandButton().text(), "+");
  EXPECT_EQ(Grid().ColumnCount(), 2);
  EXPECT_EQ(Grid().Column(0), static_cast<TMxGridColumn*>(&customers));
  EXPECT_LT(customers.ColumnsWidth(), 100);
  EXPECT_EQ(Grid().columnWidth(0), customers.ColumnsWidth());
  EXPECT_FALSE(city.Panel().isVisible());
  SaveScreenshot(*window_, "step_editor_collapsed");
  QTest::mouseClick(&customers.Panel().ExpandButton(), Qt::LeftButton);
  EXPECT_EQ(Grid().ColumnCount(), 4);
  EXPECT_TRUE(city.Panel().isVisible());

  // a field dropped on a field of another entity, an entity on a field: refused
  EXPECT_EQ(DragHeader(Panel("Client"), Panel("Montant")), Qt::IgnoreAction);
  EXPECT_EQ(DragHeader(customers.Panel(), Panel("Montant")), Qt::IgnoreAction);
  EXPECT_EQ(DragHeader(Panel("Client"), Panel("Client")), Qt::IgnoreAction);
  EXPECT_EQ(FieldNames(Editor()),
            (std::vector<std::string>{"Ville", "Client", "Client depuis", "Montant"}));
  // a node of the tree on a header: refused; on the free part of the header strip: taken
  EXPECT_EQ(DragFromTree(Node("Produits", "Produit"), &Panel("Client")), Qt::IgnoreAction);
  EXPECT_EQ(DragFromTree(Node("Produits", "Produit"), &strip, QPoint(strip.width() - 5, 10)),
            Qt::CopyAction);
  EXPECT_EQ(EntityNames(Editor()).back(), "Produits");

  // wider than the editor: the scroll bar moves the headers and the grid together
  for (const char* name : {"Ville", "Client", "Client depuis", "Montant", "Produit"})
    Editor().FindField(name)->SetWidth(300);
  Editor().Refresh(srWidths);
  QScrollBar& bar = Editor().HorizontalBar();
  ASSERT_FALSE(bar.isHidden());
  const int before = Panel("Montant").x();
  bar.setValue(120);
  EXPECT_EQ(Panel("Montant").x(), before - 120);
  EXPECT_EQ(Grid().x(), -120);
  EXPECT_EQ(Editor().findChild<QWidget*>("spIndicator")->x(),
            Editor().IndicatorWidth() - 120 - Editor().SplitterWidth());
}

TEST_F(StepEditorTest, EntityCriteriaMenuChoosesTheCriteriaOfTheEntity) {
  // the customers have two criteria in the step's set
  TMxQuery& query = NewDemoQuery();
  TMxEntity* clients = nullptr;
  for (TMxEntity* entity : query.Steps().Items(0)->DataModel()->CurrentEntities())
    if (entity->Name() == "Clients") clients = entity;
  ASSERT_NE(clients, nullptr);
  TMxEntityCriteria* parisians = clients->Criterias->Add();
  parisians->SetName("Parisiens");
  TMxFormula* field = parisians->Criteria->Add();
  field->Operator = foField;
  field->FieldTblId = 1;
  field->FieldName = "CITY";
  field->FieldFullName = "Ville";
  parisians->Criteria->Add()->Operator = foEqual;
  TMxFormula* paris = parisians->Criteria->Add();
  paris->Operator = foConst;
  paris->FieldName = "Paris";
  paris->LongTypeId = 'A';
  clients->Criterias->Add()->SetName("Anciens");

  coordinator_.SetQuery(&query);
  Show();
  DragFromTree(Node("Clients", "Client"));
  TVEntity& entity = Editor().Entity(0);
  QTest::mousePress(&entity.Panel(), Qt::RightButton, Qt::NoModifier, QPoint(40, 4));
  QMenu* menu = Editor().CriteriaMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> entries;
  for (QAction* action : menu->actions()) entries.push_back(action->text().toStdString());
  EXPECT_EQ(entries, (std::vector<std::string>{"", "Parisiens", "Anciens"}));
  EXPECT_EQ(Editor().SelectedEntity(), &entity);
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                    menu->actionGeometry(menu->actions().at(1)).center());
  EXPECT_EQ(entity.Entity()->Criteria(), parisians);
  EXPECT_EQ(entity.Panel().CaptionLabel().text().toStdString(), "Clients       Parisiens");
  EXPECT_NE(SqlOf(ShownStep()).find("'Paris'"), std::string::npos) << SqlOf(ShownStep());

  // the empty entry takes the criteria away
  QTest::mousePress(&entity.Panel(), Qt::RightButton, Qt::NoModifier, QPoint(40, 4));
  menu = Editor().CriteriaMenu();
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                    menu->actionGeometry(menu->actions().at(0)).center());
  EXPECT_EQ(entity.Entity()->Criteria(), nullptr);
  EXPECT_EQ(entity.Panel().CaptionLabel().text(), "Clients");
  EXPECT_EQ(SqlOf(ShownStep()).find("'Paris'"), std::string::npos);

  // an entity without criteria opens no menu
  DragFromTree(Node("Commandes", "Montant"));
  QTest::mousePress(&Editor().Entity(1).Panel(), Qt::RightButton, Qt::NoModifier, QPoint(40, 4));
  EXPECT_EQ(Editor().CriteriaMenu(), menu);
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(StepEditorTest, ShowsALoadedQueryStepByStep) {
  TMxQuery& demo = LoadDemoQuery();
  demo.SetModified(false);
  coordinator_.SetQuery(&demo);
  Show();
  ASSERT_EQ(steps_->count(), 2);
  EXPECT_EQ(steps_->item(1)->text(), "Meilleurs clients");
  EXPECT_EQ(steps_->currentRow(), 0);
  EXPECT_EQ(FieldNames(Editor()), (std::vector<std::string>{"Client", "Ville", "Montant"}));
  EXPECT_EQ(Panel("Montant").TotalLabel().text(), QString::fromUtf8("\u2211"));
  EXPECT_EQ(Panel("Montant").SortLabel().text(), QString::fromUtf8("1\u25BC"));
  // the demo tool writes no display line for its filter: the line its items make shows
  ASSERT_TRUE(demo.Steps().Items(0)->AllFields().Items(1)->FormulaList->Line.empty());
  EXPECT_EQ(Panel("Ville").FilterLabel().text().toStdString(), "    = [Ville] ");
  EXPECT_TRUE(Panel("Ville").FilterLabel().isEnabled());
  EXPECT_FALSE(demo.Modified());  // showing is not editing
  SaveScreenshot(*window_, "step_editor_demo_query");

  // a click on the second line shows the second step and its entities in the tree
  ClickLine(*steps_, 1);
  EXPECT_EQ(coordinator_.Step(), demo.Steps().Items(1));
  EXPECT_EQ(FieldNames(Editor()), (std::vector<std::string>{"Client", "Montant"}));
  EXPECT_EQ(outline_->Entities(), &demo.Steps().Items(1)->DataModel()->CurrentEntities());

  // a renamed step renames its line; a new step gets its line; a removed one loses it
  QObject::connect(&Editor(), &TMxStepEditor::FieldRenameAsked, &Editor(),
                   [this](TVField& field) { Editor().SetFieldName(field, "Meilleur client"); });
  QTest::mouseDClick(&Panel("Client"), Qt::LeftButton, Qt::NoModifier,
                     Panel("Client").NameLabel().geometry().center());
  EXPECT_NE(Editor().FindField("Meilleur client"), nullptr);
  EXPECT_TRUE(demo.Modified());
  demo.Steps().Items(1)->SetName("Les meilleurs");
  EXPECT_EQ(steps_->item(1)->text(), "Les meilleurs");
  TMxQueryStep* third = demo.AddStep();
  ASSERT_EQ(steps_->count(), 3);
  EXPECT_EQ(coordinator_.Step(), demo.Steps().Items(1));  // the shown step stays
  third->Free();
  EXPECT_EQ(steps_->count(), 2);
  TMxQueryStep* second = demo.Steps().Items(1);
  second->Free();
  EXPECT_EQ(coordinator_.Step(), nullptr);
  EXPECT_EQ(Editor().EntityCount(), 0);
  EXPECT_EQ(steps_->count(), 1);
}

TEST_F(StepEditorTest, GridShowsTheRowsUnderTheirHeaders) {
  TMxQuery& query = NewDemoQuery();
  coordinator_.SetQuery(&query);
  Show();
  DragFromTree(Node("Clients", "Client"));
  DragFromTree(Node("Clients", "Ville"));
  DragFromTree(Node("Commandes", "Montant"));
  // rows of three columns named as the step's fields, as a run answers
  TFakeDataset rows(3, 3);
  rows.Fields[0].Name = "Client";
  rows.Fields[1].Name = "Montant";  // the answer's order need not be the headers'
  rows.Fields[2].Name = "Ville";
  Grid().AttachDataset(&rows);
  const QAbstractItemModel& cells = *Grid().model();
  ASSERT_EQ(cells.columnCount(), 3);
  EXPECT_EQ(cells.index(0, 0).data().toString(), "r0c0");
  EXPECT_EQ(cells.index(0, 1).data().toString(), "r0c2");  // Ville
  EXPECT_EQ(cells.index(1, 2).data().toString(), "r1c1");  // Montant

  // an unchecked field's cells are greyed; its text comes from the answer all the same
  const QColor used = cells.index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color();
  QCheckBox& city = Panel("Ville").CheckBox();
  QTest::mouseClick(&city, Qt::LeftButton, Qt::NoModifier, city.rect().center());
  Grid().AttachDataset(&rows);  // the run after the edit
  const QColor unused = cells.index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color();
  EXPECT_NE(used, unused);
  EXPECT_EQ(unused, Grid().palette().color(QPalette::Disabled, QPalette::Text));

  // reading on to the end shows the three rows and their number
  Grid().GoToLastRow();
  EXPECT_EQ(Grid().KnownLastRow(), 2);
  EXPECT_EQ(cells.rowCount(), 3);
  EXPECT_EQ(Grid().statusTip(), "3 Enregistrements");  // the hint "|%d Enregistrements"
  // a collapsed entity's column has no text
  QTest::mouseClick(&Editor().Entity(0).Panel().ExpandButton(), Qt::LeftButton);
  Grid().AttachDataset(&rows);
  EXPECT_EQ(cells.columnCount(), 2);
  EXPECT_EQ(cells.index(0, 0).data().toString(), "");
  EXPECT_EQ(cells.index(0, 1).data().toString(), "r0c1");
  SaveScreenshot(*window_, "step_editor_rows");
  Grid().AttachDataset(nullptr);
}

// Without rows the report tabs show nothing to design or preview; the rows' tab comes
// back when another step is shown.
TEST_F(StepEditorTest, ThreeTabsTheReportOnesEmptyWithoutRows) {
  TMxQuery& query = NewDemoQuery();
  coordinator_.SetQuery(&query);
  Show();
  QTabWidget& pages = Editor().Pages();
  ASSERT_EQ(pages.count(), 3);
  std::vector<std::string> tabs;
  for (int i = 0; i < pages.count(); ++i) tabs.push_back(pages.tabText(i).toStdString());
  EXPECT_EQ(tabs, (std::vector<std::string>{"Données", "Conception", "Prévisualisation"}));
  EXPECT_FALSE(Editor().ReportTabShown());
  ClickTab(pages, 2);
  EXPECT_TRUE(Editor().ReportTabShown());
  EXPECT_EQ(Editor().ReportPreview(), nullptr) << "the design tab was not shown";
  ClickTab(pages, 1);
  ASSERT_NE(Editor().ReportDesigner(), nullptr);
  EXPECT_EQ(Editor().ReportDesigner()->Report(), nullptr) << "a step never run has no report";
  EXPECT_EQ(ShownStep().QuickReport, nullptr);
  ClickTab(pages, 2);
  EXPECT_EQ(Editor().ReportPreview(), nullptr);
  Editor().ShowDataTab();
  EXPECT_EQ(pages.currentIndex(), 0);
  // showing another step goes back to the rows
  ClickTab(pages, 1);
  query.AddStep();
  ClickLine(*steps_, 1);
  EXPECT_EQ(coordinator_.Step(), query.Steps().Items(1));
  EXPECT_EQ(pages.currentIndex(), 0);
}

// A report the step already has is designed without rows, but laid out only from rows;
// a record this build cannot interpret is never designed over.
TEST_F(StepEditorTest, DesignTabBindsTheStepsReportAndLeavesAnUnreadOneAlone) {
  TMxQuery& query = NewDemoQuery();
  coordinator_.SetQuery(&query);
  Show();
  TMxQueryStep& step = ShownStep();
  auto report = std::make_unique<TQuickRep>();
  TQuickRep* kept = report.get();
  step.QuickReport = std::move(report);
  QTabWidget& pages = Editor().Pages();
  ClickTab(pages, 1);
  ASSERT_NE(Editor().ReportDesigner(), nullptr);
  EXPECT_EQ(Editor().ReportDesigner()->Report(), kept);
  EXPECT_EQ(kept->Tag, 0) << "no rows: no first design";
  EXPECT_TRUE(kept->Bands().empty());
  EXPECT_FALSE(query.Modified());
  ClickTab(pages, 2);
  EXPECT_EQ(Editor().ReportPreview(), nullptr) << "no rows to preview";

  ClickTab(pages, 0);
  step.QuickReport = std::make_unique<TMxReportRecord>();
  ClickTab(pages, 1);
  EXPECT_EQ(Editor().ReportDesigner()->Report(), nullptr);
  EXPECT_NE(dynamic_cast<TMxReportRecord*>(step.QuickReport.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TQuickRep*>(step.QuickReport.get()), nullptr);
}

}  // namespace
}  // namespace sorbelin::testing
