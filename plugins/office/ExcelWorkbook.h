// Writing the rows of a dataset as a sheet of a new .xlsx workbook, cell by cell with
// the cell types a spreadsheet computes with: numbers, dates, booleans and texts.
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

// Writes a new workbook holding one sheet, named DataTab, with the dataset's rows from
// the first, and puts it in place of `fileName` only once it is complete. Raises
// EMxException (the file left as it was) when the result does not fit in a sheet, when
// DataTab cannot name a sheet or when the file cannot be written.
TWorkbookWritten WriteNewWorkbook(const TMxExcelDestProperties& settings, TIMxDataset& dataset,
                                  const std::string& fileName);

// The spreadsheet number format of a date in the process-wide date format ("dd/MM/yyyy"
// gives "dd/mm/yyyy").
std::string SheetDateFormat();

}  // namespace sorbelin
