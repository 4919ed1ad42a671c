// Starting other programs: with an argument vector, never through a shell; and opening
// documents with the desktop's program for them.
#pragma once

#include <string>
#include <vector>

namespace sorbelin {

// The program that opens documents ("xdg-open" unless replaced, e.g. by tests).
void SetOpenCommand(std::string program);
// Opens the file with the desktop's program for it, started with an argument vector
// (never a shell). True when the opener started and did not report a failure within a
// short wait; an opener still running then counts as success.
bool OpenWithDesktop(const std::string& fileName);
// Starts a program (looked up in PATH) with an argument vector, never through a shell.
// With `wait`, waits for its end; otherwise waits a moment only, and a program still
// running then counts as started. False, with the reason in `error`, when it cannot
// start or ends with a failure.
bool StartProgram(const std::vector<std::string>& arguments, bool wait, std::string& error);
// OpenWithDesktop without result, on behalf of the active window.
void OpenDocument(const std::string& fileName);

}  // namespace sorbelin
