// What the Excel destination ("Excel" of the library QD32MSOF) hands its properties
// window, which the programs with windows register under that library and destination
// name (destinations/MxDest.h, RegisterDestinationWindow), as the text file's. Included by
// the library and by its window alone.
#pragma once

#include <string>
#include <vector>

namespace sorbelin {

inline constexpr const char* kOfficeLibrary = "QD32MSOF";
inline constexpr const char* kExcelDestination = "Excel";

// What the window edits and gives back on OK. The macro lines are kept with the query; no
// spreadsheet program runs them.
struct TExcelDestChoice {
  std::string DataTab;
  bool FieldNames = true;
  std::vector<std::string> MacroLines;
};

}  // namespace sorbelin
