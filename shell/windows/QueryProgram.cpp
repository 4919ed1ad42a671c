#include "shell/windows/QueryProgram.h"

#include <filesystem>
#include <system_error>

#include "framework/MxCommandLine.h"
#include "framework/Tricks.h"
#include "shell/StartUp.h"
#include "shell/windows/QueryWindow.h"
#include "shell/windows/WindowStart.h"

namespace sorbelin {

int RunQueryProgramWindows(int& argc, char** argv) {
  // Taken before the start moves the program to its installation directory: a relative
  // file name means where the command was typed, or -CurrentDir.
  std::string directory = StartParams().Values("CurrentDir");
  if (directory.empty()) {
    std::error_code ignored;
    directory = std::filesystem::current_path(ignored).string();
  }
  TFirstDocument document = QueryProgramFirstDocument(CommandLineArgs(), directory);
  TWindowProgram program;
  program.ApplicationName = kQueryProgramName;
  program.Title = kQueryProgramTitle;
  program.OpenFirstWindow = [document] {
    TfmQueryWindow* window = NewQueryWindow();
    // started as a server, or without splash: the first window waits minimised
    if (IsSilentStart()) window->showMinimized();
    window->OpenDocument(document);
  };
  return RunWindowProgram(argc, argv, program);
}

}  // namespace sorbelin
