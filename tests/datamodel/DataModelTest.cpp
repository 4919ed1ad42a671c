// The model file: a new model's content, saving and loading, the derived state rebuilt
// after loading, assignment, and database entries.
#include <gtest/gtest.h>

#include <filesystem>

#include "datamodel/MxDm.h"
#include "datamodel/MxGlob.h"
#include "framework/MxRawStream.h"
#include "framework/MxServices.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

// The table gets database SALES and one entity with id 1 named like the table. Each name becomes a
// field with the same full name and short type 'A', added to the entity in the given order.
TMxTable* AddTableWith(TMxDataModel& model, int id, const std::string& name,
                       std::initializer_list<const char*> fields) {
  TMxTable* table = model.Tables->Add();
  table->SetId(id);
  table->SetName(name);
  table->Database = "SALES";
  TMxEntity* entity = table->Entities->NewEntity();
  entity->SetId(1);
  entity->SetName(name);
  for (const char* field : fields) {
    TDmField* column = table->Fields->Add();
    column->SetName(field);
    column->SetFullName(field);
    column->ShortType = 'A';
    entity->AddField(column);
  }
  return table;
}

// Gives each item's name, in list order.
std::vector<std::string> Names(const TMxList& list) {
  std::vector<std::string> names;
  for (TMxItem* item : list) names.push_back(item->GetName());
  return names;
}

class DataModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDataModelClasses();
    dir_ = MakeTempDirectory();
    // Every login answers admin with an empty password, which matches the new model's Admin user.
    services_->Login = [](const std::string&, std::string& user, std::string& password) {
      user = "admin";
      password = "";
      return true;
    };
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  TServicesScope services_;
  std::string dir_;
};

}  // namespace

TEST_F(DataModelTest, NewModelHoldsMainSetAdminAndAdmins) {
  TMxDataModel model;
  ASSERT_EQ(model.Domains->Count(), 1);
  TMxDomain* main = model.MainSet();
  EXPECT_EQ(main->Id(), 1);
  EXPECT_EQ(main->Name(), "Ensemble principal");
  EXPECT_EQ(main->Informations, "Cet ensemble permet d'accéder à la totalité des données.");
  ASSERT_EQ(model.Users->Count(), 1);
  EXPECT_EQ(model.Users->Items(0)->Name(), "Admin");
  EXPECT_EQ(model.Users->Items(0)->Id(), 1);
  EXPECT_EQ(model.Users->Items(0)->Level(), 0);
  // Rights holds exactly urCreateQueries and nothing more.
  EXPECT_EQ(model.Users->Items(0)->Rights, TUserRights{urCreateQueries});
  ASSERT_EQ(model.Groups->Count(), 1);
  EXPECT_EQ(model.Groups->Items(0)->Name(), "Admins");
  EXPECT_EQ(Names(*model.Groups->Items(0)->Users), std::vector<std::string>{"Admin"});
  EXPECT_EQ(Names(*main->Groups), std::vector<std::string>{"Admins"});
  EXPECT_EQ(model.CurrentSet(), main);
  EXPECT_TRUE(model.FileName().empty());
}

TEST_F(DataModelTest, NewModelSavedAndReloadedKeepsItsContent) {
  TMxDataModel model;
  model.SaveToFile(Path("NEW.MDD"));
  TMxDataModel back;
  back.LoadFromFile(Path("NEW.MDD"));
  EXPECT_EQ(back.MainSet()->Name(), "Ensemble principal");
  ASSERT_NE(back.CurrentUser(), nullptr);
  EXPECT_EQ(back.CurrentUser()->Name(), "Admin");
  EXPECT_EQ(Names(*back.Groups->Items(0)->Users), std::vector<std::string>{"Admin"});
  EXPECT_EQ(Names(*back.MainSet()->Groups), std::vector<std::string>{"Admins"});
  EXPECT_TRUE(back.MainSet()->Fields->Count() == 0) << "no table, no field";
  EXPECT_EQ(back.AccessibleSets().Count(), 1);
  // Equal bytes show that loading and the rebuild after it add nothing to what the model writes.
  EXPECT_EQ(StreamBytes(back), StreamBytes(model)) << "nothing is lost or added";
}

TEST_F(DataModelTest, AfterLoadingTheMainSetListsEveryFieldOfEveryTable) {
  TMxDataModel model;
  AddTableWith(model, 2, "CUSTOMER", {"CUSTNO", "NAME"});
  AddTableWith(model, 3, "ORDERS", {"ORDERNO", "AMOUNT"});
  // The main set is saved with NAME alone. After loading it lists every field of every table in
  // table order, so the stored list is replaced, not merged.
  model.MainSet()->Fields->Add()->SetName("NAME");  // only some fields
  TMxDomain* other = model.Domains->Add();
  other->SetId(3);
  other->SetName("Ventes");
  // This calculated field belongs to set 3, and after loading it hangs on the calculation table
  // with TableId 0.
  TMxQueryField* total = other->CalcFields->Add();
  total->SetName("TOTAL");
  total->Calculated = true;
  model.SaveToFile(Path("M.MDD"));

  TMxDataModel back;
  back.LoadFromFile(Path("M.MDD"));
  EXPECT_EQ(Names(*back.MainSet()->Fields),
            (std::vector<std::string>{"CUSTNO", "NAME", "ORDERNO", "AMOUNT"}));
  ASSERT_EQ(back.AllFields().Count(), 4);
  // With CUSTOMER first and then ORDERS, each in field order, AMOUNT comes fourth, at index 3. Its
  // TableId is 3 and its QueryTable is the second table.
  TMxQueryField* amount = back.AllFields().Items(3);
  EXPECT_EQ(amount->GetName(), "AMOUNT");
  EXPECT_EQ(amount->TableId(), 3);
  EXPECT_EQ(amount->QueryTable(), back.Tables->Items(1));
  EXPECT_EQ(amount->FieldType, 'A');
  EXPECT_EQ(amount->BaseName, "AMOUNT");
  EXPECT_EQ(amount->SourceName, "AMOUNT");
  EXPECT_EQ(back.FindAllField("ORDERNO"), back.AllFields().Items(2));
  // calculated fields of every set hang on the calculation table
  ASSERT_EQ(back.CalcTable().Fields->Count(), 1);
  // The base list yields items, so the entry is cast back to a query field, and the cast fails to
  // nullptr if it is not one.
  auto* calc = dynamic_cast<TMxQueryField*>(back.CalcTable().Fields->TMxList::Items(0));
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->GetName(), "TOTAL");
  EXPECT_EQ(calc->TableId(), 0);
  // The calculation table only refers to these fields and does not own them.
  EXPECT_FALSE(back.CalcTable().Fields->OwnsItems());
}

TEST_F(DataModelTest, AssignCopiesContentAndSelectsTheSetAndUserOfTheSameIds) {
  TMxDataModel source;
  AddTableWith(source, 2, "CUSTOMER", {"CUSTNO"});
  source.RebuildAllFields();
  TMxDomain* set = source.Domains->Add();
  set->SetId(3);
  set->SetName("Ventes");
  set->Fields->Add()->SetName("CUSTNO");
  source.SetCurrentSet(set);
  source.Version = "v9";

  TMxDataModel target;
  // The current set is matched by id 3 to the target's own copy. The copied fields point at the
  // target's tables.
  target.Assign(&source);
  ASSERT_NE(target.CurrentSet(), nullptr);
  EXPECT_EQ(target.CurrentSet()->Id(), 3);
  EXPECT_NE(target.CurrentSet(), set) << "the target's own set";
  EXPECT_EQ(target.Tables->Count(), 1);
  EXPECT_NE(target.Tables->Items(0), source.Tables->Items(0));
  EXPECT_EQ(target.AllFields().Items(0)->Table(), target.Tables->Items(0))
      << "copied query fields refer to the target's tables";
  EXPECT_TRUE(target.Version.empty()) << "Version is not copied";
  // The entities are CUSTOMER's own entity, then "Tous les champs" over the set.
  ASSERT_EQ(target.CurrentEntities().Count(), 2);  // CUSTOMER, then "Tous les champs"

  TStringList notAModel;
  try {
    // Assigning anything but a model raises EConvertError naming both classes. FAIL is reached
    // only if nothing is thrown.
    target.Assign(&notAModel);
    FAIL();
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "Can not assign a MxDataModel to TStringList");
  }
}

TEST_F(DataModelTest, FindDatabaseIgnoresCaseAndOneTrailingSeparator) {
  TMxDataModel model;
  TMxDatabaseItem* dir = model.Databases->Add();
  dir->SetName("C:\\DATA");
  TMxDatabaseItem* path = model.Databases->Add();
  path->SetName("/srv/Data");
  TMxDatabaseItem* alias = model.Databases->Add();
  alias->SetName("SALES");
  // Case is ignored and one trailing separator of either kind is dropped, so "c:\\data\\" finds
  // "C:\\DATA".
  EXPECT_EQ(model.Databases->FindDatabase("c:\\data\\"), dir);
  EXPECT_EQ(model.Databases->FindDatabase("/srv/Data/"), path);
  EXPECT_EQ(model.Databases->FindDatabase("/srv/data"), path);
  EXPECT_EQ(model.Databases->FindDatabase("sales"), alias);
  EXPECT_EQ(model.Databases->FindDatabase("OTHER"), nullptr);
  // DatabaseKey drops the trailing separator and keeps a path's case, while a plain alias such as
  // sales is uppercased.
  EXPECT_EQ(DatabaseKey("/srv/Data/"), "/srv/Data") << "a path keeps its case";
  EXPECT_EQ(DatabaseKey("sales"), "SALES");
}

TEST_F(DataModelTest, NeedsLoginOnlyForServerDatabases) {
  TMxDatabaseItem item(nullptr);
  // Of these drivers only the server one needs a login; an empty name, STANDARD and SQLITE do not.
  for (auto [driver, needs] :
       {std::pair{"", false}, {"STANDARD", false}, {"SQLITE", false}, {"PostgreSQL", true}}) {
    item.DriverName = driver;
    EXPECT_EQ(item.NeedsLogin(), needs) << driver;
  }
}

TEST_F(DataModelTest, DatasourceIsTheDialectOfTheEntrysDriver) {
  // The dialect list is shared, so it is cleared before and after the test to keep these entries
  // out of other tests.
  TDbEngDatasourceList& dialects = DbEngDatasources();
  dialects.Clear();
  auto* standard = static_cast<TDbEngDatasource*>(dialects.Add());
  standard->SetName("STANDARD");
  auto* sqlite = static_cast<TDbEngDatasource*>(dialects.Add());
  sqlite->SetName("SQLITE");
  TMxDatabaseItem item(nullptr);
  // An empty DriverName falls back to STANDARD, and "sqlite" matches SQLITE regardless of case.
  EXPECT_EQ(item.Datasource(), standard) << "no driver name: the STANDARD dialect";
  item.DriverName = "sqlite";
  EXPECT_EQ(item.Datasource(), sqlite);
  item.DriverName = "Oracle";
  EXPECT_EQ(item.Datasource(), nullptr) << "no fallback";
  dialects.Clear();
}

TEST_F(DataModelTest, CreateMissingDatabasesAsksTheEngineForAliases) {
  // The fake driver knows one alias, SALES, with its driver, user and password.
  FakeDriverScope scope;
  scope.Driver().Aliases["SALES"] = {"SQLITE", "scott", "tiger"};
  TMxDataModel model;
  AddTableWith(model, 2, "CUSTOMER", {"CUSTNO"})->Database = "sales";
  AddTableWith(model, 3, "ORDERS", {"ORDERNO"})->Database = "/srv/tables/";
  AddTableWith(model, 4, "ITEMS", {"ITEMNO"})->Database = "SALES";
  // "sales" and "SALES" share one key and "/srv/tables/" gives another, so two entries are
  // created. SALES takes its values from the alias, and the path, unknown to the driver, gets no
  // driver name.
  model.CreateMissingDatabases();
  ASSERT_EQ(model.Databases->Count(), 2);
  TMxDatabaseItem* sales = model.Databases->Items(0);
  EXPECT_EQ(sales->Name(), "SALES");
  EXPECT_EQ(sales->DriverName, "SQLITE");
  EXPECT_EQ(sales->UserName, "scott");
  EXPECT_EQ(sales->Password, "tiger");
  EXPECT_EQ(model.Databases->Items(1)->Name(), "/srv/tables");
  EXPECT_TRUE(model.Databases->Items(1)->DriverName.empty());
}

TEST_F(DataModelTest, LoadingFromBytesRunsTheSameChecks) {
  TMxDataModel model;
  AddTableWith(model, 2, "CUSTOMER", {"CUSTNO"});
  std::vector<uint8_t> bytes = StreamBytes(model);
  TMxDataModel back;
  // Loading from bytes goes through the same login and rebuild as loading from a file, so the
  // current user is set and AllFields is filled.
  back.LoadFromVariant(bytes);
  EXPECT_EQ(back.CurrentUser()->Name(), "Admin");
  EXPECT_EQ(back.AllFields().Count(), 1);
}

TEST_F(DataModelTest, MxconvertShowsEveryClassOfAModelWithItsPropertyNames) {
  TMxDataModel model;
  AddTableWith(model, 2, "CUSTOMER", {"CUSTNO"});
  // The stream is turned into its text form, and every class and property name below must appear
  // in it.
  std::string text = RawStreamToText(ParseRawStream(StreamBytes(model)));
  for (const char* expected :
       {"object TMxDataModel", "object TMxDomainList", "object TMxDomain", "Informations = ",
        "object TMxTableList", "object TMxTable", "Database = 'SALES'", "object TDmFieldList",
        "object TDmField", "FullName = 'CUSTNO'", "ShortType = 'A'", "object TMxEntityList",
        "object TMxEntity", "object TMxUserList", "Level = 0", "Rights = [urCreateQueries]",
        "object TMxUserGroupList", "object TMxLinkList", "object TMxDatabaseList"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// The records of every field of the stream, depth first.
void CollectFields(const TRawRecord& record, std::vector<const TRawRecord*>& fields) {
  // Records are collected depth first, each parent before its children.
  if (record.ClassName == "TDmField") fields.push_back(&record);
  for (const TRawRecord& child : record.Children) CollectFields(child, fields);
}

std::vector<std::string> PropertyNames(const TRawRecord& record) {
  std::vector<std::string> names;
  for (const TRawProperty& property : record.Properties) names.push_back(property.Path);
  return names;
}

// A field's declared decimals go with it into the file and back; a field without any
// writes the very entries it wrote before decimals existed, so that models without
// decimals keep their bytes.
TEST_F(DataModelTest, FieldDecimalsAreStoredOnlyWhenDeclared) {
  TMxDataModel model;
  TMxTable* orders = AddTableWith(model, 2, "ORDERS", {"ORDERNO", "AMOUNT"});
  // Both fields get Size 10, but only AMOUNT declares Decimals, so only its record gets the
  // Decimals property, written last.
  orders->Fields->Items(0)->Size = 10;
  orders->Fields->Items(1)->Size = 10;
  orders->Fields->Items(1)->Decimals = 2;
  std::vector<uint8_t> bytes = StreamBytes(model);

  TRawDocument document = ParseRawStream(bytes);
  std::vector<const TRawRecord*> fields;
  CollectFields(document.Root, fields);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(PropertyNames(*fields[0]),
            (std::vector<std::string>{"Id", "Name", "FullName", "ShortType", "Size", "Idx"}));
  EXPECT_EQ(
      PropertyNames(*fields[1]),
      (std::vector<std::string>{"Id", "Name", "FullName", "ShortType", "Size", "Idx", "Decimals"}));
  std::string text = RawStreamToText(document);
  EXPECT_NE(text.find("Decimals = 2"), std::string::npos) << text;

  TMxDataModel back;
  back.LoadFromVariant(bytes);
  TMxTable* read = back.Tables->FindById(2);
  ASSERT_NE(read, nullptr);
  // A field without a stored Decimals property reads back as 0.
  EXPECT_EQ(read->Fields->Items(0)->Decimals, 0);
  EXPECT_EQ(read->Fields->Items(1)->Decimals, 2);
  // and a copy of the model keeps them
  TMxDataModel copy;
  // Assign copies the decimals too.
  copy.Assign(&back);
  EXPECT_EQ(copy.Tables->FindById(2)->Fields->Items(1)->Decimals, 2);
}

}  // namespace sorbelin::testing
