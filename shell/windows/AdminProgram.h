// The administration program with windows: SorbAdm32 where a display is available.
#pragma once

namespace sorbelin {

class TfmDataModel;
struct TDataModelDialogs;

// The application title of the administration program.
inline constexpr const char* kAdminProgramTitle = "Sorbelin Administration";

// The window start of the administration program: its first data model window opens on
// the data model the command line names (the first argument ending in MDD), else empty;
// the program ends when the last window is closed. Answers the exit status.
int RunAdminProgramWindows(int& argc, char** argv);

// The dialogs and windows of the program that a data model window opens.
TDataModelDialogs AdminProgramDialogs();
// Makes an empty data model window with the program's dialogs a working window and shows
// it.
TfmDataModel* NewDataModelWindow();

}  // namespace sorbelin
