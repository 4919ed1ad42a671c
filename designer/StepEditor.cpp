/*
 * Draws a query's shown step as a strip of header panels above a data grid. There is one entity
 * panel per query entity and one field panel per field, each field followed by a narrow splitter
 * that sets its width. TVEntity and TVField watch their query items through bridges and ask
 * Refresh for a level of work: positions, widths, texts or structure. Refresh lays the panels out
 * left to right and hands the grid its columns. Edits are made on the query items inside
 * BeginUpdate/EndUpdate, come back to the views as notifications, and then mark the query
 * modified.
 */
#include "designer/StepEditor.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "datamodel/MxEntities.h"
#include "designer/MxGrid.h"
#include "designer/StepTotals.h"
#include "designer/report/ReportDesigner.h"
#include "designer/report/ReportPreview.h"
#include "drivers/MxIntf.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"
#include "query/MxReport.h"

namespace sorbelin {
namespace {

// The smallest width a column may be given, and the width of one that has none.
constexpr int kMinimumWidth = 30;
// Used for a field whose design width is zero or less.
constexpr int kDefaultWidth = 100;

// Where the parts of a field's header go, from the header's font: a first row with the
// check box, the total symbol and the name (two lines), a second with the filter.
struct TPanelMetrics {
  int Margin = 3;
  int Row1 = 0;
  int Row2 = 0;
  int SymbolWidth = 0;
  QFont SymbolFont;

  // The total symbol font is 1.6 times the widget's font. Row one fits the taller of one symbol
  // line or two text lines, plus 2: line spacing 16 and symbol height 24 give max(24, 32) + 2 =
  // 34.
  explicit TPanelMetrics(const QWidget& widget) {
    const QFontMetrics metrics = widget.fontMetrics();
    SymbolFont = widget.font();
    SymbolFont.setPointSizeF(SymbolFont.pointSizeF() * 1.6);
    const QFontMetrics symbols(SymbolFont);
    Row1 = std::max(symbols.height(), 2 * metrics.lineSpacing()) + 2;
    Row2 = metrics.height() + 4;
    // Half the advance of the two symbols, about one symbol's width, plus 6 of padding.
    SymbolWidth = symbols.horizontalAdvance(QString::fromUtf8("\u2211\u2245")) / 2 + 6;
  }
  // Both rows, the 2-pixel gap between them and a margin above and below: margin 3 with rows 34
  // and 20 gives 3+34+2+20+3 = 62.
  int Height() const { return Margin + Row1 + 2 + Row2 + Margin; }
};

// The default glyph of the filter buttons: a funnel in the palette's text colour.
QIcon FunnelIcon(const QWidget& widget) {
  // At least 12 pixels square; otherwise two less than the font's height.
  const int side = std::max(12, widget.fontMetrics().height() - 2);
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath funnel;
  const double s = side;
  // The top edge spans the whole width, then narrows to a stem between 0.4 and 0.6 of the width in
  // the lower half.
  funnel.moveTo(1, 1);
  funnel.lineTo(s - 1, 1);
  funnel.lineTo(s * 0.6, s * 0.5);
  funnel.lineTo(s * 0.6, s - 1);
  funnel.lineTo(s * 0.4, s * 0.8);
  funnel.lineTo(s * 0.4, s * 0.5);
  funnel.closeSubpath();
  painter.setPen(QPen(widget.palette().color(QPalette::WindowText), 1));
  painter.setBrush(widget.palette().color(QPalette::Mid));
  painter.drawPath(funnel);
  return QIcon(pixmap);
}

// A label the mouse goes through: its header handles clicks on it.
QLabel* PassiveLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  // Presses go through to the header panel, which decides by the label's geometry what a click or
  // double click means.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setTextFormat(Qt::PlainText);
  return label;
}

bool LongEnoughForDrag(const QPoint& from, const QPoint& to) {
  // The drag distance is measured as a Manhattan length against the platform's start distance.
  return (to - from).manhattanLength() >= QApplication::startDragDistance();
}

// The entity of the step's model whose fields a query entity shows: the one of the same
// name among the entities of the step's set (the step's model copy is replaced when the
// query is read or its set changes, so no pointer into it is kept).
TMxEntity* SourceEntityOf(const TMxQueryEntity& entity) {
  TMxQueryStep* step = entity.Step();
  TMxDataModel* model = step ? step->DataModel() : nullptr;
  if (!model) return nullptr;
  for (TMxEntity* candidate : model->CurrentEntities())
    if (candidate->Name() == entity.StoredName()) return candidate;
  return nullptr;
}

}  // namespace

// ================================================================ splitter

TStepSplitter::TStepSplitter(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SplitHCursor);
  setAttribute(Qt::WA_StyledBackground);
  // Filled with the palette's mid colour, so the field edge shows between the panels.
  setBackgroundRole(QPalette::Mid);
  setAutoFillBackground(true);
}

void TStepSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // grab_ keeps the press's x inside the splitter, so a later move gives the splitter's new left
  // edge in the parent's coordinates.
  grab_ = event->position().toPoint().x();
  emit Pressed();
}

void TStepSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (grab_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
  // Pressed at x 2 with the mouse now at parent x 150, the new left is 148. Only a real change is
  // sent.
  const int left = mapToParent(event->position().toPoint()).x() - grab_;
  if (left != x()) emit Moved(left);
}

// Set to -1, moves are not reported again until the next left press.
void TStepSplitter::mouseReleaseEvent(QMouseEvent*) { grab_ = -1; }

// ================================================================ header area

// The strip above the grid holding the headers; its free part takes drops from the
// entity tree, and a click on it selects nothing.
class TStepHeader : public QWidget {
 public:
  TStepHeader(TMxStepEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("pnHeader"));
    // Accepts drops so the tree's drags can land on the free part of the strip.
    setAcceptDrops(true);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // A left press on the free strip clears the selection; each panel handles its own presses.
    if (event->button() == Qt::LeftButton) editor_.SelectItem(nullptr);
  }
  void dragEnterEvent(QDragEnterEvent* event) override { Take(*event); }
  void dragMoveEvent(QDragMoveEvent* event) override { Take(*event); }
  void dropEvent(QDropEvent* event) override {
    // The drop is taken only on free space, and only when the editor turned the tree's data into
    // fields.
    if (FreeAt(event->position().toPoint()) && editor_.DropOutline(*event->mimeData()))
      event->acceptProposedAction();
    else
      event->ignore();
  }

 private:
  // Headers refuse the tree's drags; only the free area beside them takes them.
  bool FreeAt(const QPoint& position) const {
    // Walks up from the widget under the point. A field or entity panel on the way means a header;
    // reaching this strip, or finding no widget, means free space.
    for (QWidget* child = childAt(position); child; child = child->parentWidget()) {
      if (child == this) return true;
      if (qobject_cast<TVFieldPanel*>(child) || qobject_cast<TVEntityPanel*>(child)) return false;
    }
    return true;
  }
  void Take(QDropEvent& event) {
    if (FreeAt(event.position().toPoint()) && editor_.AcceptsOutlineDrop(*event.mimeData()))
      event.acceptProposedAction();
    else
      event.ignore();
  }

  TMxStepEditor& editor_;
};

// ================================================================ field header

TVFieldPanel::TVFieldPanel(TVField& field, QWidget* parent)
    : QFrame(parent),
      field_(field),
      cbChecked_(new QCheckBox(this)),
      laTotal_(PassiveLabel("laTotal", this)),
      laName_(PassiveLabel("laName", this)),
      btFilter_(new QToolButton(this)),
      laFilter_(PassiveLabel("laFilter", this)),
      laSort_(PassiveLabel("laSort", this)) {
  setObjectName(QStringLiteral("pnField"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  // Accepts drops so another header of the same entity can be dropped on it.
  setAcceptDrops(true);
  setAutoFillBackground(true);
  cbChecked_->setObjectName(QStringLiteral("cbChecked"));
  // The box and the filter button never take focus; a press on the panel gives focus to the grid,
  // where the Delete key is watched.
  cbChecked_->setFocusPolicy(Qt::NoFocus);
  laTotal_->setFont(TPanelMetrics(*this).SymbolFont);
  laTotal_->setAlignment(Qt::AlignCenter);
  laName_->setWordWrap(true);
  laName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  btFilter_->setObjectName(QStringLiteral("btFilter"));
  btFilter_->setAutoRaise(true);
  btFilter_->setFocusPolicy(Qt::NoFocus);
  // All filter buttons show the editor's picture, which is made once on first use.
  btFilter_->setIcon(field.Editor().FilterPicture());
  laSort_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TMxStepEditor& editor = field.Editor();
  // the box's state after the user's click
  connect(cbChecked_, &QCheckBox::clicked, this, HandledCommand(cbChecked_, [this, &editor] {
            editor.CheckField(field_, cbChecked_->isChecked());
          }));
  connect(btFilter_, &QToolButton::clicked, this,
          HandledCommand(btFilter_, [this, &editor] { editor.EditFilter(field_); }));
}

void TVFieldPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const TPanelMetrics metrics(*this);
  const int m = metrics.Margin;
  const QSize box = cbChecked_->sizeHint();
  // Row one holds the check box centred vertically, the total symbol, and the name up to two
  // pixels from the right edge.
  cbChecked_->setGeometry(m + 2, m + (metrics.Row1 - box.height()) / 2, box.width(), box.height());
  const int totalLeft = cbChecked_->geometry().right() + 2;
  laTotal_->setGeometry(totalLeft, m, metrics.SymbolWidth, metrics.Row1);
  const int nameLeft = totalLeft + metrics.SymbolWidth + 2;
  laName_->setGeometry(nameLeft, m, std::max(0, width() - 2 - nameLeft), metrics.Row1);
  const int row2 = m + metrics.Row1 + 2;
  btFilter_->setGeometry(m, row2, metrics.Row2, metrics.Row2);
  const int sortWidth =
      laSort_->text().isEmpty() ? 0 : laSort_->fontMetrics().horizontalAdvance(laSort_->text()) + 4;
  laSort_->setGeometry(width() - 2 - sortWidth, row2, sortWidth, metrics.Row2);
  const int filterLeft = m + metrics.Row2 + 2;
  laFilter_->setGeometry(filterLeft, row2, std::max(0, width() - 4 - sortWidth - filterLeft),
                         metrics.Row2);
}

void TVFieldPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  // Only the selected field draws a focus rectangle, one pixel around its name label.
  if (field_.Editor().CurrentItem() != &field_) return;
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = laName_->geometry().adjusted(-1, -1, 1, 1);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void TVFieldPanel::mousePressEvent(QMouseEvent* event) {
  TMxStepEditor& editor = field_.Editor();
  const QPoint position = event->position().toPoint();
  // A left press records the point for a later drag, selects the field and focuses the grid. A
  // right press counts only on the total symbol, where it opens the totals menu.
  if (event->button() == Qt::LeftButton) {
    pressing_ = true;
    pressed_ = position;
    editor.SelectItem(&field_);
    editor.Grid().setFocus();
  } else if (event->button() == Qt::RightButton && laTotal_->geometry().contains(position)) {
    HandledCommand(laTotal_,
                   [&] { editor.PopupTotals(field_, event->globalPosition().toPoint()); })();
  }
}

void TVFieldPanel::mouseMoveEvent(QMouseEvent* event) {
  // A drag starts once the left button is held and the mouse has moved the drag distance.
  // pressing_ is cleared, so one press starts at most one drag.
  if (!pressing_ || !(event->buttons() & Qt::LeftButton) ||
      !LongEnoughForDrag(pressed_, event->position().toPoint()))
    return;
  pressing_ = false;
  field_.Editor().StartItemDrag(field_, *this);
}

void TVFieldPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click ends any pending drag. On the name it asks for a rename, on the filter text it
  // edits the filter, and elsewhere it does nothing.
  pressing_ = false;
  if (event->button() != Qt::LeftButton) return;
  TMxStepEditor& editor = field_.Editor();
  const QPoint position = event->position().toPoint();
  if (laName_->geometry().contains(position))
    HandledCommand(laName_, [&] { editor.RenameField(field_); })();
  else if (laFilter_->geometry().contains(position))
    HandledCommand(laFilter_, [&] { editor.EditFilter(field_); })();
}

// Entering is judged like moving, so the target is accepted and selected as soon as the drag
// arrives.
void TVFieldPanel::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TVFieldPanel::dragMoveEvent(QDragMoveEvent* event) {
  TMxStepEditor& editor = field_.Editor();
  // Only the editor's own header drags are taken, and only by a field that AcceptsItemDrop allows.
  // Hovering selects the target.
  if (event->mimeData()->hasFormat(kStepItemMimeType) && editor.AcceptsItemDrop(field_)) {
    editor.SelectItem(&field_);
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TVFieldPanel::dropEvent(QDropEvent* event) {
  TMxStepEditor& editor = field_.Editor();
  if (!event->mimeData()->hasFormat(kStepItemMimeType) || !editor.AcceptsItemDrop(field_)) {
    event->ignore();
    return;
  }
  // The action is accepted first; DropItem then exchanges the dragged field with this one.
  event->acceptProposedAction();
  HandledCommand(this, [&] { editor.DropItem(field_); })();
}

// ================================================================ entity header

TVEntityPanel::TVEntityPanel(TVEntity& entity, QWidget* parent)
    : QFrame(parent),
      entity_(entity),
      btExpand_(new QToolButton(this)),
      laEntity_(PassiveLabel("laEntity", this)) {
  setObjectName(QStringLiteral("pnEntity"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAcceptDrops(true);
  setAutoFillBackground(true);
  // Painted in the button colour, so entity headers stand apart from the field headers under them.
  setBackgroundRole(QPalette::Button);
  btExpand_->setObjectName(QStringLiteral("btExpand"));
  btExpand_->setAutoRaise(true);
  btExpand_->setFocusPolicy(Qt::NoFocus);
  // The expand button is a square three pixels smaller than the entity row; the caption starts
  // just right of it.
  const int side = entity.Editor().EntityHeight() - 3;
  btExpand_->setGeometry(1, 1, side, side);
  laEntity_->move(side + 3, 1);
  connect(btExpand_, &QToolButton::clicked, this,
          HandledCommand(btExpand_, [this] { entity_.SetExpanded(!entity_.Expanded()); }));
}

void TVEntityPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (entity_.Editor().CurrentItem() != &entity_) return;
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = laEntity_->geometry().adjusted(-1, -1, 1, 1);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

// A left press selects the entity and prepares a drag. A right press anywhere on the panel opens
// its criteria menu.
void TVEntityPanel::mousePressEvent(QMouseEvent* event) {
  TMxStepEditor& editor = entity_.Editor();
  if (event->button() == Qt::LeftButton) {
    pressing_ = true;
    pressed_ = event->position().toPoint();
    editor.SelectItem(&entity_);
    editor.Grid().setFocus();
  } else if (event->button() == Qt::RightButton) {
    HandledCommand(this,
                   [&] { editor.PopupCriteria(entity_, event->globalPosition().toPoint()); })();
  }
}

void TVEntityPanel::mouseMoveEvent(QMouseEvent* event) {
  if (!pressing_ || !(event->buttons() & Qt::LeftButton) ||
      !LongEnoughForDrag(pressed_, event->position().toPoint()))
    return;
  pressing_ = false;
  entity_.Editor().StartItemDrag(entity_, *this);
}

void TVEntityPanel::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TVEntityPanel::dragMoveEvent(QDragMoveEvent* event) {
  TMxStepEditor& editor = entity_.Editor();
  // An entity panel takes only a dragged entity, as AcceptsItemDrop decides.
  if (event->mimeData()->hasFormat(kStepItemMimeType) && editor.AcceptsItemDrop(entity_)) {
    editor.SelectItem(&entity_);
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TVEntityPanel::dropEvent(QDropEvent* event) {
  TMxStepEditor& editor = entity_.Editor();
  if (!event->mimeData()->hasFormat(kStepItemMimeType) || !editor.AcceptsItemDrop(entity_)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  HandledCommand(this, [&] { editor.DropItem(entity_); })();
}

// ================================================================ TVField

TVField::TVField(TVEntity& entity, TMxQueryField& field)
    : TMxItem(nullptr),
      entity_(entity),
      field_(&field),
      panel_(new TVFieldPanel(*this, entity.Editor().header_)),
      splitter_(new TStepSplitter(entity.Editor().header_)) {
  // The panel and the splitter are both children of the editor's header, not of each other. Layout
  // places them side by side.
  splitter_->setObjectName(QStringLiteral("spField"));
  // the edge belongs to its field: grabbing it selects the field
  QObject::connect(splitter_, &TStepSplitter::Pressed, splitter_,
                   [this] { Editor().SelectItem(this); });
  // The field ends where its splitter ends. With the panel at x 100, the splitter dragged to left
  // 236 and a splitter width of 4, the width is 236 - 100 + 4 = 140.
  QObject::connect(splitter_, &TStepSplitter::Moved, splitter_, [this](int left) {
    TMxStepEditor& editor = Editor();
    SetWidth(left - panel_->x() + editor.SplitterWidth());
    // Only widths are laid out again. The selected field's panel and its entity's are repainted
    // for their focus rectangles.
    editor.Refresh(srWidths);
    if (editor.CurrentItem() == this) {
      panel_->update();
      entity_.Panel().update();
    }
    // The width is kept in the field (DesignWidth), so a drag changes the query.
    editor.MarkModified();
  });
  // Any change of the field redraws the texts. Its loss only clears the pointer; the view stays
  // until its entity removes it.
  QObject::connect(&watch_, &TItemBridge::Changed, &watch_, [this] { Editor().Refresh(srTexts); });
  QObject::connect(&watch_, &TItemBridge::Gone, &watch_, [this] { field_ = nullptr; });
  // Watching starts only once the panel exists, since a change refreshes the panel's texts.
  watch_.Watch(&field);
  RefreshTexts();
  panel_->show();
  splitter_->show();
}

TVField::~TVField() {
  // The grid and the editor drop this column and any selection of it before the panels are
  // deleted.
  Editor().ForgetColumn(this, this);
  watch_.Release();
  delete panel_;
  delete splitter_;
}

TMxStepEditor& TVField::Editor() const { return entity_.Editor(); }

std::string TVField::GridTitle() const { return field_ ? field_->FullName() : "???"; }

QColor TVField::GridColor(const QPalette& palette) const { return palette.color(QPalette::Base); }

QColor TVField::GridFontColor(const QPalette& palette) const {
  const bool used = field_ && field_->Checked();
  // Checked fields use the active text colour, unchecked ones the disabled text colour.
  return palette.color(used ? QPalette::Active : QPalette::Disabled, QPalette::Text);
}

std::string TVField::GridText(TIMxDataset& rows) const {
  // an unchecked field is not among the answer's columns: its cells stay empty
  return field_ ? rows.FieldValueByName(field_->FullName()) : std::string();
}

int TVField::Width() const {
  // Fields without a positive design width get kDefaultWidth, 100.
  return field_ && field_->DesignWidth > 0 ? field_->DesignWidth : kDefaultWidth;
}

void TVField::SetWidth(int value) {
  if (!field_) return;
  // Zero asks for a width fitting the name: the text's advance, plus the label's left, plus 8. A
  // 70-pixel name at x 40 gives 118. Any result is raised to at least kMinimumWidth, 30.
  if (value == 0) {
    const QLabel& name = panel_->NameLabel();
    value = name.fontMetrics().horizontalAdvance(name.text()) + name.x() + 8;
  }
  field_->DesignWidth = std::max(kMinimumWidth, value);
}

void TVField::Layout(int level, int left) {
  TMxStepEditor& editor = Editor();
  const int splitter = editor.SplitterWidth();
  const int top = editor.EntityHeight() - 1;
  // Below srWidths only the panel moves; its size is kept. The top is one pixel into the entity
  // row.
  if (level >= srWidths)
    panel_->setGeometry(left, top, std::max(1, Width() - splitter), editor.FieldHeight());
  else
    panel_->move(left, top);
  // The splitter sits inside the field's width at its right edge. Left 100, width 140 and splitter
  // 4 give a panel 136 wide and the splitter at x 236.
  splitter_->setGeometry(left + Width() - splitter, top, splitter, editor.FieldHeight());
  if (level >= srTexts) RefreshTexts();
}

void TVField::RefreshTexts() {
  // Nothing is touched once the field has gone.
  if (!field_) return;
  TVFieldPanel& panel = *panel_;
  panel.NameLabel().setText(ToQString(field_->FullName()));
  // The total index picks the symbol from kTotalEntries; index 0 is shown grey.
  const int total = TotalIndex(*field_);
  panel.TotalLabel().setText(
      QString::fromUtf8(kTotalEntries.at(static_cast<size_t>(total)).Symbol));
  // grey: no total, no filter
  panel.TotalLabel().setEnabled(total > 0);
  {
    // The box is set with its signals blocked, so no signal of the box fires for the refresh.
    QSignalBlocker quiet(&panel.CheckBox());
    panel.CheckBox().setChecked(field_->Checked());
  }
  TMxQueryStep* step = Editor().Step();
  TMxQuery* query = step ? step->Query() : nullptr;
  // The filter line and hint are written with the query's parameters and the step's model; either
  // may be none.
  const TFormulaContext context{query ? query->Params.get() : nullptr,
                                step ? step->DataModel() : nullptr};
  const std::string filter = FieldFilterLine(*field_, context);
  panel.FilterLabel().setText(ToQString("    " + filter));
  panel.FilterLabel().setEnabled(!filter.empty());
  const QString sort = ToQString(FieldSortMark(*field_));
  // Only a changed mark pays for the relayout. resizeEvent is where the mark's width is measured,
  // so a text change alone would not move the filter text.
  if (sort != panel.SortLabel().text()) {
    panel.SortLabel().setText(sort);
    panel.resize(panel.size() + QSize(0, 1));  // lays the second row out again
    panel.resize(panel.size() - QSize(0, 1));
  }
  const QString hint = ToQString(FieldHint(*field_, context));
  panel.setToolTip(hint);
  panel.setStatusTip(hint);
}

// ================================================================ TVEntity

TVEntity::TVEntity(TMxStepEditor& editor, TMxQueryEntity& entity)
    : TMxItem(nullptr),
      editor_(editor),
      entity_(&entity),
      panel_(new TVEntityPanel(*this, editor.header_)) {
  // The panel lives in the editor's header, like the field panels.
  panel_->show();
  // Starts expanded, which already asks the editor for a structure refresh.
  SetExpanded(true);
  QObject::connect(&watch_, &TItemBridge::Changed, &watch_, [this] { Exchanged(); });
  QObject::connect(&watch_, &TItemBridge::Added, &watch_,
                   [this](TMxItem* item) { FieldAdded(item); });
  QObject::connect(&watch_, &TItemBridge::Removed, &watch_,
                   [this](TMxItem* item) { FieldRemoved(item); });
  QObject::connect(&watch_, &TItemBridge::Gone, &watch_, [this] { entity_ = nullptr; });
  // Watching replays the entity's fields as additions, so FieldAdded builds every field view.
  watch_.Watch(&entity);
}

TVEntity::~TVEntity() {
  // The grid forgets this entity as a column, and any selection of it is cleared, before its
  // fields go.
  editor_.ForgetColumn(this, this);
  // the fields go first: the replayed removals of the release then find none
  fields_.clear();
  watch_.Release();
  delete panel_;
}

void TVEntity::SetExpanded(bool value) {
  expanded_ = value;
  // The button shows "-" when expanded and "+" when collapsed.
  panel_->ExpandButton().setText(value ? QStringLiteral("-") : QStringLiteral("+"));
  editor_.Refresh(srStructure);
}

int TVEntity::IndexOf(const TVField* field) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].get() == field) return static_cast<int>(i);
  return -1;
}

TVField* TVEntity::FindField(const TMxQueryField* field) const {
  for (const auto& candidate : fields_)
    if (candidate->Field() == field) return candidate.get();
  return nullptr;
}

void TVEntity::FieldAdded(TMxItem* item) {
  auto* field = dynamic_cast<TMxQueryField*>(item);
  // Items that are not fields, and fields that already have a view, are ignored.
  if (!field || FindField(field)) return;
  auto view = std::make_unique<TVField>(*this, *field);
  // a field appended to the entity (the usual case) is found without a search
  size_t at = fields_.size();
  // Otherwise the field's index in the entity, capped at the current count, places the view. With
  // three views and the new field at index 1, it goes second.
  if (entity_ && entity_->Last() != field) {
    int index = entity_->IndexOf(field);
    if (index >= 0) at = std::min(at, static_cast<size_t>(index));
  }
  fields_.insert(fields_.begin() + static_cast<std::ptrdiff_t>(at), std::move(view));
  editor_.Refresh(srStructure);
}

void TVEntity::FieldRemoved(TMxItem* item) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i]->Field() != item) continue;
    TVField* gone = fields_[i].get();
    // the selection goes to the field before it
    if (editor_.CurrentItem() == gone) editor_.SelectItem(i > 0 ? fields_[i - 1].get() : nullptr);
    // A header drag of this field in progress loses its source.
    if (editor_.dragged_ == gone) editor_.dragged_ = nullptr;
    fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(i));
    editor_.Refresh(srStructure);
    return;
  }
}

void TVEntity::Exchanged() {
  // the entity's own change: a criteria chosen, a name, or fields swapped by anyone
  bool moved = false;
  // Only when the counts match, each position is compared with the entity's item there, and on a
  // mismatch the view holding that item further right is swapped in. Views A B C with entity order
  // C A B become C B A, then C A B.
  if (entity_ && entity_->Count() == static_cast<int>(fields_.size())) {
    for (int i = 0; i < entity_->Count(); ++i) {
      if (fields_[static_cast<size_t>(i)]->Field() == entity_->Items(i)) continue;
      for (size_t j = static_cast<size_t>(i) + 1; j < fields_.size(); ++j)
        if (fields_[j]->Field() == entity_->Items(i)) {
          std::swap(fields_[static_cast<size_t>(i)], fields_[j]);
          moved = true;
          break;
        }
    }
  }
  // A reorder needs the structure laid out again; any other change only needs the texts.
  editor_.Refresh(moved ? srStructure : srTexts);
}

void TVEntity::SwapFields(int first, int second) {
  // The swap is made on the query entity; the views follow through Exchanged. The step's fields
  // are then reordered, all within one update, so one layout is done.
  if (!entity_ || first == second) return;
  editor_.BeginUpdate();
  TScopeExit end([this] { editor_.EndUpdate(); });
  entity_->Exchange(first, second);
  if (TMxQueryStep* step = entity_->Step()) step->OrderAllFieldsByEntities();
  editor_.MarkModified();
}

std::string TVEntity::Caption() const {
  // Without its query entity the panel shows a fixed translated caption.
  if (!entity_) return Translate("     Autres");
  std::string caption = entity_->Name();
  // A chosen criteria follows the entity name after a run of spaces.
  if (TMxEntityCriteria* criteria = entity_->Criteria()) caption += "       " + criteria->Name();
  return caption;
}

QColor TVEntity::GridColor(const QPalette& palette) const {
  return palette.color(QPalette::Button);
}

int TVEntity::ColumnsWidth() const {
  // When collapsed, the width is just the caption's: the label's left, plus its text, plus 2, plus
  // both frame edges.
  if (!expanded_) {
    const QLabel& label = panel_->CaptionLabel();
    return label.x() + label.fontMetrics().horizontalAdvance(label.text()) + 2 +
           2 * panel_->frameWidth();
  }
  // When expanded, the width is the sum of the field widths, so an expanded entity without fields
  // takes 0.
  int width = 0;
  for (const auto& field : fields_) width += field->Width();
  return width;
}

void TVEntity::Layout(int level, int left) {
  // The panel sits at y -1. Each field is laid out from the entity's left, advanced by its width,
  // and hidden while the entity is collapsed.
  panel_->move(left, -1);
  if (level >= srTexts) {
    panel_->CaptionLabel().setText(ToQString(Caption()));
    panel_->CaptionLabel().adjustSize();
  }
  int x = left;
  for (const auto& field : fields_) {
    field->Layout(level, x);
    field->Panel().setVisible(expanded_);
    field->Splitter().setVisible(expanded_);
    x += field->Width();
  }
  // An expanded panel spans its fields at least 1 wide. A collapsed one is as tall as the whole
  // header plus one, so it covers where its fields would be.
  if (level >= srWidths) {
    if (expanded_)
      panel_->resize(std::max(1, x - left), editor_.EntityHeight());
    else
      panel_->resize(ColumnsWidth(), editor_.HeaderHeight() + 1);
  }
  // a collapsed entity covers the field area, which its fields have left
  panel_->raise();
}

// ================================================================ TMxStepEditor

TMxStepEditor::TMxStepEditor(QWidget* parent)
    : QWidget(parent),
      linkWarning_(new QWidget(this)),
      linkWarningText_(new QLabel(linkWarning_)),
      pages_(new QTabWidget(this)),
      dataPage_(new QWidget),
      header_(new TStepHeader(*this, dataPage_)),
      indicatorSplitter_(new TStepSplitter(header_)),
      grid_(new TMxGrid(dataPage_)),
      scrollBar_(new QScrollBar(Qt::Horizontal, dataPage_)),
      totalsMenu_(new QMenu(this)) {
  setObjectName(QStringLiteral("edStep"));
  const TPanelMetrics metrics(*this);
  // The entity row is the font height plus 6; the field row comes from TPanelMetrics.
  entityHeight_ = fontMetrics().height() + 6;
  fieldHeight_ = metrics.Height();

  pages_->setObjectName(QStringLiteral("pcPages"));
  pages_->setTabPosition(QTabWidget::South);
  pages_->setDocumentMode(true);
  dataPage_->setObjectName(QStringLiteral("tsData"));
  designPage_ = new QWidget;
  designPage_->setObjectName(QStringLiteral("tsDesign"));
  previewPage_ = new QWidget;
  previewPage_->setObjectName(QStringLiteral("tsPreview"));
  // The design and preview pages get zero-margin layouts, filled later by the report designer and
  // the preview.
  for (QWidget* page : {designPage_, previewPage_}) {
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
  }
  pages_->addTab(dataPage_, QStringLiteral("|Données"));
  pages_->addTab(designPage_, QStringLiteral("|Conception"));
  pages_->addTab(previewPage_, QStringLiteral("|Prévisualisation"));
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) { TabChanged(index); });
  // a step that combines every row of some tables with every row of others says so
  // where it is built, before anybody runs it
  linkWarning_->setObjectName(QStringLiteral("pnLinkWarning"));
  auto* warningIcon = new QLabel(linkWarning_);
  warningIcon->setObjectName(QStringLiteral("imLinkWarning"));
  const int iconSide = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  warningIcon->setPixmap(
      style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSide));
  warningIcon->setAlignment(Qt::AlignTop);
  linkWarningText_->setObjectName(QStringLiteral("laLinkWarning"));
  linkWarningText_->setTextFormat(Qt::PlainText);
  linkWarningText_->setWordWrap(true);
  linkWarningText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* warningLayout = new QHBoxLayout(linkWarning_);
  warningLayout->setContentsMargins(4, 2, 4, 2);
  warningLayout->addWidget(warningIcon);
  warningLayout->addWidget(linkWarningText_, 1);
  linkWarning_->hide();
  // The link warning strip stands above the tab pages, with no margins or spacing.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(linkWarning_);
  layout->addWidget(pages_);

  indicatorSplitter_->setObjectName(QStringLiteral("spIndicator"));
  // Layout places this splitter at indicatorWidth_ - offset_ - SplitterWidth(), so a move reverses
  // that. At offset 0, with the splitter moved to left 46, the indicator becomes 50.
  connect(indicatorSplitter_, &TStepSplitter::Moved, this,
          [this](int left) { SetIndicatorWidth(left + SplitterWidth() + offset_); });
  grid_->setObjectName(QStringLiteral("grdData"));
  grid_->SetIndicatorWidth(indicatorWidth_);
  // the panels above are its headers; it shows the tooltip's colours as the headers do not
  grid_->setFrameShape(QFrame::NoFrame);
  grid_->setAcceptDrops(true);
  grid_->viewport()->setAcceptDrops(true);
  // The viewport's and the grid's filters catch drops from the tree and the Delete key; the page's
  // filter catches its resizes.
  grid_->viewport()->installEventFilter(this);
  grid_->installEventFilter(this);
  scrollBar_->setObjectName(QStringLiteral("sbHorizontal"));
  scrollBar_->setSingleStep(10);
  scrollBar_->setPageStep(50);
  // The bar starts hidden with no range until a layout computes one.
  scrollBar_->setMaximum(0);
  scrollBar_->hide();
  // The bar's value is the offset by which every header and the grid are shifted left.
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
    offset_ = value;
    Refresh(srPositions);
  });
  dataPage_->installEventFilter(this);

  totalsMenu_->setObjectName(QStringLiteral("pmTotals"));
  FillTotalsMenu();
  TranslateWidgetTexts(*this);
  // The step's own changes redraw the texts. Its loss empties the editor without touching the
  // step.
  connect(&stepWatch_, &TItemBridge::Changed, this, [this] { StepChanged(); });
  connect(&stepWatch_, &TItemBridge::Gone, this, [this] { StepGone(); });
  connect(&entitiesWatch_, &TItemBridge::Changed, this, [this] { EntitiesExchanged(); });
  connect(&entitiesWatch_, &TItemBridge::Added, this, [this](TMxItem* item) { EntityAdded(item); });
  connect(&entitiesWatch_, &TItemBridge::Removed, this,
          [this](TMxItem* item) { EntityRemoved(item); });
  // The first layout is done with no step, placing the indicator splitter and the grid.
  Refresh(srStructure);
}

TMxStepEditor::~TMxStepEditor() {
  // nobody is told of the last layout
  blockSignals(true);
  // Showing none releases the watches and frees every view before the members go.
  ShowStep(nullptr);
}

void TMxStepEditor::FillTotalsMenu() {
  auto* group = new QActionGroup(totalsMenu_);
  group->setExclusive(true);
  // Adds one exclusive checkable action per total entry, holding its index. A triggered action
  // sets that total on the selected field, if any, within one update.
  for (int i = 0; i < kTotalEntryCount; ++i) {
    const TTotalEntry& entry = kTotalEntries.at(static_cast<size_t>(i));
    QAction* action = totalsMenu_->addAction(ToQString(TotalMenuCaption(i)));
    action->setObjectName(QStringLiteral("miTotal%1").arg(i));
    action->setData(i);
    action->setCheckable(true);
    action->setActionGroup(group);
    action->setStatusTip(ToQString(Translate(entry.Hint)));
    action->setToolTip(action->statusTip());
    connect(action, &QAction::triggered, this, HandledCommand(action, [this, i] {
              TVField* field = SelectedField();
              if (!field || !field->Field()) return;
              BeginUpdate();
              TScopeExit end([this] { EndUpdate(); });
              SetTotalIndex(*field->Field(), i);
              MarkModified();
            }));
  }
}

// A fixed 4 pixels, used for every field splitter and the indicator splitter.
int TMxStepEditor::SplitterWidth() const { return 4; }

const QIcon& TMxStepEditor::FilterPicture() const {
  // Made on first use from this widget's font and palette.
  if (!filterPicture_) filterPicture_ = std::make_unique<QIcon>(FunnelIcon(*this));
  return *filterPicture_;
}

void TMxStepEditor::SetFilterPicture(const QIcon& picture) {
  // The new picture replaces the icon on every existing filter button; panels made later get it
  // from FilterPicture.
  filterPicture_ = std::make_unique<QIcon>(picture);
  for (const auto& entity : entities_)
    for (int i = 0; i < entity->FieldCount(); ++i)
      entity->Field(i).Panel().FilterButton().setIcon(picture);
}

// ---------------------------------------------------------------- the step

void TMxStepEditor::ShowStep(TMxQueryStep* step) {
  // Showing the step already shown does nothing.
  if (step == step_) return;
  const bool wasHidden = isHidden();
  // The wait cursor appears only when the editor is visible. Repainting is off and updates are
  // batched until the guard restores all of them.
  if (!wasHidden) QApplication::setOverrideCursor(Qt::WaitCursor);
  setUpdatesEnabled(false);
  BeginUpdate();
  TScopeExit restore([this, wasHidden] {
    EndUpdate();
    setUpdatesEnabled(true);
    if (!wasHidden) QApplication::restoreOverrideCursor();
  });
  if (step_) {
    // The old step's editor goes back to the data page, its report is let go and the grid is
    // detached before the watches are released.
    pages_->setCurrentIndex(0);
    UnbindReport();
    grid_->AttachDataset(nullptr);
    // the replayed removals free every entity's header
    entitiesWatch_.Release();
    stepWatch_.Release();
  }
  // Any views the replay did not remove are dropped, and the selection and drag pointers cleared,
  // before the new step is set.
  entities_.clear();
  current_ = nullptr;
  dragged_ = nullptr;
  step_ = step;
  if (step) {
    stepWatch_.Watch(step);
    // the replayed additions make the entities' headers
    entitiesWatch_.Watch(step->Entities.get());
  }
  // Inside the update this only records srStructure as pending; the guard's EndUpdate lays out at
  // that level. StepSelected is sent before that layout.
  Refresh(srStructure);
  emit StepSelected();
}

void TMxStepEditor::StepChanged() { Refresh(srTexts); }

void TMxStepEditor::StepGone() {
  // the step went without being hidden first: forget it without touching it
  ClosePreview();
  UnbindReport();
  // The bookmark belongs to the gone step's answer and is dropped.
  bookmark_.reset();
  entitiesWatch_.Release();
  entities_.clear();
  current_ = nullptr;
  dragged_ = nullptr;
  step_ = nullptr;
  // The grid is detached, and the structure refresh lays out an empty header.
  grid_->AttachDataset(nullptr);
  Refresh(srStructure);
}

void TMxStepEditor::EntityAdded(TMxItem* item) {
  auto* entity = dynamic_cast<TMxQueryEntity*>(item);
  if (!entity) return;
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // The new view is appended. When its entity is not the step's last, EntitiesExchanged moves the
  // views into the step's order.
  entities_.push_back(std::make_unique<TVEntity>(*this, *entity));
  if (step_ && step_->Entities->Last() != entity) EntitiesExchanged();
  Refresh(srStructure);
}

void TMxStepEditor::EntityRemoved(TMxItem* item) {
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // Counts down, so erasing keeps the indices still to be visited in place. The selection is
  // cleared when it is the entity or one of its fields, and the drag source is forgotten.
  for (size_t i = entities_.size(); i-- > 0;) {
    TVEntity* view = entities_[i].get();
    if (view->Entity() != item) continue;
    if (current_ == view || (current_ && dynamic_cast<TVField*>(current_) &&
                             &static_cast<TVField*>(current_)->Entity() == view))
      SelectItem(nullptr);
    if (dragged_ == view) dragged_ = nullptr;
    entities_.erase(entities_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  Refresh(srStructure);
}

void TMxStepEditor::EntitiesExchanged() {
  if (!step_) return;
  // the views follow the step's order of entities
  std::vector<std::unique_ptr<TVEntity>> ordered;
  // Views move into the order of the step's entities. Views whose entity the step no longer lists
  // keep their order at the end.
  for (TMxQueryEntity* entity : *step_->Entities)
    for (auto& view : entities_)
      if (view && view->Entity() == entity) {
        ordered.push_back(std::move(view));
        break;
      }
  for (auto& view : entities_)
    if (view) ordered.push_back(std::move(view));
  entities_ = std::move(ordered);
  Refresh(srStructure);
}

int TMxStepEditor::IndexOf(const TVEntity* entity) const {
  for (size_t i = 0; i < entities_.size(); ++i)
    if (entities_[i].get() == entity) return static_cast<int>(i);
  return -1;
}

TVField* TMxStepEditor::FindField(const std::string& fullName) const {
  // The first field with that full name wins; fields that have gone are skipped.
  for (const auto& entity : entities_)
    for (int i = 0; i < entity->FieldCount(); ++i)
      if (entity->Field(i).Field() && entity->Field(i).Field()->FullName() == fullName)
        return &entity->Field(i);
  return nullptr;
}

void TMxStepEditor::SwapEntities(int first, int second) {
  // As SwapFields, on the level of entities: the step's entities are exchanged and its fields
  // reordered within one update.
  if (!step_ || first == second) return;
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  step_->Entities->Exchange(first, second);
  step_->OrderAllFieldsByEntities();
  MarkModified();
}

// ---------------------------------------------------------------- selection

void TMxStepEditor::SelectItem(TMxItem* item) {
  if (item == current_) return;
  // Only the old and the new selection repaint, for their focus rectangles. FieldSelected is sent
  // for any item, entity or none.
  auto repaint = [](TMxItem* of) {
    if (auto* field = dynamic_cast<TVField*>(of)) field->Panel().update();
    if (auto* entity = dynamic_cast<TVEntity*>(of)) entity->Panel().update();
  };
  repaint(current_);
  current_ = item;
  repaint(current_);
  emit FieldSelected();
}

TVField* TMxStepEditor::SelectedField() const { return dynamic_cast<TVField*>(current_); }
TVEntity* TMxStepEditor::SelectedEntity() const { return dynamic_cast<TVEntity*>(current_); }

bool TMxStepEditor::DeleteCurrentField() {
  TVField* field = SelectedField();
  // False without a selected, live field.
  if (!field || !field->Field()) return false;
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // the notifications free the header, and the entity's with its last field
  field->Field()->Free();
  // FieldRemoved moves the selection to the previous field, or to none for a first field. In that
  // case the first field of the first entity is selected.
  if (!SelectedField() && !entities_.empty() && entities_.front()->FieldCount() > 0)
    SelectItem(&entities_.front()->Field(0));
  MarkModified();
  return true;
}

// ---------------------------------------------------------------- updates and layout

void TMxStepEditor::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored. The last one runs the pending refresh
  // at srTexts or at the higher level already pending.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) Refresh(srTexts);
}

void TMxStepEditor::Refresh(int level) {
  // The highest level asked for since the last layout wins: srWidths then srStructure gives one
  // structure pass.
  pending_ = std::max(pending_, level);
  if (updateCount_ > 0) return;
  // a step being built, read, written or destroyed is laid out once it is whole
  if (step_ &&
      (step_->IsUpdating() || step_->IsLoading() || step_->IsSaving() || step_->IsDestroying()))
    return;
  // pending_ -1 marks that nothing is pending.
  level = pending_;
  pending_ = -1;

  std::vector<TMxGridColumn*> columns;
  // A pass lays out from the indicator's right edge, shifted left by the offset. At the requested
  // level, from srStructure up, it collects the grid's columns: each field of an expanded entity,
  // or the entity itself when collapsed.
  auto layOut = [this, level, &columns](int pass) {
    int x = indicatorWidth_ - offset_;
    indicatorSplitter_->setGeometry(x - SplitterWidth(), 0, SplitterWidth(), HeaderHeight());
    for (const auto& entity : entities_) {
      entity->Layout(pass, x);
      x += entity->ColumnsWidth();
      if (pass == level && level >= srStructure) {
        if (entity->Expanded())
          for (int i = 0; i < entity->FieldCount(); ++i) columns.push_back(&entity->Field(i));
        else
          columns.push_back(entity.get());
      }
    }
    return x;
  };
  const int end = layOut(level);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The range is the content's end without scrolling, minus the page's width, plus room for a
  // vertical bar. An end of 900 at offset 0, a page of 700 and a bar of 16 give 216.
  const int maximum = std::max(0, end + offset_ - dataPage_->width() + bar);
  {
    QSignalBlocker quiet(scrollBar_);
    scrollBar_->setMaximum(maximum);
    scrollBar_->setVisible(maximum > 0);
  }
  // A smaller maximum may clamp the bar's value while its signals are blocked. The offset then
  // follows, and positions are laid out again.
  if (scrollBar_->value() != offset_) {
    offset_ = scrollBar_->value();
    layOut(srPositions);
  }
  // A structure pass gives the grid its columns and attaches the step's answer again. A widths
  // pass rebuilds the columns, and from texts up also refreshes the cells.
  if (level >= srStructure) {
    grid_->SetColumns(std::move(columns));
    grid_->AttachDataset(step_ ? step_->Answer() : nullptr);
  } else if (level >= srWidths) {
    grid_->RebuildColumns();
    if (level >= srTexts) grid_->RefreshCells();
  }
  grid_->SetIndicatorWidth(indicatorWidth_);
  PlaceChildren();
  if (level >= srTexts) {
    // buildingSQL_ keeps a refresh made while the statements are built from asking for them again.
    // Changed is sent for every refresh from texts up.
    if (!buildingSQL_) {
      buildingSQL_ = true;
      TScopeExit built([this] { buildingSQL_ = false; });
      emit SQLOutdated();
    }
    emit Changed();
  }
}

void TMxStepEditor::PlaceChildren() {
  const int width = dataPage_->width(), height = dataPage_->height();
  // The header spans the page. The grid is moved left by the offset and widened by it, so its
  // cells scroll with the headers; the horizontal bar leaves room on the right for a vertical one.
  header_->setGeometry(0, 0, width, HeaderHeight());
  const int bar = scrollBar_->isHidden() ? 0 : scrollBar_->sizeHint().height();
  const int vertical = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  scrollBar_->setGeometry(0, height - bar, std::max(0, width - vertical), bar);
  grid_->setGeometry(-offset_, HeaderHeight(), width + offset_,
                     std::max(0, height - bar - HeaderHeight()));
}

void TMxStepEditor::SetIndicatorWidth(int value) {
  // The indicator is never narrower than 20 pixels.
  indicatorWidth_ = std::max(20, value);
  grid_->SetIndicatorWidth(indicatorWidth_);
  Refresh(srWidths);
}

void TMxStepEditor::ShowLinkWarning() {
  QStringList lines;
  // No lines when there is no step or the step is being destroyed; the strip shows only when there
  // are lines.
  if (step_ && !step_->IsDestroying())
    for (const std::string& warning : step_->LinkWarnings()) lines.append(ToQString(warning));
  linkWarningText_->setText(lines.join(QLatin1Char('\n')));
  linkWarning_->setVisible(!lines.isEmpty());
}

// ---------------------------------------------------------------- tabs

void TMxStepEditor::ShowDataTab() {
  pages_->setCurrentIndex(0);
  // Pending events are processed before this returns, so the data page is shown at once.
  QApplication::processEvents();
}

bool TMxStepEditor::ReportTabShown() const {
  // Tab 1 is the report design and tab 2 its preview.
  return pages_->currentIndex() == 1 || pages_->currentIndex() == 2;
}

void TMxStepEditor::TabChanged(int index) {
  const int previous = tab_;
  tab_ = index;
  // Leaving the preview closes it. Leaving the data page with an open answer bookmarks the grid's
  // row once; coming back goes to that row and forgets the bookmark.
  if (previous == 2) ClosePreview();
  TIMxDataset* answer = step_ ? step_->Answer() : nullptr;
  if (previous == 0 && index != 0 && answer && answer->Active() && !bookmark_)
    bookmark_ = answer->GetBookmark();
  if (index == 0) {
    // the report read the rows to its end: the grid finds its row again
    if (bookmark_ && answer && answer->Active()) answer->GotoBookmark(bookmark_);
    bookmark_.reset();
  } else if (index == 1) {
    ShowReportDesign();
  } else if (index == 2) {
    OpenPreview();
  }
}

void TMxStepEditor::ShowReportDesign() {
  if (!step_) return;
  // The designer is made on first use, and its edits mark the query modified.
  if (!reportDesigner_) {
    reportDesigner_ = new TReportDesigner(designPage_);
    designPage_->layout()->addWidget(reportDesigner_);
    connect(reportDesigner_, &TReportDesigner::Edited, this, [this] { MarkModified(); });
  }
  // a step never run has no fields to lay out: its file gets no report record for nothing
  if (!step_->QuickReport && !step_->Answer()) {
    reportDesigner_->Bind(nullptr);
    reportBound_ = false;
    return;
  }
  if (!step_->QuickReport) step_->QuickReport = std::make_unique<TQuickRep>();
  // a record this build cannot read is kept as it is, never designed over
  auto* report = dynamic_cast<TQuickRep*>(step_->QuickReport.get());
  if (!report || !report->Interpreted()) {
    reportDesigner_->Bind(nullptr);
    reportBound_ = false;
    return;
  }
  // The first design gets each answer column's name and display width, the step Id, a text
  // measurer for report fonts (pixel size from the absolute height, bold from the style), the X
  // height and the editor's width. The query is marked modified only when a design was applied.
  std::vector<std::string> fields;
  if (TIMxDataset* answer = step_->Answer()) {
    TFirstDesignContext context;
    context.StepId = step_->Id();
    for (int i = 0; i < answer->FieldCount(); ++i) {
      context.Fields.push_back({answer->FieldName(i), answer->FieldDisplayWidth(i)});
      fields.push_back(answer->FieldName(i));
    }
    context.TextWidth = [](const std::string& text, const TMxFont& font) {
      QFont qfont(QString::fromStdString(font.Name));
      qfont.setPixelSize(std::max(1, std::abs(font.Height)));
      qfont.setBold(font.Style.Contains(fsBold));
      return QFontMetrics(qfont).horizontalAdvance(QString::fromStdString(text));
    };
    context.LetterXHeight = fontMetrics().boundingRect(QLatin1Char('X')).height();
    context.AvailableWidth = width();
    if (ApplyFirstDesign(*report, context)) MarkModified();
  }
  // The designer is bound again only to a different report, or after an unbind cleared
  // reportBound_.
  if (reportDesigner_->Report() != report || !reportBound_) reportDesigner_->Bind(report, fields);
  reportBound_ = true;
  reportDesigner_->show();
}

void TMxStepEditor::OpenPreview() {
  // Needs a bound report and an open answer. There is at most one preview, made on demand and
  // freed by ClosePreview.
  if (!step_ || preview_ || !reportBound_ || !reportDesigner_ || !reportDesigner_->Report()) return;
  TIMxDataset* answer = step_->Answer();
  if (!answer || !answer->Active()) return;
  preview_ = new TReportPreview(previewPage_);
  previewPage_->layout()->addWidget(preview_);
  TMxQuery* query = step_->Query();
  preview_->Open(*reportDesigner_->Report(), *answer, query ? query->Caption() : std::string());
  preview_->show();
  preview_->raise();
}

void TMxStepEditor::ClosePreview() {
  if (!preview_) return;
  // pages are drawn when asked for: there is no print job left running to cancel
  preview_->Close();
  delete preview_;
  preview_ = nullptr;
}

void TMxStepEditor::UnbindReport() {
  // The preview goes, and the designer is hidden and bound to nothing. reportBound_ false makes
  // the design tab bind again next time.
  ClosePreview();
  reportBound_ = false;
  if (reportDesigner_) {
    reportDesigner_->hide();
    reportDesigner_->Bind(nullptr);
  }
}

// ---------------------------------------------------------------- the grid

void TMxStepEditor::ForgetColumn(TMxItem* item, const TMxGridColumn* column) {
  // Called by the view destructors. The grid drops the column, and a selection of the item is
  // cleared without a repaint or signal.
  grid_->ForgetColumn(column);
  if (current_ == item) current_ = nullptr;
}

bool TMxStepEditor::eventFilter(QObject* watched, QEvent* event) {
  // A page resize lays out positions again and the event goes on. Delete on the grid deletes the
  // selected field and is used up.
  if (watched == dataPage_ && event->type() == QEvent::Resize) {
    Refresh(srPositions);
    return false;
  }
  if (watched == grid_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    HandledCommand(grid_, [this] { DeleteCurrentField(); })();
    return true;  // the key is used up
  }
  // Drags over the grid's viewport are judged as tree drops and always used up here.
  if (watched == grid_->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (AcceptsOutlineDrop(*drag->mimeData()))
          drag->acceptProposedAction();
        else
          drag->ignore();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        bool dropped = false;
        // dropped stays false unless DropOutline ran and succeeded, and the drop is then ignored.
        HandledCommand(grid_, [&] { dropped = DropOutline(*drop->mimeData()); })();
        if (dropped)
          drop->acceptProposedAction();
        else
          drop->ignore();
        return true;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- drops from the tree

bool TMxStepEditor::AcceptsOutlineDrop(const QMimeData& mime) {
  // A drop needs a shown step, a handler given by SetOutlineDrops, and mime data in the tree's
  // drag format. The handler decides the rest.
  if (!step_ || !drops_) return false;
  std::optional<TOutlineDragData> dragged = DecodeOutlineDrag(mime);
  return dragged && drops_->CanDrop(*dragged);
}

bool TMxStepEditor::DropOutline(const QMimeData& mime) {
  if (!AcceptsOutlineDrop(mime)) return false;
  // Decoded again, since the check above gives only a yes or no.
  std::optional<TOutlineDragData> dragged = DecodeOutlineDrag(mime);
  drops_->Drop(*dragged);
  return true;
}

// ---------------------------------------------------------------- header drags

void TMxStepEditor::StartItemDrag(TMxItem& item, QWidget& source) {
  auto* drag = new QDrag(&source);  // Qt disposes of it when the drag ends
  auto* mime = new QMimeData;
  // An empty payload of the editor's own type marks an internal header drag. The text carries the
  // field name or the entity caption.
  mime->setData(kStepItemMimeType, QByteArray());
  if (auto* field = dynamic_cast<TVField*>(&item))
    mime->setText(field->Panel().NameLabel().text());
  else if (auto* entity = dynamic_cast<TVEntity*>(&item))
    mime->setText(ToQString(entity->Caption()));
  drag->setMimeData(mime);
  drag->setPixmap(source.grab());
  // dragged_ names the source while the drag runs to its end inside ExecuteDrag; the guard clears
  // it afterwards.
  dragged_ = &item;
  TScopeExit ended([this] { dragged_ = nullptr; });
  ExecuteDrag(*drag);
}

Qt::DropAction TMxStepEditor::ExecuteDrag(QDrag& drag) {
  return drag.exec(Qt::MoveAction, Qt::MoveAction);
}

bool TMxStepEditor::AcceptsItemDrop(const TMxItem& target) const {
  // A field may go only onto another field of the same entity, an entity only onto another entity,
  // never onto itself, and nothing without a drag.
  if (!dragged_ || dragged_ == &target) return false;
  auto* draggedField = dynamic_cast<TVField*>(dragged_);
  auto* targetField = dynamic_cast<const TVField*>(&target);
  if (draggedField && targetField) return &draggedField->Entity() == &targetField->Entity();
  return dynamic_cast<TVEntity*>(dragged_) && dynamic_cast<const TVEntity*>(&target);
}

void TMxStepEditor::DropItem(TMxItem& target) {
  if (!AcceptsItemDrop(target)) return;
  // Dropping swaps source and target rather than inserting: fields A B C D with A dropped on C
  // give C B A D.
  if (auto* field = dynamic_cast<TVField*>(dragged_)) {
    TVEntity& entity = field->Entity();
    entity.SwapFields(entity.IndexOf(field), entity.IndexOf(static_cast<TVField*>(&target)));
  } else if (auto* entity = dynamic_cast<TVEntity*>(dragged_)) {
    SwapEntities(IndexOf(entity), IndexOf(static_cast<TVEntity*>(&target)));
  }
}

// ---------------------------------------------------------------- edits

void TMxStepEditor::MarkModified() {
  // Nothing is marked without a shown step or its query.
  if (TMxQuery* query = step_ ? step_->Query() : nullptr) query->SetModified(true);
}

void TMxStepEditor::CheckField(TVField& field, bool checked) {
  if (!field.Field()) return;
  // The field is selected, and its checked state set within one update so the layout runs once.
  SelectItem(&field);
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  field.Field()->SetChecked(checked);
  MarkModified();
}

void TMxStepEditor::RenameField(TVField& field) {
  if (!field.Field()) return;
  // Any drag is cleared and the field selected. Whoever listens to FieldRenameAsked asks the name
  // and gives it back through SetFieldName.
  dragged_ = nullptr;
  SelectItem(&field);
  emit FieldRenameAsked(field);
}

bool TMxStepEditor::SetFieldName(TVField& field, const std::string& name) {
  if (!field.Field()) return false;
  // The unchanged name succeeds without an edit. A name the step reports a problem for is refused
  // with a warning.
  if (name == field.Field()->FullName()) return true;
  if (std::string problem = step_ ? step_->ColumnNameProblem(*field.Field(), name) : std::string();
      !problem.empty()) {
    Messages().ShowWarning(problem);
    return false;
  }
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  field.Field()->SetFullName(name);
  MarkModified();
  return true;
}

void TMxStepEditor::EditFilter(TVField& field) {
  if (!field.Field()) return;
  dragged_ = nullptr;
  SelectItem(&field);
  // without an editor behind the door nothing is edited
  if (!isSignalConnected(QMetaMethod::fromSignal(&TMxStepEditor::FormulaEditAsked))) return;
  // The query is marked modified after the signal, whether or not the edit was confirmed.
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  emit FormulaEditAsked();
  MarkModified();
}

void TMxStepEditor::PopupTotals(TVField& field, const QPoint& globalPos) {
  if (!field.Field() || !step_) return;
  SelectItem(&field);
  // The field's current total is checked, and each entry enabled for the field and the step's
  // syntax, before the menu pops up.
  const int index = TotalIndex(*field.Field());
  for (QAction* action : totalsMenu_->actions()) {
    const int entry = action->data().toInt();
    action->setChecked(entry == index);
    action->setEnabled(TotalEntryEnabled(*field.Field(), step_->Syntax(), entry));
  }
  totalsMenu_->popup(globalPos);
}

void TMxStepEditor::PopupCriteria(TVEntity& entity, const QPoint& globalPos) {
  SelectItem(&entity);
  TMxQueryEntity* queryEntity = entity.Entity();
  TMxEntity* source = queryEntity ? SourceEntityOf(*queryEntity) : nullptr;
  // No menu when the entity has no source entity or the source has no criteria.
  if (!source || source->Criterias->Count() == 0) return;
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("pmCriteria"));
  auto choose = [this, queryEntity, source](int index) {
    BeginUpdate();
    TScopeExit end([this] { EndUpdate(); });
    queryEntity->SetCriteria(index < 0 ? nullptr : source->Criterias->Items(index));
    MarkModified();
  };
  // The first, blank action removes the criteria. Each other action sets the criteria of its index
  // and is checked for the current one.
  QAction* none = menu->addAction(QString());
  none->setData(-1);
  connect(none, &QAction::triggered, this, HandledCommand(none, [choose] { choose(-1); }));
  for (int i = 0; i < source->Criterias->Count(); ++i) {
    TMxEntityCriteria* criteria = source->Criterias->Items(i);
    QAction* action = menu->addAction(ToQString(criteria->Name()));
    action->setData(i);
    action->setCheckable(true);
    action->setChecked(queryEntity->Criteria() == criteria);
    connect(action, &QAction::triggered, this, HandledCommand(action, [choose, i] { choose(i); }));
  }
  // the menu before goes, unless it is the one being used
  if (criteriaMenu_) criteriaMenu_.release()->deleteLater();
  criteriaMenu_ = std::move(menu);
  criteriaMenu_->popup(globalPos);
}

}  // namespace sorbelin
