// The report renderer: pages of a report drawn over a dataset into a PDF file, read back
// with pdftotext (poppler-utils) and compared with what the rows say.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "designer/report/ReportRenderer.h"
#include "drivers/FieldDisplay.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxProcess.h"
#include "framework/MxServices.h"
#include "query/MxReport.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

struct TSale {
  std::string Region, Customer;
  double Amount;
};

const std::vector<TSale> kSales = {
    {"Nord", "Anna", 10}, {"Nord", "Ben", 20.5}, {"Nord", "Carla", 30},
    {"Sud", "Dora", 5},   {"Sud", "Emil", 7.25},
};

// Two decimals, halves rounded away from zero (6.125 gives 6.13).
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::round(value * 100) / 100);
  return text;
}

std::unique_ptr<FakeDataset> SalesRows(const std::vector<TSale>& sales) {
  std::vector<std::vector<std::string>> rows;
  for (const TSale& sale : sales) {
    // the engines' display text of a number: no trailing zeros
    std::string amount = Number(sale.Amount);
    while (amount.back() == '0') amount.pop_back();
    if (amount.back() == '.') amount.pop_back();
    rows.push_back({sale.Region, sale.Customer, amount});
  }
  auto dataset = std::make_unique<FakeDataset>(std::move(rows));
  dataset->Fields = {{"REGION", ftString, 10}, {"CUSTOMER", ftString, 20}, {"AMOUNT", ftFloat, 8}};
  return dataset;
}

template <typename T>
T& AddTo(TComponent& parent, std::unique_ptr<T> child) {
  T& raw = *child;
  parent.AddChild(std::move(child));
  return raw;
}

TQRBand& AddBand(TQuickRep& report, TQRBandType type, const std::string& name, int height) {
  auto band = std::make_unique<TQRBand>();
  band->BandType = type;
  band->SetName(name);
  band->Height = height;
  return AddTo(report, std::move(band));
}

TQRExpr& AddExpr(TQRBand& band, const std::string& expression, int left,
                 TQRSummaryKind summary = skNone, const std::string& mask = "") {
  auto expr = std::make_unique<TQRExpr>();
  expr->Expression = expression;
  expr->Left = left;
  expr->Width = 150;
  expr->Summary = summary;
  expr->Mask = mask;
  return AddTo(band, std::move(expr));
}

// Sales grouped by region: each group's sum, count, average, minimum and maximum in its
// footer, the same for the whole report in the summary, "Page n / N" and the date below
// every page.
std::unique_ptr<TQuickRep> SalesReport() {
  auto report = std::make_unique<TQuickRep>();
  report->Tag = 1;
  TQRBand& header = AddBand(*report, rbPageHeader, "PageHeader", 30);
  auto title = std::make_unique<TQRLabel>();
  title->Caption = "Ventes par region";
  title->Width = 300;
  AddTo(header, std::move(title));
  TQRBand& columns = AddBand(*report, rbColumnHeader, "ColumnHeader", 20);
  AddExpr(columns, "'Client'", 20);
  auto group = std::make_unique<TQRGroup>();
  group->Expression = "REGION";
  group->FooterBand = "RegionFooter";
  group->Height = 20;
  AddExpr(AddTo(*report, std::move(group)), "REGION", 20).Expression = "REGION";
  TQRBand& detail = AddBand(*report, rbDetail, "Detail", 18);
  AddExpr(detail, "CUSTOMER", 40);
  AddExpr(detail, "AMOUNT", 300, skNone, "0.00");
  TQRBand& footer = AddBand(*report, rbGroupFooter, "RegionFooter", 20);
  TQRBand& summary = AddBand(*report, rbSummary, "Summary", 20);
  const TQRSummaryKind kinds[] = {skSum, skCount, skAverage, skMin, skMax};
  for (int i = 0; i < 5; ++i) {
    AddExpr(footer, "AMOUNT", 20 + i * 130, kinds[i], "0.00").Width = 120;
    AddExpr(summary, "AMOUNT", 20 + i * 130, kinds[i], "0.00").Width = 120;
  }
  TQRBand& pageFooter = AddBand(*report, rbPageFooter, "PageFooter", 20);
  auto page = std::make_unique<TQRSysData>();
  page->Data = qrsPageNumber;
  page->Text = "Page ";
  AddTo(pageFooter, std::move(page));
  auto count = std::make_unique<TQRSysData>();
  count->Data = qrsPageCount;
  count->Text = "sur ";
  count->Left = 100;
  AddTo(pageFooter, std::move(count));
  auto date = std::make_unique<TQRSysData>();
  date->Data = qrsDate;
  date->Left = 400;
  date->Width = 120;
  AddTo(pageFooter, std::move(date));
  return report;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of every page, in reading order (pdftotext -layout), one entry per page.
std::vector<std::string> PdfPages(const fs::path& pdf) {
  fs::path text = pdf;
  text.replace_extension(".txt");
  std::string error;
  EXPECT_TRUE(StartProgram({"pdftotext", "-layout", pdf.string(), text.string()}, true, error))
      << "pdftotext (poppler-utils): " << error;
  std::vector<std::string> pages;
  std::string all = ReadText(text);
  size_t start = 0;
  for (size_t feed; (feed = all.find('\f', start)) != std::string::npos; start = feed + 1)
    pages.push_back(all.substr(start, feed - start));
  if (start < all.size() && all.find_first_not_of(" \n", start) != std::string::npos)
    pages.push_back(all.substr(start));
  return pages;
}

// The numbers of a line of text, in order.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The line of a page holding a text, or empty.
std::string LineWith(const std::string& page, const std::string& text) {
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) return line;
  return {};
}

class ReportRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDirectory();
    SetFormatSettings(TFormatSettings{});  // "." decimals, dd/MM/yyyy dates
    services_->Clock = [] { return EncodeDate(2026, 12, 13) + EncodeTime(9, 30, 0); };
  }
  void TearDown() override {
    SetFormatSettings(LocaleFormatSettings());
    fs::remove_all(dir_);
  }

  TServicesScope services_;
  fs::path dir_;
};

// The totals the footers must show, computed here from the rows.
struct TTotals {
  double Sum = 0, Min = 0, Max = 0;
  int Count = 0;
  void Add(double value) {
    Min = Count == 0 ? value : std::min(Min, value);
    Max = Count == 0 ? value : std::max(Max, value);
    Sum += value;
    ++Count;
  }
  std::vector<std::string> Texts() const {
    return {Number(Sum), Number(Count), Number(Sum / Count), Number(Min), Number(Max)};
  }
};

TEST_F(ReportRendererTest, GroupsWithSubtotalsAndGrandTotals) {
  auto rows = SalesRows(kSales);
  auto report = SalesReport();
  fs::path pdf = dir_ / "sales.pdf";
  EXPECT_EQ(WriteReportPdf(*report, *rows, "Ventes", pdf.string()), 1);
  std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const std::string& page = pages[0];
  // the page as printed, beside the windows' screenshots
  if (const char* screenshots = std::getenv("SORBELIN_SCREENSHOTS"); screenshots && *screenshots) {
    fs::create_directories(screenshots);
    std::string error;
    EXPECT_TRUE(StartProgram({"pdftoppm", "-png", "-r", "96", "-singlefile", pdf.string(),
                              (fs::path(screenshots) / "ReportGroupsAndTotals").string()},
                             true, error))
        << error;
  }

  TTotals north, south, all;
  for (const TSale& sale : kSales) {
    (sale.Region == "Nord" ? north : south).Add(sale.Amount);
    all.Add(sale.Amount);
  }
  // the lines in page order: header, column titles, group Nord, its rows and footer,
  // group Sud, its rows and footer, the summary
  std::istringstream lines(page);
  std::vector<std::vector<std::string>> content;
  for (std::string line; std::getline(lines, line);)
    if (!Words(line).empty()) content.push_back(Words(line));
  ASSERT_GE(content.size(), 13u) << page;
  EXPECT_EQ(content[0], (std::vector<std::string>{"Ventes", "par", "region"}));
  EXPECT_EQ(content[1], (std::vector<std::string>{"Client"}));
  EXPECT_EQ(content[2], (std::vector<std::string>{"Nord"}));
  EXPECT_EQ(content[3], (std::vector<std::string>{"Anna", "10.00"}));
  EXPECT_EQ(content[4], (std::vector<std::string>{"Ben", "20.50"}));
  EXPECT_EQ(content[5], (std::vector<std::string>{"Carla", "30.00"}));
  EXPECT_EQ(content[6], north.Texts());
  EXPECT_EQ(content[7], (std::vector<std::string>{"Sud"}));
  EXPECT_EQ(content[8], (std::vector<std::string>{"Dora", "5.00"}));
  EXPECT_EQ(content[9], (std::vector<std::string>{"Emil", "7.25"}));
  EXPECT_EQ(content[10], south.Texts());
  EXPECT_EQ(content[11], all.Texts());
  EXPECT_EQ(content[12], (std::vector<std::string>{"Page", "1", "sur", "1", "13/12/2026"}));
}

// Many rows: every page has its header and footer, the page count is known on the first
// page, and a group that goes on over a page break keeps its total.
TEST_F(ReportRendererTest, PagesRepeatTheirHeaderAndFooterAndKnowTheirCount) {
  std::vector<TSale> sales;
  TTotals north, south;
  for (int i = 0; i < 150; ++i) {
    sales.push_back({"Nord", "C" + std::to_string(i), i * 1.5});
    north.Add(i * 1.5);
  }
  for (int i = 0; i < 20; ++i) {
    sales.push_back({"Sud", "S" + std::to_string(i), static_cast<double>(i)});
    south.Add(static_cast<double>(i));
  }
  auto rows = SalesRows(sales);
  auto report = SalesReport();
  TReportRenderer counter(*report, *rows);
  int expectedPages = counter.CountPages();
  // 1123 - 2 * 38 pixels a page: about 50 rows of 18 pixels
  EXPECT_GE(expectedPages, 3);
  fs::path pdf = dir_ / "long.pdf";
  EXPECT_EQ(WriteReportPdf(*report, *rows, "Ventes", pdf.string()), expectedPages);
  std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(static_cast<int>(pages.size()), expectedPages);
  for (int i = 0; i < expectedPages; ++i) {
    SCOPED_TRACE(i + 1);
    const std::string& page = pages[static_cast<size_t>(i)];
    EXPECT_FALSE(LineWith(page, "Ventes par region").empty());
    EXPECT_FALSE(LineWith(page, "Client").empty());
    EXPECT_EQ(Words(LineWith(page, "Page ")),
              (std::vector<std::string>{"Page", std::to_string(i + 1), "sur",
                                        std::to_string(expectedPages), "13/12/2026"}));
  }
  std::string all;
  for (const std::string& page : pages) all += page;
  EXPECT_NE(all.find("C149"), std::string::npos);
  EXPECT_NE(all.find("S19"), std::string::npos);
  std::string northTotal = Number(north.Sum);
  std::string southTotal = Number(south.Sum);
  EXPECT_EQ(Words(LineWith(all, northTotal)), north.Texts());
  EXPECT_EQ(Words(LineWith(all, southTotal + " ")), south.Texts());
  EXPECT_EQ(rows->RecordCount(), 170);
}

TEST_F(ReportRendererTest, EmptyDatasetGivesOnePageWithItsHeaderAndNoTotals) {
  auto rows = SalesRows({});
  auto report = SalesReport();
  fs::path pdf = dir_ / "empty.pdf";
  EXPECT_EQ(WriteReportPdf(*report, *rows, "Ventes", pdf.string()), 1);
  std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_FALSE(LineWith(pages[0], "Ventes par region").empty());
  // the summary's sum and count are 0, its average, minimum and maximum empty
  EXPECT_EQ(Words(LineWith(pages[0], "0.00")), (std::vector<std::string>{"0.00", "0.00"}));
}

// Totals of a field with declared decimals, without a mask: shown with the field's 2
// decimals, however the binary sum of the values drifts; the count stays a whole number.
// The figures are computed apart, in integer cents.
TEST_F(ReportRendererTest, TotalsWithoutMaskShowTheDecimalsOfTheirField) {
  auto centsText = [](long long cents) {
    std::string fraction = std::to_string(cents % 100);
    return std::to_string(cents / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
  };
  std::vector<std::vector<std::string>> values;
  long long sum = 0, low = 0, high = 0;
  double binarySum = 0;
  const long long count = 45;  // odd: no average half-way between two cents
  for (long long i = 1; i <= count; ++i) {
    long long cents = 1 + (i * 7919) % 99999;
    low = i == 1 ? cents : std::min(low, cents);
    high = i == 1 ? cents : std::max(high, cents);
    sum += cents;
    values.push_back({centsText(cents)});  // as the dataset shows them, at 2 decimals
    binarySum += std::stod(centsText(cents));
  }
  ASSERT_NE(RealText(binarySum), centsText(sum)) << "the values' binary sum must drift";
  auto rows = std::make_unique<FakeDataset>(std::move(values));
  rows->Fields = {{"AMOUNT", ftFloat, 10, 2}};
  auto report = std::make_unique<TQuickRep>();
  report->Tag = 1;
  AddExpr(AddBand(*report, rbDetail, "Detail", 18), "AMOUNT", 40);
  TQRBand& summary = AddBand(*report, rbSummary, "Summary", 20);
  const TQRSummaryKind kinds[] = {skSum, skCount, skAverage, skMin, skMax};
  for (int i = 0; i < 5; ++i) AddExpr(summary, "AMOUNT", 20 + i * 130, kinds[i]).Width = 120;
  fs::path pdf = dir_ / "decimals.pdf";
  ASSERT_EQ(WriteReportPdf(*report, *rows, "Montants", pdf.string()), 1);
  std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(Words(LineWith(pages[0], centsText(sum))),
            (std::vector<std::string>{centsText(sum), std::to_string(count),
                                      centsText((2 * sum + count) / (2 * count)), centsText(low),
                                      centsText(high)}))
      << pages[0];
}

TEST_F(ReportRendererTest, FileThatCannotBeWrittenIsNamed) {
  auto rows = SalesRows(kSales);
  auto report = SalesReport();
  std::string path = (dir_ / "missing" / "sales.pdf").string();
  try {
    WriteReportPdf(*report, *rows, "Ventes", path);
    FAIL() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

// Where a word lies on the first page, in points from the page's left edge:
// pdftotext -bbox gives each word's box.
struct TWordBox {
  double Left = -1, Right = -1;
};
TWordBox WordBox(const fs::path& pdf, const std::string& word) {
  fs::path html = pdf;
  html.replace_extension(".html");
  std::string error;
  EXPECT_TRUE(StartProgram({"pdftotext", "-bbox", pdf.string(), html.string()}, true, error))
      << error;
  std::string text = ReadText(html);
  size_t at = text.find(">" + word + "</word>");
  if (at == std::string::npos) return {};
  size_t start = text.rfind("<word", at);
  auto attribute = [&](const std::string& name) {
    size_t found = text.find(name + "=\"", start);
    return std::stod(text.substr(found + name.size() + 2));
  };
  return {attribute("xMin"), attribute("xMax")};
}

TEST_F(ReportRendererTest, TextsArePlacedByTheirAlignmentAndPicturesAreDrawn) {
  auto rows = SalesRows({kSales[0]});
  // a label in a box from 200 to 400 pixels: 150 to 300 points after the 10 mm margin
  const double margin = 10 * 72 / 25.4;
  const struct {
    const char* text;
    TQRAlignment alignment;
  } labels[] = {{"Left", taLeftJustify}, {"Right", taRightJustify}, {"Centre", taCenter}};
  for (const auto& entry : labels) {
    SCOPED_TRACE(entry.text);
    TQuickRep report;
    auto label = std::make_unique<TQRLabel>();
    label->Caption = entry.text;
    label->Left = 200;
    label->Width = 200;
    label->Alignment = entry.alignment;
    AddTo(AddBand(report, rbSummary, "Summary", 20), std::move(label));
    fs::path pdf = dir_ / (std::string(entry.text) + ".pdf");
    WriteReportPdf(report, *rows, "Placement", pdf.string());
    TWordBox box = WordBox(pdf, entry.text);
    switch (entry.alignment) {
      case taLeftJustify:
        EXPECT_NEAR(box.Left, margin + 150, 1.5);
        break;
      case taRightJustify:
        EXPECT_NEAR(box.Right, margin + 300, 1.5);
        break;
      case taCenter:
        EXPECT_NEAR((box.Left + box.Right) / 2, margin + 225, 1.5);
        break;
    }
  }

  // a picture of 8 x 8 pixels stretched in the detail band of every row
  TQuickRep report;
  auto picture = std::make_unique<TQRImage>();
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  picture->SetPictureBytes(std::vector<uint8_t>(png.begin(), png.end()));
  picture->Width = 40;
  picture->Height = 16;
  picture->Stretch = true;
  AddTo(AddBand(report, rbDetail, "Detail", 20), std::move(picture));
  fs::path pdf = dir_ / "picture.pdf";
  WriteReportPdf(report, *rows, "Placement", pdf.string());
  std::string error;
  ASSERT_TRUE(
      StartProgram({"pdfimages", "-png", pdf.string(), (dir_ / "drawn").string()}, true, error))
      << error;
  QImage drawn;
  ASSERT_TRUE(drawn.load(QString::fromStdString((dir_ / "drawn-000.png").string())));
  EXPECT_EQ(drawn.size(), QSize(8, 8));
  // the PDF writer may compress the picture with a loss: red, give or take
  QColor colour = drawn.pixelColor(3, 3);
  EXPECT_GT(colour.red(), 240);
  EXPECT_LT(colour.green(), 15);
  EXPECT_LT(colour.blue(), 15);
}

TEST_F(ReportRendererTest, NumbersFollowTheMask) {
  const struct {
    double value;
    const char* mask;
    const char* text;
  } cases[] = {
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {-1234.5, "#,##0", "-1,235"},
      {0.5, "0.000", "0.500"},
      {12, "", "12"},
      {2.5, "", "2.5"},
      {999, "#,##0.00", "999.00"},
      // the decimal digits are rounded, halves away from zero, whatever the binary value
      // holds (2.675 is 2.67499999999999982236431605997495353221893310546875)
      {2.675, "0.00", "2.68"},
      {-2.675, "#,##0.00", "-2.68"},
      {1.005, "0.00", "1.01"},
      {0.125, "0.00", "0.13"},
      {1e15, "#,##0", "1,000,000,000,000,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatReportNumber(c.value, c.mask), c.text) << c.mask;
  // without a mask: the field's decimals, or every digit the value has
  EXPECT_EQ(FormatReportNumber(303.96000000000095, "", 2), "303.96");
  EXPECT_EQ(FormatReportNumber(12, "", 2), "12.00");
  EXPECT_EQ(FormatReportNumber(0.1 + 0.2, "", 0), "0.30000000000000004");
}

}  // namespace
}  // namespace sorbelin::testing
