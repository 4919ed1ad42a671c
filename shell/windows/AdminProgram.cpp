#include "shell/windows/AdminProgram.h"

#include <QApplication>

#include "admin/Config.h"
#include "admin/DatabaseParams.h"
#include "admin/Entities.h"
#include "admin/F_Dic.h"
#include "admin/LinkEditor.h"
#include "admin/PrintPreview.h"
#include "admin/ReadableNames.h"
#include "admin/SelectTable.h"
#include "admin/Sets.h"
#include "admin/TableProperties.h"
#include "admin/U_DicObj.h"
#include "admin/Users.h"
#include "admin/ViewStrings.h"
#include "controls/IniComboBox.h"
#include "controls/TfmTips.h"
#include "designer/dialogs/About.h"
#include "designer/dialogs/OpenDialogs.h"
#include "designer/dialogs/Options.h"
#include "framework/MxCommandLine.h"
#include "framework/MxPaths.h"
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
  entryPoints.ProposeReadableNames = [](QWidget& parent, TMxDataModel& model) {
    return ProposeReadableNames(model, &parent);
  };
  entryPoints.ViewReport = [](QWidget& parent, const std::string& title, const TStrings& lines,
                              const std::vector<TStringList>& earlier) {
    return ViewReport(title, lines, &parent, earlier);
  };
  entryPoints.EditDatabaseParams = [](QWidget& parent, TMxDataModel& model) {
    return EditDatabaseParams(model, &parent);
  };
  entryPoints.ShowConfiguration = [](QWidget& parent) { return ShowConfiguration(&parent); };
  // the proposals of the configuration window come from the installation settings
  TIniComboBox::FileNameProvider() = [] {
    const std::string root = RootDir();
    return root.empty() ? std::string() : PathIgnoringCase(root, kSettingsFileName);
  };
  entryPoints.EditTableProperties = [](QWidget& parent, TMxDataModel& model, TMxTable* table) {
    return EditTableProperties(model, table, &parent);
  };
  entryPoints.EditEntities = [](QWidget& parent, TMxDataModel& model, TMxTable* table) {
    return EditEntities(model, table, &parent);
  };
  // the diagram's link controls know no window: the editor goes over the active one
  LinkEditorEntryPoint() = [](TGraphLink& link) {
    return EditLink(link, QApplication::activeWindow());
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
