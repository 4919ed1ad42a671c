/*
 * Ties an editable combo box to a TRememberedEntries. SetStorage loads it from the global settings
 * file, RememberCurrentText adds the edit's text and saves, and FillList mirrors it in the
 * drop-down.
 */
#include "controls/THistoryComboBox.h"

#include <QSignalBlocker>

#include "controls/WindowTexts.h"
#include "framework/F_Errors.h"
#include "framework/U_Global.h"

namespace sorbelin {

THistoryComboBox::THistoryComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // The order is the list's own (most recent first): Enter must not insert on its own.
  setInsertPolicy(QComboBox::NoInsert);
}

THistoryComboBox::~THistoryComboBox() = default;

void THistoryComboBox::SetStorage(const std::string& section, const std::string& key,
                                  int maxCount) {
  entries_ = std::make_unique<TRememberedEntries>(section, key, maxCount);
  entries_->Load(Global().IniFile());
  FillList();
}

void THistoryComboBox::RememberCurrentText() {
  if (!entries_) return;
  entries_->Add(ToStdString(currentText()));
  FillList();
  RunHandled(nullptr, [this] { entries_->Save(Global().IniFile()); });
}

void THistoryComboBox::FillList() {
  QString text = currentText();
  // Signals stay blocked while the list is refilled, and the saved text is put back because
  // clear() empties the edit too.
  QSignalBlocker quiet(this);
  clear();
  for (const std::string& entry : entries_->Entries()) addItem(ToQString(entry));
  setEditText(text);
}

}  // namespace sorbelin
