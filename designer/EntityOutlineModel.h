// The tree behind TEntityOutline: one root node per entity of an entity list, under it
// one node per entry of the entity's WFields (text: the display name of the field the
// entry designates). It is built and kept up to date only by the item notifications (item
// bridges) of the list, of each entity and its WFields, of each entry and of each
// designated field: an entity or field added, removed or renamed changes that node alone.
#pragma once

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "designer/ItemBridge.h"

namespace sorbelin {

class TMxEntity;
class TMxEntityList;
class TMxField;

// A filter: given the item about to be shown, it may set `accept` to false. The entity
// filter gets the entity; the field filter gets the field the entry designates, or the
// entry itself when it designates none.
using TMxAskEvent = std::function<void(TMxItem* item, bool& accept)>;

class TEntityOutlineModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TEntityOutlineModel(QObject* parent = nullptr);
  ~TEntityOutlineModel() override;

  TMxEntityList* Entities() const { return entities_; }
  // Unsubscribes from the list shown, then subscribes to `entities` (none: an empty
  // tree); the notifications replayed by the subscription build the tree. Setting the
  // same list again builds the tree again (after its entities were replaced wholesale).
  void SetEntities(TMxEntityList* entities);
  // Removes the entity nodes left without field nodes, from the last to the first; they
  // no longer follow their entity.
  void DropEmptyRoots();

  TMxAskEvent OnEntityAdded;
  TMxAskEvent OnFieldAdded;

  // --- what a node stands for ---
  bool IsEntityNode(const QModelIndex& index) const;
  // The entity of an entity node, or the entity owning the entry of a field node.
  TMxEntity* EntityOf(const QModelIndex& index) const;
  // The WFields entry of a field node, else none.
  TMxItem* EntryOf(const QModelIndex& index) const;
  // The field the entry of a field node designates now (the entity's field at the
  // entry's position), else none.
  TMxField* FieldOf(const QModelIndex& index) const;
  QModelIndex IndexOfEntity(const TMxEntity* entity) const;
  QModelIndex IndexOfEntry(const TMxItem* entry) const;

  // --- QAbstractItemModel ---
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  // The drag of the first index: its field, or its whole entity.
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 private:
  struct TEntityNode;
  struct TNode {
    TEntityNode* Parent = nullptr;  // none for an entity node
    int Row = 0;
  };
  struct TFieldNode : TNode {
    TMxItem* Entry = nullptr;
    mutable int EntryIndex = 0;  // the entry's position when last looked at (a hint)
    TMxField* Field = nullptr;
    QString Text;
    char Type = '\0';
    TItemBridge EntryWatch, FieldWatch;
  };
  struct TEntityNode : TNode {
    TMxEntity* Entity = nullptr;
    QString Text;
    bool Shown = false;      // part of the tree the views know
    bool Replaying = false;  // the WFields subscription is replaying the entries
    int NextReplayed = 0;
    std::vector<std::unique_ptr<TFieldNode>> Fields;
    std::unordered_map<const TMxItem*, TFieldNode*> ByEntry;
    TItemBridge EntityWatch, FieldsWatch;
  };

  void EntityAdded(TMxItem* item);
  void EntityRemoved(TMxItem* item);
  void EntityRenamed(TEntityNode* node);
  void RemoveEntityNode(TEntityNode* node);
  void FieldAdded(TEntityNode* node, TMxItem* item);
  void FieldRemoved(TEntityNode* node, TMxItem* item);
  void EntryChanged(TFieldNode* node);
  void FieldChanged(TFieldNode* node);
  // Looks up again the field the entry designates, and follows it.
  void Resolve(TFieldNode* node);
  int EntryPosition(const TFieldNode* node) const;
  QModelIndex IndexOf(const TNode* node) const;
  void ClearTree();
  bool Signals(const TEntityNode* node) const { return !resetting_ && (!node || node->Shown); }

  TMxEntityList* entities_ = nullptr;
  TItemBridge listWatch_;
  std::vector<std::unique_ptr<TEntityNode>> roots_;
  std::unordered_map<const TMxEntity*, TEntityNode*> byEntity_;
  bool resetting_ = false;
  bool replayingEntities_ = false;
  int nextReplayedEntity_ = 0;
};

}  // namespace sorbelin
