// The report kit's renderer (Qt Gui on the offscreen platform):
// - BM_ReportPdf100k: a 100,000-row, 5-column report grouped on one column (100 groups,
//   a sum in each footer and in the summary, page number and count below every page)
//   written into a PDF file; the rows are made as they are read, so the time is the
//   renderer's and the PDF writer's;
// - BM_ReportPdfPeakMemory: peak resident memory of a fresh process writing it once;
// - BM_ReportFirstPreviewPage: the first page of that report drawn into an image as the
//   preview shows it (the rows read up to the end of that page only);
// - BM_ReportPreviewPage50: page 50 drawn the same way (the rows of pages 1 to 50 read).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/PeakMemory.h"
#include "designer/report/ReportRenderer.h"
#include "drivers/MxIntf.h"
#include "query/MxReport.h"

namespace sorbelin {
namespace {

const char* const kPeakOnceFlag = "--report-peak-once";
constexpr int kRows = 100000;

// Rows made on the fly: region (100 groups of 1,000 rows), customer, city, date, amount.
class TGeneratedRows : public TIMxDataset {
 public:
  TGeneratedRows() {
    Fields = {{"REGION", ftString, 12},
              {"CUSTOMER", ftString, 30},
              {"CITY", ftString, 20},
              {"ODATE", ftDate, 10},
              {"AMOUNT", ftFloat, 10}};
  }
  int FieldCount() const override { return 5; }
  std::string FieldValue(int index) override {
    switch (index) {
      case 0:
        return "Region " + std::to_string(row_ / 1000);
      case 1:
        return "Customer number " + std::to_string(row_);
      case 2:
        return "City " + std::to_string(row_ % 97);
      case 3:
        return "2026-" + std::to_string(1 + row_ % 12) + "-" + std::to_string(1 + row_ % 28);
      default:
        return std::to_string(row_ % 1000) + ".25";
    }
  }
  std::string FieldValueByName(const std::string&) override { return {}; }
  std::string FieldName(int index) const override {
    return Fields[static_cast<size_t>(index)].Name;
  }
  int FieldDisplayWidth(int index) override { return Fields[static_cast<size_t>(index)].Size; }
  int FieldSize(int index) const override { return Fields[static_cast<size_t>(index)].Size; }
  int RecordCount() override { return kRows; }
  bool Active() override { return true; }
  std::string FieldTypeName(int) const override { return "ALPHA"; }
  void First() override { row_ = 0; }
  void Last() override { row_ = kRows - 1; }
  void Next() override {
    if (row_ < kRows) ++row_;
  }
  void Prior() override {
    if (row_ > 0) --row_;
  }
  bool Bof() override { return row_ == 0; }
  bool Eof() override { return row_ >= kRows; }
  void Close() override {}
  void MoveBy(int distance) override { row_ += distance; }
  TBookmark GetBookmark() override { return nullptr; }
  void GotoBookmark(TBookmark) override {}
  void DumpTable(const std::string&) override {}

 private:
  int row_ = 0;
};

std::unique_ptr<TQuickRep> BenchReport(TIMxDataset& rows) {
  auto report = std::make_unique<TQuickRep>();
  TFirstDesignContext design;
  design.StepId = 1;
  for (int i = 0; i < rows.FieldCount(); ++i)
    design.Fields.push_back({rows.FieldName(i), rows.FieldDisplayWidth(i)});
  design.TextWidth = [](const std::string& text, const TMxFont&) {
    return static_cast<int>(text.size()) * 6;
  };
  design.LetterXHeight = 13;
  design.AvailableWidth = 1000;
  ApplyFirstDesign(*report, design);
  auto group = std::make_unique<TQRGroup>();
  group->Expression = "REGION";
  group->FooterBand = "RegionFooter";
  group->Height = 20;
  auto region = std::make_unique<TQRExpr>();
  region->Expression = "REGION";
  group->AddChild(std::move(region));
  report->AddChild(std::move(group));
  auto footer = std::make_unique<TQRBand>();
  footer->SetName("RegionFooter");
  footer->BandType = rbGroupFooter;
  footer->Height = 20;
  auto sum = std::make_unique<TQRExpr>();
  sum->Expression = "AMOUNT";
  sum->Summary = skSum;
  sum->Mask = "#,##0.00";
  footer->AddChild(std::move(sum));
  report->AddChild(std::move(footer));
  TQRBand& summary = report->EnsureBand(rbSummary);
  auto total = std::make_unique<TQRExpr>();
  total->Expression = "AMOUNT";
  total->Summary = skSum;
  summary.AddChild(std::move(total));
  TQRBand& pageFooter = report->EnsureBand(rbPageFooter);
  for (TQRSysDataKind kind : {qrsPageNumber, qrsPageCount}) {
    auto data = std::make_unique<TQRSysData>();
    data->Data = kind;
    data->Left = kind == qrsPageNumber ? 20 : 120;
    pageFooter.AddChild(std::move(data));
  }
  return report;
}

std::string OutputPath() {
  return (std::filesystem::temp_directory_path() /
          ("report-bench-" + std::to_string(getpid()) + ".pdf"))
      .string();
}

void BM_ReportPdf100k(benchmark::State& state) {
  TGeneratedRows rows;
  auto report = BenchReport(rows);
  std::string path = OutputPath();
  int pages = 0;
  for (auto _ : state) pages = WriteReportPdf(*report, rows, "Bench", path);
  state.counters["pages"] = pages;
  state.counters["pdf_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReportPdf100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// One page into an image at the screen's resolution, as the preview draws it.
void PreviewPage(benchmark::State& state, int page) {
  TGeneratedRows rows;
  auto report = BenchReport(rows);
  for (auto _ : state) {
    QImage image(794, 1123, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(38, 38);
    TReportRenderer renderer(*report, rows);
    benchmark::DoNotOptimize(renderer.RenderPage(painter, page));
  }
}

void BM_ReportFirstPreviewPage(benchmark::State& state) { PreviewPage(state, 1); }
BENCHMARK(BM_ReportFirstPreviewPage)->Unit(benchmark::kMillisecond);

void BM_ReportPreviewPage50(benchmark::State& state) { PreviewPage(state, 50); }
BENCHMARK(BM_ReportPreviewPage50)->Unit(benchmark::kMillisecond);

void BM_ReportPdfPeakMemory(benchmark::State& state) {
  for (auto _ : state) state.counters["peak_MB"] = bench::ChildPeakMegabytes({kPeakOnceFlag});
}
BENCHMARK(BM_ReportPdfPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int PeakOnce(const std::string& report) {
  TGeneratedRows rows;
  auto layout = BenchReport(rows);
  std::string path = OutputPath();
  int pages = WriteReportPdf(*layout, rows, "Bench", path);
  std::filesystem::remove(path);
  bench::WritePeakMemory(report);
  return pages > 0 ? 0 : 1;
}

}  // namespace
}  // namespace sorbelin

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  if (argc == 3 && std::strcmp(argv[1], sorbelin::kPeakOnceFlag) == 0)
    return sorbelin::PeakOnce(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
