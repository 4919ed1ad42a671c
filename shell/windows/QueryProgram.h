// The query program with windows: Sorb32 started without /EXE where a display is
// available.
#pragma once

namespace sorbelin {

// The application title of the query program.
inline constexpr const char* kQueryProgramTitle = "Sorbelin";

// The window start of the query program: its first working window opens on the data
// model or the query the command line names (QueryProgramFirstDocument), else empty;
// the program ends when the last working window is closed. Answers the exit status.
int RunQueryProgramWindows(int& argc, char** argv);

}  // namespace sorbelin
