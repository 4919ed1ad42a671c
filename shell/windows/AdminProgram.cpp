/*
 * Builds the table of dialog callbacks that a data model window calls, creates and shows such
 * windows, and starts the administration program. RunAdminProgramWindows reads the first document
 * from the command line. It then hands RunWindowProgram a closure that opens the first window when
 * the program is ready. Each window is made by NewDataModelWindow with a fresh AdminProgramDialogs
 * table. The window reaches every dialog, and its "new window" command, only through that table.
 * The lambdas adapt the window's calling form, a parent reference first, to the dialog functions,
 * which take the parent as a pointer and usually last.
 */
#include "shell/windows/AdminProgram.h"

#include "admin/Config.h"
#include "admin/DataModelWindow.h"
#include "admin/DatabaseParams.h"
#include "admin/Diagram.h"
#include "admin/Entities.h"
#include "admin/LinkEditor.h"
#include "admin/PrintPreview.h"
#include "admin/ReadableNames.h"
#include "admin/SelectTable.h"
#include "admin/Sets.h"
#include "admin/TableProperties.h"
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

TDataModelDialogs AdminProgramDialogs() {
  // Every field is a callback the window calls on demand; a field left unset is simply not filled
  // here.
  TDataModelDialogs dialogs;
  // The parent arrives as a reference, so the address passed on is never null.
  dialogs.ChooseDataModelFile = [](QWidget& parent) { return OpenDataModelDialog(&parent); };
  dialogs.ChooseSaveFile = [](QWidget& parent, const std::string& current) {
    return SaveDataModelDialog(current, &parent);
  };
  dialogs.ShowAbout = [](QWidget& parent) { ShowAbout(&parent); };
  dialogs.EditOptions = [](QWidget& parent) { EditOptions(&parent); };
  // NewWindow ignores any parent: the new window is another independent top-level window made the
  // same way as the first.
  dialogs.NewWindow = [] { NewDataModelWindow(); };
  dialogs.SelectTables = [](QWidget& parent, TStrings& references, TMxDatabaseItem& database) {
    return SelectTables(references, database, &parent);
  };
  // The mode is passed through unchanged; this layer gives it no meaning.
  dialogs.PrintDiagram = [](QWidget& parent, TGraph& graph, int mode) {
    PrintDiagram(parent, graph, mode);
  };
  dialogs.ProposeReadableNames = [](QWidget& parent, TMxDataModel& model) {
    return ProposeReadableNames(model, &parent);
  };
  // The earlier report lines are forwarded by const reference, so ViewReport receives them as the
  // window holds them.
  dialogs.ViewReport = [](QWidget& parent, const std::string& title, const TStrings& lines,
                          const std::vector<TStringList>& earlier) {
    return ViewReport(title, lines, &parent, earlier);
  };
  dialogs.EditDatabaseParams = [](QWidget& parent, TMxDataModel& model) {
    return EditDatabaseParams(model, &parent);
  };
  dialogs.ShowConfiguration = [](QWidget& parent) { return ShowConfiguration(&parent); };
  dialogs.EditTableProperties = [](QWidget& parent, TMxDataModel& model, TMxTable* table) {
    return EditTableProperties(model, table, &parent);
  };
  dialogs.EditEntities = [](QWidget& parent, TMxDataModel& model, TMxTable* table) {
    return EditEntities(model, table, &parent);
  };
  dialogs.EditLink = [](QWidget& parent, TGraphLink& link) { return EditLink(link, &parent); };
  dialogs.EditUsersAndGroups = [](QWidget& parent, TMxDataModel& model) {
    return EditUsersAndGroups(model, &parent);
  };
  dialogs.EditSets = [](QWidget& parent, TMxDataModel& model) { return EditSets(model, &parent); };
  return dialogs;
}

TfmDataModel* NewDataModelWindow() {
  // Each window gets its own copy of the dialog table. It is registered with AddWorkingWindow
  // before it is shown.
  auto* window = new TfmDataModel(AdminProgramDialogs());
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
  // The document is captured by value, so the closure owns its copy whenever RunWindowProgram
  // calls it.
  program.OpenFirstWindow = [document] {
    TfmDataModel* window = NewDataModelWindow();
    // Only a data model document is opened here. Any other kind, including none, shows the tips of
    // the day in the new empty window instead.
    if (document.Kind == TFirstDocument::fdDataModel) {
      window->OpenModel(document.FileName);
    } else {
      ShowTipsOfTheDay(window, true);
    }
  };
  // The exit status of the window loop is returned unchanged.
  return RunWindowProgram(argc, argv, program);
}

}  // namespace sorbelin
