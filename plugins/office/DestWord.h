// The destination "Word" of the library QD32MSOF: the rows of a step merged into a .docx
// template, one copy of the template per record.
#pragma once

#include <string>

#include "destinations/MxDest.h"
#include "framework/MxTypes.h"

namespace sorbelin {

// The same settings as the Excel destination's, stored with the query so that a query
// keeps them whichever destination it uses; the merge does not use them.
class TMxWordDestProperties : public TIMxDestProperties {
  MX_CLASS(TMxWordDestProperties, TIMxDestProperties)
 public:
  explicit TMxWordDestProperties(TMxItem* owner = nullptr) : TIMxDestProperties(owner) {}
  TIMxDestProperties* Clone() const override;
  bool HasData() const override { return true; }

  // --- stored ---
  std::string DataTab = "Feuil1";
  TStringList MacroLines;
  bool FieldNames = true;
};

class TMxWordDestDriver : public TIMxDestDriver {
 public:
  const char* ClassName() const override { return "TMxWordDestDriver"; }
  void Print(TIMxDestProperties* properties, const std::string& fileName,
             TIMxDataset* dataset) override;
  // Nothing to edit: only checks that there are properties.
  void Edit(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  // Opens the merged document with the desktop's program (the template while there is
  // none).
  void View(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  // Merges the dataset's rows into the template `fileName` (DocumentMerge.h): the
  // placeholders follow the installation's "MSWord" "FormatString" ("_FIELD%d_").
  // Failures are shown to the user and never raised.
  void Dump(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  TIMxDestProperties* CreateProperties() override;
  void FreeProperties(TIMxDestProperties* properties) override;
};

}  // namespace sorbelin
