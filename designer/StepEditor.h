// TMxStepEditor: the working surface of one step. Each field of the step is a column
// header (a TVField panel: check box, total symbol, name, filter, sort mark) grouped under
// the entity it comes from (a TVEntity panel that opens and closes), above the data grid
// whose columns line up with the headers and scroll with them. The user drops fields
// from the entity tree on the grid, swaps fields and entities by dragging their headers,
// resizes columns, chooses totals and entity criteria from pop-up menus and deletes the
// current field with the Delete key. Every edit changes the step at once; the editor
// follows the step only through its notifications (item bridges), so that other views
// stay in step, and tells its owner what happened by its signals.
// Three tabs: the rows ("Données"), the design of the step's report ("Conception") and
// its preview ("Prévisualisation").
#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/ItemBridge.h"
#include "designer/MxGrid.h"
#include "designer/OutlineDrag.h"
#include "drivers/MxIntf.h"

class QCheckBox;
class QDrag;
class QLabel;
class QMenu;
class QScrollBar;
class QTabWidget;
class QToolButton;

namespace sorbelin {

class TMxQueryEntity;
class TMxQueryField;
class TMxQueryStep;
class TMxStepEditor;
class TReportDesigner;
class TReportPreview;
class TVEntity;
class TVEntityPanel;
class TVFieldPanel;
class TStepSplitter;
class TStepHeader;

// The refresh levels: what changed since the last layout.
enum TStepRefresh { srPositions = 0, srWidths = 1, srTexts = 2, srStructure = 3 };

// One field of the step as a column header, and the grid's column beneath it. Not stored:
// a view of its query field.
class TVField : public TMxItem, public TMxGridColumn {
 public:
  TVField(TVEntity& entity, TMxQueryField& field);
  ~TVField() override;

  TMxQueryField* Field() const { return field_; }
  TVEntity& Entity() const { return entity_; }
  TMxStepEditor& Editor() const;
  // The column's width in pixels: the field's DesignWidth, 100 when it has none.
  int Width() const;
  // Stores the width into the field's DesignWidth, at least 30; 0 fits the name.
  void SetWidth(int value);

  TVFieldPanel& Panel() const { return *panel_; }
  TStepSplitter& Splitter() const { return *splitter_; }
  void Layout(int level, int left);
  void RefreshTexts();

  // --- the grid's column: the field's value, black when the field is checked ---
  int GridWidth() const override { return Width(); }
  std::string GridTitle() const override;
  QColor GridColor(const QPalette& palette) const override;
  QColor GridFontColor(const QPalette& palette) const override;
  std::string GridText(TIMxDataset& rows) const override;

 private:
  TVEntity& entity_;
  TMxQueryField* field_;
  TItemBridge watch_;
  TVFieldPanel* panel_;
  TStepSplitter* splitter_;
};

// One entity of the step: a header strip over its fields when expanded, a single narrow
// column of the grid when collapsed.
class TVEntity : public TMxItem, public TMxGridColumn {
 public:
  TVEntity(TMxStepEditor& editor, TMxQueryEntity& entity);
  ~TVEntity() override;

  TMxQueryEntity* Entity() const { return entity_; }
  TMxStepEditor& Editor() const { return editor_; }
  bool Expanded() const { return expanded_; }
  void SetExpanded(bool value);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TVField& Field(int index) const { return *fields_.at(static_cast<size_t>(index)); }
  int IndexOf(const TVField* field) const;
  // The view of a query field of this entity, or none.
  TVField* FindField(const TMxQueryField* field) const;
  // Swaps two fields' places, in the view and in the query entity.
  void SwapFields(int first, int second);

  TVEntityPanel& Panel() const { return *panel_; }
  // The entity's caption: its name, and the criteria chosen for it.
  std::string Caption() const;
  void Layout(int level, int left);
  // Width taken by the entity's columns.
  int ColumnsWidth() const;

  // --- the grid's column while collapsed: grey, without values ---
  int GridWidth() const override { return ColumnsWidth(); }
  std::string GridTitle() const override { return Caption(); }
  QColor GridColor(const QPalette& palette) const override;
  std::string GridText(TIMxDataset&) const override { return {}; }

 private:
  void FieldAdded(TMxItem* item);
  void FieldRemoved(TMxItem* item);
  void Exchanged();

  TMxStepEditor& editor_;
  TMxQueryEntity* entity_;
  TItemBridge watch_;
  std::vector<std::unique_ptr<TVField>> fields_;
  bool expanded_ = true;
  bool swapping_ = false;
  TVEntityPanel* panel_;
};

// What the step editor asks whoever binds it (the query editor) about drags from the
// entity tree over its grid or its free header area.
class TOutlineDrops {
 public:
  virtual ~TOutlineDrops() = default;
  // Whether the drag may drop here.
  virtual bool CanDrop(const TOutlineDragData& data) const = 0;
  // The drop, into the step shown.
  virtual void Drop(const TOutlineDragData& data) = 0;
};

class TMxStepEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TMxStepEditor(QWidget* parent = nullptr);
  ~TMxStepEditor() override;

  // --- the step ---
  TMxQueryStep* Step() const { return step_; }
  // Shows `step` (none: an empty editor); nothing happens when it is shown already.
  void ShowStep(TMxQueryStep* step);
  int EntityCount() const { return static_cast<int>(entities_.size()); }
  TVEntity& Entity(int index) const { return *entities_.at(static_cast<size_t>(index)); }
  int IndexOf(const TVEntity* entity) const;
  // The header of the field whose FullName is `fullName` (the first of that name), or none.
  TVField* FindField(const std::string& fullName) const;
  // Swaps two entities' places, in the view and in the step.
  void SwapEntities(int first, int second);

  // --- the current item: a field or an entity ---
  TMxItem* CurrentItem() const { return current_; }
  void SelectItem(TMxItem* item);
  TVField* SelectedField() const;
  TVEntity* SelectedEntity() const;
  // Frees the current field's query field (the entity goes with its last field); the
  // field before it becomes current. False when no field is current.
  bool DeleteCurrentField();

  // --- updates ---
  // While updating (a batch of edits), changes are only noted; the last EndUpdate lays out
  // once and tells the owner (SQLOutdated, Changed).
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }
  void Refresh(int level);

  // --- geometry ---
  int IndicatorWidth() const { return indicatorWidth_; }
  void SetIndicatorWidth(int value);
  int ScrollOffset() const { return offset_; }
  // Heights of an entity strip and of a field header.
  int EntityHeight() const { return entityHeight_; }
  int FieldHeight() const { return fieldHeight_; }
  int HeaderHeight() const { return entityHeight_ - 1 + fieldHeight_; }
  int SplitterWidth() const;

  // --- tabs ---
  // The shown step's statement was built again: the strip above the tabs (pnLinkWarning,
  // its text laLinkWarning) shows the step's link warnings, and is hidden without any.
  void ShowLinkWarning();

  // Shows the rows' tab (before a run).
  void ShowDataTab();
  // The report's design or preview is shown.
  bool ReportTabShown() const;
  // The report editor, made on the first visit of the design tab (none before).
  TReportDesigner* ReportDesigner() const { return reportDesigner_; }
  // The preview, only while the preview tab shows one.
  TReportPreview* ReportPreview() const { return preview_; }

  TMxGrid& Grid() const { return *grid_; }
  QScrollBar& HorizontalBar() const { return *scrollBar_; }
  QTabWidget& Pages() const { return *pages_; }
  QMenu& TotalsMenu() const { return *totalsMenu_; }
  // The criteria menu last shown for an entity, or none.
  QMenu* CriteriaMenu() const { return criteriaMenu_.get(); }

  // The glyph of every field's filter button.
  const QIcon& FilterPicture() const;
  void SetFilterPicture(const QIcon& picture);

  // Who takes the entity tree's drags (not owned; none: the editor takes none).
  void SetOutlineDrops(TOutlineDrops* drops) { drops_ = drops; }

  // --- what the panels ask of the editor ---
  // Opens the totals menu for a field at a screen position.
  void PopupTotals(TVField& field, const QPoint& globalPos);
  // Opens the criteria menu of an entity, when its source entity has criteria.
  void PopupCriteria(TVEntity& entity, const QPoint& globalPos);
  // A double-click on a field's name: FieldRenameAsked, whose slot asks the name and
  // gives it to SetFieldName.
  void RenameField(TVField& field);
  // Stores `name` as the field's display name, unless the step cannot take it (said in a
  // warning); false then.
  bool SetFieldName(TVField& field, const std::string& name);
  void EditFilter(TVField& field);
  void CheckField(TVField& field, bool checked);
  // Starts dragging a field's or an entity's header.
  void StartItemDrag(TMxItem& item, QWidget& source);
  // What is being dragged, while a header drag lasts.
  TMxItem* DraggedItem() const { return dragged_; }
  // Whether `target` takes the header being dragged, and the drop.
  bool AcceptsItemDrop(const TMxItem& target) const;
  void DropItem(TMxItem& target);
  // Outline drags over the grid or the free area.
  bool AcceptsOutlineDrop(const QMimeData& mime);
  bool DropOutline(const QMimeData& mime);
  // The step's query is edited: it is marked modified.
  void MarkModified();

 signals:
  // The current item (a field, an entity or none) changed.
  void FieldSelected();
  // Another step (or none) is shown.
  void StepSelected();
  // Something shown changed: the owner enables its commands again.
  void Changed();
  // The step's statement is to be built again (after an edit).
  void SQLOutdated();
  // The current field's filter or formula is to be edited (the formula editor's door);
  // the query is marked modified once the slot returns.
  void FormulaEditAsked();
  // The user asked to rename `field` (a double-click on its name).
  void FieldRenameAsked(TVField& field);

 protected:
  // Runs a header drag (QDrag::exec); a test puts its own drop target here.
  virtual Qt::DropAction ExecuteDrag(QDrag& drag);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TVEntity;
  friend class TVField;
  void EntityAdded(TMxItem* item);
  void EntityRemoved(TMxItem* item);
  void EntitiesExchanged();
  void StepChanged();
  void StepGone();
  void PlaceChildren();
  // A header that goes: neither the grid nor the selection keeps it.
  void ForgetColumn(TMxItem* item, const TMxGridColumn* column);
  void FillTotalsMenu();
  void TabChanged(int index);
  void ShowReportDesign();
  void OpenPreview();
  void ClosePreview();
  void UnbindReport();

  TMxQueryStep* step_ = nullptr;
  TItemBridge stepWatch_, entitiesWatch_;
  TOutlineDrops* drops_ = nullptr;
  std::vector<std::unique_ptr<TVEntity>> entities_;
  TMxItem* current_ = nullptr;
  TMxItem* dragged_ = nullptr;
  int updateCount_ = 0;
  int pending_ = -1;  // the highest level asked for while no layout could run
  bool buildingSQL_ = false;
  bool swapping_ = false;
  int indicatorWidth_ = 36;
  int offset_ = 0;
  int entityHeight_ = 18;
  int fieldHeight_ = 49;

  QWidget* linkWarning_;  // a warning icon and laLinkWarning, over the tabs
  QLabel* linkWarningText_;
  QTabWidget* pages_;
  QWidget* dataPage_;
  TStepHeader* header_;
  TStepSplitter* indicatorSplitter_;
  TMxGrid* grid_;
  QScrollBar* scrollBar_;
  QMenu* totalsMenu_;
  std::unique_ptr<QMenu> criteriaMenu_;
  QWidget* designPage_;
  QWidget* previewPage_;
  TReportDesigner* reportDesigner_ = nullptr;
  bool reportBound_ = false;  // the design tab was shown for the current step
  TReportPreview* preview_ = nullptr;
  int tab_ = 0;
  TBookmark bookmark_;                            // the row to come back to on the rows' tab
  mutable std::unique_ptr<QIcon> filterPicture_;  // made when first asked for
};

// --- the headers' widgets, which the tests reach by their children's names ---

// A field's header: check box cbChecked, total symbol laTotal, name laName, filter
// button btFilter, filter text laFilter and sort mark laSort.
class TVFieldPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TVFieldPanel(TVField& field, QWidget* parent);
  TVField& Field() const { return field_; }
  QCheckBox& CheckBox() const { return *cbChecked_; }
  QLabel& TotalLabel() const { return *laTotal_; }
  QLabel& NameLabel() const { return *laName_; }
  QToolButton& FilterButton() const { return *btFilter_; }
  QLabel& FilterLabel() const { return *laFilter_; }
  QLabel& SortLabel() const { return *laSort_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TVField& field_;
  QCheckBox* cbChecked_;
  QLabel* laTotal_;
  QLabel* laName_;
  QToolButton* btFilter_;
  QLabel* laFilter_;
  QLabel* laSort_;
  QPoint pressed_;
  bool pressing_ = false;
};

// An entity's header: the open/close button btExpand and the caption laEntity.
class TVEntityPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TVEntityPanel(TVEntity& entity, QWidget* parent);
  TVEntity& Entity() const { return entity_; }
  QToolButton& ExpandButton() const { return *btExpand_; }
  QLabel& CaptionLabel() const { return *laEntity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TVEntity& entity_;
  QToolButton* btExpand_;
  QLabel* laEntity_;
  QPoint pressed_;
  bool pressing_ = false;
};

// A vertical bar the user drags sideways: a field's right edge or the indicator's.
class TStepSplitter : public QWidget {
  Q_OBJECT
 public:
  explicit TStepSplitter(QWidget* parent);

 signals:
  // The bar was grabbed; it is dragged, its left edge to `left`.
  void Pressed();
  void Moved(int left);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int grab_ = -1;  // where the bar was grabbed, from its left edge
};

// The mime type of a header dragged within its step editor.
inline constexpr const char* kStepItemMimeType = "application/x-sorbelin-step-item";

}  // namespace sorbelin
