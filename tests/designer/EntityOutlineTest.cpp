// The entity tree as a user meets it: the entities of a set with their fields, clicks
// that open nodes or press entities and fields, drags carried to a drop target, the
// filters of the formula editor, and a tree that follows the model's notifications
// without being built again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "designer/EntityOutline.h"
#include "designer/OutlineDrag.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/windows/WindowTestSupport.h"

namespace sorbelin::testing {
namespace {

const std::string kInstallDir = SORBELIN_TEST_INSTALL_DIR;

// A widget that takes what the entity tree drops on it, as the step editor does.
class TDropTarget : public QWidget {
 public:
  TDropTarget() {
    setObjectName("dropTarget");
    setAcceptDrops(true);
  }
  std::optional<TOutlineDragData> Dropped;
  QString DroppedText;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasFormat(kOutlineDragMimeType)) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
  void dropEvent(QDropEvent* event) override {
    Dropped = DecodeOutlineDrag(*event->mimeData());
    DroppedText = event->mimeData()->text();
    event->acceptProposedAction();
  }
};

// The outline whose drags end on the test's drop target: the drag's own mime data is
// carried there as a drag-and-drop session would.
class TDraggingOutline : public TEntityOutline {
 public:
  TDropTarget* Target = nullptr;
  int Drags = 0;

 protected:
  Qt::DropAction ExecuteDrag(QDrag& drag, Qt::DropActions actions) override {
    ++Drags;
    if (!Target) return Qt::IgnoreAction;
    return DeliverDrop(*drag.mimeData(), actions, *Target);
  }
};

std::vector<std::string> Texts(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
  std::vector<std::string> texts;
  for (int row = 0; row < model.rowCount(parent); ++row)
    texts.push_back(model.index(row, 0, parent).data().toString().toStdString());
  return texts;
}

QModelIndex Child(const QAbstractItemModel& model, int root, int field) {
  return model.index(field, 0, model.index(root, 0));
}

// A model of three tables, each with its entity, whose main set offers every field; the
// outline shows the entities of that set.
class EntityOutlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TMxTable* customer = AddTestTable(model_, 1, "CUSTOMER", "SALES",
                                      {{"CUSTNO", "Customer no", 'N'},
                                       {"NAME", "Customer", 'A'},
                                       {"SINCE", "Customer since", 'D'}});
    AddTestEntity(*customer, 1, "Customers", {"CUSTNO", "NAME", "SINCE"});
    TMxTable* product = AddTestTable(model_, 2, "PRODUCT", "SALES",
                                     {{"PRODNO", "Product no", 'N'}, {"LABEL", "Label", 'A'}});
    AddTestEntity(*product, 1, "Products", {"PRODNO", "LABEL"});
    TMxTable* orders =
        AddTestTable(model_, 3, "ORDERS", "SALES",
                     {{"ORDERNO", "Order no", 'N'}, {"PAID", "Paid", 'L'}, {"NOTE", "Note", 'M'}});
    AddTestEntity(*orders, 1, "Orders", {"ORDERNO", "PAID", "NOTE"});
    model_.RebuildAllFields();
    model_.SetCurrentSet(model_.MainSet());

    window_.setObjectName("fmOutlineTest");
    auto* layout = new QVBoxLayout(&window_);
    outline_ = new TDraggingOutline;
    outline_->setObjectName("olFields");
    layout->addWidget(outline_);
    target_ = new TDropTarget;
    target_->setMinimumHeight(40);
    layout->addWidget(target_);
    outline_->Target = target_;
    window_.resize(320, 480);
  }

  TEntityOutline& Outline() { return *window_.findChild<TEntityOutline*>("olFields"); }
  const QAbstractItemModel& Tree() { return *Outline().model(); }

  void Show() {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // A left click at `x` pixels from the outline's left edge on the node's line.
  void PressAt(const QModelIndex& index, int x) {
    QRect rect = Outline().visualRect(index);
    QTest::mousePress(Outline().viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(x, rect.center().y()));
    QTest::mouseRelease(Outline().viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(x, rect.center().y()));
  }

  // Presses on the node's text and drags it away, as a user does.
  void Drag(const QModelIndex& index) {
    QWidget* viewport = Outline().viewport();
    QPoint start = Outline().visualRect(index).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 4; ++step) {
      QMouseEvent move(QEvent::MouseMove, start + QPoint(step * 10, step * 3),
                       viewport->mapToGlobal(start + QPoint(step * 10, step * 3)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 12));
  }

  TMxDataModel model_;
  QWidget window_;
  TDraggingOutline* outline_ = nullptr;
  TDropTarget* target_ = nullptr;
};

TEST_F(EntityOutlineTest, ShowsOneRootPerEntityWithTheDisplayNamesOfItsFields) {
  Outline().SetEntities(&model_.CurrentEntities());
  Show();
  EXPECT_EQ(Texts(Tree()),
            (std::vector<std::string>{"Customers", "Products", "Orders", "Tous les champs"}));
  // entries come in column name order, as the set's entities are made
  EXPECT_EQ(Texts(Tree(), Tree().index(0, 0)),
            (std::vector<std::string>{"Customer no", "Customer", "Customer since"}));
  EXPECT_EQ(Texts(Tree(), Tree().index(2, 0)),
            (std::vector<std::string>{"Note", "Order no", "Paid"}));
  EXPECT_EQ(Tree().rowCount(Tree().index(3, 0)), 8);
  // a picture by type: fields of different types differ, entities have their own
  auto picture = [&](const QModelIndex& index) {
    return index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
  };
  QImage number = picture(Child(Tree(), 0, 0)), text = picture(Child(Tree(), 0, 1)),
         date = picture(Child(Tree(), 0, 2)), logical = picture(Child(Tree(), 2, 2)),
         memo = picture(Child(Tree(), 2, 0)), entity = picture(Tree().index(0, 0));
  for (const QImage* image : {&text, &number, &date, &logical, &memo, &entity})
    EXPECT_FALSE(image->isNull());
  EXPECT_NE(text, number);
  EXPECT_NE(number, date);
  EXPECT_NE(date, logical);
  EXPECT_NE(logical, memo);
  EXPECT_NE(memo, entity);
  EXPECT_EQ(text, picture(Child(Tree(), 1, 0)));  // "Label" is a text too
}

TEST_F(EntityOutlineTest, ShowsTheDemoModelsSetAsItsUserSeesIt) {
  RegisterDataModelClasses();
  TMxDataModel demo;
  demo.LoadFromFileAs(kInstallDir + "/DEMO.MDD", "demo", "demo");
  ASSERT_EQ(demo.AccessibleSets().Count(), 1);
  demo.SetCurrentSet(demo.AccessibleSets().Items(0));
  Outline().SetEntities(&demo.CurrentEntities());
  Outline().expandAll();
  Show();
  EXPECT_EQ(Texts(Tree()),
            (std::vector<std::string>{"Clients", "Produits", "Commandes", "Tous les champs"}));
  EXPECT_EQ(Texts(Tree(), Tree().index(0, 0)),
            (std::vector<std::string>{"Ville", "Client", "Client depuis"}));
  EXPECT_EQ(Tree().rowCount(Tree().index(3, 0)), 8);
  SaveScreenshot(window_, "entity_outline_demo");
  Outline().SetEntities(nullptr);
}

TEST_F(EntityOutlineTest, AClickNearTheLeftEdgeOfAnEntityOnlyOpensOrClosesIt) {
  Outline().SetEntities(&model_.CurrentEntities());
  Show();
  QModelIndex products = Tree().index(1, 0);
  int height = Outline().visualRect(products).height();
  ASSERT_GT(height, 4);

  PressAt(products, height - 2);
  EXPECT_TRUE(Outline().isExpanded(products));
  EXPECT_EQ(Outline().PressedEntity(), model_.CurrentEntities().Items(1));
  EXPECT_EQ(Outline().PressedField(), nullptr);
  EXPECT_FALSE(Outline().selectionModel()->isSelected(products));  // nothing else happened

  PressAt(products, 1);
  EXPECT_FALSE(Outline().isExpanded(products));

  // farther right the usual handling runs: the node is selected, it stays closed
  PressAt(products, height + 30);
  EXPECT_TRUE(Outline().selectionModel()->isSelected(products));
  EXPECT_FALSE(Outline().isExpanded(products));
}

TEST_F(EntityOutlineTest, AFieldPressedGivesItsEntityAndTheFieldAndNothingPressedClearsThem) {
  Outline().SetEntities(&model_.CurrentEntities());
  Outline().expand(Tree().index(0, 0));
  Show();
  QModelIndex since = Child(Tree(), 0, 2);
  PressAt(since, Outline().visualRect(since).center().x());
  TMxEntity* customers = model_.CurrentEntities().Items(0);
  EXPECT_EQ(Outline().PressedEntity(), customers);
  ASSERT_NE(Outline().PressedField(), nullptr);
  EXPECT_EQ(Outline().PressedField()->GetName(), "SINCE");
  EXPECT_TRUE(Outline().selectionModel()->isSelected(since));

  // below the last node: nothing pressed, and the selection is left alone
  QTest::mouseClick(Outline().viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(20, Outline().viewport()->height() - 2));
  EXPECT_EQ(Outline().PressedEntity(), nullptr);
  EXPECT_EQ(Outline().PressedField(), nullptr);
  EXPECT_TRUE(Outline().selectionModel()->isSelected(since));
}

TEST_F(EntityOutlineTest, TheLastNodeRespondsAndIsDraggedToADropTarget) {
  Outline().SetEntities(&model_.CurrentEntities());
  Outline().expandAll();
  window_.resize(320, 200);  // the tree scrolls
  Show();
  Outline().verticalScrollBar()->setValue(Outline().verticalScrollBar()->maximum());
  QApplication::processEvents();
  QModelIndex all = Tree().index(Tree().rowCount() - 1, 0);
  QModelIndex last = Tree().index(Tree().rowCount(all) - 1, 0, all);
  ASSERT_TRUE(Outline().viewport()->rect().contains(Outline().visualRect(last).center()));
  TMxEntity* allFields = model_.CurrentEntities().Items(3);

  Drag(last);
  EXPECT_EQ(Outline().PressedEntity(), allFields);
  ASSERT_NE(Outline().PressedField(), nullptr);
  EXPECT_EQ(outline_->Drags, 1);
  ASSERT_TRUE(target_->Dropped.has_value());
  const TOutlineDragData& dropped = *target_->Dropped;
  EXPECT_EQ(dropped.EntityId, allFields->Id());
  EXPECT_EQ(dropped.EntityName, "Tous les champs");
  EXPECT_TRUE(dropped.HasField);
  EXPECT_EQ(dropped.FieldName, Outline().PressedField()->GetName());
  EXPECT_EQ(dropped.FieldTableId, Outline().PressedField()->TableId());
  EXPECT_EQ(dropped.FieldFullName, last.data().toString().toStdString());
  EXPECT_EQ(target_->DroppedText, last.data().toString());
}

TEST_F(EntityOutlineTest, AnEntityIsDraggedWholeAndItsFieldByTableAndColumn) {
  Outline().SetEntities(&model_.CurrentEntities());
  Outline().expandAll();
  Show();
  Drag(Tree().index(1, 0));
  ASSERT_TRUE(target_->Dropped.has_value());
  EXPECT_EQ(target_->Dropped->EntityName, "Products");
  EXPECT_FALSE(target_->Dropped->HasField);
  EXPECT_EQ(target_->DroppedText, "Products");

  target_->Dropped.reset();
  Drag(Child(Tree(), 0, 0));
  ASSERT_TRUE(target_->Dropped.has_value());
  EXPECT_EQ(target_->Dropped->EntityId, model_.CurrentEntities().Items(0)->Id());
  EXPECT_EQ(target_->Dropped->FieldTableId, 1);
  EXPECT_EQ(target_->Dropped->FieldName, "CUSTNO");
  EXPECT_EQ(target_->Dropped->FieldFullName, "Customer no");
}

TEST_F(EntityOutlineTest, DropEmptyRootsRemovesAnEntityWhoseFieldsTheFilterRefused) {
  // the formula editor's use: only numbers fit
  std::vector<std::string> asked;
  Outline().SetOnFieldAdded([&](TMxItem* item, bool& accept) {
    auto* field = dynamic_cast<TMxField*>(item);
    ASSERT_NE(field, nullptr);
    asked.push_back(field->FullName());
    accept = field->ShortType == 'N';
  });
  Outline().SetEntities(&model_.CurrentEntities());
  EXPECT_EQ(asked.size(), 16u);
  EXPECT_EQ(Texts(Tree(), Tree().index(0, 0)), (std::vector<std::string>{"Customer no"}));

  // a set without the products' number leaves Products without any field
  model_.CurrentEntities().Items(1)->WFields->Items(1)->Free();  // PRODNO, sorted after LABEL
  EXPECT_EQ(Tree().rowCount(Tree().index(1, 0)), 0);
  Outline().DropEmptyRoots();
  EXPECT_EQ(Texts(Tree()), (std::vector<std::string>{"Customers", "Orders", "Tous les champs"}));

  // an entity refused keeps its fields out with it
  Outline().SetOnEntityAdded(
      [](TMxItem* item, bool& accept) { accept = item->GetName() != "Orders"; });
  Outline().SetEntities(&model_.CurrentEntities());
  EXPECT_EQ(Texts(Tree()), (std::vector<std::string>{"Customers", "Products", "Tous les champs"}));
}

TEST_F(EntityOutlineTest, FollowsFieldsRenamedAddedAndRemovedWithoutBuildingTheTreeAgain) {
  TMxEntityList& entities = model_.CurrentEntities();
  Outline().SetEntities(&entities);
  Show();
  QSignalSpy resets(&Tree(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(&Tree(), &QAbstractItemModel::dataChanged);
  QPersistentModelIndex orders = Tree().index(2, 0);
  QPersistentModelIndex customerNo = Child(Tree(), 0, 0);
  TMxEntity* customers = entities.Items(0);

  // the field's display name changes in its table
  model_.Tables->FindById(1)->Fields->FindByName("CUSTNO")->SetFullName("Client number");
  EXPECT_EQ(customerNo.data().toString(), "Client number");
  // the entity is renamed
  customers->SetName("Clients");
  EXPECT_EQ(Tree().index(0, 0).data().toString(), "Clients");
  // an entry designates another column
  customers->WFields->Items(1)->SetName("SINCE");  // was NAME
  EXPECT_EQ(Child(Tree(), 0, 1).data().toString(), "Customer since");
  EXPECT_GE(changes.count(), 3);

  // a field added to an entity hands over the field: its node comes last
  TDmField* label = model_.Tables->FindById(2)->Fields->FindByName("LABEL");
  customers->AddField(label);
  EXPECT_EQ(Tree().rowCount(Tree().index(0, 0)), 4);
  EXPECT_EQ(Child(Tree(), 0, 3).data().toString(), "Label");

  // an entry inserted before the others comes first
  auto* entry = new TMxItem(nullptr);
  entry->SetId(3);
  entry->SetName("PAID");
  entities.Items(2)->WFields->Insert(0, entry);
  EXPECT_EQ(Texts(Tree(), orders), (std::vector<std::string>{"Paid", "Note", "Order no", "Paid"}));

  // entries removed
  customers->WFields->Items(0)->Free();  // CUSTNO
  EXPECT_FALSE(customerNo.isValid());
  EXPECT_EQ(Texts(Tree(), Tree().index(0, 0)),
            (std::vector<std::string>{"Customer since", "Customer since", "Label"}));

  // a new entity filled after its notification, as lists copy entities
  TMxEntity* added = entities.Add();
  added->Assign(model_.Tables->FindById(2)->Entities->Items(0));
  EXPECT_EQ(Texts(Tree()).back(), "Products");
  EXPECT_EQ(Texts(Tree(), Tree().index(Tree().rowCount() - 1, 0)),
            (std::vector<std::string>{"Label", "Product no"}));

  // an entity removed
  entities.Items(1)->Free();
  EXPECT_EQ(Texts(Tree()),
            (std::vector<std::string>{"Clients", "Orders", "Tous les champs", "Products"}));
  EXPECT_TRUE(orders.isValid());
  EXPECT_EQ(orders.row(), 1);
  EXPECT_EQ(resets.count(), 0);
  entities.Items(1)->WFields->Remove(entry);  // not owned by the list: it leaves by hand
  delete entry;
}

TEST_F(EntityOutlineTest, TwoOutlinesOfOneListStayInStep) {
  TEntityOutline other;
  Outline().SetEntities(&model_.CurrentEntities());
  other.SetEntities(&model_.CurrentEntities());
  model_.CurrentEntities().Items(2)->WFields->Items(0)->Free();
  model_.CurrentEntities().Items(0)->SetName("Clients");
  EXPECT_EQ(Texts(*other.model()), Texts(Tree()));
  EXPECT_EQ(Texts(*other.model(), other.model()->index(2, 0)), Texts(Tree(), Tree().index(2, 0)));
  EXPECT_EQ(Texts(Tree(), Tree().index(2, 0)), (std::vector<std::string>{"Order no", "Paid"}));
}

TEST_F(EntityOutlineTest, AListDestroyedWhileShownLeavesAnEmptyTree) {
  auto model = std::make_unique<TMxDataModel>();
  TMxTable* table = AddTestTable(*model, 1, "T", "DB", {{"A", "Alpha"}, {"B", "Beta", 'N'}});
  AddTestEntity(*table, 1, "Things", {"A", "B"});
  model->RebuildAllFields();
  model->SetCurrentSet(model->MainSet());
  Outline().SetEntities(&model->CurrentEntities());
  TMxField* alpha = table->Fields->Items(0);
  EXPECT_EQ(Tree().rowCount(), 2);
  // a field goes before its entry: the node keeps its text, nothing dangles
  alpha->Free();
  EXPECT_EQ(Child(Tree(), 0, 0).data().toString(), "Alpha");
  model.reset();
  EXPECT_EQ(Tree().rowCount(), 0);
  EXPECT_EQ(Outline().Entities(), nullptr);
  Outline().SetEntities(&model_.CurrentEntities());  // and the outline still works
  EXPECT_EQ(Tree().rowCount(), 4);
}

}  // namespace
}  // namespace sorbelin::testing
