/*
 * Publishes the report kit's properties for streaming and keeps a report's stored record. It turns
 * that record into bands and controls only when a trial walk finds nothing but kit classes in it.
 * TQuickRep reads the stored bytes twice: HoldsOnlyKitClasses walks them without building
 * anything, then ReadComponent fills the report. If the walk refuses the record or the read
 * throws, the report is reset to a fresh one. On writing, the structure written now is compared
 * with the one written just after reading, and the stored bytes go out unchanged while the two
 * match. The file also holds the hexadecimal picture coding and the first design of a step's
 * report.
 */
#include "query/MxReport.h"

#include <algorithm>

#include "framework/MxAssign.h"
#include "framework/MxExceptions.h"
#include "framework/MxFiler.h"
#include "framework/MxPublish.h"
#include "framework/MxStreams.h"
#include "framework/MxText.h"

namespace sorbelin {

// Publishes no property: the record's content travels in its kept bytes instead.
MX_PUBLISH(TMxReportRecord) {}

MX_PUBLISH(TQRPage) {
  p.Property("PaperSize", &TQRPage::PaperSize);
  p.Property("Orientation", &TQRPage::Orientation);
  p.Property("LeftMargin", &TQRPage::LeftMargin);
  p.Property("TopMargin", &TQRPage::TopMargin);
  p.Property("RightMargin", &TQRPage::RightMargin);
  p.Property("BottomMargin", &TQRPage::BottomMargin);
}

MX_PUBLISH(TQuickRep) {
  p.Property("Tag", &TQuickRep::Tag);
  p.Property("Page", &TQuickRep::Page);
  p.Property("Font", &TQuickRep::Font);
  p.Property("ReportTitle", &TQuickRep::ReportTitle);
}

MX_PUBLISH(TQRBand) {
  p.Property("BandType", &TQRBand::BandType);
  p.Property("Height", &TQRBand::Height);
  p.Property("Font", &TQRBand::Font);
}

MX_PUBLISH(TQRGroup) {
  p.Property("Expression", &TQRGroup::Expression);
  p.Property("FooterBand", &TQRGroup::FooterBand);
}

MX_PUBLISH(TQRPrintable) {
  p.Property("Left", &TQRPrintable::Left);
  p.Property("Top", &TQRPrintable::Top);
  p.Property("Width", &TQRPrintable::Width);
  p.Property("Height", &TQRPrintable::Height);
  p.Property("Alignment", &TQRPrintable::Alignment);
}

MX_PUBLISH(TQRLabel) { p.Property("Caption", &TQRLabel::Caption); }

MX_PUBLISH(TQRExpr) {
  p.Property("Expression", &TQRExpr::Expression);
  p.Property("Mask", &TQRExpr::Mask);
  p.Property("Summary", &TQRExpr::Summary);
}

MX_PUBLISH(TQRSysData) {
  p.Property("Data", &TQRSysData::Data);
  p.Property("Text", &TQRSysData::Text);
}

MX_PUBLISH(TQRShape) {
  p.Property("Shape", &TQRShape::Shape);
  p.Property("PenWidth", &TQRShape::PenWidth);
}

MX_PUBLISH(TQRImage) {
  p.Property("PictureData", &TQRImage::PictureData);
  p.Property("Stretch", &TQRImage::Stretch);
}

// ================================================================ the record kept as read

void TMxReportRecord::Assign(const TPersistent* source) {
  TComponent::Assign(source);
  if (auto* record = dynamic_cast<const TMxReportRecord*>(source)) {
    className_ = record->className_;
    bytes_ = record->bytes_;
  }
}

void TMxReportRecord::ReadOwnRecord(TMxReader& reader, const std::string& className) {
  className_ = className;
  // All bytes after the class name are kept. The name below needs the length byte plus that many
  // bytes: a length of 5 needs at least 6 bytes, so a shorter record leaves the name as it was.
  bytes_ = reader.ReadRecordRestBytes(className);
  // the object name leads the bytes: it names the component for the windows
  if (!bytes_.empty() && bytes_.size() > bytes_[0])
    SetName(Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(bytes_.data()) + 1,
                                     static_cast<size_t>(bytes_[0]))));
}

void TMxReportRecord::WriteOwnRecord(TMxWriter& writer) {
  if (className_.empty()) {
    // nothing was read: an empty layout of the class
    TComponent::WriteOwnRecord(writer);
    return;
  }
  // Class name and bytes exactly as read, so an untouched record round-trips byte for byte.
  writer.WriteShortString(className_);
  writer.WriteBytes(bytes_.data(), bytes_.size());
}

// ================================================================ page

namespace {
struct TPaper {
  double Width, Height;
};
// Portrait sizes in millimetres; psA4 breaks out to the A4 default of 210 × 297.
TPaper PaperOf(TQRPaperSize size) {
  switch (size) {
    case psLetter:
      return {215.9, 279.4};
    case psA3:
      return {297, 420};
    case psLegal:
      return {215.9, 355.6};
    case psA4:
      break;
  }
  return {210, 297};
}
}  // namespace

double TQRPage::WidthMillimetres() const {
  TPaper paper = PaperOf(PaperSize);
  // Landscape swaps the sides: A4 landscape is 297 wide.
  return Orientation == poLandscape ? paper.Height : paper.Width;
}

double TQRPage::HeightMillimetres() const {
  TPaper paper = PaperOf(PaperSize);
  return Orientation == poLandscape ? paper.Width : paper.Height;
}

// ================================================================ the report

namespace {

// Whether a record holds only classes of the kit below the report, so that reading it
// cannot meet a class it would have to report and skip. Reads what follows a record's
// class name; the caller's reader is positioned there.
bool HoldsOnlyKitClasses(TMxReader& reader) {
  // Walks the layout StructureBytes writes: the name, property name/value pairs up to an end
  // marker, then child records (a class name plus the same layout, recursively) up to a second end
  // marker.
  reader.ReadShortString();  // object name
  while (!reader.EndOfList()) {
    reader.ReadShortString();
    reader.SkipValue();
  }
  reader.ReadEndMarker();
  while (!reader.EndOfList()) {
    std::string className = reader.ReadShortString();
    const TMxClass* cls = FindComponentClass(className);
    bool band = cls && cls->InheritsFrom(TQRBand::StaticClass());
    bool control = cls && cls->InheritsFrom(TQRPrintable::StaticClass());
    // A class the registry does not find, or one that is neither a band nor a printable, refuses
    // the whole record. TQRGroup passes as a band through inheritance.
    if (!band && !control) return false;
    if (!HoldsOnlyKitClasses(reader)) return false;
  }
  reader.ReadEndMarker();
  return true;
}

}  // namespace

void TQuickRep::Assign(const TPersistent* source) {
  // The base copies class name and bytes; the flag and the read structure come along so the copy
  // writes back the same way.
  TMxReportRecord::Assign(source);
  if (auto* report = dynamic_cast<const TQuickRep*>(source)) {
    interpreted_ = report->interpreted_;
    readStructure_ = report->readStructure_;
  }
}

void TQuickRep::ReadOwnRecord(TMxReader& reader, const std::string& className) {
  TMxReportRecord::ReadOwnRecord(reader, className);
  // Kept because the reset and the read below may replace the name; it is restored when the record
  // is not interpreted.
  std::string name = Name();
  // the structure starts from what a new report holds
  TQuickRep fresh;
  // Resets to a new report's values so that properties absent from the record keep their defaults,
  // not earlier values.
  CopyPublishedProperties(fresh, *this);
  ClearChildren();
  interpreted_ = false;
  try {
    TMemoryStream check(bytes_);
    TMxReader checker(check);
    if (HoldsOnlyKitClasses(checker)) {
      // The real read starts again from the front of the bytes, on a stream of its own, after the
      // checker consumed the first.
      TMemoryStream memory(bytes_);
      TMxReader structure(memory);
      structure.ReadComponent(*this);
      interpreted_ = true;
    }
  } catch (const std::exception&) {
    // a property this kit does not have: the record is kept as read, the report empty
  }
  // After a refusal or an exception, whatever was partly read is wiped again, leaving an empty
  // report that keeps the name from the bytes.
  if (!interpreted_) {
    CopyPublishedProperties(fresh, *this);
    ClearChildren();
    SetName(name);
  }
  // Taken right after reading so WriteOwnRecord can tell whether anything changed since.
  readStructure_ = StructureBytes();
}

std::vector<uint8_t> TQuickRep::StructureBytes() {
  TMemoryStream memory;
  {
    TMxWriter writer(memory);
    writer.WriteShortText(Name());
    writer.WriteProperties(*this);
    writer.WriteEndMarker();
    // Children are written in child order, each as a full record.
    for (int i = 0; i < ChildCount(); ++i) writer.WriteObject(*Child(i));
    writer.WriteEndMarker();
  }
  return memory.Data();
}

void TQuickRep::WriteOwnRecord(TMxWriter& writer) {
  std::vector<uint8_t> structure = StructureBytes();
  // A report that was never read names its own class.
  writer.WriteShortString(className_.empty() ? std::string(ClassName()) : className_);
  // An uninterpreted, untouched report writes the same empty structure it recorded, so its
  // unreadable bytes are written back intact; any change writes the new structure instead.
  if (!className_.empty() && structure == readStructure_)
    writer.WriteBytes(bytes_.data(), bytes_.size());  // unchanged since read: as read
  else
    writer.WriteBytes(structure.data(), structure.size());
}

TQRBand* TQuickRep::FindBand(TQRBandType type) const {
  // Bands are searched in child order, so the first one added wins.
  for (TQRBand* band : Bands())
    if (band->BandType == type) return band;
  return nullptr;
}

TQRBand& TQuickRep::EnsureBand(TQRBandType type) {
  if (TQRBand* band = FindBand(type)) return *band;
  // A new band is appended after the existing children, not placed by band type.
  auto band = std::make_unique<TQRBand>();
  band->BandType = type;
  TQRBand* raw = band.get();
  AddChild(std::move(band));
  return *raw;
}

std::vector<TQRBand*> TQuickRep::Bands() const {
  std::vector<TQRBand*> bands;
  // Children that are not bands are skipped; group bands count, being bands.
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* band = dynamic_cast<TQRBand*>(Child(i))) bands.push_back(band);
  return bands;
}

// ================================================================ pictures

void TQRImage::SetPictureBytes(const std::vector<uint8_t>& bytes) {
  // Each byte becomes two uppercase digits, high half first: 0x3C gives "3C".
  static const char kDigits[] = "0123456789ABCDEF";
  PictureData.clear();
  PictureData.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    PictureData += kDigits[byte >> 4];
    PictureData += kDigits[byte & 15];
  }
}

std::vector<uint8_t> TQRImage::PictureBytes() const {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  bytes.reserve(PictureData.size() / 2);
  // Reads digit pairs; an odd final digit is dropped, and lowercase digits are accepted too.
  for (size_t i = 0; i + 1 < PictureData.size(); i += 2) {
    int high = digit(PictureData[i]);
    int low = digit(PictureData[i + 1]);
    if (high < 0 || low < 0) return {};  // not a picture this kit wrote
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

// ================================================================ first design

bool ApplyFirstDesign(TQuickRep& report, const TFirstDesignContext& context) {
  // Tag 1 marks a report already laid out; it returns before changing anything.
  if (report.Tag == 1) return false;
  report.Font.SetSize(8);
  // StepId 12 names the report "qrpt12".
  report.SetName("qrpt" + std::to_string(context.StepId));
  report.Tag = 1;
  // Existing bands are reused, and the fields' controls are appended after any children they
  // already hold.
  TQRBand& header = report.EnsureBand(rbPageHeader);
  TQRBand& detail = report.EnsureBand(rbDetail);
  report.EnsureBand(rbPageFooter);
  header.Font.SetSize(9);
  header.Font.Style.Include(fsBold);
  // With the default height of 40 and an X height of 13, the detail band becomes 20.
  if (context.LetterXHeight < detail.Height) detail.Height /= 2;
  int left = 20;
  int right = 0;
  for (const TReportField& field : context.Fields) {
    // A negative display width gives no letters and so a width of 0.
    std::string letters(static_cast<size_t>(std::max(field.DisplayWidth, 0)), 'X');
    // Without a measuring function the width is 0. With 10 letters measuring 70 pixels: 70 * 3 / 5
    // = 42, so the field spans 20 to 62 and the next starts at 92.
    int width = (context.TextWidth ? context.TextWidth(letters, report.Font) : 0) * 3 / 5;
    // the header shows the field's name, the detail band its value
    auto title = std::make_unique<TQRExpr>();
    // Quoted, the name is a text constant for the header rather than a field reference.
    title->Expression = "'" + field.Name + "'";
    title->Left = left;
    title->Top = 5;
    title->Width = width;
    header.AddChild(std::move(title));
    auto value = std::make_unique<TQRExpr>();
    value->Expression = field.Name;
    value->Left = left;
    value->Top = 2;
    value->Width = width;
    detail.AddChild(std::move(value));
    // Ends as the right edge of the last field. When it exceeds the available width the page turns
    // landscape; with no fields the check is skipped.
    right = left + width;
    left += width + 30;
  }
  if (!context.Fields.empty() && context.AvailableWidth < right)
    report.Page.Orientation = poLandscape;
  return true;
}

bool ReportIsLaidOut(const TMxReportRecord* report) {
  auto* quickReport = dynamic_cast<const TQuickRep*>(report);
  // A record kept as read, or an uninterpreted report, counts as not laid out.
  return quickReport && quickReport->Interpreted() && !quickReport->Bands().empty();
}

void RegisterReportClasses() {
  // Only touched for their class information; they are not passed to RegisterComponentClass like
  // the classes below.
  TMxReportRecord::StaticClass();
  TQRPage::StaticClass();
  for (const TMxClass* cls :
       {&TQuickRep::StaticClass(), &TQRBand::StaticClass(), &TQRGroup::StaticClass(),
        &TQRLabel::StaticClass(), &TQRExpr::StaticClass(), &TQRSysData::StaticClass(),
        &TQRShape::StaticClass(), &TQRImage::StaticClass()})
    RegisterComponentClass(*cls);
}

}  // namespace sorbelin
