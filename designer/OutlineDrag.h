// What a drag from the entity tree carries, so that any drop target finds what was
// dragged in its own copy of the model: the entity by its Id (and name), the field by its
// table's Id and its column name (as an entity entry designates it), with its display
// name; no field when a whole entity is dragged. The mime data holds it as JSON under our
// own type, and the display name as plain text for targets that only take text.
#pragma once

#include <QMimeData>
#include <memory>
#include <optional>
#include <string>

namespace sorbelin {

class TMxEntity;
class TMxField;

inline constexpr const char* kOutlineDragMimeType = "application/x-sorbelin-entity-field";

struct TOutlineDragData {
  int EntityId = 0;
  std::string EntityName;
  bool HasField = false;  // false: the whole entity
  int FieldTableId = 0;   // 0: a calculated field of the current set
  std::string FieldName;  // the column name
  std::string FieldFullName;
};

// The drag of `field` of `entity`, or of the whole entity when `field` is none.
TOutlineDragData MakeOutlineDragData(const TMxEntity& entity, const TMxField* field);
std::unique_ptr<QMimeData> EncodeOutlineDrag(const TOutlineDragData& data);
// What a drop brings, when it comes from an entity tree.
std::optional<TOutlineDragData> DecodeOutlineDrag(const QMimeData& mime);

}  // namespace sorbelin
