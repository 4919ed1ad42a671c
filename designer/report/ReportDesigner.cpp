/*
 * Implements the report design surface and its two dialogs. TReportDesigner holds the selection (a
 * band and maybe one of its controls) and runs each tool-bar command on the bound TQuickRep, then
 * calls Changed, which resizes and repaints the TReportSurface and emits Edited. The surface
 * recomputes the stacked band layout from ShownBands on every paint and hit test. While the mouse
 * drags, it edits the report's controls and bands directly and announces the change only on
 * release. TReportBandDialog gathers a new band's type, and TReportPropertiesDialog builds fields
 * for the selected control or band; its Apply writes them back only where values differ.
 */
#include "designer/report/ReportDesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "designer/dialogs/OpenDialogs.h"
#include "framework/F_Errors.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "query/MxReport.h"

namespace sorbelin {

namespace {

// Screen pixels per millimetre at 96 pixels per inch and 25.4 millimetres per inch, about 3.78;
// PageWidth uses it to turn the page's millimetres into surface pixels.
constexpr double kPixelsPerMillimetre = 96.0 / 25.4;

// Links each band type to the caption shown in the designer and the band dialog (translated when
// used), and to the stem that FreeBandName numbers.
struct TBandKind {
  TQRBandType Type;
  const char* Caption;
  const char* Name;  // the stem of the names of bands of that type
};
// The band dialog lists its types in this table's order, and the entry at index 4 is KindOf's
// fallback, so moving rows changes both.
const TBandKind kBandKinds[] = {
    {rbTitle, "Titre", "Title"},
    {rbPageHeader, "En-tête de page", "PageHeader"},
    {rbColumnHeader, "En-tête de colonnes", "ColumnHeader"},
    {rbGroupHeader, "Groupe", "GroupHeader"},
    {rbDetail, "Détail", "Detail"},
    {rbGroupFooter, "Pied de groupe", "GroupFooter"},
    {rbSummary, "Résumé", "Summary"},
    {rbPageFooter, "Pied de page", "PageFooter"},
};

// Linear search by type; a type missing from the table gets the detail entry rather than failing,
// so callers can always read Caption and Name.
const TBandKind& KindOf(TQRBandType type) {
  for (const TBandKind& kind : kBandKinds)
    if (kind.Type == type) return kind;
  return kBandKinds[4];
}

// A name no band of the report has yet: the stem followed by the first free number.
std::string FreeBandName(const TQuickRep& report, const std::string& stem) {
  // Tries stem1, stem2 and so on, comparing each with SameText against every band's name; with
  // Title1 and Title3 taken and the stem Title, it returns Title2.
  for (int n = 1;; ++n) {
    std::string name = stem + std::to_string(n);
    bool taken = false;
    for (TQRBand* band : report.Bands()) taken = taken || SameText(band->Name(), name);
    if (!taken) return name;
  }
}

// A group's footer is found only by the name stored in FooterBand, and only among bands of type
// rbGroupFooter; an empty name or no match gives null, which ShownBands and DeleteSelection treat
// as a group without a footer.
TQRBand* FooterOf(const TQuickRep& report, const TQRGroup& group) {
  if (group.FooterBand.empty()) return nullptr;
  for (TQRBand* band : report.Bands())
    if (band->BandType == rbGroupFooter && SameText(band->Name(), group.FooterBand)) return band;
  return nullptr;
}

// What a control shows in the design: its caption, its expression, its data.
QString DesignText(const TQRPrintable& control) {
  // Labels show their caption as is.
  if (auto* label = dynamic_cast<const TQRLabel*>(&control)) return ToQString(label->Caption);
  if (auto* expr = dynamic_cast<const TQRExpr*>(&control)) {
    QString text = ToQString(expr->Expression);
    // A summarised expression is shown as the summary's enum name, without its first two
    // characters, followed by the expression in parentheses.
    if (expr->Summary != skNone)
      text =
          ToQString(EnumTypeOf(expr->Summary).NameOf(expr->Summary).substr(2)) + "(" + text + ")";
    return text;
  }
  // System data shows its text followed by the kind's enum name, without its first three
  // characters, in brackets; shapes and images get an empty string, since paintEvent draws them
  // itself.
  if (auto* data = dynamic_cast<const TQRSysData*>(&control))
    return ToQString(data->Text) + "[" +
           ToQString(EnumTypeOf(data->Data).NameOf(data->Data).substr(3)) + "]";
  return {};
}

// The combo's index is the enum value itself: `current` selects the entry at that index and Apply
// casts the index back, so the captions must follow the enum's order.
QComboBox* NamesCombo(QWidget* parent, const char* name, const std::vector<const char*>& captions,
                      int current) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  for (const char* caption : captions) combo->addItem(ToQString(Translate(caption)));
  combo->setCurrentIndex(current);
  return combo;
}

// Editable, so an expression may be any text and not only one of the offered field names; the
// current text is shown even when it is not in the list.
QComboBox* ExpressionCombo(QWidget* parent, const std::vector<std::string>& fields,
                           const std::string& current) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QStringLiteral("cbExpression"));
  combo->setEditable(true);
  for (const std::string& field : fields) combo->addItem(ToQString(field));
  combo->setCurrentText(ToQString(current));
  return combo;
}

// Values run from `minimum` to 5000; QSpinBox clamps a larger starting value to 5000, which Apply
// then writes back as a change.
QSpinBox* Spin(QWidget* parent, const char* name, int value, int minimum) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(minimum, 5000);
  spin->setValue(value);
  return spin;
}

}  // namespace

// ================================================================ TReportDesigner

TReportDesigner::TReportDesigner(QWidget* parent) : QWidget(parent) {
  // Each tool button runs its command through HandledCommand. The surface goes into a scroll area
  // that takes all spare height, and the texts are translated last, once every widget exists.
  setObjectName(QStringLiteral("qrDesigner"));
  surface_ = new TReportSurface(*this);
  auto* bar = new QHBoxLayout;
  auto button = [this, bar](const char* name, const char* caption, std::function<void()> command) {
    auto* tool = new QToolButton(this);
    tool->setObjectName(QString::fromLatin1(name));
    tool->setText(QString::fromUtf8(caption));
    connect(tool, &QToolButton::clicked, this, HandledCommand(tool, std::move(command)));
    bar->addWidget(tool);
  };
  button("btAddLabel", "|Texte", [this] { AddControl("TQRLabel"); });
  button("btAddExpr", "|Expression", [this] { AddControl("TQRExpr"); });
  button("btAddSysData", "|Donnée système", [this] { AddControl("TQRSysData"); });
  button("btAddShape", "|Forme", [this] { AddControl("TQRShape"); });
  button("btAddImage", "|&Image...", [this] { ChooseImage(); });
  button("btAddBand", "|Bande...", [this] { AddBand(); });
  button("btDelete", "|Supprimer", [this] { DeleteSelection(); });
  button("btProperties", "|Propriétés...", [this] { EditProperties(); });
  bar->addStretch();
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("sbDesign"));
  scroll->setBackgroundRole(QPalette::Dark);
  scroll->setWidget(surface_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(scroll, 1);
  TranslateWidgetTexts(*this);
}

// The previous selection is dropped because it pointed into the report being replaced; the surface
// is resized before repainting, since its size follows the new report's bands.
void TReportDesigner::Bind(TQuickRep* report, const std::vector<std::string>& fields) {
  report_ = report;
  fields_ = fields;
  band_ = nullptr;
  control_ = nullptr;
  surface_->UpdateSize();
  surface_->update();
}

void TReportDesigner::Select(TQRBand* band, TQRPrintable* control) {
  band_ = band;
  control_ = control;
  surface_->update();
}

// Stacks the bands in print order: page header, title, column header, each group header in report
// order, detail, group footers in reverse order of their groups, footers linked to no group,
// summary, then page footer. For groups G1 and G2 with footers F1 and F2, the middle reads G1, G2,
// detail, F2, F1, so the footers nest around the detail.
std::vector<TQRBand*> TReportDesigner::ShownBands() const {
  std::vector<TQRBand*> shown;
  if (!report_) return shown;
  std::vector<TQRBand*> bands = report_->Bands();
  auto add = [&](TQRBandType type) {
    for (TQRBand* band : bands)
      if (band->BandType == type) shown.push_back(band);
  };
  add(rbPageHeader);
  add(rbTitle);
  add(rbColumnHeader);
  std::vector<TQRBand*> footers;
  for (TQRBand* band : bands)
    if (auto* group = dynamic_cast<TQRGroup*>(band)) {
      shown.push_back(group);
      if (TQRBand* footer = FooterOf(*report_, *group)) footers.insert(footers.begin(), footer);
    }
  add(rbDetail);
  shown.insert(shown.end(), footers.begin(), footers.end());
  // footers of no group still show, so that they can be deleted
  for (TQRBand* band : bands)
    if (band->BandType == rbGroupFooter &&
        std::find(shown.begin(), shown.end(), band) == shown.end())
      shown.push_back(band);
  add(rbSummary);
  add(rbPageFooter);
  return shown;
}

// The order matters: the size is updated from the new band heights before the repaint, and Edited
// is emitted last, once the surface shows the edit.
void TReportDesigner::Changed() {
  surface_->UpdateSize();
  surface_->update();
  emit Edited();
}

// Without a report nothing is added. The new control goes into the selected band, or into the
// detail band that EnsureBand gives when no band is selected; an unknown class name adds nothing
// and answers null.
TQRPrintable* TReportDesigner::AddControl(const std::string& className) {
  if (!report_) return nullptr;
  TQRBand* band = band_ ? band_ : &report_->EnsureBand(rbDetail);
  std::unique_ptr<TQRPrintable> control;
  if (className == "TQRLabel") {
    auto label = std::make_unique<TQRLabel>();
    label->Caption = Translate("Texte");
    control = std::move(label);
  } else if (className == "TQRExpr") {
    auto expr = std::make_unique<TQRExpr>();
    // An expression starts as the first offered field, or stays empty when there are no fields.
    if (!fields_.empty()) expr->Expression = fields_.front();
    control = std::move(expr);
  } else if (className == "TQRSysData") {
    control = std::make_unique<TQRSysData>();
  } else if (className == "TQRShape") {
    control = std::make_unique<TQRShape>();
  } else {
    return nullptr;
  }
  control->Left = 10;
  // Top is min(2, band height minus control height), floored at 0, so the control starts 2 pixels
  // down when it fits: a 20-pixel band with a 17-pixel control gives 2, and with a 30-pixel
  // control it gives 0.
  control->Top = std::max(0, std::min(2, band->Height - control->Height));
  return Place(*band, std::move(control));
}

TQRPrintable* TReportDesigner::Place(TQRBand& band, std::unique_ptr<TQRPrintable> control) {
  // The raw pointer is taken before ownership moves into the band, so that the control can still
  // be selected and returned.
  TQRPrintable* added = control.get();
  band.AddChild(std::move(control));
  Select(&band, added);
  Changed();
  return added;
}

void TReportDesigner::ChooseImage() {
  if (!report_) return;
  const std::string path = ChooseImageFile(this);
  if (!path.empty()) AddImage(path);
}

TQRImage* TReportDesigner::AddImage(const std::string& fileName) {
  if (!report_) return nullptr;
  // A file that cannot be opened leaves the bytes empty and takes the same warning path as data
  // that QImage cannot decode.
  QFile file(ToQString(fileName));
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  QImage picture;
  if (bytes.isEmpty() || !picture.loadFromData(bytes)) {
    Messages().ShowWarning(
        TranslateFormat("Le fichier %s n'est pas une image reconnue.", fileName));
    return nullptr;
  }
  TQRBand* band = band_ ? band_ : &report_->EnsureBand(rbDetail);
  auto image = std::make_unique<TQRImage>();
  // The file's bytes are stored unchanged; the decoded picture only gives the control its width
  // and height.
  image->SetPictureBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  image->Left = 10;
  image->Top = 0;
  image->Width = picture.width();
  image->Height = picture.height();
  // The band grows to the picture's height but never shrinks.
  band->Height = std::max(band->Height, image->Height);
  TQRImage* added = image.get();
  // Place selects the image and calls Changed; `added` was kept because the unique pointer is
  // moved away here.
  Place(*band, std::move(image));
  return added;
}

void TReportDesigner::AddBand() {
  if (!report_) return;
  TReportBandDialog dialog(fields_, this);
  // Cancel adds nothing.
  if (dialog.exec() != QDialog::Accepted) return;
  AddBand(dialog.BandType(), dialog.Expression(), dialog.WithFooter());
}

TQRBand* TReportDesigner::AddBand(int bandType, const std::string& expression, bool withFooter) {
  if (!report_) return nullptr;
  auto type = static_cast<TQRBandType>(bandType);
  TQRBand* added = nullptr;
  // A group header is created together with its optional footer; the footer's name goes into the
  // group's FooterBand, which is the only link FooterOf follows.
  if (type == rbGroupHeader) {
    auto group = std::make_unique<TQRGroup>();
    group->SetName(FreeBandName(*report_, "GroupHeader"));
    group->Expression = expression;
    group->Height = 20;
    std::unique_ptr<TQRBand> footer;
    if (withFooter) {
      footer = std::make_unique<TQRBand>();
      footer->BandType = rbGroupFooter;
      footer->SetName(FreeBandName(*report_, "GroupFooter"));
      footer->Height = 20;
      group->FooterBand = footer->Name();
    }
    added = group.get();
    report_->AddChild(std::move(group));
    if (footer) report_->AddChild(std::move(footer));
  } else {
    // one band of each other type: an existing one is only selected
    if (TQRBand* existing = report_->FindBand(type)) {
      Select(existing);
      return existing;
    }
    added = &report_->EnsureBand(type);
    // The band from EnsureBand then gets a free name from its type's stem and a 20-pixel height.
    added->SetName(FreeBandName(*report_, KindOf(type).Name));
    added->Height = 20;
  }
  Select(added);
  Changed();
  return added;
}

// Needs a report and a selected band. A selected control is removed from its band, and the band
// stays selected.
void TReportDesigner::DeleteSelection() {
  if (!report_ || !band_) return;
  if (control_) {
    band_->RemoveChild(control_);
    Select(band_);
  } else {
    // A group's footer is looked up and removed before the group itself, while the group is still
    // at hand for FooterOf.
    if (auto* group = dynamic_cast<TQRGroup*>(band_))
      if (TQRBand* footer = FooterOf(*report_, *group)) report_->RemoveChild(footer);
    report_->RemoveChild(band_);
    // The selection is cleared so that it no longer points at the removed band.
    Select(nullptr);
  }
  Changed();
}

void TReportDesigner::EditProperties() {
  if (!report_ || !band_) return;
  TReportPropertiesDialog dialog(*band_, control_, fields_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // Changed runs only when Apply found a difference, so pressing OK with nothing altered emits no
  // Edited.
  if (dialog.Apply()) Changed();
}

// Positions are floored at 0 and sizes at 1: a Left of 0 stays 0 after a Left arrow, and a width
// of 1 stays 1 after Shift+Left. Without a selected control nothing happens.
void TReportDesigner::Nudge(int dx, int dy, bool resize) {
  if (!control_) return;
  if (resize) {
    control_->Width = std::max(1, control_->Width + dx);
    control_->Height = std::max(1, control_->Height + dy);
  } else {
    control_->Left = std::max(0, control_->Left + dx);
    control_->Top = std::max(0, control_->Top + dy);
  }
  Changed();
}

// ================================================================ TReportSurface

TReportSurface::TReportSurface(TReportDesigner& designer) : QWidget(nullptr), designer_(designer) {
  // The surface has no parent until the scroll area takes it; StrongFocus lets it receive the
  // arrow, Delete and Enter keys after a click.
  setObjectName(QStringLiteral("pbDesign"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  // At construction the designer has no report yet, so this sizes the surface to the empty page:
  // 601 by 16 pixels.
  UpdateSize();
}

// The width is the page's millimetres minus the margins, which the formula takes as tenths of a
// millimetre, converted to pixels and truncated. For example, 210 mm with margins of 100 and 100
// gives (210 - 20) x 3.78, which is 718 pixels. Without a report the width is 600.
int TReportSurface::PageWidth() const {
  TQuickRep* report = designer_.Report();
  if (!report) return 600;
  const TQRPage& page = report->Page;
  return static_cast<int>((page.WidthMillimetres() - (page.LeftMargin + page.RightMargin) / 10.0) *
                          kPixelsPerMillimetre);
}

// Walks ShownBands, adding a kGap strip above each band: with heights 20 and 30, the first band
// starts at y 16 and the second at 16 + 20 + 16 = 52. A band that is not shown gets an empty
// rectangle.
QRect TReportSurface::BandRect(const TQRBand* band) const {
  int y = 0;
  for (TQRBand* shown : designer_.ShownBands()) {
    y += kGap;
    if (shown == band) return {0, y, PageWidth(), band->Height};
    y += shown->Height;
  }
  return {};
}

// A control's Left and Top are relative to its band's rectangle; a parent that is not a band gives
// offsets from the origin.
QRect TReportSurface::ControlRect(const TQRPrintable* control) const {
  auto* band = dynamic_cast<const TQRBand*>(control->Parent());
  QRect area = band ? BandRect(band) : QRect();
  return {area.left() + control->Left, area.top() + control->Top, control->Width, control->Height};
}

QSize TReportSurface::sizeHint() const {
  int height = 0;
  for (TQRBand* band : designer_.ShownBands()) height += kGap + band->Height;
  // The height is a kGap strip plus the height of each band, with one more kGap below the last
  // band.
  return {PageWidth() + 1, height + kGap};
}

void TReportSurface::UpdateSize() { resize(sizeHint()); }

// Rebuilds the whole drawing from the model on every paint: each band's name strip, its white area
// and dashed outline, then its controls in child order. Later children therefore paint over
// earlier ones, which matches the hit test in mousePressEvent.
void TReportSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  for (TQRBand* band : designer_.ShownBands()) {
    QRect area = BandRect(band);
    // the strip above the band names it
    painter.setPen(palette().color(QPalette::WindowText));
    // The caption is the translated kind, the band's name and, for a group, " = " with its
    // expression, drawn in the kGap strip above the band.
    painter.drawText(QRect(4, area.top() - kGap, area.width(), kGap), Qt::AlignVCenter,
                     ToQString(Translate(KindOf(band->BandType).Caption)) + "  " +
                         ToQString(band->Name()) +
                         (dynamic_cast<TQRGroup*>(band)
                              ? " = " + ToQString(static_cast<TQRGroup*>(band)->Expression)
                              : QString()));
    painter.fillRect(area, Qt::white);
    // The outline is blue only when the band itself is selected, not one of its controls.
    QPen edge(band == designer_.SelectedBand() && !designer_.SelectedControl() ? Qt::blue
                                                                               : Qt::gray);
    edge.setStyle(Qt::DashLine);
    painter.setPen(edge);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    QFont font(ToQString(band->Font.Name));
    // The band's font sets its controls' text; the pixel size is the absolute Font.Height, at
    // least 1, so a negative height is read as its size.
    font.setPixelSize(std::max(1, std::abs(band->Font.Height)));
    font.setBold(band->Font.Style.Contains(fsBold));
    painter.setFont(font);
    for (int i = 0; i < band->ChildCount(); ++i) {
      auto* control = dynamic_cast<TQRPrintable*>(band->Child(i));
      // Children that are not printable controls are skipped.
      if (!control) continue;
      QRect box = ControlRect(control);
      painter.setPen(Qt::lightGray);
      painter.drawRect(box.adjusted(0, 0, -1, -1));
      painter.setPen(Qt::black);
      if (auto* image = dynamic_cast<TQRImage*>(control)) {
        std::vector<uint8_t> bytes = image->PictureBytes();
        QImage picture;
        // The stored bytes are decoded on every paint and stretched to the control's box; bytes
        // that cannot be decoded leave only the grey outline.
        if (picture.loadFromData(bytes.data(), static_cast<int>(bytes.size())))
          painter.drawImage(box, picture);
      } else if (auto* shape = dynamic_cast<TQRShape*>(control)) {
        if (shape->Shape == qrsHorLine)
          painter.drawLine(box.left(), box.center().y(), box.right(), box.center().y());
        else if (shape->Shape == qrsVertLine)
          painter.drawLine(box.center().x(), box.top(), box.center().x(), box.bottom());
        else if (shape->Shape == qrsCircle)
          painter.drawEllipse(box);
        else
          painter.drawRect(box);
      } else {
        // Any alignment other than right or centre is drawn left-aligned.
        int flags = Qt::AlignVCenter | (control->Alignment == taRightJustify ? Qt::AlignRight
                                        : control->Alignment == taCenter     ? Qt::AlignHCenter
                                                                             : Qt::AlignLeft);
        painter.drawText(box, flags, DesignText(*control));
      }
      if (control == designer_.SelectedControl()) {
        painter.setPen(QPen(Qt::blue, 1));
        // The selection frame sits one pixel outside the top left of the grey outline. The filled
        // kHandle square in the lower right corner is the area that mousePressEvent treats as the
        // resize grip.
        painter.drawRect(box.adjusted(-1, -1, 0, 0));
        painter.fillRect(
            QRect(box.right() - kHandle + 1, box.bottom() - kHandle + 1, kHandle, kHandle),
            Qt::blue);
      }
    }
  }
}

void TReportSurface::mousePressEvent(QMouseEvent* event) {
  setFocus();
  // Focus is taken for any button, but only the left button selects or starts a drag.
  if (event->button() != Qt::LeftButton) return;
  QPoint at = event->position().toPoint();
  // The drag state is reset so that a press on nothing leaves no drag from an earlier press.
  drag_ = dgNone;
  moved_ = false;
  pressed_ = at;
  // Bands are tested in shown order. Within a band, the topmost control wins, then the band's
  // lower edge, then the band together with its name strip.
  for (TQRBand* band : designer_.ShownBands()) {
    QRect area = BandRect(band);
    // the controls drawn last are on top
    for (int i = band->ChildCount(); i-- > 0;) {
      auto* control = dynamic_cast<TQRPrintable*>(band->Child(i));
      if (!control || !ControlRect(control).contains(at)) continue;
      QRect box = ControlRect(control);
      designer_.Select(band, control);
      // A press resizes when it falls in the last kHandle pixels of both width and height: for a
      // box whose right is 109 and kHandle 6, that is x from 104 to 109, the same square that
      // paintEvent fills.
      bool corner = at.x() > box.right() - kHandle && at.y() > box.bottom() - kHandle;
      drag_ = corner ? dgResize : dgMove;
      // start_ keeps the control's band-relative geometry, to which mouseMoveEvent adds the total
      // mouse offset.
      start_ = QRect(control->Left, control->Top, control->Width, control->Height);
      return;
    }
    // The lower edge grips from 2 pixels above the band's last row to 3 pixels below it, into the
    // next band's strip. Because bands are tested in order, the first pixels of that strip resize
    // this band rather than select the next one.
    if (at.y() >= area.bottom() - 2 && at.y() <= area.bottom() + 3 && at.x() <= area.right()) {
      designer_.Select(band);
      drag_ = dgBand;
      start_ = QRect(0, 0, area.width(), band->Height);
      return;
    }
    if (area.adjusted(0, -kGap, 0, 0).contains(at)) {
      designer_.Select(band);
      return;
    }
  }
  // A press that hits nothing clears the selection.
  designer_.Select(nullptr);
}

void TReportSurface::mouseMoveEvent(QMouseEvent* event) {
  // Needs a drag started by a press and a selected band.
  if (drag_ == dgNone || !designer_.SelectedBand()) return;
  QPoint delta = event->position().toPoint() - pressed_;
  // A zero offset before any movement is ignored, so a plain click does not count as an edit.
  if (delta.isNull() && !moved_) return;
  moved_ = true;
  TQRPrintable* control = designer_.SelectedControl();
  // The new geometry is the start geometry plus the offset from the press, not a sum of steps;
  // positions are floored at 0 and sizes at 1.
  if (drag_ == dgMove && control) {
    control->Left = std::max(0, start_.left() + delta.x());
    control->Top = std::max(0, start_.top() + delta.y());
  } else if (drag_ == dgResize && control) {
    control->Width = std::max(1, start_.width() + delta.x());
    control->Height = std::max(1, start_.height() + delta.y());
  } else if (drag_ == dgBand) {
    // A band's height changes the stacking, so the surface is resized at once; control moves only
    // repaint until the release calls Changed.
    designer_.SelectedBand()->Height = std::max(1, start_.height() + delta.y());
    UpdateSize();
  }
  update();
}

void TReportSurface::mouseReleaseEvent(QMouseEvent* event) {
  // The release point is applied first, in case no move event came at the end of the drag.
  mouseMoveEvent(event);
  bool changed = moved_;
  drag_ = dgNone;
  moved_ = false;
  // Edited is emitted once for the whole drag, and only when something moved.
  if (changed) designer_.Changed();
}

void TReportSurface::mouseDoubleClickEvent(QMouseEvent* event) {
  // The press selects what is under the pointer. The drag it may start is cancelled so that the
  // release after the dialog changes nothing, and then the properties of that selection open.
  mousePressEvent(event);
  drag_ = dgNone;
  designer_.EditProperties();
}

void TReportSurface::keyPressEvent(QKeyEvent* event) {
  // Shift turns the arrow keys from moving into resizing, one pixel at a time.
  bool resize = event->modifiers().testFlag(Qt::ShiftModifier);
  switch (event->key()) {
    case Qt::Key_Left:
      designer_.Nudge(-1, 0, resize);
      break;
    case Qt::Key_Right:
      designer_.Nudge(1, 0, resize);
      break;
    case Qt::Key_Up:
      designer_.Nudge(0, -1, resize);
      break;
    case Qt::Key_Down:
      designer_.Nudge(0, 1, resize);
      break;
    case Qt::Key_Delete:
      designer_.DeleteSelection();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      designer_.EditProperties();
      break;
    default:
      // Keys not handled here go to QWidget and are not accepted.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

// ================================================================ dialogs

TReportBandDialog::TReportBandDialog(const std::vector<std::string>& fields, QWidget* parent)
    : QDialog(parent),
      cbBandType_(new QComboBox(this)),
      cbExpression_(ExpressionCombo(this, fields, fields.empty() ? "" : fields.front())),
      cbFooter_(new QCheckBox(QStringLiteral("|Avec un pied de groupe"), this)) {
  setObjectName(QStringLiteral("fmReportBand"));
  setWindowTitle(QStringLiteral("|Ajouter une bande"));
  cbBandType_->setObjectName(QStringLiteral("cbBandType"));
  // Group footers are not offered, since they are only made with their group. Each item carries
  // its band type as an int, which BandType reads back.
  for (const TBandKind& kind : kBandKinds)
    if (kind.Type != rbGroupFooter)
      cbBandType_->addItem(ToQString(Translate(kind.Caption)), static_cast<int>(kind.Type));
  cbBandType_->setCurrentIndex(cbBandType_->findData(static_cast<int>(rbGroupHeader)));
  cbFooter_->setObjectName(QStringLiteral("cbFooter"));
  cbFooter_->setChecked(true);
  // The expression and footer apply only to a group header, so they are enabled only while it is
  // chosen; the call below sets the starting state.
  auto update = [this] {
    bool group = BandType() == rbGroupHeader;
    cbExpression_->setEnabled(group);
    cbFooter_->setEnabled(group);
  };
  connect(cbBandType_, &QComboBox::currentIndexChanged, this, update);
  update();
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("|&Type :"), cbBandType_);
  form->addRow(QStringLiteral("|&Expression :"), cbExpression_);
  form->addRow(QString(), cbFooter_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("bbButtons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  TranslateWidgetTexts(*this);
}

int TReportBandDialog::BandType() const { return cbBandType_->currentData().toInt(); }
std::string TReportBandDialog::Expression() const {
  return Trim(cbExpression_->currentText().toStdString());
}
bool TReportBandDialog::WithFooter() const { return cbFooter_->isChecked(); }

TReportPropertiesDialog::TReportPropertiesDialog(TQRBand& band, TQRPrintable* control,
                                                 const std::vector<std::string>& fields,
                                                 QWidget* parent)
    : QDialog(parent), band_(band), control_(control) {
  setObjectName(QStringLiteral("fmReportProperties"));
  setWindowTitle(QStringLiteral("|Propriétés"));
  auto* form = new QFormLayout;
  // Without a control, the band's height and, for a group, its expression are edited. Widgets that
  // are not created stay null, and Apply follows the same branches, so it reads only those made
  // here.
  if (!control) {
    seHeight_ = Spin(this, "seHeight", band.Height, 1);
    form->addRow(QStringLiteral("|&Hauteur :"), seHeight_);
    if (auto* group = dynamic_cast<TQRGroup*>(&band)) {
      cbExpression_ = ExpressionCombo(this, fields, group->Expression);
      form->addRow(QStringLiteral("|&Expression :"), cbExpression_);
    }
  } else {
    if (auto* label = dynamic_cast<TQRLabel*>(control)) {
      edCaption_ = new QLineEdit(ToQString(label->Caption), this);
      form->addRow(QStringLiteral("|&Texte :"), edCaption_);
    } else if (auto* expr = dynamic_cast<TQRExpr*>(control)) {
      cbExpression_ = ExpressionCombo(this, fields, expr->Expression);
      form->addRow(QStringLiteral("|&Expression :"), cbExpression_);
      edMask_ = new QLineEdit(ToQString(expr->Mask), this);
      edMask_->setObjectName(QStringLiteral("edMask"));
      form->addRow(QStringLiteral("|&Masque :"), edMask_);
      cbSummary_ = NamesCombo(this, "cbSummary",
                              {"(Aucun)", "Somme", "Nombre", "Moyenne", "Minimum", "Maximum"},
                              expr->Summary);
      form->addRow(QStringLiteral("|&Total :"), cbSummary_);
    } else if (auto* sysData = dynamic_cast<TQRSysData*>(control)) {
      edCaption_ = new QLineEdit(ToQString(sysData->Text), this);
      form->addRow(QStringLiteral("|&Texte :"), edCaption_);
      cbData_ = NamesCombo(this, "cbData",
                           {"Numéro de page", "Nombre de pages", "Date", "Heure", "Date Heure",
                            "Titre du rapport", "Numéro de ligne"},
                           sysData->Data);
      form->addRow(QStringLiteral("|&Donnée :"), cbData_);
    } else if (auto* shape = dynamic_cast<TQRShape*>(control)) {
      cbShape_ =
          NamesCombo(this, "cbShape",
                     {"Rectangle", "Ligne horizontale", "Ligne verticale", "Cercle"}, shape->Shape);
      form->addRow(QStringLiteral("|&Forme :"), cbShape_);
    }
    if (edCaption_) edCaption_->setObjectName(QStringLiteral("edCaption"));
    // Every control, images included, gets alignment and geometry; the spin minimums keep Left and
    // Top at 0 or more and Width and Height at 1 or more.
    cbAlignment_ =
        NamesCombo(this, "cbAlignment", {"Gauche", "Droite", "Centre"}, control->Alignment);
    form->addRow(QStringLiteral("|&Alignement :"), cbAlignment_);
    seLeft_ = Spin(this, "seLeft", control->Left, 0);
    seTop_ = Spin(this, "seTop", control->Top, 0);
    seWidth_ = Spin(this, "seWidth", control->Width, 1);
    seHeight_ = Spin(this, "seHeight", control->Height, 1);
    form->addRow(QStringLiteral("|&Gauche :"), seLeft_);
    form->addRow(QStringLiteral("|&Haut :"), seTop_);
    form->addRow(QStringLiteral("|&Largeur :"), seWidth_);
    form->addRow(QStringLiteral("|&Hauteur :"), seHeight_);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("bbButtons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  TranslateWidgetTexts(*this);
}

bool TReportPropertiesDialog::Apply() {
  bool changed = false;
  // Writes a value only when it differs from the target and then records that something changed;
  // `value` is converted to the target's type on assignment.
  auto set = [&changed](auto& target, auto value) {
    if (target == value) return;
    target = value;
    changed = true;
  };
  // A band without a control: only its height and a group's expression are written.
  if (!control_) {
    set(band_.Height, seHeight_->value());
    if (auto* group = dynamic_cast<TQRGroup*>(&band_))
      set(group->Expression, Trim(cbExpression_->currentText().toStdString()));
    return changed;
  }
  // The same dynamic_cast chain as in the constructor picks the kind. Combo indices are cast back
  // to the enums, relying on NamesCombo's captions following their order, and only expressions are
  // trimmed.
  if (auto* label = dynamic_cast<TQRLabel*>(control_)) {
    set(label->Caption, edCaption_->text().toStdString());
  } else if (auto* expr = dynamic_cast<TQRExpr*>(control_)) {
    set(expr->Expression, Trim(cbExpression_->currentText().toStdString()));
    set(expr->Mask, edMask_->text().toStdString());
    set(expr->Summary, static_cast<TQRSummaryKind>(cbSummary_->currentIndex()));
  } else if (auto* sysData = dynamic_cast<TQRSysData*>(control_)) {
    set(sysData->Text, edCaption_->text().toStdString());
    set(sysData->Data, static_cast<TQRSysDataKind>(cbData_->currentIndex()));
  } else if (auto* shape = dynamic_cast<TQRShape*>(control_)) {
    set(shape->Shape, static_cast<TQRShapeKind>(cbShape_->currentIndex()));
  }
  set(control_->Alignment, static_cast<TQRAlignment>(cbAlignment_->currentIndex()));
  set(control_->Left, seLeft_->value());
  set(control_->Top, seTop_->value());
  set(control_->Width, seWidth_->value());
  set(control_->Height, seHeight_->value());
  return changed;
}

}  // namespace sorbelin
