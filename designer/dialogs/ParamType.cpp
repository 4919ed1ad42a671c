/*
 * Builds the dialog that asks for a parameter's name and type. The type combo lists the six
 * TParamType names in enum order, so an item's index is the enum value and Type() only casts it
 * back. OK is enabled only while the name has non-space text and a type is selected, and accept()
 * checks the same rule again. EditParamType runs the dialog modally and writes both answers back
 * only on OK.
 */
#include "designer/dialogs/ParamType.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"

namespace sorbelin {

namespace {
// The combo is filled from indices 0 to 5, so each item's position equals its TParamType value.
constexpr int kParamTypeCount = 6;
}

TfmParamType::TfmParamType(const std::string& name, TParamType type, QWidget* parent)
    : QDialog(parent) {
  setObjectName("fmParamType");
  setWindowTitle("|Paramètre");
  setProperty("helpContext", 78);

  edName_ = new QLineEdit(ToQString(name), this);
  edName_->setObjectName("edName");
  edName_->setMinimumWidth(edName_->fontMetrics().averageCharWidth() * 30);
  cbType_ = new QComboBox(this);
  cbType_->setObjectName("cbType");
  for (int index = 0; index < kParamTypeCount; ++index)
    cbType_->addItem(QString("|") + ToQString(ParamTypeName(static_cast<TParamType>(index))));
  // A value outside 0..5, such as 7, becomes index -1: no type is selected and OK stays disabled
  // until the author picks one.
  auto position = static_cast<int>(type);
  cbType_->setCurrentIndex(position >= 0 && position < kParamTypeCount ? position : -1);

  auto* laName = new QLabel("|&Nom :", this);
  laName->setObjectName("laName");
  laName->setBuddy(edName_);
  auto* laType = new QLabel("|&Type :", this);
  laType->setObjectName("laType");
  laType->setBuddy(cbType_);
  auto* fields = new QFormLayout;
  fields->addRow(laName, edName_);
  fields->addRow(laType, cbType_);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  btOk_ = footer.Ok;
  // This runs after every edit of either field; the direct call below gives OK its right state
  // before the first change.
  auto updateOk = [this] { btOk_->setEnabled(CanAccept()); };
  connect(edName_, &QLineEdit::textChanged, this, updateOk);
  connect(cbType_, &QComboBox::currentIndexChanged, this, updateOk);
  updateOk();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(footer.Box);
  TranslateWidgetTexts(*this);
  // Selecting the suggested name lets the first keystroke replace it.
  edName_->selectAll();
  edName_->setFocus();
}

// The text is returned as typed, surrounding spaces included; trimming is used only for the check
// in CanAccept.
std::string TfmParamType::Name() const { return ToStdString(edName_->text()); }

TParamType TfmParamType::Type() const { return static_cast<TParamType>(cbType_->currentIndex()); }

bool TfmParamType::CanAccept() const {
  // a name of spaces only is no name either
  return !edName_->text().trimmed().isEmpty() && cbType_->currentIndex() >= 0;
}

void TfmParamType::accept() {
  // Enter in the name reaches here even while OK is disabled.
  if (!CanAccept()) return;
  QDialog::accept();
}

bool EditParamType(std::string& name, TParamType& type, QWidget* parent) {
  TfmParamType dialog(name, type, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Name and type are read only after OK, which guarantees a combo index of 0 or more, so Type()
  // never returns a cast of -1 here.
  name = dialog.Name();
  type = dialog.Type();
  return true;
}

}  // namespace sorbelin
