// The rows of the demonstration database: customers, products and orders drawn from a
// fixed seed, so that every build writes the same database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorbelin::demo {

struct TDemoCustomer {
  int CustNo = 0;
  std::string Name;
  std::string City;
  std::string Since;  // YYYY-MM-DD
};

struct TDemoProduct {
  int ProdNo = 0;
  std::string Label;
  double Price = 0;
};

struct TDemoOrder {
  int OrderNo = 0;
  int CustNo = 0;
  int ProdNo = 0;
  int Qty = 0;
  double Amount = 0;
  std::string Date;  // YYYY-MM-DD
};

struct TDemoData {
  std::vector<TDemoCustomer> Customers;
  std::vector<TDemoProduct> Products;
  std::vector<TDemoOrder> Orders;
};

// The same rows for the same seed, whatever the platform (no standard distribution,
// whose results the library may choose).
TDemoData MakeDemoData(uint64_t seed = 1789);

// Writes the rows into a new SQLite database at `fileName`: built under a temporary name
// beside it and renamed at the end, so that a failure leaves no partial database.
// Raises std::runtime_error with SQLite's message.
void WriteDemoDatabase(const TDemoData& data, const std::string& fileName);

}  // namespace sorbelin::demo
