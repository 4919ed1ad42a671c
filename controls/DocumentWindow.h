// TDocumentWindow: what the main windows of both programs share. One window edits one
// document (a query, a data model: a TMxFile) or none. The base holds the status line,
// the main tool bar and the helpers that fill it and the menus, the hints and small-icons
// switches, the recent-file menus bound to the window activated last, the caption, the
// save question, the save-as flow, the writing of the document, and long work (loading,
// reading table structures, running steps) on a thread of its own with the status line's
// Cancel. The designer window (designer/QueryDesigner.h) and the data model window
// (admin/DataModelWindow.h) derive from it and say what their document is.
#pragma once

#include <QMainWindow>
#include <QStyle>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/LongWork.h"
#include "controls/ToolBars.h"
#include "controls/WindowCommands.h"

class QAction;
class QMenu;
class QToolBar;

namespace sorbelin {

class TMRU;
class TMxFile;
class TRecentFileMenu;
class TStatusLine;

class TDocumentWindow : public QMainWindow {
  Q_OBJECT

 public:
  ~TDocumentWindow() override;

  TStatusLine* StatusLine() const { return statusLine_; }
  // The enabling rules and the caption (UpdateCaption), after any change.
  virtual void UpdateCommands() = 0;

 protected:
  // `name`: the window's object name; `toolBarHint`: the tool bar's hint.
  TDocumentWindow(const char* name, const char* toolBarHint, QWidget* parent);

  // --- the document, as the derived window has it ---
  // None while the window is empty.
  virtual TMxFile* Document() const = 0;
  // The caption is DocumentTitle(), "*" when the document is modified, TitleSuffix(),
  // then " - " and the program's title (the title alone without a document).
  virtual QString DocumentTitle() const = 0;
  virtual QString TitleSuffix() const { return {}; }
  void UpdateCaption();

  // --- building the window ---
  // A menu of the menu bar, or of `parent`.
  QMenu* AddMenu(QMenu* parent, const char* name, const char* text);
  // An item of `menu` running `command`, whose errors reach the error handler as the
  // item's.
  template <typename Command>
  QAction* AddAction(QMenu* menu, const char* name, const char* text, Command command) {
    QAction* item = NewMenuItem(*menu, name, text);
    connect(item, &QAction::triggered, this, HandledCommand(item, std::move(command)));
    return item;
  }
  // A button of the main tool bar (controls/ToolBars.h).
  template <typename Command>
  QAction* AddButton(const char* name, QStyle::StandardPixmap glyph, const char* hint,
                     Command command) {
    return AddToolButton(*toolBar_, name, glyph, hint, std::move(command));
  }
  // The buttons added after it stay at the tool bar's right edge.
  void AddToolBarStretch();
  // The options shared by the main windows: the hints switch (miShowHints) and the
  // small-icons item (miSmallIcons, captioned `smallIcons`), whose choice the settings
  // keep ("Options", "LargeIcons") for the next window.
  void AddDisplayOptions(QMenu& menu, const char* smallIcons);
  // A recent-file list shown in `menu`: bound now and whenever the window is activated.
  TRecentFileMenu& AddRecentMenu(QMenu& menu, TMRU& list,
                                 std::function<void(const std::string&)> open);
  // Ends the building: the icon size the settings keep, the enabling rules.
  void FinishBuilding();

  // --- the file commands ---
  // The save question before the document is abandoned: none or unmodified goes on;
  // else Yes saves (and goes on when saved), No goes on, Cancel stops. True to go on.
  bool MayAbandon();
  // The box (its object name) and the text of the save question.
  virtual const char* SaveQuestionName() const = 0;
  virtual std::string SaveQuestionText() const = 0;
  virtual bool SaveDocument() = 0;
  // The file chosen to save the document as, empty when cancelled.
  virtual std::string ChooseSaveFile() = 0;
  // Save as: the chosen file with `extension` becomes the document's file name and is
  // written; the previous name comes back when writing fails. False when not saved.
  bool SaveDocumentAs(const char* extension);
  // Writes the document to `fileName` (PrepareWriting first), under the busy cursor; the
  // file joins the recent documents. An error is shown and answers false.
  bool WriteDocument(const std::string& fileName);
  virtual void PrepareWriting() {}
  virtual TMRU& RecentDocuments() = 0;

  // --- long work ---
  // Runs `work` on a thread of its own with the gauge and Cancel of the status line.
  TWorkEnd RunWork(const std::function<void()>& work);
  // What became of a document loaded as long work.
  struct TLoadOutcome {
    bool Interrupted = false;  // Cancel stopped it
    std::string Failure;       // the error's message
    bool Silent = false;       // an abort the user asked for, said to nobody
    bool Loaded() const { return !Interrupted && !Silent && Failure.empty(); }
  };
  TLoadOutcome LoadInWork(const std::function<void()>& load);

  // --- closing ---
  // The window closes unless long work runs or the save question says stop; the
  // document then goes (CloseDocumentForGood) and the icon size is kept.
  void closeEvent(QCloseEvent* event) override;
  virtual void CloseDocumentForGood() = 0;
  bool event(QEvent* event) override;

  QToolBar& ToolBar() const { return *toolBar_; }
  // The window is being destroyed: the enabling rules no longer run.
  bool Destroying() const { return destroying_; }
  void SetDestroying() { destroying_ = true; }

 private:
  QAction* NewMenuItem(QMenu& menu, const char* name, const char* text);
  void SetLargeIcons(bool large);

  TStatusLine* statusLine_;
  QToolBar* toolBar_;
  QAction* miSmallIcons_ = nullptr;
  std::vector<std::unique_ptr<TRecentFileMenu>> recentMenus_;
  bool destroying_ = false;
};

}  // namespace sorbelin
