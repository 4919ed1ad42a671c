// The exports of the windows library (libsorbwindows.so): the windows of each program,
// and the printing of reports for runs without windows. The programs load it when they
// open their windows or print their first report (shell/ProgramLibraries.h); it takes the
// core's classes from them.
#include <string>

#include "shell/windows/AdminProgram.h"
#include "shell/windows/QueryProgram.h"
#include "shell/windows/ReportPrinting.h"

#define SORBELIN_EXPORT extern "C" __attribute__((visibility("default")))

SORBELIN_EXPORT int SorbelinQueryProgramWindows(int* argc, char** argv) {
  return sorbelin::RunQueryProgramWindows(*argc, argv);
}

SORBELIN_EXPORT int SorbelinAdminProgramWindows(int* argc, char** argv) {
  return sorbelin::RunAdminProgramWindows(*argc, argv);
}

SORBELIN_EXPORT bool SorbelinPrintReport(const sorbelin::TQuickRep& report,
                                         sorbelin::TIMxDataset& rows, const std::string& title,
                                         const std::string& pdfPath) {
  return sorbelin::PrintReportWithoutWindows(report, rows, title, pdfPath);
}

SORBELIN_EXPORT void SorbelinEndReportPrinting() { sorbelin::EndReportPrinting(); }
