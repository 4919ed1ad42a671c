/*
 * Runs the administration window that edits one data model drawn as a diagram. The constructor
 * builds the tool bar, then the menus and the table pop-up. Every action either calls a handler
 * here or a callback held in dialogs_, and UpdateCommands enables each action only when a model,
 * its tables or databases, and the matching callback are there. The model itself is owned by
 * graph_: Model() reads it back, and ShowModel or SetModel(nullptr) replaces or releases it.
 * Loading, adding tables and the analyses run through LoadInWork or RunWork so Cancel can stop
 * them, and saving first passes CheckBeforeSaving, which stops at the first problem it finds.
 */
#include "admin/DataModelWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <string>
#include <vector>

#include "admin/Diagram.h"
#include "controls/RecentFileMenus.h"
#include "controls/StatusLine.h"
#include "controls/TfmTips.h"
#include "controls/ToolBars.h"
#include "controls/TooltipSwitch.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "designer/dialogs/OpenDialogs.h"
#include "designer/dialogs/SelectItem.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxIniFile.h"
#include "framework/MxInterrupt.h"
#include "framework/MxPaths.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"

namespace sorbelin {
namespace {

// Splits a reference of the table selection: ":ALIAS:TABLE" gives the alias and the
// table; a file's path gives its folder (with its separator) and its file name.
std::pair<std::string, std::string> SplitTableReference(const std::string& reference) {
  // The alias form needs a leading colon and a second colon after it: ":DB:CUSTOMERS" gives {"DB",
  // "CUSTOMERS"}. ":DB" has no second colon, so it falls through to the path split, which finds no
  // slash and returns {"", ":DB"}.
  if (reference.size() > 1 && reference.front() == ':') {
    size_t second = reference.find(':', 1);
    if (second != std::string::npos)
      return {reference.substr(1, second - 1), reference.substr(second + 1)};
  }
  // Only '/' counts as a separator. The folder keeps its trailing slash, so "/data/x.dbf" gives
  // {"/data/", "x.dbf"} and joining the two parts rebuilds the path.
  size_t slash = reference.find_last_of('/');
  // A bare name such as "x.dbf" gives an empty folder and the whole reference as the table.
  if (slash == std::string::npos) return {std::string(), reference};
  return {reference.substr(0, slash + 1), reference.substr(slash + 1)};
}

}  // namespace

// UpdateCommands at the end dereferences every action pointer, so both builders must have run by
// then.
TfmDataModel::TfmDataModel(TDataModelDialogs dialogs, QWidget* parent)
    : TDocumentWindow("fmDataModel", "|Grandes/petites icônes", parent),
      dialogs_(std::move(dialogs)),
      graph_(new TGraph(this)) {
  graph_->setObjectName(QStringLiteral("Graph"));
  setCentralWidget(graph_);
  BuildToolBar();
  BuildMenus();
  // pmTable_ only exists once BuildMenus has run, so the pop-up is handed to the graph after it.
  graph_->SetTablePopup(pmTable_);
  // When the graph signals Resynced, for example on a change of selection, the enabling rules run
  // again so the link and table commands follow what is selected.
  connect(graph_, &TGraph::Resynced, this, [this] { UpdateCommands(); });
  // a link drawn on the diagram is kept when its editor confirms it
  graph_->SetLinkEditor(
      [this](TGraphLink& link) { return dialogs_.EditLink && dialogs_.EditLink(*this, link); });
  // The first size is 160 average characters by 46 lines of the window's font; ShowModel may later
  // replace it with the model's saved design size.
  QFontMetrics metrics = fontMetrics();
  resize(metrics.averageCharWidth() * 160, metrics.height() * 46);
  FinishBuilding();
  UpdateCommands();
}

TfmDataModel::~TfmDataModel() {
  // Set first so that UpdateCommands, if it is reached while the model is released below, returns
  // at its first test instead of touching the actions.
  SetDestroying();
  // the diagram lets go of its boxes before the model goes
  graph_->SetModel(nullptr);
}

// The window keeps no model of its own; this is nullptr whenever the graph holds none.
TMxDataModel* TfmDataModel::Model() const { return graph_->Model(); }

// ---------------------------------------------------------------- building

void TfmDataModel::BuildToolBar() {
  // New and Open are not kept in members because no enabling rule switches them.
  AddButton("fbNew", QStyle::SP_FileIcon, "|Nouveau modèle de données|*Nouveau",
            [this] { NewModel(); });
  // Nothing happens when no chooser is set or the chooser returns an empty name, which means the
  // user cancelled.
  AddButton("fbOpen", QStyle::SP_DialogOpenButton, "|Ouvrir un modèle de données|*Ouvrir", [this] {
    if (const auto& choose = dialogs_.ChooseDataModelFile)
      if (std::string file = choose(*this); !file.empty()) OpenModel(file);
  });
  ToolBar().addSeparator();
  // The editor gets the selected box's table, or nullptr when no box is selected; `false` means
  // the diagram is not rebuilt afterwards.
  fbTables_ = AddButton(
      "fbTables", QStyle::SP_FileDialogListView, "|Propriétés des tables|*Tables", [this] {
        RunEditor(
            [this](TMxDataModel& model) {
              TGraphTable* box = graph_->SelectedTable();
              return dialogs_.EditTableProperties(*this, model, box ? box->Table() : nullptr);
            },
            false);
      });
  // This is the only editor run with `true`: once the user confirms, the diagram is rebuilt from
  // the model before it is marked modified.
  fbEntities_ = AddButton(
      "fbEntities", QStyle::SP_FileDialogDetailedView, "|Entités de la table|*Entités", [this] {
        RunEditor(
            [this](TMxDataModel& model) {
              TGraphTable* box = graph_->SelectedTable();
              return dialogs_.EditEntities(*this, model, box ? box->Table() : nullptr);
            },
            true);
      });
  fbDatabases_ = AddButton(
      "fbDatabases", QStyle::SP_DriveHDIcon, "|Propriétés des bases de données|*Bases", [this] {
        RunEditor([this](TMxDataModel& model) { return dialogs_.EditDatabaseParams(*this, model); },
                  false);
      });
  fbRights_ = AddButton(
      "fbRights", QStyle::SP_DialogYesButton, "|Utilisateurs, groupes et droits d'accès|*Droits",
      [this] {
        RunEditor([this](TMxDataModel& model) { return dialogs_.EditUsersAndGroups(*this, model); },
                  false);
      });
  fbSets_ = AddButton(
      "fbSets", QStyle::SP_DirIcon, "|Définition des ensembles de données|*Ensembles", [this] {
        RunEditor([this](TMxDataModel& model) { return dialogs_.EditSets(*this, model); }, false);
      });
  ToolBar().addSeparator();
  // The Verify button and the Analyse menu item run the same AnalyseTables.
  fbVerify_ =
      AddButton("fbVerify", QStyle::SP_BrowserReload,
                "|Ré-analyser les structures des tables|*Vérif.", [this] { AnalyseTables(); });
  fbReport_ =
      AddButton("fbReport", QStyle::SP_FileDialogContentsView, "|Voir le dernier rapport|*Rapport",
                [this] { ShowReport(Translate("Rapport")); });
  // the About button stays at the right edge
  AddToolBarStretch();
  // The About button is not kept in a member and no enabling rule switches it.
  AddButton("fbAbout", QStyle::SP_MessageBoxInformation, "|A propos|*A propos", [this] {
    if (dialogs_.ShowAbout) dialogs_.ShowAbout(*this);
  });
}

void TfmDataModel::BuildMenus() {
  // The diagram is scrolled back to its origin before it is handed to the printout. The lambda
  // captures `this` and is copied into the three print actions below.
  auto print = [this](int mode) {
    if (const auto& printDiagram = dialogs_.PrintDiagram) {
      graph_->ScrollToOrigin();
      printDiagram(*this, *graph_, mode);
    }
  };

  QMenu* miFile = AddMenu(nullptr, "miFile", "|&Fichier");
  AddAction(miFile, "miNewWindow", "|&Nouvelle fenêtre", [this] {
    if (dialogs_.NewWindow) dialogs_.NewWindow();
  });
  AddAction(miFile, "miNew", "|&Nouveau", [this] { NewModel(); })->setShortcut(QKeySequence::New);
  AddAction(miFile, "miOpen", "|&Ouvrir...", [this] {
    if (const auto& choose = dialogs_.ChooseDataModelFile)
      if (std::string file = choose(*this); !file.empty()) OpenModel(file);
  })->setShortcut(QKeySequence::Open);
  miFile->addSeparator();
  miSave_ = AddAction(miFile, "miSave", "|&Enregistrer", [this] { SaveModel(); });
  miSave_->setShortcut(QKeySequence::Save);
  miSaveAs_ = AddAction(miFile, "miSaveAs", "|&Enregistrer sous...", [this] { SaveModelAs(); });
  miFile->addSeparator();
  // The modes are 0 for preview, 1 for print and 2 for printer set-up.
  miPreview_ = AddAction(miFile, "miPreview", "|&Aperçu avant impression", [print] { print(0); });
  miPrint_ = AddAction(miFile, "miPrint", "|&Imprimer", [print] { print(1); });
  miPrint_->setShortcut(QKeySequence::Print);
  miPrinterSetup_ =
      AddAction(miFile, "miPrinterSetup", "|&Configuration de l'imprimante", [print] { print(2); });
  miFile->addSeparator();
  miClose_ = AddAction(miFile, "miClose", "|&Fermer", [this] { CloseModel(); });
  AddAction(miFile, "miExit", "|&Quitter", [this] { close(); })->setShortcut(QKeySequence::Quit);

  QMenu* miEdit = AddMenu(nullptr, "miEdit", "|&Edition");
  // The Edit items trigger the tool bar actions instead of repeating their lambdas, so each editor
  // is opened along one path.
  miTables_ = AddAction(miEdit, "miTables", "|&Tables...", [this] { fbTables_->trigger(); });
  miEntities_ = AddAction(miEdit, "miEntities", "|&Entités...", [this] { fbEntities_->trigger(); });
  miDatabases_ =
      AddAction(miEdit, "miDatabases", "|&Base de données...", [this] { fbDatabases_->trigger(); });
  miRights_ = AddAction(miEdit, "miRights", "|&Droits...", [this] { fbRights_->trigger(); });
  miSets_ = AddAction(miEdit, "miSets", "|&Ensembles...", [this] { fbSets_->trigger(); });

  // The menu is filled by AddRecentMenu at the end of this method.
  miFavorites_ = AddMenu(nullptr, "miFavorites", "|Fa&voris");

  QMenu* miModel = AddMenu(nullptr, "miModel", "|&Modèle");
  miAddTables_ =
      AddAction(miModel, "miAddTables", "|Ajouter des tables...", [this] { AddTables(); });
  miFindTable_ = AddAction(miModel, "miFindTable", "|Chercher table...", [this] { FindTable(); });
  // Arranging moves boxes only; the commands are refreshed afterwards.
  miArrange_ = AddAction(miModel, "miArrange", "|&Disposer", [this] {
    graph_->Arrange();
    UpdateCommands();
  });
  miModel->addSeparator();
  miUnlinkAll_ = AddAction(miModel, "miUnlinkAll", "|Tout délier", [this] { UnlinkAll(); });
  // This passes `true` so the link report is shown afterwards; AddTables passes `false`.
  miAutoLink_ =
      AddAction(miModel, "miAutoLink", "|Reverse Engeneering", [this] { AutoLink(true); });
  miAnalyse_ = AddAction(miModel, "miAnalyse", "|Analyse des tables", [this] { AnalyseTables(); });
  miLastReport_ = AddAction(miModel, "miLastReport", "|Voir le dernier rapport",
                            [this] { ShowReport(Translate("Rapport")); });

  QMenu* miOptions = AddMenu(nullptr, "miOptions", "|&Options");
  AddAction(miOptions, "miGeneralOptions", "|&Options générales...", [this] {
    if (dialogs_.EditOptions) dialogs_.EditOptions(*this);
  });
  miConfiguration_ = AddAction(miOptions, "miConfiguration", "|Paramètres systèmes...", [this] {
    // what it changes belongs to the installation, not to the model shown
    if (dialogs_.ShowConfiguration) static_cast<void>(dialogs_.ShowConfiguration(*this));
  });
  miOptions->addSeparator();
  AddDisplayOptions(*miOptions, "|Afficher de petites &icones");

  QMenu* miHelp = AddMenu(nullptr, "miHelp", "|&Aide");
  AddAction(miHelp, "miTips", "|&Astuces...", [this] { ShowTipsOfTheDay(this, false); });
  miHelp->addSeparator();
  AddAction(miHelp, "miAbout", "|A &propos...", [this] {
    if (dialogs_.ShowAbout) dialogs_.ShowAbout(*this);
  });

  // the table pop-up of the diagram
  pmTable_ = new QMenu(this);
  pmTable_->setObjectName(QStringLiteral("pmTable"));
  // This entry is added with plain addAction and has no handler. Its text is set to the table's
  // name each time the pop-up opens.
  pmTableName_ = pmTable_->addAction(QStringLiteral("|Nom de la table"));
  pmTableName_->setObjectName(QStringLiteral("pmTableName"));
  pmTable_->addSeparator();
  pmProperties_ =
      AddAction(pmTable_, "pmProperties", "|Propriétés...", [this] { fbTables_->trigger(); });
  pmEntities_ =
      AddAction(pmTable_, "pmEntities", "|&Entités...", [this] { fbEntities_->trigger(); });
  pmUnlink_ = AddAction(pmTable_, "pmUnlink", "|&Délier", [this] { UnlinkSelected(); });
  // The model is marked modified only when the link editor confirms. The rules enable this item
  // only when a table and a link are selected and EditLink is set.
  pmLink_ = AddAction(pmTable_, "pmLink", "|&Lier...", [this] {
    TGraphLink* link = graph_->SelectedLink();
    if (link && dialogs_.EditLink && dialogs_.EditLink(*this, *link)) MarkModified();
  });
  pmAnalyse_ = AddAction(pmTable_, "pmAnalyse", "|&Analyse...", [this] { AnalyseSelectedTable(); });
  pmRemove_ = AddAction(pmTable_, "pmRemove", "|&Retirer", [this] { RemoveSelectedTable(); });
  // Refreshing on aboutToShow makes the pop-up match the current selection. The title is empty
  // when no box is selected or the box has no table.
  connect(pmTable_, &QMenu::aboutToShow, this, [this] {
    TGraphTable* box = graph_->SelectedTable();
    pmTableName_->setText(box && box->Table() ? ToQString(box->Table()->GetName()) : QString());
    UpdateCommands();
  });

  // Uses the same history list that RecentDocuments returns. CurrentFile reports the open model's
  // file, or an empty string when no model is open.
  AddRecentMenu(*miFavorites_, Global().History(kRecentDataModels),
                [this](const std::string& file) { OpenModel(file); })
      .CurrentFile = [this] { return Model() ? Model()->FileName() : std::string(); };
}

// ---------------------------------------------------------------- the document

TMxFile* TfmDataModel::Document() const { return Model(); }

// Expects a model to be open, since the model is dereferenced without a test.
QString TfmDataModel::DocumentTitle() const {
  TMxDataModel* model = Model();
  return model->FileName().empty() ? ToQString(Translate("sans nom"))
                                   : ToQString(SplitFilePath(model->FileName()).BaseName);
}

std::string TfmDataModel::SaveQuestionText() const {
  TMxDataModel* model = Model();
  // The first line is the full path, or the translated "sans nom" for a model never saved,
  // followed by the question.
  std::string name = model->FileName().empty() ? Translate("sans nom") : model->FileName();
  return name + "\n" + Translate("Voulez-vous sauvegarder le modèle de données ?");
}

std::string TfmDataModel::ChooseSaveFile() {
  const auto& choose = dialogs_.ChooseSaveFile;
  // The model's current file name is passed to the chooser; the result is an empty string when no
  // chooser is set.
  return choose ? choose(*this, Model()->FileName()) : std::string();
}

// The diagram is scrolled to its origin, then its current size is stored as the design size.
// ShowModel uses that size when a model is reopened in state 0.
void TfmDataModel::PrepareWriting() {
  TMxDataModel& model = *Model();
  graph_->ScrollToOrigin();
  model.DesignW = graph_->width();
  model.DesignH = graph_->height();
}

TMRU& TfmDataModel::RecentDocuments() { return Global().History(kRecentDataModels); }

void TfmDataModel::CloseDocumentForGood() { graph_->SetModel(nullptr); }

// ---------------------------------------------------------------- the rules

void TfmDataModel::UpdateCommands() {
  // Actions may already be gone while the window is destroyed, so nothing is touched then.
  if (Destroying()) return;
  const TDataModelDialogs& doors = dialogs_;
  TMxDataModel* model = Model();
  // o: a model is open; m: it is modified; d: it has databases; t: it has tables.
  const bool o = model != nullptr;
  const bool m = o && model->Modified();
  const bool d = o && model->Databases->Count() > 0;
  const bool t = o && model->Tables->Count() > 0;
  TGraphTable* box = graph_->SelectedTable();
  // True only when both a table box and a link are selected.
  const bool linked = box && graph_->SelectedLink();
  // a command whose window the program lacks stays disabled
  miPrint_->setEnabled(o && doors.PrintDiagram);
  miPreview_->setEnabled(o && doors.PrintDiagram);
  // Printer set-up needs no model, only the print callback.
  miPrinterSetup_->setEnabled(bool(doors.PrintDiagram));
  miAddTables_->setEnabled(o && doors.SelectTables);
  miUnlinkAll_->setEnabled(t);
  miFindTable_->setEnabled(t);
  miArrange_->setEnabled(t);
  miAutoLink_->setEnabled(t);
  // Each loop gives the tool bar, Edit menu and pop-up copies of one command the same rule.
  for (QAction* action : {fbTables_, miTables_, pmProperties_})
    action->setEnabled(t && doors.EditTableProperties);
  for (QAction* action : {fbEntities_, miEntities_, pmEntities_})
    action->setEnabled(t && doors.EditEntities);
  for (QAction* action : {fbDatabases_, miDatabases_})
    action->setEnabled(d && doors.EditDatabaseParams);
  for (QAction* action : {fbRights_, miRights_}) action->setEnabled(o && doors.EditUsersAndGroups);
  for (QAction* action : {fbSets_, miSets_}) action->setEnabled(o && doors.EditSets);
  // Verify and Analyse need only an open model; Report and Last report also need ViewReport. With
  // a model open and no viewer, fbVerify_ is enabled and fbReport_ is disabled.
  for (QAction* action : {fbVerify_, miAnalyse_, fbReport_, miLastReport_})
    action->setEnabled(o && (doors.ViewReport || action == fbVerify_ || action == miAnalyse_));
  miConfiguration_->setEnabled(bool(doors.ShowConfiguration));
  // Save needs unsaved changes; Save As only needs an open model.
  miSave_->setEnabled(m);
  miSaveAs_->setEnabled(o);
  miClose_->setEnabled(o);
  pmUnlink_->setEnabled(linked);
  pmLink_->setEnabled(linked && doors.EditLink);
  // Analyse and Remove need a selected box, whether or not a link is selected.
  pmAnalyse_->setEnabled(box != nullptr);
  pmRemove_->setEnabled(box != nullptr);
  // The caption is refreshed last, after the modified state has been read.
  UpdateCaption();
}

void TfmDataModel::MarkModified() {
  // With no model open, this only refreshes the commands.
  if (TMxDataModel* model = Model()) model->SetModified(true);
  UpdateCommands();
}

void TfmDataModel::RunEditor(const std::function<bool(TMxDataModel&)>& edit, bool rebuild) {
  TMxDataModel* model = Model();
  // With no model, or when the editor is declined, nothing is rebuilt or marked.
  if (!model || !edit(*model)) return;
  if (rebuild) graph_->Rebuild();
  MarkModified();
}

// ---------------------------------------------------------------- documents

void TfmDataModel::ShowModel(std::unique_ptr<TMxDataModel> model) {
  // Geometry is applied only when a different, non-null model arrives. State 2 maximizes the
  // window. State 0 with a positive design size resizes so that the central area matches that
  // size: a 1000x700 window with a 980x640 centre has a 20x60 frame, so a design of 800x500 gives
  // 820x560. State 1 leaves the size alone.
  if (model.get() != Model() && model) {
    if (model->WindowState == 2) {
      showMaximized();
    } else if (model->WindowState == 0 && model->DesignW > 0 && model->DesignH > 0) {
      QSize frame = size() - centralWidget()->size();
      resize(frame + QSize(model->DesignW, model->DesignH));
    }
  }
  // A model that has just been shown has not passed the save checks.
  checksPassed_ = false;
  // The graph takes ownership and releases any previous model.
  graph_->SetModel(std::move(model));
  UpdateCommands();
}

bool TfmDataModel::OpenModel(const std::string& fileName) {
  // MayAbandon asks the save question about the current model; a refusal leaves everything as it
  // is.
  if (fileName.empty() || !MayAbandon()) return false;
  auto model = std::make_unique<TMxDataModel>();
  // The raw pointer is what the worker lambda uses, while `model` stays owned here until loading
  // has finished.
  TMxDataModel* loading = model.get();
  Messages().ShowStatus(TranslateFormat("Chargement de %s...", fileName));
  // a large model loads on a thread of its own; the status line's Cancel stops it
  const TLoadOutcome loaded = LoadInWork([loading, &fileName] {
    loading->LoadFromFile(fileName);
    Messages().ShowStatus(TranslateFormat("Chargement de %s...terminé.", fileName));
    // a model without users has nobody to test: it opens
    if (TMxUser* user = loading->CurrentUser(); user && user->Level() != 0)
      throw EMxException(Translate("Vous n'avez pas de droit d'administrateur."));
  });
  // On Cancel, the window keeps its previous model and the history is left unchanged.
  if (loaded.Interrupted) {
    Messages().ShowStatus(Translate("Interrompu."));
    return false;
  }
  if (!loaded.Loaded()) {
    Messages().ShowStatus(std::string());
    // A silent failure only clears the status line; otherwise the file name and the failure text
    // are shown.
    if (!loaded.Silent)
      Messages().ShowError(TranslateFormat("Impossible de charger le modèle %s :",
                                           SplitFilePath(fileName).FileName()) +
                           "\n" + loaded.Failure);
    return false;
  }
  // the favourites list only what opened as a model
  Global().History(kRecentDataModels).Add(fileName);
  // Starts unmodified, so Save stays disabled until an edit.
  model->SetModified(false);
  ShowModel(std::move(model));
  return true;
}

bool TfmDataModel::NewModel() {
  if (!MayAbandon()) return false;
  auto model = std::make_unique<TMxDataModel>();
  // The new model records the window's current state (2 maximized, 1 minimized, 0 otherwise), so
  // ShowModel keeps the window as it is.
  model->WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  model->SetModified(false);
  ShowModel(std::move(model));
  // The table selection opens at once when it is available. The result stays true even if that
  // selection is cancelled.
  if (dialogs_.SelectTables) AddTables();
  return true;
}

bool TfmDataModel::CloseModel() {
  // With no model there is nothing to ask about.
  if (!Model()) return true;
  if (!MayAbandon()) return false;
  graph_->SetModel(nullptr);
  UpdateCommands();
  return true;
}

// The checks run in a fixed order: full names, set fields, users and groups present, users in
// groups, passwords, and then each database. Each failure shows its question, may open the
// matching editor, and returns false, so the user has to save again afterwards.
bool TfmDataModel::CheckBeforeSaving() {
  TMxDataModel& model = *Model();
  // Recorded before the early return, so a save that skips the checks still stores the current
  // state.
  model.WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  if (checksPassed_) return true;
  const TDataModelDialogs& doors = dialogs_;
  try {
    model.Tables->CheckAllFullNames();
  } catch (const std::exception& error) {
    // The answer is not used. The table properties editor then opens with no table preselected.
    AskQuestion(this, QMessageBox::Question, "mbFullNames", ExceptionMessage(error),
                QMessageBox::Yes);
    if (doors.EditTableProperties && doors.EditTableProperties(*this, model, nullptr))
      MarkModified();
    return false;
  }
  // a set that offers a field the model lacks would offer nothing in its place
  try {
    model.CheckSetFields();
  } catch (const std::exception& error) {
    AskQuestion(this, QMessageBox::Warning, "mbSetFields", ExceptionMessage(error),
                QMessageBox::Ok);
    if (doors.EditSets && doors.EditSets(*this, model)) MarkModified();
    return false;
  }
  // Yes goes on with the save; No opens the users editor and stops; Cancel, or any other answer,
  // stops.
  if (model.Users->Count() == 0 || model.Groups->Count() == 0) {
    switch (AskQuestion(this, QMessageBox::Question, "mbUsersIncomplete",
                        Translate("La définition des utilisateurs et des groupes est incomplète.") +
                            "\n" + Translate("Souhaitez-vous enregistrer le modèle de données ?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
      case QMessageBox::Yes:
        break;
      case QMessageBox::No:
        if (doors.EditUsersAndGroups && doors.EditUsersAndGroups(*this, model)) MarkModified();
        return false;
      default:
        return false;
    }
  }
  try {
    model.CheckUsersInGroups();
  } catch (const std::exception& error) {
    AskQuestion(this, QMessageBox::Question, "mbUsersInGroups", ExceptionMessage(error),
                QMessageBox::Yes);
    if (doors.EditUsersAndGroups && doors.EditUsersAndGroups(*this, model)) MarkModified();
    return false;
  }
  // a login without password lets anybody open the model, as an administrator perhaps
  if (std::vector<std::string> open = model.UsersWithoutPassword(); !open.empty()) {
    std::string names;
    // The names are joined with ", ": {"ann", "bob"} gives "ann, bob".
    for (const std::string& name : open) names += (names.empty() ? "" : ", ") + name;
    switch (AskQuestion(this, QMessageBox::Warning, "mbNoPassword",
                        TranslateFormat("Ces utilisateurs n'ont pas de mot de passe : %s", names) +
                            "\n" + Translate("N'importe qui peut ouvrir le modèle sous leur nom.") +
                            "\n" + Translate("Voulez-vous leur donner un mot de passe ?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
      // Yes means "give them a password", so the editor opens and the save stops. No saves anyway
      // and adds a line to the report.
      case QMessageBox::Yes:
        if (doors.EditUsersAndGroups && doors.EditUsersAndGroups(*this, model)) MarkModified();
        return false;
      case QMessageBox::No:
        // saved as it is, and the report keeps it in view
        model.Report.Add(TranslateFormat(
            "Modèle enregistré avec des utilisateurs sans mot de passe : %s", names));
        break;
      default:
        return false;
    }
  }
  // Checking stops at the first database that has no datasource.
  for (TMxDatabaseItem* database : *model.Databases) {
    TDbEngDatasource* datasource = database->Datasource();
    if (!datasource) {
      AskQuestion(this, QMessageBox::Warning, "mbNoDriver",
                  TranslateFormat("La base de données %s n a pas de pilote", database->GetName()),
                  QMessageBox::Ok);
      if (doors.EditDatabaseParams && doors.EditDatabaseParams(*this, model)) MarkModified();
      return false;
    }
    // The question is asked only when the database needs a login and both its user name and
    // password are empty. Yes moves on to the next database.
    if (database->NeedsLogin() && database->UserName.empty() && database->Password.empty()) {
      switch (AskQuestion(this, QMessageBox::Question, "mbPasswordsIncomplete",
                          Translate("La définition des mots de passe est incomplète.") + "\n" +
                              Translate("Souhaitez-vous enregistrer le modèle de données ?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
          continue;
        case QMessageBox::No:
          if (doors.EditDatabaseParams && doors.EditDatabaseParams(*this, model)) MarkModified();
          return false;
        default:
          return false;
      }
    }
  }
  return true;
}

bool TfmDataModel::SaveModel() {
  TMxDataModel* model = Model();
  if (!model || !CheckBeforeSaving()) return false;
  if (model->FileName().empty()) {
    // checksPassed_ is true only while SaveModelAs runs and is restored afterwards, so its
    // CheckBeforeSaving records the window state and returns at once.
    TValueScope<bool> checked(checksPassed_, true);  // the questions were asked above
    return SaveModelAs();
  }
  if (!WriteDocument(model->FileName())) return false;
  Messages().ShowStatus(TranslateFormat("Modèle enregistré : %s", model->FileName()));
  return true;
}

bool TfmDataModel::SaveModelAs() {
  TMxDataModel* model = Model();
  // The chooser is tested before the checks, so without a chooser no questions are asked at all.
  if (!model || !dialogs_.ChooseSaveFile || !CheckBeforeSaving() || !SaveDocumentAs(".mdd"))
    return false;
  Messages().ShowStatus(TranslateFormat("Modèle enregistré : %s", model->FileName()));
  return true;
}

// ---------------------------------------------------------------- model commands

void TfmDataModel::AddTables() {
  TMxDataModel* model = Model();
  const auto& select = dialogs_.SelectTables;
  if (!model || !select) return;
  Messages().ShowStatus(Translate("Sélection de tables à ajouter au modèle de données..."));
  // The dialog fills the references. The database entry is a scratch entry with no owner, copied
  // into the model only when its name is not found there.
  TStringList references;
  TMxDatabaseItem database(nullptr);
  // This runs on every way out: called directly on cancel, and otherwise through TScopeExit when
  // the block ends, even if an exception leaves it.
  auto finish = [this] {
    Messages().ShowStatus(Translate("Analyse terminée."));
    graph_->Rebuild();
    UpdateCommands();
  };
  model->StartReport();  // the tables' analyses have a report of their own
  // A cancelled selection still rebuilds the diagram and refreshes the commands.
  if (!select(*this, references, database)) {
    finish();
    return;
  }
  bool interrupted = false;
  {
    TScopeExit finished(finish);
    // the structures are read from the databases on a thread of their own; Cancel keeps
    // the tables read so far, which the model then takes in as it takes in the others
    interrupted =
        RunWork([model, &references] {
          // The gauge counts one step per reference.
          TProgressGauge gauge(references.Count());
          for (int i = 0; i < references.Count(); ++i) {
            // Tested before each table, so Cancel takes effect between tables.
            CheckInterrupt();
            Messages().ShowStatus(TranslateFormat("Analyse de la table %s...", references[i]));
            auto [base, table] = SplitTableReference(references[i]);
            model->AddTable(base, table);
            gauge.Step();
          }
        }) == TWorkEnd::weInterrupted;
    // These steps run whether or not the work was interrupted, so the tables read so far get
    // unique names and rebuilt fields.
    model->Tables->MakeFullNamesUnique();
    if (!model->Databases->FindDatabase(database.GetName())) {
      // The entry is made with the model's database list as its owner and filled by Assign before
      // NotifyAdd announces it.
      auto* entry = new TMxDatabaseItem(model->Databases.get());  // appended without notice
      entry->Assign(&database);
      model->Databases->NotifyAdd(entry);
    }
    model->RebuildAllFields();
  }
  // After an interruption the model is still marked modified, but the readable names and the link
  // question are skipped.
  if (interrupted) {
    Messages().ShowStatus(Translate("Interrompu."));
    MarkModified();
    return;
  }
  // the table selection's option: readable display names, proposed before the links
  if (const auto& propose = dialogs_.ProposeReadableNames;
      propose && Global().IniFile().ReadBool(kOptionsSection, "ReadableNames", false))
    propose(*this, *model);
  // The link analysis runs without its own report here.
  if (AskQuestion(this, QMessageBox::Question, "mbAutoLink",
                  Translate("Analyse des structures de tables terminée.") + "\n" +
                      Translate("Voulez-vous faire une analyse automatique des liens ?"),
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
    AutoLink(false);
  // Marked modified whether or not the links were analysed.
  MarkModified();
}

void TfmDataModel::AutoLink(bool showReport) {
  TMxDataModel* model = Model();
  if (!model) return;
  {
    // The busy cursor lasts only for this block, so it is gone before the commands refresh.
    TBusyCursor busy;
    model->SetModified(true);
    model->AutoLink();
  }
  UpdateCommands();
  if (showReport) ShowReport(Translate("Compte rendu de l'analyse des liens"));
}

void TfmDataModel::AnalyseTables() {
  TMxDataModel* model = Model();
  if (!model) return;
  // Marked modified before the work, so an interrupted analysis still counts as a change.
  model->SetModified(true);
  // the structures are read again on a thread of their own; Cancel ends the analysis
  const TWorkEnd end = RunWork([model] { model->AnalyseTables(); });
  UpdateCommands();
  if (end == TWorkEnd::weInterrupted) Messages().ShowStatus(Translate("Interrompu."));
  // The report is shown even after an interruption, with whatever was written so far.
  ShowReport(Translate("Compte rendu de l'analyse des tables"));
}

void TfmDataModel::AnalyseSelectedTable() {
  TMxDataModel* model = Model();
  TGraphTable* box = graph_->SelectedTable();
  // Needs a model and a selected box that holds a table.
  if (!model || !box || !box->Table()) return;
  TMxTable* table = box->Table();
  model->SetModified(true);
  model->StartReport();  // each analysis has a report of its own
  const TWorkEnd end = RunWork([model, table] { model->AnalyseTable(*table); });
  UpdateCommands();
  if (end == TWorkEnd::weInterrupted) Messages().ShowStatus(Translate("Interrompu."));
  ShowReport(Translate("Compte rendu de l'analyse de la table"));
}

void TfmDataModel::ShowReport(const std::string& title) {
  TMxDataModel* model = Model();
  const auto& view = dialogs_.ViewReport;
  if (!model || !view) return;
  // When the viewer returns true, both the current report and the earlier ones are cleared.
  if (view(*this, title, model->Report, model->EarlierReports)) {
    model->Report.Clear();
    model->EarlierReports.clear();
  }
}

void TfmDataModel::UnlinkAll() {
  TMxDataModel* model = Model();
  if (!model) return;
  // Only OK goes on; Cancel or closing the box leaves the links alone.
  if (AskQuestion(
          this, QMessageBox::Question, "mbUnlinkAll",
          Translate("Vous allez supprimer tous les liens actuellement définis dans le modèle."),
          QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
    return;
  model->TLinks->Clear();
  MarkModified();
}

void TfmDataModel::UnlinkSelected() {
  TGraphLink* link = graph_->SelectedLink();
  if (!Model() || !link || !link->Link()) return;
  link->Link()->Free();  // its list and the diagram learn it from the list
  MarkModified();
}

// Lists every link whose master or detail is the table. The heading is added once, before the
// first link found. A link naming a table id that is missing from the model shows the number
// instead: id 7 gives "7".
std::string RemoveTableQuestion(const TMxDataModel& model, const TMxTable& table) {
  std::string question = TranslateFormat("Voulez-vous retirer la table %s ?", table.FullName);
  auto displayName = [&model](int id) {
    const TMxTable* found = model.Tables->FindById(id);
    return found ? found->FullName : std::to_string(id);
  };
  bool first = true;
  for (const TMxLink* link : *model.TLinks) {
    if (link->Master != table.Id() && link->Detail != table.Id()) continue;
    if (first) question += "\n\n" + Translate("Ces liens seront supprimés avec elle :");
    first = false;
    question += "\n" + TranslateFormat("Lien %s -> %s", displayName(link->Master),
                                       displayName(link->Detail));
  }
  return question;
}

void TfmDataModel::RemoveSelectedTable() {
  TMxDataModel* model = Model();
  TGraphTable* box = graph_->SelectedTable();
  if (!model || !box || !box->Table()) return;
  TMxTable* table = box->Table();
  if (AskQuestion(this, QMessageBox::Question, "mbRemoveTable", RemoveTableQuestion(*model, *table),
                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // Both loops run backwards so that freeing an item does not shift the indexes still to be
  // visited. A link from the table to itself is freed in the first loop and is not seen again in
  // the second.
  const int id = table->Id();
  // the links it is the master of, last first, then its link to its master
  for (int i = model->TLinks->Count() - 1; i >= 0; --i)
    if (model->TLinks->Items(i)->Master == id) model->TLinks->Items(i)->Free();
  for (int i = model->TLinks->Count() - 1; i >= 0; --i)
    if (model->TLinks->Items(i)->Detail == id) model->TLinks->Items(i)->Free();
  // The table is freed only after every link that names it, then the fields are rebuilt without
  // it.
  table->Free();
  model->RebuildAllFields();
  MarkModified();
}

void TfmDataModel::FindTable() {
  TMxDataModel* model = Model();
  if (!model) return;
  // The result is nullptr when the selection is cancelled or the chosen item is not a TMxTable;
  // the diagram then stays where it is.
  auto* table =
      dynamic_cast<TMxTable*>(SelectItem(Translate("Chercher une table"), *model->Tables, this));
  if (table) graph_->ScrollIntoView(graph_->TableBoxOf(table));
}

}  // namespace sorbelin
