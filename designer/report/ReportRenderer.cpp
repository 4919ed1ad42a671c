/*
 * Lays out a report's bands over the rows of a dataset, page by page, and draws them with a
 * QPainter onto an image, a printer or a PDF file. Each public pass creates a TRun, which finds
 * the bands once, then reads the rows from the first, opening and closing group levels as their
 * keys change, keeping running totals for summary controls, and moving a height y down each page.
 * The same pass works without a painter to count pages, with a painter on one target page for the
 * preview, or with a paged device to draw every page. FormatReportNumber shapes the numbers of
 * masked and summary controls.
 */
#include "designer/report/ReportRenderer.h"

#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "drivers/FieldDisplay.h"
#include "drivers/MxIntf.h"
#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Report units are pixels at 96 per inch; heights and margins in millimetres convert through this.
constexpr double kPixelsPerMillimetre = 96.0 / 25.4;

QFont QtFontOf(const TMxFont& font) {
  QFont qfont(QString::fromStdString(font.Name));
  // a negative height is the character height, a positive one the cell's
  qfont.setPixelSize(std::max(1, std::abs(font.Height)));
  qfont.setBold(font.Style.Contains(fsBold));
  qfont.setItalic(font.Style.Contains(fsItalic));
  qfont.setUnderline(font.Style.Contains(fsUnderline));
  qfont.setStrikeOut(font.Style.Contains(fsStrikeOut));
  return qfont;
}

QColor QtColourOf(const TMxFont& font) {
  // negative colours name system colours: all of them print black
  if (font.Color < 0) return Qt::black;
  // The low byte is red, then green, then blue: 0x0000FF gives pure red and 0xFF0000 pure blue.
  return QColor(font.Color & 0xFF, (font.Color >> 8) & 0xFF, (font.Color >> 16) & 0xFF);
}

bool IsTextConstant(const std::string& expression) {
  // A quoted expression such as 'Total' is a literal; '' is the empty literal, and a lone quote is
  // not one.
  return expression.size() >= 2 && expression.front() == '\'' && expression.back() == '\'';
}

// The running total of one summary control.
struct TAccumulator {
  double Sum = 0;
  long long Count = 0;    // values that are not empty
  long long Numbers = 0;  // of which numbers
  double MinNumber = 0, MaxNumber = 0;
  std::string MinText, MaxText;

  void Reset() { *this = TAccumulator(); }
  // Empty values count for nothing; the text minimum and maximum compare bytes, so "10" sorts
  // before "9", while the numeric ones take only values TryStrToFloat accepts.
  void Add(const std::string& value) {
    if (value.empty()) return;
    if (Count == 0 || value < MinText) MinText = value;
    if (Count == 0 || value > MaxText) MaxText = value;
    ++Count;
    double number = 0;
    if (!TryStrToFloat(value, number)) return;
    Sum += number;
    if (Numbers == 0 || number < MinNumber) MinNumber = number;
    if (Numbers == 0 || number > MaxNumber) MaxNumber = number;
    ++Numbers;
  }
  // `decimals`: those of the field summed, which every total but a count shows.
  std::string Text(TQRSummaryKind kind, const std::string& mask, int decimals) const {
    // Numbers are used only when every non-empty value parsed: "9" and "10" give a minimum of 9,
    // but "9", "10" and "n/a" give the text minimum "10".
    bool numeric = Count > 0 && Numbers == Count;
    switch (kind) {
      case skSum:
        return FormatReportNumber(Sum, mask, decimals);
      case skCount:
        // A count never takes the field's decimals.
        return FormatReportNumber(static_cast<double>(Count), mask);
      case skAverage:
        // The average divides by the numeric values only, and shows nothing when there are none.
        return Numbers > 0 ? FormatReportNumber(Sum / static_cast<double>(Numbers), mask, decimals)
                           : "";
      case skMin:
        if (Count == 0) return "";
        return numeric ? FormatReportNumber(MinNumber, mask, decimals) : MinText;
      case skMax:
        if (Count == 0) return "";
        return numeric ? FormatReportNumber(MaxNumber, mask, decimals) : MaxText;
      case skNone:
        break;
    }
    return "";
  }
};

}  // namespace

// With no mask, the number's own text, scaled to `decimals` when positive; with a mask, only its
// decimal count and whether it groups thousands are used, and the whole part is never padded to
// the mask's digits.
std::string FormatReportNumber(double value, const std::string& mask, int decimals) {
  if (mask.empty())
    return decimals > 0 ? ScaledNumberText(RealText(value), decimals) : RealText(value);
  size_t point = mask.find('.');
  int maskDecimals = 0;
  if (point != std::string::npos)
    for (size_t i = point + 1; i < mask.size() && (mask[i] == '0' || mask[i] == '#'); ++i)
      ++maskDecimals;
  // With no point, point is npos, so any comma turns grouping on.
  bool groups = mask.find(',') != std::string::npos && mask.find(',') < point;
  // the number's decimal digits rounded halves away from zero, as people round (2.675
  // gives 2.68, whatever its binary form holds)
  std::string text = ScaledNumberText(RealText(value), maskDecimals);
  std::string sign;
  // The sign is set aside so that the grouping below counts digits only.
  if (!text.empty() && text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  char decimalSeparator = FormatSettings().DecimalSeparator;
  if (groups) {
    // The group separator never equals the decimal one: a space where the decimal separator is a
    // comma, otherwise a comma.
    char groupSeparator = decimalSeparator == ',' ? ' ' : ',';
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
      // A separator goes before each digit with a multiple of three digits from it to the end:
      // "1234567" gives "1,234,567".
      if (i > 0 && (whole.size() - i) % 3 == 0) grouped += groupSeparator;
      grouped += whole[i];
    }
    whole = grouped;
  }
  // Example: 1234567.891 with "#,##0.00" and a '.' separator gives "1,234,567.89".
  return sign + whole + (fraction.empty() ? "" : std::string(1, decimalSeparator) + fraction);
}

// --- one pass over the rows ---

struct TReportRenderer::TRun {
  // The report and rows are borrowed from the TReportRenderer; Run moves the dataset's cursor,
  // starting from its first row.
  const TQuickRep& report;
  TIMxDataset& rows;
  std::string title;
  QPainter* painter = nullptr;          // none: paginate without drawing
  QPagedPaintDevice* device = nullptr;  // for new pages
  int pageCount = 0;                    // known after a first pass, else 0
  int target = 0;                       // the only page drawn; 0: every page
  QPainter* drawing = nullptr;          // the painter of the drawn pages
  bool done = false;                    // the target page is drawn: the pass stops
  double pageHeight = 0;                // the printable height, in the report's pixels

  // --- the layout, found once ---
  TQRBand* title_ = nullptr;
  TQRBand* pageHeader = nullptr;
  TQRBand* columnHeader = nullptr;
  TQRBand* detail = nullptr;
  TQRBand* pageFooter = nullptr;
  TQRBand* summary = nullptr;
  struct TGroupLevel {
    TQRGroup* header = nullptr;
    TQRBand* footer = nullptr;
    std::string key;
  };
  std::vector<TGroupLevel> groups;
  // Every summary control has one entry, keyed by the control itself and made in FindLayout;
  // DrawControl uses at(), which needs that entry.
  std::map<const TQRExpr*, TAccumulator> totals;
  // the summary controls each group level resets when it starts again
  std::vector<std::vector<const TQRExpr*>> groupTotals;
  std::map<std::string, int, std::less<>> fieldIndex;  // upper-case name -> column

  // --- the state of the pass ---
  std::vector<std::string> row, previousRow;
  // 0 before the first StartPage, then the number of the page being laid out.
  int page = 0;
  // Rows read so far, which a detail number control shows.
  long long rowNumber = 0;
  // Top of the next band from the top of the printable area, in report pixels.
  double y = 0;
  QDateTime printedAt;

  TRun(const TQuickRep& r, TIMxDataset& d) : report(r), rows(d) {}

  // Only the first band of each single kind counts; group headers that are TQRGroup become levels
  // in band order, so the first one found is the outermost.
  void FindLayout() {
    for (TQRBand* band : report.Bands()) {
      switch (band->BandType) {
        case rbTitle:
          if (!title_) title_ = band;
          break;
        case rbPageHeader:
          if (!pageHeader) pageHeader = band;
          break;
        case rbColumnHeader:
          if (!columnHeader) columnHeader = band;
          break;
        case rbDetail:
          if (!detail) detail = band;
          break;
        case rbPageFooter:
          if (!pageFooter) pageFooter = band;
          break;
        case rbSummary:
          if (!summary) summary = band;
          break;
        case rbGroupHeader:
          if (auto* group = dynamic_cast<TQRGroup*>(band)) groups.push_back({group, nullptr, {}});
          break;
        case rbGroupFooter:
          break;
      }
    }
    for (TGroupLevel& level : groups) {
      // A footer joins a level by name, compared with SameText; with several matches the last in
      // band order wins.
      for (TQRBand* band : report.Bands())
        if (band->BandType == rbGroupFooter && !level.header->FooterBand.empty() &&
            SameText(band->Name(), level.header->FooterBand))
          level.footer = band;
    }
    // One list per level, so groupTotals can be indexed by level.
    groupTotals.assign(groups.size(), {});
    for (TQRBand* band : report.Bands())
      for (int i = 0; i < band->ChildCount(); ++i) {
        auto* expr = dynamic_cast<const TQRExpr*>(band->Child(i));
        if (!expr || expr->Summary == skNone) continue;
        // operator[] creates the accumulator with nothing added.
        totals[expr];
        for (size_t level = 0; level < groups.size(); ++level)
          if (groups[level].footer == band) groupTotals[level].push_back(expr);
      }
    // Keys are upper-cased so that expressions find fields whatever their case.
    for (int i = 0; i < rows.FieldCount(); ++i) fieldIndex[AnsiUpperCase(rows.FieldName(i))] = i;
  }

  // The decimals of the field an expression names; 0 for anything else.
  int DecimalsOf(const std::string& expression) const {
    auto found = fieldIndex.find(AnsiUpperCase(Trim(expression)));
    return found == fieldIndex.end() ? 0 : rows.FieldDecimals(found->second);
  }

  std::string FieldValue(const std::vector<std::string>& values,
                         const std::string& expression) const {
    // Only a literal or a bare field name has a value; any other expression gives "".
    if (IsTextConstant(expression)) return expression.substr(1, expression.size() - 2);
    auto found = fieldIndex.find(AnsiUpperCase(Trim(expression)));
    // The size check covers headers drawn before any row is read, while `row` is still empty.
    if (found == fieldIndex.end() || found->second >= static_cast<int>(values.size())) return "";
    return values[static_cast<size_t>(found->second)];
  }

  std::string SystemText(const TQRSysData& data) const {
    QString dateFormat = QString::fromStdString(FormatSettings().ShortDateFormat);
    switch (data.Data) {
      case qrsPageNumber:
        return std::to_string(page);
      case qrsPageCount:
        // Empty until a page count is passed in, so a first pass leaves this control blank.
        return pageCount > 0 ? std::to_string(pageCount) : "";
      case qrsDate:
        return printedAt.date().toString(dateFormat).toStdString();
      case qrsTime:
        return printedAt.time().toString("HH:mm").toStdString();
      case qrsDateTime:
        return (printedAt.date().toString(dateFormat) + " " + printedAt.time().toString("HH:mm"))
            .toStdString();
      case qrsReportTitle:
        // The report's own title wins; the title given to the renderer is the fallback.
        return report.ReportTitle.empty() ? title : report.ReportTitle;
      case qrsDetailNo:
        return std::to_string(rowNumber);
    }
    return "";
  }

  // What a band draws its texts with, made once per band: making fonts and measuring
  // them for every row would cost more than drawing.
  struct TBandPen {
    QFont Font;
    QColor Colour;
    int Ascent = 0, Height = 0;
    std::unique_ptr<QFontMetrics> Metrics;
  };
  std::map<const TQRBand*, TBandPen> pens;

  // Made on first use and kept for the pass; the metrics measure against the painter's device, so
  // text widths match its resolution. Only called with a painter.
  TBandPen& PenOf(const TQRBand& band) {
    auto found = pens.find(&band);
    if (found != pens.end()) return found->second;
    TBandPen& pen = pens[&band];
    pen.Font = QtFontOf(band.Font);
    pen.Colour = QtColourOf(band.Font);
    pen.Metrics = std::make_unique<QFontMetrics>(pen.Font, painter->device());
    pen.Ascent = pen.Metrics->ascent();
    pen.Height = pen.Metrics->height();
    return pen;
  }

  // Draws a band at the current height with the values of a row; moves down.
  void PrintBand(const TQRBand& band, const std::vector<std::string>& values) {
    // Without a painter nothing is drawn but y still advances, so a counting pass breaks pages
    // exactly where a drawing pass does.
    if (painter && band.ChildCount() > 0) {
      TBandPen& pen = PenOf(band);
      painter->setFont(pen.Font);
      painter->setPen(pen.Colour);
      for (int i = 0; i < band.ChildCount(); ++i) {
        auto* control = dynamic_cast<const TQRPrintable*>(band.Child(i));
        if (control) DrawControl(*control, values, pen);
      }
    }
    y += band.Height;
  }

  void DrawControl(const TQRPrintable& control, const std::vector<std::string>& values,
                   TBandPen& pen) {
    // Controls are placed relative to the band's top, which is the current y.
    QRect box(control.Left, static_cast<int>(y) + control.Top, control.Width, control.Height);
    // a line of text centred on the box's height, placed by its alignment
    auto text = [&](const std::string& value) {
      if (value.empty()) return;
      QString shown = QString::fromStdString(value);
      int left = box.left();
      if (control.Alignment != taLeftJustify) {
        int width = pen.Metrics->horizontalAdvance(shown);
        // Right-justified text ends at the box's right edge; centred text in a box 100 wide with
        // text 40 wide starts 30 in.
        left = control.Alignment == taRightJustify ? box.left() + box.width() - width
                                                   : box.left() + (box.width() - width) / 2;
      }
      // The baseline centres the line in the box: top 100, height 20, line height 16 and ascent 12
      // put it at 100 + 2 + 12 = 114.
      painter->drawText(QPoint(left, box.top() + (box.height() - pen.Height) / 2 + pen.Ascent),
                        shown);
    };
    if (auto* label = dynamic_cast<const TQRLabel*>(&control)) {
      text(label->Caption);
    } else if (auto* expr = dynamic_cast<const TQRExpr*>(&control)) {
      if (expr->Summary != skNone) {
        // Shows the total as it stands when the band is drawn, so a group footer, drawn after its
        // group's last row, shows that group's total.
        text(totals.at(expr).Text(expr->Summary, expr->Mask, DecimalsOf(expr->Expression)));
      } else {
        std::string value = FieldValue(values, expr->Expression);
        double number = 0;
        // A mask applies only to values that read as numbers; other values show as they are.
        if (!expr->Mask.empty() && TryStrToFloat(value, number))
          value = FormatReportNumber(number, expr->Mask);
        text(value);
      }
    } else if (auto* data = dynamic_cast<const TQRSysData*>(&control)) {
      // The control's fixed text comes before the system value.
      text(data->Text + SystemText(*data));
    } else if (auto* shape = dynamic_cast<const TQRShape*>(&control)) {
      // save and restore give back the band's pen to the controls after the shape, which draws in
      // the band's colour.
      painter->save();
      QPen line(painter->pen().color());
      line.setWidth(std::max(1, shape->PenWidth));
      painter->setPen(line);
      switch (shape->Shape) {
        case qrsHorLine:
          painter->drawLine(box.left(), box.center().y(), box.right(), box.center().y());
          break;
        case qrsVertLine:
          painter->drawLine(box.center().x(), box.top(), box.center().x(), box.bottom());
          break;
        case qrsCircle:
          painter->drawEllipse(box);
          break;
        case qrsRectangle:
          painter->drawRect(box);
          break;
      }
      painter->restore();
    } else if (auto* image = dynamic_cast<const TQRImage*>(&control)) {
      // The picture is decoded each time it is drawn; one that does not decode draws nothing.
      std::vector<uint8_t> bytes = image->PictureBytes();
      QImage picture;
      if (!bytes.empty() && picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
        // Unstretched, it is drawn at its own size from the box's corner, without clipping to the
        // box.
        if (image->Stretch)
          painter->drawImage(box, picture);
        else
          painter->drawImage(box.topLeft(), picture);
      }
    }
  }

  double FooterHeight() const { return pageFooter ? pageFooter->Height : 0; }

  // Called once at the start of a pass and by Reserve whenever a page is full.
  void StartPage() {
    if (target > 0 && page == target) {
      // the page asked for is complete: no row after it is read
      done = true;
      painter = nullptr;
      return;
    }
    // No newPage before the first page, nor when only counting or laying out the pages before a
    // target.
    if (page > 0 && device && painter) device->newPage();
    ++page;
    // With one page targeted, the pages before it are laid out with no painter, so only the target
    // is drawn.
    if (target > 0) painter = page == target ? drawing : nullptr;
    y = 0;
    // Headers stack in this order, the title only on page 1; HeadersHeight adds the same heights.
    if (pageHeader) PrintBand(*pageHeader, row);
    if (page == 1 && title_) PrintBand(*title_, row);
    if (columnHeader) PrintBand(*columnHeader, row);
  }

  void EndPage(const std::vector<std::string>& values) {
    if (!pageFooter) return;
    // The footer sits at the bottom of the printable area, however far down the page's bands
    // reached.
    y = pageHeight - pageFooter->Height;
    PrintBand(*pageFooter, values);
  }

  // Makes room for a band of that height, on a new page when this one is full.
  void Reserve(double height, const std::vector<std::string>& values) {
    // A page holding only its headers takes any band, even one taller than the space left;
    // otherwise such a band would start new pages forever.
    bool pageIsEmpty = y <= HeadersHeight();
    // Example: pageHeight 1000, footer 40, y 950 and a band of 30: 980 exceeds 960, so the page
    // ends and the band goes on the next one.
    if (y + height <= pageHeight - FooterHeight() || pageIsEmpty) return;
    // The footer of the page that ends gets the values of the band waiting to be placed.
    EndPage(values);
    StartPage();
  }

  double HeadersHeight() const {
    double height = 0;
    if (pageHeader) height += pageHeader->Height;
    if (page == 1 && title_) height += title_->Height;
    if (columnHeader) height += columnHeader->Height;
    return height;
  }

  void Flow(const TQRBand& band, const std::vector<std::string>& values) {
    Reserve(band.Height, values);
    PrintBand(band, values);
  }

  void CloseGroupsFrom(size_t level) {
    // Inner levels close first, with the values of the last row of the closing groups.
    for (size_t i = groups.size(); i-- > level;)
      if (groups[i].footer) Flow(*groups[i].footer, previousRow);
  }

  void OpenGroupsFrom(size_t level) {
    for (size_t i = level; i < groups.size(); ++i) {
      // Totals on this level's footer restart before the new group's first row is added.
      for (const TQRExpr* expr : groupTotals[i]) totals[expr].Reset();
      groups[i].key = FieldValue(row, groups[i].header->Expression);
      Flow(*groups[i].header, row);
    }
  }

  int Run() {
    FindLayout();
    // A service clock, when set, fixes the printed date and time; otherwise the system clock gives
    // them.
    if (Services().Clock) {
      // days since 30 December 1899, the fraction the time of day
      TDateTime now = Services().Clock();
      double days = std::floor(now);
      // A fraction of 0.5 becomes 43,200,000 ms, that is noon.
      printedAt =
          QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(days)),
                    QTime(0, 0).addMSecs(static_cast<int>(std::lround((now - days) * 86400000.0))));
    } else {
      printedAt = QDateTime::currentDateTime();
    }
    // Each pass rereads the rows from the first, so every page the preview shows costs a pass up
    // to it.
    rows.First();
    // The first page starts before any row is read, so its headers see an empty row.
    StartPage();
    bool first = true;
    while (!rows.Eof() && !done) {
      row.resize(static_cast<size_t>(rows.FieldCount()));
      for (int i = 0; i < rows.FieldCount(); ++i) row[static_cast<size_t>(i)] = rows.FieldValue(i);
      ++rowNumber;
      // the outermost group whose value changed closes itself and every inner group
      size_t changed = groups.size();
      for (size_t i = 0; i < groups.size(); ++i)
        if (first || FieldValue(row, groups[i].header->Expression) != groups[i].key) {
          changed = i;
          break;
        }
      if (!first) CloseGroupsFrom(changed);
      OpenGroupsFrom(changed);
      // Added after the groups open, so a restarted total includes its group's first row.
      for (auto& [expr, total] : totals) total.Add(FieldValue(row, expr->Expression));
      if (detail) Flow(*detail, row);
      // The swap keeps the finished row for footers; the next iteration overwrites every field of
      // `row`.
      previousRow.swap(row);
      first = false;
      rows.Next();
    }
    // The pass stopped after the target page, so the page count is unknown: 0.
    if (done) return 0;
    // An empty dataset opens no groups, so none is closed; the summary and footer still print, on
    // one page.
    if (!first) CloseGroupsFrom(0);
    if (summary) Flow(*summary, previousRow);
    EndPage(previousRow);
    // page is the last page laid out, hence the total count.
    return page;
  }
};

TReportRenderer::TReportRenderer(const TQuickRep& report, TIMxDataset& rows)
    : report_(report), rows_(rows) {}

void TReportRenderer::PreparePageLayout(QPagedPaintDevice& device) const {
  const TQRPage& page = report_.Page;
  // the paper as it comes out of the printer; the layout turns it
  double shortSide = std::min(page.WidthMillimetres(), page.HeightMillimetres());
  double longSide = std::max(page.WidthMillimetres(), page.HeightMillimetres());
  // The size is always given upright and the orientation turns it: a 297 × 210 landscape report
  // gives a 210 × 297 page set to Landscape.
  QPageSize size(QSizeF(shortSide, longSide), QPageSize::Millimeter);
  // Margins are stored in tenths of a millimetre: 150 gives 15 mm.
  QMarginsF margins(page.LeftMargin / 10.0, page.TopMargin / 10.0, page.RightMargin / 10.0,
                    page.BottomMargin / 10.0);
  device.setPageLayout(QPageLayout(
      size, page.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
      margins, QPageLayout::Millimeter));
}

int TReportRenderer::Paginate(QPainter* painter, QPagedPaintDevice* device, int pageCount) {
  TRun run(report_, rows_);
  run.title = title_;
  run.painter = painter;
  run.device = device;
  run.pageCount = pageCount;
  const TQRPage& page = report_.Page;
  // The printable height in report pixels: 297 mm with top and bottom margins of 100 each gives
  // 277 mm, about 1047 pixels.
  run.pageHeight = (page.HeightMillimetres() - (page.TopMargin + page.BottomMargin) / 10.0) *
                   kPixelsPerMillimetre;
  return run.Run();
}

int TReportRenderer::RenderPage(QPainter& painter, int number, int pageCount) {
  TRun run(report_, rows_);
  run.title = title_;
  // Numbers below 1 draw page 1. Returns 0 when the target page ended before the rows did,
  // otherwise the total page count, reached on or before the target.
  run.target = std::max(1, number);
  run.drawing = &painter;
  run.pageCount = pageCount;
  const TQRPage& page = report_.Page;
  run.pageHeight = (page.HeightMillimetres() - (page.TopMargin + page.BottomMargin) / 10.0) *
                   kPixelsPerMillimetre;
  return run.Run();
}

// Width and height inside the margins, in report pixels at 96 per inch.
QSizeF TReportRenderer::PrintableSize() const {
  const TQRPage& page = report_.Page;
  return {(page.WidthMillimetres() - (page.LeftMargin + page.RightMargin) / 10.0) *
              kPixelsPerMillimetre,
          (page.HeightMillimetres() - (page.TopMargin + page.BottomMargin) / 10.0) *
              kPixelsPerMillimetre};
}

// True when any band holds a page count control; only then is a counting pass worth its cost.
bool TReportRenderer::ShowsPageCount() const {
  for (TQRBand* band : report_.Bands())
    for (int i = 0; i < band->ChildCount(); ++i)
      if (auto* data = dynamic_cast<const TQRSysData*>(band->Child(i)))
        if (data->Data == qrsPageCount) return true;
  return false;
}

// A pass with neither painter nor device only lays out pages, to count them.
int TReportRenderer::CountPages() { return Paginate(nullptr, nullptr, 0); }

int TReportRenderer::Render(QPagedPaintDevice& device) {
  // The extra full pass over the rows is made only when some control shows the total.
  int pageCount = ShowsPageCount() ? CountPages() : 0;
  QPainter painter;
  if (!painter.begin(&device)) throw EMxException(Translate("Impossible d'imprimer le rapport"));
  // one unit is one of the report's pixels (96 dots per inch) whatever the device's
  double scale = device.logicalDpiY() / 96.0;
  // A device at 600 dots per inch gives a scale of 6.25.
  painter.scale(scale, scale);
  int pages = Paginate(&painter, &device, pageCount);
  painter.end();
  return pages;
}

int WriteReportPdf(const TQuickRep& report, TIMxDataset& rows, const std::string& title,
                   const std::string& path) {
  {
    // the writer itself only says that it failed: the file is tried first, to name it
    QFile file(QString::fromStdString(path));
    // Opening for writing creates or empties the file; the QFile closes at the end of this block,
    // before the writer opens the same path.
    if (!file.open(QIODevice::WriteOnly))
      throw EMxException(TranslateFormat("Le rapport n'a pas pu être écrit dans %s : %s", path,
                                         file.errorString().toStdString()));
  }
  QPdfWriter writer(QString::fromStdString(path));
  // At 96 dots per inch one report pixel is one PDF unit, so Render's scale comes to 1.
  writer.setResolution(96);
  writer.setTitle(QString::fromStdString(title));
  writer.setCreator("Sorbelin");
  TReportRenderer renderer(report, rows);
  renderer.SetTitle(title);
  // The layout is set before Render begins painting, so every page takes the report's paper and
  // margins.
  renderer.PreparePageLayout(writer);
  int pages = renderer.Render(writer);
  return pages;
}

}  // namespace sorbelin
