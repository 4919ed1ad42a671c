// The report kit's components: a step's printed report (TQuickRep), its bands and the
// controls inside them, stored as component records in the step's QuickReport property.
// The renderer (designer/report) draws them; the first design of a step's report is
// made here, without any window, so that the designer and a batch run lay out alike.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/MxParams.h"
#include "framework/MxComponent.h"

namespace sorbelin {

MX_ENUM(TPrinterOrientation, poPortrait, poLandscape);
MX_ENUM(TQRPaperSize, psA4, psLetter, psA3, psLegal);
MX_ENUM(TQRBandType, rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbGroupHeader, rbGroupFooter,
        rbPageFooter, rbSummary);
MX_ENUM(TQRAlignment, taLeftJustify, taRightJustify, taCenter);
MX_ENUM(TQRSummaryKind, skNone, skSum, skCount, skAverage, skMin, skMax);
MX_ENUM(TQRSysDataKind, qrsPageNumber, qrsPageCount, qrsDate, qrsTime, qrsDateTime, qrsReportTitle,
        qrsDetailNo);
MX_ENUM(TQRShapeKind, qrsRectangle, qrsHorLine, qrsVertLine, qrsCircle);

// --- the step's report ---

// The record of a step's report layout, kept as it was read (class name and bytes) and
// written back unchanged while nothing changed it, so that a layout this build cannot
// interpret, or one the administration program only carries, is never lost. A step
// without a report writes no record.
class TMxReportRecord : public TComponent {
  MX_CLASS(TMxReportRecord, TComponent)
 public:
  bool KeepsOwnRecord() const override { return true; }
  // The record's bytes are not published: they are copied besides the name.
  void Assign(const TPersistent* source) override;
  void ReadOwnRecord(TMxReader& reader, const std::string& className) override;
  void WriteOwnRecord(TMxWriter& writer) override;
  // The class name of the record as stored; empty until a record was read.
  const std::string& RecordClassName() const { return className_; }
  // The bytes of the record after its class name, as stored (plain).
  const std::vector<uint8_t>& RecordBytes() const { return bytes_; }

 protected:
  std::string className_;
  std::vector<uint8_t> bytes_;
};

// The page of a report: paper, orientation and margins in tenths of millimetres.
class TQRPage : public TPersistent {
  MX_CLASS(TQRPage, TPersistent)
 public:
  TQRPaperSize PaperSize = psA4;
  TPrinterOrientation Orientation = poPortrait;
  int LeftMargin = 100;
  int TopMargin = 100;
  int RightMargin = 100;
  int BottomMargin = 100;
  // The paper in millimetres, turned by the orientation.
  double WidthMillimetres() const;
  double HeightMillimetres() const;
};

class TQRBand;

// A step's report: its page, its font and its bands (the child components, in the order
// they were added). Positions and sizes of bands and controls are pixels at 96 dots per
// inch, as the designer shows them. A record that reads into these classes is
// interpreted; any other is kept as read (TMxReportRecord) and the report is then empty.
class TQuickRep : public TMxReportRecord {
  MX_CLASS(TQuickRep, TMxReportRecord)
 public:
  TQuickRep() = default;
  bool IsWindowed() const override { return true; }
  void Assign(const TPersistent* source) override;
  void ReadOwnRecord(TMxReader& reader, const std::string& className) override;
  void WriteOwnRecord(TMxWriter& writer) override;
  // False when the record read could not be interpreted (its bytes are kept).
  bool Interpreted() const { return interpreted_; }

  // The first band of a type, or none.
  TQRBand* FindBand(TQRBandType type) const;
  // The band of that type, added when there is none.
  TQRBand& EnsureBand(TQRBandType type);
  std::vector<TQRBand*> Bands() const;

  int Tag = 0;  // 1 once the first design was made
  TQRPage Page;
  TMxFont Font;
  std::string ReportTitle;

 private:
  // The record as this structure writes it (after its class name).
  std::vector<uint8_t> StructureBytes();
  bool interpreted_ = true;
  // What the structure wrote just after reading: while it still writes that, the bytes
  // read are written instead, exactly as they were.
  std::vector<uint8_t> readStructure_;
};

// A band: a strip of the page printed for the report's title, each page's header and
// footer, the column headers, each row, each group's header and footer, and the end.
class TQRBand : public TComponent {
  MX_CLASS(TQRBand, TComponent)
 public:
  bool IsWindowed() const override { return true; }
  TQRBandType BandType = rbDetail;
  int Height = 40;
  TMxFont Font;
};

// The header band of a group: printed when the value of its expression changes (and
// before the first row); its footer band, named by FooterBand, after the group's last row.
class TQRGroup : public TQRBand {
  MX_CLASS(TQRGroup, TQRBand)
 public:
  TQRGroup() { BandType = rbGroupHeader; }
  std::string Expression;
  std::string FooterBand;
};

// What every control of a band has: its place in the band.
class TQRPrintable : public TComponent {
  MX_CLASS(TQRPrintable, TComponent)
 public:
  int Left = 0;
  int Top = 0;
  int Width = 65;
  int Height = 17;
  TQRAlignment Alignment = taLeftJustify;
};

// A fixed text.
class TQRLabel : public TQRPrintable {
  MX_CLASS(TQRLabel, TQRPrintable)
 public:
  std::string Caption;
};

// The value of an expression: a field of the dataset by name, or a text constant in
// single quotes. With a summary kind, the control shows the total of the values since
// the group began (in a group footer) or since the report began (elsewhere). The mask
// formats numbers: "0.00" two decimals, "#,##0" with thousands separators.
class TQRExpr : public TQRPrintable {
  MX_CLASS(TQRExpr, TQRPrintable)
 public:
  std::string Expression;
  std::string Mask;
  TQRSummaryKind Summary = skNone;
};

// Data of the print job: page number, page count, date, time, the report's title, the
// number of the row. Text is written before the value ("Page ").
class TQRSysData : public TQRPrintable {
  MX_CLASS(TQRSysData, TQRPrintable)
 public:
  TQRSysDataKind Data = qrsPageNumber;
  std::string Text;
};

// A line, rectangle or circle drawn with a pen of PenWidth pixels.
class TQRShape : public TQRPrintable {
  MX_CLASS(TQRShape, TQRPrintable)
 public:
  TQRShapeKind Shape = qrsRectangle;
  int PenWidth = 1;
};

// A picture: the image file's bytes in hexadecimal (components store no byte block),
// decoded only by the renderer. Stretch fits it to the control, else its own size.
class TQRImage : public TQRPrintable {
  MX_CLASS(TQRImage, TQRPrintable)
 public:
  std::string PictureData;
  bool Stretch = false;
  void SetPictureBytes(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> PictureBytes() const;
};

// --- the first design ---

// What the first design of a step's report needs from its surroundings.
struct TReportField {
  std::string Name;
  int DisplayWidth = 0;  // in characters
};
struct TFirstDesignContext {
  int StepId = 0;
  std::vector<TReportField> Fields;  // the answer dataset's fields, in dataset order
  // The width in pixels of a text in a font (the windows' or the printer's font metrics).
  std::function<int(const std::string& text, const TMxFont& font)> TextWidth;
  int LetterXHeight = 0;   // height of the letter X in the step editor's font
  int AvailableWidth = 0;  // width of the step editor (of the portrait page in a batch run)
};

// Lays out a report that was never laid out (Tag is not 1) as the step's first design;
// false, and nothing changed, when it was. The fields' positions: W(i) = width of N
// letters X in the report's font (N the display width) * 3 / 5, L(0) = 20,
// L(i+1) = L(i) + W(i) + 30.
bool ApplyFirstDesign(TQuickRep& report, const TFirstDesignContext& context);

// Whether a step's report has something to print: it was read into these classes and
// has at least one band.
bool ReportIsLaidOut(const TMxReportRecord* report);

// The report kit's component classes, registered for reading.
void RegisterReportClasses();

}  // namespace sorbelin
