// TfmFormula: the modal window in which a user builds a formula item by item (a
// calculated field's formula, a field's filter, the criteria of an entity, a set or a
// step), picking operators, functions, constants, parameters and fields, never typing
// text. It works on a copy (TFormulaEditing, query/MxFormulaEditing.h) written back only
// on OK. The designer opens it through the dialogs its program hands it, the
// administration program through the entity and set functions below.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "query/MxFormulaEditing.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QToolButton;

namespace sorbelin {

class TEntityOutline;
class TMxParamControlList;

// The dialogs of other units the formula editor opens, handed to it by whoever opens it;
// one that is not set hides its command.
struct TFormulaDialogs {
  // The parameter editor on the editor's working copies: caption, the step's name, the
  // model the prompt's lists read, the prompt controls and the parameters; true on OK.
  std::function<bool(QWidget& parent, const std::string& caption, const std::string& stepName,
                     TMxDataModel* model, TMxParamControlList& controls, TMxParamList& params)>
      EditParams;
};

class TfmFormula : public QDialog {
  Q_OBJECT

 public:
  explicit TfmFormula(const TFormulaEditorSetup& setup, TFormulaDialogs dialogs = {},
                      QWidget* parent = nullptr);
  ~TfmFormula() override;

  TFormulaEditing& Editing() const { return *editing_; }
  // OK closes the window only when the last check did not fail; the formula is then
  // written back.
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FillOperators();
  void FillTypes();
  // The field tree, the parameter list and the constant entry for the selected type.
  void RefreshChoiceLists();
  // The rows of the working formula, the line and the check; `select` is the row to
  // select afterwards (at most the end marker row).
  void RefreshFormula(int select);
  void UpdateButtons();
  int SelectedRow() const;

  // --- inserting (each at the selected row) ---
  void InsertOperator(QListWidgetItem* row);
  void InsertField();
  void InsertParameter(QListWidgetItem* row);
  void InsertConstant();
  // sbInsert: for the last of the four choice controls that had the focus.
  void InsertFromFocus();
  void NoteChoice(QObject* watched);
  void AfterInsert(int select);
  // A character typed outside the constant entry that is the text of an operator row.
  bool InsertTypedOperator(const QString& text);

  void DeleteItem();
  void EmptyFormula();
  void EditParams();

  std::unique_ptr<TFormulaEditing> editing_;
  TFormulaDialogs dialogs_;
  std::vector<TPaletteEntry> palette_;
  QWidget* lastChoice_ = nullptr;

  QGroupBox* gbFormula_ = nullptr;
  QLabel* laResult_ = nullptr;
  QListWidget* lbFormula_ = nullptr;
  QLineEdit* edFormula_ = nullptr;
  QLabel* laFieldType_ = nullptr;
  QComboBox* cobFieldType_ = nullptr;
  QLineEdit* me_ = nullptr;
  QMetaObject::Connection focusWatch_;
  QListWidget* lbOperator_ = nullptr;
  QLabel* laFields_ = nullptr;
  TEntityOutline* olFields_ = nullptr;
  QWidget* pnParams_ = nullptr;
  QLabel* laParams_ = nullptr;
  QListWidget* plbParams_ = nullptr;
  QToolButton* sbInsert_ = nullptr;
  QToolButton* sbDelete_ = nullptr;
  QPushButton* btParams_ = nullptr;
  QPushButton* btEmpty_ = nullptr;
  QPushButton* btOk_ = nullptr;
  QSplitter* spLeft_ = nullptr;
};

// --- the ways in: each answers true when the user closed the window with OK ---

// A calculated field's formula; `query` is none for a set's calculated field.
bool EditFieldFormula(TMxQuery* query, int stepId, TMxDataModel* model, TMxQueryField& field,
                      QWidget* parent = nullptr, const TFormulaDialogs& dialogs = {});
// A data field's filter, in the query's step of that Id.
bool EditFieldFilter(TMxQuery& query, int stepId, TMxQueryField& field, QWidget* parent = nullptr,
                     const TFormulaDialogs& dialogs = {});
bool EditEntityCriteria(TMxFormulaList& criteria, TMxDataModel& model, QWidget* parent = nullptr);
bool EditSetCriteria(TMxFormulaList& criteria, TMxDataModel& model, QWidget* parent = nullptr);
bool EditStepCriteria(TMxQueryStep& step, QWidget* parent = nullptr,
                      const TFormulaDialogs& dialogs = {});

}  // namespace sorbelin
