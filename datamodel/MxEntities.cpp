/*
 * Registers the stored properties of entities and their criteria, and resolves the entries of an
 * entity's WFields list to model fields. Each entry holds a table Id and a column name. GetField
 * looks the column up in the owning table, or finds the table by Id through the data model.
 * Entries with Id 0 are looked up among the calculated fields of the model's current set. SetField
 * writes the two values into an entry, and AddField first creates the entry it writes.
 */
#include "datamodel/MxEntities.h"

#include "datamodel/MxDataModel.h"
#include "framework/F_Errors.h"
#include "framework/MxPublish.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

MX_PUBLISH(TMxEntityCriteria) {
  p.Property("Informations", &TMxEntityCriteria::Informations);
  p.Property("SQLCriteria", &TMxEntityCriteria::SQLCriteria);
  p.Property("Criteria", &TMxEntityCriteria::Criteria);
  // the SQL text is built again from the criterion for every statement
  p.NotAssigned({"SQLCriteria"});
}

MX_PUBLISH(TMxEntityCriteriaList) {}

MX_PUBLISH(TMxEntity) {
  p.Property("WFields", &TMxEntity::WFields);
  p.Property("Criterias", &TMxEntity::Criterias);
}

MX_PUBLISH(TMxEntityList) {}

TMxEntityCriteria::TMxEntityCriteria(TMxItem* owner)
    : TMxItem(owner), Criteria(std::make_unique<TMxFormulaList>(this)) {}

TMxEntity::TMxEntity(TMxItem* owner)
    : TMxItem(owner),
      WFields(std::make_unique<TMxList>(this)),
      Criterias(std::make_unique<TMxEntityCriteriaList>(this)) {}

TMxEntity::~TMxEntity() = default;

// The owner of the entity's list decides the search. Under a table, that table's fields are
// searched by name, whatever the entry's Id. Directly under the model, the entry's Id selects the
// table first.
TMxField* TMxEntity::GetField(int index) const {
  TMxItem* entry = nullptr;
  try {
    entry = WFields->Items(index);
    TMxList* list = OwnerList();
    TMxItem* holder = list ? list->Owner() : nullptr;
    if (entry->Id() != 0) {
      if (auto* table = dynamic_cast<TMxTable*>(holder))
        return table->Fields->FindByName(entry->GetName());
      if (auto* model = dynamic_cast<TMxDataModel*>(holder)) {
        TMxTable* table = model->Tables->FindById(entry->Id());
        return table ? table->Fields->FindByName(entry->GetName()) : nullptr;
      }
      return nullptr;
    }
    // a calculated field of the current set: tables belong to the model
    TMxDataModel* model = dynamic_cast<TMxDataModel*>(holder);
    // For an entity kept under a table, the model is the owner of that table's own list.
    if (!model && holder) {
      TMxList* tables = holder->OwnerList();
      model = tables ? dynamic_cast<TMxDataModel*>(tables->Owner()) : nullptr;
    }
    if (!model || !model->CurrentSet()) return nullptr;
    return model->CurrentSet()->CalcFields->FindByName(entry->GetName());
  } catch (const std::exception&) {
    Messages().ShowError(TranslateFormat("Erreur Entity.GetFied Name=%s AIndex=%d",
                                         entry ? entry->GetName() : std::string(), index));
    throw;
  }
}

void TMxEntity::SetField(int index, const TMxField& field) {
  TMxItem* entry = WFields->Items(index);
  entry->SetId(field.TableId());
  entry->SetName(field.GetName());
}

void TMxEntity::AddField(TMxField* field) {
  auto* entry = new TMxItem(WFields.get());
  // The new entry is written at the last index, the position the entry just created with WFields
  // as owner takes.
  SetField(WFields->Count() - 1, *field);
  (void)entry;
  WFields->NotifyAdd(field);
}

TMxEntity* TMxEntityList::NewEntity() { return static_cast<TMxEntity*>(CreateEntry()); }

TMxItem* TMxEntityList::FindEntry(std::string_view name) const {
  for (TMxEntity* entity : *this)
    if (TMxItem* entry = entity->WFields->FindByName(name)) return entry;
  return nullptr;
}

}  // namespace sorbelin
