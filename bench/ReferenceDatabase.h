// The reference database of the benchmarks: customer (100,000 rows) and orders
// (1,000,000 rows), deterministic, generated once into the temporary folder. Every
// benchmark that reads "the reference join" uses this one file, so that their figures
// stay comparable; SORBELIN_BENCH_REFDB may name another file of the same shape.
#pragma once

#include <string>

namespace sorbelin::bench {

constexpr int kReferenceCustomers = 100000;
constexpr int kReferenceOrders = 1000000;

// Writes the database into `fileName` (through a temporary file beside it).
void GenerateReferenceDatabase(const std::string& fileName);

// The file: SORBELIN_BENCH_REFDB when set, else one in the temporary folder, generated
// on first use.
const std::string& ReferenceDatabase();

}  // namespace sorbelin::bench
