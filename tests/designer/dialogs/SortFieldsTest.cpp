// The sort order of a step: the two lists and their moves (TSortFieldsState, without a
// window), then the dialog on the demo query as a user works it, OK and Cancel.
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <map>
#include <set>

#include "controls/WindowTexts.h"
#include "designer/dialogs/SortFields.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

// Gives the FullName of each field in list order, so that a state's lists can be compared with a
// vector of strings.
std::vector<std::string> Names(const std::vector<TMxQueryField*>& fields) {
  std::vector<std::string> names;
  for (const TMxQueryField* field : fields) names.push_back(field->FullName());
  return names;
}

// Gives the text of each row of a list, from top to bottom.
std::vector<std::string> Lines(const QListWidget& list) {
  std::vector<std::string> lines;
  for (int row = 0; row < list.count(); ++row) lines.push_back(ToStdString(list.item(row)->text()));
  return lines;
}

// Builds fields in a standalone list, with no owner, and drives TSortFieldsState directly with no
// dialog.
class SortStateTest : public ::testing::Test {
 protected:
  // A SortRange of -1 leaves the field in the available list, while 0 and above give its place in
  // the sort order. The direction defaults to ascending.
  TMxQueryField* Add(const std::string& fullName, int sortRange = -1,
                     TSortType order = sfAscending) {
    TMxQueryField* field = fields_.Add();
    field->SetFullName(fullName);
    field->SortRange = sortRange;
    field->SortOrder = order;
    return field;
  }
  TMxQueryFieldList fields_{nullptr};
};

// Ranks 1 and 1 tie, so Montant stays ahead of Quantité because it was added first. Case-blind
// name order puts "adresse" before "Client".
TEST_F(SortStateTest, UnsortedFieldsByNameSortedOnesByRank) {
  Add("ville");
  Add("Montant", 1, sfDescending);
  Add("Client");
  Add("Date", 0);
  Add("Quantité", 1);
  Add("adresse");
  TSortFieldsState state(fields_);
  EXPECT_EQ(Names(state.Available()), (std::vector<std::string>{"adresse", "Client", "ville"}))
      << "by FullName without regard to case";
  EXPECT_EQ(Names(state.Order()), (std::vector<std::string>{"Date", "Montant", "Quantité"}))
      << "equal ranks keep their list order";
  EXPECT_EQ(TSortFieldsState::OrderLine(*state.Order()[1]), "Montant (-)");
  EXPECT_EQ(TSortFieldsState::OrderLine(*state.Order()[2]), "Quantité (+)");
}

// The available rows are Client 0, Date 1, Montant 2, Produit 3 and Ville 4. Including 1, 2 and 4
// appends Ville, Montant and Date, and returns 1, the row that now holds Produit. Including row 1
// of the two left (Client, Produit) moves Produit, and the returned row is clamped to the last
// row, 0.
TEST_F(SortStateTest, ThreeFieldsIncludedTogetherArriveInReverseOrder) {
  for (const char* name : {"Ville", "Client", "Montant", "Date", "Produit"}) Add(name);
  TSortFieldsState state(fields_);
  ASSERT_EQ(Names(state.Available()),
            (std::vector<std::string>{"Client", "Date", "Montant", "Produit", "Ville"}));
  EXPECT_EQ(state.Include({1, 2, 4}), 1) << "the line where the first moved one was";
  EXPECT_EQ(Names(state.Order()), (std::vector<std::string>{"Ville", "Montant", "Date"}));
  EXPECT_EQ(Names(state.Available()), (std::vector<std::string>{"Client", "Produit"}));
  EXPECT_EQ(state.Include({1}), 0) << "kept within the list: the last line";
  EXPECT_EQ(state.Include({}), 0) << "nothing selected";
  EXPECT_EQ(Names(state.Order()),
            (std::vector<std::string>{"Ville", "Montant", "Date", "Produit"}));
  // Apply sets each field's SortRange to its position in the order, in the list's order Ville,
  // Client, Montant, Date, Produit. This gives 0, -1 (still available), 1, 2 and 3.
  state.Apply();
  std::vector<int> ranks;
  for (TMxQueryField* field : fields_) ranks.push_back(field->SortRange);
  EXPECT_EQ(ranks, (std::vector<int>{0, -1, 1, 2, 3}));
}

// B, D and F start at ranks 0, 1 and 2. Exclude takes the rows in any order, here {2, 0} for F and
// B, and puts them back among the available fields by name. With a single ordered line, MoveUp and
// MoveDown change nothing and return the row where it stays, 0.
TEST_F(SortStateTest, ExcludedFieldsGoBackInTheirPlaceAndTheEndsDoNotMove) {
  for (const char* name : {"A", "C", "E"}) Add(name);
  Add("B", 0);
  Add("D", 1);
  Add("F", 2);
  TSortFieldsState state(fields_);
  EXPECT_TRUE(state.CanInclude());
  EXPECT_EQ(state.Exclude({2, 0}), 0);
  EXPECT_EQ(Names(state.Available()), (std::vector<std::string>{"A", "B", "C", "E", "F"}));
  EXPECT_EQ(Names(state.Order()), (std::vector<std::string>{"D"}));
  EXPECT_EQ(state.MoveUp(0), 0);
  EXPECT_EQ(state.MoveDown(0), 0);
  // IncludeAll appends the available fields after D in their list order and empties the available
  // list, which is why CanInclude becomes false.
  state.IncludeAll();
  EXPECT_FALSE(state.CanInclude());
  EXPECT_EQ(Names(state.Order()), (std::vector<std::string>{"D", "A", "B", "C", "E", "F"}));
  // Each move swaps two neighbours and returns the moved line's new row: D goes from 0 to 1, and E
  // from 5 to 4.
  EXPECT_EQ(state.MoveDown(0), 1);
  EXPECT_EQ(state.MoveUp(5), 4);
  EXPECT_EQ(Names(state.Order()), (std::vector<std::string>{"A", "D", "B", "C", "F", "E"}));
  EXPECT_EQ(state.ExcludeAll(), 0);
  EXPECT_FALSE(state.CanExclude());
  EXPECT_EQ(Names(state.Available()), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
}

// Two fields share the name Client. Only one of the two Client rows is included, yet after Apply
// the other field, still in the available list, gets rank 1 as well.
TEST_F(SortStateTest, FieldsOfTheSameNameShareTheirRank) {
  TMxQueryField* first = Add("Client");
  Add("Ville");
  TMxQueryField* second = Add("Client");
  TSortFieldsState state(fields_);
  ASSERT_EQ(Names(state.Available()), (std::vector<std::string>{"Client", "Client", "Ville"}));
  state.Include({2});
  state.Include({1});
  ASSERT_EQ(Names(state.Order()), (std::vector<std::string>{"Ville", "Client"}));
  state.Apply();
  EXPECT_EQ(first->SortRange, 1);
  EXPECT_EQ(second->SortRange, 1) << "the first line with its name counts";
}

// ToggleDirection takes a row of the order list and writes the field at once. Restore goes back to
// the ranks and directions found when the state was built: Montant at 0 descending, and Ville
// unsorted and ascending, though it was included, made descending and moved up meanwhile.
TEST_F(SortStateTest, CancelRestoresRanksAndDirectionsChangedMeanwhile) {
  TMxQueryField* amount = Add("Montant", 0, sfDescending);
  TMxQueryField* city = Add("Ville");
  TSortFieldsState state(fields_);
  state.ToggleDirection(0);
  EXPECT_EQ(amount->SortOrder, sfAscending) << "the direction changes at once";
  state.Include({0});
  state.ToggleDirection(1);
  state.MoveUp(1);
  state.Restore();
  EXPECT_EQ(amount->SortRange, 0);
  EXPECT_EQ(amount->SortOrder, sfDescending);
  EXPECT_EQ(city->SortRange, -1);
  EXPECT_EQ(city->SortOrder, sfAscending);
}

// Hooks are keyed by this and removed at the end, so none outlives the captured vector. The first
// Apply notifies only Ville, from -1 to 0, because Montant keeps rank 0 and Client stays unsorted.
// The second, on a fresh state, notifies only Montant, whose direction was toggled even though the
// toggle had already written the field.
TEST_F(SortStateTest, OkNotifiesTheFieldsThatChanged) {
  TMxQueryField* amount = Add("Montant", 0);
  TMxQueryField* city = Add("Ville");
  TMxQueryField* client = Add("Client");
  std::vector<std::string> changed;
  for (TMxQueryField* field : {amount, city, client})
    field->AddHook(this, [&changed](TMxItem* item) {
      changed.push_back(static_cast<TMxQueryField*>(item)->FullName());
    });
  TSortFieldsState state(fields_);
  state.Include({1});  // Ville
  state.Apply();
  EXPECT_EQ(changed, (std::vector<std::string>{"Ville"}));
  changed.clear();
  TSortFieldsState again(fields_);
  again.ToggleDirection(0);
  again.Apply();
  EXPECT_EQ(changed, (std::vector<std::string>{"Montant"}));
  for (TMxQueryField* field : {amount, city, client}) field->RemoveHook(this);
}

// --- the dialog on the demo query ---

class SortDialogTest : public DemoTest {
 protected:
  // The first step of the demo query (Client, Ville, Montant sorted in descending order)
  // with the other fields its set offers of the entities Clients and Produits.
  TMxQueryStep& DemoStep() {
    // Adding the entities Clients and Produits to the step widens AllFields beyond the query's own
    // fields. A missing entity fails the test and is skipped.
    TMxQuery& query = LoadDemoQuery();
    TMxQueryStep* step = query.Steps().Items(0);
    for (const char* name : {"Clients", "Produits"}) {
      TMxEntity* entity = step->DataModel()->CurrentEntities().FindByName(name);
      EXPECT_NE(entity, nullptr) << name;
      if (entity) step->AddToStep(entity, nullptr);
    }
    return *step;
  }

  // Returns a list found by its object name, using EXPECT because a helper returning a reference
  // cannot ASSERT.
  static QListWidget& List(QWidget& window, const char* name) {
    auto* list = window.findChild<QListWidget*>(name);
    EXPECT_NE(list, nullptr) << name;
    return *list;
  }
  // The button must be enabled, so that a click on a disabled one fails the test instead of
  // silently doing nothing. The ASSERT only leaves this helper, not the test.
  static void Click(QWidget& window, const char* name) {
    auto* button = window.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Takes a snapshot of FullName to rank and direction for every field of the step, so that states
  // can be compared before and after. Two fields with the same name would fold into one entry.
  static std::map<std::string, std::pair<int, TSortType>> SortOf(const TMxQueryStep& step) {
    std::map<std::string, std::pair<int, TSortType>> sort;
    for (TMxQueryField* field : step.AllFields())
      sort[field->FullName()] = {field->SortRange, field->SortOrder};
    return sort;
  }
};

// Ctrl-clicks select rows 1, 2 and 4 (Client depuis, Prix unitaire and Ville) together. After the
// include, Client depuis, the last order line, is made descending and moved up one place. OK then
// ranks the fields as the order list reads, and leaves Montant, unchanged at 0 descending, out of
// the notified set.
TEST_F(SortDialogTest, FieldsIncludedTogetherAreSortedInReverseOrderAfterOk) {
  TMxQueryStep& step = DemoStep();
  TfmSortFields dialog(step.AllFields());
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), WindowText("|Tri de la réponse"));
  QListWidget& fields = List(dialog, "lbFields");
  QListWidget& order = List(dialog, "lbOrder");
  ASSERT_EQ(Lines(fields), (std::vector<std::string>{"Client", "Client depuis", "Prix unitaire",
                                                     "Produit", "Ville"}));
  ASSERT_EQ(Lines(order), (std::vector<std::string>{"Montant (-)"}));
  // Every field of the step gets a hook recording its name. The hooks are removed at the end of
  // the test.
  std::set<std::string> notified;
  for (TMxQueryField* field : step.AllFields())
    field->AddHook(this, [&notified](TMxItem* item) {
      notified.insert(static_cast<TMxQueryField*>(item)->FullName());
    });

  ClickLine(fields, 1);
  ClickLine(fields, 2, Qt::ControlModifier);
  ClickLine(fields, 4, Qt::ControlModifier);
  Click(dialog, "btInclude");
  EXPECT_EQ(Lines(order), (std::vector<std::string>{"Montant (-)", "Ville (+)", "Prix unitaire (+)",
                                                    "Client depuis (+)"}))
      << "three fields selected together arrive in reverse order";
  EXPECT_EQ(Lines(fields), (std::vector<std::string>{"Client", "Produit"}));
  EXPECT_EQ(fields.currentRow(), 1) << "the line where the first moved one was";
  EXPECT_EQ(dialog.focusWidget(), &fields) << "the focus goes to the source list";

  ClickLine(order, 3);
  Click(dialog, "btChangeSort");
  EXPECT_EQ(order.item(3)->text(), "Client depuis (-)");
  Click(dialog, "btUp");
  EXPECT_EQ(order.item(2)->text(), "Client depuis (-)");
  EXPECT_EQ(order.currentRow(), 2) << "the moved line stays selected";
  SaveScreenshot(dialog, "TfmSortFields");

  Click(dialog, "btOk");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  auto sort = SortOf(step);
  EXPECT_EQ(sort["Montant"], std::make_pair(0, sfDescending));
  EXPECT_EQ(sort["Ville"], std::make_pair(1, sfAscending));
  EXPECT_EQ(sort["Client depuis"], std::make_pair(2, sfDescending));
  EXPECT_EQ(sort["Prix unitaire"], std::make_pair(3, sfAscending));
  EXPECT_EQ(sort["Client"].first, -1);
  EXPECT_EQ(sort["Produit"].first, -1);
  EXPECT_EQ(notified, (std::set<std::string>{"Client depuis", "Prix unitaire", "Ville"}))
      << "the views of the fields whose sort changed hear of it";
  for (TMxQueryField* field : step.AllFields()) field->RemoveHook(this);
}

// Double-clicking available row 4, Ville, includes it, and the current row drops to 3, the new
// last row. IncludeAll empties the list and disables both include buttons. Double-clicking order
// row 0 excludes Montant, and after ExcludeAll only the include buttons stay usable.
TEST_F(SortDialogTest, DoubleClicksMoveLinesAndTheButtonsFollowTheLists) {
  TMxQueryStep& step = DemoStep();
  TfmSortFields dialog(step.AllFields());
  dialog.show();
  QListWidget& fields = List(dialog, "lbFields");
  QListWidget& order = List(dialog, "lbOrder");
  ASSERT_EQ(fields.count(), 5);
  DoubleClickLine(fields, 4);
  EXPECT_EQ(Lines(order), (std::vector<std::string>{"Montant (-)", "Ville (+)"}));
  EXPECT_EQ(fields.currentRow(), 3) << "kept within the list";
  Click(dialog, "btIncludeAll");
  EXPECT_EQ(fields.count(), 0);
  EXPECT_FALSE(dialog.findChild<QPushButton*>("btInclude")->isEnabled());
  EXPECT_FALSE(dialog.findChild<QPushButton*>("btIncludeAll")->isEnabled());
  DoubleClickLine(order, 0);
  EXPECT_EQ(Lines(fields), (std::vector<std::string>{"Montant"}));
  Click(dialog, "btExcludeAll");
  EXPECT_EQ(order.count(), 0);
  EXPECT_FALSE(dialog.findChild<QPushButton*>("btExclude")->isEnabled());
  EXPECT_FALSE(dialog.findChild<QPushButton*>("btExcludeAll")->isEnabled());
  EXPECT_TRUE(dialog.findChild<QPushButton*>("btInclude")->isEnabled());
  // Montant started at rank 0, so OK with an empty order must unsort every field, Montant
  // included.
  Click(dialog, "btOk");
  for (TMxQueryField* field : step.AllFields())
    EXPECT_EQ(field->SortRange, -1) << field->FullName();
}

// EditStepSort shows the dialog modally as fmSortFields and returns false on Cancel. The direction
// toggle writes the field at once, yet Cancel undoes it along with IncludeAll. The last check pins
// the starting value, so the comparison above is not between two defaults.
TEST_F(SortDialogTest, CancelLeavesEveryFieldAsItWasDirectionsIncluded) {
  TMxQueryStep& step = DemoStep();
  auto before = SortOf(step);
  bool opened = false;
  WhenModal("fmSortFields", [&opened](QWidget& dialog) {
    opened = true;
    QListWidget& order = List(dialog, "lbOrder");
    ClickLine(order, 0);
    Click(dialog, "btChangeSort");
    EXPECT_EQ(order.item(0)->text(), "Montant (+)");
    Click(dialog, "btIncludeAll");
    Click(dialog, "btCancel");
  });
  EXPECT_FALSE(EditStepSort(step));
  EXPECT_TRUE(opened);
  EXPECT_EQ(SortOf(step), before);
  EXPECT_EQ(before["Montant"], std::make_pair(0, sfDescending));
}

// Escape undoes the direction already written to Montant just as Cancel does, and EditStepSort
// returns false.
TEST_F(SortDialogTest, EscapeIsCancel) {
  TMxQueryStep& step = DemoStep();
  auto before = SortOf(step);
  WhenModal("fmSortFields", [](QWidget& dialog) {
    QListWidget& order = List(dialog, "lbOrder");
    ClickLine(order, 0);
    Click(dialog, "btChangeSort");
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditStepSort(step));
  EXPECT_EQ(SortOf(step), before);
}

}  // namespace
}  // namespace sorbelin::testing
