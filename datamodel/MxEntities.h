// Entities: business views on one table, a named selection of its fields in the
// administrator's order, with predefined criteria.
#pragma once

#include <memory>
#include <string>

#include "datamodel/MxFormulas.h"
#include "datamodel/MxTables.h"

namespace sorbelin {

class TMxEntityCriteria : public TMxItem {
  MX_CLASS(TMxEntityCriteria, TMxItem)
 public:
  explicit TMxEntityCriteria(TMxItem* owner);
  std::string Informations;
  TConcatStringList SQLCriteria;
  std::unique_ptr<TMxFormulaList> Criteria;
};

class TMxEntityCriteriaList : public TMxListOf<TMxEntityCriteria> {
  MX_CLASS(TMxEntityCriteriaList, TMxListOf<TMxEntityCriteria>)
 public:
  using TMxListOf::TMxListOf;
};

class TMxEntity : public TMxItem {
  MX_CLASS(TMxEntity, TMxItem)
 public:
  explicit TMxEntity(TMxItem* owner);
  ~TMxEntity() override;

  // The field an entry designates: by table Id and column name, or (Id 0) a calculated
  // field of the model's current set; none when it does not resolve.
  virtual TMxField* GetField(int index) const;
  virtual void SetField(int index, const TMxField& field);
  // Appends an entry for the field; hook clients of WFields receive the field itself.
  virtual void AddField(TMxField* field);

  std::unique_ptr<TMxList> WFields;  // entries: Id = table Id, Name = column name
  std::unique_ptr<TMxEntityCriteriaList> Criterias;
};

class TMxEntityList : public TMxListOf<TMxEntity> {
  MX_CLASS(TMxEntityList, TMxListOf<TMxEntity>)
 public:
  using TMxListOf::TMxListOf;
  // A new entity with Id 0, without notification.
  TMxEntity* NewEntity();
  // The first WFields entry of that name, searching the entities in order.
  TMxItem* FindEntry(std::string_view name) const;
};

}  // namespace sorbelin
