// TfmQueryDesigner: the query program's main window. One window edits one query: the
// query's properties, the list of its steps over the entity tree of the shown step's set,
// the step editor, the statement built for the shown step (read only) and a status line;
// a tool bar and menus for the file commands, the recent queries and data models, the
// steps, the run and the options. Several windows live in one process; the window start
// makes each one a working window (the program ends with the last).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/DocumentWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;

namespace sorbelin {

class TEntityOutline;
class TMxDataModel;
class TMxParamControlList;
class TMxParamList;
class TMxQuery;
class TMxQueryEditor;
class TMxQueryField;
class TMxQueryStep;
class TMxStepEditor;
class TVField;

// The dialogs of other units that a designer window opens, handed to it when it is made:
// the program gives its own (shell/windows/QueryProgram.cpp), a test what it needs. A
// command whose dialog is not set does nothing.
struct TDesignerDialogs {
  // The open-query and open-data-model dialogs: the chosen file, empty when cancelled.
  std::function<std::string(QWidget& parent)> ChooseQueryFile;
  std::function<std::string(QWidget& parent)> ChooseDataModelFile;
  // The save dialog: the file to save the query as, empty when cancelled.
  std::function<std::string(QWidget& parent, const std::string& current)> ChooseSaveFile;
  std::function<void(QWidget& parent)> ShowAbout;
  std::function<void(QWidget& parent)> EditOptions;
  // Another empty designer window, made a working window by the window start.
  std::function<void()> NewWindow;
  // The formula editor: a calculated field's formula (query, step Id, the query's model,
  // the field), a data field's filter (query, step Id, field) and a step's criterion;
  // each answers true when confirmed.
  std::function<bool(QWidget& parent, TMxQuery& query, int stepId, TMxDataModel& model,
                     TMxQueryField& field)>
      EditFieldFormula;
  std::function<bool(QWidget& parent, TMxQuery& query, int stepId, TMxQueryField& field)>
      EditFieldFilter;
  std::function<bool(QWidget& parent, TMxQueryStep& step)> EditStepCriteria;
  // The parameter editor (caption, the model its lists read, the query's prompt
  // controls and parameters): true when confirmed, the lists then edited.
  std::function<bool(QWidget& parent, const std::string& caption, TMxDataModel* model,
                     TMxParamControlList& controls, TMxParamList& params)>
      EditParams;
};

class TfmQueryDesigner : public TDocumentWindow {
  Q_OBJECT

 public:
  explicit TfmQueryDesigner(TDesignerDialogs dialogs = {}, QWidget* parent = nullptr);
  ~TfmQueryDesigner() override;

  // The dialogs this window opens (a test may change one of them).
  TDesignerDialogs& Dialogs() { return dialogs_; }

  // Opens a query file: its data model is loaded by the query (with the login and the
  // relocation of a missing model through the services). False when it could not be
  // opened: the error is shown in an error box and the window stays empty.
  bool OpenQuery(const std::string& fileName);
  // Loads a data model and starts a new query on it (its first set the user may use,
  // one step). False as above; the model joins the recent data models in every case.
  bool OpenDataModel(const std::string& fileName);
  // Closes the query after the save question; false when the user kept it.
  bool CloseQuery();
  // Saves the query to its file, or asks for one; false when it was not saved.
  bool SaveQuery();
  bool SaveQueryAs();
  // Runs the open query: its prompt, then every step with its destinations; the status
  // line shows the steps and rows, the gauge and a Cancel button. Errors are raised
  // (window commands hand them to the error handler).
  TWorkEnd RunQuery();

  TMxQuery* Query() const { return query_.get(); }
  // The model of the open query, or the model a new query was started on.
  TMxDataModel* DataModel() const;
  // Why the last document could not be opened; empty after a success.
  const QString& LastError() const { return lastError_; }

  TMxQueryEditor& Editor() const { return *editor_; }
  TMxStepEditor& StepEditor() const { return *stepEditor_; }

  // Runs the enabling rules and the caption again (after any change).
  void UpdateCommands() override;

 signals:
  // A query was opened or closed.
  void DocumentChanged();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // --- the document: the query ---
  TMxFile* Document() const override;
  QString DocumentTitle() const override;
  QString TitleSuffix() const override;
  const char* SaveQuestionName() const override { return "mbSaveQuery"; }
  std::string SaveQuestionText() const override;
  bool SaveDocument() override { return SaveQuery(); }
  std::string ChooseSaveFile() override;
  void PrepareWriting() override { RecordLayout(); }
  TMRU& RecentDocuments() override;
  void CloseDocumentForGood() override { ReleaseQuery(); }

 private:
  void BuildControls();
  void BuildMenus();
  void BuildToolBar();
  void ShowQuery(std::unique_ptr<TMxQuery> query, std::unique_ptr<TMxDataModel> model);
  void ReleaseQuery();
  void ShowFailure(const QString& text);
  // The window's layout recorded in the query (PositionStrings): applied when the query
  // is shown, written before it is saved.
  void ApplyLayout();
  void RecordLayout();
  void FillSets();
  void ShowSQL();
  void ChangeSet(int index);
  // The step commands.
  void NewStep();
  void RenameStep();
  void DeleteStep();
  void EditParams();
  void SortStep();
  // The shown step's result options window (destinations, outer joins, options).
  void ShowStepResults();
  // The shown step's criterion, a new calculated field in it, and the formula or filter
  // of the field selected in the step editor, through the formula editor's entry points.
  void FilterStep();
  void NewCalculatedField();
  void EditFieldFormula();
  void DeleteField();
  // Asks the new name of a field of the step editor and gives it to the step editor.
  void RenameField(TVField& field);
  // A file chosen in a dialog of `choose`, opened by `open` (nothing when cancelled).
  void OpenChosen(const std::function<std::string(QWidget&)>& choose,
                  bool (TfmQueryDesigner::*open)(const std::string&));
  // Activates the designer window made after this one (`direction` 1) or before it (-1),
  // going round.
  void ActivateNeighbour(int direction);

  TDesignerDialogs dialogs_;
  TMxQueryEditor* editor_;
  QSplitter* spMain_ = nullptr;
  QSplitter* spWork_ = nullptr;
  QSplitter* spLeft_ = nullptr;
  QComboBox* cobSets_ = nullptr;
  QLineEdit* edQuery_ = nullptr;
  QCheckBox* cbPrintAuto_ = nullptr;
  QCheckBox* cbDumpTables_ = nullptr;
  QPlainTextEdit* moInformations_ = nullptr;
  QListWidget* lbSteps_ = nullptr;
  TEntityOutline* olEntities_ = nullptr;
  TMxStepEditor* stepEditor_ = nullptr;
  QPlainTextEdit* moSQL_ = nullptr;
  QMenu* miFavorites_ = nullptr;
  QMenu* miNewQuery_ = nullptr;
  QMenu* miQuery_ = nullptr;
  QMenu* miStep_ = nullptr;
  QMenu* pmSteps_ = nullptr;
  QAction* miSave_ = nullptr;
  QAction* miSaveAs_ = nullptr;
  QAction* miClose_ = nullptr;
  QAction* miRun_ = nullptr;
  QAction* miDeleteField_ = nullptr;
  QAction* miDeleteStep_ = nullptr;
  QAction* fbRun_ = nullptr;
  QAction* fbParams_ = nullptr;
  QAction* miParams_ = nullptr;
  QAction* fbFilter_ = nullptr;
  QAction* fbCalc_ = nullptr;
  QAction* fbSort_ = nullptr;
  QAction* fbResults_ = nullptr;
  // Destroyed after the query: the model a new query was started on.
  std::unique_ptr<TMxDataModel> model_;
  std::unique_ptr<TMxQuery> query_;
  QString lastError_;
  // The enabling rules run; the property controls' handlers do not write back.
  bool busy_ = false;
  bool changingSet_ = false;
};

}  // namespace sorbelin
