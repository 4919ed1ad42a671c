// Items and lists: identity, names, hooks and their order, updates, assignment modes,
// destruction, sorting and lookups.
#include <gtest/gtest.h>

#include "framework/MxClass.h"
#include "framework/MxTypes.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/framework/TestClasses.h"

namespace sorbelin::testing {
namespace {

// Records every notification a client receives, as "change:NAME", "add:NAME", "remove:NAME".
struct Recorder {
  std::vector<std::string> events;
  // Registers this recorder as a hook client. The change handler is always set. An empty
  // TItemEvent leaves the add and remove handlers unset, so only changes are recorded.
  void Watch(TMxItem& item, bool withAddRemove = true) {
    item.AddHook(
        this, [this](TMxItem* sender) { events.push_back("change:" + sender->Name()); },
        withAddRemove ? TItemEvent([this](TMxItem* e) { events.push_back("add:" + e->Name()); })
                      : TItemEvent(),
        withAddRemove ? TItemEvent([this](TMxItem* e) { events.push_back("remove:" + e->Name()); })
                      : TItemEvent());
  }
};

// Returns a heap list the caller must own or free. Add numbers the entries, so a, b and c get Ids
// 1, 2 and 3.
TTestLeafList* ListOfThree(TMxItem* owner) {
  auto* list = new TTestLeafList(owner);
  for (const char* name : {"a", "b", "c"}) list->Add()->SetName(name);
  return list;
}

}  // namespace

// Add gives the new entry Id Count()+1, which can reuse an Id after removals. NextId is the
// largest Id plus one: after Ids 1, 5 and 3 it is 6.
TEST(ItemListTest, AddNumbersByCountAndNextIdByLargestId) {
  TTestLeafList list(nullptr);
  TTestLeaf* first = list.Add();
  EXPECT_EQ(first->Id(), 1);
  first->Free();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Add()->Id(), 1) << "Add may repeat an Id after removals";

  TTestLeafList ids(nullptr);
  EXPECT_EQ(ids.NextId(), 1);
  for (int id : {1, 5, 3}) ids.EnsureId(id);
  EXPECT_EQ(ids.NextId(), 6);
  // EnsureId returns the entry already holding Id 5, the second one ensured, at index 1, and adds
  // nothing.
  EXPECT_EQ(ids.EnsureId(5), ids.Items(1)) << "EnsureId finds an existing Id";
  EXPECT_EQ(ids.Count(), 3);
}

// An item constructed with a list as owner is appended without firing the list's add hooks. An
// item with no owner reports index -1.
TEST(ItemListTest, CreatingWithAListOwnerAppendsWithoutNotification) {
  Recorder recorder;  // outlives the list it watches
  TTestLeafList list(nullptr);
  recorder.Watch(list);
  auto* leaf = new TTestLeaf(&list);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(leaf->Index(), 0);
  EXPECT_EQ(leaf->Owner(), &list);
  EXPECT_TRUE(recorder.events.empty());
  TTestLeaf alone(nullptr);
  EXPECT_EQ(alone.Index(), -1);
}

// The name comparison is exact: setting "Ville" twice notifies once, and "VILLE" differs only in
// case yet notifies again.
TEST(ItemListTest, SetNameNotifiesOnlyOnAnExactChange) {
  TMxItem item(nullptr);
  Recorder recorder;
  recorder.Watch(item, false);
  item.SetName("Ville");
  item.SetName("Ville");
  item.SetName("VILLE");
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"change:Ville", "change:VILLE"}));
}

// Adding a hook that has an add handler replays add for every existing entry in list order.
// RemoveHook replays remove from last to first before dropping the hook.
TEST(ItemListTest, HooksOnAListReplayEntriesInOrderWhenAddedAndRemoved) {
  std::unique_ptr<TTestLeafList> list(ListOfThree(nullptr));
  Recorder recorder;
  recorder.Watch(*list);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"add:a", "add:b", "add:c"}));
  recorder.events.clear();
  list->RemoveHook(&recorder);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"remove:c", "remove:b", "remove:a"}));
  EXPECT_EQ(list->HookCount(), 0u);
  list->RemoveHook(&recorder);  // a client without hook: nothing
}

// Two clients share the list. Change and add handlers run in the order the hooks were added, and
// remove handlers run in the reverse order.
TEST(ItemListTest, ChangeAndAddGoInRegistrationOrderRemoveInReverse) {
  TTestLeafList list(nullptr);
  std::vector<std::string> order;
  int clients[2];
  for (int i = 0; i < 2; ++i) {
    std::string tag = std::to_string(i);
    list.AddHook(
        &clients[i], [&order, tag](TMxItem*) { order.push_back("change" + tag); },
        [&order, tag](TMxItem*) { order.push_back("add" + tag); },
        [&order, tag](TMxItem*) { order.push_back("remove" + tag); });
  }
  TTestLeaf* leaf = list.Add();
  list.Changed();
  leaf->Free();
  EXPECT_EQ(order,
            (std::vector<std::string>{"add0", "add1", "change0", "change1", "remove1", "remove0"}));
}

// Clear on an owning list announces each entry's removal from last to first. A reference list
// empties silently and leaves the entries alive in their own list.
TEST(ItemListTest, ClearNotifiesOwnedEntriesButNotReferences) {
  Recorder recorder;  // outlives the lists it watches
  std::unique_ptr<TTestLeafList> owned(ListOfThree(nullptr));
  recorder.Watch(*owned, true);
  recorder.events.clear();
  owned->Clear();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"remove:c", "remove:b", "remove:a"}));
  EXPECT_FALSE(owned->IsDestroying()) << "Clear clears the list's destroying mark afterwards";

  std::unique_ptr<TTestLeafList> source(ListOfThree(nullptr));
  TTestRefList refs(nullptr);
  for (TTestLeaf* leaf : *source) refs.Append(leaf);
  Recorder refRecorder;
  refRecorder.Watch(refs, false);
  // The source pointer serves only as a second client key. The remove handler must stay silent
  // during refs.Clear().
  refs.AddHook(&source, {}, {}, [&](TMxItem*) { refRecorder.events.push_back("removed"); });
  refRecorder.events.clear();
  refs.Clear();
  EXPECT_TRUE(refRecorder.events.empty());
  EXPECT_EQ(refs.Count(), 0);
  EXPECT_EQ(source->Count(), 3) << "a reference list never destroys its entries";
}

// Free takes the entry out of its owner and fires the owner's remove hooks. The entries after it
// move down one index.
TEST(ItemListTest, FreeLeavesTheOwnerWhoseHooksSeeTheRemoval) {
  Recorder recorder;  // outlives the lists it watches
  std::unique_ptr<TTestLeafList> list(ListOfThree(nullptr));
  recorder.Watch(*list);
  recorder.events.clear();
  int liveCountDuringRemoval = -1;
  list->AddHook(&liveCountDuringRemoval, {}, {},
                [&](TMxItem*) { liveCountDuringRemoval = list->LiveCount(); });
  list->Items(1)->Free();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"remove:b"}));
  // The hook sees a live count of 2 out of the three entries, so the entry being freed no longer
  // counts as live during its removal.
  EXPECT_EQ(liveCountDuringRemoval, 2);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Items(1)->Name(), "c");
  list->RemoveHook(&liveCountDuringRemoval);  // the counter lives shorter than the list
}

// BeginUpdate and EndUpdate nest by count. An EndUpdate with no matching BeginUpdate does nothing,
// and one change notification fires only when the outermost EndUpdate ends.
TEST(ItemListTest, UpdatesNestAndNotifyOnceAtTheEnd) {
  TMxItem item(nullptr);
  Recorder recorder;
  recorder.Watch(item, false);
  item.EndUpdate();  // without BeginUpdate: nothing
  EXPECT_TRUE(recorder.events.empty());
  item.BeginUpdate();
  item.BeginUpdate();
  EXPECT_TRUE(item.IsUpdating());
  item.EndUpdate();
  EXPECT_TRUE(recorder.events.empty());
  item.EndUpdate();
  EXPECT_EQ(recorder.events.size(), 1u);
  EXPECT_FALSE(item.IsUpdating());
}

// An update on an owning list reaches its entries. Each entry leaves updating at the list's
// EndUpdate and sends its own change then, as entry c does here.
TEST(ItemListTest, ListUpdatesReachOwnedEntries) {
  Recorder recorder;  // outlives the lists it watches
  std::unique_ptr<TTestLeafList> list(ListOfThree(nullptr));
  recorder.Watch(*list->Items(2), false);
  list->BeginUpdate();
  EXPECT_TRUE(list->Items(2)->IsUpdating());
  list->EndUpdate();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"change:c"}));
}

// FindHook accepts either the client pointer or the hook itself. It returns nullptr when nothing
// matches, unless the second argument asks it to throw with the item's TagName.
TEST(ItemListTest, FindHookByClientOrHookAndMustExistMessage) {
  TMxItem item(nullptr);
  item.SetId(4);
  item.SetName("X");
  int client;
  TMxHook* hook = item.AddHook(&client, {});
  EXPECT_EQ(item.FindHook(&client), hook);
  EXPECT_EQ(item.FindHook(hook), hook);
  int other;
  EXPECT_EQ(item.FindHook(&other), nullptr);
  try {
    item.FindHook(&other, true);
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "No hooks defined for TMxItem4-X");
  }
}

// Assign copies Id and Name from another item. A null source and a source that is not an item
// throw, each with its own error class.
TEST(ItemListTest, AssignCopiesIdAndNameAndRefusesNil) {
  TMxItem source(nullptr), target(nullptr);
  source.SetId(9);
  source.SetName("Pays");
  target.Assign(&source);
  EXPECT_EQ(target.Id(), 9);
  EXPECT_EQ(target.Name(), "Pays");
  try {
    target.Assign(nullptr);
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Cannot assign NIL to TMxItem");
  }
  TStringList strings;
  EXPECT_THROW(target.Assign(&strings), EInvalidCast);
}

// In the default mode the target's old entries are dropped and replaced by new copies owned by the
// target.
TEST(ItemListTest, ListAssignReplacesWithCopiesByDefault) {
  std::unique_ptr<TTestLeafList> source(ListOfThree(nullptr));
  TTestLeafList target(nullptr);
  target.Add()->SetName("old");
  target.Assign(source.get());
  ASSERT_EQ(target.Count(), 3);
  EXPECT_NE(target.Items(0), source->Items(0)) << "entries are copies";
  EXPECT_EQ(target.Items(2)->Name(), "c");
  EXPECT_EQ(target.Items(2)->Owner(), &target);
}

// In place, the target's two entries are overwritten with a and b. Source entry c has no slot, so
// EListError is thrown after those updates.
TEST(ItemListTest, ListAssignInPlaceKeepsEntriesAndFailsOnShorterTarget) {
  std::unique_ptr<TTestLeafList> source(ListOfThree(nullptr));
  TTestLeafList target(nullptr);
  TTestLeaf* kept = target.Add();
  target.Add();
  {
    // TSwitchScope sets the global switch for its scope and puts back the earlier value on exit,
    // even when an exception leaves it.
    TSwitchScope inPlace(ListAssignReplaces, false);
    EXPECT_THROW(target.Assign(source.get()), EListError);
  }
  EXPECT_TRUE(ListAssignReplaces) << "the switch is restored after the failure";
  EXPECT_EQ(target.Items(0), kept) << "existing entries are updated in place";
  EXPECT_EQ(kept->Name(), "a");
  EXPECT_EQ(target.Items(1)->Name(), "b");
  EXPECT_EQ(target.Count(), 2);
}

// Assigning a reference list copies the pointers, so both lists point at the same leaves.
TEST(ItemListTest, ReferenceListAssignSharesEntries) {
  std::unique_ptr<TTestLeafList> source(ListOfThree(nullptr));
  TTestRefList refs(nullptr), copy(nullptr);
  for (TTestLeaf* leaf : *source) refs.Append(leaf);
  copy.Assign(&refs);
  EXPECT_EQ(copy.Items(1), source->Items(1));
}

// Assigning a list to a TStringList gives one line per entry name with the entry as that line's
// object. Any other target type raises EConvertError naming both classes.
TEST(ItemListTest, ListAssignsToStringListsOnly) {
  std::unique_ptr<TTestLeafList> list(ListOfThree(nullptr));
  TStringList strings;
  strings.Assign(list.get());
  EXPECT_EQ(strings.ToVector(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(strings.Objects(1), list->Items(1));
  try {
    list->Items(0)->Font.Assign(list.get());
    FAIL();
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "TMxList can not assign to TTestFont");
  }
}

// Duplicate creates an entry of the same class in the new owner and copies the source into it. The
// add hook fires between those two steps.
TEST(ItemListTest, DuplicateMakesAnAnnouncedCopyInTheNewOwner) {
  Recorder recorder;  // outlives the lists it watches
  std::unique_ptr<TTestLeafList> list(ListOfThree(nullptr));
  list->Items(0)->Count = 12;
  TTestLeafList other(nullptr);
  recorder.Watch(other);
  TMxItem* copy = list->Items(0)->Duplicate(&other);
  ASSERT_EQ(other.Count(), 1);
  EXPECT_EQ(other.Items(0), copy);
  EXPECT_EQ(copy->ClassType().Name(), "TTestLeaf");
  // the copy is announced before it is assigned, so its name is still empty then
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"add:"}));
  EXPECT_EQ(copy->Name(), "a");
}

// FindByName compares exactly by default. With the switch off, "élève" finds "Élève", so the
// accented capital letter also folds.
TEST(ItemListTest, FindByNameIsExactUnlessSwitchedAndTheSwitchNestsAndRestores) {
  std::unique_ptr<TTestLeafList> list(ListOfThree(nullptr));
  list->Items(2)->SetName("Élève");
  EXPECT_EQ(list->FindByName("élève"), nullptr);
  {
    TSwitchScope outer(NameLookupCaseSensitive, false);
    EXPECT_EQ(list->FindByName("élève"), list->Items(2));
    try {
      TSwitchScope inner(NameLookupCaseSensitive, false);
      throw EMxAbort("stop");
    } catch (const EMxAbort&) {
    }
    EXPECT_FALSE(NameLookupCaseSensitive) << "the inner scope restores the outer value";
  }
  EXPECT_TRUE(NameLookupCaseSensitive);
  // The Ids are 1 to 3 in list order, so Id 2 is at index 1. An unknown Id gives nullptr.
  EXPECT_EQ(list->FindById(2), list->Items(1));
  EXPECT_EQ(list->FindById(42), nullptr);
}

// The sort compares the code page 1252 bytes of each key: B (0x42), then a (0x61), then ab, then
// b, then € (0x80), then é (0xE9). Capitals therefore come before small letters.
TEST(ItemListTest, SortOrdersByKeyBytewiseInCodePage1252WithoutNotifying) {
  TTestLeafList list(nullptr);
  // In code page 1252 "€" is 0x80, below "é" (0xE9); as UTF-8 it would sort after it.
  for (const char* name : {"b", "é", "€", "B", "ab", "a"}) list.Add()->SetName(name);
  Recorder recorder;
  recorder.Watch(list, false);
  list.Sort();
  std::vector<std::string> names;
  for (TTestLeaf* leaf : list) names.push_back(leaf->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b", "€", "é"}));
  EXPECT_TRUE(recorder.events.empty());
}

// Items checks both ends of the range. Last() on an empty list returns nullptr instead of
// throwing.
TEST(ItemListTest, ItemsOutOfRangeIsAListError) {
  TTestLeafList list(nullptr);
  EXPECT_THROW(list.Items(0), EListError);
  EXPECT_THROW(list.Items(-1), EListError);
  EXPECT_EQ(list.Last(), nullptr);
}

// Insert fires add for the new entry. Exchange fires only a change on the list itself, whose empty
// name gives "change:".
TEST(ItemListTest, InsertNotifiesAndExchangeSignalsAChange) {
  Recorder recorder;  // outlives the lists it watches
  std::unique_ptr<TTestLeafList> list(ListOfThree(nullptr));
  recorder.Watch(*list);
  recorder.events.clear();
  TTestLeaf* extra = new TTestLeaf(nullptr);
  extra->SetName("z");
  list->Insert(0, extra);
  // Index 3 is the last of four entries, so z ends up at the end.
  list->Exchange(0, 3);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"add:z", "change:"}));
  EXPECT_EQ(list->Items(3), extra);
  // extra was created without owner: the list owns it now all the same
}

// TagName joins the class name, the Id, "-" and the name. The same form names objects in reference
// records and error messages.
TEST(ItemListTest, TagNameIsClassIdAndName) {
  TTestLeaf leaf(nullptr);
  leaf.SetId(12);
  leaf.SetName("ORDERS");
  EXPECT_EQ(leaf.TagName(), "TTestLeaf12-ORDERS");
}

// ForEach passes the same data pointer to every call, in list order. FillStrings first empties the
// string list, then adds each name and calls the callback once per entry.
TEST(ItemListTest, ForEachAndFillStringsVisitEntriesInOrder) {
  std::unique_ptr<TTestLeafList> list(ListOfThree(nullptr));
  std::string visited, separator = "-";
  list->ForEach(
      [&](void* data, TMxItem* entry) {
        visited += *static_cast<std::string*>(data) + entry->Name();
      },
      &separator);
  EXPECT_EQ(visited, "-a-b-c");
  TStringList strings;
  strings.Add("old");
  int calls = 0;
  list->FillStrings(strings, [&](void*, TMxItem*) { ++calls; });
  EXPECT_EQ(strings.ToVector(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(calls, 3);
}

// --- files ---

TEST(ItemListTest, FileBecomesModifiedByChangesButNotWhileLoadingOrSaving) {
  // Only the change notification from SetName is recorded, because the recorder watches without
  // add and remove handlers.
  TTestDoc doc;
  Recorder recorder;
  recorder.Watch(doc, false);
  EXPECT_FALSE(doc.Modified());
  doc.SetName("Nouveau");
  EXPECT_TRUE(doc.Modified());
  doc.SetModified(false);
  EXPECT_FALSE(doc.Modified()) << "SetModified's own notification does not set it again";
  // Two changes arrive: one from SetName and one from SetModified(false).
  EXPECT_EQ(recorder.events.size(), 2u);
  // Loading the document's own stream leaves it unmodified, because changes made while loading do
  // not set the flag.
  doc.LoadFromVariant(StreamBytes(doc));
  EXPECT_FALSE(doc.Modified());
}

}  // namespace sorbelin::testing
