/*
 * Implements both the design surface on which an author draws a parameter prompt and the same form
 * at run time. TDialogBuilder is a scroll area that owns its own list of TMxParamControl copies
 * and watches it: each control added gets one TVParamControl, and each control removed loses its
 * TVParamControl. Each TVParamControl is a frame on the inner TSurface that builds the real Qt
 * widget, plus a caption label for kinds without their own caption, as siblings on the surface,
 * one grid step inside the frame. In design mode the frames and the surface take the mouse for
 * selecting, moving, resizing, dropping and sizing the dialog area. Outside design mode the frames
 * are hidden, the widgets are enabled, and CollectAnswers reads them into each control's Answers.
 */
#include "designer/PromptDesignSurface.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <algorithm>

#include "controls/WindowTexts.h"
#include "datamodel/MxParamKinds.h"
#include "designer/dialogs/ParamProperties.h"
#include "framework/MxEntryMasks.h"
#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Values read for a list at run time; the properties dialog's preview reads fewer.
constexpr int kPromptValueCount = 2500;

// A negative Height is used as the pixel height as it stands; a positive one is scaled by four
// fifths, so Height 10 gives 8 pixels and Height -13 gives 13. A Height of 0 keeps whatever size
// ToQFont chose.
QFont ControlFont(const TMxFont& font) {
  QFont result = ToQFont(font);
  // Positions and sizes are stored in pixels: the text keeps the pixel height it was
  // laid out with, whatever the screen's resolution.
  const int pixels = font.Height < 0 ? -font.Height : font.Height * 4 / 5;
  if (pixels > 0) result.setPixelSize(pixels);
  return result;
}

// A colour given as blue-green-red bytes; negative values are the system's colours,
// which the platform's palette already gives.
void ApplyFontColour(QWidget& widget, const TMxFont& font) {
  // A negative colour returns before the palette is touched, so the widget keeps the colours it
  // inherits.
  if (font.Color < 0) return;
  const auto colour = static_cast<unsigned>(font.Color);
  QPalette palette = widget.palette();
  // The lowest byte becomes the red channel, the next byte green and the third byte blue; any
  // higher bits are dropped.
  const QColor qcolour(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                       static_cast<int>((colour >> 16) & 0xFF));
  palette.setColor(QPalette::WindowText, qcolour);
  palette.setColor(QPalette::Text, qcolour);
  widget.setPalette(palette);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

QStringList Lines(const TStrings& values) {
  QStringList lines;
  for (int i = 0; i < values.Count(); ++i) lines << Text(values[i]);
  return lines;
}

}  // namespace

// ================================================================ the surface

class TDialogBuilder::TSurface : public QWidget {
 public:
  // Mouse tracking lets the cursor change over the dialog's edges before any button is pressed.
  explicit TSurface(TDialogBuilder& builder) : builder_(builder) {
    setObjectName("pnSurface");
    setAcceptDrops(true);
    setMouseTracking(true);
  }

 protected:
  // The dialog's own area is drawn on the surface, with the grid in it: the surface may
  // be larger (the editor's window, controls beyond it) without changing the dialog.
  void paintEvent(QPaintEvent* /*event*/) override {
    // Nothing is drawn outside design mode, so at run time the surface shows only the controls.
    if (!builder_.Designing()) return;
    QPainter painter(this);
    const QSize design = builder_.DesignSize();
    if (builder_.ShowFrames()) {
      painter.setPen(QColor(128, 128, 128));
      QList<QPoint> dots;
      // Grid dots are one grid step apart and lie only inside the design area; each row starts at
      // x = kDesignGrid, so no dot is drawn on the left border.
      for (int y = 0; y < design.height(); y += kDesignGrid)
        for (int x = kDesignGrid; x < design.width(); x += kDesignGrid) dots << QPoint(x, y);
      painter.drawPoints(dots.constData(), static_cast<int>(dots.size()));
    }
    painter.setPen(palette().color(QPalette::Mid));
    // These lines mark the dialog's right and bottom edges, and the filled square that follows
    // sits in the bottom-right corner as the sizing grip.
    painter.drawLine(design.width(), 0, design.width(), design.height());
    painter.drawLine(0, design.height(), design.width(), design.height());
    painter.fillRect(QRect(design.width() - kDesignGrid + 1, design.height() - kDesignGrid + 1,
                           kDesignGrid, kDesignGrid),
                     palette().color(QPalette::Mid));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (!builder_.Designing() || event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    // A press on the dialog's right or bottom edge starts a resize and is not reported as a click;
    // any other left press is emitted as SurfaceClicked with both coordinates snapped to the grid.
    sizing_ = EdgesAt(point);
    if (sizing_ != fbNone) return;
    emit builder_.SurfaceClicked(SnapToDesignGrid(point.x()), SnapToDesignGrid(point.y()));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!builder_.Designing()) return;
    const QPoint point = event->position().toPoint();
    // When no sizing drag is active, a move only updates the cursor for whichever edges lie under
    // the mouse.
    if (sizing_ == fbNone || !(event->buttons() & Qt::LeftButton)) {
      const int edges = EdgesAt(point);
      setCursor(edges == (fbRight | fbBottom) ? Qt::SizeFDiagCursor
                : edges == fbRight            ? Qt::SizeHorCursor
                : edges == fbBottom           ? Qt::SizeVerCursor
                                              : Qt::ArrowCursor);
      return;
    }
    // the dialog's size follows the hand on the grid, never below a square of six
    constexpr int kSmallest = 6 * kDesignGrid;
    QSize design = builder_.DesignSize();
    // Only the edges grabbed at the press change. Dragging the right edge in to 3 grid steps still
    // leaves the width at 6 grid steps.
    if (sizing_ & fbRight) design.setWidth(std::max(kSmallest, SnapToDesignGrid(point.x())));
    if (sizing_ & fbBottom) design.setHeight(std::max(kSmallest, SnapToDesignGrid(point.y())));
    builder_.SetDesignSize(design);
  }
  // Any release ends a resize, whichever button it is.
  void mouseReleaseEvent(QMouseEvent* /*event*/) override { sizing_ = fbNone; }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (Accepts(event->mimeData())) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (Accepts(event->mimeData())) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    if (!Accepts(event->mimeData())) return;
    event->acceptProposedAction();
    const QPoint point = event->position().toPoint();
    emit builder_.ParamDropped(SnapToDesignGrid(point.x()), SnapToDesignGrid(point.y()));
  }

 private:
  // Enter, move and drop all use this one test, so a drag is shown as accepted exactly when a drop
  // would act. The test passes only while designing, only for the parameter MIME type, and only
  // when CanDropParam, if it is set, agrees.
  bool Accepts(const QMimeData* mime) const {
    return builder_.Designing() && mime && mime->hasFormat(kParamMimeType) &&
           (!builder_.CanDropParam || builder_.CanDropParam());
  }
  // The dialog area's right and bottom edges the point is on (within a square of the grid).
  int EdgesAt(const QPoint& point) const {
    const QSize design = builder_.DesignSize();
    // A point is on the right edge when it lies less than one grid step from it horizontally and
    // no more than one step below the bottom. Being on both edges at once means the corner, which
    // sizes width and height together.
    const bool besideRight = std::abs(point.x() - design.width()) < kDesignGrid;
    const bool besideBottom = std::abs(point.y() - design.height()) < kDesignGrid;
    int edges = fbNone;
    if (besideRight && point.y() <= design.height() + kDesignGrid) edges |= fbRight;
    if (besideBottom && point.x() <= design.width() + kDesignGrid) edges |= fbBottom;
    return edges;
  }
  TDialogBuilder& builder_;
  int sizing_ = fbNone;
};

// ================================================================ one control

TVParamControl::TVParamControl(TDialogBuilder& builder, TMxParamControl& control, bool justPlaced)
    : QWidget(builder.Surface()), builder_(builder), control_(&control), justPlaced_(justPlaced) {
  // The frame takes the builder's surface as its parent, so it sits on the same surface as the
  // widgets it builds.
  setObjectName("shParamControl");
  // an update of several properties builds the widgets once, at its end
  connect(&watch_, &TItemBridge::Changed, this, [this] {
    // Notifications that arrive while the control is inside an update are skipped here, so a
    // change to several properties does not rebuild the widgets for each one.
    if (!control_->IsUpdating()) Rebuild();
  });
  watch_.Watch(control_);
  // The first build already places the widgets. With justPlaced the frame comes from the builder's
  // placeAt_ point and the widget's natural size rather than from the control's stored values.
  Rebuild();
}

TVParamControl::~TVParamControl() {
  watch_.Release();
  // real_ and caption_ are parented to the surface rather than to this frame, so the frame deletes
  // them itself.
  delete real_;
  delete caption_;
}

// The frame's rectangle in surface coordinates, because the surface is its parent.
TDesignRect TVParamControl::Frame() const {
  return {geometry().x(), geometry().y(), geometry().width(), geometry().height()};
}

void TVParamControl::Rebuild() {
  // While a build is running, building_ turns away nested calls, for example one coming from a
  // notification raised by the control during the build.
  if (building_) return;
  building_ = true;
  // The old widgets are always replaced, because a change of kind can change the widget's class.
  delete real_;
  real_ = nullptr;
  delete caption_;
  caption_ = nullptr;
  const TDlgControlKind kind = control_->Kind();
  // ckNone leaves no widget: real_ stays null, so the code below that uses it is never reached,
  // and PlaceBounds does nothing for this control.
  if (kind == ckNone) {
    hide();
    building_ = false;
    return;
  }
  QWidget* surface = builder_.Surface();
  const QFont font = ControlFont(control_->Font());
  const bool designing = builder_.Designing();
  // Kinds that carry their own text, such as check boxes, get no separate caption label.
  if (!KindHasOwnCaption(kind)) {
    caption_ = new QLabel(Text(control_->Caption()), surface);
    caption_->setObjectName("laCaption");
    caption_->setFont(font);
    ApplyFontColour(*caption_, control_->Font());
  }
  const TStringList& values = control_->Values();
  const QString first = values.Count() > 0 ? Text(values[0]) : QString();
  QSize natural;
  switch (kind) {
    case ckLabel: {
      const std::string& text = control_->Caption();
      auto* label =
          new QLabel(text.empty() && justPlaced_ ? QString("Label") : Text(text), surface);
      label->setFont(font);
      label->setWordWrap(true);
      ApplyFontColour(*label, control_->Font());
      natural = label->sizeHint();
      real_ = label;
      break;
    }
    case ckEdit: {
      auto* edit = new QLineEdit(first, surface);
      edit->setFont(font);
      // a date is typed in one form, whatever the locale: the entry shows it
      if (IsDateLetter(control_->AnswerType))
        edit->setPlaceholderText(ToQString(TypedDateForm(DateEntryPattern())));
      real_ = edit;
      break;
    }
    case ckListBox: {
      auto* list = new QListWidget(surface);
      list->setFont(font);
      // Extended selection allows several lines; CollectAnswers later returns every selected line.
      list->setSelectionMode(control_->AllowMultiSelect() ? QAbstractItemView::ExtendedSelection
                                                          : QAbstractItemView::SingleSelection);
      list->addItems(Lines(values));
      natural = list->sizeHint();
      // A newly placed list starts five text lines high plus its frame, instead of the list's own
      // size hint.
      if (justPlaced_) natural.setHeight(5 * list->fontMetrics().height() + 2 * list->frameWidth());
      real_ = list;
      break;
    }
    case ckCombo: {
      auto* combo = new QComboBox(surface);
      // The combo is editable, so the user can type a value that is not among the loaded values;
      // it starts showing the first value.
      combo->setEditable(true);
      combo->addItems(Lines(values));
      combo->setEditText(first);
      real_ = combo;
      break;
    }
    case ckCheck:
    case ckRadio: {
      QAbstractButton* button = kind == ckCheck
                                    ? static_cast<QAbstractButton*>(new QCheckBox(surface))
                                    : new QRadioButton(surface);
      button->setText(Text(control_->Caption()));
      button->setFont(font);
      real_ = button;
      break;
    }
    case ckBevel: {
      auto* bevel = new QFrame(surface);
      bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
      real_ = bevel;
      break;
    }
    case ckImage: {
      auto* image = new QLabel(surface);
      image->setScaledContents(true);
      const TMxPicture& picture = control_->Picture();
      QPixmap pixmap;
      // An empty picture, or bytes the pixmap cannot read, leave the label blank without any
      // error.
      if (!picture.Empty() && pixmap.loadFromData(picture.ImageBytes.data(),
                                                  static_cast<unsigned>(picture.ImageBytes.size())))
        image->setPixmap(pixmap);
      real_ = image;
      break;
    }
    case ckNone:
      break;
  }
  // Each widget is named after the control's Index, so widgets can be told apart by name.
  real_->setObjectName(QString("ctl%1").arg(control_->Index()));
  // Kinds whose natural size was not set above take the widget's own size hint.
  if (natural.isEmpty()) natural = real_->sizeHint();
  if (caption_) caption_->setBuddy(real_);
  // Frames, pictures and texts lie under the controls one types in, as they would on any
  // dialog, so that a frame drawn around controls never takes their clicks.
  if (kind == ckBevel || kind == ckImage || kind == ckLabel) {
    real_->lower();
    // At run time only a bevel lets clicks pass through it; labels and images are only lowered
    // beneath the other widgets.
    real_->setAttribute(Qt::WA_TransparentForMouseEvents, kind == ckBevel);
  }
  // In design mode the frame above takes the mouse.
  real_->setEnabled(!designing);
  if (designing) real_->setAttribute(Qt::WA_TransparentForMouseEvents, true);

  TDesignRect frame{control_->DesignX(), control_->DesignY(), control_->DesignW(),
                    control_->DesignH()};
  // A new control starts at the snapped placement point. Its frame is the natural size plus one
  // grid step on every side, so a hint of 100 by 20 gives a frame of 100+2G by 20+2G, where G is
  // kDesignGrid.
  if (justPlaced_) {
    frame = {builder_.placeAt_.x(), builder_.placeAt_.y(), natural.width() + 2 * kDesignGrid,
             natural.height() + 2 * kDesignGrid};
  }
  // building_ is cleared before PlaceBounds so that, in design mode, the frame is written back
  // into the control's design values.
  building_ = false;
  PlaceBounds(frame);
  real_->show();
  if (caption_) caption_->show();
  // The frame is shown only while designing; raising it puts it above its own widget, so the frame
  // takes the mouse.
  setVisible(designing);
  setMouseTracking(designing);
  if (designing) raise();
}

void TVParamControl::PlaceBounds(const TDesignRect& bounds) {
  if (!real_) return;
  TDesignRect frame = bounds;
  // Negative positions are clamped to 0. A width or height of 0 keeps the frame's current size.
  // The widget sits one grid step inside the frame on each side, its size never below 0, and the
  // caption is placed against that inner rectangle according to CaptionAlign.
  frame.Left = std::max(frame.Left, 0);
  frame.Top = std::max(frame.Top, 0);
  if (frame.Width == 0) frame.Width = width();
  if (frame.Height == 0) frame.Height = height();
  const TDesignRect inner{frame.Left + kDesignGrid, frame.Top + kDesignGrid,
                          frame.Width - 2 * kDesignGrid, frame.Height - 2 * kDesignGrid};
  real_->setGeometry(inner.Left, inner.Top, std::max(inner.Width, 0), std::max(inner.Height, 0));
  if (caption_) {
    const QSize size = caption_->sizeHint();
    const TDesignRect at =
        CaptionBounds(control_->CaptionAlign(), inner, {0, 0, size.width(), size.height()});
    caption_->setGeometry(at.Left, at.Top, at.Width, at.Height);
  }
  setGeometry(frame.Left, frame.Top, frame.Width, frame.Height);
  // Positions are written back into the control only while designing, and only when the call does
  // not come from Rebuild. This keeps the stored design values equal to what is shown.
  if (builder_.Designing() && !building_) {
    // our own placement: the control's notification must not build the widgets again
    building_ = true;
    control_->BeginUpdate();
    control_->SetDesignX(frame.Left);
    control_->SetDesignY(frame.Top);
    control_->SetDesignW(frame.Width);
    control_->SetDesignH(frame.Height);
    control_->EndUpdate();
    building_ = false;
  }
  // The surface is refitted after every placement, so a control moved beyond the design area stays
  // reachable by scrolling.
  builder_.FitSurface();
}

void TVParamControl::GrowToCaption() {
  const TDlgControlKind kind = control_->Kind();
  // Only labels, check boxes and radio buttons grow, and they only ever grow: each side becomes at
  // least the widget's size hint plus one grid step on each side, and never less than it is now.
  if (!real_ || (kind != ckLabel && kind != ckCheck && kind != ckRadio)) return;
  const QSize natural = real_->sizeHint();
  TDesignRect frame = Frame();
  frame.Width = std::max(frame.Width, natural.width() + 2 * kDesignGrid);
  frame.Height = std::max(frame.Height, natural.height() + 2 * kDesignGrid);
  PlaceBounds(frame);
}

void TVParamControl::CollectAnswers() {
  TStringList& answers = control_->Answers;
  // Answers are rebuilt from scratch on each call. An entry or combo gives its text even when
  // empty, and a list gives its selected lines. A check box gives Values[1] when checked and
  // Values[0] when not, or nothing if that value is missing. A radio button gives all Values when
  // checked and nothing otherwise. Labels, bevels and images give nothing.
  answers.Clear();
  const TStringList& values = control_->Values();
  if (auto* edit = qobject_cast<QLineEdit*>(real_)) {
    answers.Add(edit->text().toStdString());
  } else if (auto* list = qobject_cast<QListWidget*>(real_)) {
    int selected = 0;
    for (int row = 0; row < list->count(); ++row) {
      if (!list->item(row)->isSelected()) continue;
      answers.Add(list->item(row)->text().toStdString());
      ++selected;
    }
    // every line chosen means no restriction at all
    if (selected > 0 && selected == list->count()) answers.Clear();
  } else if (auto* combo = qobject_cast<QComboBox*>(real_)) {
    answers.Add(combo->currentText().toStdString());
  } else if (auto* check = qobject_cast<QCheckBox*>(real_)) {
    const int index = check->isChecked() ? 1 : 0;
    if (values.Count() > index) answers.Add(values[index]);
  } else if (auto* radio = qobject_cast<QRadioButton*>(real_)) {
    if (radio->isChecked())
      for (int i = 0; i < values.Count(); ++i) answers.Add(values[i]);
  }
}

void TVParamControl::SetSelected(bool selected) {
  selected_ = selected;
  // Raising a selected frame keeps its handles drawn above any overlapping frame.
  if (selected) raise();
  update();
}

int TVParamControl::BordersAt(const QPoint& point) const {
  const int w = width(), h = height();
  // The grab zones are one grid step deep along each edge. A side counts only at a corner or near
  // the middle of that side, which matches the eight handles drawn in paintEvent. A point in the
  // left strip at half height gives fbLeft alone; one in the top-left square gives fbLeft | fbTop.
  const bool left = point.x() < kDesignGrid, right = point.x() >= w - kDesignGrid;
  const bool top = point.y() < kDesignGrid, bottom = point.y() >= h - kDesignGrid;
  // Near the middle means within half a grid step plus one pixel of the centre line.
  const bool middleX = std::abs(point.x() - w / 2) < kDesignGrid / 2 + 1;
  const bool middleY = std::abs(point.y() - h / 2) < kDesignGrid / 2 + 1;
  int borders = fbNone;
  if ((left || right) && (top || bottom || middleY)) borders |= left ? fbLeft : fbRight;
  if ((top || bottom) && (left || right || middleX)) borders |= top ? fbTop : fbBottom;
  return borders;
}

QPoint TVParamControl::SnappedOnSurface(const QPoint& point) const {
  // The point is mapped into surface coordinates and snapped there, so drag deltas are always
  // whole grid steps, the same for every selected frame.
  const QPoint onSurface = mapToParent(point);
  return {SnapToDesignGrid(onSurface.x()), SnapToDesignGrid(onSurface.y())};
}

void TVParamControl::paintEvent(QPaintEvent* /*event*/) {
  if (!builder_.Designing()) return;
  QPainter painter(this);
  if (builder_.ShowFrames()) {
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    // A dotted outline, 3 pixels inside the frame, shows where each control stands while frames
    // are shown.
    painter.drawRect(QRect(3, 3, width() - 7, height() - 7));
  }
  if (!selected_) return;
  const bool alone = builder_.SelectedVisuals().size() == 1;
  const QColor colour = alone ? palette().color(QPalette::WindowText) : QColor(128, 128, 128);
  const int w = width() - kDesignGrid, h = height() - kDesignGrid;
  // Eight handles sit at the corners and the middles of the sides. w and h are one grid step
  // short, so the squares at the right and bottom stay inside the frame.
  for (const QPoint& at : {QPoint(0, 0), QPoint(w / 2, 0), QPoint(w, 0), QPoint(0, h / 2),
                           QPoint(w, h / 2), QPoint(0, h), QPoint(w / 2, h), QPoint(w, h)})
    painter.fillRect(QRect(at, QSize(kDesignGrid, kDesignGrid)), colour);
}

void TVParamControl::mousePressEvent(QMouseEvent* event) {
  if (!builder_.Designing()) return;
  const QPoint point = event->position().toPoint();
  // previous_ is set on every press, so the first move measures from the press point. Borders are
  // grabbed only on a frame already selected, so pressing the edge of an unselected control moves
  // it rather than resizing it.
  previous_ = SnappedOnSurface(point);
  grabbed_ = selected_ ? BordersAt(point) : fbNone;
  if (event->button() == Qt::RightButton) {
    // A right click on an unselected control selects it alone first, so the popup acts on it; on a
    // selected control the group selection is kept.
    if (!selected_) builder_.SelectOnly(this);
    builder_.ShowPopup(*this, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Shift adds the control to the selection or takes it out; no drag starts.
  if (event->modifiers() & Qt::ShiftModifier) {
    builder_.ToggleSelected(this);
    return;
  }
  dragging_ = true;
  // A press on an already selected frame keeps the whole group selected, so all of them move
  // together.
  if (!selected_) builder_.SelectOnly(this);
}

void TVParamControl::mouseMoveEvent(QMouseEvent* event) {
  if (!builder_.Designing()) return;
  const QPoint point = event->position().toPoint();
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    const int borders = selected_ ? BordersAt(point) : fbNone;
    const bool across = (borders & (fbLeft | fbRight)) && (borders & (fbTop | fbBottom));
    // Top-left and bottom-right corners use the falling diagonal cursor; the other two corners use
    // the rising one.
    const bool falling = borders == (fbLeft | fbTop) || borders == (fbRight | fbBottom);
    setCursor(across ? (falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor)
              : (borders & (fbLeft | fbRight)) ? Qt::SizeHorCursor
              : borders != fbNone              ? Qt::SizeVerCursor
                                               : Qt::ArrowCursor);
    return;
  }
  const QPoint snapped = SnappedOnSurface(point);
  // Every selected frame is moved or resized by the same snapped delta through DragFrame, using
  // the borders grabbed at the press. previous_ advances only after a step that was not zero, so
  // moves smaller than a grid step change nothing.
  const QPoint delta = snapped - previous_;
  if (delta.isNull()) return;
  for (TVParamControl* visual : builder_.SelectedVisuals())
    visual->PlaceBounds(DragFrame(visual->Frame(), grabbed_, delta.x(), delta.y()));
  previous_ = snapped;
}

void TVParamControl::mouseReleaseEvent(QMouseEvent* /*event*/) {
  dragging_ = false;
  grabbed_ = fbNone;
}

void TVParamControl::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
  if (!builder_.Designing()) return;
  dragging_ = false;
  builder_.SelectOnly(this);
  // A double click selects this control alone and opens its properties dialog, if one is set.
  builder_.EditSelected();
}

// ================================================================ the builder

TDialogBuilder::TDialogBuilder(QWidget* parent)
    : QScrollArea(parent), controls_(std::make_unique<TMxParamControlList>(nullptr)) {
  setObjectName("dbDialog");
  // The builder watches its own list of controls: a control added to or removed from that list
  // creates or deletes its visual through Added and Removed.
  surface_ = new TSurface(*this);
  setWidget(surface_);
  surface_->resize(designWidth_, designHeight_);
  connect(&controlsWatch_, &TItemBridge::Added, this, [this](TMxItem* item) { Added(item); });
  connect(&controlsWatch_, &TItemBridge::Removed, this, [this](TMxItem* item) { Removed(item); });
  controlsWatch_.Watch(controls_.get());
}

TDialogBuilder::~TDialogBuilder() {
  controlsWatch_.Release();
  for (TVParamControl* visual : visuals_) delete visual;
  visuals_.clear();
}

void TDialogBuilder::SetDesigning(bool designing) {
  designing_ = designing;
  SelectOnly(nullptr);
  // Every visual is rebuilt, because enabling, mouse transparency and frame visibility are decided
  // in Rebuild.
  for (TVParamControl* visual : visuals_) visual->Rebuild();
  surface_->update();
}

void TDialogBuilder::SetShowFrames(bool show) {
  showFrames_ = show;
  surface_->update();
  // The frames repaint too, because their dotted outlines depend on ShowFrames.
  for (TVParamControl* visual : visuals_) visual->update();
}

void TDialogBuilder::SetControls(const TMxParamControlList& controls) {
  // The old copies are cleared before the new ones are copied in, and the stored dialog size
  // becomes the design size.
  Clear();
  controls_->Assign(&controls);
  designWidth_ = controls.DesignW;
  designHeight_ = controls.DesignH;
  FitSurface();
  // Only at a real run, with neither designing nor testing and with a model present, do controls
  // whose kind takes vtAll values and that name a table (TableId not -1) read up to
  // kPromptValueCount values.
  if (!designing_ && !Testing && model_) {
    for (TMxParamControl* control : *controls_)
      if (KindValueType(control->Kind()) == vtAll && control->TableId() != -1)
        control->FillValues(*model_, kPromptValueCount);
  }
  // Added selects each new visual in turn, so the selection is cleared once all of them are in.
  SelectOnly(nullptr);
}

void TDialogBuilder::Clear() {
  controls_->Clear();
  SelectOnly(nullptr);
}

TVParamControl* TDialogBuilder::PlaceControl(int x, int y, TDlgControlKind kind,
                                             const std::string& paramName) {
  // placeAt_ and placing_ must be set before Add, because Added and the first Rebuild read them
  // while the new control is created.
  placeAt_ = QPoint(SnapToDesignGrid(x), SnapToDesignGrid(y));
  placing_ = true;
  TMxParamControl* control = controls_->Add();
  TVParamControl* visual = VisualOf(control);
  control->SetKind(kind);
  control->SetParamName(paramName);
  placing_ = false;
  if (visual) {
    // built once more at its natural size, now a control like any other
    visual->Rebuild();
    visual->justPlaced_ = false;
  }
  return visual;
}

void TDialogBuilder::Added(TMxItem* item) {
  auto* control = static_cast<TMxParamControl*>(item);
  // The new visual is built with the placing_ flag and then selected alone, so a control placed
  // from the tool bar is selected straight away.
  auto* visual = new TVParamControl(*this, *control, placing_);
  visuals_.push_back(visual);
  SelectOnly(visual);
}

void TDialogBuilder::Removed(TMxItem* item) {
  auto found = std::find_if(visuals_.begin(), visuals_.end(),
                            [item](TVParamControl* visual) { return &visual->Control() == item; });
  if (found == visuals_.end()) return;
  TVParamControl* visual = *found;
  visuals_.erase(found);
  // firstSelected_ is cleared before the delete, so it never refers to a destroyed visual.
  if (visual == firstSelected_) firstSelected_ = nullptr;
  delete visual;
  SelectionChanged();
}

TVParamControl* TDialogBuilder::VisualOf(const TMxParamControl* control) const {
  for (TVParamControl* visual : visuals_)
    if (&visual->Control() == control) return visual;
  return nullptr;
}

// Passing nullptr clears the whole selection.
void TDialogBuilder::SelectOnly(TVParamControl* visual) {
  for (TVParamControl* other : visuals_)
    if (other != visual && other->Selected()) other->SetSelected(false);
  if (visual && !visual->Selected()) visual->SetSelected(true);
  firstSelected_ = visual;
  SelectionChanged();
}

void TDialogBuilder::ToggleSelected(TVParamControl* visual) {
  visual->SetSelected(!visual->Selected());
  // firstSelected_ names the control whose properties EditSelected opens; a control that is
  // toggled on takes that role only if nothing held it.
  if (visual->Selected() && !firstSelected_) firstSelected_ = visual;
  SelectionChanged();
}

std::vector<TVParamControl*> TDialogBuilder::SelectedVisuals() const {
  std::vector<TVParamControl*> selected;
  for (TVParamControl* visual : visuals_)
    if (visual->Selected()) selected.push_back(visual);
  return selected;
}

void TDialogBuilder::SelectionChanged() {
  // A first-selected control that is still selected is kept; otherwise the first selected visual
  // in list order takes its place.
  if (firstSelected_ && !firstSelected_->Selected()) firstSelected_ = nullptr;
  if (!firstSelected_) {
    const std::vector<TVParamControl*> selected = SelectedVisuals();
    if (!selected.empty()) firstSelected_ = selected.front();
  }
  // the handles are black for one control alone, grey for a group
  for (TVParamControl* visual : visuals_) visual->update();
}

void TDialogBuilder::DeleteSelected() {
  // SelectedVisuals returns a copy, and the controls are gathered before any is freed, so no
  // visual is read after its control has been freed.
  std::vector<TMxParamControl*> doomed;
  for (TVParamControl* visual : SelectedVisuals()) doomed.push_back(&visual->Control());
  for (TMxParamControl* control : doomed) control->Free();
}

bool TDialogBuilder::EditSelected() {
  const auto& edit = dialogs_.EditControlProperties;
  // Returns false when nothing is selected, when no properties dialog has been set, or when there
  // is no parameter list.
  if (!firstSelected_ || !edit || !params_) return false;
  return edit(*window(), firstSelected_->Control(), *params_, model_);
}

bool TDialogBuilder::CheckDesign() {
  // Without a parameter list, each control is checked against an empty one.
  TMxParamList none(nullptr);
  bool said = false;
  std::vector<TMxParamControl*> controls;
  // The controls are taken as a snapshot before any properties dialog can run.
  for (TMxParamControl* control : *controls_) controls.push_back(control);
  for (TMxParamControl* control : controls) {
    const std::string problem = DesignProblem(*control, params_ ? *params_ : none);
    if (problem.empty()) continue;
    said = true;
    SelectOnly(VisualOf(control));
    const auto answer =
        QMessageBox::warning(window(), window()->windowTitle(), Text(problem),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) EditSelected();
  }
  return !said;
}

void TDialogBuilder::SetDesignSize(const QSize& size) {
  designWidth_ = size.width();
  designHeight_ = size.height();
  FitSurface();
  surface_->update();
}

void TDialogBuilder::StoreSize() {
  // The size goes only into the builder's own list, so it reaches a query only when that list is
  // copied out.
  controls_->DesignW = designWidth_;
  controls_->DesignH = designHeight_;
}

QSize TDialogBuilder::sizeHint() const {
  // The hint adds the frame on both sides, plus one grid step on each side while designing. A 400
  // by 300 design with a frame of 1 gives 402 by 302 at run time and 402+2G by 302+2G in design.
  const int frame = 2 * frameWidth() + (designing_ ? 2 * kDesignGrid : 0);
  return {designWidth_ + frame, designHeight_ + frame};
}

void TDialogBuilder::CollectAnswers() {
  for (TVParamControl* visual : visuals_) visual->CollectAnswers();
}

QWidget* TDialogBuilder::RefusedDateAnswer(std::string& message) const {
  for (TVParamControl* visual : visuals_) {
    const TMxParamControl& control = visual->Control();
    // Only date parameters are tested, and blank answers are skipped. The first answer whose
    // NormaliseTypedDate throws EConvertError gives its widget and the error text; other
    // exceptions are not caught here. Returns nullptr when every date parses.
    if (!IsDateLetter(control.AnswerType)) continue;
    for (int i = 0; i < control.Answers.Count(); ++i) {
      if (Trim(control.Answers[i]).empty()) continue;
      try {
        NormaliseTypedDate(control.Answers[i], DateEntryPattern());
      } catch (const EConvertError& error) {
        message = error.what();
        return visual->RealControl();
      }
    }
  }
  return nullptr;
}

void TDialogBuilder::ShowPopup(TVParamControl& visual, const QPoint& globalPos) {
  QMenu menu(this);
  menu.setObjectName("pmControl");
  const TMxParamControl& control = visual.Control();
  QAction* title = menu.addAction(
      Text(Format("%s (%s)", control.ParamName(), Translate(ControlKindName(control.Kind())))));
  title->setEnabled(false);
  menu.addSeparator();
  QAction* properties = menu.addAction(WindowText("|Propriétés"));
  properties->setObjectName("miProperties");
  QAction* remove = menu.addAction(WindowText("|Supprimer"));
  remove->setObjectName("miDelete");
  QAction* chosen = menu.exec(globalPos);
  // Properties acts on the first selected control, while Delete removes every selected control.
  if (chosen == properties) EditSelected();
  if (chosen == remove) DeleteSelected();
}

void TDialogBuilder::FitSurface() {
  // in design mode with room for the dialog's edges to be dragged
  const QSize room = Room();
  // While designing, the surface covers at least Room() and the design plus one grid step, so the
  // edges can be dragged outward. At run time it is exactly the design size. In both cases it
  // grows to hold every visual's frame.
  int right = designing_ ? std::max(room.width(), designWidth_ + 2 * kDesignGrid) : designWidth_;
  int bottom =
      designing_ ? std::max(room.height(), designHeight_ + 2 * kDesignGrid) : designHeight_;
  for (const TVParamControl* visual : visuals_) {
    right = std::max(right, visual->geometry().right() + 1);
    bottom = std::max(bottom, visual->geometry().bottom() + 1);
  }
  surface_->resize(right, bottom);
}

void TDialogBuilder::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The surface is refitted after a resize because Room() can change with the scroll area's size.
  FitSurface();
}

}  // namespace sorbelin
