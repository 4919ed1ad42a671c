/*
 * Wires the query program's window: the dialog tables a designer window calls, window creation,
 * and the program start. QueryProgramDialogs adapts each dialog function to the designer's
 * callback form. A TFormulaDialogs table is copied into the three formula-related callbacks, so
 * the formula editor can open the parameter editor. Both paths to EditParameters pass a fresh
 * ParamDesignDialogs table for the editor's own dialogs. RunQueryProgramWindows installs service
 * hooks inside the first-window closure, before any designer window exists. It then opens the
 * command line's document there.
 */
#include "shell/windows/QueryProgram.h"

#include "designer/FormulaEditor.h"
#include "designer/ParamEditor.h"
#include "designer/ParamPrompter.h"
#include "designer/PromptDesignSurface.h"
#include "designer/QueryDesigner.h"
#include "designer/dialogs/About.h"
#include "designer/dialogs/OpenDialogs.h"
#include "designer/dialogs/Options.h"
#include "designer/dialogs/ParamProperties.h"
#include "designer/dialogs/ParamType.h"
#include "framework/MxCommandLine.h"
#include "framework/MxServices.h"
#include "shell/AutomationServer.h"
#include "shell/StartUp.h"
#include "shell/windows/WindowStart.h"

namespace sorbelin {

TParamDesignDialogs ParamDesignDialogs() {
  TParamDesignDialogs dialogs;
  dialogs.EditControlProperties = [](QWidget& parent, TMxParamControl& control,
                                     TMxParamList& params, TMxDataModel* model) {
    // The designer passes the parent first; the dialog takes it last, as a pointer.
    return EditParamControlProperties(control, params, model, &parent);
  };
  dialogs.EditParamType = [](QWidget& parent, std::string& name, TParamType& type) {
    return EditParamType(name, type, &parent);
  };
  return dialogs;
}

TDesignerDialogs QueryProgramDialogs() {
  TDesignerDialogs dialogs;
  dialogs.ChooseQueryFile = [](QWidget& parent) { return OpenQueryDialog(&parent); };
  dialogs.ChooseDataModelFile = [](QWidget& parent) { return OpenDataModelDialog(&parent); };
  dialogs.ChooseSaveFile = [](QWidget& parent, const std::string& current) {
    return SaveQueryDialog(current, &parent);
  };
  dialogs.ShowAbout = [](QWidget& parent) { ShowAbout(&parent); };
  dialogs.EditOptions = [](QWidget& parent) { EditOptions(&parent); };
  dialogs.NewWindow = [] { NewQueryDesigner(); };
  // the formula editor makes the parameters it needs in the parameter editor
  TFormulaDialogs formula;
  // The caption and step name are accepted but not used by this editor.
  formula.EditParams = [](QWidget& parent, const std::string& /*caption*/,
                          const std::string& /*stepName*/, TMxDataModel* model,
                          TMxParamControlList& controls, TMxParamList& params) {
    // A new ParamDesignDialogs table is built for each call.
    return EditParameters(&parent, model, controls, params, ParamDesignDialogs());
  };
  // `formula` is captured by value, so each callback keeps its own copy after this function
  // returns.
  dialogs.EditFieldFormula = [formula](QWidget& parent, TMxQuery& query, int stepId,
                                       TMxDataModel& model, TMxQueryField& field) {
    return EditFieldFormula(&query, stepId, &model, field, &parent, formula);
  };
  dialogs.EditFieldFilter = [formula](QWidget& parent, TMxQuery& query, int stepId,
                                      TMxQueryField& field) {
    return EditFieldFilter(query, stepId, field, &parent, formula);
  };
  dialogs.EditStepCriteria = [formula](QWidget& parent, TMxQueryStep& step) {
    return EditStepCriteria(step, &parent, formula);
  };
  // The designer's own parameter command opens the same editor as the formula path and also drops
  // the caption.
  dialogs.EditParams = [](QWidget& parent, const std::string& /*caption*/, TMxDataModel* model,
                          TMxParamControlList& controls, TMxParamList& params) {
    return EditParameters(&parent, model, controls, params, ParamDesignDialogs());
  };
  return dialogs;
}

TfmQueryDesigner* NewQueryDesigner() {
  auto* window = new TfmQueryDesigner(QueryProgramDialogs());
  AddWorkingWindow(window);
  window->show();
  return window;
}

bool OpenFirstDocument(TfmQueryDesigner& window, const TFirstDocument& document) {
  // Returns what the open call answers; fdNone returns false without touching the window.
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
  // The first document is worked out before the window loop starts and captured by value in the
  // closure.
  TFirstDocument document = QueryProgramFirstDocument(CommandLineArgs(), CommandLineDirectory());
  TWindowProgram program;
  program.ApplicationName = kQueryProgramName;
  program.Title = kQueryProgramTitle;
  program.OpenFirstWindow = [document] {
    // The hook is set before the first window is made, so every window can open another through
    // the services.
    Services().OpenNewQueryWindow = [] { NewQueryDesigner(); };
    // a run asks its parameters in the dialog its author drew
    if (!Services().Prompt) Services().Prompt = PromptParamControls;
    // The window is made only after the hooks are in place.
    TfmQueryDesigner* window = NewQueryDesigner();
    // started as a server, or without splash: the first window waits minimised
    if (IsSilentStart()) window->showMinimized();
    // The result is not checked here.
    OpenFirstDocument(*window, document);
  };
  return RunWindowProgram(argc, argv, program);
}

}  // namespace sorbelin
