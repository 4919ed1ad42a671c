// TMxQueryEditor: what binds a query to the controls that edit it, without a window of its
// own. It shows the query's steps in a list box and one of them in the step editor, gives
// the entity tree the entities of the shown step's set, turns drops from the tree into
// fields of the step, and rebuilds the statements for display after every edit. The
// designer window listens to its two signals: Changed (the query, its steps or the shown
// step changed: enable the commands again) and SQLChanged (the statements were built
// again, for display or by a run: show the shown step's). The controls may go before it:
// each is let go when it is destroyed.
#pragma once

#include <QListWidget>
#include <QObject>
#include <QPointer>

#include "designer/ItemBridge.h"
#include "designer/OutlineDrag.h"
#include "designer/StepEditor.h"

namespace sorbelin {

class TEntityOutline;
class TMxQuery;
class TMxQueryStep;

// It takes the entity tree's drags over the step editor (TOutlineDrops).
class TMxQueryEditor : public QObject, private TOutlineDrops {
  Q_OBJECT
 public:
  explicit TMxQueryEditor(QObject* parent = nullptr);
  ~TMxQueryEditor() override;

  TMxStepEditor* StepEditor() const { return stepEditor_; }
  void SetStepEditor(TMxStepEditor* editor);
  TEntityOutline* EntityOutline() const { return outline_; }
  void SetEntityOutline(TEntityOutline* outline);
  // One line per step, in the query's order; a click on a line shows that step.
  QListWidget* StepsListBox() const { return stepsList_; }
  void SetStepsListBox(QListWidget* list);

  // The query edited (none: nothing). The coordinator does not own it; it must be given
  // another (or none) before the query goes.
  TMxQuery* Query() const { return query_; }
  void SetQuery(TMxQuery* query);
  // The step shown by the step editor; none without one.
  TMxQueryStep* Step() const;
  void SetStep(TMxQueryStep* step);

  // The step of the list box's line `row`, or none.
  TMxQueryStep* StepOfLine(int row) const;
  // Builds the statements of every step for display (after an edit); errors go to the
  // process-wide handler and leave the step without statement. The step editor then
  // shows the shown step's link warnings.
  void UpdateSQL();

 signals:
  void Changed();
  void SQLChanged();

 private:
  bool CanDrop(const TOutlineDragData& data) const override;
  void Drop(const TOutlineDragData& data) override { AddDropped(data); }
  void StepAdded(TMxItem* item);
  void StepRemoved(TMxItem* item);
  void StepSelected();
  void StepEditorChanged();
  int LineOf(const TMxQueryStep* step) const;
  // The entity and field a drag from the tree names, in the shown step's model.
  bool AddDropped(const TOutlineDragData& data);

  TMxQuery* query_ = nullptr;
  TItemBridge queryWatch_, stepsWatch_;
  QPointer<TMxStepEditor> stepEditor_;
  QPointer<TEntityOutline> outline_;
  QPointer<QListWidget> stepsList_;
  QMetaObject::Connection listConnection_;
};

}  // namespace sorbelin
