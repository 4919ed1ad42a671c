// Destinations: the shipped catalogue, the step lists and their "BinProp" records, the
// compiled-in registry and destination libraries, file names, backup and restore, the
// result table name, and the runs at the end of a step with bookmarks around every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "datamodel/MxGlob.h"
#include "destinations/MxDest.h"
#include "drivers/MxLoaders.h"
#include "framework/F_Errors.h"
#include "framework/MxFiler.h"
#include "framework/MxPaths.h"
#include "framework/MxPublish.h"
#include "framework/MxRawStream.h"
#include "framework/MxServices.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The settings of the test's destinations.
class TestProperties : public TIMxDestProperties {
  MX_CLASS(TestProperties, TIMxDestProperties)
 public:
  explicit TestProperties(TMxItem* owner = nullptr) : TIMxDestProperties(owner) {}
  // Copies the base state through TIMxDestProperties::Assign, then the four fields declared here,
  // Stored included, so a copy answers HasData the same way as its source.
  void Assign(const TPersistent* source) override {
    const auto& s = SourceAs<TestProperties>(source);
    TIMxDestProperties::Assign(source);
    Separator = s.Separator;
    Header = s.Header;
    Width = s.Width;
    Stored = s.Stored;
  }
  // Builds an unowned instance and fills it only through Assign, so a field added to this class
  // survives Clone only if Assign copies it too.
  TIMxDestProperties* Clone() const override {
    auto* copy = new TestProperties(nullptr);
    copy->Assign(this);
    return copy;
  }
  // An object answering false here is written without a BinProp record, which is what
  // PropertiesTravelThroughBinProp checks for the XLSX item.
  bool HasData() const override { return Stored; }

  std::string Separator = ",";
  bool Header = true;
  int Width = 10;
  bool Stored = true;  // what HasData answers; not published
};

// Only three fields are published; Stored stays out of the stream, so an object read back from a
// buffer keeps its default of true.
MX_PUBLISH(TestProperties) {
  p.Property("Separator", &TestProperties::Separator);
  p.Property("Header", &TestProperties::Header);
  p.Property("Width", &TestProperties::Width);
}

// One instance is shared by the fixture's driver getter, every RecordingDriver and every
// LoggingDataset, so Log holds driver calls and bookmark moves in the exact order they happen.
// Created and Freed count CreateProperties and FreeProperties calls, and Resolved counts calls to
// the getter.
struct DriverState {
  std::vector<std::string> Log;
  int Created = 0, Freed = 0, Resolved = 0;
  // Compared with the operation name in Record; while it is empty no operation matches, since
  // every name passed there is non-empty.
  std::string ThrowOn;  // operation that fails
};

// A compiled-in driver that writes what it is asked into the log, and moves the dataset
// away from its row as a real driver does while reading.
class RecordingDriver : public TIMxDestDriver {
 public:
  // The driver keeps a reference to the state, so the DriverState must outlive every driver made
  // from it.
  RecordingDriver(std::string name, DriverState& state) : name_(std::move(name)), state_(state) {}
  void Print(TIMxDestProperties* p, const std::string& f, TIMxDataset* d) override {
    Record("Print", p, f, d);
  }
  void Edit(TIMxDestProperties* p, const std::string& f, TIMxDataset* d) override {
    Record("Edit", p, f, d);
  }
  void View(TIMxDestProperties* p, const std::string& f, TIMxDataset* d) override {
    Record("View", p, f, d);
  }
  void Dump(TIMxDestProperties* p, const std::string& f, TIMxDataset* d) override {
    Record("Dump", p, f, d);
  }
  // Each call makes a fresh object, so a test can tell from Created how many properties objects a
  // read or a run produced.
  TIMxDestProperties* CreateProperties() override {
    ++state_.Created;
    return new TestProperties(nullptr);
  }
  // Deletes what CreateProperties made; the backup and item tests count Freed to check that each
  // object goes back through its driver.
  void FreeProperties(TIMxDestProperties* properties) override {
    ++state_.Freed;
    delete properties;
  }

 private:
  // Writes one line of the form "op name file row=<first field or -> props|none", then moves the
  // dataset to its last row as a reading driver would, and only then throws when asked. For a dump
  // of the TXT item at row r1 with file "a" the line is "Dump Ascii <query directory>/a.TXT row=r1
  // props". Throwing after the move lets TheDatasetComesBackWhenTheDriverFails check that callers
  // restore the row even on failure.
  void Record(const std::string& op, TIMxDestProperties* p, const std::string& fileName,
              TIMxDataset* d) {
    std::string line = op + " " + name_ + " " + fileName;
    line += " row=" + (d ? d->FieldValue(0) : std::string("-"));
    line += p ? " props" : " none";
    state_.Log.push_back(line);
    if (d) d->Last();
    if (op == state_.ThrowOn) throw EMxException("driver failed");
  }
  std::string name_;
  DriverState& state_;
};

// Four rows of one field each, r0 to r3, starting at r0; every bookmark taken or restored is
// logged before delegating, so the log shows where the callers place them around each driver line.
class LoggingDataset : public FakeDataset {
 public:
  LoggingDataset(DriverState& state)
      : FakeDataset({{"r0"}, {"r1"}, {"r2"}, {"r3"}}), state_(state) {}
  TBookmark GetBookmark() override {
    state_.Log.push_back("bookmark");
    return FakeDataset::GetBookmark();
  }
  void GotoBookmark(TBookmark mark) override {
    state_.Log.push_back("goto");
    FakeDataset::GotoBookmark(std::move(mark));
  }

 private:
  DriverState& state_;
};

// The only names the fixture's getter answers with a driver; any other name, such as "Word",
// yields nullptr.
const std::set<std::string> kCompiledIn = {"Ascii",  "Excel", "Paradox", "dBASE",
                                           "Report", "Graph", "Cross"};

class DestinationsTest : public ::testing::Test {
 protected:
  // The getter is registered under "qd32test" while the entries name their library "QD32TEST", and
  // CompiledInDriversComeFromTheRegistry still gets a RecordingDriver, so the library lookup
  // ignores case. The step id 2 set here is the number that ends the view name in ResultTableName.
  void SetUp() override {
    RegisterDestinationClasses();
    TestProperties::StaticClass();
    SetProgramDir(InstallDir());
    SetQueryGlobal(std::make_unique<TMxQueryGlobal>(nullptr, "BDEDST32.MXF", "BDEDRIV.MXF"));
    // The directory that relative file names receive; the file name tests build their expected
    // names on it.
    QueryGlobal()->PrivateQueryPath = "/home/jd/queries";
    services_->LoadDestinationCatalogue = LoadDestinationCatalogue;  // as the programs do
    services_->DestDriverGetters.push_back(
        {"qd32test", [this](const std::string& name) -> TIMxDestDriver* {
           ++state_.Resolved;
           return kCompiledIn.count(name) ? new RecordingDriver(name, state_) : nullptr;
         }});
    step_.SetId(2);
  }
  // The step list goes first so that items still holding properties can return them to their
  // drivers while the catalogue and the drivers it holds still exist; the global and the program
  // directory are cleared so the next test starts from none.
  void TearDown() override {
    list_.reset();
    DestroyDestinationCatalogue();  // drivers of a library go while its code is loaded
    DestroyLoadedLibraries();
    SetQueryGlobal(nullptr);
    SetProgramDir("");
  }

  // Appends to the global catalogue, which keeps the entry until TearDown destroys it; the default
  // library name routes driver lookups to the fixture's getter.
  static TDestinationItem* AddEntry(const std::string& name, TDestinationOutput output,
                                    const std::string& extension,
                                    const std::string& library = "QD32TEST") {
    TDestinationItem* entry = DestinationCatalogue().Add();
    entry->SetName(name);
    entry->Output = output;
    entry->Extension = extension;
    entry->DllName = library;
    return entry;
  }
  // Ascii, Excel, Paradox, dBASE, Report, Graph, Cross; and a step list over them.
  TQueryDestinationList& TestCatalogueAndList() {
    AddEntry("Ascii", doFile, "TXT");
    AddEntry("Excel", doFile, "XLSX");
    AddEntry("Paradox", doTable, "DB");
    AddEntry("dBASE", doTable, "DBF");
    AddEntry("Report", doReport, "RPT");
    AddEntry("Graph", doGraph, "GRF");
    AddEntry("Cross", doCrosstab, "XTB");
    list_.reset(DestinationCatalogue().CreateQueryDestinations(&step_));
    return *list_;
  }
  // Looks the name up in list_, so TestCatalogueAndList, or another assignment of list_, must come
  // first.
  TQueryDestinationItem& Item(const std::string& name) {
    TQueryDestinationItem* item = list_->FindByName(name);
    EXPECT_NE(item, nullptr) << name;
    return *item;
  }
  // Yields nullptr both when the item has no properties object yet and when it holds another
  // properties type.
  static TestProperties* Props(TQueryDestinationItem& item) {
    return dynamic_cast<TestProperties*>(item.Properties());
  }
  // Gives the what() text of any std::exception thrown, or "(no error)" when nothing is thrown, so
  // an expected message also fails plainly when the call succeeds; exceptions of other types
  // propagate.
  static std::string MessageOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "(no error)";
  }

  TServicesScope services_;
  TRecordingMessages messages_;  // keeps what the drivers report off standard error
  DriverState state_;
  // Owner of every step list the tests create; its id is read back into the view name.
  TMxItem step_{nullptr};
  std::unique_ptr<TQueryDestinationList> list_;
};

// ---------------------------------------------------------------- the catalogue

TEST_F(DestinationsTest, ShippedCatalogueLoadsThroughTheReferenceTables) {
  // The reference files must have been built into the installation directory first; the message
  // names the build target that produces them.
  ASSERT_TRUE(fs::exists(InstallDir() + "/BDEDST32.MXF")) << "build the target reference_files";
  TMxQueryGlobal holder(nullptr, "BDEDST32.MXF", "BDEDRIV.MXF");
  holder.LoadReferenceTables();
  // A second load still leaves six entries, so loading replaces or skips entries rather than
  // appending them again.
  holder.LoadReferenceTables();  // again: the same entries, not twice
  TDestinationList& catalogue = DestinationCatalogue();
  ASSERT_EQ(catalogue.Count(), 6);
  const char* names[] = {"Ascii", "Excel", "Word", "Paradox", "dBASE", "ReportSmith"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(catalogue.Items(i)->Name(), names[i]);
  TDestinationItem* paradox = catalogue.FindByName("Paradox");
  EXPECT_EQ(paradox->Output, doTable);
  EXPECT_EQ(paradox->Extension, "DB");
  EXPECT_EQ(paradox->DllName, "QD32BDE");
  EXPECT_EQ(catalogue.FindByName("Ascii")->Output, doFile);
  EXPECT_EQ(catalogue.FindByName("Ascii")->DllName, "QD32LIST");
  EXPECT_EQ(catalogue.FindByName("ReportSmith")->Output, doReport);
  // What the catalogue holds writes back to the file's own bytes.
  TRawDocument document = ParseRawStream([] {
    std::ifstream file(InstallDir() + "/BDEDST32.MXF", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  }());
  document.Layout = TStreamLayout::slPlain;
  EXPECT_EQ(StreamBytes(catalogue), WriteRawStream(document));
}

// Every stored value is copied, while the driver resolved on the source stays with the source: the
// copy has none until it resolves its own.
TEST_F(DestinationsTest, EntryAssignCopiesTheStoredValuesButNotTheDriver) {
  TDestinationItem* source = AddEntry("Ascii", doFile, "TXT");
  source->SetId(7);
  source->Versions = "1;2";
  source->GetDriver();
  TDestinationItem copy(nullptr);
  copy.Assign(source);
  EXPECT_EQ(copy.Id(), 7);
  EXPECT_EQ(copy.Name(), "Ascii");
  EXPECT_EQ(copy.Versions, "1;2");
  EXPECT_EQ(copy.Output, doFile);
  EXPECT_EQ(copy.Extension, "TXT");
  EXPECT_EQ(copy.DllName, "QD32TEST");
  EXPECT_EQ(copy.ResolvedDriver(), nullptr);
  EXPECT_NE(source->ResolvedDriver(), nullptr);
}

// Fresh items start with id 0 and an empty FileName. AddMissingDestinations keeps the items a list
// already holds in place, even one the catalogue lacks, and appends each absent catalogue entry in
// catalogue order: two items plus six appended make eight, and the empty list receives all seven.
TEST_F(DestinationsTest, StepListsHoldOneItemPerEntryAndGainMissingOnes) {
  TQueryDestinationList& list = TestCatalogueAndList();
  ASSERT_EQ(list.Count(), DestinationCatalogue().Count());
  EXPECT_EQ(list.Owner(), &step_);
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Items(i)->Name(), DestinationCatalogue().Items(i)->Name());
    EXPECT_EQ(list.Items(i)->Id(), 0);
    EXPECT_TRUE(list.Items(i)->FileName.empty());
  }

  // A step read from a file with two items, one of them unknown here.
  TQueryDestinationList loaded(nullptr), other(nullptr);
  loaded.Add()->SetName("Excel");
  loaded.Add()->SetName("Gone");
  DestinationCatalogue().AddMissingDestinations({&loaded, &other});
  std::vector<std::string> names;
  for (TQueryDestinationItem* item : loaded) names.push_back(item->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Excel", "Gone", "Ascii", "Paradox", "dBASE", "Report",
                                             "Graph", "Cross"}));
  // Ids count in the order items are added to a list, so the third item added here gets 3.
  EXPECT_EQ(loaded.Items(2)->Id(), 3);  // numbered like any added item
  EXPECT_EQ(other.Count(), DestinationCatalogue().Count());
}

// Copying an item keeps its id, name and FileName but not the properties object that
// GetDestination created on the source; copying a list carries GenerateView and each item.
TEST_F(DestinationsTest, AssignOfItemsAndLists) {
  TQueryDestinationList& list = TestCatalogueAndList();
  list.GenerateView = true;
  Item("Ascii").FileName = "out";
  Item("Ascii").SetId(4);
  Item("Ascii").GetDestination();
  TQueryDestinationItem copy(nullptr);
  copy.Assign(&Item("Ascii"));
  EXPECT_EQ(copy.Id(), 4);
  EXPECT_EQ(copy.Name(), "Ascii");
  EXPECT_EQ(copy.FileName, "out");
  EXPECT_EQ(copy.Properties(), nullptr);

  TQueryDestinationList other(nullptr);
  other.Assign(&list);
  EXPECT_TRUE(other.GenerateView);
  ASSERT_EQ(other.Count(), list.Count());
  EXPECT_EQ(other.FindByName("Ascii")->FileName, "out");
}

// ---------------------------------------------------------------- BinProp

std::vector<std::string> ItemsWithBinProp(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> names;
  TRawDocument document = ParseRawStream(bytes);
  for (const TRawRecord& record : document.Root.Children) {
    std::string name;
    bool binProp = false;
    for (const TRawProperty& property : record.Properties) {
      if (property.Path == "Name") name = property.Value.Bytes;
      if (property.Path == "BinProp") binProp = true;
    }
    if (binProp) names.push_back(name);
  }
  return names;
}

// Three cases are set up: the TXT item with edited properties, the XLSX item whose properties
// answer HasData false, and the DB item with no properties object. Only the first is written with
// BinProp, reading back creates exactly one properties object, and streaming the read list again
// yields the same bytes.
TEST_F(DestinationsTest, PropertiesTravelThroughBinProp) {
  TestCatalogueAndList();
  Item("Ascii").FileName = "out";
  Item("Ascii").GetDestination();
  Props(Item("Ascii"))->Separator = ";";
  Props(Item("Ascii"))->Width = 42;
  Props(Item("Ascii"))->Header = false;
  Item("Excel").GetDestination();
  Props(Item("Excel"))->Stored = false;  // HasData false: never written
  // Paradox has no properties object at all.

  std::vector<uint8_t> bytes = StreamBytes(*list_);
  EXPECT_EQ(ItemsWithBinProp(bytes), std::vector<std::string>{"Ascii"});

  int createdBefore = state_.Created;
  TQueryDestinationList read(nullptr);
  TMemoryStream stream(bytes);
  read.LoadFromStream(stream);
  auto* ascii = dynamic_cast<TestProperties*>(read.FindByName("Ascii")->Properties());
  ASSERT_NE(ascii, nullptr);
  EXPECT_EQ(ascii->Separator, ";");
  EXPECT_EQ(ascii->Width, 42);
  EXPECT_FALSE(ascii->Header);
  EXPECT_EQ(read.FindByName("Ascii")->FileName, "out");
  EXPECT_EQ(read.FindByName("Excel")->Properties(), nullptr);  // keeps the defaults to come
  EXPECT_EQ(read.FindByName("Paradox")->Properties(), nullptr);
  EXPECT_EQ(state_.Created, createdBefore + 1);
  EXPECT_EQ(StreamBytes(read), bytes);
}

// The separator holds characters the file's code page cannot represent; the save reports failure
// by nulling the buffer and zeroing the size, and streaming the list then throws a message naming
// the item.
TEST_F(DestinationsTest, PropertiesThatCannotBeSavedFailTheSaveWithAMessage) {
  TestCatalogueAndList();
  Item("Ascii").GetDestination();
  Props(Item("Ascii"))->Separator = "\xE4\xB8\xAD";  // not in the file's code page

  // Starting values that SaveToBuffer must overwrite, proving it resets both outputs on failure.
  uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
  size_t size = 99;
  Item("Ascii").Properties()->SaveToBuffer(buffer, size);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0u);

  EXPECT_EQ(MessageOf([&] { StreamBytes(*list_); }),
            "Les propriétés de la destination Ascii n'ont pas pu être enregistrées");
  std::string path = MakeTempDirectory() + "/steps.MQR";
  // A failed save throws and leaves no file behind.
  EXPECT_THROW(list_->SaveToFile(path), EMxException);
  EXPECT_FALSE(fs::exists(path)) << "no file holds an empty block";
  fs::remove_all(fs::path(path).parent_path());
}

// An unreadable buffer leaves the separator set beforehand unchanged; a valid buffer saved by
// another object then loads, and the buffer is released through FreeBuffer of the object that
// saved it, after the load.
TEST_F(DestinationsTest, LoadFromBufferKeepsWhatWasReadOnFailure) {
  TestProperties properties;
  properties.Separator = "|";
  const uint8_t garbage[] = {0xFF, 0x0A, 0x00, 'X', 0, 0x30, 0x10, 9, 9, 9, 9, 'T', 'P'};
  properties.LoadFromBuffer(garbage, sizeof garbage);
  EXPECT_EQ(properties.Separator, "|");

  TestProperties source;
  source.Width = 77;
  uint8_t* buffer = nullptr;
  size_t size = 0;
  source.SaveToBuffer(buffer, size);
  ASSERT_NE(buffer, nullptr);
  properties.LoadFromBuffer(buffer, size);
  source.FreeBuffer(buffer, size);
  EXPECT_EQ(properties.Width, 77);
}

// The bytes hold BinProp for the TXT item; once its catalogue entry is freed, reading them fails
// with a message naming the item, since the read needs the entry to make the properties object.
TEST_F(DestinationsTest, BinPropOfAnUnknownDestinationFailsTheRead) {
  TestCatalogueAndList();
  Item("Ascii").GetDestination();
  std::vector<uint8_t> bytes = StreamBytes(*list_);
  DestinationCatalogue().FindByName("Ascii")->Free();
  TQueryDestinationList read(nullptr);
  TMemoryStream stream(bytes);
  std::string message = MessageOf([&] { read.LoadFromStream(stream); });
  EXPECT_NE(message.find("Unknown destination Ascii"), std::string::npos) << message;
}

// ---------------------------------------------------------------- drivers

TEST_F(DestinationsTest, CompiledInDriversComeFromTheRegistry) {
  // The caller owns the returned driver; unique_ptr deletes it here.
  std::unique_ptr<TIMxDestDriver> driver(ResolveDestDriver("QD32TEST", "Ascii"));
  EXPECT_NE(dynamic_cast<RecordingDriver*>(driver.get()), nullptr);

  // GetDriver resolves once and keeps the driver, so a second call returns the same object without
  // calling the getter again.
  TDestinationItem* entry = AddEntry("Excel", doFile, "XLSX");
  TIMxDestDriver& first = entry->GetDriver();
  int resolved = state_.Resolved;
  EXPECT_EQ(&entry->GetDriver(), &first) << "kept for the run";
  EXPECT_EQ(state_.Resolved, resolved);
}

// The installation holds the test library under the name QD32TDST.so next to OPER.MXF. A dump
// through that library's driver leaves properties whose Name is the typed name with the
// catalogue's REM extension in place of .csv, so the driver received DriverFileName. A name the
// library does not provide fails with a message naming both, without loading the library again and
// leaving the item without properties.
TEST_F(DestinationsTest, DestinationLibrariesAreLoadedOnceByName) {
  // a temporary installation holding the test library, which the build's never ships
  std::string installation = MakeTempDirectory();
  fs::copy_file(InstallDir() + "/OPER.MXF", installation + "/OPER.MXF");
  fs::copy_file(TEST_DEST_LIBRARY, installation + "/QD32TDST.so");
  SetProgramDir(installation);
  AddEntry("Remote", doFile, "REM", "QD32TDST");
  AddEntry("Nowhere", doFile, "NOW", "QD32TDST");
  // The created list is handed to list_, which owns and frees it.
  TQueryDestinationList& list = *DestinationCatalogue().CreateQueryDestinations(&step_);
  list_.reset(&list);
  Item("Remote").FileName = "/data/x.csv";
  LoggingDataset dataset(state_);
  Item("Remote").Dump(&dataset);
  ASSERT_NE(Item("Remote").Properties(), nullptr);
  EXPECT_EQ(Item("Remote").Properties()->Name(), "/data/x.REM");
  EXPECT_NE(LoadedLibraries().FindLoader("QD32TDST"), nullptr);
  int libraries = LoadedLibraries().Count();

  EXPECT_EQ(MessageOf([&] { Item("Nowhere").GetDestination(); }),
            "Driver Nowhere not found in QD32TDST");
  EXPECT_EQ(LoadedLibraries().Count(), libraries) << "the library is not loaded again";
  EXPECT_EQ(Item("Nowhere").Properties(), nullptr);
}

// The first lookup in a missing library reports the file not found in the installation directory;
// the second gives a different message, so a failed load is remembered and not retried. A name the
// registered getter does not know falls through to loading the library file, which is not
// installed.
TEST_F(DestinationsTest, ALibraryThatFailsToLoadIsNotTriedAgain) {
  std::string first = MessageOf([] { ResolveDestDriver("QD32NONE", "Ascii"); });
  EXPECT_EQ(first, "La bibliothèque QD32NONE.so est introuvable dans " + InstallDir() + "/.")
      << first;
  EXPECT_EQ(MessageOf([] { ResolveDestDriver("QD32NONE", "Ascii"); }),
            "Function not initialized : MxDestDriver");
  // A registered library whose getter does not know the name goes to the library too.
  EXPECT_EQ(MessageOf([] {
              ResolveDestDriver("QD32TEST", "Word");
            }).rfind("La bibliothèque QD32TEST.so est introuvable", 0),
            0u);
}

// An item missing from the catalogue fails both GetDestination and Dump, the latter before it
// needs a dataset; a run skips it without a bookmark or a driver call, and the catalogue items
// have no file names, so the log stays empty.
TEST_F(DestinationsTest, UnknownDestinationIsReported) {
  TestCatalogueAndList();
  TQueryDestinationItem* ghost = list_->Add();
  ghost->SetName("Ghost");
  ghost->FileName = "x";
  EXPECT_EQ(MessageOf([&] { ghost->GetDestination(); }), "Unknown destination Ghost");
  EXPECT_EQ(MessageOf([&] { ghost->Dump(nullptr); }), "Unknown destination Ghost");
  LoggingDataset dataset(state_);
  list_->RunDestinations(&dataset);  // an item unknown to the catalogue never runs
  EXPECT_TRUE(state_.Log.empty());
}

// ---------------------------------------------------------------- file names

TEST_F(DestinationsTest, FileNamesGetTheQueryDirectoryAndTheExtension) {
  TestCatalogueAndList();
  TQueryDestinationItem& ascii = Item("Ascii");
  struct Case {
    const char* typed;
    const char* full;
    const char* driver;
  } cases[] = {
      {"report", "/home/jd/queries/report.TXT", "/home/jd/queries/report.TXT"},
      {"C:\\out\\report.csv", "C:\\out\\report.csv", "C:\\out\\report.TXT"},
      {"report.", "/home/jd/queries/report.", "/home/jd/queries/report.TXT"},
      {"/tmp/out/data", "/tmp/out/data.TXT", "/tmp/out/data.TXT"},
      {"sub.dir/data", "sub.dir/data.TXT", "sub.dir/data.TXT"},
      {"a.b.csv", "/home/jd/queries/a.b.csv", "/home/jd/queries/a.b.TXT"},
  };
  for (const Case& c : cases) {
    ascii.FileName = c.typed;
    EXPECT_EQ(ascii.GetFullFileName(), c.full) << c.typed;
    EXPECT_EQ(ascii.DriverFileName(), c.driver) << c.typed;
  }
  ascii.FileName.clear();
  EXPECT_EQ(ascii.GetFullFileName(), "");

  // A trailing separator on the directory is not doubled, and an empty directory leaves the bare
  // name with its extension.
  QueryGlobal()->PrivateQueryPath = "/home/jd/queries/";
  ascii.FileName = "report";
  EXPECT_EQ(ascii.GetFullFileName(), "/home/jd/queries/report.TXT");
  QueryGlobal()->PrivateQueryPath.clear();
  EXPECT_EQ(ascii.GetFullFileName(), "report.TXT");
}

// Office programs on this platform save their files with extensions in lower case: a
// name typed with the catalogue's extension in any case keeps it, and a file already in
// the directory whose name differs only in case is the one the driver reads or replaces
// (a workbook with its charts, a template, a result table), never given a twin.
TEST_F(DestinationsTest, FileNamesInAnyCaseFindTheFileAlreadyThere) {
  // Two files exist beforehand, one with each catalogue extension in lower case. A driver name
  // differing only in case, base name included, from an existing file becomes that file; with no
  // such file, the catalogue's extension in its own case is added. The DBF entry does not take the
  // lower-case .db file, so a match needs the entry's own extension.
  TestCatalogueAndList();
  std::string directory = MakeTempDirectory();
  for (const char* existing : {"ventes.xlsx", "RESULTAT.db"})
    std::ofstream(directory + "/" + existing) << "kept";
  struct Case {
    const char* item;
    const char* typed;
    const char* driver;
  } cases[] = {
      {"Excel", "ventes.xlsx", "ventes.xlsx"},  // the file as typed
      {"Excel", "ventes", "ventes.xlsx"},       // the catalogue's extension finds it
      {"Excel", "ventes.XLSX", "ventes.xlsx"},  // the extension in another case
      {"Excel", "Ventes.xls", "ventes.xlsx"},   // another extension gives way, then finds it
      {"Excel", "nouveau.xlsx", "nouveau.xlsx"},
      {"Excel", "nouveau", "nouveau.XLSX"},
      {"Paradox", "resultat", "RESULTAT.db"},
      {"dBASE", "resultat", "resultat.DBF"},  // a Paradox table is no dBASE one
  };
  for (const Case& c : cases) {
    Item(c.item).FileName = directory + "/" + c.typed;
    EXPECT_EQ(Item(c.item).DriverFileName(), directory + "/" + c.driver) << c.typed;
  }
  // The result table a later step reads is the file the dump writes.
  Item("Excel").FileName.clear();
  Item("dBASE").FileName.clear();
  Item("Paradox").FileName = directory + "/resultat.DB";
  EXPECT_EQ(list_->GetResultTableName(), directory + "/RESULTAT.db");
  fs::remove_all(directory);
}

// With GenerateView set, the full name carries no directory while the driver still gets the query
// directory.
TEST_F(DestinationsTest, AViewKeepsTheNameWithoutDirectoryButTheDriverGetsOne) {
  TestCatalogueAndList().GenerateView = true;
  Item("Paradox").FileName = "result";
  EXPECT_EQ(Item("Paradox").GetFullFileName(), "result.DB");
  EXPECT_EQ(Item("Paradox").DriverFileName(), "/home/jd/queries/result.DB");
}

// ---------------------------------------------------------------- backup and restore

TEST_F(DestinationsTest, BackupAndRestoreUndoTheEditedProperties) {
  // Backup creates the properties object if needed plus a separate saved copy, and edits do not
  // reach the copy. Restore makes the saved object current, clears Saved and returns the edited
  // one to its driver.
  TestCatalogueAndList();
  TQueryDestinationItem& ascii = Item("Ascii");
  ascii.FileName = "out";
  ascii.Backup();
  ASSERT_NE(ascii.Properties(), nullptr);
  ASSERT_NE(ascii.Saved(), nullptr);
  EXPECT_NE(ascii.Saved(), ascii.Properties());
  Props(ascii)->Separator = "|";
  EXPECT_EQ(dynamic_cast<TestProperties*>(ascii.Saved())->Separator, ",");

  int freed = state_.Freed;
  TIMxDestProperties* saved = ascii.Saved();
  ascii.Restore();
  EXPECT_EQ(ascii.Properties(), saved);
  EXPECT_EQ(ascii.Saved(), nullptr);
  EXPECT_EQ(Props(ascii)->Separator, ",");
  EXPECT_EQ(state_.Freed, freed + 1) << "the edited object goes back to its driver";

  // With nothing saved, Restore changes nothing.
  ascii.Restore();  // nothing saved: nothing changes
  EXPECT_EQ(ascii.Properties(), saved);

  // The first Backup frees nothing; the second frees the copy made by the first, making two frees
  // since the count was taken.
  ascii.Backup();
  ascii.Backup();  // the previous copy is released
  EXPECT_EQ(state_.Freed, freed + 2);
}

// Only items with a FileName count as active; BackupAll gives the others neither properties nor a
// saved copy, and RestoreAll brings the edited Width back to its default of 10.
TEST_F(DestinationsTest, BackupAllSkipsInactiveItems) {
  TQueryDestinationList& list = TestCatalogueAndList();
  Item("Excel").FileName = "book";
  list.BackupAll();
  for (TQueryDestinationItem* item : list) {
    bool active = item->Name() == "Excel";
    EXPECT_EQ(item->Saved() != nullptr, active) << item->Name();
    EXPECT_EQ(item->Properties() != nullptr, active) << item->Name();
  }
  Props(Item("Excel"))->Width = 1;
  list.RestoreAll();
  EXPECT_EQ(Props(Item("Excel"))->Width, 10);
}

// Freeing an item returns both its current properties and its backup to the driver.
TEST_F(DestinationsTest, PropertiesGoBackToTheirDriverWithTheItem) {
  TestCatalogueAndList();
  Item("Ascii").FileName = "out";
  Item("Ascii").Backup();
  int freed = state_.Freed;
  Item("Ascii").Free();
  EXPECT_EQ(state_.Freed, freed + 2);
}

// ---------------------------------------------------------------- result table name

TEST_F(DestinationsTest, ResultTableName) {
  // With no active table item the name is empty. The first active doTable item in list order wins,
  // whatever the order the names were set in, and a file item never counts. With GenerateView the
  // name joins "_MX_", the query prefix, the user prefix and the step id with underscores, so step
  // 2 ends in "_2" and step 5 in "_5"; the prefix holding a quote, a semicolon and a space throws.
  TQueryDestinationList& list = TestCatalogueAndList();
  EXPECT_EQ(list.GetResultTableName(), "");
  Item("dBASE").FileName = "second";
  Item("Paradox").FileName = "first";
  Item("Ascii").FileName = "text";
  EXPECT_EQ(list.GetResultTableName(), "/home/jd/queries/first.DB");
  Item("Paradox").FileName.clear();
  EXPECT_EQ(list.GetResultTableName(), "/home/jd/queries/second.DBF");

  list.GenerateView = true;
  list.QueryViewPrefix = "SALES";
  list.UserViewPrefix = "JD";
  EXPECT_EQ(list.GetResultTableName(), "_MX_SALES_JD_2");
  step_.SetId(5);
  EXPECT_EQ(list.GetResultTableName(), "_MX_SALES_JD_5");
  list.UserViewPrefix = "JD'; DROP";
  EXPECT_THROW(list.GetResultTableName(), EMxException);
}

// ---------------------------------------------------------------- runs

TEST_F(DestinationsTest, RunsCallTheActiveDestinationsWithBookmarksAround) {
  // Five items have file names, yet only the TXT and DB dumps and the report print are logged; the
  // two other active items add nothing here. Each logged call sits between a bookmark and a goto,
  // so the dataset is back at r1 after the driver moved it to the last row.
  TQueryDestinationList& list = TestCatalogueAndList();
  Item("Ascii").FileName = "a";
  Item("Paradox").FileName = "p";
  Item("Report").FileName = "r";
  Item("Graph").FileName = "g";
  Item("Cross").FileName = "c";
  // Excel and dBASE stay inactive.
  LoggingDataset dataset(state_);
  dataset.Next();
  list.RunDestinations(&dataset);
  EXPECT_EQ(state_.Log,
            (std::vector<std::string>{
                "bookmark", "Dump Ascii /home/jd/queries/a.TXT row=r1 props", "goto", "bookmark",
                "Dump Paradox /home/jd/queries/p.DB row=r1 props", "goto", "bookmark",
                "Print Report /home/jd/queries/r.RPT row=r1 props", "goto"}));
  EXPECT_EQ(dataset.FieldValue(0), "r1");

  state_.Log.clear();
  // The two dumps with their bookmarks make six lines.
  list.RunFileDestinations(&dataset);
  EXPECT_EQ(std::count_if(state_.Log.begin(), state_.Log.end(),
                          [](const std::string& line) { return line.rfind("Dump", 0) == 0; }),
            2);
  EXPECT_EQ(state_.Log.size(), 6u);

  state_.Log.clear();
  // Only the report item runs here: bookmark, print, goto.
  list.RunReportDestinations(&dataset);
  ASSERT_EQ(state_.Log.size(), 3u);
  EXPECT_EQ(state_.Log[1], "Print Report /home/jd/queries/r.RPT row=r1 props");
}

TEST_F(DestinationsTest, StepRunsFollowTheQueryOptions) {
  TQueryDestinationList& list = TestCatalogueAndList();
  Item("Ascii").FileName = "a";
  Item("Report").FileName = "r";
  LoggingDataset dataset(state_);
  // Reduces the log to the operation names joined by ";", dropping bookmark lines.
  auto calls = [&](bool interactive, bool printAuto, bool dumpTables) {
    state_.Log.clear();
    RunStepDestinations(list, &dataset, interactive, printAuto, dumpTables);
    std::string ops;
    for (const std::string& line : state_.Log)
      if (line != "bookmark" && line != "goto") ops += line.substr(0, line.find(' ')) + ";";
    return ops;
  };
  // Without interaction both run; an interactive step prints only with printAuto and dumps only
  // when printAuto or dumpTables is set.
  EXPECT_EQ(calls(false, false, false), "Dump;Print;");
  EXPECT_EQ(calls(true, true, false), "Dump;Print;");
  EXPECT_EQ(calls(true, false, true), "Dump;");
  EXPECT_EQ(calls(true, false, false), "");
}

// The driver throws after moving the dataset; the run lets the driver's message through, but the
// goto runs first, so the dataset is back at r2 and the goto is the last line logged.
TEST_F(DestinationsTest, TheDatasetComesBackWhenTheDriverFails) {
  TestCatalogueAndList();
  Item("Ascii").FileName = "a";
  state_.ThrowOn = "Dump";
  LoggingDataset dataset(state_);
  dataset.Next();
  dataset.Next();
  EXPECT_EQ(MessageOf([&] { list_->RunFileDestinations(&dataset); }), "driver failed");
  EXPECT_EQ(dataset.FieldValue(0), "r2");
  EXPECT_EQ(state_.Log.back(), "goto");
}

// Edit and View are wrapped in bookmarks; Print without a dataset takes none and logs "row=-". The
// typed ".xls" gives way to the catalogue's extension, and each driver call receives a properties
// object created on demand.
TEST_F(DestinationsTest, EditAndViewReachTheDriver) {
  TestCatalogueAndList();
  Item("Excel").FileName = "book.xls";
  LoggingDataset dataset(state_);
  Item("Excel").Edit(&dataset);
  Item("Excel").View(&dataset);
  Item("Excel").Print(nullptr);
  EXPECT_EQ(state_.Log,
            (std::vector<std::string>{
                "bookmark", "Edit Excel /home/jd/queries/book.XLSX row=r0 props", "goto",
                "bookmark", "View Excel /home/jd/queries/book.XLSX row=r0 props", "goto",
                "Print Excel /home/jd/queries/book.XLSX row=- props"}));
}

}  // namespace
}  // namespace sorbelin::testing
