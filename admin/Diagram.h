// The data model diagram of the administration program: one box per table, one line per
// link, on a graphics view the data model window shows. The diagram owns the model it
// shows and follows it through the items' notifications, so that every change made by
// an editor or a model operation shows at once. The same drawing code renders the
// diagram on a printer or a preview surface (TPageLayout).
#pragma once

#include <QGraphicsView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPainter;
class QPixmap;

namespace sorbelin {

class TMxDataModel;
class TMxLink;
class TMxTable;
class TGraph;
class TGraphLink;

// A table's box: 200 units wide, its height following its display mode and lines.
class TGraphTable {
 public:
  virtual ~TGraphTable() = default;
  virtual TMxTable* Table() const = 0;
  // 0 title only, 1 "[name]" and the fields, 2 the entities with their fields.
  virtual int Mode() const = 0;
  // The box's rectangle in diagram coordinates (the display scrolled to its origin).
  virtual QRect Rect() const = 0;
  virtual bool Selected() const = 0;
  // The texts of the title and of the lines as the box shows them.
  virtual std::string Title() const = 0;
  virtual std::vector<std::string> Lines() const = 0;
  // The links from the table's masters, in the order the model lists them; a table may
  // have several masters. IncomingLink is the first of them (nullptr without master).
  virtual const std::vector<TGraphLink*>& IncomingLinks() const = 0;
  TGraphLink* IncomingLink() const {
    return IncomingLinks().empty() ? nullptr : IncomingLinks().front();
  }
  virtual const std::vector<TGraphLink*>& OutgoingLinks() const = 0;
};

// A link's line between its master's and its detail's boxes.
class TGraphLink {
 public:
  virtual ~TGraphLink() = default;
  virtual TMxLink* Link() const = 0;
  virtual TGraphTable* MasterBox() const = 0;  // nullptr when no box shows the table
  virtual TGraphTable* DetailBox() const = 0;
  virtual int MasterSide() const = 0;  // 0 right, 1 bottom, 2 left, 3 top
  virtual int DetailSide() const = 0;
  virtual bool Selected() const = 0;
  // The control's rectangle in diagram coordinates (empty without both boxes).
  virtual QRect Rect() const = 0;
};

// The page layout of a printout or a preview: the surface drawn on, the diagram's
// extent, the page grid and the scale from diagram units to the surface's.
struct TPageLayout {
  QPainter* Canvas = nullptr;
  int ExtentX = 0, ExtentY = 0;
  int PageWidth = 0, PageHeight = 0;
  int PagesAcross = 1, PagesDown = 1;
  int TotalWidth = 0, TotalHeight = 0;
  int OffsetX = 0, OffsetY = 0;
  double ScaleX = 1, ScaleY = 1;
};

// Called with the control of a link just made by dragging; true keeps the link.
using TLinkEditor = std::function<bool(TGraphLink& link)>;

class TGraph : public QGraphicsView {
  Q_OBJECT
 public:
  explicit TGraph(QWidget* parent = nullptr);
  ~TGraph() override;  // destroys the model

  // The model shown, owned by the diagram; replacing it destroys the previous one.
  TMxDataModel* Model() const;
  void SetModel(std::unique_ptr<TMxDataModel> model);
  // Scrolls to the origin and places every box at its recorded position.
  void Rebuild();
  // Refreshes every box and link, then emits Resynced.
  void Resync();
  // The editor of a link just drawn on the diagram (the window gives its link editor);
  // none: a drawn link is discarded.
  void SetLinkEditor(TLinkEditor editor);

  TGraphTable* SelectedTable() const;
  TGraphLink* SelectedLink() const;
  void SelectTable(TGraphTable* box);  // nullptr selects nothing
  int BoxCount() const;
  TGraphTable* Box(int index) const;
  TGraphTable* TableBoxOf(const TMxTable* table) const;
  int LinkCount() const;
  TGraphLink* LinkControl(int index) const;
  // Places every box again so that none covers another, masters above their details
  // (the "Disposer" command); the model is modified when a box moved.
  void Arrange();
  // Scrolls so that the box is in view, and to the origin.
  void ScrollIntoView(const TGraphTable* box);
  void ScrollToOrigin();

  // The menu a right click on a table's title opens (not owned), and the one on the bare
  // surface.
  void SetTablePopup(QMenu* menu);
  void SetAllTablesPopup(QMenu* menu);
  void SetFieldPicture(const QPixmap& picture);
  void SetEntityPicture(const QPixmap& picture);

  // --- printing ---
  // Computes the layout's totals, extents and scale for its canvas, page size and grid.
  void ComputeLayout(TPageLayout& layout) const;
  // Draws the whole grid (column and row -1, with the page lines) or one page of it.
  void Render(TPageLayout& layout, int column = -1, int row = -1) const;

 signals:
  // After every Resync: the window runs its enabling rules there.
  void Resynced();

 protected:
  // The diagram takes the surface's mouse: selection, moves, link drags and pop-ups.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Arrow keys move the selection to the nearest box that way, Tab in reading order;
  // Space switches the selected box's display mode as its button does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct TPrivate;
  std::unique_ptr<TPrivate> d_;
};

}  // namespace sorbelin
