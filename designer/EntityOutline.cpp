#include "designer/EntityOutline.h"

#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>

#include "datamodel/MxEntities.h"
#include "designer/OutlineDrag.h"

namespace sorbelin {

TEntityOutline::TEntityOutline(QWidget* parent)
    : QTreeView(parent), model_(new TEntityOutlineModel(this)) {
  setModel(model_);
  setHeaderHidden(true);
  // every node is one line: the view then never measures the 20,000 fields of a big set
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
}

void TEntityOutline::SetEntities(TMxEntityList* entities) {
  pressed_ = QPersistentModelIndex();
  model_->SetEntities(entities);
}

void TEntityOutline::mousePressEvent(QMouseEvent* event) {
  pressed_ = QPersistentModelIndex();
  const QPoint position = event->position().toPoint();
  const QModelIndex index = indexAt(position);
  if (!index.isValid()) return;  // nothing under the mouse: not even the usual handling
  pressed_ = index;
  // near the left edge an entity node only opens or closes
  if (model_->IsEntityNode(index) && event->button() == Qt::LeftButton &&
      position.x() < visualRect(index).height()) {
    setExpanded(index, !isExpanded(index));
    return;
  }
  QTreeView::mousePressEvent(event);
}

void TEntityOutline::startDrag(Qt::DropActions supportedActions) {
  TMxEntity* entity = PressedEntity();
  if (!entity) return;
  TMxField* field = PressedField();
  if (!field && !model_->IsEntityNode(pressed_)) return;  // an entry designating nothing
  auto* drag = new QDrag(this);                           // Qt disposes of it when the drag ends
  drag->setMimeData(EncodeOutlineDrag(MakeOutlineDragData(*entity, field)).release());
  const QIcon icon = model_->data(pressed_, Qt::DecorationRole).value<QIcon>();
  drag->setPixmap(
      icon.pixmap(iconSize().isValid() ? iconSize() : QSize(16, 16), devicePixelRatioF()));
  ExecuteDrag(*drag, supportedActions);
}

Qt::DropAction TEntityOutline::ExecuteDrag(QDrag& drag, Qt::DropActions actions) {
  return drag.exec(actions, Qt::CopyAction);
}

}  // namespace sorbelin
