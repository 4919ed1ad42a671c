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

std::unique_ptr<TMxDataModel> GenerateModel(const ModelShape& shape);

}  // namespace sorbelin::bench
