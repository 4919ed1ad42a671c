// Builds large data models for the benchmarks: many tables, fields, links, sets and
// users, shaped like a big site's model.
#pragma once

#include <memory>

#include "datamodel/MxDm.h"

namespace sorbelin::bench {

struct ModelShape {
  int Tables = 1000;
  int FieldsPerTable = 20;
  int Links = 1000;
  int Sets = 20;
  int FieldsPerSet = 2000;
  int Users = 5;
  // Fields named alike in every table (FIELD0, FIELD1...), so that display names collide.
  bool CollidingNames = false;
};

// The generated tables get Ids from 2; their links a ring, table l master of table l + 1.
std::unique_ptr<TMxDataModel> GenerateModel(const ModelShape& shape);

// Appends a one-to-many link from the table at position `master` to the one at `detail`
// (positions in the model's table list), joining their first fields.
void AddFirstFieldLink(TMxDataModel& model, int master, int detail);

}  // namespace sorbelin::bench
