// The properties window of the Excel destination: the sheet that receives the rows, the
// row of field names, and the macro lines a query keeps (no spreadsheet program runs
// them: the workbook is written directly, and the window says so).
#pragma once

#include <QDialog>

#include "plugins/office/ExcelWindow.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace sorbelin {

class TfmExcelDestProp : public QDialog {
  Q_OBJECT

 public:
  explicit TfmExcelDestProp(const TExcelDestChoice& choice, QWidget* parent = nullptr);

  // The choices as the controls show them; empty macro lines are left out.
  TExcelDestChoice Choice() const;
  // A sheet name a workbook cannot hold is refused with a warning and the focus goes to
  // its box.
  void accept() override;

 private:
  QLineEdit* edDataTab_ = nullptr;
  QCheckBox* chkFieldNames_ = nullptr;
  QPlainTextEdit* mmMacroLines_ = nullptr;
};

// The window the programs register for QD32MSOF's "Excel" destination: true on OK with
// `choice` changed.
bool EditExcelDestProperties(TExcelDestChoice& choice);

}  // namespace sorbelin
