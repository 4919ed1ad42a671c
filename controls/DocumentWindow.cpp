/*
 * Implements the shared main-window base. The constructor installs the status line and a fixed
 * tool bar, and the builders add named menus, items and options. FinishBuilding must run after
 * them, since it translates texts, binds the recent menus and applies the kept icon size.
 * MayAbandon leads to SaveDocument, and SaveDocumentAs to WriteDocument, which ends with
 * UpdateCommands. Closing is refused while long work runs, and a close writes the small-icons
 * choice back to the settings.
 */
#include "controls/DocumentWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "controls/RecentFileMenus.h"
#include "controls/StatusLine.h"
#include "controls/TooltipSwitch.h"
#include "controls/WindowTexts.h"
#include "framework/F_Errors.h"
#include "framework/MxClass.h"
#include "framework/MxExceptions.h"
#include "framework/MxIniFile.h"
#include "framework/MxText.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"

namespace sorbelin {
namespace {

// The name a document gets when saved as `fileName`: `extension` (".mqr") is added unless
// the name ends with it in some case already ("DEMO.MQR" stays as the user typed it).
std::string WithExtension(const std::string& fileName, std::string_view extension) {
  // Only the tail is compared, case-insensitively through SameText; the size check keeps substr
  // from starting before the name. Example: "demo" with ".mqr" gives "demo.mqr".
  if (fileName.size() >= extension.size() &&
      SameText(std::string_view(fileName).substr(fileName.size() - extension.size()), extension))
    return fileName;
  return fileName + std::string(extension);
}

}  // namespace

TDocumentWindow::TDocumentWindow(const char* name, const char* toolBarHint, QWidget* parent)
    : QMainWindow(parent), statusLine_(new TStatusLine(this)) {
  setObjectName(QString::fromLatin1(name));
  setStatusBar(statusLine_);
  toolBar_ = addToolBar(QStringLiteral("tbMain"));
  toolBar_->setObjectName(QStringLiteral("tbMain"));
  toolBar_->setMovable(false);
  toolBar_->setToolTip(QString::fromUtf8(toolBarHint));
}

TDocumentWindow::~TDocumentWindow() = default;

// ---------------------------------------------------------------- building

QMenu* TDocumentWindow::AddMenu(QMenu* parent, const char* name, const char* text) {
  // A null parent puts the menu on the menu bar; either way the menu belongs to its parent.
  QMenu* created = parent ? parent->addMenu(QString::fromUtf8(text))
                          : menuBar()->addMenu(QString::fromUtf8(text));
  created->setObjectName(QString::fromLatin1(name));
  return created;
}

QAction* TDocumentWindow::NewMenuItem(QMenu& menu, const char* name, const char* text) {
  QAction* item = menu.addAction(QString::fromUtf8(text));
  item->setObjectName(QString::fromLatin1(name));
  return item;
}

void TDocumentWindow::AddToolBarStretch() {
  // The spacer is created without a parent and addWidget hands it to the tool bar; its Expanding
  // policy takes the free width.
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolBar_->addWidget(spacer);
}

void TDocumentWindow::AddDisplayOptions(QMenu& menu, const char* smallIcons) {
  QAction* hints = menu.addAction(QStringLiteral("|Afficher les bulles d'&aide"));
  hints->setObjectName(QStringLiteral("miShowHints"));
  TTooltipSwitch::Attach(*hints);
  // The lambda reads miSmallIcons_ only when triggered, after this assignment; checked means small
  // icons, so it passes the inverse as large.
  miSmallIcons_ = AddAction(&menu, "miSmallIcons", smallIcons,
                            [this] { SetLargeIcons(!miSmallIcons_->isChecked()); });
  miSmallIcons_->setCheckable(true);
}

TRecentFileMenu& TDocumentWindow::AddRecentMenu(QMenu& menu, TMRU& list,
                                                std::function<void(const std::string&)> open) {
  recentMenus_.push_back(std::make_unique<TRecentFileMenu>(menu, list, std::move(open)));
  return *recentMenus_.back();
}

void TDocumentWindow::FinishBuilding() {
  TranslateWidgetTexts(*this);
  statusLine_->FollowActivationOf(*this);
  for (const auto& recent : recentMenus_) recent->Bind();
  // Runs last so the icon size reaches every button added before; LargeIcons defaults to true when
  // the settings lack it.
  SetLargeIcons(Global().IniFile().ReadBool(kOptionsSection, "LargeIcons", true));
}

void TDocumentWindow::SetLargeIcons(bool large) {
  SetToolBarIcons(*toolBar_, large, miSmallIcons_);
}

void TDocumentWindow::UpdateCaption() {
  QString caption;
  if (TMxFile* document = Document()) {
    caption = DocumentTitle();
    if (document->Modified()) caption += QLatin1Char('*');
    caption += TitleSuffix();
  }
  // Without a document the caption stays empty and the title is the application name alone; a
  // modified document titled "Q1" with no suffix reads "Q1* - " followed by the name.
  if (!caption.isEmpty()) caption += QStringLiteral(" - ");
  setWindowTitle(caption + QApplication::applicationDisplayName());
}

// ---------------------------------------------------------------- the file commands

bool TDocumentWindow::MayAbandon() {
  TMxFile* document = Document();
  if (!document || !document->Modified()) return true;
  switch (AskQuestion(this, QMessageBox::Warning, SaveQuestionName(), SaveQuestionText(),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return SaveDocument();
    case QMessageBox::No:
      return true;
    default:
      return false;
  }
}

bool TDocumentWindow::SaveDocumentAs(const char* extension) {
  TMxFile* document = Document();
  if (!document) return false;
  std::string chosen = ChooseSaveFile();
  if (chosen.empty()) return false;
  // The old name is kept so a failed write can restore it; UpdateCommands then refreshes for the
  // restored name, while a success already did so in WriteDocument.
  std::string previous = document->FileName();
  std::string fileName = WithExtension(chosen, extension);
  document->SetFileName(fileName);
  if (!WriteDocument(fileName)) {
    document->SetFileName(previous);
    UpdateCommands();
    return false;
  }
  return true;
}

bool TDocumentWindow::WriteDocument(const std::string& fileName) {
  TBusyCursor busy;
  PrepareWriting();
  try {
    // Document() is not checked here, so callers must have one. Only std::exception is caught; the
    // recent list and UpdateCommands are reached only after a successful save.
    Document()->SaveToFile(fileName);
  } catch (const std::exception& error) {
    Messages().ShowError(ExceptionMessage(error));
    return false;
  }
  RecentDocuments().Add(fileName);
  UpdateCommands();
  return true;
}

// ---------------------------------------------------------------- long work and events

TWorkEnd TDocumentWindow::RunWork(const std::function<void()>& work) {
  return RunLongWork(statusLine_, work);
}

TDocumentWindow::TLoadOutcome TDocumentWindow::LoadInWork(const std::function<void()>& load) {
  TLoadOutcome outcome;
  try {
    // Failure and Silent are set only when RunWork throws; an interruption reported through
    // TWorkEnd leaves Failure empty.
    outcome.Interrupted = RunWork(load) == TWorkEnd::weInterrupted;
  } catch (const std::exception& error) {
    outcome.Failure = ExceptionMessage(error);
    outcome.Silent = SilentAbort(error);
  }
  return outcome;
}

bool TDocumentWindow::event(QEvent* event) {
  // the active window's menus follow the recent lists (its status line follows by itself)
  if (event->type() == QEvent::WindowActivate)
    for (const auto& recent : recentMenus_) recent->Bind();
  return QMainWindow::event(event);
}

void TDocumentWindow::closeEvent(QCloseEvent* event) {
  // long work runs on the window's objects; it ends first (the status line's Cancel)
  if (LongWorkRunning() || !MayAbandon()) {
    event->ignore();
    return;
  }
  CloseDocumentForGood();
  // miSmallIcons_ stays null when AddDisplayOptions never ran, and then nothing is written; the
  // stored value is the inverse of the checked state.
  if (miSmallIcons_)
    Global().IniFile().WriteBool(kOptionsSection, "LargeIcons", !miSmallIcons_->isChecked());
  QMainWindow::closeEvent(event);
}

}  // namespace sorbelin
