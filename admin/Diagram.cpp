/*
 * Shows the tables and links of a data model on a QGraphicsView. Each table the model reports gets
 * a box item and each link a line item, and three TItemBridge watchers on the table list, the link
 * list and the model keep these items in step. Boxes take their place from the tables'
 * DesignX/DesignY, write moves back there, and recompute their attached links after each move; the
 * geometry helpers (PlaceLink, DrawingOfLink, ArrangeBoxes) decide where lines run and where boxes
 * go. The mouse moves boxes by their title, draws new links from their lines and cycles a box's
 * display mode with its button, while arrow keys and Tab move the selection. The screen and
 * printing share the same drawing code, and TPrivate owns the scene, the model, every item, the
 * selection and the drag state.
 */
#include "admin/Diagram.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>

#include "admin/DiagramGeometry.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "designer/FieldIcons.h"
#include "designer/ItemBridge.h"
#include "framework/F_Errors.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

namespace {

const QColor kSurfaceColour(255, 255, 225);
const QColor kLinkGrey(128, 128, 128);
constexpr int kTitleHeight = 17;  // of the title band, on screen and on paper
constexpr int kChevron = 5;
constexpr int kLinkFontHeight = 10;
constexpr int kBoxFontHeight = 11;  // fits the 13-pixel lines of a box

// A pixel height keeps the cardinality texts the same size on any screen resolution; printing
// passes a scaled height.
QFont LinkFont(int pixelHeight) {
  QFont font("Small Fonts");
  font.setPixelSize(pixelHeight);
  return font;
}

// The parts of a box that take the diagram's mouse events, in box coordinates.
const QRect kModeButton(2, 2, 21, 19);
// The title band begins just right of the mode button, which spans x 2 to 22.
QRect TitleRect() { return {24, 3, kBoxWidth - 27, kTitleHeight}; }
// The lines area starts below the title area and stops one pixel short of the right edge, inside
// the frame.
QRect LinesRect(int height) { return {1, kTitleAreaHeight, kBoxWidth - 1, height - 22}; }

}  // namespace

// ---------------------------------------------------------------------------- private

struct TGraph::TPrivate {
  class TBox;
  class TLink;

  // Each connection uses its bridge as the context object, so the lambdas are disconnected when
  // the bridges, which are members here, are destroyed.
  explicit TPrivate(TGraph& owner) : view(owner) {
    QObject::connect(&tablesWatch, &TItemBridge::Changed, &tablesWatch,
                     [this](TMxItem* sender) { TableChanged(sender); });
    QObject::connect(&tablesWatch, &TItemBridge::Added, &tablesWatch,
                     [this](TMxItem* entry) { TableAdded(entry); });
    QObject::connect(&tablesWatch, &TItemBridge::Removed, &tablesWatch,
                     [this](TMxItem* entry) { TableRemoved(entry); });
    QObject::connect(&linksWatch, &TItemBridge::Changed, &linksWatch,
                     [this](TMxItem* sender) { LinkChanged(sender); });
    QObject::connect(&linksWatch, &TItemBridge::Added, &linksWatch,
                     [this](TMxItem* entry) { LinkAdded(entry); });
    QObject::connect(&linksWatch, &TItemBridge::Removed, &linksWatch,
                     [this](TMxItem* entry) { LinkRemoved(entry); });
    // A change of the model as a whole refreshes every box and recomputes every link.
    QObject::connect(&modelWatch, &TItemBridge::Changed, &modelWatch, [this] { view.Resync(); });
  }

  TGraph& view;
  QGraphicsScene scene;
  std::unique_ptr<TMxDataModel> model;
  TItemBridge tablesWatch, linksWatch, modelWatch;
  // the editor of a link drawn on the diagram; none: a drawn link is discarded
  TLinkEditor linkEditor;
  // in order of creation; the scene shows them, the diagram destroys them
  std::vector<TBox*> boxes;
  std::vector<TLink*> links;
  // Lets the list notices find the item of a table or link without scanning boxes or links.
  std::unordered_map<const TMxTable*, TBox*> boxOfTable;
  std::unordered_map<const TMxLink*, TLink*> controlOfLink;
  // the first box of each table Id, rebuilt when boxes or Ids may have changed
  std::unordered_map<int, TBox*> boxById;
  bool boxByIdValid = false;

  // The selected box, the masters of its incoming links, and the first of those links are
  // highlighted together by Select.
  TBox* selected = nullptr;
  std::vector<TBox*> highlightedMasters;
  TLink* selectedLink = nullptr;
  // Raised on each selection so that the box selected last is drawn above all others.
  qreal topZ = 0;

  // Not owned; set by SetTablePopup and SetAllTablesPopup and shown on a right click.
  QMenu* tablePopup = nullptr;
  QMenu* allTablesPopup = nullptr;
  // A null picture makes paint fall back to the icons of FieldIcons.
  QPixmap fieldPicture, entityPicture;

  // --- drag state ---
  enum class TDrag { None, Link, Move, ModeButton };
  TDrag drag = TDrag::None;
  TBox* dragBox = nullptr;
  // dragStart is the scene point where a link drag began; grab is the press's offset from the
  // box's top-left corner, so a moved box does not jump under the mouse.
  QPoint dragStart, grab;
  // The dashed line shown while a link is drawn; resetting it deletes the item, which also takes
  // it out of the scene.
  std::unique_ptr<QGraphicsLineItem> rubber;

  // The scene's current size; only FitSurface may make it smaller.
  int sceneWidth = 0, sceneHeight = 0;
  // while every box is placed again the surface is fitted once at the end: each change of
  // the scene's rectangle re-indexes its items
  bool placingAll = false;
  // where the next box without a recorded place goes: a row of new boxes below the others
  struct TNewRow {
    // Left is where the next box of the row goes, Top is the row's top, Height is the tallest box
    // in it, and Open says whether a row has been started.
    int Left = 0, Top = 0, Height = 0;
    bool Open = false;
  } newRow;

  // --- model ---
  void DropModel();
  void WatchModel();
  void TableAdded(TMxItem* entry);
  void TableRemoved(TMxItem* entry);
  void TableChanged(TMxItem* sender);
  void LinkAdded(TMxItem* entry);
  void LinkRemoved(TMxItem* entry);
  void LinkChanged(TMxItem* sender);
  void RemoveBox(TBox* box);
  void RemoveLink(TLink* link);
  TBox* FindBoxById(int id);

  // --- view ---
  void Select(TBox* box);
  // The room the links' cardinality texts may take beside an end, measured once on the
  // screen: every link's extent needs it.
  QSize LinkTextRoom() {
    // Measured lazily, on the first call: the wider of "0,1" and "0,N" plus 3, by the font's
    // height plus 3.
    if (linkTextRoom.isEmpty()) {
      const QFontMetrics metrics(LinkFont(kLinkFontHeight));
      linkTextRoom = QSize(std::max(metrics.horizontalAdvance(QStringLiteral("0,1")),
                                    metrics.horizontalAdvance(QStringLiteral("0,N"))) +
                               3,
                           metrics.height() + 3);
    }
    return linkTextRoom;
  }
  QSize linkTextRoom;
  void PlaceNewBox(TBox& box);
  int ArrangeWidth() const;
  TBox* BoxAt(QPoint point) const;
  void CycleMode(TBox& box);
  void FinishLinkDrag(QPoint point);
  void EndDrag();
  void GrowSurface(const QRect& rect);
  void FitSurface();
  std::vector<QRect> BoxRects() const;
  int IndexOf(const TBox* box) const;

  // --- drawing, shared by the screen and the printer ---
  void DrawLink(QPainter& painter, const TLink& link, const TPageLayout* layout) const;
  void DrawBoxOnTarget(QPainter& painter, const TBox& box, const TPageLayout& layout) const;
};

// ---------------------------------------------------------------------------- box

class TGraph::TPrivate::TBox final : public QGraphicsItem, public TGraphTable {
 public:
  // BoxAt tests this so that it skips links and the rubber line.
  enum { Type = UserType + 1 };
  enum class TPart { None, ModeButton, Title, Lines };
  struct TLine {
    std::string Text;
    bool Entity = false;  // bold and underlined, with the entity picture
    bool Indented = false;
    // The field's short type, which chooses its icon in paint.
    char FieldType = 'A';
  };

  TBox(TPrivate& graph, TMxTable* table) : graph_(graph), table_(table) {
    // a table without a recorded place gets one at its first refresh, when its height is
    // known, so that it covers no other box
    unplaced_ = table->DesignX == 0 && table->DesignY == 0;
    // a place recorded on one axis only keeps it, at the margin on the other
    if (!unplaced_ && table->DesignX == 0) table->DesignX = kArrangeMargin;
    if (!unplaced_ && table->DesignY == 0) table->DesignY = kArrangeMargin;
    // The display mode (0, 1 or 2) comes from the table, so each box opens as it was left.
    mode_ = table->DesignMode;
    setVisible(false);  // until its first refresh
    // An unplaced table sits at its recorded 0,0 until PlaceNewBox moves it.
    setPos(table->DesignX, table->DesignY);
    // the table tells its own changes (an editor's, the end of its reading)
    QObject::connect(&watch_, &TItemBridge::Changed, &watch_,
                     [this] { graph_.TableChanged(table_); });
    // From here on, every change of the table refreshes this box through TableChanged.
    watch_.Watch(table);
  }

  // --- TGraphTable ---
  TMxTable* Table() const override { return table_; }
  int Mode() const override { return mode_; }
  // The box's scene rectangle: its whole-pixel position, the fixed box width and the height its
  // lines gave it.
  QRect Rect() const override { return {pos().toPoint(), QSize(kBoxWidth, height_)}; }
  bool Selected() const override { return highlighted_; }
  std::string Title() const override { return title_; }
  std::vector<std::string> Lines() const override {
    std::vector<std::string> texts;
    texts.reserve(lines_.size());
    for (const TLine& line : lines_) texts.push_back(line.Text);
    return texts;
  }
  const std::vector<TGraphLink*>& IncomingLinks() const override { return incoming_; }
  const std::vector<TGraphLink*>& OutgoingLinks() const override { return outgoing_; }

  // --- QGraphicsItem ---
  int type() const override { return Type; }
  // Local coordinates; the position places the box in the scene.
  QRectF boundingRect() const override { return {0, 0, double(kBoxWidth), double(height_)}; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  // --- the diagram's operations ---
  void Refresh();
  void Place(int left, int top);
  // Unchanged states return early so they cost no repaint.
  void SetHighlighted(bool on) {
    if (on == highlighted_) return;
    highlighted_ = on;
    update();
  }
  // Stores the mode only; CycleMode then calls Refresh to rebuild the lines.
  void SetMode(int mode) { mode_ = mode; }
  TPart PartAt(QPoint scenePoint) const;
  const std::vector<TLine>& LineEntries() const { return lines_; }
  void RecomputeLinks();

  // incoming_ holds the links whose detail is this box, and outgoing_ those whose master it is;
  // their order decides each link's slot on the box.
  std::vector<TGraphLink*> incoming_;
  std::vector<TGraphLink*> outgoing_;
  bool unplaced_ = false;

 private:
  void BuildLines();

  TPrivate& graph_;
  TMxTable* table_;
  TItemBridge watch_;
  int mode_ = 1;
  int height_ = BoxHeight(0);
  bool highlighted_ = false;
  std::string title_;
  std::vector<TLine> lines_;
};

// ---------------------------------------------------------------------------- link

class TGraph::TPrivate::TLink final : public QGraphicsItem, public TGraphLink {
 public:
  enum { Type = UserType + 2 };

  TLink(TPrivate& graph, TMxLink* link) : graph_(graph), link_(link) {
    setZValue(-1);  // beneath every box
    QObject::connect(&watch_, &TItemBridge::Changed, &watch_,
                     [this] { graph_.LinkChanged(link_); });
    watch_.Watch(link);
  }

  // --- TGraphLink ---
  TMxLink* Link() const override { return link_; }
  // Either end may be null while no box shows that table.
  TGraphTable* MasterBox() const override { return master; }
  TGraphTable* DetailBox() const override { return detail; }
  int MasterSide() const override { return placement_.MasterSide; }
  int DetailSide() const override { return placement_.DetailSide; }
  bool Selected() const override { return selected_; }
  QRect Rect() const override { return placement_.Rect; }

  // --- QGraphicsItem ---
  int type() const override { return Type; }
  // Links are never moved from 0,0, so their local coordinates are scene coordinates.
  QRectF boundingRect() const override { return QRectF(drawn_); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    // No layout: screen coordinates and the screen's colours.
    graph_.DrawLink(*painter, *this, nullptr);
  }

  void SetSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    update();
  }
  // Joins the boxes of the link's tables (none when no box shows one).
  void Attach() {
    // FindBoxById gives the first box of each table Id; an Id with no box leaves that end null.
    master = graph_.FindBoxById(link_->Master);
    detail = graph_.FindBoxById(link_->Detail);
    if (master) master->outgoing_.push_back(this);
    if (detail) detail->incoming_.push_back(this);
    // the other links of both boxes move to make room
    if (master) master->RecomputeLinks();
    if (detail) detail->RecomputeLinks();
    // With both ends attached, the boxes' RecomputeLinks has already recomputed this link; with an
    // end missing, only this call clears its old placement.
    if (!master || !detail) Recompute();
  }
  void Detach() {
    TBox* oldMaster = master;
    TBox* oldDetail = detail;
    if (master) std::erase(master->outgoing_, static_cast<TGraphLink*>(this));
    if (detail) std::erase(detail->incoming_, static_cast<TGraphLink*>(this));
    master = detail = nullptr;
    if (oldMaster) oldMaster->RecomputeLinks();
    // A link whose two ends are the same box recomputes that box only once.
    if (oldDetail && oldDetail != oldMaster) oldDetail->RecomputeLinks();
    // Both ends are null now, so this empties the placement and the drawn rectangle.
    Recompute();
  }
  // Lets go of one box that is going away; the other end stays attached.
  void DetachFrom(TBox* box) {
    if (master == box) {
      std::erase(master->outgoing_, static_cast<TGraphLink*>(this));
      master = nullptr;
    }
    if (detail == box) {
      std::erase(detail->incoming_, static_cast<TGraphLink*>(this));
      detail = nullptr;
    }
    if (master) master->RecomputeLinks();
    if (detail) detail->RecomputeLinks();
    Recompute();
  }
  TLinkEnds Ends() const {
    TLinkEnds ends;
    // Needs both boxes; Recompute and DrawLink only call it when both are set.
    ends.MasterBox = master->Rect();
    ends.DetailBox = detail->Rect();
    SlotOn(*master, ends.MasterSlot, ends.MasterCount);
    SlotOn(*detail, ends.DetailSlot, ends.DetailCount);
    return ends;
  }
  void Recompute() {
    // Must precede any change of drawn_, which is the bounding rectangle.
    prepareGeometryChange();
    if (!master || !detail) {
      placement_ = {};
      drawn_ = {};
    } else {
      placement_ = PlaceLink(Ends());
      drawn_ = DrawnRect();
    }
    update();
  }
  // What the link draws on the screen: its lines and the cardinality texts beside its
  // ends, which stand out of the lines' rectangle on a vertical or horizontal link.
  QRect Drawn() const { return drawn_; }

  TBox* master = nullptr;
  TBox* detail = nullptr;

 private:
  void SlotOn(const TBox& box, int& slot, int& count) const {
    // the links from its masters first, then those to its details
    const int incoming = int(box.incoming_.size());
    // Example: a box with 2 incoming and 3 outgoing links has count 5, and its third outgoing link
    // takes slot 2 + 2 = 4.
    count = int(box.outgoing_.size()) + incoming;
    auto in = std::find(box.incoming_.begin(), box.incoming_.end(), this);
    if (in != box.incoming_.end()) {
      slot = int(in - box.incoming_.begin());
      return;
    }
    auto it = std::find(box.outgoing_.begin(), box.outgoing_.end(), this);
    slot = int(it - box.outgoing_.begin()) + incoming;
  }

  TPrivate& graph_;
  TMxLink* link_;
  TItemBridge watch_;
  QRect DrawnRect() const {
    // the cardinalities stand beside the ends (anchored inside the lines' rectangle), at
    // most their width across and their height up or down
    const QSize room = graph_.LinkTextRoom();
    // Example: a room of 20 by 14 widens a 100 by 60 rectangle to 140 by 88.
    return placement_.Rect.adjusted(-room.width(), -room.height(), room.width(), room.height());
  }

  TLinkPlacement placement_;
  QRect drawn_;
  bool selected_ = false;
};

// ---------------------------------------------------------------------------- box work

void TGraph::TPrivate::TBox::RecomputeLinks() {
  // Each link is placed again, with its slots on both of its boxes.
  for (TGraphLink* link : incoming_) static_cast<TLink*>(link)->Recompute();
  for (TGraphLink* link : outgoing_) static_cast<TLink*>(link)->Recompute();
}

void TGraph::TPrivate::TBox::BuildLines() {
  lines_.clear();
  title_.clear();
  if (!table_) return;
  // Mode 0 shows the title alone; mode 2 shows the full name with every entity and its fields
  // indented under it; any other mode shows the bracketed name with each field after a space.
  if (mode_ == 0) {
    title_ = table_->FullName;
  } else if (mode_ == 2) {
    title_ = table_->FullName;
    for (TMxEntity* entity : *table_->Entities) {
      lines_.push_back({entity->GetName(), true, false});
      // Null fields are skipped, so lines_ may be shorter than the fields counted.
      for (int i = 0; i < entity->WFields->Count(); ++i)
        if (TMxField* field = entity->GetField(i))
          lines_.push_back({field->FullName(), false, true, field->ShortType});
    }
  } else {
    title_ = "[" + table_->GetName() + "]";
    for (TDmField* field : *table_->Fields)
      lines_.push_back({" " + field->GetName(), false, false, field->ShortType});
  }
}

void TGraph::TPrivate::TBox::Refresh() {
  BuildLines();
  // The height is set before PlaceNewBox because that method measures the box by Rect().
  if (unplaced_) {
    unplaced_ = false;
    height_ = BoxHeight(int(lines_.size()));
    graph_.PlaceNewBox(*this);
  }
  QPoint at = pos().toPoint();
  // Writes the position back to the table, fits the height to the new lines, and moves the
  // attached links.
  Place(at.x(), at.y());
  setVisible(true);
  update();
}

// Example: Place(0, 0) from Rebuild keeps both recorded coordinates and moves the item onto them.
void TGraph::TPrivate::TBox::Place(int left, int top) {
  // 0 means "no coordinate": the recorded one stands
  if (left != 0)
    table_->DesignX = left;
  else
    left = table_->DesignX;
  if (top != 0)
    table_->DesignY = top;
  else
    top = table_->DesignY;
  int height = BoxHeight(int(lines_.size()));
  if (height != height_) {
    // Only a change of height changes the bounding rectangle, which Qt must be told of beforehand.
    prepareGeometryChange();
    height_ = height;
  }
  setPos(left, top);
  RecomputeLinks();
  // The surface grows to keep room around the box, except while every box is placed again.
  graph_.GrowSurface(Rect());
}

TGraph::TPrivate::TBox::TPart TGraph::TPrivate::TBox::PartAt(QPoint scenePoint) const {
  QPoint local = scenePoint - pos().toPoint();
  if (kModeButton.contains(local)) return TPart::ModeButton;
  if (TitleRect().contains(local)) return TPart::Title;
  // A box without lines has no lines part, so a press below its title counts as the frame.
  if (!lines_.empty() && LinesRect(height_).contains(local)) return TPart::Lines;
  return TPart::None;
}

void TGraph::TPrivate::TBox::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QPalette& palette = graph_.view.palette();
  QRect frame(0, 0, kBoxWidth, height_);
  painter->fillRect(frame, palette.color(QPalette::Button));
  painter->setPen(palette.color(QPalette::Shadow));
  painter->drawRect(frame.adjusted(0, 0, -1, -1));

  // --- mode button ---
  QFont buttonFont = graph_.view.font();
  // The mode button's glyph is 4 points larger than the view's font.
  buttonFont.setPointSizeF(buttonFont.pointSizeF() + 4);
  painter->setFont(buttonFont);
  painter->setPen(palette.color(QPalette::ButtonText));
  // Mode 2 is the fullest, so it shows "-"; the next click goes from 2 back to 0.
  painter->drawText(kModeButton, Qt::AlignCenter, mode_ == 2 ? "-" : "+");

  // --- title ---
  QRect title = TitleRect();
  painter->fillRect(title, highlighted_ ? palette.color(QPalette::Active, QPalette::Highlight)
                                        : palette.color(QPalette::Inactive, QPalette::Mid));
  QFont titleFont = graph_.view.font();
  titleFont.setPixelSize(kBoxFontHeight);
  titleFont.setBold(true);
  painter->setFont(titleFont);
  painter->setPen(highlighted_ ? palette.color(QPalette::Active, QPalette::HighlightedText)
                               : palette.color(QPalette::Inactive, QPalette::WindowText));
  QString titleText =
      QFontMetrics(titleFont).elidedText(ToQString(title_), Qt::ElideRight, title.width() - 4);
  painter->drawText(title, Qt::AlignCenter, titleText);

  // --- lines ---
  if (lines_.empty()) return;
  QRect area = LinesRect(height_);
  painter->fillRect(area, palette.color(QPalette::Base));
  QFont lineFont = graph_.view.font();
  lineFont.setPixelSize(kBoxFontHeight);
  QFont entityFont = lineFont;
  entityFont.setBold(true);
  entityFont.setUnderline(true);
  painter->setPen(palette.color(QPalette::Text));
  for (size_t i = 0; i < lines_.size(); ++i) {
    const TLine& line = lines_[i];
    // Each line takes kLineHeight pixels from the top of the lines area.
    QRect slot(area.left() + 1, area.top() + kLineHeight * int(i) + 1, area.width() - 3,
               kLineHeight);
    // Fields under an entity start 13 pixels further in.
    int indent = line.Indented ? 13 : 1;
    QRect picture(slot.left() + indent, slot.top(), kLineHeight, kLineHeight);
    const QPixmap& chosen = line.Entity ? graph_.entityPicture : graph_.fieldPicture;
    // A picture set on the diagram replaces the icons for every line of its kind.
    if (!chosen.isNull())
      painter->drawPixmap(picture, chosen);
    else if (line.Entity)
      EntityIcon().paint(painter, picture);
    else
      FieldTypeIcon(line.FieldType).paint(painter, picture);
    painter->setFont(line.Entity ? entityFont : lineFont);
    QRect text(picture.right() + 3, slot.top(), slot.right() - picture.right() - 3, kLineHeight);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      ToQString(line.Text));
  }
}

// ---------------------------------------------------------------------------- model

void TGraph::TPrivate::WatchModel() {
  // A diagram with no model watches nothing.
  if (!model) return;
  tablesWatch.Watch(model->Tables.get());
  linksWatch.Watch(model->TLinks.get());
  modelWatch.Watch(model.get());
}

void TGraph::TPrivate::DropModel() {
  // No drag may keep a box that is about to be deleted.
  EndDrag();
  // the lists report every entry as removed: every control goes
  modelWatch.Release();
  linksWatch.Release();
  tablesWatch.Release();
  while (!links.empty()) RemoveLink(links.back());
  while (!boxes.empty()) RemoveBox(boxes.back());
  // The model goes only after every item that points into it.
  model.reset();
}

void TGraph::TPrivate::TableAdded(TMxItem* entry) {
  auto* table = dynamic_cast<TMxTable*>(entry);
  // A table that is not a TMxTable or already has a box is ignored.
  if (!table || boxOfTable.count(table)) return;
  auto* box = new TBox(*this, table);
  scene.addItem(box);
  boxes.push_back(box);
  boxOfTable[table] = box;
  // The new box may be the first of its Id, which FindBoxById must see.
  boxByIdValid = false;
  // links that waited for a box of this table
  for (TLink* link : links)
    if ((!link->master && link->Link()->Master == table->Id()) ||
        (!link->detail && link->Link()->Detail == table->Id())) {
      // Detach and Attach again so that the link looks up both of its boxes afresh.
      link->Detach();
      link->Attach();
    }
}

void TGraph::TPrivate::TableRemoved(TMxItem* entry) {
  // The pointer is only compared, so a static cast is enough for the lookup.
  auto it = boxOfTable.find(static_cast<TMxTable*>(entry));
  if (it != boxOfTable.end()) RemoveBox(it->second);
}

void TGraph::TPrivate::TableChanged(TMxItem* sender) {
  // the list itself also reports changes (an assignment of the tables in place); each
  // table changed reports its own
  auto* table = dynamic_cast<TMxTable*>(sender);
  if (!table) return;
  auto it = boxOfTable.find(table);
  if (it == boxOfTable.end()) return;
  boxByIdValid = false;  // the change may be a new Id
  it->second->Refresh();
}

void TGraph::TPrivate::LinkAdded(TMxItem* entry) {
  auto* link = dynamic_cast<TMxLink*>(entry);
  // A second notice for the same link makes no second control.
  if (!link || controlOfLink.count(link)) return;
  auto* control = new TLink(*this, link);
  scene.addItem(control);
  links.push_back(control);
  controlOfLink[link] = control;
  // Joins the boxes at once and places the link.
  control->Attach();
}

void TGraph::TPrivate::LinkRemoved(TMxItem* entry) {
  auto it = controlOfLink.find(static_cast<TMxLink*>(entry));
  if (it != controlOfLink.end()) RemoveLink(it->second);
}

void TGraph::TPrivate::LinkChanged(TMxItem* sender) {
  auto it = controlOfLink.find(static_cast<TMxLink*>(sender));
  if (it == controlOfLink.end()) return;
  // Read before Detach, which would not clear the selection but may move slots.
  bool wasSelected = it->second == selectedLink;
  it->second->Detach();
  it->second->Attach();
  // the selection shows the selected table's incoming link, whichever it now is
  if (wasSelected || (selected && std::ranges::count(selected->incoming_, it->second))) {
    TBox* box = selected;
    // Select returns early for the box already selected, so it is cleared first to make it choose
    // the links again.
    Select(nullptr);
    Select(box);
  }
}

// The order matters: the drag and the selection let go of the box, then its links are detached
// (they stay and wait for another box of that table), then the box leaves the lists.
void TGraph::TPrivate::RemoveBox(TBox* box) {
  if (box == dragBox) EndDrag();
  // A highlighted master also clears the selection, since Select built that highlight from the box
  // selected.
  if (box == selected || std::ranges::count(highlightedMasters, box)) Select(nullptr);
  while (!box->incoming_.empty()) static_cast<TLink*>(box->incoming_.back())->DetachFrom(box);
  while (!box->outgoing_.empty()) static_cast<TLink*>(box->outgoing_.back())->DetachFrom(box);
  // boxes go last to first when a model leaves: search from the end
  auto it = std::find(boxes.rbegin(), boxes.rend(), box);
  // The reverse iterator is turned back into a forward one for erase.
  if (it != boxes.rend()) boxes.erase(std::next(it).base());
  boxOfTable.erase(box->Table());
  boxByIdValid = false;
  delete box;  // leaves the scene
}

void TGraph::TPrivate::RemoveLink(TLink* link) {
  // A selected link clears the whole selection before it goes.
  if (link == selectedLink) Select(nullptr);
  link->Detach();
  auto it = std::find(links.rbegin(), links.rend(), link);
  if (it != links.rend()) links.erase(std::next(it).base());
  controlOfLink.erase(link->Link());
  delete link;
}

TGraph::TPrivate::TBox* TGraph::TPrivate::FindBoxById(int id) {
  if (!boxByIdValid) {
    boxById.clear();
    // emplace keeps an existing entry, so when two boxes share an Id the one created first wins.
    for (TBox* box : boxes) boxById.emplace(box->Table()->Id(), box);  // the first one stays
    boxByIdValid = true;
  }
  auto it = boxById.find(id);
  return it == boxById.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------- view work

void TGraph::TPrivate::Select(TBox* box) {
  // Selecting the box already selected does nothing; Select(nullptr) always clears everything.
  if (box && box == selected) return;
  if (selected) selected->SetHighlighted(false);
  for (TBox* master : highlightedMasters) master->SetHighlighted(false);
  if (selectedLink) selectedLink->SetSelected(false);
  highlightedMasters.clear();
  selectedLink = nullptr;
  selected = box;
  if (!box) {
    // The status line is emptied whenever nothing is selected.
    Messages().ShowStatus("");
    return;
  }
  box->SetHighlighted(true);
  // The selected box rises above every other box.
  box->setZValue(++topZ);
  // every master is shown; the link from the first is the one selected
  for (TGraphLink* link : box->incoming_) {
    TBox* master = static_cast<TLink*>(link)->master;
    if (!master) continue;
    highlightedMasters.push_back(master);
    master->SetHighlighted(true);
    if (!selectedLink) {
      selectedLink = static_cast<TLink*>(link);
      selectedLink->SetSelected(true);
    }
  }
}

TGraph::TPrivate::TBox* TGraph::TPrivate::BoxAt(QPoint point) const {
  // topmost first
  for (QGraphicsItem* item : scene.items(QPointF(point)))
    if (item->type() == TBox::Type) return static_cast<TBox*>(item);
  return nullptr;
}

void TGraph::TPrivate::CycleMode(TBox& box) {
  // The modes cycle 0, 1, 2, 0.
  int mode = box.Mode() == 2 ? 0 : box.Mode() + 1;
  box.SetMode(mode);
  // The mode is kept in the table, so the model counts as modified.
  box.Table()->DesignMode = mode;
  model->SetModified(true);
  box.Refresh();
  // A fuller mode may push the box's lower part out of view.
  view.ScrollIntoView(&box);
}

void TGraph::TPrivate::FinishLinkDrag(QPoint point) {
  TBox* source = dragBox;
  TBox* target = nullptr;
  for (TBox* box : boxes) {
    QRect rect = box->Rect();  // edges included on every side
    // Every edge counts: for a box at x 10 and 100 wide, both x 10 and x 110 are inside.
    if (point.x() >= rect.left() && point.x() <= rect.left() + rect.width() &&
        point.y() >= rect.top() && point.y() <= rect.top() + rect.height()) {
      target = box;
      break;
    }
  }
  // A release over no box, or with no model, makes no link.
  if (!target || !model) return;
  if (target == source) {
    // a press on the lines that barely moved is a click, not a link
    if ((point - dragStart).manhattanLength() < 2 * QApplication::startDragDistance()) return;
  }
  TMxLink* created = nullptr;
  try {
    // A release on the source box after a real drag is an error, reported below.
    if (target == source)
      throw Exception(
          Translate("Une table ne peut pas être liée à elle-même : les liens "
                    "d'une table à elle-même ne sont pas pris en charge"));
    // one link between two tables, whichever way; a table may have several masters
    for (TGraphLink* link : target->outgoing_)
      if (link->DetailBox() == source)
        throw Exception(
            TranslateFormat("%s est déjà le maître de %s : deux tables ne se lient "
                            "que dans un sens",
                            target->Table()->FullName, source->Table()->FullName));
    for (TGraphLink* link : source->outgoing_)
      if (link->DetailBox() == target) throw Exception(Translate("Le lien existe déjà"));
    created = new TMxLink(model->TLinks.get());  // appended; its control comes with the notice
    created->Master = source->Table()->Id();
    created->Detail = target->Table()->Id();
    // The notice reaches LinkAdded through linksWatch, which creates the control looked up next.
    model->TLinks->NotifyAdd(created);
    auto control = controlOfLink.find(created);
    // The link stays only when an editor is set, its control exists, and the editor accepts it.
    bool keep = linkEditor && control != controlOfLink.end() && linkEditor(*control->second);
    TMxLink* link = std::exchange(created, nullptr);  // kept or gone: no longer ours to undo
    if (keep) {
      // Tells the watchers of the values the editor set.
      link->Changed();
      model->SetModified(true);
    } else {
      link->Free();
    }
  } catch (const std::exception& error) {
    // a link the editor failed on does not stay half made
    if (created) created->Free();
    Messages().ShowWarning(TranslateFormat("Ne peut lier %s à %s:", source->Table()->FullName,
                                           target->Table()->FullName) +
                           "\r" + error.what());
    // Rebuild brings the boxes and links back in step with the model after the failure.
    view.Rebuild();
  }
}

int TGraph::TPrivate::ArrangeWidth() const {
  // the visible width, and never fewer than three boxes side by side
  return std::max(view.viewport()->width(), 3 * (kBoxWidth + kArrangeGapX) + kArrangeMargin);
}

// Example: when the lowest placed box ends at y 300, the first new box goes to the margin at 300 +
// kArrangeGapY; each next box goes kBoxWidth + kArrangeGapX further right, until one would pass
// ArrangeWidth() and a row starts below.
void TGraph::TPrivate::PlaceNewBox(TBox& box) {
  const QSize size(kBoxWidth, box.Rect().height());
  QRect wanted(QPoint(newRow.Left, newRow.Top), size);
  auto covers = [this, &box](const QRect& rect) {
    for (const TBox* other : boxes)
      if (other != &box && !other->unplaced_ && other->Rect().intersects(rect)) return true;
    return false;
  };
  // while every box is placed again, nothing moves between two new boxes: the row, once
  // below every other box, stays clear (and a thousand new boxes cost no square of scans)
  const bool othersMayMove = !placingAll;
  if (!newRow.Open || wanted.right() > ArrangeWidth() || (othersMayMove && covers(wanted))) {
    // a new row below every box placed
    int bottom = 0;
    if (newRow.Open && !othersMayMove) {
      // While every box is placed again, the open row already lies below all the others, so its
      // own bottom suffices.
      bottom = newRow.Top + newRow.Height;
    } else {
      for (const TBox* other : boxes)
        if (other != &box && !other->unplaced_)
          bottom = std::max(bottom, other->Rect().top() + other->Rect().height());
    }
    // With no placed box the row starts at the margin.
    newRow = {kArrangeMargin, bottom ? bottom + kArrangeGapY : kArrangeMargin, 0, true};
    wanted.moveTopLeft(QPoint(newRow.Left, newRow.Top));
  }
  box.Table()->DesignX = wanted.left();
  box.Table()->DesignY = wanted.top();
  // The place is recorded above; Refresh then moves the box there through Place.
  box.setPos(wanted.topLeft());
  newRow.Left += kBoxWidth + kArrangeGapX;
  newRow.Height = std::max(newRow.Height, size.height());
}

void TGraph::TPrivate::EndDrag() {
  // Clears the drag state; the rubber line is deleted along with it.
  drag = TDrag::None;
  dragBox = nullptr;
  rubber.reset();  // leaves the scene
}

void TGraph::TPrivate::GrowSurface(const QRect& rect) {
  if (placingAll) return;
  // room to drag boxes further out; the surface never shrinks under a drag
  int width = std::max(sceneWidth, rect.left() + rect.width() + kBoxWidth);
  int height = std::max(sceneHeight, rect.top() + rect.height() + kBoxWidth);
  if (width == sceneWidth && height == sceneHeight) return;
  sceneWidth = width;
  sceneHeight = height;
  // The scene rectangle changes only when the size actually grows.
  scene.setSceneRect(0, 0, width, height);
}

void TGraph::TPrivate::FitSurface() {
  // Resetting the size lets the surface shrink to the boxes' extent; this is called after
  // placingAll has ended, or GrowSurface would return at once.
  sceneWidth = sceneHeight = 0;
  QSize extent = DiagramExtent(BoxRects());
  GrowSurface(QRect(QPoint(0, 0), extent));
}

std::vector<QRect> TGraph::TPrivate::BoxRects() const {
  std::vector<QRect> rects;
  rects.reserve(boxes.size());
  for (const TBox* box : boxes) rects.push_back(box->Rect());
  return rects;
}

int TGraph::TPrivate::IndexOf(const TBox* box) const {
  auto it = std::find(boxes.begin(), boxes.end(), box);
  return it == boxes.end() ? -1 : int(it - boxes.begin());
}

// ---------------------------------------------------------------------------- drawing

void TGraph::TPrivate::DrawLink(QPainter& painter, const TLink& link,
                                const TPageLayout* layout) const {
  // A link missing an end draws nothing.
  if (!link.master || !link.detail) return;
  // The smaller scale keeps the texts and chevrons in proportion on paper.
  double scale = layout ? std::min(layout->ScaleX, layout->ScaleY) : 1;
  // Never below 1 pixel, however small the scale.
  int fontHeight = std::max(1, int(std::lround(kLinkFontHeight * scale)));
  QFont font = LinkFont(fontHeight);
  // Measured on the painter's device, so a printer measures at its own resolution.
  QFontMetrics metrics(font, painter.device());
  // On the screen, points stay in scene coordinates.
  std::function<QPoint(QPoint)> convert = [](QPoint point) { return point; };
  if (layout)
    convert = [layout](QPoint point) {
      return QPoint(int(std::lround(point.x() * layout->ScaleX)) + layout->OffsetX,
                    int(std::lround(point.y() * layout->ScaleY)) + layout->OffsetY);
    };
  int chevron = std::max(1, int(std::lround(kChevron * scale)));
  TLinkDrawing drawing =
      DrawingOfLink(link.Ends(), {link.MasterSide(), link.DetailSide(), link.Rect()},
                    link.Link()->LinkType == ltOneToMany, convert, chevron, metrics.height(),
                    [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
  painter.save();
  // On the screen, nothing may paint outside the link's bounding rectangle.
  if (!layout) painter.setClipRect(link.Drawn());
  // Printed links are black; on the screen only the selected link is black and the others are
  // grey. Width 0 is a cosmetic pen, one pixel at any scale.
  painter.setPen(QPen(layout || link.Selected() ? QColor(Qt::black) : kLinkGrey, 0));
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setFont(font);
  for (const QLine& line : drawing.Lines) painter.drawLine(line);
  for (const TLinkText& text : drawing.Texts)
    painter.drawText(text.TopLeft + QPoint(0, metrics.ascent()), text.Text);
  painter.restore();
}

void TGraph::TPrivate::DrawBoxOnTarget(QPainter& painter, const TBox& box,
                                       const TPageLayout& layout) const {
  // Map diagram coordinates to the page: scaled, then shifted by the offset of the page being
  // drawn.
  auto x = [&layout](double value) {
    return int(std::lround(value * layout.ScaleX)) + layout.OffsetX;
  };
  auto y = [&layout](double value) {
    return int(std::lround(value * layout.ScaleY)) + layout.OffsetY;
  };
  QRect rect = box.Rect();
  int left = rect.left(), top = rect.top(), right = left + rect.width(),
      bottom = top + rect.height();
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(QRect(QPoint(x(left), y(top)), QPoint(x(right), y(bottom))));
  // Separates the title band from the lines.
  painter.drawLine(x(left), y(top + kTitleHeight), x(right), y(top + kTitleHeight));
  painter.drawText(QRect(QPoint(x(left), y(top)), QPoint(x(right), y(top + kTitleHeight))),
                   Qt::AlignCenter, ToQString(box.Title()));

  // --- lines, sharing the inner area ---
  const auto& lines = box.LineEntries();
  int innerLeft = x(left + 5), innerRight = x(right - 5);
  int innerTop = y(top + kTitleHeight + 5), innerBottom = y(bottom - 5);
  // The inner area is shared evenly between the lines; example: 100 pixels and 4 lines gives 25
  // each, and a box with no lines divides by 1.
  double slot = double(innerBottom - innerTop) / double(std::max<size_t>(1, lines.size()));
  QFont plain = painter.font();
  QFont entity = plain;
  entity.setBold(true);
  entity.setUnderline(true);
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    QString text = ToQString(line.Text);
    int lineLeft = innerLeft;
    // Mode 2's field lines start 20 units in from the left, with any leading space dropped.
    if (box.Mode() == 2 && !line.Entity) {
      if (text.startsWith(' ')) text.remove(0, 1);
      lineLeft = x(left + 20);
    }
    QRect lineRect(lineLeft, innerTop + int(std::lround(slot * double(i))), innerRight - lineLeft,
                   int(std::lround(slot - 1)));
    painter.setFont(box.Mode() == 2 && line.Entity ? entity : plain);
    painter.save();
    painter.setClipRect(lineRect);
    painter.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
  }
  painter.setFont(plain);
}

// ---------------------------------------------------------------------------- TGraph

TGraph::TGraph(QWidget* parent) : QGraphicsView(parent), d_(std::make_unique<TPrivate>(*this)) {
  setObjectName("grDiagram");
  d_->scene.setBackgroundBrush(kSurfaceColour);
  // An explicit rectangle stops the scene from growing with its items; GrowSurface and FitSurface
  // set it from then on.
  d_->scene.setSceneRect(0, 0, 1, 1);
  setScene(&d_->scene);
  // A diagram smaller than the view sits in its top-left corner.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::StrongFocus);
  setTransformationAnchor(QGraphicsView::NoAnchor);
}

TGraph::~TGraph() {
  // The items go while the scene still exists; the scene is a member of d_ and is destroyed with
  // it afterwards.
  d_->DropModel();
  setScene(nullptr);
}

TMxDataModel* TGraph::Model() const { return d_->model.get(); }

void TGraph::SetModel(std::unique_ptr<TMxDataModel> model) {
  // The same model passed again is already owned by d_, so this pointer gives up its ownership to
  // avoid a second owner.
  if (model && model.get() == d_->model.get()) {
    (void)model.release();  // already ours
    return;
  }
  d_->DropModel();
  d_->model = std::move(model);
  d_->WatchModel();
  // Rebuild places the boxes of the new model and fits the surface.
  Rebuild();
}

void TGraph::Rebuild() {
  ScrollToOrigin();
  // a model that read itself again has new lists
  if (d_->model && d_->tablesWatch.Item() != d_->model->Tables.get()) d_->WatchModel();
  {
    // With placingAll set, GrowSurface does nothing and PlaceNewBox lines up new boxes without
    // searching; FitSurface sizes the surface once afterwards.
    TValueScope<bool> placingAll(d_->placingAll, true);
    // the boxes with a place first, so that those without one go below them
    d_->newRow.Open = false;
    for (bool unplaced : {false, true})
      for (auto* box : d_->boxes)
        if (box->unplaced_ == unplaced) {
          // Moves each box onto its recorded place; an unplaced box gets one in the Refresh that
          // follows.
          box->Place(0, 0);
          box->Refresh();
        }
  }
  d_->FitSurface();
}

// Unlike Rebuild, this neither scrolls nor places the boxes again; it refreshes them where they
// are and then signals Resynced.
void TGraph::Resync() {
  if (d_->model && d_->tablesWatch.Item() != d_->model->Tables.get()) d_->WatchModel();
  {
    TValueScope<bool> placingAll(d_->placingAll, true);
    for (auto* box : d_->boxes) box->Refresh();
    for (auto* link : d_->links) link->Recompute();
  }
  d_->FitSurface();
  emit Resynced();
}

void TGraph::Arrange() {
  if (!d_->model || d_->boxes.empty()) return;
  std::vector<QSize> sizes;
  sizes.reserve(d_->boxes.size());
  std::unordered_map<const TPrivate::TBox*, int> indexOf;
  for (const TPrivate::TBox* box : d_->boxes) {
    // ArrangeBoxes works on indexes: the sizes, the pairs and the corners returned all follow the
    // order of boxes.
    indexOf.emplace(box, int(sizes.size()));
    sizes.push_back(box->Rect().size());
  }
  std::vector<std::pair<int, int>> pairs;
  pairs.reserve(d_->links.size());
  for (const TPrivate::TLink* link : d_->links)
    if (link->master && link->detail)
      pairs.emplace_back(indexOf[link->master], indexOf[link->detail]);
  std::vector<QPoint> corners = ArrangeBoxes(sizes, pairs, d_->ArrangeWidth());
  bool moved = false;
  {
    TValueScope<bool> placingAll(d_->placingAll, true);
    for (size_t i = 0; i < corners.size(); ++i) {
      TPrivate::TBox* box = d_->boxes[i];
      // The model is marked modified only when at least one box really moved.
      moved = moved || box->pos().toPoint() != corners[i];
      box->Place(corners[i].x(), corners[i].y());
    }
  }
  // The next new box starts a row below the arranged ones.
  d_->newRow.Open = false;
  d_->FitSurface();
  if (moved) d_->model->SetModified(true);
  ScrollToOrigin();
}

void TGraph::SetLinkEditor(TLinkEditor editor) { d_->linkEditor = std::move(editor); }

TGraphTable* TGraph::SelectedTable() const { return d_->selected; }
TGraphLink* TGraph::SelectedLink() const { return d_->selectedLink; }

void TGraph::SelectTable(TGraphTable* box) {
  // The box must be one this diagram handed out; it is cast back to its own type.
  d_->Select(box ? static_cast<TPrivate::TBox*>(box) : nullptr);
}

int TGraph::BoxCount() const { return int(d_->boxes.size()); }
// at throws std::out_of_range on an index outside 0 to BoxCount()-1.
TGraphTable* TGraph::Box(int index) const { return d_->boxes.at(size_t(index)); }

TGraphTable* TGraph::TableBoxOf(const TMxTable* table) const {
  auto it = d_->boxOfTable.find(table);
  return it == d_->boxOfTable.end() ? nullptr : it->second;
}

int TGraph::LinkCount() const { return int(d_->links.size()); }
TGraphLink* TGraph::LinkControl(int index) const { return d_->links.at(size_t(index)); }

void TGraph::ScrollIntoView(const TGraphTable* box) {
  if (box) ensureVisible(QRectF(box->Rect()), 0, 0);
}

void TGraph::ScrollToOrigin() {
  horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
  verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void TGraph::SetTablePopup(QMenu* menu) { d_->tablePopup = menu; }
void TGraph::SetAllTablesPopup(QMenu* menu) { d_->allTablesPopup = menu; }

void TGraph::SetFieldPicture(const QPixmap& picture) {
  d_->fieldPicture = picture;
  viewport()->update();
}

void TGraph::SetEntityPicture(const QPixmap& picture) {
  d_->entityPicture = picture;
  viewport()->update();
}

// ---------------------------------------------------------------------------- printing

void TGraph::ComputeLayout(TPageLayout& layout) const {
  // The printable area is the page size times the number of pages; the extent covers boxes and
  // links, and both axes get the same scale.
  layout.OffsetX = layout.OffsetY = 0;
  layout.TotalWidth = layout.PageWidth * layout.PagesAcross;
  layout.TotalHeight = layout.PageHeight * layout.PagesDown;
  std::vector<QRect> rects = d_->BoxRects();
  for (const auto* link : d_->links) rects.push_back(link->Rect());
  QSize extent = DiagramExtent(rects);
  layout.ExtentX = extent.width();
  layout.ExtentY = extent.height();
  layout.ScaleX = layout.ScaleY =
      FitScale(layout.TotalWidth, layout.TotalHeight, layout.ExtentX, layout.ExtentY);
}

void TGraph::Render(TPageLayout& layout, int column, int row) const {
  // A negative column or row draws the whole grid at once, with page borders; otherwise a single
  // page is drawn.
  bool wholeGrid = column < 0 || row < 0;
  if (wholeGrid) {
    ComputeLayout(layout);
  } else {
    // Example: with PageWidth 1000, column 2 shifts the drawing by -2000, so that page begins at
    // the origin.
    layout.OffsetX = -(layout.PageWidth * column);
    layout.OffsetY = -(layout.PageHeight * row);
    layout.ScaleX = layout.ScaleY =
        FitScale(layout.TotalWidth, layout.TotalHeight, layout.ExtentX, layout.ExtentY);
  }
  // Without a canvas only the layout is computed.
  if (!layout.Canvas) return;
  QPainter& painter = *layout.Canvas;
  painter.save();
  QFont font = painter.font();
  // The box text is 10 pixels scaled, and never under 1 pixel.
  font.setPixelSize(std::max(1, int(std::lround(10 * layout.ScaleY))));
  painter.setFont(font);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBackgroundMode(Qt::TransparentMode);
  // Boxes are drawn before links.
  for (const auto* box : d_->boxes) d_->DrawBoxOnTarget(painter, *box, layout);
  for (const auto* link : d_->links) d_->DrawLink(painter, *link, &layout);
  if (wholeGrid) {
    painter.setPen(QPen(kLinkGrey, 0));
    for (int i = 1; i < layout.PagesAcross; ++i) {
      // Example: 3 pages across a width of 3000 put borders at x 1000 and x 2000.
      int x = int(std::lround(double(layout.TotalWidth) / layout.PagesAcross * i));
      painter.drawLine(x, 0, x, layout.TotalHeight);
    }
    for (int i = 1; i < layout.PagesDown; ++i) {
      int y = int(std::lround(double(layout.TotalHeight) / layout.PagesDown * i));
      painter.drawLine(0, y, layout.TotalWidth, y);
    }
  }
  painter.restore();
}

// ---------------------------------------------------------------------------- mouse and keys

void TGraph::mousePressEvent(QMouseEvent* event) {
  using TPart = TPrivate::TBox::TPart;
  // A press is ignored with no model, or while another button already drives a drag.
  if (!d_->model || d_->drag != TPrivate::TDrag::None) return;
  // Every test below works in scene coordinates.
  QPoint point = mapToScene(event->position().toPoint()).toPoint();
  TPrivate::TBox* box = d_->BoxAt(point);
  TPart part = box ? box->PartAt(point) : TPart::None;
  if (part == TPart::ModeButton) {
    // the button is a control of its own: a click on it selects nothing
    if (event->button() == Qt::LeftButton) {
      d_->drag = TPrivate::TDrag::ModeButton;
      d_->dragBox = box;
    }
    return;
  }
  if (box && part == TPart::None) return;  // the box's own frame takes no mouse events
  if (box) d_->Select(box);
  // True when no other mouse button is held down.
  bool alone = event->buttons() == event->button();
  // A press on the lines with any button starts drawing a link.
  if (part == TPart::Lines) {
    d_->drag = TPrivate::TDrag::Link;
    d_->dragBox = box;
    d_->dragStart = point;
    d_->rubber = std::make_unique<QGraphicsLineItem>(QLineF(point, point));
    d_->rubber->setPen(QPen(palette().color(QPalette::Text), 2, Qt::DashLine));
    // Above every box, whose Z rises by one at each selection.
    d_->rubber->setZValue(1e9);
    d_->scene.addItem(d_->rubber.get());
  } else if (part == TPart::Title && event->button() == Qt::LeftButton && alone) {
    d_->drag = TPrivate::TDrag::Move;
    d_->dragBox = box;
    d_->grab = point - box->pos().toPoint();
  } else if (event->button() == Qt::RightButton && alone) {
    // On a box the table menu opens, anywhere else the diagram's menu.
    QMenu* menu = box ? d_->tablePopup : d_->allTablesPopup;
    if (menu) menu->popup(event->globalPosition().toPoint());
  }
}

void TGraph::mouseMoveEvent(QMouseEvent* event) {
  QPoint point = mapToScene(event->position().toPoint()).toPoint();
  if (d_->drag == TPrivate::TDrag::Link && d_->rubber) {
    d_->rubber->setLine(QLineF(d_->dragStart, point));
  } else if (d_->drag == TPrivate::TDrag::Move) {
    TPrivate::TBox* box = d_->dragBox;
    // Clamped at 0, so no box goes to negative coordinates.
    int left = std::max(0, point.x() - d_->grab.x());
    int top = std::max(0, point.y() - d_->grab.y());
    QPoint at = box->pos().toPoint();
    // A move that changes nothing leaves the model unmodified.
    if (left != at.x() || top != at.y()) d_->model->SetModified(true);
    // the model's notice may have refreshed every box, never removed one
    if (d_->dragBox == box) box->Place(left, top);
  }
}

void TGraph::mouseReleaseEvent(QMouseEvent* event) {
  QPoint point = mapToScene(event->position().toPoint()).toPoint();
  // Copied first, because EndDrag clears them.
  TPrivate::TDrag drag = d_->drag;
  TPrivate::TBox* box = d_->dragBox;
  d_->EndDrag();
  if (drag == TPrivate::TDrag::Link) {
    d_->dragBox = box;  // the source, for the end of the drag only
    d_->FinishLinkDrag(point);
    d_->dragBox = nullptr;
  } else if (drag == TPrivate::TDrag::ModeButton &&
             box->PartAt(point) == TPrivate::TBox::TPart::ModeButton) {
    d_->CycleMode(*box);
  }
}

void TGraph::keyPressEvent(QKeyEvent* event) {
  // Space is the mode button of the selected box, for those who work without a mouse
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && d_->selected) {
    d_->CycleMode(*d_->selected);
    event->accept();
    return;
  }
  bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
  std::optional<TDirection> direction;
  switch (event->key()) {
    case Qt::Key_Left:
      direction = TDirection::Left;
      break;
    case Qt::Key_Right:
      direction = TDirection::Right;
      break;
    case Qt::Key_Up:
      direction = TDirection::Up;
      break;
    case Qt::Key_Down:
      direction = TDirection::Down;
      break;
    default:
      break;
  }
  // Shift is allowed, so that Shift+Tab gets through.
  bool plain = (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier;
  // Other keys, and keys with other modifiers, go to the view as usual.
  if ((!direction && !tab) || !plain || d_->boxes.empty()) {
    QGraphicsView::keyPressEvent(event);
    return;
  }
  event->accept();
  std::vector<QRect> rects = d_->BoxRects();
  int from = d_->IndexOf(d_->selected);
  int to = -1;
  if (tab) {
    bool forward = event->key() == Qt::Key_Tab;
    // Tab and Shift+Tab walk the boxes in reading order.
    to = NextInReadingOrder(rects, from, forward);
    // past the last box the focus goes on to the window's next control
    if (to < 0) {
      QGraphicsView::focusNextPrevChild(forward);
      return;
    }
  } else {
    // With nothing selected, an arrow selects the first box in reading order.
    to = from < 0 ? NextInReadingOrder(rects, -1, true)
                  : NearestInDirection(rects, from, *direction);
  }
  // No box in that direction: the selection stays.
  if (to < 0) return;
  d_->Select(d_->boxes[size_t(to)]);
  ScrollIntoView(d_->boxes[size_t(to)]);
}

}  // namespace sorbelin
