// The report's design surface and preview as a user meets them: a group with its
// subtotal added with the designer's commands and dialogs, controls moved and resized
// with the mouse and the keys, deleted; the preview's pages drawn as the user turns them
// (the rows read no further than the page shown), the page count once known, zoom,
// export to PDF and printing, with the totals the rows give.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "designer/report/ReportDesigner.h"
#include "designer/report/ReportPreview.h"
#include "designer/report/ReportRenderer.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxProcess.h"
#include "query/MxReport.h"
#include "tests/controls/DialogTestSupport.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/framework/SettingsTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/windows/WindowTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

struct TSale {
  std::string Region, Customer;
  int Amount;
};

std::vector<TSale> ManySales() {
  std::vector<TSale> sales;
  for (int i = 0; i < 150; ++i) sales.push_back({"Nord", "C" + std::to_string(i), i % 17 + 1});
  for (int i = 0; i < 20; ++i) sales.push_back({"Sud", "S" + std::to_string(i), i * 3});
  return sales;
}

std::unique_ptr<FakeDataset> Rows(const std::vector<TSale>& sales) {
  std::vector<std::vector<std::string>> rows;
  for (const TSale& sale : sales)
    rows.push_back({sale.Region, sale.Customer, std::to_string(sale.Amount)});
  auto dataset = std::make_unique<FakeDataset>(std::move(rows));
  dataset->Fields = {
      {"REGION", ftString, 10}, {"CUSTOMER", ftString, 20}, {"AMOUNT", ftInteger, 8}};
  return dataset;
}

// The row a dataset stands on.
int Position(TIMxDataset& rows) { return *static_cast<int*>(rows.GetBookmark().get()); }

// A report as a first design makes it: titles in the page header, one value of each field
// in the detail band, the page number below.
std::unique_ptr<TQuickRep> PlainReport() {
  auto report = std::make_unique<TQuickRep>();
  report->Tag = 1;
  TQRBand& header = report->EnsureBand(rbPageHeader);
  header.Height = 30;
  TQRBand& detail = report->EnsureBand(rbDetail);
  detail.Height = 18;
  int left = 20;
  for (const char* field : {"CUSTOMER", "AMOUNT"}) {
    auto title = std::make_unique<TQRExpr>();
    title->Expression = std::string("'") + field + "'";
    title->Left = left;
    header.AddChild(std::move(title));
    auto value = std::make_unique<TQRExpr>();
    value->Expression = field;
    value->Left = left;
    detail.AddChild(std::move(value));
    left += 200;
  }
  TQRBand& footer = report->EnsureBand(rbPageFooter);
  footer.Height = 20;
  auto page = std::make_unique<TQRSysData>();
  page->Text = "Page ";
  footer.AddChild(std::move(page));
  return report;
}

std::vector<std::string> PdfPages(const fs::path& pdf) {
  fs::path text = pdf;
  text.replace_extension(".txt");
  std::string error;
  EXPECT_TRUE(StartProgram({"pdftotext", "-layout", pdf.string(), text.string()}, true, error))
      << error;
  std::string all = ReadBytes(text.string());
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t feed; (feed = all.find('\f', start)) != std::string::npos; start = feed + 1)
    pages.push_back(all.substr(start, feed - start));
  return pages;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Every line of the text, as its words, without the empty ones.
std::vector<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!Words(line).empty()) lines.push_back(Words(line));
  return lines;
}

class ReportWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFormatSettings(TFormatSettings{});
    dir_ = MakeTempDirectory();
  }
  void TearDown() override {
    SetFormatSettings(LocaleFormatSettings());
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

// A control's place and size.
struct TBox {
  int Left, Top, Width, Height;
  explicit TBox(const TQRPrintable& control)
      : Left(control.Left), Top(control.Top), Width(control.Width), Height(control.Height) {}
};

// A click at a point of the design surface.
void ClickAt(TReportSurface& surface, QPoint at) {
  QTest::mouseClick(&surface, Qt::LeftButton, Qt::NoModifier, at);
}

// A drag with the left button from one point of the surface to another.
void DragOn(TReportSurface& surface, QPoint from, QPoint to) {
  QTest::mousePress(&surface, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), surface.mapToGlobal(QPointF(to)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&surface, &move);
  QTest::mouseRelease(&surface, Qt::LeftButton, Qt::NoModifier, to);
}

void ClickOk(QWidget& dialog) {
  auto& buttons = Control<QDialogButtonBox>(dialog, "bbButtons");
  QTest::mouseClick(buttons.button(QDialogButtonBox::Ok), Qt::LeftButton);
}

TEST_F(ReportWindowsTest, GroupWithSubtotalIsBuiltWithTheDesignersCommands) {
  auto report = PlainReport();
  TReportDesigner designer;
  designer.resize(900, 600);
  int changes = 0;
  QObject::connect(&designer, &TReportDesigner::Edited, &designer, [&changes] { ++changes; });
  designer.Bind(report.get(), {"REGION", "CUSTOMER", "AMOUNT"});
  designer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
  TReportSurface& surface = designer.Surface();

  // a group on the region, with its footer
  WhenModal("fmReportBand", [](QWidget& dialog) {
    auto& type = Control<QComboBox>(dialog, "cbBandType");
    type.setCurrentIndex(type.findData(static_cast<int>(rbGroupHeader)));
    Control<QComboBox>(dialog, "cbExpression").setCurrentText("REGION");
    EXPECT_TRUE(Control<QCheckBox>(dialog, "cbFooter").isChecked());
    ClickOk(dialog);
  });
  QTest::mouseClick(&Control<QToolButton>(designer, "btAddBand"), Qt::LeftButton);
  auto* group = dynamic_cast<TQRGroup*>(report->FindBand(rbGroupHeader));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Expression, "REGION");
  TQRBand* footer = report->FindBand(rbGroupFooter);
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(group->FooterBand, footer->Name());
  EXPECT_EQ(changes, 1);
  // shown in print order: header, group, detail, group footer, page footer
  std::vector<TQRBand*> shown = designer.ShownBands();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[1], group);
  EXPECT_EQ(shown[3], footer);

  // the group's value in its header: an expression added to the selected band
  ClickAt(surface, surface.BandRect(group).center());
  EXPECT_EQ(designer.SelectedBand(), group);
  QTest::mouseClick(&Control<QToolButton>(designer, "btAddExpr"), Qt::LeftButton);
  ASSERT_EQ(group->ChildCount(), 1);
  auto* regionValue = dynamic_cast<TQRExpr*>(group->Child(0));
  ASSERT_NE(regionValue, nullptr);
  EXPECT_EQ(regionValue->Expression, "REGION");  // the first field is offered

  // the subtotal: an expression in the footer whose dialog makes it a sum
  ClickAt(surface, surface.BandRect(footer).center());
  EXPECT_EQ(designer.SelectedBand(), footer);
  QTest::mouseClick(&Control<QToolButton>(designer, "btAddExpr"), Qt::LeftButton);
  ASSERT_EQ(footer->ChildCount(), 1);
  auto* subtotal = dynamic_cast<TQRExpr*>(footer->Child(0));
  WhenModal("fmReportProperties", [](QWidget& dialog) {
    Control<QComboBox>(dialog, "cbExpression").setCurrentText("AMOUNT");
    Control<QComboBox>(dialog, "cbSummary").setCurrentIndex(1);  // "Somme"
    Control<QLineEdit>(dialog, "edMask").setText("0.00");
    Control<QSpinBox>(dialog, "seLeft").setValue(220);
    ClickOk(dialog);
  });
  QTest::mouseClick(&Control<QToolButton>(designer, "btProperties"), Qt::LeftButton);
  EXPECT_EQ(subtotal->Expression, "AMOUNT");
  EXPECT_EQ(subtotal->Summary, skSum);
  EXPECT_EQ(subtotal->Mask, "0.00");
  EXPECT_EQ(subtotal->Left, 220);
  SaveScreenshot(designer, "report_designer");

  // printed: each region's rows and then its sum, as the rows give it
  auto rows = Rows(ManySales());
  fs::path pdf = dir_ / "groups.pdf";
  WriteReportPdf(*report, *rows, "Ventes", pdf.string());
  std::map<std::string, int> sums;
  for (const TSale& sale : ManySales()) sums[sale.Region] += sale.Amount;
  std::vector<std::vector<std::string>> lines;
  for (const std::string& page : PdfPages(pdf))
    for (auto& line : Lines(page)) lines.push_back(line);
  auto lineAfter = [&lines](const std::vector<std::string>& first) {
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == first) return lines[i + 1];
    return std::vector<std::string>{};
  };
  char north[32], south[32];
  std::snprintf(north, sizeof north, "%d.00", sums["Nord"]);
  std::snprintf(south, sizeof south, "%d.00", sums["Sud"]);
  // each region's last row is followed by its sum, and the sum by the next region
  const std::vector<TSale> sales = ManySales();
  const TSale& lastNorth = sales[149];
  const TSale& lastSouth = sales.back();
  EXPECT_EQ(lineAfter({lastNorth.Customer, std::to_string(lastNorth.Amount)}),
            std::vector<std::string>{north});
  EXPECT_EQ(lineAfter({lastSouth.Customer, std::to_string(lastSouth.Amount)}),
            std::vector<std::string>{south});
  EXPECT_EQ(lineAfter({north}), std::vector<std::string>{"Sud"});
}

TEST_F(ReportWindowsTest, ControlsMoveResizeAndGoWithTheMouseAndTheKeys) {
  auto report = PlainReport();
  TReportDesigner designer;
  designer.resize(900, 500);
  int changes = 0;
  QObject::connect(&designer, &TReportDesigner::Edited, &designer, [&changes] { ++changes; });
  designer.Bind(report.get(), {"CUSTOMER", "AMOUNT"});
  designer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
  TReportSurface& surface = designer.Surface();
  TQRBand& detail = *report->FindBand(rbDetail);
  auto& value = dynamic_cast<TQRExpr&>(*detail.Child(0));
  const TBox before(value);

  // dragged by its middle: moved by as much as the mouse
  QRect box = surface.ControlRect(&value);
  DragOn(surface, box.center() - QPoint(8, 0), box.center() + QPoint(22, 3));
  EXPECT_EQ(designer.SelectedControl(), &value);
  EXPECT_EQ(value.Left, before.Left + 30);
  EXPECT_EQ(value.Top, before.Top + 3);
  EXPECT_EQ(value.Width, before.Width);
  EXPECT_EQ(changes, 1);
  // dragged by its lower right corner: resized
  box = surface.ControlRect(&value);
  DragOn(surface, box.bottomRight() - QPoint(1, 1), box.bottomRight() + QPoint(40, -4));
  EXPECT_EQ(value.Width, before.Width + 41);
  EXPECT_EQ(value.Height, before.Height - 3);
  EXPECT_EQ(value.Left, before.Left + 30);
  EXPECT_EQ(changes, 2);
  // a click that does not move changes nothing
  ClickAt(surface, surface.ControlRect(&value).center() - QPoint(8, 0));
  EXPECT_EQ(changes, 2);

  // the keys: arrows move, with Shift they resize
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Left, Top, Width, Height;
  } cases[] = {
      {Qt::Key_Right, Qt::NoModifier, 1, 0, 0, 0},    {Qt::Key_Left, Qt::NoModifier, -1, 0, 0, 0},
      {Qt::Key_Down, Qt::NoModifier, 0, 1, 0, 0},     {Qt::Key_Up, Qt::NoModifier, 0, -1, 0, 0},
      {Qt::Key_Right, Qt::ShiftModifier, 0, 0, 1, 0}, {Qt::Key_Down, Qt::ShiftModifier, 0, 0, 0, 1},
      {Qt::Key_Up, Qt::ShiftModifier, 0, 0, 0, -1},
  };
  for (const auto& test : cases) {
    const TBox was(value);
    QTest::keyClick(&surface, test.Key, test.Modifiers);
    EXPECT_EQ(value.Left, was.Left + test.Left) << test.Key;
    EXPECT_EQ(value.Top, was.Top + test.Top) << test.Key;
    EXPECT_EQ(value.Width, was.Width + test.Width) << test.Key;
    EXPECT_EQ(value.Height, was.Height + test.Height) << test.Key;
  }
  EXPECT_EQ(changes, 2 + 7);

  // the band's lower edge drags its height
  const int height = detail.Height;
  QRect band = surface.BandRect(&detail);
  DragOn(surface, QPoint(band.right() - 5, band.bottom()),
         QPoint(band.right() - 5, band.bottom() + 12));
  EXPECT_EQ(detail.Height, height + 12);

  // Delete: the selected control goes; with only a band selected, the band goes
  ClickAt(surface, surface.ControlRect(&value).center());
  QTest::keyClick(&surface, Qt::Key_Delete);
  EXPECT_EQ(detail.ChildCount(), 1);
  EXPECT_EQ(designer.SelectedControl(), nullptr);
  EXPECT_EQ(designer.SelectedBand(), &detail);
  QTest::mouseClick(&Control<QToolButton>(designer, "btDelete"), Qt::LeftButton);
  EXPECT_EQ(report->FindBand(rbDetail), nullptr);
  // a group goes with its footer
  TQRBand* group = designer.AddBand(rbGroupHeader, "REGION", true);
  ASSERT_NE(report->FindBand(rbGroupFooter), nullptr);
  designer.Select(group);
  designer.DeleteSelection();
  EXPECT_EQ(report->FindBand(rbGroupHeader), nullptr);
  EXPECT_EQ(report->FindBand(rbGroupFooter), nullptr);
  // a second band of a kind that prints once is not added: the one there is selected
  TQRBand* header = report->FindBand(rbPageHeader);
  EXPECT_EQ(designer.AddBand(rbPageHeader, "", false), header);
  EXPECT_EQ(report->Bands().size(), 2u);
}

TEST_F(ReportWindowsTest, PreviewDrawsThePagesAsTheUserTurnsThem) {
  auto rows = Rows(ManySales());
  auto report = PlainReport();
  const int pages = TReportRenderer(*report, *rows).CountPages();
  ASSERT_GE(pages, 3);

  TReportPreview preview;
  preview.resize(900, 700);
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  preview.Open(*report, *rows, "Ventes");
  // the first page read the rows of the first page only; its count is not known yet
  EXPECT_EQ(preview.PageNumber(), 1);
  EXPECT_EQ(preview.PageCount(), 0);
  EXPECT_LT(Position(*rows), 170 / 2);
  auto& label = Control<QLabel>(preview, "laPage");
  EXPECT_EQ(label.text(), "Page 1");
  QImage first = preview.PageImage();
  EXPECT_FALSE(first.isNull());
  // once the first page is on screen the pages are counted
  QTest::qWait(20);
  EXPECT_EQ(preview.PageCount(), pages);
  EXPECT_EQ(label.text().toStdString(), "Page 1 sur " + std::to_string(pages));

  auto& next = Control<QToolButton>(preview, "btNext");
  auto& prior = Control<QToolButton>(preview, "btPrior");
  EXPECT_FALSE(prior.isEnabled());
  for (int page = 2; page <= pages; ++page) {
    ASSERT_TRUE(next.isEnabled()) << page;
    QTest::mouseClick(&next, Qt::LeftButton);
    EXPECT_EQ(preview.PageNumber(), page);
  }
  EXPECT_FALSE(next.isEnabled());
  EXPECT_NE(preview.PageImage(), first);
  EXPECT_FALSE(preview.ShowPage(pages + 1));
  EXPECT_EQ(preview.PageNumber(), pages);
  QTest::mouseClick(&prior, Qt::LeftButton);
  EXPECT_EQ(preview.PageNumber(), pages - 1);
  ASSERT_TRUE(preview.ShowPage(1));
  EXPECT_EQ(preview.PageImage(), first);

  // zoom: a third larger, then back
  const int width = preview.PageImage().width();
  QTest::mouseClick(&Control<QToolButton>(preview, "btZoomIn"), Qt::LeftButton);
  EXPECT_NEAR(preview.PageImage().width(), width * 4.0 / 3.0, 1.5);
  QTest::mouseClick(&Control<QToolButton>(preview, "btZoomOut"), Qt::LeftButton);
  EXPECT_NEAR(preview.PageImage().width(), width, 1);
  SaveScreenshot(preview, "report_preview");

  // exported and printed: every page
  fs::path pdf = dir_ / "export.pdf";
  preview.AskPdfPath = [&pdf] { return pdf.string(); };
  QTest::mouseClick(&Control<QToolButton>(preview, "btExportPdf"), Qt::LeftButton);
  std::vector<std::string> exported = PdfPages(pdf);
  ASSERT_EQ(static_cast<int>(exported.size()), pages);
  EXPECT_NE(exported.back().find("S19"), std::string::npos);
  fs::path printed = dir_ / "printed.pdf";
  preview.ChoosePrinter = [&printed](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(printed.string()));
    return true;
  };
  QTest::mouseClick(&Control<QToolButton>(preview, "btPrint"), Qt::LeftButton);
  EXPECT_EQ(static_cast<int>(PdfPages(printed).size()), pages);
  // a cancelled print dialog prints nothing
  fs::remove(printed);
  preview.ChoosePrinter = [](QPrinter&) { return false; };
  QTest::mouseClick(&Control<QToolButton>(preview, "btPrint"), Qt::LeftButton);
  EXPECT_FALSE(fs::exists(printed));
}

// A page count control shows nothing on the first page drawn, then the count once known:
// the first page never waits for a pass over every row.
TEST_F(ReportWindowsTest, PreviewShowsThePageCountOnceCounted) {
  auto rows = Rows(ManySales());
  auto report = PlainReport();
  auto count = std::make_unique<TQRSysData>();
  count->Data = qrsPageCount;
  count->Text = "sur ";
  count->Left = 100;
  report->FindBand(rbPageFooter)->AddChild(std::move(count));
  const int pages = TReportRenderer(*report, *rows).CountPages();
  TReportPreview preview;
  preview.resize(900, 700);
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  preview.Open(*report, *rows, "Ventes");
  EXPECT_EQ(preview.PageCount(), 0);
  EXPECT_LT(Position(*rows), 170 / 2);
  const QImage uncounted = preview.PageImage();
  QTest::qWait(20);
  EXPECT_EQ(preview.PageCount(), pages);
  EXPECT_EQ(preview.PageNumber(), 1);
  EXPECT_NE(preview.PageImage(), uncounted) << "the count drawn in the footer";
  // closed: nothing shown, nothing to turn
  preview.Close();
  EXPECT_FALSE(preview.IsOpen());
  EXPECT_FALSE(preview.ShowPage(1));
  EXPECT_FALSE(Control<QToolButton>(preview, "btNext").isEnabled());
}

// One page drawn alone reads the rows up to its end only, and says when the report ends.
TEST_F(ReportWindowsTest, RendererDrawsOnePageAtATime) {
  auto rows = Rows(ManySales());
  auto report = PlainReport();
  TReportRenderer renderer(*report, *rows);
  const int pages = renderer.CountPages();
  ASSERT_GE(pages, 3);
  int lastPosition = -1;
  for (int page = 1; page <= pages + 1; ++page) {
    SCOPED_TRACE(page);
    QImage image(800, 1100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int ended = renderer.RenderPage(painter, page);
    painter.end();
    if (page < pages) {
      EXPECT_EQ(ended, 0);
      // the rows of the later pages were not read
      EXPECT_GT(Position(*rows), lastPosition);
      EXPECT_LT(Position(*rows), 170);
      lastPosition = Position(*rows);
    } else {
      EXPECT_EQ(ended, pages);
    }
    // a page past the end draws nothing
    bool blank = image == [] {
      QImage white(800, 1100, QImage::Format_RGB32);
      white.fill(Qt::white);
      return white;
    }();
    EXPECT_EQ(blank, page > pages);
  }
}

// A picture chosen in the file dialog lands in the selected band at its own size (the band
// grows to hold it), with the file's bytes, kept through the query file's record; a file
// that is no image adds nothing and says why.
TEST_F(ReportWindowsTest, APictureChosenInTheFileDialogIsAddedWithItsBytes) {
  RecordingHandler messages;
  QImage logo(48, 32, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  const std::string png = (dir_ / "logo.png").string();
  ASSERT_TRUE(logo.save(QString::fromStdString(png)));
  const std::string notes = (dir_ / "notes.txt").string();
  WriteBytes(notes, "no picture here");

  auto report = PlainReport();
  TReportDesigner designer;
  designer.resize(900, 600);
  int changes = 0;
  QObject::connect(&designer, &TReportDesigner::Edited, &designer, [&changes] { ++changes; });
  designer.Bind(report.get(), {"CUSTOMER", "AMOUNT"});
  designer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
  TQRBand* header = report->FindBand(rbPageHeader);
  designer.Select(header);

  WhenModal("dlgOpenPicture",
            [&](QWidget& files) { EnterFileName(files, QString::fromStdString(png)); });
  QTest::mouseClick(&Control<QToolButton>(designer, "btAddImage"), Qt::LeftButton);
  auto* image = dynamic_cast<TQRImage*>(designer.SelectedControl());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Parent(), header);
  EXPECT_EQ(image->Width, 48);
  EXPECT_EQ(image->Height, 32);
  EXPECT_EQ(header->Height, 32) << "the band grew from 30 to hold it";
  const std::string bytes = ReadBytes(png);
  EXPECT_EQ(image->PictureBytes(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(changes, 1);

  WhenModal("dlgOpenPicture",
            [&](QWidget& files) { EnterFileName(files, QString::fromStdString(notes)); });
  QTest::mouseClick(&Control<QToolButton>(designer, "btAddImage"), Qt::LeftButton);
  EXPECT_EQ(designer.SelectedControl(), image) << "nothing added";
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(messages.warnings.size(), 1u);
  EXPECT_NE(messages.warnings[0].find("notes.txt"), std::string::npos);

  // the picture travels with the report's record
  TQuickRep copy;
  copy.Assign(report.get());
  TQRBand* copiedHeader = copy.FindBand(rbPageHeader);
  ASSERT_NE(copiedHeader, nullptr);
  TQRImage* copied = nullptr;
  for (int i = 0; i < copiedHeader->ChildCount(); ++i)
    if (auto* found = dynamic_cast<TQRImage*>(copiedHeader->Child(i))) copied = found;
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->PictureData, image->PictureData);
}

}  // namespace
}  // namespace sorbelin::testing
