// The parts of the programs that need Qt live in libraries beside the programs, loaded
// only when a program needs them: the windows of both programs and the printing of
// reports (libsorbwindows.so, Qt Widgets), and the session-bus server (libsorbbus.so, Qt
// Core and D-Bus). The programs themselves link no Qt: a batch run, the command-line help
// and the automation library start without the window toolkit, in less memory and time.
// The libraries take the core's classes from the program that loads them, like the
// plug-ins, so they are loaded from the program's own directory, never from elsewhere.
#pragma once

#include <string>

namespace sorbelin {

inline constexpr const char* kWindowsLibrary = "libsorbwindows.so";
inline constexpr const char* kBusLibrary = "libsorbbus.so";

// The entries the libraries export, each a function (int* argc, char** argv) answering
// the program's exit status.
inline constexpr const char* kQueryProgramWindowsEntry = "SorbelinQueryProgramWindows";
inline constexpr const char* kAdminProgramWindowsEntry = "SorbelinAdminProgramWindows";
inline constexpr const char* kQueryBusServerEntry = "SorbelinQueryBusServer";
// The windows library's printing of a step's report without windows (see
// TOnDemandReportPrinting), and its end.
inline constexpr const char* kPrintReportEntry = "SorbelinPrintReport";
inline constexpr const char* kEndReportPrintingEntry = "SorbelinEndReportPrinting";

// The export `entry` of the program's library `library`, loaded on first use and kept
// until the process ends (Qt is never unloaded). Raises EMxException saying which file
// is missing or why it does not load.
void* ProgramLibraryEntry(const std::string& library, const std::string& entry);

// Runs a program entry of a library with the command line; when the library cannot be
// loaded, says why on standard error and answers bsStartFailed.
int RunProgramLibrary(const std::string& library, const std::string& entry, int& argc, char** argv);

// While it lives, the services' PrintReport prints a step's report through the windows
// library, which is loaded at the first report only: a run whose steps have no report
// maps no part of the window toolkit. Its end ends the library's printing.
class TOnDemandReportPrinting {
 public:
  TOnDemandReportPrinting();
  ~TOnDemandReportPrinting();
  TOnDemandReportPrinting(const TOnDemandReportPrinting&) = delete;
  TOnDemandReportPrinting& operator=(const TOnDemandReportPrinting&) = delete;

 private:
  void* end_ = nullptr;  // the library's end of printing, once it printed
};

}  // namespace sorbelin
