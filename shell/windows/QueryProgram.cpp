#include "shell/windows/QueryProgram.h"

#include <filesystem>
#include <system_error>

#include "designer/dialogs/About.h"
#include "designer/dialogs/OpenDialogs.h"
#include "framework/MxCommandLine.h"
#include "framework/MxServices.h"
#include "framework/Tricks.h"
#include "shell/F_Server.h"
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
    TfmQueryWindow::TEntryPoints& entryPoints = TfmQueryWindow::EntryPoints();
    entryPoints.ChooseQueryFile = [](QWidget& parent) { return OpenQueryDialog(&parent); };
    entryPoints.ChooseDataModelFile = [](QWidget& parent) { return OpenDataModelDialog(&parent); };
    entryPoints.ShowAbout = [](QWidget& parent) { ShowAbout(&parent); };
    // a run answers its prompt with the values stored in the query until the prompt
    // dialog is part of the windows
    if (!Services().Prompt) Services().Prompt = StoredValuesPrompt();
    TfmQueryWindow* window = NewQueryWindow();
    // started as a server, or without splash: the first window waits minimised
    if (IsSilentStart()) window->showMinimized();
    window->OpenDocument(document);
  };
  return RunWindowProgram(argc, argv, program);
}

}  // namespace sorbelin
