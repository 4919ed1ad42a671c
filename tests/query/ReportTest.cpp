// The report kit's components in query files, records this build cannot interpret, and
// the first design of a step's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "framework/F_Errors.h"
#include "framework/MxFiler.h"
#include "framework/MxRawStream.h"
#include "framework/MxServices.h"
#include "framework/MxStreams.h"
#include "query/MxQuery.h"
#include "query/MxReport.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Reads every byte of the file in binary mode through its stream buffer, so that two saved query
// files can be compared byte for byte.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// A report with a band of every type and a control of every class.
std::unique_ptr<TQuickRep> FullReport() {
  // Each report-level value set here (name, tag, title, paper size, orientation, left margin, font
  // size) is checked again after the file round trip in the first test.
  auto report = std::make_unique<TQuickRep>();
  report->SetName("qrpt1");
  report->Tag = 1;
  report->ReportTitle = "Ventes par région";
  report->Page.PaperSize = psLetter;
  report->Page.Orientation = poLandscape;
  report->Page.LeftMargin = 150;
  report->Font.SetSize(8);
  // Makes a band of the given type, name and height, hands it to the report, and returns it so
  // that one control can be added. The raw pointer is taken before the move because `made` is
  // empty afterwards. Bands are added in call order, and the round-trip test expects that order
  // back from Bands().
  auto band = [&report](TQRBandType type, const char* name, int height) -> TQRBand& {
    auto made = std::make_unique<TQRBand>();
    made->SetName(name);
    made->BandType = type;
    made->Height = height;
    TQRBand* raw = made.get();
    report->AddChild(std::move(made));
    return *raw;
  };
  auto title = std::make_unique<TQRLabel>();
  title->SetName("laTitle");
  title->Caption = "Chiffre d'affaires";
  title->Alignment = taCenter;
  band(rbTitle, "Title", 30).AddChild(std::move(title));
  auto logo = std::make_unique<TQRImage>();
  // The picture holds a zero byte and the value 255, so reading it back shows that its bytes come
  // through whole and unchanged.
  logo->SetPictureBytes({0x89, 'P', 'N', 'G', 0, 255});
  logo->Stretch = true;
  band(rbPageHeader, "PageHeader", 25).AddChild(std::move(logo));
  auto line = std::make_unique<TQRShape>();
  line->Shape = qrsHorLine;
  line->PenWidth = 2;
  band(rbColumnHeader, "ColumnHeader", 20).AddChild(std::move(line));
  // The group is added to the report itself, fourth in line, and comes back as the band of type
  // rbGroupHeader at index 3. Its FooterBand names the rbGroupFooter band that is added below as
  // FooterRegion.
  auto group = std::make_unique<TQRGroup>();
  group->SetName("GroupRegion");
  group->Expression = "REGION";
  group->FooterBand = "FooterRegion";
  report->AddChild(std::move(group));
  auto amount = std::make_unique<TQRExpr>();
  amount->Expression = "AMOUNT";
  amount->Mask = "#,##0.00";
  amount->Alignment = taRightJustify;
  band(rbDetail, "Detail", 18).AddChild(std::move(amount));
  // The three summaries differ in kind: none on the detail, skAverage on the group footer and
  // skMax on the summary band. Reading back keeps each on its own band.
  auto subtotal = std::make_unique<TQRExpr>();
  subtotal->Expression = "AMOUNT";
  subtotal->Summary = skAverage;
  band(rbGroupFooter, "FooterRegion", 20).AddChild(std::move(subtotal));
  auto page = std::make_unique<TQRSysData>();
  page->Data = qrsPageNumber;
  page->Text = "Page ";
  band(rbPageFooter, "PageFooter", 20).AddChild(std::move(page));
  auto total = std::make_unique<TQRExpr>();
  total->Expression = "AMOUNT";
  total->Summary = skMax;
  band(rbSummary, "Summary", 20).AddChild(std::move(total));
  return report;
}

// Writes one component as a single record. The writer lives in an inner scope so that it is
// destroyed before the bytes are taken. Comparing these vectors is how the tests tell whether two
// records are the same.
std::vector<uint8_t> RecordBytes(TComponent& component) {
  TMemoryStream memory;
  {
    TMxWriter writer(memory);
    writer.WriteObject(component);
  }
  return memory.Data();
}

// Reads one report record into a new TQuickRep. Whether the record was understood is left for the
// caller to ask through Interpreted().
std::unique_ptr<TQuickRep> ReadReport(const std::vector<uint8_t>& bytes) {
  TMemoryStream memory(bytes);
  TMxReader reader(memory);
  auto report = std::make_unique<TQuickRep>();
  reader.ReadObject(report.get());
  return report;
}

// Each test gets the query classes registered, an empty temporary directory that is removed
// afterwards, and a login that never asks. It also gets a data model saved as M.MDD, with one
// table SALES (REGION, and AMOUNT with type letter 'N') and one entity over both fields.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterQueryClasses();
    dir_ = MakeTempDirectory();
    // Every login request is answered with the user Admin and an empty password, and is accepted.
    services_->Login = [](const std::string&, std::string& user, std::string& password) {
      user = "Admin";
      password = "";
      return true;
    };
    AddTestTable(model_, 2, "SALES", "DB", {{"REGION"}, {"AMOUNT", "", 'N'}});
    AddTestEntity(*model_.Tables->Items(0), 1, "Ventes", {"REGION", "AMOUNT"});
    model_.MainSet()->Fields->Add()->SetName("REGION");
    model_.SaveToFile(dir_ + "/M.MDD");
    model_.SetFileName(dir_ + "/M.MDD");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds a query of two steps on the fixture's model: the first over the SALES table's first
  // entity, the second empty. The second step is what shows that a step without a report is saved
  // and read back with none.
  std::unique_ptr<TMxQuery> MakeQuery() {
    auto query = std::make_unique<TMxQuery>();
    query->SetDataModel(&model_);
    query->SetDomId(1);
    query->AddStep()->AddToStep(model_.Tables->Items(0)->Entities->Items(0), nullptr);
    query->AddStep();
    return query;
  }

  // Collects the warnings raised during a test. The round-trip tests require it to stay empty.
  TRecordingMessages messages_;
  TServicesScope services_;
  TMxDataModel model_;
  std::string dir_;
};

TEST_F(ReportTest, ReportOfEveryBandAndControlReadsBackExactly) {
  auto query = MakeQuery();
  // Ownership of the full report passes to the first step.
  query->Steps().Items(0)->QuickReport = FullReport();
  std::string path = dir_ + "/Q.MQR";
  query->SaveToFile(path);

  TMxQuery back;
  back.LoadFromFile(path);
  // The step holds its report through a general pointer. The cast fails, and the test stops, if
  // the file brought back another class.
  auto* report = dynamic_cast<TQuickRep*>(back.Steps().Items(0)->QuickReport.get());
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->Interpreted());
  EXPECT_EQ(back.Steps().Items(1)->QuickReport, nullptr) << "a step without a report has none";
  EXPECT_EQ(report->Name(), "qrpt1");
  EXPECT_EQ(report->Tag, 1);
  EXPECT_EQ(report->ReportTitle, "Ventes par région");
  EXPECT_EQ(report->Page.PaperSize, psLetter);
  EXPECT_EQ(report->Page.Orientation, poLandscape);
  EXPECT_EQ(report->Page.LeftMargin, 150);
  EXPECT_EQ(report->Font.Size(), 8);
  std::vector<TQRBand*> bands = report->Bands();
  // Eight bands: the seven made through band() in FullReport, plus the group.
  ASSERT_EQ(bands.size(), 8u);
  const TQRBandType types[] = {rbTitle,  rbPageHeader,  rbColumnHeader, rbGroupHeader,
                               rbDetail, rbGroupFooter, rbPageFooter,   rbSummary};
  for (size_t i = 0; i < bands.size(); ++i) EXPECT_EQ(bands[i]->BandType, types[i]) << i;
  auto* group = dynamic_cast<TQRGroup*>(bands[3]);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Expression, "REGION");
  EXPECT_EQ(group->FooterBand, "FooterRegion");
  auto* image = dynamic_cast<TQRImage*>(bands[1]->Child(0));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->PictureBytes(), (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0, 255}));
  EXPECT_TRUE(image->Stretch);
  auto* amount = dynamic_cast<TQRExpr*>(bands[4]->Child(0));
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->Mask, "#,##0.00");
  EXPECT_EQ(amount->Alignment, taRightJustify);
  EXPECT_EQ(dynamic_cast<TQRExpr*>(bands[5]->Child(0))->Summary, skAverage);
  EXPECT_EQ(dynamic_cast<TQRSysData*>(bands[6]->Child(0))->Text, "Page ");
  EXPECT_EQ(dynamic_cast<TQRShape*>(bands[2]->Child(0))->PenWidth, 2);

  // written by us, read and written again: the same bytes, the file as well
  EXPECT_EQ(StreamBytes(back), StreamBytes(*query));
  // The first file is read before the loaded query saves a second one, so the comparison is
  // between two separate files written by two objects.
  std::vector<uint8_t> file = ReadFileBytes(path);
  back.SaveToFile(dir_ + "/Q2.MQR");
  EXPECT_EQ(ReadFileBytes(dir_ + "/Q2.MQR"), file);
  EXPECT_TRUE(messages_.warnings.empty());
}

TEST_F(ReportTest, CopyOfAReportWritesTheSameRecord) {
  // Assign makes a deep copy: the copy writes the same record, yet its bands are different objects
  // from the source's.
  auto report = FullReport();
  TQuickRep copy;
  copy.Assign(report.get());
  EXPECT_EQ(RecordBytes(copy), RecordBytes(*report));
  EXPECT_EQ(copy.Bands().size(), 8u);
  EXPECT_NE(copy.Bands()[0], report->Bands()[0]) << "the bands are copies";
}

// Records this build cannot interpret are kept as they were read and never reported.
TEST_F(ReportTest, RecordOfUnknownShapeIsKeptAsRead) {
  // Each case names what makes its record foreign to this build; SCOPED_TRACE prints that name on
  // failure.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // These are three records of report qrpt2, built by hand with the stream helpers: one has an
  // unknown property, one has a child of a class outside the kit, and one has a known property
  // (Tag) holding a string.
  const Case cases[] = {
      {"a property the report does not have",
       Bytes().Str("TQuickRep").Str("qrpt2").Str("Zoom").Raw({2, 100}).End().End().data},
      {"a band of another kit", Bytes()
                                    .Str("TQuickRep")
                                    .Str("qrpt2")
                                    .End()
                                    .Str("TReportBand")
                                    .Str("B")
                                    .Str("Height")
                                    .Raw({2, 20})
                                    .End()
                                    .End()
                                    .End()
                                    .data},
      {"a value of another type", Bytes()
                                      .Str("TQuickRep")
                                      .Str("qrpt2")
                                      .Str("Tag")
                                      .Tag(TValueTag::vaString)
                                      .Str("x")
                                      .End()
                                      .End()
                                      .data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto report = ReadReport(c.bytes);
    // For each record, the report keeps its name but has no bands and is not taken as laid out. It
    // writes back exactly the bytes it was read from, both directly and through Assign.
    EXPECT_FALSE(report->Interpreted());
    EXPECT_EQ(report->Name(), "qrpt2");
    EXPECT_TRUE(report->Bands().empty());
    EXPECT_FALSE(ReportIsLaidOut(report.get()));
    EXPECT_EQ(RecordBytes(*report), c.bytes);
    TQuickRep copy;
    copy.Assign(report.get());
    EXPECT_EQ(RecordBytes(copy), c.bytes);
  }
  // Keeping a foreign record is silent: none of the three raises a warning.
  EXPECT_TRUE(messages_.warnings.empty());
}

// A record that reads into the kit but that the writer would encode otherwise (here Tag
// as a 32-bit integer) is written as it was read while nothing changes it, as the
// administration program does; once changed, it is written from its components.
TEST_F(ReportTest, UnchangedReportIsWrittenAsReadAndAChangedOneFromItsComponents) {
  std::vector<uint8_t> stored =
      Bytes().Str("TQuickRep").Str("qrpt3").Str("Tag").Raw({4, 1, 0, 0, 0}).End().End().data;
  auto report = ReadReport(stored);
  ASSERT_TRUE(report->Interpreted());
  EXPECT_EQ(report->Tag, 1);
  // Read and left unchanged, the record writes back byte for byte, even though the writer would
  // encode a Tag of 1 in another form.
  EXPECT_EQ(RecordBytes(*report), stored);

  // Any change makes the report write itself from its properties. Reading the new bytes still
  // gives the changed value.
  report->Tag = 2;
  std::vector<uint8_t> changed = RecordBytes(*report);
  EXPECT_NE(changed, stored);
  EXPECT_EQ(ReadReport(changed)->Tag, 2);
  // integers are written in their smallest form
  std::vector<uint8_t> tagEntry = Bytes().Str("Tag").Raw({2, 2}).data;
  // The entry may appear anywhere in the record; only its presence in the smallest integer form is
  // checked.
  EXPECT_NE(std::search(changed.begin(), changed.end(), tagEntry.begin(), tagEntry.end()),
            changed.end());
}

// A query saved without any report still loads both steps. Its first step keeps the two fields
// that its entity lists.
TEST_F(ReportTest, QueryFileWithoutReportRecordsLoads) {
  auto query = MakeQuery();
  query->SaveToFile(dir_ + "/Q.MQR");
  TMxQuery back;
  back.LoadFromFile(dir_ + "/Q.MQR");
  ASSERT_EQ(back.Steps().Count(), 2);
  EXPECT_EQ(back.Steps().Items(0)->QuickReport, nullptr);
  EXPECT_EQ(back.Steps().Items(0)->AllFields().Count(), 2);
}

// --- the first design ---

// Text widths of a fixed-pitch font: 7 pixels a character.
int FixedWidth(const std::string& text, const TMxFont&) {
  // The font is ignored, so a width depends only on length: ten characters measure 70.
  return static_cast<int>(text.size()) * 7;
}

// Step id 3 gives the report the name qrpt3 in the test below. LetterXHeight 13 is what gives the
// detail band its height of 20 there, while a value of 40 keeps a height of 40 in the last test.
TFirstDesignContext Context(std::vector<TReportField> fields, int availableWidth) {
  TFirstDesignContext context;
  context.StepId = 3;
  context.Fields = std::move(fields);
  context.TextWidth = FixedWidth;
  context.LetterXHeight = 13;
  context.AvailableWidth = availableWidth;
  return context;
}

// A fresh report gets three bands: a page header with bold 9-point titles, a detail band with the
// values, and a page footer. It stays in portrait at width 800 because the fields end at 277.
TEST_F(ReportTest, FirstDesignOfAThreeFieldStep) {
  TQuickRep report;
  ASSERT_TRUE(
      ApplyFirstDesign(report, Context({{"REGION", 10}, {"CUSTOMER", 25}, {"AMOUNT", 12}}, 800)));
  EXPECT_EQ(report.Tag, 1);
  EXPECT_EQ(report.Name(), "qrpt3");
  EXPECT_EQ(report.Font.Size(), 8);
  EXPECT_EQ(report.Page.Orientation, poPortrait);
  TQRBand* header = report.FindBand(rbPageHeader);
  TQRBand* detail = report.FindBand(rbDetail);
  ASSERT_NE(header, nullptr);
  ASSERT_NE(detail, nullptr);
  ASSERT_NE(report.FindBand(rbPageFooter), nullptr);
  EXPECT_EQ(report.Bands().size(), 3u);
  EXPECT_EQ(header->Font.Size(), 9);
  EXPECT_TRUE(header->Font.Style.Contains(fsBold));
  EXPECT_EQ(detail->Height, 20) << "the letter X is lower than the band: halved";

  // W = 7 * N * 3 / 5: 42, 105, 50; L = 20, 20+42+30 = 92, 92+105+30 = 227
  const struct {
    const char* name;
    int left, width;
  } expected[] = {{"REGION", 20, 42}, {"CUSTOMER", 92, 105}, {"AMOUNT", 227, 50}};
  ASSERT_EQ(header->ChildCount(), 3);
  ASSERT_EQ(detail->ChildCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    auto* title = dynamic_cast<TQRExpr*>(header->Child(i));
    auto* value = dynamic_cast<TQRExpr*>(detail->Child(i));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(value, nullptr);
    // Each header title is the field name quoted as a literal, e.g. 'REGION', above the bare field
    // name as the detail's expression. Both have the same left and width, so the two columns line
    // up.
    EXPECT_EQ(title->Expression, std::string("'") + expected[i].name + "'");
    EXPECT_EQ(value->Expression, expected[i].name);
    EXPECT_EQ(title->Top, 5);
    EXPECT_EQ(title->Left, expected[i].left);
    EXPECT_EQ(value->Left, expected[i].left);
    EXPECT_EQ(title->Width, expected[i].width);
    EXPECT_EQ(value->Width, expected[i].width);
  }

  // a second application changes nothing
  std::vector<uint8_t> before = RecordBytes(report);
  // ApplyFirstDesign returns false once the report is laid out and then ignores the new context:
  // the record is unchanged even with one field in a width of 10.
  EXPECT_FALSE(ApplyFirstDesign(report, Context({{"OTHER", 40}}, 10)));
  EXPECT_EQ(RecordBytes(report), before);
  EXPECT_TRUE(ReportIsLaidOut(&report));
}

TEST_F(ReportTest, FirstDesignTurnsAWideStepToLandscape) {
  // the right edge of the last field against the available width
  const struct {
    int available;
    TPrinterOrientation orientation;
  } cases[] = {{277, poPortrait}, {276, poLandscape}, {1000, poPortrait}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.available);
    TQuickRep report;
    ApplyFirstDesign(report,
                     Context({{"REGION", 10}, {"CUSTOMER", 25}, {"AMOUNT", 12}}, c.available));
    EXPECT_EQ(report.Page.Orientation, c.orientation);
  }
  // twelve wide fields do not fit a portrait page
  std::vector<TReportField> wide;
  // Each field of width 30 measures 7 * 30 * 3 / 5 = 126. The twelfth field therefore starts at 20
  // + 11 * (126 + 30) = 1736 and ends at 1862, far past 718. All twelve fields still get a detail
  // control.
  for (int i = 0; i < 12; ++i) wide.push_back({"FIELD" + std::to_string(i), 30});
  TQuickRep report;
  ApplyFirstDesign(report, Context(wide, 718));
  EXPECT_EQ(report.Page.Orientation, poLandscape);
  EXPECT_EQ(report.FindBand(rbDetail)->ChildCount(), 12);
}

TEST_F(ReportTest, DetailBandKeepsItsHeightWhenTheLetterIsAsHigh) {
  TQuickRep report;
  TFirstDesignContext context = Context({{"A", 1}}, 800);
  // With the letter X as high as the band, at 40, the detail band keeps that height and is not
  // halved.
  context.LetterXHeight = 40;
  ApplyFirstDesign(report, context);
  EXPECT_EQ(report.FindBand(rbDetail)->Height, 40);
}

}  // namespace
}  // namespace sorbelin::testing
