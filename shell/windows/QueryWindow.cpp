/*
 * A main window that opens one document at a time and can run it. The document is either a query
 * file or a data model. A data model is wrapped in a fresh one-step query bound to it. Both loads
 * run as long work on the window's status line. A failed open leaves only a message in the central
 * label, through ShowFailure, plus an error box unless the failure was a silent abort. query_ is
 * the document. model_ holds the model only when the document came from a model, and the query
 * points at it. Each open first runs CloseDocument. The entry points are one static table shared
 * by every window.
 */
#include "shell/windows/QueryWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>

#include "controls/RecentFileMenus.h"
#include "controls/StatusLine.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxPaths.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "query/MxQuery.h"
#include "shell/windows/WindowStart.h"

namespace sorbelin {
namespace {

// A failure the user asked for (a login dialog cancelled) says nothing.
bool SilentAbort(const std::exception& error) {
  // An EMxAbort that carries a message is still reported.
  return dynamic_cast<const EMxAbort*>(&error) && ExceptionMessage(error).empty();
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TfmQueryWindow::TEntryPoints& TfmQueryWindow::EntryPoints() {
  // A function-local static: one table for all windows, made on first use.
  static TEntryPoints entryPoints;
  return entryPoints;
}

TfmQueryWindow::TfmQueryWindow(QWidget* parent)
    : QMainWindow(parent), statusLine_(new TStatusLine(this)), laDocument_(new QLabel(this)) {
  setObjectName(QStringLiteral("fmQueryWindow"));
  setStatusBar(statusLine_);
  laDocument_->setObjectName(QStringLiteral("laDocument"));
  laDocument_->setAlignment(Qt::AlignCenter);
  laDocument_->setWordWrap(true);
  laDocument_->setTextFormat(Qt::PlainText);
  laDocument_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setCentralWidget(laDocument_);
  // Menus are built before translation and binding, because BuildMenus creates the recent-file
  // menus that Bind uses.
  BuildMenus();
  TranslateWidgetTexts(*this);
  statusLine_->FollowActivationOf(*this);
  recentQueries_->Bind();
  recentModels_->Bind();
  // a window sized for a model's tree beside a step's rows
  QFontMetrics metrics = fontMetrics();
  // Example: an average character width of 7 px and a line height of 16 px give 770x576.
  resize(metrics.averageCharWidth() * 110, metrics.height() * 36);
  // With no document, the caption is the application title alone and the Query menu is hidden.
  UpdateCaption();
  UpdateCommands();
}

TfmQueryWindow::~TfmQueryWindow() {
  // what the central content shows goes before the query it shows
  delete centralWidget();
}

void TfmQueryWindow::BuildMenus() {
  // Each command is wrapped by HandledCommand. The QAction is returned, so callers can add
  // shortcuts.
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
    NewQueryWindow();
  })->setShortcut(QKeySequence::New);
  miNewQuery_ = menu(miFile, "miNewQuery", "|Nouvelle &Requête");
  action(miNewQuery_, "miSelectModel", "|&Sélectionner un modèle de données", [this] {
    // An unset entry point, or an empty file name from a cancelled choice, does nothing.
    if (const auto& choose = EntryPoints().ChooseDataModelFile)
      if (std::string file = choose(*this); !file.empty()) OpenDataModel(file);
  });
  miFile->addSeparator();
  action(miFile, "miOpen", "|&Ouvrir...", [this] {
    if (const auto& choose = EntryPoints().ChooseQueryFile)
      if (std::string file = choose(*this); !file.empty()) OpenQuery(file);
  })->setShortcut(QKeySequence::Open);
  miFile->addSeparator();
  // Kept in miClose_, so UpdateCommands can enable and disable it.
  miClose_ = action(miFile, "miClose", "|&Fermer", [this] { CloseDocument(); });
  miClose_->setShortcut(QKeySequence::Close);
  // Quit closes only this window, through closeEvent.
  action(miFile, "miExit", "|&Quitter", [this] { close(); })->setShortcut(QKeySequence::Quit);

  miFavorites_ = menu(nullptr, "miFavorites", "|Fa&voris");
  miQuery_ = menu(nullptr, "miQuery", "|&Requête");
  miRun_ = action(miQuery_, "miRun", "|E&xécuter...", [this] { RunQuery(); });
  miRun_->setShortcut(Qt::Key_F8);
  QMenu* miHelp = menu(nullptr, "miHelp", "|&Aide");
  action(miHelp, "miAbout", "|A &propos...", [this] {
    if (const auto& about = EntryPoints().ShowAbout) about(*this);
  });

  // The Favorites menu lists the recent queries; choosing one opens it in this window.
  recentQueries_ =
      std::make_unique<TRecentFileMenu>(*miFavorites_, Global().History(kRecentQueries),
                                        [this](const std::string& file) { OpenQuery(file); });
  // With no query open, the current file is empty.
  recentQueries_->CurrentFile = [this] { return query_ ? query_->FileName() : std::string(); };
  recentModels_ =
      std::make_unique<TRecentFileMenu>(*miNewQuery_, Global().History(kRecentDataModels),
                                        [this](const std::string& file) { OpenDataModel(file); });
}

bool TfmQueryWindow::event(QEvent* event) {
  // the active window's menus follow the recent lists (its status line follows by itself)
  if (event->type() == QEvent::WindowActivate && recentQueries_) {
    recentQueries_->Bind();
    recentModels_->Bind();
  }
  return QMainWindow::event(event);
}

void TfmQueryWindow::closeEvent(QCloseEvent* event) {
  // long work runs on the window's objects; it ends first (the status line's Cancel)
  if (LongWorkRunning()) {
    // Ignoring the event keeps the window open while its long work runs.
    event->ignore();
    return;
  }
  // The document is released before the base class finishes the close.
  CloseDocument();
  QMainWindow::closeEvent(event);
}

TMxDataModel* TfmQueryWindow::DataModel() const {
  // With no query, model_ is answered, which CloseDocument leaves null.
  return query_ ? query_->DataModel() : model_.get();
}

void TfmQueryWindow::SetCentralContent(QWidget* content) {
  // takeCentralWidget returns ownership. Anything but the placeholder label is deleted here.
  QWidget* previous = takeCentralWidget();
  if (previous != laDocument_) delete previous;
  laDocument_->hide();
  setCentralWidget(content);
  // the placeholder stays the window's, for the messages of a document that fails
  laDocument_->setParent(this);
}

void TfmQueryWindow::CloseDocument() {
  // With nothing open, no signal is sent and nothing is redrawn.
  if (!query_ && !model_) return;
  // The query goes first, because a query opened from a model points at the model model_ owns.
  query_.reset();
  model_.reset();
  lastError_.clear();
  laDocument_->clear();
  UpdateCaption();
  UpdateCommands();
  emit DocumentChanged();
}

bool TfmQueryWindow::OpenDocument(const TFirstDocument& document) {
  switch (document.Kind) {
    case TFirstDocument::fdDataModel:
      return OpenDataModel(document.FileName);
    case TFirstDocument::fdQuery:
      return OpenQuery(document.FileName);
    case TFirstDocument::fdNone:
      break;
  }
  return false;
}

bool TfmQueryWindow::OpenQuery(const std::string& fileName) {
  // An empty name returns before the current document is closed.
  if (fileName.empty()) return false;
  CloseDocument();
  auto query = std::make_unique<TMxQuery>();
  TMxQuery* loading = query.get();
  try {
    // The lambda uses a raw pointer. The unique_ptr stays here and frees the query on every
    // failure return.
    if (RunLongWork(statusLine_, [loading, &fileName] { loading->LoadFromFile(fileName); }) ==
        TWorkEnd::weInterrupted) {
      ShowFailure(Text(Translate("Interrompu.")));
      return false;
    }
  } catch (const std::exception& error) {
    std::string message = ExceptionMessage(error);
    // A silent abort shows no box but still puts its, empty, message in the label.
    if (!SilentAbort(error)) Messages().ShowError(message);
    ShowFailure(Text(message));
    return false;
  }
  query->Interactive = true;
  // A query file joins the recent list only when it loaded.
  Global().History(kRecentQueries).Add(fileName);
  if (TMxDataModel* model = query->DataModel())
    Global()
        .History(kRecentDataModels)
        .Add(model->FileName().empty() ? query->DmFilename : model->FileName());
  ShowDocument(std::move(query), nullptr);
  return true;
}

bool TfmQueryWindow::OpenDataModel(const std::string& fileName) {
  if (fileName.empty()) return false;
  CloseDocument();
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
      // The rights check runs inside the long work. A user lacking urCreateQueries takes the
      // failure path; a null user skips the check.
      if (user && !user->Rights.Contains(urCreateQueries))
        throw EMxException(
            Translate("Vous n'avez pas le droit de créer des requêtes dans ce modèle"));
    });
  } catch (const std::exception& error) {
    failure = ExceptionMessage(error);
    // A silent abort leaves `failure` empty, so `silent` carries it to the failure branch.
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
      // The first accessible set becomes the query's domain; with none, the domain is left unset.
      if (sets.Count() > 0) query->SetDomId(sets.Items(0)->Id());
      query->AddStep();
      query->Interactive = true;
      // The fresh query starts unmodified, so its caption has no '*'.
      query->SetModified(false);
    } catch (const std::exception& error) {
      query.reset();
      failure = ExceptionMessage(error);
    }
  }
  // A silent abort still returns false and clears the status, but shows no box.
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
  // model_ takes the model that the new query points at.
  ShowDocument(std::move(query), std::move(model));
  return true;
}

TWorkEnd TfmQueryWindow::RunQuery() {
  // With no query open, nothing runs and weDone is answered.
  if (!query_) return TWorkEnd::weDone;
  TMxQuery* query = query_.get();
  emit RunStarting();
  query->OnProgress = [](TMxItem*, const std::string& text) { Messages().ShowStatus(text); };
  // Both guards act on every way out, an exception included. `finished`, declared later, is
  // destroyed first, so RunFinished is sent before OnProgress is cleared.
  TScopeExit forgetProgress([query] { query->OnProgress = nullptr; });
  struct TFinished {
    TfmQueryWindow* window;
    ~TFinished() { emit window->RunFinished(); }
  } finished{this};
  TWorkEnd end = RunLongWork(statusLine_, [query] { query->Run(); });
  Messages().ShowStatus(end == TWorkEnd::weDone ? Translate("Impression terminée.")
                                                : Translate("Interrompu."));
  return end;
}

void TfmQueryWindow::ShowDocument(std::unique_ptr<TMxQuery> query,
                                  std::unique_ptr<TMxDataModel> model) {
  // Callers ran CloseDocument first, so both members were null.
  model_ = std::move(model);
  query_ = std::move(query);
  lastError_.clear();
  QString shown = Text(query_->Caption());
  if (TMxDataModel* dataModel = query_->DataModel(); dataModel && !dataModel->FileName().empty())
    shown += QLatin1Char('\n') + Text(dataModel->FileName());
  laDocument_->setText(shown);
  UpdateCaption();
  UpdateCommands();
  emit DocumentChanged();
}

void TfmQueryWindow::ShowFailure(const QString& text) {
  // Callers closed the document first, so the caption becomes the bare title and the commands are
  // disabled.
  lastError_ = text;
  laDocument_->setText(text);
  UpdateCaption();
  UpdateCommands();
}

void TfmQueryWindow::UpdateCaption() {
  QString caption;
  if (query_) {
    caption = Text(query_->Caption());
    // Example: a modified query "Sales" gives "Sales* - " followed by the application title.
    if (query_->Modified()) caption += QLatin1Char('*');
    caption += QStringLiteral(" - ");
  }
  setWindowTitle(caption + ApplicationTitle());
}

void TfmQueryWindow::UpdateCommands() {
  bool open = query_ != nullptr;
  // With no query, the Query menu is hidden and Run and Close are disabled.
  miQuery_->menuAction()->setVisible(open);
  miRun_->setEnabled(open);
  miClose_->setEnabled(open);
}

TfmQueryWindow* NewQueryWindow() {
  // Without a parent, each window is top-level and registered like the first.
  auto* window = new TfmQueryWindow;
  AddWorkingWindow(window);
  window->show();
  return window;
}

}  // namespace sorbelin
