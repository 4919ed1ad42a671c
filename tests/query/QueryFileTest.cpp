// Query files: stored content, loading and saving, steps and their model copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxFiler.h"
#include "framework/MxRawStream.h"
#include "framework/MxServices.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode through stream-buffer iterators up to end of stream; a file
// that cannot be opened yields an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// True when `needle` occurs as one contiguous run of bytes in `haystack`; by std::search's rules
// an empty needle matches at the start and so counts as contained.
bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// A report layout record of classes this build does not have, with children.
std::vector<uint8_t> LayoutRecord() {
  // The report holds a band, which holds an expression; each object is its class name, its object
  // name and its properties, and the chained End calls close the property lists and then the
  // nested child levels.
  return Bytes()
      .Str("TQuickRep")
      .Str("qrpt1")
      .Str("Tag")
      .Raw({2, 1})
      .Str("Page.Orientation")
      .Tag(TValueTag::vaIdent)
      .Str("poLandscape")
      .End()
      .Str("TReportBand")
      .Str("PageHeader")
      .Str("Height")
      .Raw({3, 0x2C, 0x01})
      .End()
      .Str("TReportExpr")
      .Str("E1")
      .Str("Expression")
      .Tag(TValueTag::vaString)
      .Str("CUSTNO")
      .End()
      .End()
      .End()
      .End()
      .data;
}

// Each test gets a fresh temporary directory with models and queries subfolders, a login answer,
// two catalogue destinations and a two-table model; TearDown empties the catalogue and deletes the
// directory, so no test sees another's files.
class QueryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterQueryClasses();
    dir_ = MakeTempDirectory();
    fs::create_directory(dir_ + "/models");
    fs::create_directory(dir_ + "/queries");
    // Any login asked of the services is answered with user Admin and an empty password, and
    // accepted by returning true.
    services_->Login = [](const std::string&, std::string& user, std::string& password) {
      user = "Admin";
      password = "";
      return true;
    };
    // Steps take their destinations from this catalogue: later checks expect exactly these two
    // names, Ascii and Excel, on each step.
    for (const char* name : {"Ascii", "Excel"}) DestinationCatalogue().Add()->SetName(name);
    // The table ids 2 and 3 are the ones the join in MakeQuery names as Master and Detail.
    AddTestTable(model_, 2, "CUSTOMER", "DB", {{"CUSTNO"}, {"NAME"}});
    // AMOUNT gets type 'N', which a field added to a step copies into its FieldType.
    AddTestTable(model_, 3, "ORDERS", "DB", {{"ORDERNO"}, {"AMOUNT", "", 'N'}});
    // The entity Clients covers CUSTNO and NAME, so adding it whole to a step gives that step two
    // fields.
    AddTestEntity(*model_.Tables->Items(0), 1, "Clients", {"CUSTNO", "NAME"});
    model_.MainSet()->Fields->Add()->SetName("CUSTNO");
    model_.MainSet()->Fields->Add()->SetName("NAME");
    model_.MainSet()->Fields->Add()->SetName("ORDERNO");
    // Region is a variable of the main set; FindParam with true looks for ids among these
    // variables, not among the query's Params.
    model_.MainSet()->Variables->Add()->SetName("Region");
  }
  void TearDown() override {
    DestroyDestinationCatalogue();
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A query over the model saved at `modelPath`: two steps, destinations, parameters.
  std::unique_ptr<TMxQuery> MakeQuery(const std::string& modelPath) {
    // The model is saved and given its file name before the query exists, so the query's saved
    // file records where the model lies; the DmFilename tests depend on this path.
    model_.SaveToFile(modelPath);
    model_.SetFileName(modelPath);  // as when the designer opened it
    auto query = std::make_unique<TMxQuery>();
    query->SetDataModel(&model_);
    query->SetDomId(1);
    query->SetName("Ventes");
    query->Informations.Add("Chiffre d'affaires");
    query->ViewPrefix = "V";
    query->User = 12;
    // The parameter and its prompt control share the name Année.
    TMxParam* param = query->Params->Add();
    param->SetName("Année");
    query->ParamControls->Add()->SetName("Année");
    TMxQueryStep* first = query->AddStep();
    // An entity with no field adds every field of that entity to the step.
    first->AddToStep(model_.Tables->Items(0)->Entities->Items(0), nullptr);
    first->Destinations->FindByName("Ascii")->FileName = "OUT";
    // A left outer join from table 2 to table 3; after reloading, IsInner(2, 3) is false while
    // IsInner(3, 2) is true, so the join's outer side depends on the order of the ids.
    TMxSqlJoin* join = first->SQLJoins->Add();
    join->Master = 2;
    join->Detail = 3;
    join->LeftOuter = true;
    join->LeftValue = true;
    join->LeftCaption = "tous les clients";
    TMxQueryStep* second = query->AddStep();
    second->SetName("Commandes");
    second->DistinctSelect = true;
    // A field given without an entity lands in a separate entity with id -1.
    second->AddToStep(nullptr, model_.Tables->Items(1)->Fields->Items(0));
    second->StepCriteria->Add()->FieldName = "ORDERNO";
    return query;
  }

  TServicesScope services_;
  TMxDataModel model_;
  std::string dir_;
};

TEST_F(QueryFileTest, SavedQueryReloadsToTheSameBytes) {
  auto query = MakeQuery(Path("models/M.MDD"));
  query->SaveToFile(Path("queries/Q.MQR"));
  // The bytes are taken after saving, so the reloaded query must stream exactly what was written,
  // and loading must leave Modified false.
  std::vector<uint8_t> saved = StreamBytes(*query);

  TMxQuery back;
  back.LoadFromFile(Path("queries/Q.MQR"));
  EXPECT_EQ(StreamBytes(back), saved);
  ASSERT_EQ(back.Steps().Count(), 2);
  EXPECT_EQ(back.Steps().Items(0)->AllFields().Count(), 2);
  EXPECT_EQ(back.Steps().Items(1)->GetName(), "Commandes");
  EXPECT_EQ(back.Steps().Items(0)->Destinations->FindByName("Ascii")->FileName, "OUT");
  EXPECT_FALSE(back.Steps().Items(0)->SQLJoins->IsInner(2, 3));
  EXPECT_TRUE(back.Steps().Items(0)->SQLJoins->IsInner(3, 2));
  EXPECT_EQ(back.Params->Items(0)->GetName(), "Année");
  EXPECT_EQ(back.User, 12);
  EXPECT_FALSE(back.Modified());

  // the raw view of the file, as mxconvert shows it, gives the same bytes back
  std::vector<uint8_t> file = FileBytes(Path("queries/Q.MQR"));
  // Parsing the file into its raw form and writing it back, directly or through the text form,
  // must reproduce every byte.
  TRawDocument raw = ParseRawStream(file);
  EXPECT_EQ(WriteRawStream(raw), file);
  EXPECT_EQ(WriteRawStream(TextToRawStream(RawStreamToText(raw))), file);
}

// An entity list streams its class name, an empty object name, an End for its properties, each
// entity's record, an End for its children and then one more End.
TEST_F(QueryFileTest, EntityListClosesItsEntriesWithTheExtraEndMarker) {
  auto query = MakeQuery(Path("models/M.MDD"));
  TMxQueryEntityList& entities = *query->Steps().Items(0)->Entities;
  ASSERT_EQ(entities.Count(), 1);
  std::vector<uint8_t> expected = Bytes()
                                      .Str("TMxQueryEntityList")
                                      .Str("")
                                      .End()
                                      .Append(RecordBytes(*entities.Items(0)))
                                      .End()
                                      .End()
                                      .data;
  EXPECT_EQ(RecordBytes(entities), expected);
  // A list built with a null owner, so the reader can fill it on its own.
  TMxQueryEntityList back(nullptr);
  TMemoryStream memory(expected);
  TMxReader reader(memory);
  reader.ReadObject(&back);
  ASSERT_EQ(back.Count(), 1);
  // The single entity read back holds the two fields CUSTNO and NAME of Clients.
  EXPECT_EQ(back.Items(0)->Count(), 2);

  // without the extra end marker the record is incomplete
  std::vector<uint8_t> shortened(expected.begin(), expected.end() - 1);
  TMxQueryEntityList other(nullptr);
  TMemoryStream shortMemory(shortened);
  TMxReader shortReader(shortMemory);
  EXPECT_THROW(shortReader.ReadObject(&other), Exception);
}

// The first step has no name of its own, so GetName shows Etape 1, yet its record goes from Id
// straight to DistinctSelect, closes its properties and starts the entity list, with no Name
// property.
TEST_F(QueryFileTest, UnnamedStepIsShownAsEtapeButStoresNoName) {
  auto query = MakeQuery(Path("models/M.MDD"));
  TMxQueryStep* first = query->Steps().Items(0);
  EXPECT_EQ(first->GetName(), "Etape 1");
  std::vector<uint8_t> unnamed = RecordBytes(*first);
  std::vector<uint8_t> start = Bytes()
                                   .Str("TMxQueryStep")
                                   .Str("")
                                   .Str("Id")
                                   .Raw({2, 1})
                                   .Str("DistinctSelect")
                                   .Tag(TValueTag::vaFalse)
                                   .End()
                                   .Str("TMxQueryEntityList")
                                   .data;
  // Checked first so that std::equal cannot read past the end of the shorter record.
  ASSERT_GE(unnamed.size(), start.size());
  EXPECT_TRUE(std::equal(start.begin(), start.end(), unnamed.begin()));

  // The second step was named Commandes, and its record carries Name right after Id.
  std::vector<uint8_t> named = RecordBytes(*query->Steps().Items(1));
  std::vector<uint8_t> nameEntry =
      Bytes().Str("Id").Raw({2, 2}).Str("Name").Tag(TValueTag::vaString).Str("Commandes").data;
  EXPECT_TRUE(Contains(named, nameEntry));
}

// With the model in the query's own directory DmFilename keeps only M.MDD; saving the query into
// another directory brings back the model's full path.
TEST_F(QueryFileTest, ModelBesideTheQueryIsStoredByItsBareName) {
  auto query = MakeQuery(Path("queries/M.MDD"));
  query->SaveToFile(Path("queries/Q.MQR"));
  EXPECT_EQ(query->DmFilename, "M.MDD");
  query->SaveToFile(Path("models/Q.MQR"));
  EXPECT_EQ(query->DmFilename, Path("queries/M.MDD"));

  // moved together, both open again from anywhere, without changes
  query->SaveToFile(Path("queries/Q.MQR"));
  // The two files move together into a new directory, and the bare name still finds the model next
  // to the query, so loading changes nothing and Modified stays false.
  fs::create_directory(Path("moved"));
  fs::rename(Path("queries/Q.MQR"), Path("moved/Q.MQR"));
  fs::rename(Path("queries/M.MDD"), Path("moved/M.MDD"));
  TMxQuery back;
  back.LoadFromFile(Path("moved/Q.MQR"));
  ASSERT_NE(back.DataModel(), nullptr);
  EXPECT_EQ(back.DataModel()->Tables->Count(), 2);
  EXPECT_EQ(back.DmFilename, "M.MDD");
  EXPECT_FALSE(back.Modified());
}

// The model is moved next to the query after saving: loading finds it there, rewrites DmFilename
// as that full path and marks the query as modified.
TEST_F(QueryFileTest, ModelMovedBesideTheQueryIsFoundAndTheQueryMarkedModified) {
  auto query = MakeQuery(Path("models/M.MDD"));
  query->SaveToFile(Path("queries/Q.MQR"));
  ASSERT_EQ(query->DmFilename, Path("models/M.MDD"));
  fs::rename(Path("models/M.MDD"), Path("queries/M.MDD"));

  TMxQuery back;
  back.LoadFromFile(Path("queries/Q.MQR"));
  ASSERT_NE(back.DataModel(), nullptr);
  EXPECT_EQ(back.DmFilename, Path("queries/M.MDD"));
  EXPECT_TRUE(back.Modified());
}

TEST_F(QueryFileTest, ModelNeitherWhereItWasNorBesideTheQueryIsAskedFor) {
  auto query = MakeQuery(Path("models/M.MDD"));
  query->SaveToFile(Path("queries/Q.MQR"));
  fs::create_directory(Path("moved"));
  fs::rename(Path("models/M.MDD"), Path("moved/M.MDD"));
  std::vector<std::string> asked;
  // The relocation callback records what was asked for, points the model to its new place and
  // returns true to accept it.
  services_->RelocateFile = [&](TMxFile& file, std::string& path) {
    asked.push_back(file.ClassName() + std::string(" ") + path);
    path = Path("moved/M.MDD");
    return true;
  };

  TMxQuery back;
  back.LoadFromFile(Path("queries/Q.MQR"));
  // Exactly one request, for the model at its old path: the query file itself is not asked for.
  EXPECT_EQ(asked, std::vector<std::string>{"TMxDataModel " + Path("models/M.MDD")})
      << "the query file itself is where it was";
  ASSERT_NE(back.DataModel(), nullptr);
  EXPECT_EQ(back.DmFilename, Path("moved/M.MDD"));
  EXPECT_TRUE(back.Modified());
}

// No relocation callback is set in this test, yet the missing query file still raises
// EMxFileNotFound, whose message ends with the path asked for.
TEST_F(QueryFileTest, MissingQueryFileIsNotFoundAlsoWithNobodyToAsk) {
  TMxQuery query;
  try {
    query.LoadFromFile(Path("queries/NONE.MQR"));
    FAIL() << "loaded";
  } catch (const EMxFileNotFound& error) {
    EXPECT_EQ(error.Message(), "File not found " + Path("queries/NONE.MQR"));
  }
}

// With the model gone and no relocation callback, loading throws and leaves the query without a
// data model.
TEST_F(QueryFileTest, MissingModelNowhereToBeFoundFailsTheLoad) {
  auto query = MakeQuery(Path("models/M.MDD"));
  query->SaveToFile(Path("queries/Q.MQR"));
  fs::remove(Path("models/M.MDD"));
  TMxQuery back;
  EXPECT_THROW(back.LoadFromFile(Path("queries/Q.MQR")), EMxFileNotFound);
  EXPECT_EQ(back.DataModel(), nullptr);
}

// FindBesideQuery declines, leaving the path untouched, when the directory is empty or holds no
// file of that name; otherwise it replaces the path with that directory plus the name.
TEST_F(QueryFileTest, BesideTheQueryDeclinesWhenTheFileIsNotThere) {
  std::string path = Path("elsewhere/M.MDD");
  // The file's content is irrelevant; only its presence in queries counts.
  std::ofstream(Path("queries/M.MDD")) << "x";
  EXPECT_FALSE(FindBesideQuery("", path)) << "no directory: declines";
  EXPECT_FALSE(FindBesideQuery(Path("models"), path)) << "not in the directory: declines";
  EXPECT_EQ(path, Path("elsewhere/M.MDD"));
  EXPECT_TRUE(FindBesideQuery(Path("queries"), path));
  EXPECT_EQ(path, Path("queries/M.MDD"));
  // A backslash path with a lower-case name still finds M.MDD, and the path takes the name as it
  // is written on disk.
  std::string otherCase = "C:\\DATA\\m.mdd";
  EXPECT_TRUE(FindBesideQuery(Path("queries"), otherCase)) << "names of another platform, any case";
  EXPECT_EQ(otherCase, Path("queries/M.MDD"));
}

// The second step has no report, and the criteria read after it show that loading carried on past
// the missing report.
TEST_F(QueryFileTest, QueryWithoutReportRecordsLoads) {
  auto query = MakeQuery(Path("models/M.MDD"));
  ASSERT_EQ(query->Steps().Items(1)->QuickReport, nullptr);
  query->SaveToFile(Path("queries/Q.MQR"));
  TMxQuery back;
  back.LoadFromFile(Path("queries/Q.MQR"));
  EXPECT_EQ(back.Steps().Items(1)->QuickReport, nullptr);
  ASSERT_EQ(back.Steps().Items(1)->StepCriteria->Count(), 1) << "reading went on";
  EXPECT_EQ(back.Steps().Items(1)->StepCriteria->Items(0)->FieldName, "ORDERNO");
}

TEST_F(QueryFileTest, ReportRecordIsWrittenBackAsItWasRead) {
  // Gathers the warnings checked at the end of the test.
  TRecordingMessages messages;
  auto query = MakeQuery(Path("models/M.MDD"));
  std::vector<uint8_t> layout = LayoutRecord();
  TMemoryStream memory(layout);
  TMxReader reader(memory);
  auto report = std::make_unique<TQuickRep>();
  reader.ReadObject(report.get());
  EXPECT_EQ(report->Name(), "qrpt1");
  // The step takes ownership of the report read from the layout bytes.
  query->Steps().Items(0)->QuickReport = std::move(report);
  query->SaveToFile(Path("queries/Q.MQR"));

  TMxQuery back;
  back.LoadFromFile(Path("queries/Q.MQR"));
  TMxReportRecord* kept = back.Steps().Items(0)->QuickReport.get();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->RecordClassName(), "TQuickRep");
  EXPECT_EQ(kept->RecordBytes(), std::vector<uint8_t>(layout.begin() + 10, layout.end()));
  std::vector<uint8_t> bytes = StreamBytes(back);
  // Saving after loading writes the kept layout back unchanged, so the stream equals that of the
  // query before saving.
  EXPECT_TRUE(Contains(bytes, layout));
  EXPECT_EQ(bytes, StreamBytes(*query));
  EXPECT_TRUE(messages.warnings.empty()) << "the layout's classes are kept, not reported";
  std::vector<uint8_t> file = FileBytes(Path("queries/Q.MQR"));
  EXPECT_EQ(WriteRawStream(ParseRawStream(file)), file);
}

// After loading, each step holds its own model copy, apart from the query's model and from the
// other step's, and each field's Table and QueryTable must resolve by id inside its own step's
// copy.
TEST_F(QueryFileTest, EveryStepGetsItsOwnModelCopyBoundToItsFields) {
  auto query = MakeQuery(Path("models/M.MDD"));
  query->SaveToFile(Path("queries/Q.MQR"));
  TMxQuery back;
  back.LoadFromFile(Path("queries/Q.MQR"));
  TMxQueryStep* first = back.Steps().Items(0);
  TMxQueryStep* second = back.Steps().Items(1);
  ASSERT_NE(first->DataModel(), nullptr);
  ASSERT_NE(second->DataModel(), nullptr);
  EXPECT_NE(first->DataModel(), back.DataModel());
  EXPECT_NE(first->DataModel(), second->DataModel());
  for (TMxQueryStep* step : back.Steps()) {
    // The current set id 1 matches the domain id given to the query.
    EXPECT_EQ(step->DataModel()->CurrentSet()->Id(), 1);
    for (TMxQueryField* field : step->AllFields()) {
      EXPECT_EQ(field->Table(), step->DataModel()->Tables->FindById(field->TableId()));
      EXPECT_EQ(field->QueryTable(), step->DataModel()->Tables->FindById(field->QueryTableId()));
    }
  }
  EXPECT_EQ(second->AllFields().Items(0)->Table()->Name(), "ORDERS");
}

// Adding a step copies the previous step's model copy, not the query's model: a table added only
// to the first step's copy shows in the second step and never in model_.
TEST_F(QueryFileTest, SecondStepCopiesTheFirstStepsCopy) {
  TMxQuery query;
  query.SetDataModel(&model_);
  query.SetDomId(1);
  TMxQueryStep* first = query.AddStep();
  AddTestTable(*first->DataModel(), 9, "EXTRA", "DB", {{"X"}});
  TMxQueryStep* second = query.AddStep();
  EXPECT_EQ(second->Id(), 2);
  EXPECT_NE(second->DataModel()->Tables->FindById(9), nullptr);
  EXPECT_EQ(model_.Tables->FindById(9), nullptr);
}

// AddToStep adds a field once, however often it is given; adding the whole entity afterwards only
// adds the fields still missing, giving CUSTNO and NAME.
TEST_F(QueryFileTest, AddingFieldsKeepsTheAllFieldsListInStep) {
  TMxQuery query;
  query.SetDataModel(&model_);
  query.SetDomId(1);
  TMxQueryStep* step = query.AddStep();
  TMxEntity* clients = model_.Tables->Items(0)->Entities->Items(0);
  TDmField* custno = model_.Tables->Items(0)->Fields->Items(0);
  step->AddToStep(clients, custno);
  step->AddToStep(clients, custno);
  EXPECT_EQ(step->AllFields().Count(), 1) << "the same field twice is added once";
  step->AddToStep(clients, nullptr);
  EXPECT_EQ(EntryNames(step->AllFields()), (std::vector<std::string>{"CUSTNO", "NAME"}));
  // A field with no entity creates the entity Autres champs with id -1; its field takes the
  // column's type 'N', the step's id 1, and starts checked.
  step->AddToStep(nullptr, model_.Tables->Items(1)->Fields->Items(1));
  ASSERT_EQ(step->Entities->Count(), 2);
  TMxQueryEntity* others = step->Entities->Items(1);
  EXPECT_EQ(others->Id(), -1);
  EXPECT_EQ(others->GetName(), "Autres champs");
  TMxQueryField* amount = others->Items(0);
  EXPECT_EQ(amount->FieldType, 'N');
  EXPECT_EQ(amount->StepId, 1);
  EXPECT_TRUE(amount->Checked());
  EXPECT_TRUE(step->HasCheckedField());

  // Freeing the only field of that entity removes the entity as well, which leaves the two Clients
  // fields.
  amount->Free();
  EXPECT_EQ(step->Entities->Count(), 1) << "an entity left empty goes";
  EXPECT_EQ(step->AllFields().Count(), 2);
  for (TMxQueryField* field : step->AllFields()) field->SetChecked(false);
  EXPECT_FALSE(step->HasCheckedField());
}

// A query with no name shows a default caption, refuses CheckNotEmpty with EMxAbort and cannot add
// a step before it has a data model.
TEST_F(QueryFileTest, CaptionFindParamAndEmptyQuery) {
  TMxQuery query;
  EXPECT_EQ(query.Caption(), "Nouvelle Requête");
  EXPECT_THROW(query.CheckNotEmpty(), EMxAbort);
  EXPECT_THROW(query.AddStep(), EMxInternal);
  query.SetDataModel(&model_);
  query.SetDomId(1);
  TMxQueryStep* step = query.AddStep();
  TMxParam* param = query.Params->Add();
  param->SetId(5);
  // FindParam with false searches the query's Params by id; an unknown id gives null.
  EXPECT_EQ(step->FindParam(false, 5), param);
  EXPECT_EQ(step->FindParam(false, 6), nullptr);
  TMxParam* region = model_.MainSet()->Variables->Items(0);
  region->SetId(4);
  EXPECT_EQ(step->FindParam(true, 4), region);
  EXPECT_EQ(step->FindParam(true, 5), nullptr);
  query.SetName("Titre");
  EXPECT_EQ(query.Caption(), "Titre");
}

// Saving under the default name empties the first step's destinations in memory while the second
// step keeps both, yet loading gives the first step both catalogue destinations again.
TEST_F(QueryFileTest, DefaultQueryIsSavedWithoutItsFirstStepsDestinations) {
  auto query = MakeQuery(Path("models/M.MDD"));
  query->SetName(kDefaultQueryName);
  query->SaveToFile(Path("queries/Q.MQR"));
  EXPECT_EQ(query->Steps().Items(0)->Destinations->Count(), 0);
  EXPECT_EQ(query->Steps().Items(1)->Destinations->Count(), 2);
  TMxQuery back;
  back.LoadFromFile(Path("queries/Q.MQR"));
  EXPECT_EQ(EntryNames(*back.Steps().Items(0)->Destinations),
            (std::vector<std::string>{"Ascii", "Excel"}));
}

}  // namespace
}  // namespace sorbelin::testing
