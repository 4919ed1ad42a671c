// Writing the rows of a dataset into a sheet of an .xlsx workbook: a new workbook when the
// file does not exist, else the existing workbook with that sheet's rows replaced.
#pragma once

#include <string>

#include "drivers/MxIntf.h"

namespace sorbelin {

class TMxExcelDestProperties;

// What a dump wrote, for the messages that follow it.
struct TWorkbookWritten {
  long long Rows = 0;      // records, without the row of field names
  long long CutTexts = 0;  // texts longer than a cell holds, cut to its size
};

// Writes the dataset's rows from the first into the sheet DataTab of the workbook
// `fileName` (a new one, or the existing one edited) and puts the workbook in place only
// once it is complete. Raises EMxException, the file left as it was, when the result does
// not fit in a sheet, when DataTab cannot name a sheet of a new workbook, when an existing
// file is not a workbook, or when the file cannot be written.
TWorkbookWritten WriteWorkbook(const TMxExcelDestProperties& settings, TIMxDataset& dataset,
                               const std::string& fileName);

// A new workbook of one sheet named DataTab.
TWorkbookWritten WriteNewWorkbook(const TMxExcelDestProperties& settings, TIMxDataset& dataset,
                                  const std::string& fileName);
// The existing workbook with the rows of the sheet named DataTab (without regard to case),
// or of its first worksheet when none is, replaced; every other part of it kept as it was.
TWorkbookWritten WriteIntoWorkbook(const TMxExcelDestProperties& settings, TIMxDataset& dataset,
                                   const std::string& fileName);

}  // namespace sorbelin
