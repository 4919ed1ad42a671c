// Tables, fields and links of a model: adding tables from the database, display names
// made unique and checked, links guessed between tables, names in SQL, and the refresh of
// tables whose columns changed with everything that referred to a dropped column.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "datamodel/MxDm.h"
#include "framework/MxExceptions.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

// Database key shared by the fake driver's table map and each table's Database;
// AnalyseTablesLogsIn... matches it against a database entry written with a trailing separator.
const char* const kSales = "/data/sales";

// The type letters of the installation's field type table, as the tests see them.
char TestShortType(const std::string& typeName) {
  // Maps the long type names the tests expect to one letter each; any other name gives '\0', the
  // same letter fields get when ShortType is null.
  if (typeName == "NUMBER") return 'N';
  if (typeName == "ALPHA") return 'A';
  if (typeName == "MONEY") return '$';
  if (typeName == "DATE") return 'D';
  return '\0';
}

// Columns as name, engine type and size, then the key columns, then an empty last member; CUSTNO
// is the only key, so it is read with Idx 1 and the other columns with Idx 0.
FakeTable CustomerTable() {
  return {{{"CUSTNO", ftFloat, 0}, {"NAME", ftString, 30}, {"CITY", ftString, 20}}, {"CUSTNO"}, {}};
}

// CUSTNO here has the name and type of CUSTOMER's key column, which is what lets the link from
// ORDERS to CUSTOMER be guessed; the currency column with size 10 and 2 decimals is read as MONEY.
FakeTable OrdersTable() {
  return {{{"ORDERNO", ftFloat, 0}, {"CUSTNO", ftFloat, 0}, {"AMOUNT", ftCurrency, 10, 2}},
          {"ORDERNO"},
          {}};
}

// Copies the report lines into a vector so the whole report can be compared with one EXPECT_EQ.
std::vector<std::string> Lines(const TStrings& strings) { return strings.ToVector(); }

// Display names (FullName) in field order, not the physical column names.
std::vector<std::string> FullNames(const TMxTable& table) {
  std::vector<std::string> names;
  for (TDmField* field : *table.Fields) names.push_back(field->FullName());
  return names;
}

// Physical names of any item list, used for entity entries and set fields.
std::vector<std::string> Names(const TMxList& list) {
  std::vector<std::string> names;
  for (TMxItem* entry : list) names.push_back(entry->GetName());
  return names;
}

// A model whose engine driver is a FakeDriver holding CUSTOMER.DB and ORDERS.DB.
class TablesTest : public ::testing::Test {
 protected:
  // ShortType is installed before any AddTable because each field gets its letter as it is read;
  // both tables sit in the same fake database.
  void SetUp() override {
    services_->ShortType = TestShortType;
    Driver().Databases[kSales]["CUSTOMER.DB"] = CustomerTable();
    Driver().Databases[kSales]["ORDERS.DB"] = OrdersTable();
  }
  void TearDown() override {
    // Runs after every test, including the ones where a table fails to open, so each description
    // opened through the driver must have been released by then.
    EXPECT_EQ(Driver().OpenDatasets, 0) << "every table description is released";
  }
  FakeDriver& Driver() { return scope_.Driver(); }
  // CUSTOMER then ORDERS, added as the administration program does.
  void AddBoth() {
    // The order fixes the Ids and positions the later checks use: CUSTOMER becomes Id 2 at
    // position 0, ORDERS Id 3 at position 1. The ASSERT only leaves this helper, not the test.
    model_.AddTable(kSales, "CUSTOMER.DB");
    model_.AddTable(kSales, "ORDERS.DB");
    ASSERT_EQ(model_.Tables->Count(), 2);
  }
  // Valid only after AddBoth; Items(0) is CUSTOMER and Items(1) is ORDERS.
  TMxTable& Customer() { return *model_.Tables->Items(0); }
  TMxTable& Orders() { return *model_.Tables->Items(1); }

  // Declared before model_, so the services and the fake driver are built before the model and
  // destroyed after it.
  TServicesScope services_;
  FakeDriverScope scope_;
  // Collects the error messages the model reports, such as the failure to open a table.
  TRecordingMessages messages_;
  TMxDataModel model_;
};

TEST_F(TablesTest, AddTableReadsTheDescriptionIntoTableEntityAndFields) {
  // every field reaches the views of the field list as it is added
  std::vector<std::string> notified;
  // Each table added gets a hook on its own field list, so the inner hook sees every field as it
  // is added; notified outlives both hooks because it lives until the end of the test.
  model_.Tables->AddHook(this, {}, [&](TMxItem* item) {
    static_cast<TMxTable*>(item)->Fields->AddHook(
        this, {}, [&](TMxItem* field) { notified.push_back(field->GetName()); });
  });
  AddBoth();
  EXPECT_TRUE(messages_.errors.empty());
  // Six names: the three columns of each table in column order, with CUSTNO once per table.
  EXPECT_EQ(notified,
            (std::vector<std::string>{"CUSTNO", "NAME", "CITY", "ORDERNO", "CUSTNO", "AMOUNT"}));

  struct Expected {
    int table;
    const char* name;
    int idx;
    char shortType;
    const char* longType;
    int size;
    int decimals;
  };
  // The key column of each table has Idx 1; ORDERS.CUSTNO has Idx 0 because key columns are
  // counted per table. Float columns have size 0, and currency keeps its size 10 and 2 decimals.
  const Expected fields[] = {
      {0, "CUSTNO", 1, 'N', "NUMBER", 0, 0}, {0, "NAME", 0, 'A', "ALPHA", 30, 0},
      {0, "CITY", 0, 'A', "ALPHA", 20, 0},   {1, "ORDERNO", 1, 'N', "NUMBER", 0, 0},
      {1, "CUSTNO", 0, 'N', "NUMBER", 0, 0}, {1, "AMOUNT", 0, '$', "MONEY", 10, 2},
  };
  // Separate counters let the rows walk each table's field list in order, whichever table a row
  // names.
  int position[2] = {0, 0};
  for (const Expected& e : fields) {
    TMxTable* table = model_.Tables->Items(e.table);
    TDmField* field = table->Fields->Items(position[e.table]++);
    SCOPED_TRACE(table->GetName() + "." + field->GetName());
    EXPECT_EQ(field->GetName(), e.name);
    // Right after AddTable the display name equals the physical name; suffixes only come with
    // MakeFullNamesUnique.
    EXPECT_EQ(field->FullName(), e.name);
    EXPECT_EQ(field->Idx, e.idx);
    EXPECT_EQ(field->ShortType, e.shortType);
    EXPECT_EQ(field->LongType, e.longType);
    EXPECT_EQ(field->Size, e.size);
    EXPECT_EQ(field->Decimals, e.decimals);
    // Fields inside a table carry Id 0; the table Id is reached through Table().
    EXPECT_EQ(field->Id(), 0);
    EXPECT_EQ(field->Table(), table);
  }

  struct ExpectedTable {
    int id;
    const char* name;
    const char* fullName;
    const char* entity;
  };
  // The first table added to a model gets Id 2, the next one 3; FullName is "Table " followed by
  // the table name.
  const ExpectedTable tables[] = {{2, "CUSTOMER.DB", "Table CUSTOMER.DB", "Customer"},
                                  {3, "ORDERS.DB", "Table ORDERS.DB", "Orders"}};
  for (int t = 0; t < 2; ++t) {
    TMxTable* table = model_.Tables->Items(t);
    EXPECT_EQ(table->Id(), tables[t].id);
    EXPECT_EQ(table->GetName(), tables[t].name);
    EXPECT_EQ(table->FullName, tables[t].fullName);
    EXPECT_EQ(table->Database, kSales);
    ASSERT_EQ(table->Entities->Count(), 1);
    TMxEntity* entity = table->Entities->Items(0);
    // The single entity of each table has Id 1, whatever the table's Id.
    EXPECT_EQ(entity->Id(), 1);
    EXPECT_EQ(entity->GetName(), tables[t].entity);
    // one entry per column, designating it by table Id and column name
    ASSERT_EQ(entity->WFields->Count(), table->Fields->Count());
    for (int i = 0; i < table->Fields->Count(); ++i) {
      // Each entity entry holds the table's Id, and GetField resolves entry i to the column at the
      // same position.
      EXPECT_EQ(entity->WFields->Items(i)->Id(), table->Id());
      EXPECT_EQ(entity->GetField(i), table->Fields->Items(i));
    }
  }
}

TEST_F(TablesTest, AddTableOfAMissingOrEmptyTableAddsNothing) {
  // A table with no columns is found by the driver but yields nothing to add, and unlike a missing
  // table it reports no error.
  Driver().Databases[kSales]["EMPTY.DB"] = FakeTable{};
  model_.AddTable(kSales, "NOPE.DB");
  model_.AddTable(kSales, "EMPTY.DB");
  EXPECT_EQ(model_.Tables->Count(), 0);
  // Only the missing table is reported; the message is the untranslated source text with the table
  // name filled in.
  EXPECT_EQ(messages_.errors, std::vector<std::string>{"Ouverture de la table NOPE.DB impossible"});
  // the next table is still the first one of the model
  model_.AddTable(kSales, "ORDERS.DB");
  ASSERT_EQ(model_.Tables->Count(), 1);
  // Still Id 2 after two failed additions: a table that is not added uses up no Id.
  EXPECT_EQ(model_.Tables->Items(0)->Id(), 2);
}

TEST_F(TablesTest, EntityNameIsTheTableNameCapitalised) {
  // Only the last extension is dropped ("line.items.txt" gives "Line.items"), then the first
  // letter is raised and the rest lowered, accented letters included.
  const std::pair<const char*, const char*> cases[] = {{"CUSTOMER.DB", "Customer"},
                                                       {"orders", "Orders"},
                                                       {"ÉTATS.DBF", "États"},
                                                       {"line.items.txt", "Line.items"}};
  for (const auto& [tableName, entity] : cases) {
    // A fresh model per case keeps each table the first and only one of its model.
    Driver().Databases[kSales][tableName] = CustomerTable();
    TMxDataModel model;
    model.AddTable(kSales, tableName);
    ASSERT_EQ(model.Tables->Count(), 1) << tableName;
    EXPECT_EQ(model.Tables->Items(0)->Entities->Items(0)->GetName(), entity) << tableName;
  }
}

// With no field type table every field's letter is '\0', whatever its type.
TEST_F(TablesTest, ShortTypeIsZeroWithoutTheFieldTypeTable) {
  services_->ShortType = nullptr;
  model_.AddTable(kSales, "CUSTOMER.DB");
  for (TDmField* field : *model_.Tables->Items(0)->Fields) EXPECT_EQ(field->ShortType, '\0');
}

TEST_F(TablesTest, CustomerAndOrdersGetUniqueFullNamesKeyColumnFirst) {
  AddBoth();
  // CUSTOMER.CUSTNO is a key column and keeps its name; ORDERS.CUSTNO is not, so it takes the
  // smallest free suffix, giving CUSTNO_1.
  model_.Tables->MakeFullNamesUnique();
  EXPECT_EQ(FullNames(Customer()), (std::vector<std::string>{"CUSTNO", "NAME", "CITY"}));
  EXPECT_EQ(FullNames(Orders()), (std::vector<std::string>{"ORDERNO", "CUSTNO_1", "AMOUNT"}));
  // the physical names stay
  EXPECT_EQ(Orders().Fields->Items(1)->GetName(), "CUSTNO");
  // After the renaming no two fields share a display name, so the check raises nothing.
  EXPECT_NO_THROW(model_.Tables->CheckAllFullNames());
}

TEST_F(TablesTest, AutoLinkReportsEveryAttemptAndLinksOrdersToCustomer) {
  AddBoth();
  // Every ordered pair of tables is tried. CUSTOMER as master fails because ORDERS' key ORDERNO
  // has no counterpart in CUSTOMER; ORDERS as master succeeds through CUSTOMER's key CUSTNO.
  model_.AutoLink();
  EXPECT_EQ(Lines(model_.Report), (std::vector<std::string>{
                                      "Début d'analyse des liens.",
                                      "",
                                      "Lien CUSTOMER.DB -> ORDERS.DB",
                                      "-Echec: Aucun lien supposable",
                                      "",
                                      "Lien ORDERS.DB -> CUSTOMER.DB",
                                      "-SUCCES",
                                      "",
                                      "Analyse des liens terminée.",
                                  }));
  // Master and Detail are table Ids: ORDERS (3) is the master of CUSTOMER (2). The table link
  // keeps empty names, and the column pair is held in FLinks.
  ASSERT_EQ(model_.TLinks->Count(), 1);
  TMxLink* link = model_.TLinks->Items(0);
  EXPECT_EQ(link->Owner(), model_.TLinks.get());
  EXPECT_EQ(link->Master, 3);
  EXPECT_EQ(link->Detail, 2);
  EXPECT_TRUE(link->MasterName.empty());
  EXPECT_TRUE(link->DetailName.empty());
  ASSERT_EQ(link->FLinks->Count(), 1);
  TMxFLink* pair = link->FLinks->Items(0);
  // The pair entry carries its own table link with the same two Ids, and the column names sit in
  // its field link.
  EXPECT_EQ(pair->TablesLink->Master, 3);
  EXPECT_EQ(pair->TablesLink->Detail, 2);
  EXPECT_EQ(pair->FieldsLink->MasterName, "CUSTNO");
  EXPECT_EQ(pair->FieldsLink->DetailName, "CUSTNO");
  // FindLink looks in one direction only, so swapping master and detail finds nothing.
  EXPECT_EQ(model_.TLinks->FindLink(3, 2), link);
  EXPECT_EQ(model_.TLinks->FindLink(2, 3), nullptr);

  model_.Report.Clear();
  // A second run adds nothing: CUSTOMER to ORDERS would close a cycle, and CUSTOMER already has a
  // master.
  model_.AutoLink();
  EXPECT_EQ(Lines(model_.Report), (std::vector<std::string>{
                                      "Début d'analyse des liens.",
                                      "",
                                      "Lien CUSTOMER.DB -> ORDERS.DB",
                                      "-Echec: La table ORDERS.DB est déjà maître de la "
                                      "table CUSTOMER.DB",
                                      "",
                                      "Lien ORDERS.DB -> CUSTOMER.DB",
                                      "-Echec: La table CUSTOMER.DB est déjà liée",
                                      "",
                                      "Analyse des liens terminée.",
                                  }));
  EXPECT_EQ(model_.TLinks->Count(), 1);
}

TEST_F(TablesTest, ReportTextsPassThroughTheDictionary) {
  AddBoth();
  // The translated text is used as the format, so "%%" prints one percent sign and "%.8s" cuts
  // "CUSTOMER.DB" to "CUSTOMER"; keys without a translation come back unchanged.
  services_->Translator = [](std::string_view key) -> std::string {
    if (key == "Lien %s -> %s") return "Link %s -> %s (100%%)";
    if (key == "-SUCCES") return "-SUCCESS";
    if (key == "-Echec: La table %s est déjà liée") return "-Failed: %.8s has a master";
    return std::string(key);
  };
  // TryLink takes positions, here ORDERS as master of CUSTOMER; unlike AutoLink it writes no
  // opening or closing lines to the report.
  EXPECT_TRUE(model_.TryLink(1, 0));
  // Fails because CUSTOMER already has a master, which is the translated failure the last report
  // line shows.
  EXPECT_FALSE(model_.TryLink(1, 0));
  EXPECT_EQ(Lines(model_.Report), (std::vector<std::string>{
                                      "Link ORDERS.DB -> CUSTOMER.DB (100%)",
                                      "-SUCCESS",
                                      "Link ORDERS.DB -> CUSTOMER.DB (100%)",
                                      "-Failed: CUSTOMER has a master",
                                  }));
}

// Tables A, B, C, D with a key column K each; links are set up by hand.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four tables whose one key column K has the same name and type, so a link can be guessed
    // between any two; only the checks on existing links can refuse one.
    for (const char* name : {"A", "B", "C", "D"}) {
      TMxTable* table = model_.Tables->Add();
      table->SetId(model_.Tables->NextId());
      table->SetName(name);
      TDmField* key = table->Fields->Add();
      key->SetName("K");
      key->LongType = "NUMBER";
      key->Idx = 1;
    }
  }
  // Adds a table link directly, without TryLink's checks and without writing to the report.
  void Link(int masterPos, int detailPos) {
    TMxLink* link = model_.TLinks->Add();
    link->Master = model_.Tables->Items(masterPos)->Id();
    link->Detail = model_.Tables->Items(detailPos)->Id();
  }
  TMxDataModel model_;
};

TEST_F(LinkTest, TryLinkRefusesASecondMasterAndCycles) {
  struct Case {
    std::vector<std::pair<int, int>> links;  // positions master -> detail
    int master, detail;
    bool linked;
    std::string result;
  };
  // Traces: C to itself is refused as a cycle. With A->B->C, C as master of A fails because A is
  // already master of C through B. With A->B and C->D, D as master of A succeeds because A is
  // master of neither C nor D.
  const Case cases[] = {
      {{}, 0, 1, true, "-SUCCES"},
      {{}, 2, 2, false, "-Echec: La table C est déjà maître de la table C"},
      {{{0, 1}}, 2, 1, false, "-Echec: La table B est déjà liée"},
      {{{0, 1}, {1, 2}}, 2, 0, false, "-Echec: La table A est déjà maître de la table C"},
      {{{0, 1}, {1, 2}, {2, 3}}, 3, 0, false, "-Echec: La table A est déjà maître de la table D"},
      {{{0, 1}, {1, 2}}, 2, 3, true, "-SUCCES"},
      {{{0, 1}, {2, 3}}, 3, 0, true, "-SUCCES"},
  };
  for (const Case& c : cases) {
    // The fixture's model is shared by all cases, so links and report are reset for each one.
    model_.TLinks->Clear();
    model_.Report.Clear();
    for (auto [m, d] : c.links) Link(m, d);
    std::string master = model_.Tables->Items(c.master)->GetName();
    std::string detail = model_.Tables->Items(c.detail)->GetName();
    SCOPED_TRACE(master + " -> " + detail);
    EXPECT_EQ(model_.TryLink(c.master, c.detail), c.linked);
    EXPECT_EQ(Lines(model_.Report),
              (std::vector<std::string>{"Lien " + master + " -> " + detail, c.result}));
    // A link is added only when TryLink succeeds.
    EXPECT_EQ(model_.TLinks->Count(), static_cast<int>(c.links.size()) + (c.linked ? 1 : 0));
  }
}

TEST(GuessLinkTest, PairsFieldsOfEqualNameAndTypeWithTheDetailKey) {
  TMxDataModel model;
  struct Column {
    const char* name;
    const char* type;
    int idx;
  };
  // Builds a table with no database; Idx above 0 marks a key column, and the values give the order
  // of the keys.
  auto addTable = [&](int id, std::vector<Column> columns) {
    TMxTable* table = model.Tables->Add();
    table->SetId(id);
    for (const Column& c : columns) {
      TDmField* field = table->Fields->Add();
      field->SetName(c.name);
      field->LongType = c.type;
      field->Idx = c.idx;
    }
    return table;
  };
  TMxTable* a = addTable(7, {{"Region", "ALPHA", 0},
                             {"YEAR", "NUMBER", 0},
                             {"CODE", "ALPHA", 1},
                             {"SHOP", "ALPHA", 0},
                             {"NOTE", "ALPHA", 0}});
  TMxTable* b = addTable(9, {{"SHOP", "NUMBER", 1},    // other type
                             {"YEAR", "NUMBER", 2},    // same type, key
                             {"REGION", "ALPHA", 3},   // name in another case
                             {"CODE", "ALPHA", 0},     // not a key column
                             {"OTHER", "ALPHA", 4}});  // no counterpart
  // Master fields are paired with detail key columns of the same name in any case and the same
  // type: Region with REGION and YEAR with YEAR; SHOP differs in type, B's CODE is not a key, NOTE
  // has no counterpart.
  std::unique_ptr<TMxLink> link = model.GuessLink(*a, *b);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Master, 7);
  EXPECT_EQ(link->Detail, 9);
  std::vector<std::string> pairs;
  for (TMxFLink* pair : *link->FLinks) {
    EXPECT_EQ(pair->TablesLink->Master, 7);
    EXPECT_EQ(pair->TablesLink->Detail, 9);
    pairs.push_back(pair->FieldsLink->MasterName + "=" + pair->FieldsLink->DetailName);
  }
  // in the order of the master's fields
  EXPECT_EQ(pairs, (std::vector<std::string>{"Region=REGION", "YEAR=YEAR"}));
  // A's only key column is CODE, which B does hold but not as a key column: one pair
  std::unique_ptr<TMxLink> back = model.GuessLink(*b, *a);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->FLinks->Count(), 1);
  EXPECT_EQ(back->FLinks->Items(0)->FieldsLink->MasterName, "CODE");
  // Once the types of the two CODE columns differ no pair is left, and GuessLink returns null
  // rather than an empty link.
  b->Fields->Items(3)->LongType = "NUMBER";
  EXPECT_EQ(model.GuessLink(*b, *a), nullptr);
}

TEST(SqlNamesTest, TableRefTableAliasAndSourceRef) {
  const struct {
    const char* database;
    const char* table;
    const char* ref;
  } refs[] = {
      {"C:\\DATA", "CUSTOMER.DB", "C:\\DATA\\CUSTOMER.DB"},
      {"C:\\DATA\\", "CUSTOMER.DB", "C:\\DATA\\CUSTOMER.DB"},
      {"/data/Sales", "CUSTOMER.DB", "/data/Sales/CUSTOMER.DB"},
      {"/data/Sales/", "CUSTOMER.DB", "/data/Sales/CUSTOMER.DB"},
      {"SALES", "CUSTOMER.DB", ":SALES:CUSTOMER.DB"},
  };
  for (const auto& r : refs) {
    TMxTable table(nullptr);
    table.Database = r.database;
    table.SetName(r.table);
    EXPECT_EQ(TableRef(table), r.ref) << r.database;
  }

  // A positive Id gives "D" plus the Id; a negative one gives "DT" plus its absolute value, so -2
  // becomes DT2.
  const std::pair<int, const char*> aliases[] = {
      {12, "D12"}, {-2, "DT2"}, {1, "D1"}, {-15, "DT15"}};
  for (const auto& [id, alias] : aliases) {
    TMxTable table(nullptr);
    table.SetId(id);
    EXPECT_EQ(TableAlias(table), alias);
  }

  // The field must belong to a table, because the prefix is that table's alias, D12 for Id 12.
  TMxTableList tables(nullptr);
  TMxTable* table = tables.Add();
  table->SetId(12);
  TDmField* field = table->Fields->Add();
  field->SetName("CUSTNO");
  const struct {
    TSetSQLCapabilities capabilities;
    const char* ref;
  } sources[] = {
      {{}, "CUSTNO"},
      {{scPrefixSourceField}, "D12.CUSTNO"},
      {{scQuoteSourceField}, "\"CUSTNO\""},
      {{scPrefixSourceField, scQuoteSourceField}, "D12.\"CUSTNO\""},
      {{scQuoteTableName, scPrefixAsField}, "CUSTNO"},
  };
  for (const auto& s : sources) {
    TSQLSyntaxProperties syntax;
    syntax.FieldQuoter = "\"";
    syntax.SQLCapabilities = s.capabilities;
    EXPECT_EQ(SourceRef(*field, syntax), s.ref);
  }
}

// --- display names ---

struct TestColumn {
  // Used as both the physical and the display name of the field.
  std::string fullName;
  bool key = false;
};

// A table list built from display names; key columns come first as in the database.
void FillTables(TMxTableList& tables, const std::vector<std::vector<TestColumn>>& columns) {
  for (const auto& fields : columns) {
    TMxTable* table = tables.Add();
    // Tables are named A, B, C… from their Id, so the first table of a fresh list has Id 1.
    table->SetName(std::string(1, static_cast<char>('A' + table->Id() - 1)));
    int key = 0;
    for (const TestColumn& column : fields) {
      TDmField* field = table->Fields->Add();
      field->SetName(column.fullName);
      field->SetFullName(column.fullName);
      // Key columns are numbered 1, 2… in the order they appear, and the other columns get 0.
      field->Idx = column.key ? ++key : 0;
    }
  }
}

std::vector<std::vector<std::string>> AllFullNames(const TMxTableList& tables) {
  std::vector<std::vector<std::string>> names;
  for (TMxTable* table : tables) names.push_back(FullNames(*table));
  return names;
}

TEST(FullNamesTest, MakeFullNamesUniqueGivesTheSmallestFreeSuffix) {
  using Names = std::vector<std::vector<std::string>>;
  // Traces: of three X the last keeps its name and the earlier ones get X_1 and X_2 in model
  // order. A suffix already in use is skipped, and the comparison ignores case. Key columns keep
  // their names in the first pass; a second pass renames the earlier of two colliding keys.
  const struct {
    const char* what;
    std::vector<std::vector<TestColumn>> tables;
    Names expected;
  } cases[] = {
      {"three equal names: the earlier ones move",
       {{{"X"}}, {{"X"}}, {{"X"}}},
       {{"X_1"}, {"X_2"}, {"X"}}},
      {"a suffix in use is skipped", {{{"X"}}, {{"X"}}, {{"X_1"}}}, {{"X_2"}, {"X"}, {"X_1"}}},
      {"without regard to case",
       {{{"Name"}}, {{"NAME"}, {"name_1"}}},
       {{"Name_2"}, {"NAME", "name_1"}}},
      {"key columns keep their names",
       {{{"K", true}, {"V"}}, {{"V", true}, {"K"}}},
       {{"K", "V_1"}, {"V", "K_1"}}},
      {"two keys: the second pass renames the first",
       {{{"K", true}}, {{"K", true}}},
       {{"K_1"}, {"K"}}},
      {"unique names stay", {{{"A"}, {"B"}}, {{"C"}}}, {{"A", "B"}, {"C"}}},
      {"equal names in one table", {{{"X"}, {"X"}, {"x"}}}, {{"X_1", "X_2", "x"}}},
  };
  for (const auto& c : cases) {
    TMxTableList tables(nullptr);
    FillTables(tables, c.tables);
    tables.MakeFullNamesUnique();
    EXPECT_EQ(AllFullNames(tables), c.expected) << c.what;
  }
}

TEST(FullNamesTest, NameStaysWhenEverySuffixIsTaken) {
  // X twice, then X_1 to X_10000 in 100 tables of 100
  std::vector<std::vector<TestColumn>> columns{{{"X"}, {"X"}}};
  for (int k = 1; k <= 10000; ++k) {
    if (k % 100 == 1) columns.emplace_back();
    columns.back().push_back({"X_" + std::to_string(k)});
  }
  TMxTableList tables(nullptr);
  FillTables(tables, columns);
  tables.MakeFullNamesUnique();
  // With every suffix from 1 to 10000 taken, the duplicate stays as it was instead of being given
  // a suffix past that range.
  EXPECT_EQ(FullNames(*tables.Items(0)), (std::vector<std::string>{"X", "X"}));
  EXPECT_EQ(tables.Items(100)->Fields->Items(99)->FullName(), "X_10000");

  // with one suffix free, the first X takes it
  tables.Items(50)->Fields->Items(6)->SetFullName("Y");  // was X_4907
  tables.MakeFullNamesUnique();
  EXPECT_EQ(FullNames(*tables.Items(0)), (std::vector<std::string>{"X_4907", "X"}));
}

TEST(FullNamesTest, FiveThousandCollidingNamesBecomeUnique) {
  // 250 tables of a key column ID and 20 columns CODE
  TMxTableList tables(nullptr);
  // One key column ID and twenty CODE per table, 250 times: 5000 CODE columns and 250 ID columns.
  std::vector<TestColumn> columns{{"ID", true}};
  for (int i = 0; i < 20; ++i) columns.push_back({"CODE"});
  FillTables(tables, std::vector<std::vector<TestColumn>>(250, columns));
  tables.MakeFullNamesUnique();

  std::set<std::string> seen;
  int code = 0;
  for (TMxTable* table : tables)
    for (TDmField* field : *table->Fields) {
      // Uniqueness is checked on lowercased names because the renaming compares names without
      // regard to case.
      EXPECT_TRUE(seen.insert(AnsiLowerCase(field->FullName())).second) << field->FullName();
      if (field->GetName() != "CODE") continue;
      // each CODE takes the next suffix; the last one is left alone
      ++code;
      // Model order decides the suffix: the n-th CODE becomes CODE_n, and the 5000th, being last,
      // keeps CODE.
      EXPECT_EQ(field->FullName(), code == 5000 ? "CODE" : "CODE_" + std::to_string(code));
    }
  EXPECT_EQ(code, 5000);
  // the key columns met each other only in the second pass
  EXPECT_EQ(tables.Items(0)->Fields->Items(0)->FullName(), "ID_1");
  EXPECT_EQ(tables.Items(249)->Fields->Items(0)->FullName(), "ID");
  EXPECT_NO_THROW(tables.CheckAllFullNames());
}

TEST(FullNamesTest, CheckFullNameRaisesOrMarksTheOtherFields) {
  TMxTableList tables(nullptr);
  // A holds X, Y and x, B holds y and C holds Z: the names of A and B collide across tables and
  // within A.
  FillTables(tables, {{{"X"}, {"Y"}, {"x"}}, {{"y"}}, {{"Z"}}});
  TMxTable& a = *tables.Items(0);
  TMxTable& b = *tables.Items(1);
  TMxTable& c = *tables.Items(2);

  const struct {
    int table, field;
    const char* name;
    const char* message;  // nullptr: no duplicate
  } checks[] = {
      {0, 0, "X", "La table A possède deux champs nommés X"},
      {0, 1, "Y", "Les tables A et B possèdent deux champs nommés Y"},
      {1, 0, "y", "Les tables B et A possèdent deux champs nommés y"},
      {2, 0, "Z", nullptr},
      {2, 0, "z", nullptr},
      {2, 0, "W", nullptr},
  };
  for (const auto& check : checks) {
    SCOPED_TRACE(check.name);
    if (!check.message) {
      EXPECT_NO_THROW(tables.CheckFullName(check.table, check.field, true, check.name));
      continue;
    }
    try {
      tables.CheckFullName(check.table, check.field, true, check.name);
      ADD_FAILURE() << "no exception";
    } catch (const EMxException& error) {
      EXPECT_STREQ(error.what(), check.message);
    }
  }

  // without the raise flag, the other fields of that name are marked, not the field itself
  tables.CheckFullName(0, 1, false, "Y");
  EXPECT_FALSE(a.Fields->Items(1)->DuplicateMark);
  EXPECT_TRUE(b.Fields->Items(0)->DuplicateMark);
  EXPECT_FALSE(tables.HasMarkedField(a));
  EXPECT_TRUE(tables.HasMarkedField(b));

  // the first field in model order that shares its name, against the first other one
  try {
    // The first field in model order with a duplicate is A.X, matched against A.x before any field
    // of B.
    tables.CheckAllFullNames();
    ADD_FAILURE() << "no exception";
  } catch (const EMxException& error) {
    EXPECT_STREQ(error.what(), "La table A possède deux champs nommés X");
  }

  // The mark set beforehand on C.Z is cleared below, so MarkDuplicateFullNames resets marks as
  // well as setting them.
  c.Fields->Items(0)->DuplicateMark = true;
  tables.MarkDuplicateFullNames();
  std::vector<bool> marks;
  for (TMxTable* table : tables)
    for (TDmField* field : *table->Fields) marks.push_back(field->DuplicateMark);
  // Every field of A and B shares a name with another field; only C.Z is unmarked.
  EXPECT_EQ(marks, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_TRUE(tables.HasMarkedField(a));
  EXPECT_FALSE(tables.HasMarkedField(c));
}

TEST(FullNamesTest, MessagesAreTranslatedBeforeFormatting) {
  TMxTableList tables(nullptr);
  FillTables(tables, {{{"X"}}, {{"X"}}});
  TServicesScope services;
  // The source message is translated first and then formatted, so the table and field names land
  // in the translated text.
  services->Translator = [](std::string_view key) -> std::string {
    return key == "Les tables %s et %s possèdent deux champs nommés %s"
               ? "Tables %s and %s both have a field %s"
               : std::string(key);
  };
  std::string message;
  try {
    tables.CheckAllFullNames();
  } catch (const EMxException& error) {
    message = error.what();
  }
  EXPECT_EQ(message, "Tables A and B both have a field X");
}

// Sets name their fields by display name: a field renamed in the tables' editor (which
// works on a copy of the tables) must keep its place in every set, in the set's
// calculated fields and criteria, and in the entities' criteria, or the analysts' queries
// lose it. Ville takes the old name of Client: the renames apply at once.
TEST(FieldRenamesTest, SetsFormulasAndCriteriaFollowRenamedDisplayNames) {
  // The formula tokens name a column both by table Id and physical name and by display name, and
  // the set's fields name display names only.
  RegisterDataModelClasses();
  TMxDataModel model;
  TMxTable* customer = model.Tables->Add();
  customer->SetId(2);
  customer->SetName("CUSTOMER");
  for (auto [name, full] : {std::pair{"NAME", "Client"}, {"CITY", "Ville"}, {"CUSTNO", "Numéro"}}) {
    TDmField* field = customer->Fields->Add();
    field->SetName(name);
    field->SetFullName(full);
  }
  // Builds a field token for table 2 naming a column by physical name and display name.
  auto fieldItem = [](TMxFormulaList& formula, const std::string& column, const std::string& full) {
    TMxFormula* item = formula.Add();
    item->Operator = foField;
    item->FieldTblId = 2;
    item->FieldName = column;
    item->FieldFullName = full;
  };
  TMxEntity* entity = customer->Entities->NewEntity();
  entity->SetName("Clients");
  TMxEntityCriteria* parisians = entity->Criterias->Add();
  fieldItem(*parisians->Criteria, "CITY", "Ville");
  TMxDomain* sales = model.Domains->Add();
  sales->SetName("Ventes");
  for (const char* name : {"Client", "Ville", "Numéro"}) sales->Fields->Add()->SetName(name);
  fieldItem(*sales->Criteria, "NAME", "Client");
  TMxQueryField* label = sales->CalcFields->Add();
  label->SetName("F1");
  label->SetFullName("Etiquette");
  label->Calculated = true;
  fieldItem(*label->FormulaList, "CITY", "Ville");
  model.RebuildAllFields();

  // The renames are made on a copy of the tables, and FieldRenames finds them by comparing each
  // field's display name between model and copy: two renames here, since Numéro is unchanged.
  TMxTableList edited(nullptr);
  edited.Assign(model.Tables.get());
  edited.Items(0)->Fields->FindByName("NAME")->SetFullName("Nom du client");
  edited.Items(0)->Fields->FindByName("CITY")->SetFullName("Client");
  const auto renames = TMxDataModel::FieldRenames(*model.Tables, edited);
  ASSERT_EQ(renames.size(), 2u);
  // The copy goes back into the model before the renames are followed; RebuildAllFields then runs
  // again on the new names.
  model.Tables->Assign(&edited);
  model.FollowFieldRenames(renames);
  model.RebuildAllFields();

  // Ville becomes Client while Client becomes Nom du client. Applied one after the other, the
  // Ville entries would end up as Nom du client; applied together, each keeps its own column.
  EXPECT_EQ(Names(*sales->Fields), (std::vector<std::string>{"Nom du client", "Client", "Numéro"}));
  EXPECT_EQ(sales->Criteria->Items(0)->FieldFullName, "Nom du client");
  EXPECT_EQ(label->FormulaList->Items(0)->FieldFullName, "Client");
  EXPECT_EQ(model.Tables->Items(0)
                ->Entities->Items(0)
                ->Criterias->Items(0)
                ->Criteria->Items(0)
                ->FieldFullName,
            "Client");
  EXPECT_NO_THROW(model.CheckSetFields());
  // the set offers the renamed fields under their new names
  model.SetCurrentSet(sales);
  // The set's last entity holds what the set offers; GetField can return null for an entry, so
  // such entries are skipped, and the list is sorted because its order is not checked.
  TMxEntity* all = model.CurrentEntities().Last();
  std::vector<std::string> offered;
  for (int i = 0; i < all->WFields->Count(); ++i)
    if (TMxField* field = all->GetField(i)) offered.push_back(field->FullName());
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{"Client", "Nom du client", "Numéro"}));

  // a set naming a field the model does not have is reported before saving
  sales->Fields->Items(2)->SetName("Code postal");
  try {
    model.CheckSetFields();
    ADD_FAILURE() << "the missing field was not reported";
  } catch (const EMxException& error) {
    EXPECT_STREQ(error.what(),
                 "L'ensemble Ventes offre le champ Code postal, que le modèle de données n'a pas.");
  }
}

TEST(ReadableNamesTest, ColumnNamesReadAsWords) {
  // Traces: words split at a change from lower to upper case, before the last capital of a run of
  // capitals, and at underscores. A digit stays attached to its word, and an extension is dropped.
  // The first letter is raised and the rest lowered.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"OrderDate", "Order date"},
      {"customer_id", "Customer id"},
      {"CUSTNO", "Custno"},
      {"HTTPServer", "Http server"},
      {"unitPrice", "Unit price"},
      {"Line2Total", "Line2 total"},
      {"ORDER_LINE", "Order line"},
      {"ORDERLINE.DB", "Orderline"},
      {"first name", "First name"},
      {"Crème_brûlée", "Crème brûlée"},
      {"already readable", "Already readable"},
      {"_x", "X"},
  };
  for (const auto& [name, readable] : cases) EXPECT_EQ(ReadableName(name), readable) << name;
  // With the flag, a mixed-case name keeps its case and only all-caps names or names with an
  // extension change; without it the rest is lowered.
  EXPECT_EQ(EntityNameFor("OrderLine", true), "OrderLine");
  EXPECT_EQ(EntityNameFor("OrderLine", false), "Orderline");
  EXPECT_EQ(EntityNameFor("CUSTOMER.DB", true), "Customer");
  EXPECT_EQ(EntityNameFor("order_line", true), "Order_line");
}

// A mixed-case table and a snake_case table sharing a column name: each field reads as
// words, and the shared one takes its entity in front rather than a number.
TEST(ReadableNamesTest, SharedNamesTakeTheirEntityInFront) {
  TMxTableList tables(nullptr);
  // Each table gets one entity whose name is put in front of a shared field name; display names
  // are left empty.
  auto add = [&tables](const char* name, const char* entity,
                       std::initializer_list<const char*> columns) {
    TMxTable* table = tables.Add();
    table->SetName(name);
    table->Entities->NewEntity()->SetName(entity);
    for (const char* column : columns) table->Fields->Add()->SetName(column);
  };
  add("Supplier", "Supplier", {"SupplierId", "CompanyName", "City"});
  add("customer_account", "Customer", {"customer_id", "company_name", "city", "postal_code"});
  // City and company name appear in both tables, so each takes its entity name in front;
  // postal_code is found only once and just reads as words.
  EXPECT_EQ(tables.ReadableFullNames(),
            (std::vector<std::vector<std::string>>{
                {"Supplier id", "Supplier company name", "Supplier city"},
                {"Customer id", "Customer company name", "Customer city", "Postal code"}}));
  // nothing is changed by the proposal
  EXPECT_EQ(tables.Items(0)->Fields->Items(0)->FullName(), "");
}

TEST(TableListTest, AddIfAbsentByIdCopiesIntoAnOwningList) {
  TMxTableList source(nullptr);
  TMxTable* table = source.Add();
  table->SetId(5);
  table->SetName("CUSTOMER.DB");
  table->Fields->Add()->SetName("CUSTNO");

  TMxTableList owning(nullptr);
  // An owning list stores a copy with the fields copied too; the second call finds Id 5 already
  // there and null is ignored, so one entry remains.
  owning.AddIfAbsentById(table);
  owning.AddIfAbsentById(table);
  owning.AddIfAbsentById(nullptr);
  ASSERT_EQ(owning.Count(), 1);
  EXPECT_NE(owning.Items(0), table);
  EXPECT_EQ(owning.Items(0)->GetName(), "CUSTOMER.DB");
  EXPECT_EQ(owning.Items(0)->Fields->Items(0)->GetName(), "CUSTNO");

  TMxTableList references(nullptr);
  // A list that does not own its items keeps the pointer it was given, and the match on Id still
  // refuses a second table with Id 5.
  references.SetOwnsItems(false);
  references.AddIfAbsentById(table);
  references.AddIfAbsentById(owning.Items(0));  // same Id
  ASSERT_EQ(references.Count(), 1);
  EXPECT_EQ(references.Items(0), table);
}

TEST(LinkListTest, FindLinkTakesTheFirstTableLinkOfThatDirection) {
  TMxLinkList links(nullptr);
  const struct {
    int master, detail;
    const char* masterName;
  } entries[] = {{2, 3, "CUSTNO"}, {3, 2, ""}, {2, 3, ""}, {2, 3, ""}};
  for (const auto& e : entries) {
    TMxLink* link = links.Add();
    link->Master = e.master;
    link->Detail = e.detail;
    link->MasterName = e.masterName;
  }
  // The entry with a master column name is passed over, so FindLink returns entry 2, the first
  // table link from 2 to 3.
  EXPECT_EQ(links.FindLink(2, 3), links.Items(2));
  EXPECT_EQ(links.FindLink(3, 2), links.Items(1));
  EXPECT_EQ(links.FindLink(3, 4), nullptr);
}

// --- refreshing tables ---

// CUSTOMER and ORDERS with unique names, a second set, parameters, a calculated field
// and an entity criterion that refer to ORDERS.CUSTNO (display name CUSTNO_1).
class AnalyseTest : public TablesTest {
 protected:
  // After MakeFullNamesUnique ORDERS.CUSTNO is displayed as CUSTNO_1; the set's fields name it
  // once in lower case and once in upper case to show that both are removed.
  void SetUp() override {
    TablesTest::SetUp();
    AddBoth();
    model_.Tables->MakeFullNamesUnique();
    Orders().Fields->Items(2)->SetFullName("Montant");  // renamed by the administrator
    model_.RebuildAllFields();

    sales_ = model_.Domains->Add();
    sales_->SetName("Ventes");
    for (const char* name : {"NAME", "custno_1", "Montant", "CUSTNO_1"})
      sales_->Fields->Add()->SetName(name);
    // Parameters with entry F bound to table 3 or to table 2, and one with entry S bound to table
    // 3; only the first names the column that is dropped later.
    AddParam(*sales_->Variables, "Client", 'F', 3, "CUSTNO");
    AddParam(*sales_->Variables, "Client maître", 'F', 2, "CUSTNO");
    AddParam(*sales_->Variables, "Saisi", 'S', 3, "CUSTNO");
    TMxQueryField* calculated = sales_->CalcFields->Add();
    calculated->SetName("Formule 1");
    // The calculated field reads ORDERS.CUSTNO plus the constant 1.
    AddToken(*calculated->FormulaList, foField, 3, "CUSTNO", "CUSTNO_1");
    AddToken(*calculated->FormulaList, foPlus);
    AddToken(*calculated->FormulaList, foConst, 0, "1");
    AddToken(*sales_->Criteria, foField, 3, "CUSTNO", "CUSTNO_1");  // the set's criterion

    TMxEntity* entity = Orders().Entities->Items(0);
    TMxEntityCriteria* criteria = entity->Criterias->Add();
    criteria->SetName("Gros clients");
    // The entity criterion names the dropped column once, CUSTOMER's CUSTNO once, and
    // ORDERS.CUSTNO under the display name CUSTNO, which matches no current field.
    AddToken(*criteria->Criteria, foField, 3, "CUSTNO", "CUSTNO_1");
    AddToken(*criteria->Criteria, foOr);
    AddToken(*criteria->Criteria, foField, 2, "CUSTNO", "CUSTNO");
    AddToken(*criteria->Criteria, foField, 3, "CUSTNO", "CUSTNO");  // another display name
    // An entry with Id 0 belongs to no table, so a table refresh does not compare it with the
    // columns.
    TMxItem* total = entity->WFields->Add();  // a calculated field of a set: Id 0
    total->SetId(0);
    total->SetName("TOTAL");

    // the database drops ORDERS.CUSTNO, widens AMOUNT (to 12 digits, 3 of them decimals)
    // and gains SHIPDATE as a key column
    Driver().Databases[kSales]["ORDERS.DB"] =
        FakeTable{{{"ORDERNO", ftFloat, 0}, {"AMOUNT", ftCurrency, 12, 3}, {"SHIPDATE", ftDate, 0}},
                  {"ORDERNO", "SHIPDATE"},
                  {}};
  }
  // Entry holds the entry type letter; TblId and FldName bind the parameter to a column by table
  // Id and physical name.
  static void AddParam(TMxParamList& params, const char* name, char entry, int tableId,
                       const char* field) {
    TMxParam* param = params.Add();
    param->SetName(name);
    param->Entry = entry;
    param->TblId = tableId;
    param->FldName = field;
  }
  static void AddToken(TMxFormulaList& formula, TOperator op, int tableId = 0,
                       const char* name = "", const char* fullName = "") {
    TMxFormula* token = formula.Add();
    token->Operator = op;
    token->FieldTblId = tableId;
    token->FieldName = name;
    token->FieldFullName = fullName;
    // Field tokens get step 4, so the checks can see that clearing a token also resets its step to
    // 0.
    token->FieldStepId = op == foField ? 4 : 0;
  }
  static std::string Describe(const TMxFormula& token) {
    // Operator code, table Id, column, display name and step, separated by colons, for comparing
    // whole token lists.
    return std::string(OperatorCode(token.Operator)) + ":" + std::to_string(token.FieldTblId) +
           ":" + token.FieldName + ":" + token.FieldFullName + ":" +
           std::to_string(token.FieldStepId);
  }
  static std::vector<std::string> Describe(const TMxFormulaList& formula) {
    std::vector<std::string> tokens;
    for (TMxFormula* token : formula) tokens.push_back(Describe(*token));
    return tokens;
  }
  TMxDomain* sales_ = nullptr;
};

TEST_F(AnalyseTest, DroppedColumnLeavesTheModelAndEveryRemovalIsReported) {
  // The removals within the table come between the opening and closing lines of its analysis;
  // those in sets, parameters and formulas follow after. Ventes is reported twice, once per name
  // of the dropped column, and the parameter by its physical name.
  model_.AnalyseTable(Orders());
  EXPECT_EQ(Lines(model_.Report),
            (std::vector<std::string>{
                "",
                "Début analyse de la table 'ORDERS.DB'",
                "",
                "Suppression du champ 'CUSTNO_1' de l'entité 'Orders'.",
                "Suppression du champ 'CUSTNO_1' de la formule 'Gros clients'",
                "",
                "Fin analyse de la table 'ORDERS.DB'",
                "",
                "Suppression du champ 'CUSTNO_1' de l'ensemble 'Ensemble principal'",
                "Suppression du champ 'CUSTNO_1' de l'ensemble 'Ventes'",
                "Suppression du champ 'CUSTNO_1' de l'ensemble 'Ventes'",
                "Suppression du champ 'CUSTNO' du paramètre 'Client'",
                "Suppression du champ 'CUSTNO_1' de la formule 'Formule 1'",
                "Suppression du champ 'CUSTNO_1' de la formule 'Ventes'",
            }));

  // existing fields keep display name and position; the new column comes last
  struct Expected {
    const char* name;
    const char* fullName;
    int idx;
    char shortType;
    int size;
    int decimals;
  };
  // ORDERNO and AMOUNT keep their position and display name while AMOUNT takes the new size 12 and
  // 3 decimals; SHIPDATE is appended with Idx 2 as the second key column.
  const Expected fields[] = {{"ORDERNO", "ORDERNO", 1, 'N', 0, 0},
                             {"AMOUNT", "Montant", 0, '$', 12, 3},
                             {"SHIPDATE", "SHIPDATE", 2, 'D', 0, 0}};
  ASSERT_EQ(Orders().Fields->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    TDmField* field = Orders().Fields->Items(i);
    EXPECT_EQ(field->GetName(), fields[i].name);
    EXPECT_EQ(field->FullName(), fields[i].fullName);
    EXPECT_EQ(field->Idx, fields[i].idx);
    EXPECT_EQ(field->ShortType, fields[i].shortType);
    EXPECT_EQ(field->Size, fields[i].size);
    EXPECT_EQ(field->Decimals, fields[i].decimals);
  }
  EXPECT_EQ(FullNames(Customer()), (std::vector<std::string>{"CUSTNO", "NAME", "CITY"}));

  // the entity loses the entry; the new column is not added; the calculated entry stays
  EXPECT_EQ(Names(*Orders().Entities->Items(0)->WFields),
            (std::vector<std::string>{"ORDERNO", "AMOUNT", "TOTAL"}));
  EXPECT_EQ(Names(*Customer().Entities->Items(0)->WFields),
            (std::vector<std::string>{"CUSTNO", "NAME", "CITY"}));

  // the tokens stay with their operator; only those of the dropped field are cleared
  EXPECT_EQ(Describe(*Orders().Entities->Items(0)->Criterias->Items(0)->Criteria),
            (std::vector<std::string>{"FIELD:0:::0", "OR:0:::0", "FIELD:2:CUSTNO:CUSTNO:4",
                                      "FIELD:3:CUSTNO:CUSTNO:4"}));
  // The dropped field's token is cleared to Id 0 with no names and step 0, but keeps its place, so
  // the formula keeps its length.
  EXPECT_EQ(Describe(*sales_->CalcFields->Items(0)->FormulaList),
            (std::vector<std::string>{"FIELD:0:::0", "+:0:::0", "CONST:0:1::0"}));
  EXPECT_EQ(Describe(*sales_->Criteria), (std::vector<std::string>{"FIELD:0:::0"}))
      << "the set's criterion no longer names the dropped column";

  // only the parameter bound to the field (entry F, table 3) is unbound
  std::vector<std::string> params;
  for (TMxParam* param : *sales_->Variables)
    params.push_back(param->GetName() + ":" + std::to_string(param->TblId) + ":" + param->FldName);
  // Client loses its binding; Client maître is bound to CUSTOMER (2), and Saisi has entry S, so
  // both keep theirs.
  EXPECT_EQ(params,
            (std::vector<std::string>{"Client:0:", "Client maître:2:CUSTNO", "Saisi:3:CUSTNO"}));

  // Both entries for the dropped column are gone, whatever their case, and the new column does not
  // join the set.
  EXPECT_EQ(Names(*sales_->Fields), (std::vector<std::string>{"NAME", "Montant"}));
  std::vector<std::string> main = Names(*model_.MainSet()->Fields);
  // The main set loses CUSTNO_1 but keeps CUSTOMER's CUSTNO.
  EXPECT_EQ(std::count(main.begin(), main.end(), "CUSTNO_1"), 0);
  EXPECT_EQ(std::count(main.begin(), main.end(), "CUSTNO"), 1);
}

TEST_F(AnalyseTest, RefreshTableHandsOverCopiesOfTheDroppedFields) {
  TMxFieldList removed(nullptr);
  // RefreshTable fills the list with copies of the dropped fields and writes nothing to the
  // report; the sets are left to the caller.
  model_.RefreshTable(Orders(), removed);
  ASSERT_EQ(removed.Count(), 1);
  auto* gone = dynamic_cast<TDmField*>(removed.Items(0));
  ASSERT_NE(gone, nullptr);
  // The copy carries ORDERS' Id 3 as its own Id, while fields inside a table have Id 0.
  EXPECT_EQ(gone->Id(), 3);
  EXPECT_EQ(gone->GetName(), "CUSTNO");
  EXPECT_EQ(gone->FullName(), "CUSTNO_1");
  EXPECT_EQ(gone->LongType, "NUMBER");
  EXPECT_TRUE(model_.Report.Empty());
}

TEST_F(AnalyseTest, ColumnsMatchFieldsExactlyButSurviveInAnyCase) {
  // "amount" creates a field of its own, and AMOUNT stays: a column of its name in
  // another case still exists
  Driver().Databases[kSales]["ORDERS.DB"] =
      FakeTable{{{"ORDERNO", ftFloat, 0}, {"CUSTNO", ftFloat, 0}, {"amount", ftCurrency, 0}},
                {"ORDERNO"},
                {}};
  TMxFieldList removed(nullptr);
  model_.RefreshTable(Orders(), removed);
  EXPECT_EQ(removed.Count(), 0);
  EXPECT_EQ(FullNames(Orders()),
            (std::vector<std::string>{"ORDERNO", "CUSTNO_1", "Montant", "amount"}));
}

TEST_F(AnalyseTest, TableThatCannotBeOpenedStaysUnchanged) {
  // Without ORDERS.DB in the fake database the table cannot be opened.
  Driver().Databases[kSales].erase("ORDERS.DB");
  model_.AnalyseTable(Orders());
  // The failure is written between the opening and closing lines, and the table, the set fields
  // and the parameter stay as before.
  EXPECT_EQ(Lines(model_.Report), (std::vector<std::string>{
                                      "",
                                      "Début analyse de la table 'ORDERS.DB'",
                                      "",
                                      "Analyse de la table ORDERS.DB impossible",
                                      "",
                                      "Fin analyse de la table 'ORDERS.DB'",
                                      "",
                                  }));
  EXPECT_EQ(FullNames(Orders()), (std::vector<std::string>{"ORDERNO", "CUSTNO_1", "Montant"}));
  EXPECT_EQ(sales_->Fields->Count(), 4);
  EXPECT_EQ(sales_->Variables->Items(0)->TblId, 3);
}

TEST_F(AnalyseTest, AnalyseTablesLogsInWithTheDatabaseEntry) {
  TMxDatabaseItem* entry = model_.Databases->Add();
  entry->SetName("/data/sales/");  // compared without the trailing separator
  entry->UserName = "marie";
  entry->Password = "secret";
  // a table of a database the model has no entry for is analysed without logging in
  Driver().Databases["STOCK"]["ITEMS.DB"] = CustomerTable();
  model_.AddTable("STOCK", "ITEMS.DB");
  Driver().Log.clear();
  model_.Report.Clear();

  model_.AnalyseTables();
  // The database is opened with the entry's user name again for each of its tables, before each
  // GetTable.
  EXPECT_EQ(Driver().Log, (std::vector<std::string>{
                              "OpenDatabase /data/sales marie",
                              "GetTable /data/sales CUSTOMER.DB",
                              "OpenDatabase /data/sales marie",
                              "GetTable /data/sales ORDERS.DB",
                              "GetTable STOCK ITEMS.DB",
                          }));
  std::vector<std::string> lines = Lines(model_.Report);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Début analyse des tables.");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Début analyse de la table 'CUSTOMER.DB'");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "Fin analyse des tables.");
  // The dropped column is reported once, although AnalyseTables walks every table.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Suppression du champ 'CUSTNO_1' de l'entité 'Orders'."),
            1);
}

// A FakeDriver whose description of one table fails.
class FailingDriver : public FakeDriver {
 public:
  TIMxDataset* GetTable(const std::string& database, const std::string& table) override {
    // Raises before asking the base class, so no dataset is opened and none is left to release.
    if (table == "BROKEN.DB") throw EMxException("disque illisible");
    return FakeDriver::GetTable(database, table);
  }
};

TEST(AnalyseTablesTest, ReportEndsAlsoWhenAnErrorInterruptsIt) {
  struct Case {
    const char* what;
    bool driver;
    std::vector<std::string> expected;
  };
  // With no engine driver the report only opens and closes. With a failing table, the analysis of
  // BROKEN.DB opens and never closes, yet the report still ends with its last lines.
  const Case cases[] = {
      {"no engine driver", false, {"", "Début analyse des tables.", "", "Fin analyse des tables."}},
      {"a table fails",
       true,
       {"", "Début analyse des tables.", "", "Début analyse de la table 'BROKEN.DB'", "", "",
        "Fin analyse des tables."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set by the factory when it builds the driver, so the test can inspect that driver
    // afterwards; it stays null when no factory is installed.
    FailingDriver* failing = nullptr;
    // The factory scope is emplaced only in the case that needs a driver, and ends at the end of
    // the iteration.
    std::optional<DriverFactoryScope> factory;
    if (c.driver) {
      factory.emplace([&failing]() -> std::unique_ptr<TIMxDriver> {
        auto driver = std::make_unique<FailingDriver>();
        failing = driver.get();
        return driver;
      });
    }
    TMxDataModel model;
    for (const char* name : {"BROKEN.DB", "AFTER.DB"}) {
      TMxTable* table = model.Tables->Add();
      table->SetName(name);
      table->Database = "STOCK";
    }
    // The error reaches the caller; the report checked next shows it was still closed.
    EXPECT_THROW(model.AnalyseTables(), EMxException);
    EXPECT_EQ(Lines(model.Report), c.expected);
    if (failing) {
      // the table after the failing one was not reached
      EXPECT_EQ(failing->Log, std::vector<std::string>{});
      EXPECT_EQ(failing->OpenDatasets, 0);
    }
  }
}

}  // namespace
}  // namespace sorbelin::testing
