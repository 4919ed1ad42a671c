#include "shell/windows/AdminProgram.h"

#include "admin/F_Dic.h"
#include "admin/PrintPreview.h"
#include "admin/SelectTable.h"
#include "admin/Sets.h"
#include "admin/Users.h"
#include "admin/ViewStrings.h"
#include "controls/TfmTips.h"
#include "designer/dialogs/About.h"
#include "designer/dialogs/OpenDialogs.h"
#include "designer/dialogs/Options.h"
#include "framework/MxCommandLine.h"
#include "shell/StartUp.h"
#include "shell/windows/WindowStart.h"

namespace sorbelin {

void InstallDataModelEntryPoints() {
  TfmDataModel::TEntryPoints& entryPoints = TfmDataModel::EntryPoints();
  entryPoints.ChooseDataModelFile = [](QWidget& parent) { return OpenDataModelDialog(&parent); };
  entryPoints.ChooseSaveFile = [](QWidget& parent, const std::string& current) {
    return SaveDataModelDialog(current, &parent);
  };
  entryPoints.ShowAbout = [](QWidget& parent) { ShowAbout(&parent); };
  entryPoints.EditOptions = [](QWidget& parent) { EditOptions(&parent); };
  entryPoints.NewWindow = [] { NewDataModelWindow(); };
  entryPoints.SelectTables = [](QWidget& parent, TStrings& references, TMxDatabaseItem& database) {
    return SelectTables(references, database, &parent);
  };
  entryPoints.PrintDiagram = [](QWidget& parent, TGraph& graph, int mode) {
    PrintDiagram(parent, graph, mode);
  };
  entryPoints.ViewReport = [](QWidget& parent, const std::string& title, const TStrings& lines) {
    return ViewReport(title, lines, &parent);
  };
  entryPoints.EditUsersAndGroups = [](QWidget& parent, TMxDataModel& model) {
    return EditUsersAndGroups(model, &parent);
  };
  entryPoints.EditSets = [](QWidget& parent, TMxDataModel& model) {
    return EditSets(model, &parent);
  };
}

TfmDataModel* NewDataModelWindow() {
  auto* window = new TfmDataModel;
  AddWorkingWindow(window);
  window->show();
  return window;
}

int RunAdminProgramWindows(int& argc, char** argv) {
  // a data model named on the command line (a file manager opening one) is opened
  TFirstDocument document = QueryProgramFirstDocument(CommandLineArgs(), CommandLineDirectory());
  TWindowProgram program;
  program.ApplicationName = kAdminProgramName;
  program.Title = kAdminProgramTitle;
  program.OpenFirstWindow = [document] {
    InstallDataModelEntryPoints();
    TfmDataModel* window = NewDataModelWindow();
    if (document.Kind == TFirstDocument::fdDataModel) {
      window->OpenModel(document.FileName);
    } else {
      ShowTipsOfTheDay(window, true);
    }
  };
  return RunWindowProgram(argc, argv, program);
}

}  // namespace sorbelin
