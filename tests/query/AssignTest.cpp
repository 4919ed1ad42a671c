// Assign over every registered class: an object given a value other than its default in
// every published property (generated from the class's property table) and copied with
// Assign writes the same bytes as the original. A property a copy leaves out on purpose
// (NotAssigned) must not reach the copy.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datamodel/MxDataModel.h"
#include "datamodel/MxParams.h"
#include "destinations/MxDest.h"
#include "framework/MxClassRegistry.h"
#include "framework/MxComponent.h"
#include "framework/MxFiler.h"
#include "framework/MxPaths.h"
#include "framework/MxRawStream.h"
#include "framework/MxStreams.h"
#include "framework/MxTypes.h"
#include "query/MxQuery.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/framework/TestClasses.h"

namespace sorbelin {
namespace {

constexpr int kMaxDepth = 4;  // nesting of lists filled below an object
constexpr int kEntriesPerList = 2;

// What a file holds of the object: a whole stream for items, the record of others.
std::vector<uint8_t> Bytes(TPersistent& object) {
  TMemoryStream stream;
  TMxWriter writer(stream);
  if (auto* item = dynamic_cast<TMxItem*>(&object))
    writer.WriteRoot(*item);
  else
    writer.WriteObject(object);
  writer.FlushBuffer();
  return stream.Data();
}

// The bytes as mxconvert shows them, so that a difference reads as a property.
std::string Readable(TPersistent& object) {
  if (!dynamic_cast<TMxItem*>(&object)) return {};
  return RawStreamToText(ParseRawStream(Bytes(object)));
}

// The first line where two texts differ, with the lines before it.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      result.push_back(text.substr(start, end - start));
    result.push_back(text.substr(start));
    return result;
  };
  std::vector<std::string> a = lines(actual), b = lines(expected);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::string shown;
  for (size_t k = i > 4 ? i - 4 : 0; k < i; ++k) shown += "    " + a[k] + "\n";
  shown += "  copy:     " + (i < a.size() ? a[i] : std::string("(end)")) + "\n";
  shown += "  original: " + (i < b.size() ? b[i] : std::string("(end)")) + "\n";
  return shown;
}

// Both write the same bytes; a difference is shown as mxconvert text.
void ExpectSameBytes(TPersistent& actual, TPersistent& expected, const char* what) {
  if (Bytes(actual) == Bytes(expected)) return;
  ADD_FAILURE() << what << "\n" << FirstDifference(Readable(actual), Readable(expected));
}

std::unique_ptr<TPersistent> Create(const TMxClass& cls) {
  return std::unique_ptr<TPersistent>(cls.CreateInstance(nullptr));
}

// Gives objects values other than those they are created with.
class TFiller {
 public:
  TFiller() : targets_(nullptr) {
    for (const char* name : {"Cible A", "Cible B"}) targets_.Add()->SetName(name);
  }

  // Every published property the class's Assign copies, at every depth.
  void Fill(TPersistent& object, int depth) {
    const TMxClass& cls = object.ClassType();
    for (const TPropInfo* prop : cls.Properties())
      if (cls.Assigns(prop->Name)) FillProperty(object, *prop, depth);
    FillCustomValues(object, depth);
  }

  // The properties the class declares not assigned, which Fill leaves alone.
  bool FillNotAssigned(TPersistent& object) {
    const TMxClass& cls = object.ClassType();
    bool any = false;
    for (const TPropInfo* prop : cls.Properties()) {
      if (cls.Assigns(prop->Name)) continue;
      FillProperty(object, *prop, kMaxDepth);
      any = true;
    }
    return any;
  }

 private:
  void FillProperty(TPersistent& object, const TPropInfo& prop, int depth) {
    ++counter_;
    switch (prop.Kind) {
      case TPropKind::pkInteger:
        if (prop.SetOrdinal) {
          long long value = prop.GetOrdinal(object) + 7 + counter_ % 50;
          if (value > prop.Max) value = prop.Min;
          prop.SetOrdinal(object, value);
        }
        return;
      case TPropKind::pkChar:
        if (prop.SetOrdinal) prop.SetOrdinal(object, prop.GetOrdinal(object) == 'Q' ? 'R' : 'Q');
        return;
      case TPropKind::pkEnumeration:
        if (prop.SetOrdinal)
          prop.SetOrdinal(object, (prop.GetOrdinal(object) + 1) % prop.Type->Count());
        return;
      case TPropKind::pkSet:
        if (prop.SetOrdinal) {
          int members = std::min(prop.Type->Count(), 16);
          long long all = (1LL << members) - 1;
          prop.SetOrdinal(object, prop.GetOrdinal(object) == all ? 1 : all);
        }
        return;
      case TPropKind::pkFloat:
        if (prop.SetFloat) prop.SetFloat(object, prop.GetFloat(object) + 2.5);
        return;
      case TPropKind::pkText:
        if (prop.SetText)
          prop.SetText(object, "Valeur é " + prop.Name + " " + std::to_string(counter_));
        return;
      case TPropKind::pkItemRef:
        if (prop.SetObject) prop.SetObject(object, targets_.Items(counter_ % 2));
        return;
      case TPropKind::pkObject:
        if (TPersistent* nested = prop.GetObject(object)) Fill(*nested, depth + 1);
        return;
      case TPropKind::pkList:
        if (auto* list = static_cast<TMxList*>(prop.GetObject(object)); list && depth < kMaxDepth)
          FillList(*list, depth + 1);
        return;
      case TPropKind::pkComponent:
        if (prop.SetObject && prop.ObjectClass && prop.ObjectClass().CanCreate()) {
          auto* component = static_cast<TComponent*>(prop.ObjectClass().CreateInstance(nullptr));
          prop.SetObject(object, component);
          Fill(*component, depth + 1);
        }
        return;
    }
  }

  void FillList(TMxList& list, int depth) {
    for (int i = 0; i < kEntriesPerList; ++i) {
      if (!list.OwnsItems()) {
        list.Append(targets_.Items(i));
      } else if (list.ItemClass().CanCreate()) {
        TMxItem* entry = list.Add();
        Fill(*entry, depth);
        KeepNotAssigned(*entry);
      }
    }
  }

  // An entry of a list is numbered by the list: what its class leaves out of Assign
  // goes back to the value of a new entry, which a copy of the list then has too.
  static void KeepNotAssigned(TPersistent& entry) {
    const TMxClass& cls = entry.ClassType();
    std::unique_ptr<TPersistent> fresh = Create(cls);
    for (const TPropInfo* prop : cls.Properties()) {
      if (cls.Assigns(prop->Name)) continue;
      if (prop->SetOrdinal) prop->SetOrdinal(entry, prop->GetOrdinal(*fresh));
      if (prop->SetText) prop->SetText(entry, prop->GetText(*fresh));
    }
  }

  // Values that no property table describes: the lines of string lists, a picture's
  // image, a test document's byte block, the children of a windowed component.
  void FillCustomValues(TPersistent& object, int depth) {
    if (auto* strings = dynamic_cast<TStrings*>(&object)) {
      strings->Add("ligne " + std::to_string(++counter_));
      strings->Add("SELECT * FROM CLIENTS");
    }
    if (auto* picture = dynamic_cast<TMxPicture*>(&object)) {
      picture->ImageClass = "TBitmap";
      picture->ImageBytes = {'B', 'M', 1, 2, 3};
    }
    if (auto* document = dynamic_cast<testing::TTestDoc*>(&object)) document->Blob = {0, 1, 0xFF};
    if (auto* component = dynamic_cast<TComponent*>(&object);
        component && component->IsWindowed() && depth < kMaxDepth) {
      std::unique_ptr<TComponent> child(
          static_cast<TComponent*>(component->ClassType().CreateInstance(nullptr)));
      Fill(*child, depth + 1);
      component->AddChild(std::move(child));
    }
  }

  TMxList targets_;  // what references and reference lists point at
  int counter_ = 0;
};

class AssignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // the installation of the build, where classes that look for it find it
    SetProgramDir(SORBELIN_TEST_INSTALL_DIR);
    RegisterFrameworkClasses();
    RegisterDataModelClasses();
    RegisterDestinationClasses();
    RegisterQueryClasses();
    testing::RegisterTestClasses();
  }
  static void TearDownTestSuite() { SetProgramDir(""); }
};

// Fills an object of the class, copies it and compares what both write.
void CheckCopyOf(const TMxClass& cls) {
  TFiller filler;
  std::unique_ptr<TPersistent> original = Create(cls);
  std::vector<uint8_t> fresh = Bytes(*original);
  filler.Fill(*original, 0);
  // a model derives its fields' tables and its list of all fields after every load
  if (auto* model = dynamic_cast<TMxDataModel*>(original.get())) model->RebuildAllFields();
  std::vector<uint8_t> filled = Bytes(*original);

  std::unique_ptr<TPersistent> copy = Create(cls);
  copy->Assign(original.get());
  ExpectSameBytes(*copy, *original, "the copy writes other bytes");
  // the original still writes what it did: Assign only reads its source
  EXPECT_EQ(Bytes(*original), filled);

  bool hasProperties = false;
  for (const TPropInfo* prop : cls.Properties())
    if (prop->Stored && prop->Writable && cls.Assigns(prop->Name)) hasProperties = true;
  if (hasProperties) {
    EXPECT_NE(filled, fresh) << "the filler changed nothing";
  }

  // what the class leaves out, given a value in the source, stays out of a new copy
  if (filler.FillNotAssigned(*original)) {
    EXPECT_NE(Bytes(*original), filled) << "the properties left out changed nothing";
    std::unique_ptr<TPersistent> partial = Create(cls);
    partial->Assign(original.get());
    ExpectSameBytes(*partial, *copy, "a property declared not assigned was copied");
  }
}

TEST_F(AssignTest, CopyWritesTheSameBytesForEveryRegisteredClass) {
  // the reference tables' holder asks the engine for its file names
  testing::FakeDriverScope engine;
  std::set<std::string> tested;
  // nested classes (fonts, pictures) are built when first used: go on until no class
  // is new
  for (bool more = true; more;) {
    more = false;
    for (const TMxClass* cls : TMxClass::All()) {
      if (!cls->CanCreate() || !tested.insert(cls->Name()).second) continue;
      more = true;
      SCOPED_TRACE(cls->Name());
      try {
        CheckCopyOf(*cls);
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    }
  }
  // the registry holds the classes of every library
  for (const char* name :
       {"TMxItem", "TStringList", "TComponent", "TMxDataModel", "TMxTable", "TMxLink",
        "TMxParamControl", "TMxFont", "TMxQuery", "TMxQueryStep", "TMxReportRecord",
        "TQueryDestinationList", "TDestinationItem", "TTestDoc", "TTestPanel"})
    EXPECT_TRUE(tested.count(name)) << name;
  EXPECT_GE(tested.size(), 60u);
}

TEST_F(AssignTest, CopyRefusesAnObjectOfAnotherClass) {
  TMxTable table(nullptr);
  TMxLink link(nullptr);
  EXPECT_THROW(table.Assign(&link), EInvalidCast);
  TMxDataModel model;
  EXPECT_THROW(table.Assign(&model), EInvalidCast);
}

TEST_F(AssignTest, ReportRecordIsCopiedWithItsBytes) {
  // a record as read from a file: class name and bytes that no property describes
  TMxQueryStep step(nullptr);
  auto record = std::make_unique<TQuickRep>();
  TMemoryStream stream;
  {
    TMxWriter writer(stream);
    writer.WriteShortString("TQuickRep");
    writer.WriteShortString("Etat");
    writer.WriteShortString("Left");
    writer.WriteInteger(12);
    writer.WriteEndMarker();
    writer.WriteEndMarker();
  }
  stream.SetPosition(0);
  TMxReader reader(stream);
  std::string className = reader.ReadShortString();
  record->ReadOwnRecord(reader, className);
  step.QuickReport = std::move(record);

  TMxQueryStep copy(nullptr);
  copy.Assign(&step);
  ASSERT_NE(copy.QuickReport, nullptr);
  EXPECT_NE(copy.QuickReport.get(), step.QuickReport.get());
  EXPECT_EQ(copy.QuickReport->Name(), "Etat");
  EXPECT_EQ(copy.QuickReport->RecordBytes(), step.QuickReport->RecordBytes());
  EXPECT_EQ(Bytes(copy), Bytes(step));
}

}  // namespace
}  // namespace sorbelin
