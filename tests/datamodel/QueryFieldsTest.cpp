// Query fields and their list (sort order, formula names, totals, large types, tables,
// copies, exchanges), and how entities resolve and add their fields.
#include <gtest/gtest.h>

#include "datamodel/MxDm.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

// Appends a field through the list's Add, so the list owns it, then names it and sets its
// SortRange. The default of -1 is the unsorted value that a new field starts with, so callers that
// leave out the range get an unsorted field. The returned pointer stays valid only while the list
// holds the field.
TMxQueryField* AddQueryField(TMxQueryFieldList& list, const std::string& name, int sortRange = -1) {
  TMxQueryField* field = list.Add();
  field->SetName(name);
  field->SortRange = sortRange;
  return field;
}

}  // namespace

// ---------------------------------------------------------------- the list

TEST(QueryFieldsTest, NewFieldIsNotSorted) {
  // The null owner leaves the list standing alone, outside any model, which is enough for the
  // list's own operations.
  TMxQueryFieldList list(nullptr);
  TMxQueryField* field = list.Add();
  EXPECT_EQ(field->SortRange, -1);
  EXPECT_EQ(field->SortOrder, sfAscending);
  // SortedFields takes only fields whose range is 0 or more, so a single field at -1 gives an
  // empty result.
  EXPECT_EQ(list.SortedFields()->Count(), 0);
}

TEST(QueryFieldsTest, SortedFieldsFollowTheRangeAndKeepListOrderForEqualRanges) {
  TMxQueryFieldList list(nullptr);
  // The ranges go in out of order and 2 appears twice. The expected result then shows both the
  // ordering and its stability: "first two" stays ahead of "second two" because it was added
  // first. "unsorted" keeps its -1 range and is left out, so four of the five fields come back.
  AddQueryField(list, "first two", 2);
  AddQueryField(list, "zero", 0);
  AddQueryField(list, "unsorted");
  AddQueryField(list, "second two", 2);
  AddQueryField(list, "one", 1);
  std::unique_ptr<TMxQueryFieldList> sorted = list.SortedFields();
  EXPECT_EQ(EntryNames(*sorted),
            (std::vector<std::string>{"zero", "one", "first two", "second two"}));
  // A sorted list that owns no items frees no fields when destroyed. The reset below proves it:
  // the source list still has all five fields, and "one" is still at index 4, so SortedFields did
  // not reorder the source.
  EXPECT_FALSE(sorted->OwnsItems());
  sorted.reset();
  EXPECT_EQ(list.Count(), 5) << "the sorted list shares the fields";
  EXPECT_EQ(list.Items(4)->Name(), "one");
}

TEST(QueryFieldsTest, NextFormulaNameCountsCalculatedFields) {
  TMxQueryFieldList list(nullptr);
  // The name is "Formule " followed by the count of calculated fields plus one. An empty list
  // gives 1, and with A and C calculated out of four fields it gives 3. B and D are not calculated
  // and are not counted.
  EXPECT_EQ(list.NextFormulaName(), "Formule 1");
  AddQueryField(list, "A")->Calculated = true;
  AddQueryField(list, "B");
  AddQueryField(list, "C")->Calculated = true;
  AddQueryField(list, "D");
  EXPECT_EQ(list.NextFormulaName(), "Formule 3");
}

TEST(QueryFieldsTest, FindsByFullNameTableAndQueryTable) {
  TMxTable orders(nullptr), customers(nullptr);
  orders.SetId(1);
  customers.SetId(2);
  TMxQueryFieldList list(nullptr);
  // Both fields are named CUSTNO, so every lookup below must tell them apart by full name, table
  // id, query table id or step.
  TMxQueryField* a = AddQueryField(list, "CUSTNO");
  a->SetTable(&orders);
  a->SetQueryTable(&orders);
  a->SetFullName("Client");
  TMxQueryField* b = AddQueryField(list, "CUSTNO");
  b->SetTable(&customers);
  b->SetQueryTable(&orders);
  b->SetFullName("Numéro client");
  b->SourceStepId = 3;
  EXPECT_EQ(list.FindByFullName("Numéro client"), b);
  // The full name is compared with case, so "client" does not match "Client".
  EXPECT_EQ(list.FindByFullName("client"), nullptr);
  // FindByTable needs the table id, name and SourceStepId to match together. b is found only with
  // step 3, and table 2 with step 0 finds nothing. a keeps its default step, which the lookup with
  // 0 matches.
  EXPECT_EQ(list.FindByTable(2, "CUSTNO", 3), b);
  EXPECT_EQ(list.FindByTable(2, "CUSTNO", 0), nullptr);
  EXPECT_EQ(list.FindByTable(1, "CUSTNO", 0), a);
  // a and b both have orders (id 1) as their query table. a is answered because it comes first in
  // the list.
  EXPECT_EQ(list.FindByQueryTable(1, "CUSTNO"), a);
  // customers is only b's Table, never a query table, so query table id 2 matches nothing.
  EXPECT_EQ(list.FindByQueryTable(2, "CUSTNO"), nullptr);
}

TEST(QueryFieldsTest, ExchangeTellsTheTwoFieldsBeforeSwapping) {
  TMxQueryFieldList list(nullptr);
  TMxQueryField* a = AddQueryField(list, "A");
  AddQueryField(list, "B");
  TMxQueryField* c = AddQueryField(list, "C");
  std::vector<std::string> seen;
  // The callback records the two fields it is given, then what sits at index 0 at the moment it
  // runs. It captures the list by reference to read that slot.
  list.OnExchange = [&](TMxQueryField* first, TMxQueryField* second) {
    seen.push_back(first->Name() + second->Name());
    seen.push_back(list.Items(0)->Name());  // not yet swapped
  };
  // Swaps positions 0 and 2. B stays at index 1.
  list.Exchange(0, 2);
  // "AC" shows that the arguments follow the order of the indexes. "A" still at index 0 shows the
  // callback runs before the swap.
  EXPECT_EQ(seen, (std::vector<std::string>{"AC", "A"}));
  EXPECT_EQ(list.Items(0), c);
  EXPECT_EQ(list.Items(2), a);
}

// ---------------------------------------------------------------- the field

TEST(QueryFieldsTest, TotalIsStoredTrimmedAndNotifiesOnChangeOnly) {
  TMxQueryField field(nullptr);
  int changes = 0;
  // The hook is keyed by the counter's address and counts every change notification the field
  // sends.
  field.AddHook(&changes, [&changes](TMxItem*) { ++changes; });
  // Spaces and the tab are trimmed from both ends, so "sum" is stored and one notification goes
  // out.
  field.SetTotal("  sum \t");
  EXPECT_EQ(field.Total(), "sum");
  EXPECT_EQ(changes, 1);
  // "sum " trims to the value already stored, so nothing changes and no hook fires.
  field.SetTotal("sum ");
  EXPECT_EQ(changes, 1);
  // SetChecked follows the same rule: the first true is a change (count 2) and the repeat is not.
  field.SetChecked(true);
  field.SetChecked(true);
  EXPECT_EQ(changes, 2);
  // Clearing the total is a real change, so the count reaches 3.
  field.SetTotal("");
  EXPECT_EQ(field.Total(), "");
  EXPECT_EQ(changes, 3);
}

TEST(QueryFieldsTest, LargeTypesAreBlobsFormattedMemosMemosAndGraphics) {
  TMxQueryField field(nullptr);
  // Only the upper-case letters B, F, M and G count as large. Their lower-case forms, the other
  // type letters and '@' do not, so the test is case-sensitive.
  for (char letter : std::string("BFMG")) {
    field.FieldType = letter;
    EXPECT_TRUE(field.IsLargeType()) << letter;
  }
  for (char letter : std::string("@ADLNTSIbfmg")) {
    field.FieldType = letter;
    EXPECT_FALSE(field.IsLargeType()) << letter;
  }
  // A field that has no type letter yet is not large.
  field.FieldType = '\0';
  EXPECT_FALSE(field.IsLargeType());
}

TEST(QueryFieldsTest, FieldWithoutTableIsRefused) {
  TMxQueryField field(nullptr);
  // The loop calls both setters through member pointers, so one body checks that each refuses a
  // null table with the same EMxException message.
  for (auto set : {&TMxQueryField::SetTable, &TMxQueryField::SetQueryTable}) {
    try {
      (field.*set)(nullptr);
      ADD_FAILURE() << "no error";
    } catch (const EMxException& error) {
      EXPECT_EQ(error.Message(), "A field must belong to a table");
    }
  }
  TMxTable table(nullptr);
  table.SetId(12);
  // TableId is read from the bound table, giving 12. Both null attempts threw, so no query table
  // was bound and QueryTableId stays 0.
  field.SetTable(&table);
  EXPECT_EQ(field.Table(), &table);
  EXPECT_EQ(field.TableId(), 12);
  EXPECT_EQ(field.QueryTableId(), 0);
}

TEST(QueryFieldsTest, AssignCopiesTheFieldAndWhatTheUserAskedOfIt) {
  TMxTable table(nullptr), queryTable(nullptr);
  table.SetId(4);
  // A negative id comes through Assign unchanged, as QueryTableId -2 below shows.
  queryTable.SetId(-2);
  TMxQueryField source(nullptr);
  source.SetId(9);
  source.SetName("AMOUNT");
  source.SetFullName("Montant");
  source.ShortType = 'N';
  source.LongType = "NUMBER";
  source.Size = 8;
  source.SetTable(&table);
  source.SetQueryTable(&queryTable);
  source.SetChecked(true);
  source.Calculated = true;
  source.SourceName = "AMOUNT_SRC";
  source.BaseName = "Montant de base";
  source.StepId = 2;
  source.SourceStepId = 1;
  source.SetTotal("sum");
  source.FieldType = 'N';
  source.Formula = "D4.AMOUNT * 2";
  source.SortOrder = sfDescending;
  source.SortRange = 3;
  source.DesignWidth = 80;
  source.SQLCriteria.Add("D4.AMOUNT > 10");
  // FormulaList gets one entry and its own Line, so the copy must report both and not only the
  // field's direct properties.
  source.FormulaList->Add()->FieldName = "AMOUNT";
  source.FormulaList->Line = "Montant ";

  TMxQueryField copy(nullptr);
  // The copy ends up pointing at the same table objects (Table() == &table), and its ids are read
  // from those tables.
  copy.Assign(&source);
  EXPECT_EQ(copy.Id(), 9);
  EXPECT_EQ(copy.Name(), "AMOUNT");
  EXPECT_EQ(copy.FullName(), "Montant");
  EXPECT_EQ(copy.ShortType, 'N');
  EXPECT_EQ(copy.LongType, "NUMBER");
  EXPECT_EQ(copy.Size, 8);
  EXPECT_EQ(copy.Table(), &table);
  EXPECT_EQ(copy.QueryTable(), &queryTable);
  EXPECT_EQ(copy.TableId(), 4);
  EXPECT_EQ(copy.QueryTableId(), -2);
  EXPECT_TRUE(copy.Checked());
  EXPECT_TRUE(copy.Calculated);
  EXPECT_EQ(copy.SourceName, "AMOUNT_SRC");
  EXPECT_EQ(copy.BaseName, "Montant de base");
  EXPECT_EQ(copy.StepId, 2);
  EXPECT_EQ(copy.SourceStepId, 1);
  EXPECT_EQ(copy.Total(), "sum");
  EXPECT_EQ(copy.FieldType, 'N');
  EXPECT_EQ(copy.Formula, "D4.AMOUNT * 2");
  EXPECT_EQ(copy.SortOrder, sfDescending);
  EXPECT_EQ(copy.SortRange, 3);
  EXPECT_EQ(copy.DesignWidth, 80);
  EXPECT_EQ(copy.SQLCriteria.ToVector(), std::vector<std::string>{"D4.AMOUNT > 10"});
  ASSERT_EQ(copy.FormulaList->Count(), 1);
  EXPECT_EQ(copy.FormulaList->Items(0)->FieldName, "AMOUNT");
  EXPECT_EQ(copy.FormulaList->Line, "Montant ");
}

TEST(QueryFieldsTest, StoredFieldReadsBackWithItsSortAndTotal) {
  TMxQueryFieldList list(nullptr);
  TMxQueryField* field = AddQueryField(list, "AMOUNT", 1);
  // SetTableId stores only the id and binds no table object, so the stream carries 4 with no
  // pointer.
  field->SetTableId(4);
  field->SetTotal("max");
  field->SortOrder = sfDescending;
  TMxQueryFieldList back(nullptr);
  // StreamBytes writes the list, and a new, empty list reads those bytes back.
  back.LoadFromVariant(StreamBytes(list));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0)->SortRange, 1);
  EXPECT_EQ(back.Items(0)->SortOrder, sfDescending);
  EXPECT_EQ(back.Items(0)->Total(), "max");
  EXPECT_EQ(back.Items(0)->TableId(), 4);
  EXPECT_EQ(back.Items(0)->Table(), nullptr) << "tables are bound by the model, not the file";
}

// ---------------------------------------------------------------- entities

class EntityFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Table 5 gets CUSTNO then NAME, and entity 1 gets a CUSTNO entry. A second entry, TOTAL with
    // id 0, is added after it. RebuildAllFields runs last, once every table exists, so the
    // AllFields read in the AddField test sees NAME of table 5 at index 1.
    customers =
        AddTestTable(model, 5, "CUSTOMER", "SALES", {{"CUSTNO", "Numéro client"}, {"NAME", "Nom"}});
    entity = AddTestEntity(*customers, 1, "Clients", {"CUSTNO"});
    TMxItem* calculated = entity->WFields->Add();
    // Id 0 marks an entry that, as the tests below show, is looked up among the current set's
    // calculated fields and not in a table.
    calculated->SetId(0);
    calculated->SetName("TOTAL");
    set = AddTestSet(model, 2, "Ventes", {"Admins"}, {});
    model.RebuildAllFields();
  }
  TMxDataModel model;
  TMxTable* customers = nullptr;
  TMxEntity* entity = nullptr;
  TMxDomain* set = nullptr;
};

TEST_F(EntityFieldTest, TableEntryResolvesToTheTableField) {
  // Entry 0 resolves by name within the entity's table. A name the table lacks gives nullptr and
  // does not throw.
  EXPECT_EQ(entity->GetField(0), customers->Fields->Items(0));
  entity->WFields->Items(0)->SetName("MISSING");
  EXPECT_EQ(entity->GetField(0), nullptr);
}

TEST_F(EntityFieldTest, EntryOfTheCurrentEntitiesResolvesThroughTheModelTables) {
  // An entity made by CurrentEntities has no table of its own, so the entry's id picks a table of
  // the model. Id 5 finds NAME as that table's second field, and id 6 matches no table.
  TMxEntity* copy = model.CurrentEntities().NewEntity();
  TMxItem* entry = copy->WFields->Add();
  entry->SetId(5);
  entry->SetName("NAME");
  EXPECT_EQ(copy->GetField(0), customers->Fields->Items(1));
  entry->SetId(6);
  EXPECT_EQ(copy->GetField(0), nullptr) << "no table 6";
}

TEST_F(EntityFieldTest, EntryWithIdZeroResolvesToACalculatedFieldOfTheCurrentSet) {
  // The id-0 entry TOTAL is looked up by name in the CalcFields of whichever set is current. It
  // resolves only while the set holding it is current.
  model.SetCurrentSet(set);
  EXPECT_EQ(entity->GetField(1), nullptr) << "the set has no TOTAL";
  TMxQueryField* total = set->CalcFields->Add();
  total->SetName("TOTAL");
  total->Calculated = true;
  EXPECT_EQ(entity->GetField(1), total);
  model.SetCurrentSet(model.MainSet());
  EXPECT_EQ(entity->GetField(1), nullptr) << "another set";
  model.SetCurrentSet(nullptr);
  EXPECT_EQ(entity->GetField(1), nullptr) << "no set";
}

TEST_F(EntityFieldTest, BadIndexIsReportedAndRaised) {
  TRecordingMessages messages;
  // Index 7 is past the entity's two entries. The error is first reported through the messages
  // service, which TRecordingMessages captures, and then EListError is thrown.
  EXPECT_THROW(entity->GetField(7), EListError);
  EXPECT_EQ(messages.errors, std::vector<std::string>{"Erreur Entity.GetFied Name= AIndex=7"});
}

TEST_F(EntityFieldTest, AddFieldAppendsAnEntryAndTellsHookClientsTheField) {
  // Entity "Deux" starts with two entries, and the hook is attached only afterwards.
  AddTestEntity(*customers, 2, "Deux", {"CUSTNO", "NAME"});
  TMxEntity* two = customers->Entities->Items(1);
  std::vector<TMxItem*> added;
  // Attaching a hook replays the existing entries to the new client, which is why two calls arrive
  // before any field is added.
  two->WFields->AddHook(&added, {}, [&added](TMxItem* item) { added.push_back(item); });
  EXPECT_EQ(added.size(), 2u) << "a new client is told the entries already there";
  added.clear();
  TMxQueryField* field = model.AllFields().Items(1);  // NAME of table 5
  // AddField appends an entry carrying the field's table id (5) and name. The hook client receives
  // the query field itself, not the new entry item.
  two->AddField(field);
  ASSERT_EQ(two->WFields->Count(), 3);
  EXPECT_EQ(two->WFields->Items(2)->Id(), 5);
  EXPECT_EQ(two->WFields->Items(2)->Name(), "NAME");
  EXPECT_EQ(added, std::vector<TMxItem*>{field});
  // The new entry resolves back to the table's NAME field like any table entry.
  EXPECT_EQ(two->GetField(2), customers->Fields->Items(1));
}

TEST_F(EntityFieldTest, FindEntrySearchesTheEntitiesInOrder) {
  AddTestEntity(*customers, 2, "Deux", {"NAME"});
  // FindEntry scans the entities in list order and returns the first entry with that name. NAME
  // exists only in the second entity and CUSTNO in the first, and an unknown name gives nullptr.
  EXPECT_EQ(customers->Entities->FindEntry("NAME"),
            customers->Entities->Items(1)->WFields->Items(0));
  EXPECT_EQ(customers->Entities->FindEntry("CUSTNO"), entity->WFields->Items(0));
  EXPECT_EQ(customers->Entities->FindEntry("NONE"), nullptr);
}

}  // namespace sorbelin::testing
