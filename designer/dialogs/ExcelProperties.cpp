/*
 * Edits an Excel destination: the name of the data sheet, whether field names are written, and the
 * macro lines kept with the query. The constructor builds the controls and fills them from a
 * choice. Choice reads them back, and accept refuses any sheet name that SheetNameProblem objects
 * to. EditExcelDestProperties runs the window and copies Choice into the caller's value on OK.
 */
#include "designer/dialogs/ExcelProperties.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "destinations/MxDest.h"
#include "framework/F_Errors.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

TfmExcelDestProp::TfmExcelDestProp(const TExcelDestChoice& choice, QWidget* parent)
    : QDialog(parent) {
  setObjectName("fmExcelDestProp");
  setWindowTitle("|Propriétés destination Excel");

  edDataTab_ = new QLineEdit(this);
  edDataTab_->setObjectName("edDataTab");
  auto* laDataTab = new QLabel("|Page de données :", this);
  laDataTab->setObjectName("laDataTab");
  laDataTab->setBuddy(edDataTab_);
  chkFieldNames_ = new QCheckBox("|Noms des champs", this);
  chkFieldNames_->setObjectName("chkFieldNames");
  mmMacroLines_ = new QPlainTextEdit(this);
  mmMacroLines_->setObjectName("mmMacroLines");
  // Without wrapping, each visible line is one macro line as Choice reads it.
  mmMacroLines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmMacroLines_->setMinimumWidth(mmMacroLines_->fontMetrics().averageCharWidth() * 50);
  auto* laMacroLines = new QLabel("|Macros complémentaires :", this);
  laMacroLines->setObjectName("laMacroLines");
  laMacroLines->setBuddy(mmMacroLines_);
  // The workbook is written without a spreadsheet program: the lines are only kept.
  auto* laMacroNote = new QLabel(
      "|Les macros sont conservées avec la requête mais ne sont pas exécutées : le classeur "
      "est écrit sans tableur.",
      this);
  laMacroNote->setObjectName("laMacroNote");
  laMacroNote->setWordWrap(true);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  QPushButton* btHelp = footer.Box->addButton("|Aide", QDialogButtonBox::HelpRole);
  btHelp->setObjectName("btHelp");

  auto* grid = new QGridLayout;
  grid->addWidget(laDataTab, 0, 0);
  grid->addWidget(edDataTab_, 0, 1);
  grid->addWidget(chkFieldNames_, 1, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(laMacroLines);
  layout->addWidget(mmMacroLines_, 1);
  layout->addWidget(laMacroNote);
  layout->addWidget(footer.Box);

  edDataTab_->setText(ToQString(choice.DataTab));
  chkFieldNames_->setChecked(choice.FieldNames);
  QStringList lines;
  for (const std::string& line : choice.MacroLines) lines << ToQString(line);
  // Each stored macro line becomes one line of the box, and Choice splits the text on the same
  // newline.
  mmMacroLines_->setPlainText(lines.join('\n'));

  TranslateWidgetTexts(*this);
}

TExcelDestChoice TfmExcelDestProp::Choice() const {
  TExcelDestChoice choice;
  choice.DataTab = ToStdString(edDataTab_->text());
  choice.FieldNames = chkFieldNames_->isChecked();
  // Blank lines typed between macros are not kept.
  for (const QString& line : mmMacroLines_->toPlainText().split('\n'))
    if (!line.trimmed().isEmpty()) choice.MacroLines.push_back(ToStdString(line));
  return choice;
}

void TfmExcelDestProp::accept() {
  // SheetNameProblem returns the warning text, or an empty one when the name is acceptable. On a
  // problem the window stays open.
  std::string problem = SheetNameProblem(ToStdString(edDataTab_->text()));
  if (!problem.empty()) {
    Messages().ShowWarning(problem);
    edDataTab_->setFocus();
    return;
  }
  QDialog::accept();
}

bool EditExcelDestProperties(TExcelDestChoice& choice) {
  // A modal window without a parent; `choice` changes only on OK.
  TfmExcelDestProp window(choice);
  if (window.exec() != QDialog::Accepted) return false;
  choice = window.Choice();
  return true;
}

}  // namespace sorbelin
