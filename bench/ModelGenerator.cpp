/*
 * Fills a new data model from a ModelShape: tables, each with one entity holding all its fields,
 * then a ring of one-to-many links on first fields, one "Everybody" group listing every user, and
 * sets that pick fields with a stride. Links name tables by Id, which is position + 2 as SetId
 * gives them, while AddFirstFieldLink takes positions, so it can run only once the tables exist.
 */
#include "bench/ModelGenerator.h"

#include <string>

namespace sorbelin::bench {

void AddFirstFieldLink(TMxDataModel& model, int master, int detail) {
  TMxLink* link = model.TLinks->Add();
  // Positions become Ids here: position 0 is the table with Id 2.
  link->Master = master + 2;
  link->Detail = detail + 2;
  link->LinkType = ltOneToMany;
  TMxFLink* pair = link->FLinks->Add();
  pair->TablesLink->Master = link->Master;
  pair->TablesLink->Detail = link->Detail;
  // Both tables need at least one field, since their field 0 is joined.
  pair->FieldsLink->MasterName = model.Tables->Items(master)->Fields->Items(0)->GetName();
  pair->FieldsLink->DetailName = model.Tables->Items(detail)->Fields->Items(0)->GetName();
}

std::unique_ptr<TMxDataModel> GenerateModel(const ModelShape& shape) {
  auto model = std::make_unique<TMxDataModel>();
  for (int t = 0; t < shape.Tables; ++t) {
    TMxTable* table = model->Tables->Add();
    table->SetId(t + 2);
    std::string name = "TABLE" + std::to_string(t) + ".DBF";
    table->SetName(name);
    table->FullName = "Table " + name;
    table->Database = "SALES";
    TMxEntity* entity = table->Entities->NewEntity();
    entity->SetId(1);
    entity->SetName("Table" + std::to_string(t));
    for (int f = 0; f < shape.FieldsPerTable; ++f) {
      TDmField* field = table->Fields->Add();
      field->SetId(0);
      std::string column = shape.CollidingNames
                               ? "FIELD" + std::to_string(f)
                               : "T" + std::to_string(t) + "_F" + std::to_string(f);
      field->SetName(column);
      field->SetFullName(column);
      // Field 0 and every third field after it are numeric, so field 1 of each table is text.
      field->ShortType = f % 3 == 0 ? 'N' : 'A';
      field->LongType = f % 3 == 0 ? "NUMBER" : "ALPHA";
      field->Size = 20;
      // Only the first field is indexed, the one that links join.
      field->Idx = f == 0 ? 1 : 0;
      entity->AddField(field);
    }
  }
  // With a single table, l % 1 would link the table to itself, so no links are made. With 1000
  // tables and 1000 links, l = 999 links table 999 to table 0 and closes the ring.
  for (int l = 0; l < shape.Links && shape.Tables > 1; ++l)
    AddFirstFieldLink(*model, l % shape.Tables, (l + 1) % shape.Tables);
  TMxUserGroup* everybody = model->Groups->Add();
  everybody->SetName("Everybody");
  for (int u = 0; u < shape.Users; ++u) {
    // User 0 is the model's existing first user and keeps its name. Later users are added as
    // User1, User2 and so on.
    TMxUser* user = u == 0 ? model->Users->Items(0) : model->Users->Add();
    if (u > 0) user->SetName("User" + std::to_string(u));
    everybody->Users->Add()->SetName(user->GetName());
  }
  int totalFields = shape.Tables * shape.FieldsPerTable;
  for (int s = 0; s < shape.Sets; ++s) {
    // Set 0 is the model's main set, kept with its own Id and name. The others get Ids from 3.
    TMxDomain* set = s == 0 ? model->MainSet() : model->Domains->Add();
    if (s > 0) {
      set->SetId(s + 2);
      set->SetName("Set " + std::to_string(s));
      set->Groups->Add()->SetName("Everybody");
    }
    for (int f = 0; f < shape.FieldsPerSet && f < totalFields; ++f) {
      // Example with 1000 tables of 20 fields (20000 in all), s = 1 and f = 0: index 131 is table
      // 6, field 11. With f = 1, index 138 is table 6, field 18.
      int index = (f * 7 + s * 131) % totalFields;
      set->Fields->Add()->SetName(model->Tables->Items(index / shape.FieldsPerTable)
                                      ->Fields->Items(index % shape.FieldsPerTable)
                                      ->FullName());
    }
  }
  return model;
}

}  // namespace sorbelin::bench
