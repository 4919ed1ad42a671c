// Parameters and prompt controls: defaults, the caption that follows the parameter name,
// finding the control of a parameter, reading selectable values through the driver, SQL
// names, and how fonts and pictures are stored.
#include <gtest/gtest.h>

#include "datamodel/MxDm.h"
#include "framework/MxRawStream.h"
#include "framework/MxServices.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

// Counts the change notifications of an item.
struct ChangeCounter {
  // The hook is keyed by this counter's address, so the destructor can remove exactly this hook.
  explicit ChangeCounter(TMxItem& item) : item_(item) {
    item_.AddHook(this, [this](TMxItem*) { ++count; });
  }
  // Removing the hook keeps the item from calling into a destroyed counter. The counter must
  // therefore be destroyed before the item it watches.
  ~ChangeCounter() { item_.RemoveHook(this); }
  int count = 0;

 private:
  TMxItem& item_;
};

// TStrings is turned into a vector so that EXPECT_EQ can compare it and print both sides.
std::vector<std::string> ValuesOf(const TStrings& strings) { return strings.ToVector(); }

// The property paths of the first control of a list, in stream order.
std::vector<std::string> FirstControlPaths(TMxParamControlList& list) {
  RegisterDataModelClasses();
  // The list is streamed and parsed back as raw properties, so the paths are the ones actually
  // written, in write order.
  TRawDocument document = ParseRawStream(StreamBytes(list));
  std::vector<std::string> paths;
  // An empty list streams no children, so an empty path list is returned instead of indexing the
  // first child.
  if (document.Root.Children.empty()) return paths;
  for (const TRawProperty& property : document.Root.Children[0].Properties)
    paths.push_back(property.Path);
  return paths;
}

// True when part appears as a contiguous run anywhere in bytes. An empty part always matches.
bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The first bytes of a two-by-one 24-bit Windows bitmap: enough to tell bytes apart.
std::vector<uint8_t> SampleBitmap() {
  // The exact bytes matter only in that they are compared unchanged after storing and reading
  // back.
  return {'B', 'M', 0x3E, 0, 0,    0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 2,    0, 0, 0, 1, 0,
          0,   0,   1,    0, 0x18, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
}

}  // namespace

// ---------------------------------------------------------------- controls

TEST(ParamsTest, NewControlIsAnEditInMsSansSerif8AndNewListMeasures400By300) {
  // A control built with no owner shows the defaults that new controls start from.
  TMxParamControl control(nullptr);
  EXPECT_EQ(control.Kind(), ckEdit);
  EXPECT_EQ(control.CaptionAlign(), caLeft);
  EXPECT_EQ(control.Font().Name, "MS Sans Serif");
  EXPECT_EQ(control.Font().Size(), 8);
  EXPECT_EQ(control.Font().Height, -11);
  EXPECT_EQ(control.Font().Charset, 1);
  // The colour is compared as stored, with no meaning checked here.
  EXPECT_EQ(control.Font().Color, -16777208);
  EXPECT_EQ(control.Font().Pitch, fpDefault);
  EXPECT_TRUE(control.Font().Style.Empty());
  EXPECT_TRUE(control.Values().Empty());
  EXPECT_TRUE(control.Caption().empty());
  EXPECT_TRUE(control.ParamName().empty());
  EXPECT_EQ(control.DesignX() + control.DesignY() + control.DesignW() + control.DesignH(), 0);
  EXPECT_EQ(control.TableId(), 0);
  EXPECT_FALSE(control.AllowMultiSelect());
  EXPECT_TRUE(control.Picture().Empty());

  // The list's design size defaults to 400 by 300, independent of any control.
  TMxParamControlList list(nullptr);
  EXPECT_EQ(list.DesignW, 400);
  EXPECT_EQ(list.DesignH, 300);
}

// When the caption equals the parameter name, renaming the parameter renames the caption too.
TEST(ParamsTest, CaptionShowingTheParameterNameFollowsTheNewName) {
  TMxParamControl control(nullptr);
  control.SetCaption("MONTANT");
  control.SetParamName("MONTANT");
  ChangeCounter changes(control);
  // The name and caption change together under a single notification.
  control.SetParamName("TOTAL");
  EXPECT_EQ(control.ParamName(), "TOTAL");
  EXPECT_EQ(control.Caption(), "TOTAL");
  EXPECT_EQ(changes.count, 1);

  // Setting the name it already has is detected and raises no notification.
  control.SetParamName("TOTAL");
  EXPECT_EQ(changes.count, 1) << "the same name changes nothing";
}

// A caption that differs from the parameter name is the user's own, so renaming the parameter
// leaves it alone.
TEST(ParamsTest, OtherCaptionStaysWhenTheParameterIsRenamed) {
  TMxParamControl control(nullptr);
  control.SetParamName("MONTANT");
  control.SetCaption("Montant à saisir");
  control.SetParamName("TOTAL");
  EXPECT_EQ(control.Caption(), "Montant à saisir");

  TMxParamControl unnamed(nullptr);
  unnamed.SetParamName("TOTAL");
  // Both caption and name start empty, so they are equal, yet the empty caption does not follow.
  // Only a non-empty caption tracks the name.
  EXPECT_EQ(unnamed.Caption(), "") << "an empty caption does not take the first name";
}

// Scalar setters compare with the current value first. ckEdit, 0 and an empty caption are already
// the defaults, so none of them notifies.
TEST(ParamsTest, SettersNotifyOnlyWhenTheValueDiffers) {
  TMxParamControl control(nullptr);
  ChangeCounter changes(control);
  control.SetKind(ckEdit);
  control.SetDesignX(0);
  control.SetCaption("");
  EXPECT_EQ(changes.count, 0);
  control.SetKind(ckCombo);
  control.SetDesignW(120);
  control.SetFieldName("CITY");
  EXPECT_EQ(changes.count, 3);
  // font, values and picture always notify
  control.SetFont(control.Font());
  control.SetValues(TStringList{"a"});
  control.SetPicture(TMxPicture());
  EXPECT_EQ(changes.count, 6);
}

// Font() hands out a font value with no back-reference, so changing the copy neither notifies the
// control nor changes its font.
TEST(ParamsTest, CopiedFontIsNoLongerTiedToItsControl) {
  auto control = std::make_unique<TMxParamControl>(nullptr);
  int changes = 0;
  control->AddHook(&changes, [&changes](TMxItem*) { ++changes; });
  TMxFont copy = control->Font();
  copy.SetSize(12);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(control->Font().Size(), 8);
  TMxFont assigned;
  // Copy-assignment must also leave the target untied, like copy-construction above.
  assigned = control->Font();
  control.reset();
  // Setting sizes after the control is destroyed would reach freed memory if either copy still
  // pointed back to it.
  copy.SetSize(14);  // the control is gone: nothing may reach it
  assigned.SetSize(9);
  EXPECT_EQ(copy.Size(), 14);
  EXPECT_EQ(assigned.Size(), 9);
  EXPECT_EQ(changes, 0);
}

// Lookup ignores case, and labels are skipped even when they carry answers.
TEST(ParamsTest, FindControlForComparesWithoutCaseAndSkipsLabels) {
  TMxParamControlList list(nullptr);
  TMxParamControl* label = list.Add();
  label->SetKind(ckLabel);
  label->SetParamName("AMOUNT");
  label->Answers.Add("ignored");
  TMxParamControl* edit = list.Add();
  edit->SetParamName("AMOUNT");
  TMxParamControl* other = list.Add();
  other->SetParamName("CITY");

  EXPECT_EQ(list.FindControlFor("amount"), edit);
  EXPECT_EQ(list.FindControlFor("City"), other);
  EXPECT_EQ(list.FindControlFor("AMOUNT2"), nullptr);
  // An empty name finds nothing, even though no control here has an empty name either.
  EXPECT_EQ(list.FindControlFor(""), nullptr);
}

// Among controls of the same name, the first one with answers wins. With no answers anywhere, the
// first match wins.
TEST(ParamsTest, FindControlForPrefersTheControlWithAnswers) {
  TMxParamControlList list(nullptr);
  TMxParamControl* first = list.Add();
  first->SetParamName("Amount");
  TMxParamControl* second = list.Add();
  second->SetParamName("AMOUNT");
  EXPECT_EQ(list.FindControlFor("amount"), first) << "none has answers: the first";
  second->Answers.Add("100");
  EXPECT_EQ(list.FindControlFor("amount"), second);
  first->Answers.Add("50");
  // Once both have answers, list order decides again, so the first is returned.
  EXPECT_EQ(list.FindControlFor("amount"), first);
}

TEST(ParamsTest, PromptValuesAsksTheInstalledHandler) {
  TMxParamControlList list(nullptr);
  // With no prompt handler installed, PromptValues answers false.
  EXPECT_FALSE(list.PromptValues(nullptr, "Paramètres", false)) << "no handler";
  std::string seenCaption;
  bool seenTest = false;
  // The scope installs services for this block only, so the handler is gone once the test ends.
  TServicesScope services;
  services->Prompt = [&](TMxDataModel*, const std::string& caption, TMxParamControlList& controls,
                         bool test) {
    seenCaption = caption;
    seenTest = test;
    // The handler's result is passed back, and it is true only when it was given this very list,
    // not a copy.
    return &controls == &list;
  };
  EXPECT_TRUE(list.PromptValues(nullptr, "Paramètres", true));
  EXPECT_EQ(seenCaption, "Paramètres");
  EXPECT_TRUE(seenTest);
}

// Assign copies every stored property. Answers are left out and stay empty in the copy.
TEST(ParamsTest, ControlAssignCopiesTheStoredPropertiesButNotTheAnswers) {
  TMxParamControl source(nullptr);
  source.SetId(4);
  source.SetName("Ctl4");
  source.SetKind(ckListBox);
  source.SetValues(TStringList{"Paris", "Lyon"});
  source.SetCaption("Ville");
  source.SetCaptionAlign(caTop);
  source.SetParamName("VILLE");
  source.SetDesignX(1);
  source.SetDesignY(2);
  source.SetDesignW(3);
  source.SetDesignH(4);
  TMxFont font;
  font.Name = "Arial";
  font.Style = {fsBold};
  source.SetFont(font);
  source.SetTableId(7);
  source.SetFieldName("CITY");
  source.SetFieldFullName("Ville du client");
  source.SetAllowMultiSelect(true);
  TMxPicture picture;
  picture.ImageClass = "TBitmap";
  picture.ImageBytes = SampleBitmap();
  source.SetPicture(picture);
  // Answers is filled only on the source, to show that Assign does not carry it over.
  source.Answers.Add("Paris");

  TMxParamControl copy(nullptr);
  copy.Assign(&source);
  EXPECT_EQ(copy.Id(), 4);
  EXPECT_EQ(copy.Name(), "Ctl4");
  EXPECT_EQ(copy.Kind(), ckListBox);
  EXPECT_EQ(ValuesOf(copy.Values()), (std::vector<std::string>{"Paris", "Lyon"}));
  EXPECT_EQ(copy.Caption(), "Ville");
  EXPECT_EQ(copy.CaptionAlign(), caTop);
  EXPECT_EQ(copy.ParamName(), "VILLE");
  EXPECT_EQ(copy.DesignX(), 1);
  EXPECT_EQ(copy.DesignY(), 2);
  EXPECT_EQ(copy.DesignW(), 3);
  EXPECT_EQ(copy.DesignH(), 4);
  EXPECT_TRUE(copy.Font() == font);
  EXPECT_EQ(copy.TableId(), 7);
  EXPECT_EQ(copy.FieldName(), "CITY");
  EXPECT_EQ(copy.FieldFullName(), "Ville du client");
  EXPECT_TRUE(copy.AllowMultiSelect());
  EXPECT_TRUE(copy.Picture() == picture);
  EXPECT_TRUE(copy.Answers.Empty());
}

// Assign copies the list's design size and builds new controls with the same content.
TEST(ParamsTest, ControlListAssignCopiesEntriesAndSize) {
  TMxParamControlList source(nullptr);
  source.DesignW = 520;
  source.DesignH = 210;
  source.Add()->SetParamName("A");
  source.Add()->SetParamName("B");
  TMxParamControlList copy(nullptr);
  copy.Assign(&source);
  EXPECT_EQ(copy.DesignW, 520);
  EXPECT_EQ(copy.DesignH, 210);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(1)->ParamName(), "B");
  // The copy holds its own control objects, not pointers shared with the source.
  EXPECT_NE(copy.Items(1), source.Items(1));
}

// Free removes the control from its list and notifies hooks once, after its kind has been set to
// ckNone.
TEST(ParamsTest, DestroyingAControlSetsItsKindToNoneAndNotifies) {
  TMxParamControlList list(nullptr);
  TMxParamControl* control = list.Add();
  control->SetKind(ckCombo);
  std::vector<TDlgControlKind> seen;
  control->AddHook(&seen, [&seen](TMxItem* item) {
    seen.push_back(static_cast<TMxParamControl*>(item)->Kind());
  });
  control->Free();
  EXPECT_EQ(seen, std::vector<TDlgControlKind>{ckNone});
  EXPECT_EQ(list.Count(), 0);
}

// ---------------------------------------------------------------- parameters

TEST(ParamsTest, NewParameterDefaults) {
  // A new parameter starts as a string of size 0 with entry letter 'S', and its value list is
  // already created but empty.
  TMxParam param(nullptr);
  EXPECT_EQ(param.Entry, 'S');
  EXPECT_EQ(param.Size, 0);
  EXPECT_TRUE(param.Prompt.Empty());
  EXPECT_EQ(param.ParamType, ptString);
  EXPECT_EQ(param.TblId, 0);
  EXPECT_EQ(param.FldName, "");
  EXPECT_EQ(param.ExtId, 0);
  ASSERT_NE(param.VarVal, nullptr);
  EXPECT_EQ(param.VarVal->Count(), 0);
}

// Parameter Assign copies every field shown here, and copies the value list entry by entry.
TEST(ParamsTest, ParameterAssignCopiesEverything) {
  TMxParamList params(nullptr);
  TMxParam* source = params.Add();
  source->SetId(6);
  source->SetName("Début");
  source->Entry = 'F';
  source->Size = 12;
  source->Prompt.Add("Date de début");
  source->ParamType = ptDate;
  source->TblId = 3;
  source->FldName = "ORDERDATE";
  source->ExtId = 9;
  TMxParamValue* value = source->VarVal->Add();
  value->Caption1 = "Hier";
  value->Caption2 = "J-1";

  TMxParam copy(nullptr);
  copy.Assign(source);
  EXPECT_EQ(copy.Id(), 6);
  EXPECT_EQ(copy.Name(), "Début");
  EXPECT_EQ(copy.Entry, 'F');
  EXPECT_EQ(copy.Size, 12);
  EXPECT_EQ(ValuesOf(copy.Prompt), std::vector<std::string>{"Date de début"});
  EXPECT_EQ(copy.ParamType, ptDate);
  EXPECT_EQ(copy.TblId, 3);
  EXPECT_EQ(copy.FldName, "ORDERDATE");
  EXPECT_EQ(copy.ExtId, 9);
  ASSERT_EQ(copy.VarVal->Count(), 1);
  EXPECT_EQ(copy.VarVal->Items(0)->Caption1, "Hier");
  EXPECT_EQ(copy.VarVal->Items(0)->Caption2, "J-1");
  // The copied value is a new object, so changing it cannot alter the source.
  EXPECT_NE(copy.VarVal->Items(0), value);
}

// Only ASCII letters, digits and underscores are kept. 'é', spaces, '-', parentheses and '€' are
// dropped, so "Date début-2" becomes "Datedbut2".
TEST(ParamsTest, SqlNameKeepsOnlyLettersDigitsAndUnderscores) {
  TMxParam param(nullptr);
  param.SetName("Date début-2");
  EXPECT_EQ(param.SQLName(), "Datedbut2");
  param.SetName("Mon_Param 1 (€)");
  EXPECT_EQ(param.SQLName(), "Mon_Param1");
}

// ---------------------------------------------------------------- reading values

class FillValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver table has 120 rows whose cities cycle through "Ville 0" to "Ville 49", so the
    // first 50 rows give 50 distinct cities and later rows repeat them.
    FakeTable orders;
    orders.Columns = {{"ORDERNO", ftInteger, 4}, {"CITY", ftString, 20}};
    // 120 rows over 50 distinct cities
    for (int i = 0; i < 120; ++i)
      orders.Rows.push_back({std::to_string(i), "Ville " + std::to_string(i % 50)});
    // The table is served by the fake driver under the same database and table names that the
    // model uses below.
    scope.Driver().Databases["SALES"]["ORDERS"] = orders;

    // The model table has Id 3 and points at database SALES, which the control reaches through its
    // table Id.
    AddTestTable(model, 3, "ORDERS", "SALES", {{"ORDERNO", "Numéro"}, {"CITY", "Ville"}});
    TMxDatabaseItem* database = model.Databases->Add();
    database->SetName("SALES");
    // The user name comes from the model's database entry, and it shows up in the driver's log
    // line.
    database->UserName = "scott";
    database->Password = "tiger";
    model.RebuildAllFields();

    control.SetTableId(3);
    control.SetFieldName("CITY");
    control.SetFieldFullName("Ville");
    // The control starts with a stale value, so each test can see whether FillValues replaces or
    // clears it.
    control.SetValues(TStringList{"ancienne valeur"});
  }

  // The driver was asked for values when any logged call starts with GetQueryField.
  bool DriverWasAsked() {
    for (const std::string& line : scope.Driver().Log)
      if (line.starts_with("GetQueryField")) return true;
    return false;
  }

  // Members are destroyed in reverse order, so the control and model go before the driver scope
  // and the message recorder.
  TRecordingMessages messages;
  FakeDriverScope scope;
  TMxDataModel model;
  TMxParamControl control{nullptr};
};

// A maximum of 10 keeps the first ten cities in the order the driver returns them. The whole fill
// raises a single notification and frees its dataset.
TEST_F(FillValuesTest, ReadsAtMostTheMaximumInDriverOrderAndNotifiesOnce) {
  ChangeCounter changes(control);
  control.FillValues(model, 10);
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back("Ville " + std::to_string(i));
  EXPECT_EQ(ValuesOf(control.Values()), expected);
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(scope.Driver().OpenDatasets, 0) << "the dataset is released";
  // The last logged call shows the database, table and field names from the model, and the user
  // from its database entry.
  EXPECT_EQ(scope.Driver().Log.back(), "GetQueryField SALES ORDERS CITY scott");
  EXPECT_TRUE(messages.warnings.empty());
}

// A maximum above the row count reads everything: 120 rows give 50 values, one per distinct city,
// with "Ville 49" last.
TEST_F(FillValuesTest, ReadsEveryValueBelowTheMaximum) {
  control.FillValues(model, 2500);
  ASSERT_EQ(control.Values().Count(), 50);
  EXPECT_EQ(control.Values()[49], "Ville 49");
  EXPECT_EQ(scope.Driver().OpenDatasets, 0);
}

// An unknown field stops before the driver is asked. The warning names the field by its full name,
// and the stale value is cleared under one notification.
TEST_F(FillValuesTest, FieldMissingFromTheModelWarnsOnceAndLeavesNoValue) {
  control.SetFieldName("COUNTRY");
  control.SetFieldFullName("Pays");
  ChangeCounter changes(control);
  control.FillValues(model, 10);
  EXPECT_TRUE(control.Values().Empty());
  EXPECT_EQ(messages.warnings,
            std::vector<std::string>{"Le champ Pays n'existe pas dans le modèle de données"});
  EXPECT_EQ(changes.count, 1);
  EXPECT_FALSE(DriverWasAsked());
}

// Table Id 8 is not in the model, so the warning uses the field's full name and the driver is
// never asked.
TEST_F(FillValuesTest, TableMissingFromTheModelWarnsAndLeavesNoValue) {
  control.SetTableId(8);
  control.FillValues(model, 10);
  EXPECT_TRUE(control.Values().Empty());
  ASSERT_EQ(messages.warnings.size(), 1u);
  EXPECT_EQ(messages.warnings[0], "La table du champ Ville n'existe pas dans le modèle de données");
  EXPECT_FALSE(DriverWasAsked());
}

// Without a database entry there is no user or password to pass on, so the fill warns and stops
// before the driver.
TEST_F(FillValuesTest, DatabaseEntryMissingWarnsAndLeavesNoValue) {
  model.Databases->Clear();
  control.FillValues(model, 10);
  EXPECT_TRUE(control.Values().Empty());
  ASSERT_EQ(messages.warnings.size(), 1u);
  EXPECT_EQ(messages.warnings[0],
            "La base de données SALES n'existe pas dans le modèle de données");
  EXPECT_FALSE(DriverWasAsked());
}

// The driver still has the database but no table, so no dataset comes back. FillValues then leaves
// no value and gives no warning.
TEST_F(FillValuesTest, NoDatasetLeavesNoValue) {
  scope.Driver().Databases["SALES"].clear();  // the driver answers no dataset
  control.FillValues(model, 10);
  EXPECT_TRUE(control.Values().Empty());
  EXPECT_TRUE(DriverWasAsked());
  EXPECT_TRUE(messages.warnings.empty());
}

namespace {

// Any read of a field value throws, which exercises the cleanup path of FillValues.
class FailingDataset : public FakeDataset {
 public:
  FailingDataset() : FakeDataset({{"a"}, {"b"}}) {}
  std::string FieldValue(int) override { throw EInOutError("lecture impossible"); }
};

// This driver raises OpenDatasets by itself. The count returns to 0 only if FillValues frees the
// dataset through FreeDataset.
class FailingDriver : public FakeDriver {
 public:
  TIMxDataset* GetQueryField(const std::string&, const std::string&, const std::string&,
                             const std::string&, const std::string&,
                             TSQLSyntaxProperties) override {
    ++OpenDatasets;
    return new FailingDataset();
  }
};

}  // namespace

TEST(FillValuesFailureTest, ReadErrorReleasesTheDatasetAndEndsTheUpdate) {
  // The factory scope makes EnsureDriver build a FailingDriver for this test and drop it
  // afterwards.
  DriverFactoryScope factory([] { return std::make_unique<FailingDriver>(); });
  // The cast holds because the installed factory only ever makes FailingDriver objects.
  auto& driver = static_cast<FailingDriver&>(EnsureDriver());

  TMxDataModel model;
  AddTestTable(model, 1, "T", "DB", {{"F"}});
  model.Databases->Add()->SetName("DB");
  model.RebuildAllFields();
  TMxParamControl control(nullptr);
  control.SetTableId(1);
  control.SetFieldName("F");
  ChangeCounter changes(control);

  // The read error propagates, yet the dataset is freed, the update is ended and exactly one
  // notification is raised.
  EXPECT_THROW(control.FillValues(model, 10), EInOutError);
  EXPECT_EQ(driver.OpenDatasets, 0);
  EXPECT_FALSE(control.IsUpdating());
  EXPECT_EQ(changes.count, 1);
}

// ---------------------------------------------------------------- storage

TEST(ParamsTest, ControlWithoutPictureStoresNoData) {
  // A control with no picture writes no Picture.Data property, while its ParamName is written
  // exactly once.
  TMxParamControlList list(nullptr);
  list.Add()->SetParamName("A");
  std::vector<std::string> paths = FirstControlPaths(list);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "Picture.Data"), 0);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "ParamName"), 1);
}

TEST(ParamsTest, BitmapIsStoredAsClassNameAndBytesAndReadBackIdentical) {
  TMxParamControlList list(nullptr);
  TMxParamControl* control = list.Add();
  control->SetKind(ckImage);
  TMxPicture picture;
  picture.ImageClass = "TBitmap";
  picture.ImageBytes = SampleBitmap();
  control->SetPicture(picture);

  // The stored block is the class name written as a string, followed by the image bytes.
  std::vector<uint8_t> block = Bytes().Str("TBitmap").Append(SampleBitmap()).data;
  auto length = static_cast<int>(block.size());
  // The expected property is Picture.Data tagged binary, then a four-byte length and the block.
  // The block is short, so its length fits the first byte and the other three are zero.
  std::vector<uint8_t> expected = Bytes()
                                      .Str("Picture.Data")
                                      .Tag(TValueTag::vaBinary)
                                      .Raw({length, 0, 0, 0})
                                      .Append(block)
                                      .data;
  // The control's record bytes must contain that sequence somewhere, so other properties can
  // surround it.
  EXPECT_TRUE(Contains(RecordBytes(*control), expected));

  TMxParamControlList back(nullptr);
  // Reading the streamed list back restores both the class name and the image bytes unchanged.
  back.LoadFromVariant(StreamBytes(list));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0)->Picture().ImageClass, "TBitmap");
  EXPECT_EQ(back.Items(0)->Picture().ImageBytes, SampleBitmap());
}

// A picture class other than TBitmap is written out but reads back as an empty picture with no
// class name.
TEST(ParamsTest, PictureOfAnUnknownClassReadsBackEmpty) {
  TMxParamControlList list(nullptr);
  TMxPicture picture;
  picture.ImageClass = "TJPEGImage";
  picture.ImageBytes = {0xFF, 0xD8, 0xFF};
  list.Add()->SetPicture(picture);
  TMxParamControlList back(nullptr);
  back.LoadFromVariant(StreamBytes(list));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_TRUE(back.Items(0)->Picture().Empty());
  EXPECT_TRUE(back.Items(0)->Picture().ImageClass.empty());
}

// The font is written as nested Font.* properties, in the order listed below and next to one
// another.
TEST(ParamsTest, FontIsStoredAsNestedPropertiesInOrder) {
  TMxParamControlList list(nullptr);
  list.Add();
  std::vector<std::string> paths = FirstControlPaths(list);
  std::vector<std::string> fontPaths;
  // first starts at paths.size() to mean that no font property has been seen yet.
  size_t first = paths.size();
  for (size_t i = 0; i < paths.size(); ++i)
    if (paths[i].starts_with("Font.")) {
      if (first == paths.size()) first = i;
      fontPaths.push_back(paths[i]);
    }
  EXPECT_EQ(fontPaths, (std::vector<std::string>{"Font.Charset", "Font.Color", "Font.Height",
                                                 "Font.Name", "Font.Pitch", "Font.Style"}));
  // This guards the slice below: the font paths counted from first must fit within the stream's
  // paths.
  ASSERT_LT(first + fontPaths.size(), paths.size() + 1);
  EXPECT_EQ(
      std::vector<std::string>(paths.begin() + first, paths.begin() + first + fontPaths.size()),
      fontPaths)
      << "the font's properties stand together";
}

// A non-default font, kind, value list, parameter name and list width all survive streaming and
// reading back.
TEST(ParamsTest, FontAndValuesReadBackIdentical) {
  TMxParamControlList list(nullptr);
  list.DesignW = 640;
  TMxParamControl* control = list.Add();
  TMxFont font;
  font.Name = "Arial";
  font.SetSize(10);
  font.Style = {fsBold, fsItalic};
  font.Pitch = fpFixed;
  font.Color = 255;
  font.Charset = 0;
  control->SetFont(font);
  control->SetKind(ckCombo);
  control->SetValues(TStringList{"Paris", "Lyon"});
  control->SetParamName("VILLE");

  TMxParamControlList back(nullptr);
  back.LoadFromVariant(StreamBytes(list));
  EXPECT_EQ(back.DesignW, 640);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_TRUE(back.Items(0)->Font() == font);
  // The size is checked apart from the font comparison, showing the size set through SetSize is
  // restored.
  EXPECT_EQ(back.Items(0)->Font().Size(), 10);
  EXPECT_EQ(back.Items(0)->Kind(), ckCombo);
  EXPECT_EQ(ValuesOf(back.Items(0)->Values()), (std::vector<std::string>{"Paris", "Lyon"}));
  EXPECT_EQ(back.Items(0)->ParamName(), "VILLE");
}

}  // namespace sorbelin::testing
