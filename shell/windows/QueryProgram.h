// The query program with windows: Sorb32 started without /EXE where a display is
// available.
#pragma once

#include "shell/StartUp.h"

namespace sorbelin {

class TfmQueryDesigner;
struct TDesignerDialogs;
struct TParamDesignDialogs;

// The application title of the query program.
inline constexpr const char* kQueryProgramTitle = "Sorbelin";

// The window start of the query program: its first working window opens on the data
// model or the query the command line names (QueryProgramFirstDocument), else empty;
// the program ends when the last working window is closed. Answers the exit status.
int RunQueryProgramWindows(int& argc, char** argv);

// The dialogs of the program that a designer window opens (file choices, About, options,
// the formula and parameter editors) and its way to open another window.
TDesignerDialogs QueryProgramDialogs();
// The dialogs of the parameter editor's surface (a control's properties, a parameter's
// type).
TParamDesignDialogs ParamDesignDialogs();
// Makes an empty designer window with the program's dialogs a working window
// (AddWorkingWindow) and shows it.
TfmQueryDesigner* NewQueryDesigner();
// Opens the document the command line names in `window` (nothing for none).
bool OpenFirstDocument(TfmQueryDesigner& window, const TFirstDocument& document);

}  // namespace sorbelin
