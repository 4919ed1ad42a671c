/*
 * Presents a set's entities as root nodes, with their fields as children, for a Qt tree view, and
 * keeps the tree in step with the data model through TItemBridge watchers rather than rebuilding
 * it. listWatch_ reports entities added to or removed from the list. Each entity node watches its
 * entity for renames and destruction, and watches its WFields list. Each field node watches its
 * entry and the field the entry resolves to. A node's Row mirrors its place in roots_ or Fields,
 * byEntity_ and ByEntry map model items to nodes, and notifications to views go out only where
 * Signals allows.
 */
#include "designer/EntityOutlineModel.h"

#include <QMimeData>

#include "datamodel/MxEntities.h"
#include "datamodel/MxQueryFields.h"
#include "designer/FieldIcons.h"
#include "designer/OutlineDrag.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

char TypeLetter(const TMxField* field) {
  if (!field) return '\0';
  // ShortType wins when it is set; only a query field without one falls back to its FieldType.
  if (field->ShortType) return field->ShortType;
  // query fields may know their type only as the query's type letter
  auto* queryField = dynamic_cast<const TMxQueryField*>(field);
  return queryField ? queryField->FieldType : '\0';
}

// The positions of a list's entries, to place a node inserted anywhere but at the end.
std::unordered_map<const TMxItem*, int> Positions(const TMxList& list) {
  std::unordered_map<const TMxItem*, int> positions;
  positions.reserve(static_cast<size_t>(list.Count()));
  // The map is built in one pass, so placing a node costs one lookup per shown sibling instead of
  // an IndexOf for each.
  for (int i = 0; i < list.Count(); ++i) positions.emplace(list.Items(i), i);
  return positions;
}

template <typename Nodes>
void Renumber(Nodes& nodes, size_t from) {
  // An insert or erase at `from` leaves the rows before it unchanged, so only the tail is
  // renumbered.
  for (size_t i = from; i < nodes.size(); ++i) nodes[i]->Row = static_cast<int>(i);
}

}  // namespace

TEntityOutlineModel::TEntityOutlineModel(QObject* parent) : QAbstractItemModel(parent) {
  connect(&listWatch_, &TItemBridge::Added, this, [this](TMxItem* item) { EntityAdded(item); });
  connect(&listWatch_, &TItemBridge::Removed, this, [this](TMxItem* item) { EntityRemoved(item); });
  connect(&listWatch_, &TItemBridge::Gone, this, [this] {
    // the list was destroyed while shown: its entities went before it
    beginResetModel();
    // The whole teardown sits between beginResetModel and endResetModel, so views drop every index
    // at once rather than row by row.
    resetting_ = true;
    entities_ = nullptr;
    ClearTree();
    resetting_ = false;
    endResetModel();
  });
}

TEntityOutlineModel::~TEntityOutlineModel() {
  resetting_ = true;  // the views are going too: no signals
  ClearTree();
}

// ------------------------------------------------------------------ the entity list

void TEntityOutlineModel::SetEntities(TMxEntityList* entities) {
  beginResetModel();
  resetting_ = true;
  // The guard closes the reset on every exit, including the early return when there is no list,
  // and it ends the replay once Watch has reported the present entities.
  TScopeExit done([this] {
    resetting_ = false;
    replayingEntities_ = false;
    endResetModel();
  });
  ClearTree();
  entities_ = entities;
  if (!entities) return;
  // While Watch runs, each addition is taken as the next present entity in list order and appended
  // to roots_ without searching for its position.
  replayingEntities_ = true;
  nextReplayedEntity_ = 0;
  listWatch_.Watch(entities);
}

void TEntityOutlineModel::ClearTree() {
  // the replayed removals take the nodes down, each unhooking what it watched
  listWatch_.Release();
  while (!roots_.empty()) RemoveEntityNode(roots_.back().get());
  byEntity_.clear();
}

void TEntityOutlineModel::DropEmptyRoots() {
  // The walk runs from the end, so a removal shifts only rows already visited. The size is checked
  // again before each access because roots_ has shrunk.
  for (size_t row = roots_.size(); row-- > 0;)
    if (row < roots_.size() && roots_[row]->Fields.empty()) RemoveEntityNode(roots_[row].get());
}

void TEntityOutlineModel::EntityAdded(TMxItem* item) {
  auto* entity = dynamic_cast<TMxEntity*>(item);
  // The counter advances before any early return, so every reported addition moves the replay
  // position, whether it is vetoed or not.
  if (replayingEntities_) ++nextReplayedEntity_;
  // An item that is not an entity, or one already shown, is ignored. A veto from OnEntityAdded
  // leaves the entity with no node at all.
  if (!entity || byEntity_.count(entity)) return;
  bool accept = true;
  if (OnEntityAdded) OnEntityAdded(entity, accept);
  if (!accept) return;

  // --- the node's place: after the shown entities that come before it in the list ---
  size_t row = roots_.size();
  // A new last entity, or a replayed one, goes at the end. Otherwise it takes the row of the first
  // shown entity that comes after it in the list: with A and D shown at positions 0 and 3, C at
  // position 2 lands at row 1.
  if (!replayingEntities_ && entities_ && entities_->Last() != entity) {
    auto positions = Positions(*entities_);
    int mine = positions[entity];
    row = 0;
    while (row < roots_.size() && positions[roots_[row]->Entity] < mine) ++row;
  }

  // --- its fields first, silently: the node is not shown yet ---
  auto node = std::make_unique<TEntityNode>();
  TEntityNode* raw = node.get();
  raw->Entity = entity;
  raw->Text = Text(entity->GetName());
  connect(&raw->EntityWatch, &TItemBridge::Changed, this, [this, raw] { EntityRenamed(raw); });
  connect(&raw->EntityWatch, &TItemBridge::Gone, this, [this, raw] { RemoveEntityNode(raw); });
  connect(&raw->FieldsWatch, &TItemBridge::Added, this,
          [this, raw](TMxItem* entry) { FieldAdded(raw, entry); });
  connect(&raw->FieldsWatch, &TItemBridge::Removed, this,
          [this, raw](TMxItem* entry) { FieldRemoved(raw, entry); });
  raw->EntityWatch.Watch(entity);
  // The Replaying flag tells FieldAdded that Watch is reporting the present fields in order, so
  // each one is appended and NextReplayed guesses its index.
  raw->Replaying = true;
  raw->NextReplayed = 0;
  raw->FieldsWatch.Watch(entity->WFields.get());
  raw->Replaying = false;

  // The node enters roots_ and byEntity_ and is marked Shown only here, after its fields were
  // built, so the view sees it arrive with all its children in one insert.
  const bool signal = Signals(nullptr);
  if (signal) beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
  roots_.insert(roots_.begin() + static_cast<std::ptrdiff_t>(row), std::move(node));
  Renumber(roots_, row);
  byEntity_[entity] = raw;
  raw->Shown = true;
  if (signal) endInsertRows();
}

void TEntityOutlineModel::EntityRemoved(TMxItem* item) {
  auto found = byEntity_.find(static_cast<const TMxEntity*>(item));
  // An entity with no node, because it was vetoed or never added, is ignored.
  if (found != byEntity_.end()) RemoveEntityNode(found->second);
}

void TEntityOutlineModel::EntityRenamed(TEntityNode* node) {
  QString text = Text(node->Entity->GetName());
  // Only a real change of name is signalled.
  if (text == node->Text) return;
  node->Text = text;
  if (Signals(node)) {
    QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::DisplayRole});
  }
}

void TEntityOutlineModel::RemoveEntityNode(TEntityNode* node) {
  // owned keeps the node alive to the end of the function. Its watches are released only after it
  // has left roots_, and those releases replay field removals that still use the node.
  std::unique_ptr<TEntityNode> owned;
  // A node that is not shown is already out of roots_, so only its watches are released.
  if (node->Shown) {
    const size_t row = static_cast<size_t>(node->Row);
    const bool signal = Signals(node);
    if (signal) beginRemoveRows({}, node->Row, node->Row);
    owned = std::move(roots_[row]);
    roots_.erase(roots_.begin() + static_cast<std::ptrdiff_t>(row));
    Renumber(roots_, row);
    byEntity_.erase(node->Entity);
    node->Shown = false;
    if (signal) endRemoveRows();
  }
  // the replayed removals of the entries take the field nodes down, out of sight
  node->FieldsWatch.Release();
  node->EntityWatch.Release();
}

// ------------------------------------------------------------------ the fields of an entity

void TEntityOutlineModel::FieldAdded(TEntityNode* node, TMxItem* item) {
  TMxList* fields = node->Entity->WFields.get();
  const bool replaying = node->Replaying;
  // During replay the counter gives the expected index; it is checked against the list below
  // before it is used.
  int index = replaying ? node->NextReplayed++ : -1;
  TMxItem* entry = item;
  // AddField hands over the field itself (entries are plain items): its entry is the one
  // just appended
  if (dynamic_cast<TMxField*>(item)) entry = fields->Last();
  // An entry that is missing, or that already has a node, adds nothing.
  if (!entry || node->ByEntry.count(entry)) return;
  if (index < 0 || index >= fields->Count() || fields->Items(index) != entry)
    index = fields->Last() == entry ? fields->Count() - 1 : fields->IndexOf(entry);
  if (index < 0) return;

  // GetField may give null for an entry that designates no field. The node then shows the entry's
  // own name and no type letter.
  TMxField* field = node->Entity->GetField(index);
  bool accept = true;
  // The filter receives the field when there is one, otherwise the raw entry.
  if (OnFieldAdded) OnFieldAdded(field ? static_cast<TMxItem*>(field) : entry, accept);
  if (!accept) return;

  // --- the node's place: after the shown entries that come before it ---
  size_t row = node->Fields.size();
  // Each child's cached EntryIndex is refreshed from one map of positions, and the new node goes
  // after the last child whose entry comes before it. For example, children at entries 0 and 4 put
  // a new entry 2 at row 1.
  if (!replaying && index != fields->Count() - 1) {
    auto positions = Positions(*fields);
    row = 0;
    for (const auto& child : node->Fields) {
      child->EntryIndex = positions[child->Entry];
      if (child->EntryIndex < index) row = static_cast<size_t>(child->Row) + 1;
    }
  }

  auto fieldNode = std::make_unique<TFieldNode>();
  TFieldNode* raw = fieldNode.get();
  raw->Parent = node;
  raw->Entry = entry;
  raw->EntryIndex = index;
  raw->Field = field;
  raw->Text = Text(field ? field->FullName() : entry->GetName());
  raw->Type = TypeLetter(field);
  connect(&raw->EntryWatch, &TItemBridge::Changed, this, [this, raw] { EntryChanged(raw); });
  connect(&raw->FieldWatch, &TItemBridge::Changed, this, [this, raw] { FieldChanged(raw); });
  // When the field is destroyed, the node keeps its entry and only forgets the field; a later
  // entry change resolves it again.
  connect(&raw->FieldWatch, &TItemBridge::Gone, this, [raw] { raw->Field = nullptr; });
  raw->EntryWatch.Watch(entry);
  raw->FieldWatch.Watch(field);

  const bool signal = Signals(node);
  if (signal) beginInsertRows(IndexOf(node), static_cast<int>(row), static_cast<int>(row));
  node->Fields.insert(node->Fields.begin() + static_cast<std::ptrdiff_t>(row),
                      std::move(fieldNode));
  Renumber(node->Fields, row);
  node->ByEntry[entry] = raw;
  if (signal) endInsertRows();
}

void TEntityOutlineModel::FieldRemoved(TEntityNode* node, TMxItem* item) {
  auto found = node->ByEntry.find(item);
  if (found == node->ByEntry.end()) return;
  const size_t row = static_cast<size_t>(found->second->Row);
  const bool signal = Signals(node);
  if (signal) beginRemoveRows(IndexOf(node), static_cast<int>(row), static_cast<int>(row));
  // The node leaves Fields and ByEntry inside the remove notification. Its watches are released
  // only after endRemoveRows, while owned keeps it alive.
  std::unique_ptr<TFieldNode> owned = std::move(node->Fields[row]);
  node->Fields.erase(node->Fields.begin() + static_cast<std::ptrdiff_t>(row));
  Renumber(node->Fields, row);
  node->ByEntry.erase(found);
  if (signal) endRemoveRows();
  owned->FieldWatch.Release();
  owned->EntryWatch.Release();
}

void TEntityOutlineModel::EntryChanged(TFieldNode* node) { Resolve(node); }

void TEntityOutlineModel::Resolve(TFieldNode* node) {
  // An entry change can make the entry designate another field or none. The field watch moves to
  // the new one, and then the text and icon are refreshed.
  int index = EntryPosition(node);
  TMxField* field = index >= 0 ? node->Parent->Entity->GetField(index) : nullptr;
  if (field != node->Field) {
    node->Field = field;
    node->FieldWatch.Watch(field);
  }
  FieldChanged(node);
}

void TEntityOutlineModel::FieldChanged(TFieldNode* node) {
  QString text = Text(node->Field ? node->Field->FullName() : node->Entry->GetName());
  char type = TypeLetter(node->Field);
  // Views are told only when the shown text or type letter has changed.
  if (text == node->Text && type == node->Type) return;
  node->Text = text;
  node->Type = type;
  if (Signals(node->Parent)) {
    QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::DecorationRole});
  }
}

int TEntityOutlineModel::EntryPosition(const TFieldNode* node) const {
  const TMxList& fields = *node->Parent->Entity->WFields;
  // EntryIndex is a cache: it is kept while it still points at this entry, otherwise found again
  // by search, and it becomes -1 once the entry has left the list.
  if (node->EntryIndex < 0 || node->EntryIndex >= fields.Count() ||
      fields.Items(node->EntryIndex) != node->Entry)
    node->EntryIndex = fields.IndexOf(node->Entry);
  return node->EntryIndex;
}

// ------------------------------------------------------------------ what a node stands for

bool TEntityOutlineModel::IsEntityNode(const QModelIndex& index) const {
  // Only entity nodes have no Parent, and field nodes are the only children.
  return index.isValid() && !static_cast<TNode*>(index.internalPointer())->Parent;
}

TMxEntity* TEntityOutlineModel::EntityOf(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  auto* node = static_cast<TNode*>(index.internalPointer());
  // A field node answers with its parent's entity, so a pressed or dragged field still names its
  // entity.
  return node->Parent ? node->Parent->Entity : static_cast<TEntityNode*>(node)->Entity;
}

TMxItem* TEntityOutlineModel::EntryOf(const QModelIndex& index) const {
  if (!index.isValid() || IsEntityNode(index)) return nullptr;
  return static_cast<TFieldNode*>(static_cast<TNode*>(index.internalPointer()))->Entry;
}

TMxField* TEntityOutlineModel::FieldOf(const QModelIndex& index) const {
  if (!index.isValid() || IsEntityNode(index)) return nullptr;
  auto* node = static_cast<TFieldNode*>(static_cast<TNode*>(index.internalPointer()));
  int position = EntryPosition(node);
  // The field is resolved afresh on every call rather than read from node->Field, so the answer
  // follows entries that have moved.
  return position >= 0 ? node->Parent->Entity->GetField(position) : nullptr;
}

QModelIndex TEntityOutlineModel::IndexOfEntity(const TMxEntity* entity) const {
  auto found = byEntity_.find(entity);
  return found == byEntity_.end() ? QModelIndex() : IndexOf(found->second);
}

QModelIndex TEntityOutlineModel::IndexOfEntry(const TMxItem* entry) const {
  // This is a linear walk over the roots, asking each entity's map until one holds the entry.
  for (const auto& root : roots_) {
    auto found = root->ByEntry.find(entry);
    if (found != root->ByEntry.end()) return IndexOf(found->second);
  }
  return {};
}

QModelIndex TEntityOutlineModel::IndexOf(const TNode* node) const {
  return createIndex(node->Row, 0, node);
}

// ------------------------------------------------------------------ QAbstractItemModel

QModelIndex TEntityOutlineModel::index(int row, int column, const QModelIndex& parent) const {
  // There is only one column, and a field node has no children, so any parent that is not an
  // entity node yields no index.
  if (column != 0 || row < 0) return {};
  if (!parent.isValid())
    return static_cast<size_t>(row) < roots_.size()
               ? IndexOf(roots_[static_cast<size_t>(row)].get())
               : QModelIndex();
  if (!IsEntityNode(parent)) return {};
  auto* entity = static_cast<TEntityNode*>(static_cast<TNode*>(parent.internalPointer()));
  return static_cast<size_t>(row) < entity->Fields.size()
             ? IndexOf(entity->Fields[static_cast<size_t>(row)].get())
             : QModelIndex();
}

QModelIndex TEntityOutlineModel::parent(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  auto* node = static_cast<TNode*>(index.internalPointer());
  return node->Parent ? IndexOf(node->Parent) : QModelIndex();
}

int TEntityOutlineModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(roots_.size());
  if (parent.column() != 0 || !IsEntityNode(parent)) return 0;
  return static_cast<int>(
      static_cast<TEntityNode*>(static_cast<TNode*>(parent.internalPointer()))->Fields.size());
}

int TEntityOutlineModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TEntityOutlineModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  auto* node = static_cast<TNode*>(index.internalPointer());
  const bool entity = !node->Parent;
  switch (role) {
    case Qt::DisplayRole:
      // Only the display text and the icon are given, both taken from the node's cached Text and
      // Type rather than from the model items.
      return entity ? static_cast<TEntityNode*>(node)->Text : static_cast<TFieldNode*>(node)->Text;
    case Qt::DecorationRole:
      return entity ? EntityIcon() : FieldTypeIcon(static_cast<TFieldNode*>(node)->Type);
    default:
      return {};
  }
}

Qt::ItemFlags TEntityOutlineModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Every valid node can be dragged, entity and field alike.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TEntityOutlineModel::mimeTypes() const {
  // The outline's own format is listed first, with plain text after it.
  return {QString::fromLatin1(kOutlineDragMimeType), QStringLiteral("text/plain")};
}

QMimeData* TEntityOutlineModel::mimeData(const QModelIndexList& indexes) const {
  for (const QModelIndex& index : indexes) {
    TMxEntity* entity = EntityOf(index);
    if (!entity) continue;
    TMxField* field = FieldOf(index);
    // Only the first index that has an entity is used. A field entry that designates no field
    // gives no data, so nothing is dragged rather than the entity alone.
    if (!IsEntityNode(index) && !field) return nullptr;  // an entry designating nothing
    return EncodeOutlineDrag(MakeOutlineDragData(*entity, field)).release();
  }
  return nullptr;
}

}  // namespace sorbelin
