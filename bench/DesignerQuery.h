// The query the designer benchmarks open: ten steps over the generated 1,000-table model
// (bench/ModelGenerator.h), built through the query classes and saved with the query's
// own save next to the saved model.
#pragma once

#include <string>

namespace sorbelin::bench {

inline constexpr int kDesignerSteps = 10;
// Each step reads three tables joined by two links, four fields of each, and filters two
// of them.
inline constexpr int kDesignerTablesPerStep = 3;
inline constexpr int kDesignerFieldsPerTable = 4;
inline constexpr int kDesignerFiltersPerStep = 2;
// The generated model's first user (every set, no password).
inline constexpr const char* kGeneratedUser = "Admin";
inline constexpr const char* kGeneratedPassword = "";

// Writes the generated model as BIG.MDD and the ten-step query as BIG.MQR into
// `directory` (which must exist); answers the query's path.
std::string WriteDesignerQuery(const std::string& directory);

}  // namespace sorbelin::bench
