// The configuration window of the administration program: the installation's destination
// catalogue and the SQL dialect descriptions of the engine's drivers, edited on copies
// with a live preview of the SQL a query step gets from the description being edited. OK
// makes the copies the program's lists and writes both reference files into the
// installation directory; Cancel writes nothing and leaves the program's lists as they were.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "destinations/MxDest.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace sorbelin {

class TDbEngDatasource;
class TDbEngDatasourceList;
class TIniComboBox;
class TMxDataModel;
class TMxQuery;
class TStringList;

// --- the rules behind the controls, without a window ---

// The type cell's text as an output: the first of the five type keys whose translation,
// or the key itself, is exactly the text; doReport when none is.
TDestinationOutput OutputFromTypeText(const std::string& text);
// The text the grid shows for an output: the translation of its type key.
std::string TypeTextOf(TDestinationOutput output);
// The row count after the up button (100 more) and after the down button (100 less,
// unless that would be negative: the count then stays).
int32_t RowCountUp(int32_t count);
int32_t RowCountDown(int32_t count);

class TfmConfig : public QDialog {
  Q_OBJECT

 public:
  // Copies the program's lists, loads the preview model and query beside the program
  // (a warning says why when they cannot be loaded; the window then has no preview),
  // shows the destinations. Raises EListError when the program has no description.
  explicit TfmConfig(QWidget* parent = nullptr);
  ~TfmConfig() override;

  // Writes the grid back, makes the copies the program's lists and saves both reference
  // files; a failure is reported and the window stays open.
  void accept() override;

  // The window's working state, for its callers and tests.
  TDestinationList& Catalogue() const { return *catalogue_; }
  TDbEngDatasourceList& Descriptions() const { return *descriptions_; }
  TDbEngDatasource* Selected() const { return selected_; }
  const TStringList& MissingDrivers() const { return *missingDrivers_; }
  bool HasPreview() const { return previewQuery_ != nullptr; }

  // The commands of the buttons.
  void AddDestination();
  void RemoveDestination();
  void RefreshDrivers();
  void RemoveDriver();
  void OpenDriverConfiguration();

 private:
  QWidget* BuildResultsPage();
  QWidget* BuildDriversPage();
  QWidget* BuildSyntaxPage();
  QWidget* BuildServerPage();
  QWidget* BuildFormatsPage();
  QCheckBox* AddCapabilityBox(QWidget* page, const char* name, const char* caption,
                              TSQLCapabilities capability);
  TIniComboBox* AddTextField(QWidget* page, const char* name, const char* section,
                             std::string TDbEngDatasource::*field);
  void LoadPreview();

  void FillGrid();
  void WriteGridBack();
  void FillDriverList();
  void SelectDriver(int row);
  void LoadSelectedValues();
  void CapabilityChanged(TSQLCapabilities capability, bool checked);
  void StoreRowCount();
  void StepRowCount(bool up);
  void RefreshPreview();

 protected:
  // The count field takes only typed digits.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<TDestinationList> catalogue_;
  std::unique_ptr<TDbEngDatasourceList> descriptions_;
  std::unique_ptr<TDbEngDatasourceList> previewDescriptions_;
  std::unique_ptr<TStringList> missingDrivers_;
  std::unique_ptr<TMxDataModel> previewModel_;
  std::unique_ptr<TMxQuery> previewQuery_;
  TDbEngDatasource* selected_ = nullptr;
  // While the selected description's values are shown, the change handlers do nothing.
  bool loading_ = false;
  std::vector<std::pair<QCheckBox*, TSQLCapabilities>> capabilityBoxes_;
  std::vector<std::pair<TIniComboBox*, std::string TDbEngDatasource::*>> textFields_;

  QTabWidget* pcMain_ = nullptr;
  QTableWidget* grdDestinations_ = nullptr;
  QListWidget* lbDrivers_ = nullptr;
  QTabWidget* pcSyntax_ = nullptr;
  QCheckBox* cbLimitRows_ = nullptr;
  QCheckBox* cbCreateViews_ = nullptr;
  QCheckBox* cbAgregateViews_ = nullptr;
  TIniComboBox* cbLimitRowsSyntax_ = nullptr;
  QLabel* laRowCount_ = nullptr;
  QLineEdit* edRowCount_ = nullptr;
  QToolButton* btRowCountUp_ = nullptr;
  QToolButton* btRowCountDown_ = nullptr;
  QPlainTextEdit* memSQL_ = nullptr;
};

// Shows the configuration window modally; true when it was closed with OK.
bool ShowConfiguration(QWidget* parent = nullptr);

}  // namespace sorbelin
