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

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The designer windows of the process in the order they were made: the next and previous
// window commands go round it.
std::vector<TfmQueryDesigner*>& DesignerWindows() {
  static std::vector<TfmQueryDesigner*> windows;
  return windows;
}

}  // namespace

TfmQueryDesigner::TEntryPoints& TfmQueryDesigner::EntryPoints() {
  static TEntryPoints entryPoints;
  return entryPoints;
}

TfmQueryDesigner::TfmQueryDesigner(QWidget* parent)
    : QMainWindow(parent), statusLine_(new TStatusLine(this)), editor_(new TMxQueryEditor(this)) {
  setObjectName(QStringLiteral("fmQueryDesigner"));
  DesignerWindows().push_back(this);
  setStatusBar(statusLine_);
  BuildControls();
  BuildToolBar();
  BuildMenus();
  TranslateWidgetTexts(*this);
  statusLine_->FollowActivationOf(*this);
  recentQueries_->Bind();
  recentModels_->Bind();
  editor_->SetStepEditor(stepEditor_);
  editor_->SetEntityOutline(olEntities_);
  editor_->SetStepsListBox(lbSteps_);
  editor_->OnChange = [this](TMxQueryEditor&) {
    if (!running_) UpdateCommands();
  };
  editor_->OnSQLChange = [this](TMxQueryEditor&) {
    if (!running_) ShowSQL();
  };
  stepEditor_->OnFieldSelect = [this](TMxStepEditor&) { UpdateCommands(); };
  stepEditor_->OnFieldRename = [this](TMxStepEditor&, std::string& name) { RenameField(name); };
  stepEditor_->OnFormulaChange = [this](TMxStepEditor&) {
    try {
      EditFieldFormula();
    } catch (const std::exception& error) {
      HandleException("TfmQueryDesigner", error);
    }
  };
  // room for the property panel, the steps beside the step editor and the statement
  QFontMetrics metrics = fontMetrics();
  resize(metrics.averageCharWidth() * 130, metrics.height() * 44);
  SetLargeIcons(Global().IniFile().ReadBool(kOptionsSection, "LargeIcons", true));
  UpdateCommands();
}

TfmQueryDesigner::~TfmQueryDesigner() {
  destroying_ = true;
  std::erase(DesignerWindows(), this);
  editor_->OnChange = nullptr;
  editor_->OnSQLChange = nullptr;
  // the controls let go of the query before it goes
  editor_->SetQuery(nullptr);
}

// ---------------------------------------------------------------- building

void TfmQueryDesigner::BuildControls() {
  spMain_ = new QSplitter(Qt::Vertical, this);
  spMain_->setObjectName(QStringLiteral("spMain"));
  spMain_->setChildrenCollapsible(false);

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
  moInformations_->setMaximumHeight(fontMetrics().height() * 4);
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
  spMain_->setStretchFactor(1, 1);
  // the step editor takes what the properties and a few lines of statement leave
  const int line = fontMetrics().lineSpacing();
  spMain_->setSizes({pnProperties->sizeHint().height(), line * 30, line * 6});
  spWork->setSizes({line * 14, line * 50});
  spLeft->setSizes({line * 5, line * 25});
  setCentralWidget(spMain_);

  connect(edQuery_, &QLineEdit::editingFinished, this, HandledCommand(edQuery_, [this] {
            if (busy_ || !query_) return;
            std::string name = ToStdString(edQuery_->text());
            if (name == query_->StoredName()) return;
            query_->SetName(name);
            query_->SetModified(true);
          }));
  for (QCheckBox* box : {cbPrintAuto_, cbDumpTables_})
    connect(box, &QCheckBox::toggled, this, HandledCommand(box, [this, box] {
              if (busy_ || !query_) return;
              (box == cbPrintAuto_ ? query_->OptionsPrintAuto : query_->OptionsDumpTables) =
                  box->isChecked();
              query_->SetModified(true);
            }));
  // the memo is written back when the user leaves it
  moInformations_->installEventFilter(this);
  connect(cobSets_, &QComboBox::activated, this,
          HandledCommand(cobSets_, [this] { ChangeSet(cobSets_->currentIndex()); }));
  connect(lbSteps_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(lbSteps_, [this] { RenameStep(); }));
  connect(lbSteps_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmSteps_->popup(lbSteps_->viewport()->mapToGlobal(at)); });
}

void TfmQueryDesigner::BuildToolBar() {
  tbMain_ = addToolBar(QStringLiteral("tbMain"));
  tbMain_->setObjectName(QStringLiteral("tbMain"));
  tbMain_->setMovable(false);
  tbMain_->setToolTip(QStringLiteral("|Grandes/Petites icônes"));
  auto button = [this](const char* name, QStyle::StandardPixmap glyph, const char* hint,
                       auto command) {
    return AddToolButton(*tbMain_, name, glyph, hint, std::move(command));
  };
  button("fbNew", QStyle::SP_FileIcon, "|Nouvelle requête|*Nouvelle", [this] {
    if (const auto& choose = EntryPoints().ChooseDataModelFile)
      if (std::string file = choose(*this); !file.empty()) OpenDataModel(file);
  });
  button("fbOpen", QStyle::SP_DialogOpenButton, "|Ouvrir une requête|*Ouvrir", [this] {
    if (const auto& choose = EntryPoints().ChooseQueryFile)
      if (std::string file = choose(*this); !file.empty()) OpenQuery(file);
  });
  tbMain_->addSeparator();
  fbRun_ =
      button("fbRun", QStyle::SP_MediaPlay, "|Exécuter l'étape|*Executer", [this] { RunQuery(); });
  tbMain_->addSeparator();
  fbParams_ = button("fbParams", QStyle::SP_FileDialogDetailedView, "|Paramètres|*Param.",
                     [this] { EditParams(); });
  fbFilter_ = button("fbFilter", QStyle::SP_FileDialogContentsView, "|Filtres de l'étape|*Filtre",
                     [this] { FilterStep(); });
  fbCalc_ = button("fbCalc", QStyle::SP_FileDialogNewFolder, "|Création d'un champ calculé|*Calc.",
                   [this] { NewCalculatedField(); });
  fbSort_ = button("fbSort", QStyle::SP_ArrowDown, "|Tri de l'étape|*Tri", [this] { SortStep(); });
  fbResults_ = button("fbResults", QStyle::SP_DriveHDIcon, "|Résultats de l'étape|*Résultats",
                      [this] { ShowStepResults(); });
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  tbMain_->addWidget(spacer);
  button("fbAbout", QStyle::SP_MessageBoxInformation, "|A propos|*A propos", [this] {
    if (const auto& about = EntryPoints().ShowAbout) about(*this);
  });
}

void TfmQueryDesigner::BuildMenus() {
  auto action = [this](QMenu* menu, const char* name, const char* text, auto command) {
    QAction* item = menu->addAction(QString::fromUtf8(text));
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, HandledCommand(item, command));
    return item;
  };
  auto menu = [this](QMenu* parent, const char* name, const char* text) {
    QMenu* created = parent ? parent->addMenu(QString::fromUtf8(text))
                            : menuBar()->addMenu(QString::fromUtf8(text));
    created->setObjectName(QString::fromLatin1(name));
    return created;
  };

  QMenu* miFile = menu(nullptr, "miFile", "|&Fichier");
  action(miFile, "miNewWindow", "|&Nouvelle fenêtre", [] {
    if (const auto& open = EntryPoints().NewWindow) open();
  })->setShortcut(QKeySequence::New);
  miNewQuery_ = menu(miFile, "miNewQuery", "|Nouvelle &Requête");
  action(miNewQuery_, "miSelectModel", "|&Sélectionner un modèle de données", [this] {
    if (const auto& choose = EntryPoints().ChooseDataModelFile)
      if (std::string file = choose(*this); !file.empty()) OpenDataModel(file);
  });
  miFile->addSeparator();
  action(miFile, "miOpen", "|&Ouvrir...", [this] {
    if (const auto& choose = EntryPoints().ChooseQueryFile)
      if (std::string file = choose(*this); !file.empty()) OpenQuery(file);
  })->setShortcut(QKeySequence::Open);
  miSave_ = action(miFile, "miSave", "|&Enregistrer", [this] { SaveQuery(); });
  miSave_->setShortcut(QKeySequence::Save);
  miSaveAs_ = action(miFile, "miSaveAs", "|&Enregistrer sous...", [this] { SaveQueryAs(); });
  miSaveAs_->setShortcut(QKeySequence::SaveAs);
  miFile->addSeparator();
  miClose_ = action(miFile, "miClose", "|&Fermer", [this] { CloseQuery(); });
  miClose_->setShortcut(QKeySequence::Close);
  action(miFile, "miExit", "|&Quitter", [this] { close(); })->setShortcut(QKeySequence::Quit);

  QMenu* miEdit = menu(nullptr, "miEdit", "|&Edition");
  miDeleteField_ =
      action(miEdit, "miDeleteField", "|S&upprimer le champ", [this] { DeleteField(); });
  connect(miEdit, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });

  miFavorites_ = menu(nullptr, "miFavorites", "|Fa&voris");
  miQuery_ = menu(nullptr, "miQuery", "|&Requête");
  miRun_ = action(miQuery_, "miRun", "|E&xécuter...", [this] { RunQuery(); });
  miRun_->setShortcut(Qt::Key_F8);
  miRun_->setShortcutContext(Qt::WindowShortcut);

  miStep_ = menu(nullptr, "miStep", "|E&tape");
  pmSteps_ = new QMenu(this);
  pmSteps_->setObjectName(QStringLiteral("pmSteps"));
  QAction* newStep = action(miStep_, "miNewStep", "|&Nouvelle", [this] { NewStep(); });
  QAction* renameStep = action(miStep_, "miRenameStep", "|&Renommer...", [this] { RenameStep(); });
  miDeleteStep_ = action(miStep_, "miDeleteStep", "|&Supprimer", [this] { DeleteStep(); });
  miStep_->addSeparator();
  miParams_ = action(miStep_, "miParams", "|&Paramètres...", [this] { EditParams(); });
  QAction* sortStep = action(miStep_, "miSortStep", "|&Ordre de tri...", [this] { SortStep(); });
  action(miStep_, "miResults", "|&Results/Options...", [this] { ShowStepResults(); });
  // the list's menu offers the same commands
  pmSteps_->addActions({newStep, renameStep, miDeleteStep_});
  pmSteps_->addSeparator();
  pmSteps_->addActions({miParams_, sortStep});
  action(pmSteps_, "miDestinations", "|&Destinations...", [this] { ShowStepResults(); });

  QMenu* miOptions = menu(nullptr, "miOptions", "|&Options");
  action(miOptions, "miGeneralOptions", "|&Options générales...", [this] {
    if (const auto& edit = EntryPoints().EditOptions) edit(*this);
  });
  miOptions->addSeparator();
  QAction* hints = miOptions->addAction(QStringLiteral("|Afficher les bulles d'&aide"));
  hints->setObjectName(QStringLiteral("miShowHints"));
  TTooltipSwitch::Attach(*hints);
  miSmallIcons_ = action(miOptions, "miSmallIcons", "|Afficher de petites &icônes",
                         [this] { SetLargeIcons(!miSmallIcons_->isChecked()); });
  miSmallIcons_->setCheckable(true);

  QMenu* miWindows = menu(nullptr, "miWindows", "|&Fenêtres");
  QAction* next = action(miWindows, "miNextWindow", "|&Suivante", [this] { ActivateNeighbour(1); });
  next->setShortcut(QKeySequence::NextChild);
  QAction* previous =
      action(miWindows, "miPreviousWindow", "|&Précédente", [this] { ActivateNeighbour(-1); });
  previous->setShortcut(QKeySequence::PreviousChild);
  connect(miWindows, &QMenu::aboutToShow, this, [next, previous] {
    const bool others = DesignerWindows().size() > 1;
    next->setEnabled(others);
    previous->setEnabled(others);
  });

  QMenu* miHelp = menu(nullptr, "miHelp", "|&Aide");
  action(miHelp, "miAbout", "|A &propos...", [this] {
    if (const auto& about = EntryPoints().ShowAbout) about(*this);
  });

  recentQueries_ =
      std::make_unique<TRecentFileMenu>(*miFavorites_, Global().History(kRecentQueries),
                                        [this](const std::string& file) { OpenQuery(file); });
  recentQueries_->CurrentFile = [this] { return query_ ? query_->FileName() : std::string(); };
  recentModels_ =
      std::make_unique<TRecentFileMenu>(*miNewQuery_, Global().History(kRecentDataModels),
                                        [this](const std::string& file) { OpenDataModel(file); });
}

void TfmQueryDesigner::SetLargeIcons(bool large) {
  SetToolBarIcons(*tbMain_, large, miSmallIcons_);
}

// ---------------------------------------------------------------- events

bool TfmQueryDesigner::eventFilter(QObject* watched, QEvent* event) {
  // the informations are written back when the user leaves the memo
  if (watched == moInformations_ && event->type() == QEvent::FocusOut && !busy_ && query_) {
    QString lines = moInformations_->toPlainText();
    if (lines != Text(query_->Informations.Text()).trimmed()) {
      query_->Informations.SetText(ToStdString(lines));
      query_->SetModified(true);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TfmQueryDesigner::event(QEvent* event) {
  // the active window's menus follow the recent lists (its status line follows by itself)
  if (event->type() == QEvent::WindowActivate && recentQueries_) {
    recentQueries_->Bind();
    recentModels_->Bind();
  }
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    // F8 runs only while the run command may
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F8 && !miRun_->isEnabled()) return true;
  }
  return QMainWindow::event(event);
}

void TfmQueryDesigner::closeEvent(QCloseEvent* event) {
  // long work runs on the window's objects; it ends first (the status line's Cancel)
  if (LongWorkRunning() || !MayAbandon()) {
    event->ignore();
    return;
  }
  ReleaseQuery();
  Global().IniFile().WriteBool(kOptionsSection, "LargeIcons", !miSmallIcons_->isChecked());
  QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------- documents

TMxDataModel* TfmQueryDesigner::DataModel() const {
  return query_ ? query_->DataModel() : model_.get();
}

bool TfmQueryDesigner::MayAbandon() {
  if (!query_ || !query_->Modified()) return true;
  QMessageBox box(QMessageBox::Warning, windowTitle(),
                  Text(query_->Caption()) + QLatin1Char('\n') +
                      Text(Translate("Voulez-vous sauvegarder la requête ?")),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("mbSaveQuery"));
  switch (box.exec()) {
    case QMessageBox::Yes:
      return SaveQuery();
    case QMessageBox::No:
      return true;
    default:
      return false;
  }
}

bool TfmQueryDesigner::CloseQuery() {
  if (!query_ && !model_) return true;
  if (!MayAbandon()) return false;
  ReleaseQuery();
  return true;
}

void TfmQueryDesigner::ReleaseQuery() {
  if (!query_ && !model_) return;
  stepEditor_->Grid().AttachDataset(nullptr);
  editor_->SetQuery(nullptr);
  query_.reset();
  model_.reset();
  lastError_.clear();
  moSQL_->clear();
  UpdateCommands();
  emit DocumentChanged();
}

bool TfmQueryDesigner::OpenQuery(const std::string& fileName) {
  if (fileName.empty() || !MayAbandon()) return false;
  ReleaseQuery();
  auto query = std::make_unique<TMxQuery>();
  TMxQuery* loading = query.get();
  try {
    if (RunLongWork(statusLine_, [loading, &fileName] { loading->LoadFromFile(fileName); }) ==
        TWorkEnd::weInterrupted) {
      ShowFailure(Text(Translate("Interrompu.")));
      return false;
    }
  } catch (const std::exception& error) {
    std::string message = ExceptionMessage(error);
    if (!SilentAbort(error)) Messages().ShowError(message);
    ShowFailure(Text(message));
    return false;
  }
  query->Interactive = true;
  Global().History(kRecentQueries).Add(fileName);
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
  TWorkEnd end = TWorkEnd::weDone;
  std::string failure;
  bool silent = false;
  try {
    end = RunLongWork(statusLine_, [loading, &fileName] {
      loading->LoadFromFile(fileName);
      TMxUser* user = loading->CurrentUser();
      if (user && !user->Rights.Contains(urCreateQueries))
        throw EMxException(
            Translate("Vous n'avez pas le droit de créer des requêtes dans ce modèle"));
    });
  } catch (const std::exception& error) {
    failure = ExceptionMessage(error);
    silent = SilentAbort(error);
  }
  // the model joins the recent ones even when it could not be loaded
  Global().History(kRecentDataModels).Add(fileName);
  if (end == TWorkEnd::weInterrupted) {
    Messages().ShowStatus(std::string());
    ShowFailure(Text(Translate("Interrompu.")));
    return false;
  }
  std::unique_ptr<TMxQuery> query;
  if (failure.empty()) {
    try {
      query = std::make_unique<TMxQuery>();
      query->SetDataModel(loading);
      TMxDomainList& sets = loading->AccessibleSets();
      if (sets.Count() > 0) query->SetDomId(sets.Items(0)->Id());
      query->AddStep();
      query->Interactive = true;
      query->SetModified(false);
    } catch (const std::exception& error) {
      query.reset();
      failure = ExceptionMessage(error);
    }
  }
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

void TfmQueryDesigner::ShowQuery(std::unique_ptr<TMxQuery> query,
                                 std::unique_ptr<TMxDataModel> model) {
  model_ = std::move(model);
  query_ = std::move(query);
  lastError_.clear();
  moSQL_->clear();
  editor_->SetQuery(query_.get());
  ApplyLayout();
  editor_->UpdateSQL();
  UpdateCommands();
  emit DocumentChanged();
}

void TfmQueryDesigner::ShowFailure(const QString& text) {
  lastError_ = text;
  statusLine_->ShowText(QString());
  UpdateCommands();
}

bool TfmQueryDesigner::SaveQuery() {
  if (!query_) return false;
  if (query_->FileName().empty()) return SaveQueryAs();
  if (!WriteQuery(query_->FileName())) return false;
  Messages().ShowStatus(Translate("Requête enregistrée."));
  return true;
}

bool TfmQueryDesigner::SaveQueryAs() {
  if (!query_) return false;
  const auto& choose = EntryPoints().ChooseSaveFile;
  if (!choose) return false;
  std::string chosen = choose(*this, query_->FileName());
  if (chosen.empty()) return false;
  std::string previous = query_->FileName();
  std::string fileName = WithExtension(chosen, ".mqr");
  query_->SetFileName(fileName);
  if (!WriteQuery(fileName)) {
    query_->SetFileName(previous);
    UpdateCommands();
    return false;
  }
  Messages().ShowStatus(TranslateFormat("Requête enregistrée sous %s", fileName));
  return true;
}

bool TfmQueryDesigner::WriteQuery(const std::string& fileName) {
  RecordLayout();
  try {
    query_->SaveToFile(fileName);
  } catch (const std::exception& error) {
    Messages().ShowError(ExceptionMessage(error));
    return false;
  }
  Global().History(kRecentQueries).Add(fileName);
  UpdateCommands();
  return true;
}

namespace {

// A value of the layout lines, when it is there and a number.
bool LayoutValue(const TStringList& lines, const char* key, int& value) {
  std::string text = lines.Values(key);
  int parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

}  // namespace

void TfmQueryDesigner::ApplyLayout() {
  const TStringList& lines = query_->PositionStrings;
  auto resizePane = [&lines](QSplitter& splitter, int pane, const char* key) {
    QList<int> sizes = splitter.sizes();
    if (pane < sizes.size() && LayoutValue(lines, key, sizes[pane])) splitter.setSizes(sizes);
  };
  resizePane(*spMain_, 2, "moSQL");
  int state = 0;
  LayoutValue(lines, "WindowState", state);
  if (state == 1) {
    showMinimized();
  } else if (state == 2) {
    // a maximised window keeps no recorded place
    showMaximized();
    return;
  }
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
  TScopeExit end([&lines] { lines.EndUpdate(); });
  lines.Clear();
  auto add = [&lines](const char* key, int value) {
    lines.Add(std::string(key) + "=" + std::to_string(value));
  };
  add("WindowState", isMinimized() ? 1 : isMaximized() ? 2 : 0);
  if (!isMaximized()) {
    QRect place = geometry();
    add("Left", place.left());
    add("Top", place.top());
    add("Width", place.width());
    add("Height", place.height());
    add("nrpaLeft", spWork_->sizes().value(0));
    add("plbSteps", spLeft_->sizes().value(0));
  }
  add("moSQL", spMain_->sizes().value(2));
}

// ---------------------------------------------------------------- the run

TWorkEnd TfmQueryDesigner::RunQuery() {
  if (!query_ || !miRun_->isEnabled()) return TWorkEnd::weDone;
  TMxQuery* query = query_.get();
  stepEditor_->ShowDataTab();
  // the run closes the old answers on another thread: the grid lets go of them first
  stepEditor_->Grid().AttachDataset(nullptr);
  // the run builds the statements and touches the steps on its own thread: the editor only
  // notes what changes and the window waits, both catch up here once the run has ended
  running_ = true;
  stepEditor_->BeginUpdate();
  query->OnProgress = [](TMxItem*, const std::string& text) { Messages().ShowStatus(text); };
  // the errors of the steps are shown once, at the end, with the step they belong to
  query->HoldRunErrors = true;
  // the step editor shows the steps' link warnings already: no message box at every run
  query->WarnOfUnlinkedTables = false;
  TScopeExit after([this, query] {
    query->OnProgress = nullptr;
    query->HoldRunErrors = false;
    query->WarnOfUnlinkedTables = true;
    running_ = false;
    stepEditor_->EndUpdate();
    // the shown step's new answer, whatever the run's end
    stepEditor_->Refresh(srStructure);
    ShowSQL();
    UpdateCommands();
  });
  TWorkEnd end = RunLongWork(statusLine_, [query] { query->Run(); });
  if (end == TWorkEnd::weInterrupted) {
    Messages().ShowStatus(Translate("Interrompu."));
    return end;
  }
  const std::vector<TMxQuery::TRunFailure>& failures = query->RunFailures();
  if (failures.empty()) {
    Messages().ShowStatus(Translate("Impression terminée."));
    return end;
  }
  // a run with a failed step says so, naming the step and its error
  Messages().ShowStatus(
      TranslateFormat("Exécution en échec : l'étape %s a échoué.", failures.front().Step));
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
  if (destroying_ || busy_) return;
  busy_ = true;
  TScopeExit done([this] { busy_ = false; });
  TMxQuery* query = query_.get();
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
  cbPrintAuto_->setChecked(q && query->OptionsPrintAuto);
  cbDumpTables_->setChecked(q && query->OptionsDumpTables);
  if (q) {
    if (!edQuery_->hasFocus()) edQuery_->setText(Text(query->StoredName()));
    if (!moInformations_->hasFocus())
      moInformations_->setPlainText(Text(query->Informations.Text()).trimmed());
    // a set may change only while the query is empty
    cobSets_->setEnabled(query->Steps().Count() == 1 &&
                         query->Steps().Items(0)->Entities->Count() == 0);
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
  QSignalBlocker quiet(cobSets_);
  cobSets_->clear();
  TMxDataModel* model = query_ ? query_->DataModel() : nullptr;
  if (!model) return;
  TMxDomainList& sets = model->AccessibleSets();
  for (int i = 0; i < sets.Count(); ++i) {
    TMxDomain* set = sets.Items(i);
    cobSets_->addItem(Text(set->GetName()), set->Id());
    if (set->Id() == query_->DomId()) cobSets_->setCurrentIndex(i);
  }
}

void TfmQueryDesigner::UpdateCaption() {
  QString caption;
  if (query_) {
    caption = Text(query_->Caption());
    if (query_->Modified()) caption += QLatin1Char('*');
    if (query_->Interactive) caption += QLatin1Char(' ') + Text(Translate("(conception)"));
    caption += QStringLiteral(" - ");
  }
  setWindowTitle(caption + QApplication::applicationDisplayName());
}

void TfmQueryDesigner::ShowSQL() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  QStringList lines;
  if (step)
    for (int i = 0; i < step->SQL.Count(); ++i) lines.append(Text(step->SQL[i]));
  moSQL_->setPlainText(lines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- commands

void TfmQueryDesigner::ChangeSet(int index) {
  if (busy_ || !query_ || index < 0) return;
  int id = cobSets_->itemData(index).toInt();
  if (id == query_->DomId()) return;
  changingSet_ = true;
  TScopeExit done([this] {
    changingSet_ = false;
    QApplication::restoreOverrideCursor();
  });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  editor_->SetStep(nullptr);
  if (query_->Steps().Count() > 0) query_->Steps().Items(0)->Free();
  query_->SetDomId(id);
  if (TMxDataModel* model = query_->DataModel()) model->SetCurrentSetById(id);
  editor_->SetStep(query_->AddStep());
  query_->SetModified(true);
  UpdateCommands();
}

void TfmQueryDesigner::NewStep() {
  if (!query_) return;
  query_->AddStep();
  editor_->SetStep(query_->Steps().Last());
  query_->SetModified(true);
}

void TfmQueryDesigner::RenameStep() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  if (!step) return;
  std::string name = step->GetName();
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
  if (index <= 0) return;
  QMessageBox box(QMessageBox::Question, windowTitle(),
                  Text(TranslateFormat("Supprimer l'étape %s ?", step->GetName())),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("mbDeleteStep"));
  if (box.exec() != QMessageBox::Yes) return;
  editor_->SetStep(query_->Steps().Items(index - 1));
  step->Free();
  query_->SetModified(true);
}

void TfmQueryDesigner::EditParams() {
  const auto& edit = EntryPoints().EditParams;
  if (!query_ || !edit) return;
  // the data model of the step shown, which the controls read their values from
  TMxQueryStep* step = editor_->Step();
  TMxDataModel* model = step && step->DataModel() ? step->DataModel() : DataModel();
  if (!edit(*this, Translate("Paramètres de la requête"), model, *query_->ParamControls,
            *query_->Params))
    return;
  // formulas name the parameters: a renamed one shows its new name
  editor_->UpdateSQL();
  query_->SetModified(true);
}

void TfmQueryDesigner::SortStep() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  if (!step || !EditStepSort(*step, this)) return;
  editor_->UpdateSQL();
  query_->SetModified(true);
}

void TfmQueryDesigner::ShowStepResults() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  if (!step || !EditStepResults(*step, this)) return;
  editor_->UpdateSQL();
  query_->SetModified(true);
}

void TfmQueryDesigner::FilterStep() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  const auto& edit = EntryPoints().EditStepCriteria;
  if (!step || !edit || !edit(*this, *step)) return;
  editor_->UpdateSQL();
  query_->SetModified(true);
}

void TfmQueryDesigner::NewCalculatedField() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  const auto& edit = EntryPoints().EditFieldFormula;
  if (!step || !edit || !query_->DataModel() || !step->DataModel()) return;
  // the field the editor fills; the step takes a copy of it when confirmed
  TMxQueryField field(nullptr);
  field.StepId = step->Id();
  const std::string name = step->AllFields().NextFormulaName();
  field.SetName(name);
  field.SetFullName(name);
  field.SetChecked(true);
  field.Calculated = true;
  field.SourceStepId = 0;
  field.FieldType = ' ';  // no type until the editor declares one
  // the step's statement is built on its own model copy, whose calculation table it is
  field.SetTable(&step->DataModel()->CalcTable());
  field.SetQueryTable(&step->DataModel()->CalcTable());
  if (!edit(*this, *query_, step->Id(), *query_->DataModel(), field)) return;
  step->AddToStep(nullptr, &field);
  query_->SetModified(true);
}

void TfmQueryDesigner::EditFieldFormula() {
  TMxQueryStep* step = query_ ? editor_->Step() : nullptr;
  TVField* selected = stepEditor_->SelectedField();
  TMxQueryField* field = selected ? selected->Field() : nullptr;
  if (!step || !field || !query_->DataModel()) return;
  if (field->Calculated) {
    if (const auto& edit = EntryPoints().EditFieldFormula)
      edit(*this, *query_, step->Id(), *query_->DataModel(), *field);
  } else if (const auto& edit = EntryPoints().EditFieldFilter) {
    edit(*this, *query_, step->Id(), *field);
  }
  query_->SetModified(true);
}

void TfmQueryDesigner::DeleteField() {
  if (query_ && stepEditor_->DeleteCurrentField()) query_->SetModified(true);
}

void TfmQueryDesigner::RenameField(std::string& name) {
  std::string value = name;
  if (!PromptString(name, Translate("Veuillez entrer le nom du champ"), 'A', nullptr, 25, value,
                    this))
    return;
  name = value;
  if (query_) query_->SetModified(true);
}

void TfmQueryDesigner::ActivateNeighbour(int direction) {
  std::vector<TfmQueryDesigner*>& windows = DesignerWindows();
  auto at = std::find(windows.begin(), windows.end(), this);
  if (windows.size() < 2 || at == windows.end()) return;
  const auto count = static_cast<std::ptrdiff_t>(windows.size());
  const std::ptrdiff_t index = ((at - windows.begin()) + direction % count + count) % count;
  TfmQueryDesigner* target = windows[static_cast<size_t>(index)];
  if (target->isMinimized()) target->showNormal();
  target->raise();
  target->activateWindow();
}

}  // namespace sorbelin
