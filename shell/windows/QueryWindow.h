// TfmQueryWindow: the query program's working window as the start opens it, a plain main
// window with the menus of the designer that work today (new window, a new query on a
// data model, open, close, quit, the recent queries and data models, run, about), a
// central area and a status line. The central area shows the open query as the entity
// tree of a step beside the rows of its last run (TStepRowsPane), or, without a query,
// why the last document could not be opened.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "controls/LongWork.h"
#include "shell/StartUp.h"

class QLabel;
class QMenu;
class QStackedWidget;

namespace sorbelin {

class TMxDataModel;
class TMxQuery;
class TRecentFileMenu;
class TStatusLine;
class TStepRowsPane;

// Recent-file lists of the settings object (Global().History).
inline constexpr int kRecentQueries = 10;
inline constexpr int kRecentDataModels = 11;

class TfmQueryWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfmQueryWindow(QWidget* parent = nullptr);
  ~TfmQueryWindow() override;

  // The dialogs other units give the window, registered at start; a command whose entry
  // point is not set does nothing.
  struct TEntryPoints {
    // The open-query and open-data-model dialogs: the chosen file, empty when cancelled.
    std::function<std::string(QWidget& parent)> ChooseQueryFile;
    std::function<std::string(QWidget& parent)> ChooseDataModelFile;
    std::function<void(QWidget& parent)> ShowAbout;
  };
  static TEntryPoints& EntryPoints();

  // Opens a query file: its data model is loaded by the query (with the login and the
  // relocation of a missing model through the services). False when it could not be
  // opened: the error is shown in an error box and in the window, which stays empty.
  bool OpenQuery(const std::string& fileName);
  // Loads a data model and starts a new query on it (its first set the user may use,
  // one step). False as above; the model joins the recent data models in every case.
  bool OpenDataModel(const std::string& fileName);
  // The document the command line names (nothing for none).
  bool OpenDocument(const TFirstDocument& document);
  // Closes the query; the window stays, empty.
  void CloseDocument();
  // Runs the open query: its prompt, then every step with its file and table
  // destinations; the status line shows the steps and rows, the gauge and a Cancel
  // button that stops the run and leaves every previous file as it was. Errors are
  // raised (window commands hand them to the error handler).
  TWorkEnd RunQuery();

  TMxQuery* Query() const { return query_.get(); }
  // The model of the open query.
  TMxDataModel* DataModel() const;
  // Why the last document could not be opened; empty after a success.
  const QString& LastError() const { return lastError_; }

  TStatusLine* StatusLine() const { return statusLine_; }
  TStepRowsPane& RowsPane() const { return *pnStepRows_; }

 signals:
  // A query was opened or closed.
  void DocumentChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildMenus();
  void ShowDocument(std::unique_ptr<TMxQuery> query, std::unique_ptr<TMxDataModel> model);
  void ShowFailure(const QString& text);
  void UpdateCaption();
  void UpdateCommands();

  TStatusLine* statusLine_;
  QStackedWidget* pcDocument_;  // the rows pane, or the placeholder
  QLabel* laDocument_;          // what failed, or that nothing is open
  TStepRowsPane* pnStepRows_;
  QMenu* miFavorites_ = nullptr;
  QMenu* miNewQuery_ = nullptr;
  QMenu* miQuery_ = nullptr;
  QAction* miClose_ = nullptr;
  QAction* miRun_ = nullptr;
  std::unique_ptr<TRecentFileMenu> recentQueries_;
  std::unique_ptr<TRecentFileMenu> recentModels_;
  // Destroyed after the query: the model a new query was started on.
  std::unique_ptr<TMxDataModel> model_;
  std::unique_ptr<TMxQuery> query_;
  QString lastError_;
};

// Makes a working window (AddWorkingWindow) and shows it.
TfmQueryWindow* NewQueryWindow();

}  // namespace sorbelin
