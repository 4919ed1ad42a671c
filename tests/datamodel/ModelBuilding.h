// Data models built directly in memory for tests: tables with their fields, entities
// and sets, without a driver.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/MxDm.h"

namespace sorbelin::testing {

struct TestField {
  TestField(std::string name, std::string fullName = {}, char shortType = 'A')
      : Name(std::move(name)), FullName(std::move(fullName)), ShortType(shortType) {}
  std::string Name;
  std::string FullName;  // the name when empty
  char ShortType;
};

// Appends an item to a formula or a filter: an operator, a constant (`text` with its type
// letter), or with AddFieldItem a field of a table.
inline TMxFormula* AddItem(TMxFormulaList& items, TOperator op, const std::string& text = {},
                           char type = '\0') {
  TMxFormula* item = items.Add();
  item->Operator = op;
  item->FieldName = text;
  item->LongTypeId = type;
  return item;
}
inline TMxFormula* AddFieldItem(TMxFormulaList& items, int tableId, const std::string& name) {
  TMxFormula* item = AddItem(items, foField, name);
  item->FieldTblId = tableId;
  return item;
}

// Appends a table with that Id, name and database, holding the given fields in order.
inline TMxTable* AddTestTable(TMxDataModel& model, int id, const std::string& name,
                              const std::string& database,
                              std::initializer_list<TestField> fields) {
  TMxTable* table = model.Tables->Add();
  table->SetId(id);
  table->SetName(name);
  table->FullName = name;
  table->Database = database;
  for (const TestField& wanted : fields) {
    TDmField* field = table->Fields->Add();
    field->SetName(wanted.Name);
    field->SetFullName(wanted.FullName.empty() ? wanted.Name : wanted.FullName);
    field->ShortType = wanted.ShortType;
  }
  return table;
}

// Appends a link from master to detail with one field pair.
inline TMxLink* AddTestLink(TMxDataModel& model, int master, int detail,
                            const std::string& masterField, const std::string& detailField) {
  TMxLink* link = model.TLinks->Add();
  link->Master = master;
  link->Detail = detail;
  TMxFLink* pair = link->FLinks->Add();
  pair->TablesLink->Master = master;
  pair->TablesLink->Detail = detail;
  pair->FieldsLink->MasterName = masterField;
  pair->FieldsLink->DetailName = detailField;
  return link;
}

// Appends to a table an entity whose entries designate the named columns of that table.
inline TMxEntity* AddTestEntity(TMxTable& table, int id, const std::string& name,
                                std::initializer_list<std::string> columns) {
  TMxEntity* entity = table.Entities->Add();
  entity->SetId(id);
  entity->SetName(name);
  for (const std::string& column : columns) {
    TMxItem* entry = entity->WFields->Add();
    entry->SetId(table.Id());
    entry->SetName(column);
  }
  return entity;
}

// Appends a set with that Id for the named groups, offering the fields of those full names.
inline TMxDomain* AddTestSet(TMxDataModel& model, int id, const std::string& name,
                             std::initializer_list<std::string> groups,
                             std::initializer_list<std::string> fullNames) {
  TMxDomain* set = model.Domains->Add();
  set->SetId(id);
  set->SetName(name);
  for (const std::string& group : groups) set->Groups->Add()->SetName(group);
  for (const std::string& fullName : fullNames) set->Fields->Add()->SetName(fullName);
  return set;
}

// Names of the entries of a list, in list order.
inline std::vector<std::string> EntryNames(const TMxList& list) {
  std::vector<std::string> names;
  for (TMxItem* entry : list) names.push_back(entry->GetName());
  return names;
}

}  // namespace sorbelin::testing
