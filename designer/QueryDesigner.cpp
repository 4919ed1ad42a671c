/*
 * Edits one query in a window made of three stacked panes: the query's properties, the steps list
 * and the field outline beside the step editor, and the read-only statement of the shown step. A
 * TMxQueryEditor ties the step editor, outline and steps list to the query and reports changes,
 * which refresh the enabled commands and the statement. A document comes from OpenQuery (a query
 * file) or OpenDataModel (a new one-step query on a model the window owns in model_); both first
 * ask MayAbandon, release the current document, then hand over to ShowQuery. UpdateCommands
 * recomputes every enabled state and copies the query's properties into the controls, with busy_
 * set so the controls' handlers do not write those values back. Each window joins a process-wide
 * list that the next and previous window commands walk, and the window layout is kept in the
 * query's PositionStrings.
 */
#include "designer/QueryDesigner.h"

#include <charconv>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "controls/RecentFileMenus.h"
#include "controls/StatusLine.h"
#include "controls/ToolBars.h"
#include "controls/TooltipSwitch.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "designer/EntityOutline.h"
#include "designer/MxGrid.h"
#include "designer/QueryEditor.h"
#include "designer/StepEditor.h"
#include "designer/dialogs/OpenDialogs.h"
#include "designer/dialogs/PromptString.h"
#include "designer/dialogs/ResultOptions.h"
#include "designer/dialogs/SortFields.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxIniFile.h"
#include "framework/MxPaths.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "query/MxQuery.h"

namespace sorbelin {
namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// The designer windows of the process in the order they were made: the next and previous
// window commands go round it.
std::vector<TfmQueryDesigner*>& DesignerWindows() {
  // A function-local static, made on first use and shared by every designer window; the
  // constructor appends and the destructor erases.
  static std::vector<TfmQueryDesigner*> windows;
  return windows;
}

}  // namespace

TfmQueryDesigner::TfmQueryDesigner(TDesignerDialogs dialogs, QWidget* parent)
    : TDocumentWindow("fmQueryDesigner", "|Grandes/Petites icônes", parent),
      dialogs_(std::move(dialogs)),
      editor_(new TMxQueryEditor(this)) {
  // Registered first, so the window list also holds windows still being built.
  DesignerWindows().push_back(this);
  BuildControls();
  BuildToolBar();
  BuildMenus();
  // The editor receives the widgets only after BuildControls has created them; before that the
  // members are still null.
  editor_->SetStepEditor(stepEditor_);
  editor_->SetEntityOutline(olEntities_);
  editor_->SetStepsListBox(lbSteps_);
  // Any change to the query refreshes the enabling rules; a change of statement refreshes the SQL
  // pane.
  connect(editor_, &TMxQueryEditor::Changed, this, [this] { UpdateCommands(); });
  connect(editor_, &TMxQueryEditor::SQLChanged, this, [this] { ShowSQL(); });
  connect(stepEditor_, &TMxStepEditor::FieldSelected, this, [this] { UpdateCommands(); });
  // The step editor asks for a rename or a formula edit; the window runs the dialog and marks the
  // query modified.
  connect(stepEditor_, &TMxStepEditor::FieldRenameAsked, this,
          HandledCommand(this, [this](TVField& field) { RenameField(field); }));
  connect(stepEditor_, &TMxStepEditor::FormulaEditAsked, this,
          HandledCommand(this, [this] { EditFieldFormula(); }));
  // room for the property panel, the steps beside the step editor and the statement
  QFontMetrics metrics = fontMetrics();
  // Sized in font units. For example, with an average character width of 7 and a height of 16, the
  // window starts at 910 x 704 pixels.
  resize(metrics.averageCharWidth() * 130, metrics.height() * 44);
  FinishBuilding();
  // With no query yet, this disables the property controls and hides the Query and Step menus.
  UpdateCommands();
}

TfmQueryDesigner::~TfmQueryDesigner() {
  // Set first so that an UpdateCommands triggered during teardown returns at once.
  SetDestroying();
  // Removed so ActivateNeighbour in another window can no longer reach this one.
  std::erase(DesignerWindows(), this);
  // the controls let go of the query before it goes, telling nobody
  editor_->blockSignals(true);
  // Signals are blocked above, so releasing the query emits no Changed or SQLChanged into a window
  // that is being destroyed.
  editor_->SetQuery(nullptr);
}

// ---------------------------------------------------------------- building

void TfmQueryDesigner::BuildControls() {
  // Three panes, in this order: properties (index 0), work (1) and statement (2). ApplyLayout and
  // RecordLayout rely on the statement being pane 2.
  spMain_ = new QSplitter(Qt::Vertical, this);
  spMain_->setObjectName(QStringLiteral("spMain"));
  // No pane can be collapsed to nothing by dragging a handle.
  spMain_->setChildrenCollapsible(false);

  // Has no parent until it is added to spMain_, which then owns it.
  auto* pnProperties = new QWidget;
  pnProperties->setObjectName(QStringLiteral("pnProperties"));
  pnProperties->setToolTip(QStringLiteral("|Propriétés de la requête"));
  auto* properties = new QFormLayout(pnProperties);
  cobSets_ = new QComboBox;
  cobSets_->setObjectName(QStringLiteral("cobSets"));
  edQuery_ = new QLineEdit;
  edQuery_->setObjectName(QStringLiteral("edQuery"));
  cbPrintAuto_ = new QCheckBox(QStringLiteral("|Impression &automatique"));
  cbPrintAuto_->setObjectName(QStringLiteral("cbPrintAuto"));
  cbDumpTables_ = new QCheckBox(QStringLiteral("|Générer table &réponses"));
  cbDumpTables_->setObjectName(QStringLiteral("cbDumpTables"));
  auto* options = new QHBoxLayout;
  options->addWidget(cbPrintAuto_);
  options->addWidget(cbDumpTables_);
  options->addStretch();
  moInformations_ = new QPlainTextEdit;
  moInformations_->setObjectName(QStringLiteral("moInformations"));
  moInformations_->setTabChangesFocus(true);
  // The informations memo is capped at four text lines.
  moInformations_->setMaximumHeight(fontMetrics().height() * 4);
  // The buddy makes the label's & mnemonic move the focus to its control.
  auto label = [](const char* name, const char* text, QWidget* buddy) {
    auto* created = new QLabel(QString::fromUtf8(text));
    created->setObjectName(QString::fromLatin1(name));
    created->setBuddy(buddy);
    return created;
  };
  properties->addRow(label("laSets", "|Ensemble :", cobSets_), cobSets_);
  properties->addRow(label("laQuery", "|Requête :", edQuery_), edQuery_);
  properties->addRow(options);
  properties->addRow(label("laInformations", "|&Informations :", moInformations_), moInformations_);

  // Kept as members so ApplyLayout and RecordLayout can read and set their pane sizes.
  auto* spWork = spWork_ = new QSplitter(Qt::Horizontal);
  spWork->setObjectName(QStringLiteral("spWork"));
  auto* spLeft = spLeft_ = new QSplitter(Qt::Vertical);
  spLeft->setObjectName(QStringLiteral("spLeft"));
  lbSteps_ = new QListWidget;
  lbSteps_->setObjectName(QStringLiteral("lbSteps"));
  lbSteps_->setToolTip(QStringLiteral("|Etapes de la requête"));
  lbSteps_->setContextMenuPolicy(Qt::CustomContextMenu);
  olEntities_ = new TEntityOutline;
  olEntities_->setObjectName(QStringLiteral("olEntities"));
  olEntities_->setToolTip(QStringLiteral("|Champs disponibles"));
  spLeft->addWidget(lbSteps_);
  spLeft->addWidget(olEntities_);
  stepEditor_ = new TMxStepEditor;
  stepEditor_->setObjectName(QStringLiteral("edStep"));
  spWork->addWidget(spLeft);
  spWork->addWidget(stepEditor_);
  // When the window widens, the step editor takes four shares of the extra width and the left pane
  // one.
  spWork->setStretchFactor(1, 4);

  moSQL_ = new QPlainTextEdit;
  moSQL_->setObjectName(QStringLiteral("moSQL"));
  moSQL_->setToolTip(QStringLiteral("|code SQL généré"));
  moSQL_->setReadOnly(true);
  moSQL_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // read only, but the statement may be selected and copied
  moSQL_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  spMain_->addWidget(pnProperties);
  spMain_->addWidget(spWork);
  spMain_->addWidget(moSQL_);
  // Only the work pane grows with the window's height.
  spMain_->setStretchFactor(1, 1);
  // the step editor takes what the properties and a few lines of statement leave
  const int line = fontMetrics().lineSpacing();
  // Starting sizes in lines. For example, with a line spacing of 16 this gives 480 for the work
  // pane and 96 for the statement; the splitter shares any difference from its real height in
  // proportion.
  spMain_->setSizes({pnProperties->sizeHint().height(), line * 30, line * 6});
  spWork->setSizes({line * 14, line * 50});
  spLeft->setSizes({line * 5, line * 25});
  setCentralWidget(spMain_);

  // The name is written only when it differs from StoredName, so leaving the field unchanged does
  // not mark the query modified. busy_ makes the handler ignore the text that UpdateCommands puts
  // in.
  connect(edQuery_, &QLineEdit::editingFinished, this, HandledCommand(edQuery_, [this] {
            if (busy_ || !query_) return;
            std::string name = ToStdString(edQuery_->text());
            if (name == query_->StoredName()) return;
            query_->SetName(name);
            query_->SetModified(true);
          }));
  // One handler serves both boxes and picks the option by the box that sent the signal; the
  // setChecked calls in UpdateCommands also fire toggled, and busy_ makes the handler ignore them.
  for (QCheckBox* box : {cbPrintAuto_, cbDumpTables_})
    connect(box, &QCheckBox::toggled, this, HandledCommand(box, [this, box] {
              if (busy_ || !query_) return;
              (box == cbPrintAuto_ ? query_->OptionsPrintAuto : query_->OptionsDumpTables) =
                  box->isChecked();
              query_->SetModified(true);
            }));
  // the memo is written back when the user leaves it
  moInformations_->installEventFilter(this);
  // activated fires only on a choice by the user, never on FillSets setting the current index.
  connect(cobSets_, &QComboBox::activated, this,
          HandledCommand(cobSets_, [this] { ChangeSet(cobSets_->currentIndex()); }));
  connect(lbSteps_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(lbSteps_, [this] { RenameStep(); }));
  // For a scroll area, the position comes in viewport coordinates, so it is mapped from the
  // viewport.
  connect(lbSteps_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmSteps_->popup(lbSteps_->viewport()->mapToGlobal(at)); });
}

void TfmQueryDesigner::BuildToolBar() {
  // New chooses a data model file and starts a query on it. OpenChosen does nothing when no
  // chooser dialog was given or the user chose nothing.
  AddButton("fbNew", QStyle::SP_FileIcon, "|Nouvelle requête|*Nouvelle",
            [this] { OpenChosen(dialogs_.ChooseDataModelFile, &TfmQueryDesigner::OpenDataModel); });
  AddButton("fbOpen", QStyle::SP_DialogOpenButton, "|Ouvrir une requête|*Ouvrir",
            [this] { OpenChosen(dialogs_.ChooseQueryFile, &TfmQueryDesigner::OpenQuery); });
  ToolBar().addSeparator();
  // Kept so UpdateCommands can enable the button only when the shown step has entities.
  fbRun_ = AddButton("fbRun", QStyle::SP_MediaPlay, "|Exécuter l'étape|*Executer",
                     [this] { RunQuery(); });
  ToolBar().addSeparator();
  fbParams_ = AddButton("fbParams", QStyle::SP_FileDialogDetailedView, "|Paramètres|*Param.",
                        [this] { EditParams(); });
  fbFilter_ = AddButton("fbFilter", QStyle::SP_FileDialogContentsView,
                        "|Filtres de l'étape|*Filtre", [this] { FilterStep(); });
  fbCalc_ = AddButton("fbCalc", QStyle::SP_FileDialogNewFolder,
                      "|Création d'un champ calculé|*Calc.", [this] { NewCalculatedField(); });
  fbSort_ =
      AddButton("fbSort", QStyle::SP_ArrowDown, "|Tri de l'étape|*Tri", [this] { SortStep(); });
  fbResults_ = AddButton("fbResults", QStyle::SP_DriveHDIcon, "|Résultats de l'étape|*Résultats",
                         [this] { ShowStepResults(); });
  AddToolBarStretch();
  AddButton("fbAbout", QStyle::SP_MessageBoxInformation, "|A propos|*A propos", [this] {
    if (dialogs_.ShowAbout) dialogs_.ShowAbout(*this);
  });
}

// The member pointer lets New and Open share one path; the result of the opening call is not used.
void TfmQueryDesigner::OpenChosen(const std::function<std::string(QWidget&)>& choose,
                                  bool (TfmQueryDesigner::*open)(const std::string&)) {
  if (!choose) return;
  if (std::string file = choose(*this); !file.empty()) (this->*open)(file);
}

void TfmQueryDesigner::BuildMenus() {
  QMenu* miFile = AddMenu(nullptr, "miFile", "|&Fichier");
  // The standard New shortcut opens a new window, not a new query.
  AddAction(miFile, "miNewWindow", "|&Nouvelle fenêtre", [this] {
    if (dialogs_.NewWindow) dialogs_.NewWindow();
  })->setShortcut(QKeySequence::New);
  miNewQuery_ = AddMenu(miFile, "miNewQuery", "|Nouvelle &Requête");
  AddAction(miNewQuery_, "miSelectModel", "|&Sélectionner un modèle de données",
            [this] { OpenChosen(dialogs_.ChooseDataModelFile, &TfmQueryDesigner::OpenDataModel); });
  miFile->addSeparator();
  AddAction(miFile, "miOpen", "|&Ouvrir...", [this] {
    OpenChosen(dialogs_.ChooseQueryFile, &TfmQueryDesigner::OpenQuery);
  })->setShortcut(QKeySequence::Open);
  miSave_ = AddAction(miFile, "miSave", "|&Enregistrer", [this] { SaveQuery(); });
  miSave_->setShortcut(QKeySequence::Save);
  miSaveAs_ = AddAction(miFile, "miSaveAs", "|&Enregistrer sous...", [this] { SaveQueryAs(); });
  miSaveAs_->setShortcut(QKeySequence::SaveAs);
  miFile->addSeparator();
  miClose_ = AddAction(miFile, "miClose", "|&Fermer", [this] { CloseQuery(); });
  miClose_->setShortcut(QKeySequence::Close);
  AddAction(miFile, "miExit", "|&Quitter", [this] { close(); })->setShortcut(QKeySequence::Quit);

  QMenu* miEdit = AddMenu(nullptr, "miEdit", "|&Edition");
  miDeleteField_ =
      AddAction(miEdit, "miDeleteField", "|S&upprimer le champ", [this] { DeleteField(); });
  // Recomputed before the menu shows, so Delete field matches the field selected now.
  connect(miEdit, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });

  miFavorites_ = AddMenu(nullptr, "miFavorites", "|Fa&voris");
  miQuery_ = AddMenu(nullptr, "miQuery", "|&Requête");
  miRun_ = AddAction(miQuery_, "miRun", "|E&xécuter...", [this] { RunQuery(); });
  // Limited to the window; event() also swallows F8 while running is disabled.
  miRun_->setShortcut(Qt::Key_F8);
  miRun_->setShortcutContext(Qt::WindowShortcut);

  miStep_ = AddMenu(nullptr, "miStep", "|E&tape");
  // The steps list's context menu reuses the Step menu's actions, so each one's enabled state
  // stays the same in both places.
  pmSteps_ = new QMenu(this);
  pmSteps_->setObjectName(QStringLiteral("pmSteps"));
  QAction* newStep = AddAction(miStep_, "miNewStep", "|&Nouvelle", [this] { NewStep(); });
  QAction* renameStep =
      AddAction(miStep_, "miRenameStep", "|&Renommer...", [this] { RenameStep(); });
  miDeleteStep_ = AddAction(miStep_, "miDeleteStep", "|&Supprimer", [this] { DeleteStep(); });
  miStep_->addSeparator();
  miParams_ = AddAction(miStep_, "miParams", "|&Paramètres...", [this] { EditParams(); });
  QAction* sortStep = AddAction(miStep_, "miSortStep", "|&Ordre de tri...", [this] { SortStep(); });
  AddAction(miStep_, "miResults", "|&Results/Options...", [this] { ShowStepResults(); });
  // the list's menu offers the same commands
  pmSteps_->addActions({newStep, renameStep, miDeleteStep_});
  pmSteps_->addSeparator();
  pmSteps_->addActions({miParams_, sortStep});
  // Destinations opens the same dialog as Results/Options.
  AddAction(pmSteps_, "miDestinations", "|&Destinations...", [this] { ShowStepResults(); });

  QMenu* miOptions = AddMenu(nullptr, "miOptions", "|&Options");
  AddAction(miOptions, "miGeneralOptions", "|&Options générales...", [this] {
    if (dialogs_.EditOptions) dialogs_.EditOptions(*this);
  });
  miOptions->addSeparator();
  AddDisplayOptions(*miOptions, "|Afficher de petites &icônes");

  QMenu* miWindows = AddMenu(nullptr, "miWindows", "|&Fenêtres");
  QAction* next =
      AddAction(miWindows, "miNextWindow", "|&Suivante", [this] { ActivateNeighbour(1); });
  next->setShortcut(QKeySequence::NextChild);
  QAction* previous =
      AddAction(miWindows, "miPreviousWindow", "|&Précédente", [this] { ActivateNeighbour(-1); });
  previous->setShortcut(QKeySequence::PreviousChild);
  // Next and previous are enabled only when another designer window exists, checked each time the
  // menu opens.
  connect(miWindows, &QMenu::aboutToShow, this, [next, previous] {
    const bool others = DesignerWindows().size() > 1;
    next->setEnabled(others);
    previous->setEnabled(others);
  });

  QMenu* miHelp = AddMenu(nullptr, "miHelp", "|&Aide");
  AddAction(miHelp, "miAbout", "|A &propos...", [this] {
    if (dialogs_.ShowAbout) dialogs_.ShowAbout(*this);
  });

  // Favorites lists recent queries; CurrentFile reports the open query's file, or an empty string
  // when none is open.
  AddRecentMenu(*miFavorites_, Global().History(kRecentQueries), [this](const std::string& file) {
    OpenQuery(file);
  }).CurrentFile = [this] { return query_ ? query_->FileName() : std::string(); };
  // The New query submenu lists recent data models; choosing one starts a new query on that model.
  AddRecentMenu(*miNewQuery_, Global().History(kRecentDataModels),
                [this](const std::string& file) { OpenDataModel(file); });
}

// ---------------------------------------------------------------- events

bool TfmQueryDesigner::eventFilter(QObject* watched, QEvent* event) {
  // the informations are written back when the user leaves the memo
  if (watched == moInformations_ && event->type() == QEvent::FocusOut && !busy_ && query_) {
    // Compared with the trimmed text that UpdateCommands puts in the memo, so leaving the memo
    // unedited does not mark the query modified.
    QString lines = moInformations_->toPlainText();
    if (lines != Text(query_->Informations.Text()).trimmed()) {
      query_->Informations.SetText(ToStdString(lines));
      query_->SetModified(true);
    }
  }
  // Always passed on, so the memo still gets its own focus-out handling.
  return TDocumentWindow::eventFilter(watched, event);
}

bool TfmQueryDesigner::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    // F8 runs only while the run command may
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true takes the key, so neither the shortcut nor the focused widget acts on F8
    // while running is not allowed.
    if (key->key() == Qt::Key_F8 && !miRun_->isEnabled()) return true;
  }
  return TDocumentWindow::event(event);
}

// ---------------------------------------------------------------- documents

TMxDataModel* TfmQueryDesigner::DataModel() const {
  // The query's own model when there is a query; otherwise model_, which is null once ReleaseQuery
  // has run.
  return query_ ? query_->DataModel() : model_.get();
}

TMxFile* TfmQueryDesigner::Document() const { return query_.get(); }

QString TfmQueryDesigner::DocumentTitle() const { return Text(query_->Caption()); }

QString TfmQueryDesigner::TitleSuffix() const {
  // Both opening paths set Interactive, so a query opened here always carries the design suffix.
  return query_->Interactive ? QLatin1Char(' ') + Text(Translate("(conception)")) : QString();
}

std::string TfmQueryDesigner::SaveQuestionText() const {
  return query_->Caption() + "\n" + Translate("Voulez-vous sauvegarder la requête ?");
}

std::string TfmQueryDesigner::ChooseSaveFile() {
  const auto& choose = dialogs_.ChooseSaveFile;
  return choose ? choose(*this, query_->FileName()) : std::string();
}

TMRU& TfmQueryDesigner::RecentDocuments() { return Global().History(kRecentQueries); }

bool TfmQueryDesigner::CloseQuery() {
  // True when nothing is open or once the document has been released; false when the user keeps
  // it.
  if (!query_ && !model_) return true;
  if (!MayAbandon()) return false;
  ReleaseQuery();
  return true;
}

void TfmQueryDesigner::ReleaseQuery() {
  if (!query_ && !model_) return;
  // The grid drops its dataset before the editor and the query go, so it never holds the answers
  // of a freed query.
  stepEditor_->Grid().AttachDataset(nullptr);
  editor_->SetQuery(nullptr);
  // The query is reset before model_ because a query started by OpenDataModel refers to that
  // model.
  query_.reset();
  model_.reset();
  lastError_.clear();
  moSQL_->clear();
  UpdateCommands();
  emit DocumentChanged();
}

bool TfmQueryDesigner::OpenQuery(const std::string& fileName) {
  // The old document is released before loading, so a failed load leaves the window empty.
  if (fileName.empty() || !MayAbandon()) return false;
  ReleaseQuery();
  auto query = std::make_unique<TMxQuery>();
  // A raw pointer for the loading lambda; the unique_ptr keeps ownership if loading throws.
  TMxQuery* loading = query.get();
  const TLoadOutcome loaded = LoadInWork([loading, &fileName] { loading->LoadFromFile(fileName); });
  // Interrupted: only the status text, no message box.
  if (loaded.Interrupted) {
    ShowFailure(Text(Translate("Interrompu.")));
    return false;
  }
  if (!loaded.Loaded()) {
    // A silent failure shows no message box but still records the failure text.
    if (!loaded.Silent) Messages().ShowError(loaded.Failure);
    ShowFailure(Text(loaded.Failure));
    return false;
  }
  query->Interactive = true;
  Global().History(kRecentQueries).Add(fileName);
  // The model is recorded under its own file name, or under the query's DmFilename when the model
  // has none.
  if (TMxDataModel* model = query->DataModel())
    Global()
        .History(kRecentDataModels)
        .Add(model->FileName().empty() ? query->DmFilename : model->FileName());
  ShowQuery(std::move(query), nullptr);
  return true;
}

bool TfmQueryDesigner::OpenDataModel(const std::string& fileName) {
  if (fileName.empty() || !MayAbandon()) return false;
  ReleaseQuery();
  Messages().ShowStatus(TranslateFormat("Chargement du modèle de données : %s...", fileName));
  auto model = std::make_unique<TMxDataModel>();
  TMxDataModel* loading = model.get();
  // A user without the right to create queries is refused inside the load, so the refusal is
  // reported like a load failure.
  const TLoadOutcome loaded = LoadInWork([loading, &fileName] {
    loading->LoadFromFile(fileName);
    TMxUser* user = loading->CurrentUser();
    if (user && !user->Rights.Contains(urCreateQueries))
      throw EMxException(
          Translate("Vous n'avez pas le droit de créer des requêtes dans ce modèle"));
  });
  // the model joins the recent ones even when it could not be loaded
  Global().History(kRecentDataModels).Add(fileName);
  if (loaded.Interrupted) {
    Messages().ShowStatus(std::string());
    ShowFailure(Text(Translate("Interrompu.")));
    return false;
  }
  // Second stage: build the new query. An exception there becomes the failure text.
  std::string failure = loaded.Failure;
  const bool silent = loaded.Silent;
  std::unique_ptr<TMxQuery> query;
  if (failure.empty()) {
    try {
      query = std::make_unique<TMxQuery>();
      // The query only refers to the model; the model is owned by the window once ShowQuery moves
      // it into model_.
      query->SetDataModel(loading);
      TMxDomainList& sets = loading->AccessibleSets();
      // The first accessible set becomes the query's set; with no sets, the set id is left
      // unchanged.
      if (sets.Count() > 0) query->SetDomId(sets.Items(0)->Id());
      query->AddStep();
      query->Interactive = true;
      // A fresh query starts unmodified, so closing it untouched asks nothing.
      query->SetModified(false);
    } catch (const std::exception& error) {
      query.reset();
      failure = ExceptionMessage(error);
    }
  }
  // A silent outcome also ends here, with no message box. On return, query is destroyed before the
  // model it refers to, because it was declared later.
  if (!failure.empty() || silent) {
    Messages().ShowStatus(std::string());
    std::string text =
        TranslateFormat("Impossible de charger le modèle %s:", SplitFilePath(fileName).FileName()) +
        "\n" + failure;
    if (!silent) Messages().ShowError(text);
    ShowFailure(Text(text));
    return false;
  }
  Messages().ShowStatus(Translate("Chargement terminé"));
  ShowQuery(std::move(query), std::move(model));
  return true;
}

// The documents are already released; model_ is null when the query came from a file.
void TfmQueryDesigner::ShowQuery(std::unique_ptr<TMxQuery> query,
                                 std::unique_ptr<TMxDataModel> model) {
  model_ = std::move(model);
  query_ = std::move(query);
  lastError_.clear();
  moSQL_->clear();
  editor_->SetQuery(query_.get());
  // Runs after query_ is set, because ApplyLayout reads the query's PositionStrings.
  ApplyLayout();
  editor_->UpdateSQL();
  UpdateCommands();
  emit DocumentChanged();
}

void TfmQueryDesigner::ShowFailure(const QString& text) {
  // Keeps the failure text and blanks the status line; UpdateCommands then refreshes the window's
  // state.
  lastError_ = text;
  StatusLine()->ShowText(QString());
  UpdateCommands();
}

bool TfmQueryDesigner::SaveQuery() {
  if (!query_) return false;
  // A query with no file yet goes through Save as.
  if (query_->FileName().empty()) return SaveQueryAs();
  if (!WriteDocument(query_->FileName())) return false;
  Messages().ShowStatus(Translate("Requête enregistrée."));
  return true;
}

bool TfmQueryDesigner::SaveQueryAs() {
  // The .mqr extension is handed to SaveDocumentAs.
  if (!query_ || !SaveDocumentAs(".mqr")) return false;
  Messages().ShowStatus(TranslateFormat("Requête enregistrée sous %s", query_->FileName()));
  return true;
}

namespace {

// A value of the layout lines, when it is there and a number.
bool LayoutValue(const TStringList& lines, const char* key, int& value) {
  // Only a text that is entirely an integer counts. For example, Width=640 gives 640, while
  // Width=, Width=640px or a missing key leave value as it was.
  std::string text = lines.Values(key);
  int parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

}  // namespace

void TfmQueryDesigner::ApplyLayout() {
  // Uses the same keys that RecordLayout writes.
  const TStringList& lines = query_->PositionStrings;
  auto resizePane = [&lines](QSplitter& splitter, int pane, const char* key) {
    QList<int> sizes = splitter.sizes();
    // A pane index beyond the splitter's panes, or a missing key, keeps the current sizes.
    if (pane < sizes.size() && LayoutValue(lines, key, sizes[pane])) splitter.setSizes(sizes);
  };
  // The statement pane comes first because it is recorded even for a maximised window.
  resizePane(*spMain_, 2, "moSQL");
  int state = 0;
  LayoutValue(lines, "WindowState", state);
  // WindowState 1 minimises and then still applies the recorded place; 2 maximises and stops.
  if (state == 1) {
    showMinimized();
  } else if (state == 2) {
    // a maximised window keeps no recorded place
    showMaximized();
    return;
  }
  // Each missing value keeps the current one. For example, a lone Width=800 changes only the
  // width.
  QRect place = geometry();
  int left = place.left(), top = place.top(), width = place.width(), height = place.height();
  LayoutValue(lines, "Left", left);
  LayoutValue(lines, "Top", top);
  LayoutValue(lines, "Width", width);
  LayoutValue(lines, "Height", height);
  setGeometry(left, top, width, height);
  resizePane(*spWork_, 0, "nrpaLeft");
  resizePane(*spLeft_, 0, "plbSteps");
}

void TfmQueryDesigner::RecordLayout() {
  TStringList& lines = query_->PositionStrings;
  lines.BeginUpdate();
  // EndUpdate runs on every exit, including one through an exception.
  TScopeExit end([&lines] { lines.EndUpdate(); });
  lines.Clear();
  auto add = [&lines](const char* key, int value) {
    lines.Add(std::string(key) + "=" + std::to_string(value));
  };
  // Minimised is tested first; 0 means a normal window.
  add("WindowState", isMinimized() ? 1 : isMaximized() ? 2 : 0);
  if (!isMaximized()) {
    QRect place = geometry();
    add("Left", place.left());
    add("Top", place.top());
    add("Width", place.width());
    add("Height", place.height());
    // sizes().value(0) gives 0 when the splitter has no pane.
    add("nrpaLeft", spWork_->sizes().value(0));
    add("plbSteps", spLeft_->sizes().value(0));
  }
  add("moSQL", spMain_->sizes().value(2));
}

// ---------------------------------------------------------------- the run

TWorkEnd TfmQueryDesigner::RunQuery() {
  // Nothing to run counts as done. miRun_ is enabled only when the shown step has entities.
  if (!query_ || !miRun_->isEnabled()) return TWorkEnd::weDone;
  TMxQuery* query = query_.get();
  stepEditor_->ShowDataTab();
  // the run closes the old answers on another thread: the grid lets go of them first (the
  // notifications of the run, its statements built included, come once it has ended)
  stepEditor_->Grid().AttachDataset(nullptr);
  // Progress texts from the run go to the status line.
  query->OnProgress = [](TMxItem*, const std::string& text) { Messages().ShowStatus(text); };
  // the errors of the steps are shown once, at the end, with the step they belong to
  query->HoldRunErrors = true;
  // the step editor shows the steps' link warnings already: no message box at every run
  query->WarnOfUnlinkedTables = false;
  // Undoes the run settings on every exit, an interruption or an exception included, so a later
  // run starts with the defaults.
  TScopeExit after([this, query] {
    query->OnProgress = nullptr;
    query->HoldRunErrors = false;
    query->WarnOfUnlinkedTables = true;
    // the shown step's new answer, whatever the run's end
    stepEditor_->Refresh(srStructure);
    ShowSQL();
    UpdateCommands();
  });
  // The run goes through RunWork, which reports whether it was interrupted.
  TWorkEnd end = RunWork([query] { query->Run(); });
  if (end == TWorkEnd::weInterrupted) {
    Messages().ShowStatus(Translate("Interrompu."));
    return end;
  }
  const std::vector<TMxQuery::TRunFailure>& failures = query->RunFailures();
  // No failure means a plain status message.
  if (failures.empty()) {
    Messages().ShowStatus(Translate("Impression terminée."));
    return end;
  }
  // a run with a failed step says so, naming the step and its error
  Messages().ShowStatus(
      TranslateFormat("Exécution en échec : l'étape %s a échoué.", failures.front().Step));
  // One report with every failure, separated by blank lines. For example, failures in steps A and
  // B give A's heading and error, a blank line, then B's heading and error.
  std::string report;
  for (const TMxQuery::TRunFailure& failure : failures) {
    if (!report.empty()) report += "\n\n";
    report += TranslateFormat("L'étape %s a échoué :", failure.Step) + "\n" + failure.Error;
  }
  Messages().ShowError(report);
  return end;
}

// ---------------------------------------------------------------- enabling rules

void TfmQueryDesigner::UpdateCommands() {
  // busy_ guards against re-entry and also makes the control handlers ignore the values written
  // below.
  if (Destroying() || busy_) return;
  busy_ = true;
  TScopeExit done([this] { busy_ = false; });
  TMxQuery* query = query_.get();
  // q means the query has a model; m that it is modified; s that a step is shown; f that a field
  // is selected; e that the shown step has entities.
  TMxQueryStep* step = query ? editor_->Step() : nullptr;
  const bool q = query && query->DataModel();
  const bool m = q && query->Modified();
  const bool s = q && step;
  const bool f = s && stepEditor_->SelectedField();
  const bool e = s && stepEditor_->EntityCount() > 0;
  lbSteps_->setEnabled(q);
  olEntities_->setEnabled(q);
  miQuery_->menuAction()->setVisible(q);
  miStep_->menuAction()->setVisible(q);
  // The first step (index 0) can never be deleted.
  miDeleteStep_->setEnabled(s && query->Steps().IndexOf(step) > 0);
  miDeleteField_->setEnabled(f);
  fbRun_->setEnabled(e);
  miRun_->setEnabled(e);
  miSave_->setEnabled(m);
  miSaveAs_->setEnabled(q);
  miClose_->setEnabled(q);
  fbParams_->setEnabled(q);
  miParams_->setEnabled(q);
  for (QAction* action : {fbFilter_, fbCalc_, fbSort_, fbResults_}) action->setEnabled(s);
  for (QWidget* control :
       std::initializer_list<QWidget*>{edQuery_, cbPrintAuto_, cbDumpTables_, moInformations_})
    control->setEnabled(q);
  // Without a query both boxes are unchecked.
  cbPrintAuto_->setChecked(q && query->OptionsPrintAuto);
  cbDumpTables_->setChecked(q && query->OptionsDumpTables);
  if (q) {
    // A field that has the focus is not overwritten, so text the user is typing survives a
    // refresh.
    if (!edQuery_->hasFocus()) edQuery_->setText(Text(query->StoredName()));
    if (!moInformations_->hasFocus())
      moInformations_->setPlainText(Text(query->Informations.Text()).trimmed());
    // a set may change only while the query is empty
    cobSets_->setEnabled(query->Steps().Count() == 1 &&
                         query->Steps().Items(0)->Entities->Count() == 0);
    // Skipped while ChangeSet runs, so the combo is not rebuilt during its own activated handler.
    if (!changingSet_) FillSets();
  } else {
    edQuery_->clear();
    moInformations_->clear();
    cobSets_->clear();
    cobSets_->setEnabled(false);
  }
  UpdateCaption();
}

void TfmQueryDesigner::FillSets() {
  // Blocks the combo's signals while it is refilled.
  QSignalBlocker quiet(cobSets_);
  cobSets_->clear();
  TMxDataModel* model = query_ ? query_->DataModel() : nullptr;
  if (!model) return;
  TMxDomainList& sets = model->AccessibleSets();
  for (int i = 0; i < sets.Count(); ++i) {
    TMxDomain* set = sets.Items(i);
    // Each item carries its set id, which ChangeSet reads back.
    cobSets_->addItem(Text(set->GetName()), set->Id());
    // Selects the query's set; when no id matches, the combo keeps the first item, which it
    // selected when that item was added.
    if (set->Id() == query_->DomId()) cobSets_->setCurrentIndex(i);
  }
}

void TfmQueryDesigner::ShowSQL() {
  // The shown step's statement, one line per entry; empty when no step is shown.
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  QStringList lines;
  if (step)
    for (int i = 0; i < step->SQL.Count(); ++i) lines.append(Text(step->SQL[i]));
  moSQL_->setPlainText(lines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- commands

void TfmQueryDesigner::ChangeSet(int index) {
  // An index of -1 (nothing chosen) or the current set does nothing.
  if (busy_ || !query_ || index < 0) return;
  int id = cobSets_->itemData(index).toInt();
  if (id == query_->DomId()) return;
  // Keeps UpdateCommands from refilling the combo while the set changes.
  changingSet_ = true;
  TScopeExit done([this] {
    changingSet_ = false;
    QApplication::restoreOverrideCursor();
  });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The editor lets go of the step before step 0 is freed, so it never shows a freed step.
  editor_->SetStep(nullptr);
  // Sets can only be changed while the query has one empty step, so freeing step 0 loses nothing.
  if (query_->Steps().Count() > 0) query_->Steps().Items(0)->Free();
  query_->SetDomId(id);
  if (TMxDataModel* model = query_->DataModel()) model->SetCurrentSetById(id);
  // A new step is built on the new set and shown.
  editor_->SetStep(query_->AddStep());
  query_->SetModified(true);
  UpdateCommands();
}

void TfmQueryDesigner::NewStep() {
  if (!query_) return;
  query_->AddStep();
  // The new step is appended, so Last is the one just added.
  editor_->SetStep(query_->Steps().Last());
  query_->SetModified(true);
}

void TfmQueryDesigner::RenameStep() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  if (!step) return;
  std::string name = step->GetName();
  // Cancel leaves the step's name and the modified flag alone.
  if (!PromptString(Translate("Renommer une étape"), Translate("Nom de l'étape de la requête :"),
                    name, this))
    return;
  step->SetName(name);
  query_->SetModified(true);
}

void TfmQueryDesigner::DeleteStep() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  if (!step) return;
  int index = query_->Steps().IndexOf(step);
  // Index 0 means the first step, which is never deleted; a step not in the list is ignored too.
  if (index <= 0) return;
  QMessageBox box(QMessageBox::Question, windowTitle(),
                  Text(TranslateFormat("Supprimer l'étape %s ?", step->GetName())),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("mbDeleteStep"));
  if (box.exec() != QMessageBox::Yes) return;
  // The previous step is shown before this one is freed, so the editor never holds a freed step.
  editor_->SetStep(query_->Steps().Items(index - 1));
  step->Free();
  query_->SetModified(true);
}

void TfmQueryDesigner::EditParams() {
  const auto& edit = dialogs_.EditParams;
  if (!query_ || !edit) return;
  // the data model of the step shown, which the controls read their values from
  TMxQueryStep* step = editor_->Step();
  TMxDataModel* model = step && step->DataModel() ? step->DataModel() : DataModel();
  // The dialog edits the query's parameter controls and parameters in place; cancel leaves the
  // query unmarked.
  if (!edit(*this, Translate("Paramètres de la requête"), model, *query_->ParamControls,
            *query_->Params))
    return;
  // formulas name the parameters: a renamed one shows its new name
  editor_->UpdateSQL();
  query_->SetModified(true);
}

void TfmQueryDesigner::SortStep() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  // Cancel changes nothing; OK regenerates the statement and marks the query modified.
  if (!step || !EditStepSort(*step, this)) return;
  editor_->UpdateSQL();
  query_->SetModified(true);
}

void TfmQueryDesigner::ShowStepResults() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  // Same rule as the sort: only OK regenerates the statement.
  if (!step || !EditStepResults(*step, this)) return;
  editor_->UpdateSQL();
  query_->SetModified(true);
}

void TfmQueryDesigner::FilterStep() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  const auto& edit = dialogs_.EditStepCriteria;
  // No criteria dialog, no step, or cancel: nothing happens.
  if (!step || !edit || !edit(*this, *step)) return;
  editor_->UpdateSQL();
  query_->SetModified(true);
}

void TfmQueryDesigner::NewCalculatedField() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  const auto& edit = dialogs_.EditFieldFormula;
  if (!step || !edit || !query_->DataModel() || !step->DataModel()) return;
  // the field the editor fills; the step takes a copy of it when confirmed
  TMxQueryField field(nullptr);
  field.StepId = step->Id();
  // One name from the step's fields serves as both the name and the full name.
  const std::string name = step->AllFields().NextFormulaName();
  field.SetName(name);
  field.SetFullName(name);
  field.SetChecked(true);
  field.Calculated = true;
  // Source step 0, like the missing owner given to the constructor, ties the field to no step.
  field.SourceStepId = 0;
  field.FieldType = ' ';  // no type until the editor declares one
  // the step's statement is built on its own model copy, whose calculation table it is
  field.SetTable(&step->DataModel()->CalcTable());
  field.SetQueryTable(&step->DataModel()->CalcTable());
  // Cancel discards the local field; on OK the step adds it.
  if (!edit(*this, *query_, step->Id(), *query_->DataModel(), field)) return;
  step->AddToStep(nullptr, &field);
  query_->SetModified(true);
}

void TfmQueryDesigner::EditFieldFormula() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  TVField* selected = stepEditor_->SelectedField();
  TMxQueryField* field = selected ? selected->Field() : nullptr;
  if (!step || !field || !query_->DataModel()) return;
  // A calculated field opens the formula editor; any other field opens the filter editor.
  if (field->Calculated) {
    if (const auto& edit = dialogs_.EditFieldFormula)
      edit(*this, *query_, step->Id(), *query_->DataModel(), *field);
  } else if (const auto& edit = dialogs_.EditFieldFilter) {
    edit(*this, *query_, step->Id(), *field);
  }
  query_->SetModified(true);
}

void TfmQueryDesigner::DeleteField() {
  // Marked modified only when the step editor actually deleted a field.
  if (query_ && stepEditor_->DeleteCurrentField()) query_->SetModified(true);
}

void TfmQueryDesigner::RenameField(TVField& field) {
  if (!field.Field()) return;
  const std::string name = field.Field()->FullName();
  std::string value = name;
  // The prompt starts with the field's current full name; cancel keeps it.
  if (!PromptString(name, Translate("Veuillez entrer le nom du champ"), 'A', nullptr, 25, value,
                    this))
    return;
  if (query_) query_->SetModified(true);
  stepEditor_->SetFieldName(field, value);
}

// Walks the window list round its ends.
void TfmQueryDesigner::ActivateNeighbour(int direction) {
  std::vector<TfmQueryDesigner*>& windows = DesignerWindows();
  auto at = std::find(windows.begin(), windows.end(), this);
  if (windows.size() < 2 || at == windows.end()) return;
  const auto count = static_cast<std::ptrdiff_t>(windows.size());
  // Example with 3 windows: from index 0 with direction -1, (0 + (-1 % 3) + 3) % 3 = 2, the last
  // window. The remainder keeps the sum from going negative.
  const std::ptrdiff_t index = ((at - windows.begin()) + direction % count + count) % count;
  TfmQueryDesigner* target = windows[static_cast<size_t>(index)];
  // A minimised target is restored before it is raised and activated.
  if (target->isMinimized()) target->showNormal();
  target->raise();
  target->activateWindow();
}

}  // namespace sorbelin
