/*
 * The main window of the administration program, showing one data model in a diagram widget that
 * holds the model. The toolbar, menus and table pop-up are built once, and each command runs
 * through HandledCommand. Every dialog is reached through the shared EntryPoints table of
 * callbacks. UpdateCommands alone sets which commands are enabled and the caption; it runs after
 * each change and whenever the diagram resyncs. MayAbandon guards opening, creating, closing and
 * quitting. Saving runs CheckBeforeSaving and then WriteModel, and checksPassed_ lets SaveModel
 * hand on to SaveModelAs without asking the questions twice.
 */
#include "admin/F_Dic.h"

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

#include "admin/U_DicObj.h"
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
  // For example, ":DB:CUSTOMERS" gives {"DB", "CUSTOMERS"} and "/data/a.db" gives {"/data/",
  // "a.db"}. A bare "a.db" gives an empty folder, and ":DB" without a second colon falls through
  // to the path split and gives {"", ":DB"}.
  if (reference.size() > 1 && reference.front() == ':') {
    size_t second = reference.find(':', 1);
    if (second != std::string::npos)
      return {reference.substr(1, second - 1), reference.substr(second + 1)};
  }
  size_t slash = reference.find_last_of('/');
  if (slash == std::string::npos) return {std::string(), reference};
  return {reference.substr(0, slash + 1), reference.substr(slash + 1)};
}

}  // namespace

TfmDataModel::TEntryPoints& TfmDataModel::EntryPoints() {
  // One table for every window of the program. A callback left empty disables its commands in
  // UpdateCommands, or makes the command do nothing.
  static TEntryPoints entryPoints;
  return entryPoints;
}

// The toolbar and menus are built before TranslateWidgetTexts so their texts get translated. The
// pop-up is handed to the diagram only after BuildMenus creates it. The icon size comes from the
// ini file, large by default. The closing UpdateCommands runs with no model shown.
TfmDataModel::TfmDataModel(QWidget* parent)
    : QMainWindow(parent), graph_(new TGraph(this)), statusLine_(new TStatusLine(this)) {
  setObjectName(QStringLiteral("fmDataModel"));
  graph_->setObjectName(QStringLiteral("Graph"));
  setCentralWidget(graph_);
  setStatusBar(statusLine_);
  BuildToolBar();
  BuildMenus();
  TranslateWidgetTexts(*this);
  graph_->SetTablePopup(pmTable_);
  graph_->OnResync = [this] { UpdateCommands(); };
  statusLine_->FollowActivationOf(*this);
  recentModels_->Bind();
  QFontMetrics metrics = fontMetrics();
  resize(metrics.averageCharWidth() * 160, metrics.height() * 46);
  SetLargeIcons(Global().IniFile().ReadBool(kOptionsSection, "LargeIcons", true));
  UpdateCommands();
}

TfmDataModel::~TfmDataModel() {
  // Set first, so any UpdateCommands reached while the window tears down returns at once. The
  // resync callback is dropped for the same reason.
  destroying_ = true;
  graph_->OnResync = nullptr;
  // the diagram lets go of its boxes before the model goes
  graph_->SetModel(nullptr);
}

// The diagram owns the shown model; the window keeps no pointer of its own and asks the diagram
// each time.
TMxDataModel* TfmDataModel::Model() const { return graph_->Model(); }

// ---------------------------------------------------------------- building

void TfmDataModel::BuildToolBar() {
  tbMain_ = addToolBar(QStringLiteral("tbMain"));
  tbMain_->setObjectName(QStringLiteral("tbMain"));
  tbMain_->setMovable(false);
  tbMain_->setToolTip(QStringLiteral("|Grandes/petites icônes"));
  auto button = [this](const char* name, QStyle::StandardPixmap glyph, const char* hint,
                       auto command) {
    return AddToolButton(*tbMain_, name, glyph, hint, std::move(command));
  };
  button("fbNew", QStyle::SP_FileIcon, "|Nouveau modèle de données|*Nouveau",
         [this] { NewModel(); });
  button("fbOpen", QStyle::SP_DialogOpenButton, "|Ouvrir un modèle de données|*Ouvrir", [this] {
    // The chooser answers an empty name on cancel, and nothing opens then.
    if (const auto& choose = EntryPoints().ChooseDataModelFile)
      if (std::string file = choose(*this); !file.empty()) OpenModel(file);
  });
  tbMain_->addSeparator();
  fbTables_ =
      button("fbTables", QStyle::SP_FileDialogListView, "|Propriétés des tables|*Tables", [this] {
        // The editors run through RunEditor on the selected box's table, or on none when no box is
        // selected. The second argument says whether the diagram is rebuilt, which only the
        // entities editor asks for.
        RunEditor(
            [this](TMxDataModel& model) {
              TGraphTable* box = graph_->SelectedTable();
              return EntryPoints().EditTableProperties(*this, model, box ? box->Table() : nullptr);
            },
            false);
      });
  fbEntities_ = button(
      "fbEntities", QStyle::SP_FileDialogDetailedView, "|Entités de la table|*Entités", [this] {
        RunEditor(
            [this](TMxDataModel& model) {
              TGraphTable* box = graph_->SelectedTable();
              return EntryPoints().EditEntities(*this, model, box ? box->Table() : nullptr);
            },
            true);
      });
  fbDatabases_ = button(
      "fbDatabases", QStyle::SP_DriveHDIcon, "|Propriétés des bases de données|*Bases", [this] {
        RunEditor(
            [this](TMxDataModel& model) { return EntryPoints().EditDatabaseParams(*this, model); },
            false);
      });
  fbRights_ = button(
      "fbRights", QStyle::SP_DialogYesButton, "|Utilisateurs, groupes et droits d'accès|*Droits",
      [this] {
        RunEditor(
            [this](TMxDataModel& model) { return EntryPoints().EditUsersAndGroups(*this, model); },
            false);
      });
  fbSets_ = button(
      "fbSets", QStyle::SP_DirIcon, "|Définition des ensembles de données|*Ensembles", [this] {
        RunEditor([this](TMxDataModel& model) { return EntryPoints().EditSets(*this, model); },
                  false);
      });
  tbMain_->addSeparator();
  // Verify and Report share their commands with the Model menu's Analyse and Last report items,
  // and UpdateCommands treats them as a group.
  fbVerify_ = button("fbVerify", QStyle::SP_BrowserReload,
                     "|Ré-analyser les structures des tables|*Vérif.", [this] { AnalyseTables(); });
  fbReport_ =
      button("fbReport", QStyle::SP_FileDialogContentsView, "|Voir le dernier rapport|*Rapport",
             [this] { ShowReport(Translate("Rapport")); });
  // the About button stays at the right edge
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  tbMain_->addWidget(spacer);
  button("fbAbout", QStyle::SP_MessageBoxInformation, "|A propos|*A propos", [this] {
    if (const auto& about = EntryPoints().ShowAbout) about(*this);
  });
}

void TfmDataModel::BuildMenus() {
  // Adds a named menu item whose trigger runs the command through HandledCommand, and returns it
  // so the caller can keep it or add a shortcut.
  auto action = [this](QMenu* menu, const char* name, const char* text, auto command) {
    QAction* item = menu->addAction(QString::fromUtf8(text));
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, HandledCommand(item, command));
    return item;
  };
  auto menu = [this](const char* name, const char* text) {
    QMenu* created = menuBar()->addMenu(QString::fromUtf8(text));
    created->setObjectName(QString::fromLatin1(name));
    return created;
  };
  // The mode is 0 for the preview, 1 for printing and 2 for the printer setup. The diagram is
  // scrolled back to its origin before it is handed to the printing callback.
  auto print = [this](int mode) {
    if (const auto& printDiagram = EntryPoints().PrintDiagram) {
      graph_->ScrollToOrigin();
      printDiagram(*this, *graph_, mode);
    }
  };

  QMenu* miFile = menu("miFile", "|&Fichier");
  action(miFile, "miNewWindow", "|&Nouvelle fenêtre", [] {
    if (const auto& open = EntryPoints().NewWindow) open();
  });
  action(miFile, "miNew", "|&Nouveau", [this] { NewModel(); })->setShortcut(QKeySequence::New);
  action(miFile, "miOpen", "|&Ouvrir...", [this] {
    if (const auto& choose = EntryPoints().ChooseDataModelFile)
      if (std::string file = choose(*this); !file.empty()) OpenModel(file);
  })->setShortcut(QKeySequence::Open);
  miFile->addSeparator();
  miSave_ = action(miFile, "miSave", "|&Enregistrer", [this] { SaveModel(); });
  miSave_->setShortcut(QKeySequence::Save);
  miSaveAs_ = action(miFile, "miSaveAs", "|&Enregistrer sous...", [this] { SaveModelAs(); });
  miFile->addSeparator();
  miPreview_ = action(miFile, "miPreview", "|&Aperçu avant impression", [print] { print(0); });
  miPrint_ = action(miFile, "miPrint", "|&Imprimer", [print] { print(1); });
  miPrint_->setShortcut(QKeySequence::Print);
  miPrinterSetup_ =
      action(miFile, "miPrinterSetup", "|&Configuration de l'imprimante", [print] { print(2); });
  miFile->addSeparator();
  miClose_ = action(miFile, "miClose", "|&Fermer", [this] { CloseModel(); });
  action(miFile, "miExit", "|&Quitter", [this] { close(); })->setShortcut(QKeySequence::Quit);

  QMenu* miEdit = menu("miEdit", "|&Edition");
  // The Edit items trigger the toolbar actions, so the menu and toolbar share one command and its
  // enabled rule.
  miTables_ = action(miEdit, "miTables", "|&Tables...", [this] { fbTables_->trigger(); });
  miEntities_ = action(miEdit, "miEntities", "|&Entités...", [this] { fbEntities_->trigger(); });
  miDatabases_ =
      action(miEdit, "miDatabases", "|&Base de données...", [this] { fbDatabases_->trigger(); });
  miRights_ = action(miEdit, "miRights", "|&Droits...", [this] { fbRights_->trigger(); });
  miSets_ = action(miEdit, "miSets", "|&Ensembles...", [this] { fbSets_->trigger(); });

  miFavorites_ = menu("miFavorites", "|Fa&voris");

  QMenu* miModel = menu("miModel", "|&Modèle");
  miAddTables_ = action(miModel, "miAddTables", "|Ajouter des tables...", [this] { AddTables(); });
  miFindTable_ = action(miModel, "miFindTable", "|Chercher table...", [this] { FindTable(); });
  // Arranging moves boxes without touching the model's modified flag; UpdateCommands only
  // refreshes the commands and caption.
  miArrange_ = action(miModel, "miArrange", "|&Disposer", [this] {
    graph_->Arrange();
    UpdateCommands();
  });
  miModel->addSeparator();
  miUnlinkAll_ = action(miModel, "miUnlinkAll", "|Tout délier", [this] { UnlinkAll(); });
  // Run from the menu, the link analysis shows its report. AddTables runs it without one.
  miAutoLink_ = action(miModel, "miAutoLink", "|Reverse Engeneering", [this] { AutoLink(true); });
  miAnalyse_ = action(miModel, "miAnalyse", "|Analyse des tables", [this] { AnalyseTables(); });
  miLastReport_ = action(miModel, "miLastReport", "|Voir le dernier rapport",
                         [this] { ShowReport(Translate("Rapport")); });

  QMenu* miOptions = menu("miOptions", "|&Options");
  action(miOptions, "miGeneralOptions", "|&Options générales...", [this] {
    if (const auto& edit = EntryPoints().EditOptions) edit(*this);
  });
  miConfiguration_ = action(miOptions, "miConfiguration", "|Paramètres systèmes...", [this] {
    // what it changes belongs to the installation, not to the model shown
    if (const auto& show = EntryPoints().ShowConfiguration) static_cast<void>(show(*this));
  });
  miOptions->addSeparator();
  QAction* hints = miOptions->addAction(QStringLiteral("|Afficher les &bulles d'aide"));
  hints->setObjectName(QStringLiteral("miShowHints"));
  TTooltipSwitch::Attach(*hints);
  // Checked means small icons, so large icons is its negation.
  miSmallIcons_ = action(miOptions, "miSmallIcons", "|Afficher de petites &icones",
                         [this] { SetLargeIcons(!miSmallIcons_->isChecked()); });
  miSmallIcons_->setCheckable(true);

  QMenu* miHelp = menu("miHelp", "|&Aide");
  action(miHelp, "miTips", "|&Astuces...", [this] { ShowTipsOfTheDay(this, false); });
  miHelp->addSeparator();
  action(miHelp, "miAbout", "|A &propos...", [this] {
    if (const auto& about = EntryPoints().ShowAbout) about(*this);
  });

  // the table pop-up of the diagram
  pmTable_ = new QMenu(this);
  pmTable_->setObjectName(QStringLiteral("pmTable"));
  pmTableName_ = pmTable_->addAction(QStringLiteral("|Nom de la table"));
  pmTableName_->setObjectName(QStringLiteral("pmTableName"));
  pmTable_->addSeparator();
  pmProperties_ =
      action(pmTable_, "pmProperties", "|Propriétés...", [this] { fbTables_->trigger(); });
  pmEntities_ = action(pmTable_, "pmEntities", "|&Entités...", [this] { fbEntities_->trigger(); });
  pmUnlink_ = action(pmTable_, "pmUnlink", "|&Délier", [this] { UnlinkSelected(); });
  // The model is marked modified only when the link editor answers true.
  pmLink_ = action(pmTable_, "pmLink", "|&Lier...", [this] {
    TGraphLink* link = graph_->SelectedLink();
    const TLinkEditorEntry& edit = LinkEditorEntryPoint();
    if (link && edit && edit(*link)) MarkModified();
  });
  pmAnalyse_ = action(pmTable_, "pmAnalyse", "|&Analyse...", [this] { AnalyseSelectedTable(); });
  pmRemove_ = action(pmTable_, "pmRemove", "|&Retirer", [this] { RemoveSelectedTable(); });
  // Titles the pop-up with the selected box's table and refreshes the enabled states, since the
  // selection may have changed since the last update.
  connect(pmTable_, &QMenu::aboutToShow, this, [this] {
    TGraphTable* box = graph_->SelectedTable();
    pmTableName_->setText(box && box->Table() ? ToQString(box->Table()->GetName()) : QString());
    UpdateCommands();
  });

  // Choosing a favourite goes through OpenModel, so an unsaved model is still offered for saving
  // first. CurrentFile answers an empty name while no model is shown.
  recentModels_ =
      std::make_unique<TRecentFileMenu>(*miFavorites_, Global().History(kRecentDataModels),
                                        [this](const std::string& file) { OpenModel(file); });
  recentModels_->CurrentFile = [this] { return Model() ? Model()->FileName() : std::string(); };
}

void TfmDataModel::SetLargeIcons(bool large) { SetToolBarIcons(*tbMain_, large, miSmallIcons_); }

// ---------------------------------------------------------------- events

bool TfmDataModel::event(QEvent* event) {
  // the active window's favourites follow the recent models
  if (event->type() == QEvent::WindowActivate && recentModels_) recentModels_->Bind();
  return QMainWindow::event(event);
}

// Refusing to abandon ignores the event, and the window stays open. Otherwise the diagram lets go
// of the model and the icon size is saved before the window closes.
void TfmDataModel::closeEvent(QCloseEvent* event) {
  if (!MayAbandon()) {
    event->ignore();
    return;
  }
  graph_->SetModel(nullptr);
  Global().IniFile().WriteBool(kOptionsSection, "LargeIcons", !miSmallIcons_->isChecked());
  QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------- the rules

void TfmDataModel::UpdateCommands() {
  if (destroying_) return;
  const TEntryPoints& doors = EntryPoints();
  TMxDataModel* model = Model();
  // o: a model is shown. m: it is modified. d: it has databases. t: it has tables.
  const bool o = model != nullptr;
  const bool m = o && model->Modified();
  const bool d = o && model->Databases->Count() > 0;
  const bool t = o && model->Tables->Count() > 0;
  TGraphTable* box = graph_->SelectedTable();
  // Both a selected box and a selected link are needed.
  const bool linked = box && graph_->SelectedLink();
  // a command whose window the program lacks stays disabled
  miPrint_->setEnabled(o && doors.PrintDiagram);
  miPreview_->setEnabled(o && doors.PrintDiagram);
  miPrinterSetup_->setEnabled(bool(doors.PrintDiagram));
  miAddTables_->setEnabled(o && doors.SelectTables);
  miUnlinkAll_->setEnabled(t);
  miFindTable_->setEnabled(t);
  miArrange_->setEnabled(t);
  miAutoLink_->setEnabled(t);
  for (QAction* action : {fbTables_, miTables_, pmProperties_})
    action->setEnabled(t && doors.EditTableProperties);
  for (QAction* action : {fbEntities_, miEntities_, pmEntities_})
    action->setEnabled(t && doors.EditEntities);
  for (QAction* action : {fbDatabases_, miDatabases_})
    action->setEnabled(d && doors.EditDatabaseParams);
  for (QAction* action : {fbRights_, miRights_}) action->setEnabled(o && doors.EditUsersAndGroups);
  for (QAction* action : {fbSets_, miSets_}) action->setEnabled(o && doors.EditSets);
  // Verify and Analyse need only a model. Report and Last report also need the ViewReport
  // callback.
  for (QAction* action : {fbVerify_, miAnalyse_, fbReport_, miLastReport_})
    action->setEnabled(o && (doors.ViewReport || action == fbVerify_ || action == miAnalyse_));
  miConfiguration_->setEnabled(bool(doors.ShowConfiguration));
  miSave_->setEnabled(m);
  miSaveAs_->setEnabled(o);
  miClose_->setEnabled(o);
  pmUnlink_->setEnabled(linked);
  pmLink_->setEnabled(linked && LinkEditorEntryPoint());
  pmAnalyse_->setEnabled(box != nullptr);
  pmRemove_->setEnabled(box != nullptr);

  // For example, a modified model without a file name gives the translated "sans nom", then "*", "
  // - " and the application's display name. With no model, the caption is the display name alone.
  QString caption;
  if (model) {
    caption = model->FileName().empty() ? ToQString(Translate("sans nom"))
                                        : ToQString(SplitFilePath(model->FileName()).BaseName);
    if (model->Modified()) caption += QLatin1Char('*');
  }
  if (!caption.isEmpty()) caption += QStringLiteral(" - ");
  setWindowTitle(caption + QApplication::applicationDisplayName());
}

void TfmDataModel::MarkModified() {
  // Even without a model the commands and caption are refreshed.
  if (TMxDataModel* model = Model()) model->SetModified(true);
  UpdateCommands();
}

void TfmDataModel::RunEditor(const std::function<bool(TMxDataModel&)>& edit, bool rebuild) {
  // An editor answers whether it changed anything. A false answer leaves the diagram and the
  // modified flag alone.
  TMxDataModel* model = Model();
  if (!model || !edit(*model)) return;
  if (rebuild) graph_->Rebuild();
  MarkModified();
}

// ---------------------------------------------------------------- documents

bool TfmDataModel::MayAbandon() {
  // Yes abandons only if the save succeeds, so a cancelled Save As keeps the model. No discards
  // the changes. Cancel, or any other answer, keeps the model.
  TMxDataModel* model = Model();
  if (!model || !model->Modified()) return true;
  std::string name = model->FileName().empty() ? Translate("sans nom") : model->FileName();
  switch (AskQuestion(this, QMessageBox::Warning, "mbSaveModel",
                      name + "\n" + Translate("Voulez-vous sauvegarder le modèle de données ?"),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return SaveModel();
    case QMessageBox::No:
      return true;
    default:
      return false;
  }
}

void TfmDataModel::ShowModel(std::unique_ptr<TMxDataModel> model) {
  // Window geometry is restored only for a different, non-null model. State 2 maximizes. State 0
  // with a stored design size sizes the window so the diagram gets that size: a 1000x700 window
  // around a 980x620 diagram, with a design of 800x500, becomes 820x580.
  if (model.get() != Model() && model) {
    if (model->WindowState == 2) {
      showMaximized();
    } else if (model->WindowState == 0 && model->DesignW > 0 && model->DesignH > 0) {
      QSize frame = size() - centralWidget()->size();
      resize(frame + QSize(model->DesignW, model->DesignH));
    }
  }
  // A new model has passed no checks yet, so its first save asks every question.
  checksPassed_ = false;
  graph_->SetModel(std::move(model));
  UpdateCommands();
}

bool TfmDataModel::OpenModel(const std::string& fileName) {
  if (fileName.empty() || !MayAbandon()) return false;
  // Loaded into a fresh object, so the shown model stays in place when loading fails. MayAbandon
  // has already been asked by then.
  auto model = std::make_unique<TMxDataModel>();
  try {
    Messages().ShowStatus(TranslateFormat("Chargement de %s...", fileName));
    model->LoadFromFile(fileName);
    Messages().ShowStatus(TranslateFormat("Chargement de %s...terminé.", fileName));
    // a model without users has nobody to test: it opens
    if (TMxUser* user = model->CurrentUser(); user && user->Level() != 0)
      throw EMxException(Translate("Vous n'avez pas de droit d'administrateur."));
  } catch (const std::exception& error) {
    Messages().ShowStatus(std::string());
    // The refusal of a non-administrator lands in the same catch: the status is cleared and the
    // error is shown unless SilentAbort says to stay quiet.
    if (!SilentAbort(error))
      Messages().ShowError(TranslateFormat("Impossible de charger le modèle %s :",
                                           SplitFilePath(fileName).FileName()) +
                           "\n" + ExceptionMessage(error));
    return false;
  }
  // the favourites list only what opened as a model
  Global().History(kRecentDataModels).Add(fileName);
  // The loaded model starts out unmodified.
  model->SetModified(false);
  ShowModel(std::move(model));
  return true;
}

bool TfmDataModel::NewModel() {
  if (!MayAbandon()) return false;
  auto model = std::make_unique<TMxDataModel>();
  // Records the window state so a new model, once saved, reopens the same way. The table selection
  // then opens at once when the program offers one.
  model->WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  model->SetModified(false);
  ShowModel(std::move(model));
  if (EntryPoints().SelectTables) AddTables();
  return true;
}

bool TfmDataModel::CloseModel() {
  // With no model, closing succeeds at once.
  if (!Model()) return true;
  if (!MayAbandon()) return false;
  graph_->SetModel(nullptr);
  UpdateCommands();
  return true;
}

bool TfmDataModel::CheckBeforeSaving() {
  // Needs a shown model. The window state is recorded even when the checks have already passed.
  TMxDataModel& model = *Model();
  model.WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  if (checksPassed_) return true;
  const TEntryPoints& doors = EntryPoints();
  try {
    // Each failed check opens the matching editor when one exists and answers false. The user must
    // save again after fixing, and the checks run again in this same order.
    model.Tables->CheckAllFullNames();
  } catch (const std::exception& error) {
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
  // Yes goes on with the save. No opens the users editor and stops. Cancel just stops.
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
    for (const std::string& name : open) names += (names.empty() ? "" : ", ") + name;
    // Here Yes means giving passwords, so it opens the editor and stops. No saves anyway and notes
    // the names in the report.
    switch (AskQuestion(this, QMessageBox::Warning, "mbNoPassword",
                        TranslateFormat("Ces utilisateurs n'ont pas de mot de passe : %s", names) +
                            "\n" + Translate("N'importe qui peut ouvrir le modèle sous leur nom.") +
                            "\n" + Translate("Voulez-vous leur donner un mot de passe ?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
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
  // Each database is checked in turn. One without a driver always stops the save.
  for (TMxDatabaseItem* database : *model.Databases) {
    TDbEngDatasource* datasource = database->Datasource();
    if (!datasource) {
      AskQuestion(this, QMessageBox::Warning, "mbNoDriver",
                  TranslateFormat("La base de données %s n a pas de pilote", database->GetName()),
                  QMessageBox::Ok);
      if (doors.EditDatabaseParams && doors.EditDatabaseParams(*this, model)) MarkModified();
      return false;
    }
    // Yes on a database that needs a login without user or password goes on to the next database.
    // The question can come once for each such database.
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

bool TfmDataModel::WriteModel(const std::string& fileName) {
  // Records the diagram's size, scrolled to its origin, as the design size that ShowModel
  // restores. The file joins the recent models only when it was written without error.
  TMxDataModel& model = *Model();
  TBusyCursor busy;
  graph_->ScrollToOrigin();
  model.DesignW = graph_->width();
  model.DesignH = graph_->height();
  try {
    model.SaveToFile(fileName);
  } catch (const std::exception& error) {
    Messages().ShowError(ExceptionMessage(error));
    return false;
  }
  Global().History(kRecentDataModels).Add(fileName);
  UpdateCommands();
  return true;
}

bool TfmDataModel::SaveModel() {
  TMxDataModel* model = Model();
  if (!model || !CheckBeforeSaving()) return false;
  if (model->FileName().empty()) {
    // Set to true for the length of this call, so SaveModelAs does not ask the questions just
    // answered again.
    TValueScope<bool> checked(checksPassed_, true);  // the questions were asked above
    return SaveModelAs();
  }
  // A failed write has already shown its error, so nothing more is said here.
  if (!WriteModel(model->FileName())) return false;
  Messages().ShowStatus(TranslateFormat("Modèle enregistré : %s", model->FileName()));
  return true;
}

bool TfmDataModel::SaveModelAs() {
  TMxDataModel* model = Model();
  const auto& choose = EntryPoints().ChooseSaveFile;
  // Without a save dialog callback, Save As refuses before any check runs. An empty chosen name
  // means cancel.
  if (!model || !choose || !CheckBeforeSaving()) return false;
  std::string chosen = choose(*this, model->FileName());
  if (chosen.empty()) return false;
  std::string previous = model->FileName();
  // The ".mdd" extension is added by WithExtension. The name is set before writing; a failed write
  // restores the previous name and refreshes the caption.
  std::string fileName = WithExtension(chosen, ".mdd");
  model->SetFileName(fileName);
  if (!WriteModel(fileName)) {
    model->SetFileName(previous);
    UpdateCommands();
    return false;
  }
  Messages().ShowStatus(TranslateFormat("Modèle enregistré : %s", fileName));
  return true;
}

// ---------------------------------------------------------------- model commands

void TfmDataModel::AddTables() {
  TMxDataModel* model = Model();
  const auto& select = EntryPoints().SelectTables;
  if (!model || !select) return;
  Messages().ShowStatus(Translate("Sélection de tables à ajouter au modèle de données..."));
  TStringList references;
  TMxDatabaseItem database(nullptr);
  // Runs when the selection is cancelled and, through TScopeExit, whenever the analysis block
  // ends, even by an exception. Either way the diagram is rebuilt.
  auto finish = [this] {
    Messages().ShowStatus(Translate("Analyse terminée."));
    graph_->Rebuild();
    UpdateCommands();
  };
  model->StartReport();  // the tables' analyses have a report of their own
  if (!select(*this, references, database)) {
    finish();
    return;
  }
  {
    TScopeExit finished(finish);
    TBusyCursor busy;
    TProgressGauge gauge(references.Count());
    for (int i = 0; i < references.Count(); ++i) {
      Messages().ShowStatus(TranslateFormat("Analyse de la table %s...", references[i]));
      // Each reference becomes an alias or folder plus a table name for AddTable.
      auto [base, table] = SplitTableReference(references[i]);
      model->AddTable(base, table);
      gauge.Step();
    }
    // The selection's database is added only when no database of that name exists yet, and all
    // fields are rebuilt after the tables come in.
    model->Tables->MakeFullNamesUnique();
    if (!model->Databases->FindDatabase(database.GetName())) {
      auto* entry = new TMxDatabaseItem(model->Databases.get());  // appended without notice
      entry->Assign(&database);
      model->Databases->NotifyAdd(entry);
    }
    model->RebuildAllFields();
  }
  // the table selection's option: readable display names, proposed before the links
  if (const auto& propose = EntryPoints().ProposeReadableNames;
      propose && Global().IniFile().ReadBool(kOptionsSection, "ReadableNames", false))
    propose(*this, *model);
  // AutoLink(false) runs the link analysis without showing its report.
  if (AskQuestion(this, QMessageBox::Question, "mbAutoLink",
                  Translate("Analyse des structures de tables terminée.") + "\n" +
                      Translate("Voulez-vous faire une analyse automatique des liens ?"),
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
    AutoLink(false);
  MarkModified();
}

void TfmDataModel::AutoLink(bool showReport) {
  TMxDataModel* model = Model();
  if (!model) return;
  {
    TBusyCursor busy;
    // Marked modified before the analysis runs, and the commands are refreshed once the busy
    // cursor is gone.
    model->SetModified(true);
    model->AutoLink();
  }
  UpdateCommands();
  if (showReport) ShowReport(Translate("Compte rendu de l'analyse des liens"));
}

void TfmDataModel::AnalyseTables() {
  TMxDataModel* model = Model();
  if (!model) return;
  {
    TBusyCursor busy;
    model->SetModified(true);
    // The tables' analysis shows its report every time, with no new report started first.
    model->AnalyseTables();
  }
  UpdateCommands();
  ShowReport(Translate("Compte rendu de l'analyse des tables"));
}

void TfmDataModel::AnalyseSelectedTable() {
  TMxDataModel* model = Model();
  TGraphTable* box = graph_->SelectedTable();
  if (!model || !box || !box->Table()) return;
  {
    TBusyCursor busy;
    model->SetModified(true);
    model->StartReport();  // each analysis has a report of its own
    // Only the selected box's table is analysed. Nothing happens without a model, a selected box,
    // or a table behind it.
    model->AnalyseTable(*box->Table());
  }
  UpdateCommands();
  ShowReport(Translate("Compte rendu de l'analyse de la table"));
}

void TfmDataModel::ShowReport(const std::string& title) {
  TMxDataModel* model = Model();
  const auto& view = EntryPoints().ViewReport;
  if (!model || !view) return;
  // The viewer answers true to clear both the current report and the earlier ones.
  if (view(*this, title, model->Report, model->EarlierReports)) {
    model->Report.Clear();
    model->EarlierReports.clear();
  }
}

void TfmDataModel::UnlinkAll() {
  TMxDataModel* model = Model();
  if (!model) return;
  // Only Ok clears the links; any other answer leaves them.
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
  // Needs a model and a selected link with a model link behind it.
  if (!Model() || !link || !link->Link()) return;
  link->Link()->Free();  // its list and the diagram learn it from the list
  MarkModified();
}

std::string RemoveTableQuestion(const TMxDataModel& model, const TMxTable& table) {
  // Lists every link whose master or detail is the table, with its header added once before the
  // first one. An id with no table shows as its number: a link from ORDERS to a missing table 9
  // reads "Lien ORDERS -> 9".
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
  // Walking backwards lets each Free remove its item without shifting the indices still to be
  // visited.
  const int id = table->Id();
  // the links it is the master of, last first, then its link to its master
  for (int i = model->TLinks->Count() - 1; i >= 0; --i)
    if (model->TLinks->Items(i)->Master == id) model->TLinks->Items(i)->Free();
  for (int i = model->TLinks->Count() - 1; i >= 0; --i)
    if (model->TLinks->Items(i)->Detail == id) model->TLinks->Items(i)->Free();
  table->Free();
  // The table goes only after its links, and the fields are rebuilt once it is gone.
  model->RebuildAllFields();
  MarkModified();
}

void TfmDataModel::FindTable() {
  TMxDataModel* model = Model();
  if (!model) return;
  // A cancelled choice, or an item that is not a table, gives null, and nothing scrolls.
  auto* table =
      dynamic_cast<TMxTable*>(SelectItem(Translate("Chercher une table"), *model->Tables, this));
  if (table) graph_->ScrollIntoView(graph_->TableBoxOf(table));
}

}  // namespace sorbelin
