// The administration program with windows: SorbAdm32 where a display is available.
#pragma once

namespace sorbelin {

class TfmDataModel;

// The application title of the administration program.
inline constexpr const char* kAdminProgramTitle = "Sorbelin Administration";

// The window start of the administration program: its first data model window opens on
// the data model the command line names (the first argument ending in MDD), else empty;
// the program ends when the last window is closed. Answers the exit status.
int RunAdminProgramWindows(int& argc, char** argv);

// Gives the data model windows the dialogs and windows they open.
void InstallDataModelEntryPoints();
// Makes an empty data model window a working window and shows it.
TfmDataModel* NewDataModelWindow();

}  // namespace sorbelin
