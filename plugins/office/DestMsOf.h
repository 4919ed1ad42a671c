// The office destinations of the library QD32MSOF: "Excel" writes the rows of a step into
// a sheet of an .xlsx workbook, "Word" merges them into a .docx template (DestWord.h).
// Files stand in for the office programs: nothing here starts or talks to them, except
// View, which opens the written file with the desktop's program.
//
// The library is loaded by the program at run time and uses the program's own classes:
// it is built from headers only and links no framework library.
#pragma once

#include <string>

#include "destinations/MxDest.h"
#include "framework/MxTypes.h"

namespace sorbelin {

// The settings the user chooses for an Excel destination, stored in the query file in
// this order.
class TMxExcelDestProperties : public TIMxDestProperties {
  MX_CLASS(TMxExcelDestProperties, TIMxDestProperties)
 public:
  explicit TMxExcelDestProperties(TMxItem* owner = nullptr) : TIMxDestProperties(owner) {}
  TIMxDestProperties* Clone() const override;
  bool HasData() const override { return true; }

  // --- stored ---
  std::string DataTab = "Feuil1";  // the sheet that receives the rows
  TStringList MacroLines;          // kept with the query; no spreadsheet program runs them
  bool FieldNames = true;          // the first row holds the field names
};

// The largest number of rows a sheet holds, the row of field names included.
inline constexpr long long kMaxSheetRows = 1048576;

class TMxExcelDestDriver : public TIMxDestDriver {
 public:
  const char* ClassName() const override { return "TMxExcelDestDriver"; }
  void Print(TIMxDestProperties* properties, const std::string& fileName,
             TIMxDataset* dataset) override;
  void Edit(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  // Opens the workbook with the desktop's program.
  void View(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  // Writes the dataset's rows from the first into the sheet DataTab of the workbook,
  // replacing the file only once the whole workbook is written. Failures are shown to
  // the user and never raised.
  void Dump(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  TIMxDestProperties* CreateProperties() override;
  void FreeProperties(TIMxDestProperties* properties) override;
};

// Registers the library's classes with the program's class registry, so that object
// streams can create and read them; runs when the library loads.
void RegisterOfficeClasses();

// Drivers report their own failures: the program goes on with its other destinations.
void ReportOfficeFailure(const char* procedure, const std::exception& error);

}  // namespace sorbelin

// The exports the program's loader resolves.
extern "C" {
__attribute__((visibility("default"))) sorbelin::TIMxDestDriver* MxGetDestDriver(
    const char* destinationName);
__attribute__((visibility("default"))) const char* MxDllName();
__attribute__((visibility("default"))) const char* MxDllVersion();
__attribute__((visibility("default"))) const char* MxDllDescription();
__attribute__((visibility("default"))) const char* MxDllLanguage();
}
