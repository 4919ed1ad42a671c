// TfmDataModel: the administration program's main window. One window edits one data
// model (an MDD file) shown as its diagram: new, open and save with the checks a model
// must pass, the recent models, tables added from the databases, the table and link
// analyses with their reports, the table and link commands, and the doors to the
// editors of tables, entities, links, databases, users and sets. Several windows live in
// one process; the program ends with the last.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/DocumentWindow.h"

class QAction;
class QMenu;

namespace sorbelin {

class TGraph;
class TGraphLink;
class TMxDataModel;
class TMxDatabaseItem;
class TMxTable;
class TStringList;
class TStrings;

// The question asked before a table is removed: its display name, then the links that go
// with it (each as its master's and its detail's display names, in the model's order).
std::string RemoveTableQuestion(const TMxDataModel& model, const TMxTable& table);

// The dialogs of other units that a data model window opens, handed to it when it is
// made: the program gives its own (shell/windows/AdminProgram.cpp), a test what it needs.
// A command whose dialog is not set is disabled.
struct TDataModelDialogs {
  std::function<std::string(QWidget& parent)> ChooseDataModelFile;
  std::function<std::string(QWidget& parent, const std::string& current)> ChooseSaveFile;
  std::function<void(QWidget& parent)> ShowAbout;
  std::function<void(QWidget& parent)> EditOptions;
  std::function<void()> NewWindow;
  // The table selection: references (":ALIAS:TABLE" or a file's path) and the database
  // entry they come from; true on OK.
  std::function<bool(QWidget& parent, TStrings& references, TMxDatabaseItem& database)>
      SelectTables;
  // The report viewer, with the reports of the earlier analyses (the latest last): true
  // when the user asked to clear them.
  std::function<bool(QWidget& parent, const std::string& title, const TStrings& lines,
                     const std::vector<TStringList>& earlier)>
      ViewReport;
  // The readable names proposed for the model's fields; true when confirmed.
  std::function<bool(QWidget& parent, TMxDataModel& model)> ProposeReadableNames;
  // The diagram's printout: 0 preview, 1 print, 2 printer set-up.
  std::function<void(QWidget& parent, TGraph& graph, int mode)> PrintDiagram;
  // The editors of other windows; each answers true when confirmed.
  std::function<bool(QWidget& parent, TMxDataModel& model, TMxTable* table)> EditTableProperties;
  std::function<bool(QWidget& parent, TMxDataModel& model, TMxTable* table)> EditEntities;
  std::function<bool(QWidget& parent, TMxDataModel& model)> EditDatabaseParams;
  std::function<bool(QWidget& parent, TMxDataModel& model)> EditUsersAndGroups;
  std::function<bool(QWidget& parent, TMxDataModel& model)> EditSets;
  // The link editor on a link of the diagram (a link just drawn, or "Lier...").
  std::function<bool(QWidget& parent, TGraphLink& link)> EditLink;
  // The installation's configuration (destinations and SQL dialects); true when
  // confirmed. The model is not part of it.
  std::function<bool(QWidget& parent)> ShowConfiguration;
};

class TfmDataModel : public TDocumentWindow {
  Q_OBJECT

 public:
  explicit TfmDataModel(TDataModelDialogs dialogs = {}, QWidget* parent = nullptr);
  ~TfmDataModel() override;

  // The dialogs this window opens (a test may change one of them).
  TDataModelDialogs& Dialogs() { return dialogs_; }

  // Opens a model file after the save question (the login through the services); false
  // when it was not opened: the error was shown and the window keeps its model.
  bool OpenModel(const std::string& fileName);
  // A new empty model, then the table selection at once; false when the save question
  // stopped it.
  bool NewModel();
  // The model after the save question; false when the user kept it.
  bool CloseModel();
  // Saves to the model's file, or asks for one; false when not saved.
  bool SaveModel();
  bool SaveModelAs();
  // The table selection, then the tables read from their database as long work (Cancel
  // keeps the tables read so far), the names made unique, the fields rebuilt, and the
  // offer of the link analysis.
  void AddTables();
  // The analyses (the model marked modified, the report shown).
  void AnalyseTables();
  void AutoLink(bool showReport);
  void AnalyseSelectedTable();
  void RemoveSelectedTable();
  void UnlinkAll();
  void UnlinkSelected();
  void FindTable();
  void ShowReport(const std::string& title);

  TMxDataModel* Model() const;
  TGraph& Graph() const { return *graph_; }

  // The enabling rules and the caption.
  void UpdateCommands() override;

 protected:
  // --- the document: the model ---
  TMxFile* Document() const override;
  QString DocumentTitle() const override;
  const char* SaveQuestionName() const override { return "mbSaveModel"; }
  std::string SaveQuestionText() const override;
  bool SaveDocument() override { return SaveModel(); }
  std::string ChooseSaveFile() override;
  void PrepareWriting() override;
  TMRU& RecentDocuments() override;
  void CloseDocumentForGood() override;

 private:
  void BuildToolBar();
  void BuildMenus();
  bool CheckBeforeSaving();
  void ShowModel(std::unique_ptr<TMxDataModel> model);
  void MarkModified();
  // Runs `edit` through an entry point on the model; marks the model modified when
  // confirmed.
  void RunEditor(const std::function<bool(TMxDataModel&)>& edit, bool rebuild);

  TDataModelDialogs dialogs_;
  TGraph* graph_;
  QMenu* miFavorites_ = nullptr;
  QMenu* pmTable_ = nullptr;
  QAction* pmTableName_ = nullptr;
  // the commands the enabling rules switch
  QAction *miSave_ = nullptr, *miSaveAs_ = nullptr, *miClose_ = nullptr;
  QAction *miPrint_ = nullptr, *miPreview_ = nullptr, *miPrinterSetup_ = nullptr;
  QAction *miAddTables_ = nullptr, *miFindTable_ = nullptr, *miUnlinkAll_ = nullptr;
  QAction* miArrange_ = nullptr;
  QAction *miAutoLink_ = nullptr, *miAnalyse_ = nullptr, *miLastReport_ = nullptr;
  QAction *miTables_ = nullptr, *miEntities_ = nullptr, *miDatabases_ = nullptr;
  QAction *miRights_ = nullptr, *miSets_ = nullptr, *miConfiguration_ = nullptr;
  QAction *fbTables_ = nullptr, *fbEntities_ = nullptr, *fbDatabases_ = nullptr;
  QAction *fbRights_ = nullptr, *fbSets_ = nullptr, *fbVerify_ = nullptr, *fbReport_ = nullptr;
  QAction *pmUnlink_ = nullptr, *pmLink_ = nullptr, *pmProperties_ = nullptr;
  QAction *pmEntities_ = nullptr, *pmAnalyse_ = nullptr, *pmRemove_ = nullptr;
  // Set by a save as that followed the checks, so that they do not run twice.
  bool checksPassed_ = false;
};

}  // namespace sorbelin
