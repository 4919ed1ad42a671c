// The report kit's printing for runs without windows: a step's report drawn with the
// renderer into a PDF file or onto the default printer. The batch run reaches it through
// the services' PrintReport, which loads the windows library at its first report
// (shell/ProgramLibraries.h), so the run itself stays free of Qt; the Qt Gui application
// that fonts need is made on first use (on the offscreen platform) and ends with
// EndReportPrinting.
#pragma once

#include <string>

namespace sorbelin {

class TQuickRep;
class TIMxDataset;

// What the services' PrintReport promises: into the PDF file `pdfPath`, or on the default
// printer when it is empty (false when there is none).
bool PrintReportWithoutWindows(const TQuickRep& report, TIMxDataset& rows, const std::string& title,
                               const std::string& pdfPath);
// Ends the application the printing made; nothing when it made none.
void EndReportPrinting();

}  // namespace sorbelin
