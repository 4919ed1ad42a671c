// TEntityOutline: the tree of the entities of a set and their fields, from which the user
// drags fields into a step (the step editor) or a formula (the formula editor). Every
// mouse-down notes the pressed entity and field, which the drop target reads; a drag
// carries them as mime data (designer/OutlineDrag.h) so that any target can take them.
#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

#include "designer/EntityOutlineModel.h"

class QDrag;

namespace sorbelin {

class TEntityOutline : public QTreeView {
  Q_OBJECT
 public:
  explicit TEntityOutline(QWidget* parent = nullptr);

  TMxEntityList* Entities() const { return model_->Entities(); }
  // The tree follows `entities` from now on (none: an empty tree); see
  // TEntityOutlineModel::SetEntities.
  void SetEntities(TMxEntityList* entities);
  // Filters asked for every entity and field about to be shown (TMxAskEvent); set them
  // before the entities.
  void SetOnEntityAdded(TMxAskEvent filter) { model_->OnEntityAdded = std::move(filter); }
  void SetOnFieldAdded(TMxAskEvent filter) { model_->OnFieldAdded = std::move(filter); }
  void DropEmptyRoots() { model_->DropEmptyRoots(); }

  // What the last mouse-down pressed: the entity of an entity node, or the entity of a
  // field node with the field its entry designates; none once the node is gone.
  TMxEntity* PressedEntity() const { return model_->EntityOf(pressed_); }
  TMxField* PressedField() const { return model_->FieldOf(pressed_); }

  TEntityOutlineModel& Model() const { return *model_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // The drag of the pressed entity or field.
  void startDrag(Qt::DropActions supportedActions) override;
  // Runs the drag (QDrag::exec); a test puts its own drop target here.
  virtual Qt::DropAction ExecuteDrag(QDrag& drag, Qt::DropActions actions);

 private:
  TEntityOutlineModel* model_;
  QPersistentModelIndex pressed_;
};

}  // namespace sorbelin
