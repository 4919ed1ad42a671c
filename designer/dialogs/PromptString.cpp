#include "designer/dialogs/PromptString.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "framework/F_Errors.h"
#include "framework/MxEntryMasks.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxTypes.h"

namespace sorbelin {

TfmPromptString::TfmPromptString(const std::string& caption, const std::string& prompt,
                                 char typeLetter, int maxLength, const std::string& value,
                                 QWidget* parent)
    : QDialog(parent), typeLetter_(typeLetter) {
  setObjectName("fmPromptString");
  setWindowTitle(ToQString(caption));
  // No title-bar close button: the answer is OK or Cancel.
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);

  auto* group = new QGroupBox(this);
  group->setObjectName("gbPrompt");
  auto* laPrompt = new QLabel(ToQString(prompt), group);
  laPrompt->setObjectName("laPrompt");
  laPrompt->setWordWrap(true);
  edValue_ = new QLineEdit(group);
  edValue_->setObjectName("edValue");
  if (maxLength > 0) edValue_->setMaxLength(maxLength);
  edValue_->setText(ToQString(value));
  edValue_->setMinimumWidth(edValue_->fontMetrics().averageCharWidth() * 40);
  laPrompt->setBuddy(edValue_);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(laPrompt);
  groupLayout->addWidget(edValue_);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  QDialogButtonBox* buttons = footer.Box;
  btOk_ = footer.Ok;
  // a value of spaces only is no value either (names of entities, criteria, columns)
  auto updateOk = [this] { btOk_->setEnabled(!edValue_->text().trimmed().isEmpty()); };
  connect(edValue_, &QLineEdit::textChanged, this, updateOk);
  updateOk();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  edValue_->selectAll();
  edValue_->setFocus();
}

std::string TfmPromptString::Value() const { return ToStdString(edValue_->text()); }

void TfmPromptString::accept() {
  // Enter in the edit reaches here even while OK is disabled.
  if (!btOk_->isEnabled()) return;
  try {
    ValidateValue(typeLetter_, Value(), "La valeur %s doit être %s");
  } catch (const EMxException& invalid) {
    HandleException(nullptr, invalid);
    edValue_->setFocus();
    return;
  }
  QDialog::accept();
}

void TfmPromptString::closeEvent(QCloseEvent* event) {
  // OK and Cancel close through done(), which sends no close event.
  event->ignore();
}

bool PromptString(const std::string& caption, const std::string& prompt, std::string& value,
                  QWidget* parent) {
  return PromptString(caption, prompt, 'A', nullptr, 255, value, parent);
}

bool PromptString(const std::string& caption, const std::string& prompt, char typeLetter,
                  TStrings* list, int maxLength, std::string& value, QWidget* parent) {
  TfmPromptString dialog(caption, prompt, typeLetter, maxLength, value, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.Value();
  // a date is kept in the form every typed date is stored in
  if (IsDateLetter(typeLetter)) value = NormaliseTypedDate(value, DateEntryPattern());
  if (list) list->Add(value);
  return true;
}

}  // namespace sorbelin
