/*
 * Builds, writes and reads back what a drag from the entity tree carries. MakeOutlineDragData
 * copies the entity's Id and name, and the field's table Id, names and full name when a field is
 * given. EncodeOutlineDrag writes them as compact JSON under kOutlineDragMimeType, with a
 * plain-text copy of the display name. DecodeOutlineDrag reverses this, and gives nothing when the
 * format is absent, the data is not a JSON object, or entityId is not a number.
 */
#include "designer/OutlineDrag.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "datamodel/MxEntities.h"

namespace sorbelin {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TOutlineDragData MakeOutlineDragData(const TMxEntity& entity, const TMxField* field) {
  TOutlineDragData data;
  data.EntityId = entity.Id();
  data.EntityName = entity.GetName();
  if (field) {
    data.HasField = true;
    data.FieldTableId = field->TableId();
    data.FieldName = field->GetName();
    data.FieldFullName = field->FullName();
  }
  return data;
}

std::unique_ptr<QMimeData> EncodeOutlineDrag(const TOutlineDragData& data) {
  QJsonObject object{{"entityId", data.EntityId}, {"entity", Text(data.EntityName)}};
  if (data.HasField) {
    object.insert("tableId", data.FieldTableId);
    object.insert("field", Text(data.FieldName));
    object.insert("fullName", Text(data.FieldFullName));
  }
  auto mime = std::make_unique<QMimeData>();
  mime->setData(kOutlineDragMimeType, QJsonDocument(object).toJson(QJsonDocument::Compact));
  // Plain text is the field's full name, or the entity's name when the whole entity is dragged.
  mime->setText(Text(data.HasField ? data.FieldFullName : data.EntityName));
  return mime;
}

std::optional<TOutlineDragData> DecodeOutlineDrag(const QMimeData& mime) {
  if (!mime.hasFormat(kOutlineDragMimeType)) return std::nullopt;
  QJsonParseError error;
  QJsonDocument document = QJsonDocument::fromJson(mime.data(kOutlineDragMimeType), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  QJsonObject object = document.object();
  // entityId is the one required key; the other keys may be missing and then read as 0 or an empty
  // string.
  if (!object.value("entityId").isDouble()) return std::nullopt;
  TOutlineDragData data;
  data.EntityId = object.value("entityId").toInt();
  data.EntityName = object.value("entity").toString().toStdString();
  // A field is told apart by the presence of the "field" key alone, so a missing "tableId" gives
  // FieldTableId 0.
  if (object.contains("field")) {
    data.HasField = true;
    data.FieldTableId = object.value("tableId").toInt();
    data.FieldName = object.value("field").toString().toStdString();
    data.FieldFullName = object.value("fullName").toString().toStdString();
  }
  return data;
}

}  // namespace sorbelin
