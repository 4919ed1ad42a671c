#include "shell/windows/QueryProgram.h"

#include "designer/FormulaEditor.h"
#include "designer/ParamEditor.h"
#include "designer/ParamPrompter.h"
#include "designer/QueryDesigner.h"
#include "designer/U_DlgBld.h"
#include "designer/dialogs/About.h"
#include "designer/dialogs/OpenDialogs.h"
#include "designer/dialogs/Options.h"
#include "designer/dialogs/ParamProperties.h"
#include "designer/dialogs/ParamType.h"
#include "framework/MxCommandLine.h"
#include "framework/MxServices.h"
#include "shell/F_Server.h"
#include "shell/StartUp.h"
#include "shell/windows/WindowStart.h"

namespace sorbelin {

void InstallDesignerEntryPoints() {
  TfmQueryDesigner::TEntryPoints& entryPoints = TfmQueryDesigner::EntryPoints();
  entryPoints.ChooseQueryFile = [](QWidget& parent) { return OpenQueryDialog(&parent); };
  entryPoints.ChooseDataModelFile = [](QWidget& parent) { return OpenDataModelDialog(&parent); };
  entryPoints.ChooseSaveFile = [](QWidget& parent, const std::string& current) {
    return SaveQueryDialog(current, &parent);
  };
  entryPoints.ShowAbout = [](QWidget& parent) { ShowAbout(&parent); };
  entryPoints.EditOptions = [](QWidget& parent) { EditOptions(&parent); };
  entryPoints.NewWindow = [] { NewQueryDesigner(); };
  Services().OpenNewQueryWindow = [] { NewQueryDesigner(); };
  entryPoints.EditFieldFormula = [](QWidget& parent, TMxQuery& query, int stepId,
                                    TMxDataModel& model, TMxQueryField& field) {
    return EditFieldFormula(&query, stepId, &model, field, &parent);
  };
  entryPoints.EditFieldFilter = [](QWidget& parent, TMxQuery& query, int stepId,
                                   TMxQueryField& field) {
    return EditFieldFilter(query, stepId, field, &parent);
  };
  entryPoints.EditStepCriteria = [](QWidget& parent, TMxQueryStep& step) {
    return EditStepCriteria(step, &parent);
  };
  entryPoints.EditParams = [](QWidget& parent, const std::string& /*caption*/, TMxDataModel* model,
                              TMxParamControlList& controls, TMxParamList& params) {
    return EditParameters(&parent, model, controls, params);
  };
  FormulaEditorEntryPoints().EditParams = [](QWidget& parent, const std::string& /*caption*/,
                                             const std::string& /*stepName*/, TMxDataModel* model,
                                             TMxParamControlList& controls, TMxParamList& params) {
    return EditParameters(&parent, model, controls, params);
  };
  TParamDesignEntryPoints& paramDesign = ParamDesignEntryPoints();
  paramDesign.EditControlProperties = [](QWidget& parent, TMxParamControl& control,
                                         TMxParamList& params, TMxDataModel* model) {
    return EditParamControlProperties(control, params, model, &parent);
  };
  paramDesign.EditParamType = [](QWidget& parent, std::string& name, TParamType& type) {
    return EditParamType(name, type, &parent);
  };
}

TfmQueryDesigner* NewQueryDesigner() {
  auto* window = new TfmQueryDesigner;
  AddWorkingWindow(window);
  window->show();
  return window;
}

bool OpenFirstDocument(TfmQueryDesigner& window, const TFirstDocument& document) {
  switch (document.Kind) {
    case TFirstDocument::fdDataModel:
      return window.OpenDataModel(document.FileName);
    case TFirstDocument::fdQuery:
      return window.OpenQuery(document.FileName);
    case TFirstDocument::fdNone:
      break;
  }
  return false;
}

int RunQueryProgramWindows(int& argc, char** argv) {
  TFirstDocument document = QueryProgramFirstDocument(CommandLineArgs(), CommandLineDirectory());
  TWindowProgram program;
  program.ApplicationName = kQueryProgramName;
  program.Title = kQueryProgramTitle;
  program.OpenFirstWindow = [document] {
    InstallDesignerEntryPoints();
    // a run asks its parameters in the dialog its author drew
    if (!Services().Prompt) Services().Prompt = PromptParamControls;
    TfmQueryDesigner* window = NewQueryDesigner();
    // started as a server, or without splash: the first window waits minimised
    if (IsSilentStart()) window->showMinimized();
    OpenFirstDocument(*window, document);
  };
  return RunWindowProgram(argc, argv, program);
}

}  // namespace sorbelin
