// Grid columns for the grid tests and benchmarks: each shows one field of the dataset the
// grid shows (its name as title, its values as the cells), as the step editor's field
// headers do.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/MxGrid.h"
#include "drivers/MxIntf.h"

namespace sorbelin::testing {

class TDatasetColumn : public TMxGridColumn {
 public:
  TDatasetColumn(const TMxGrid& grid, int index, int width)
      : grid_(grid), index_(index), width_(width) {}
  int GridWidth() const override { return width_; }
  std::string GridTitle() const override {
    return grid_.Dataset() ? grid_.Dataset()->FieldName(index_) : "";
  }
  std::string GridText(TIMxDataset& rows) const override { return rows.FieldValue(index_); }

 private:
  const TMxGrid& grid_;
  int index_;
  int width_;
};

// Makes `count` dataset columns the grid's columns, `width(index)` pixels wide (70 without
// it); the caller keeps them while the grid shows them.
inline std::vector<std::unique_ptr<TMxGridColumn>> ShowDatasetColumns(
    TMxGrid& grid, int count, const std::function<int(int index)>& width = {}) {
  std::vector<std::unique_ptr<TMxGridColumn>> columns;
  std::vector<TMxGridColumn*> shown;
  for (int i = 0; i < count; ++i) {
    columns.push_back(std::make_unique<TDatasetColumn>(grid, i, width ? width(i) : 70));
    shown.push_back(columns.back().get());
  }
  grid.SetColumns(shown);
  return columns;
}

}  // namespace sorbelin::testing
