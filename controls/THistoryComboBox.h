// An editable combo box whose list is the texts typed into it in earlier sessions, most
// recent first, kept in the user settings file under a section and key its owner chooses.
#pragma once

#include <QComboBox>
#include <memory>
#include <string>

#include "controls/RememberedEntries.h"

namespace sorbelin {

class THistoryComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit THistoryComboBox(QWidget* parent = nullptr);
  ~THistoryComboBox() override;

  // Where the entries live (Global()'s user settings file); fills the list from there.
  // The edit keeps its text.
  void SetStorage(const std::string& section, const std::string& key, int maxCount = 10);
  // Puts the edit's text at the top of the list and saves the list; the owner calls it
  // when the text is used (a dialog confirmed). Nothing happens without storage.
  void RememberCurrentText();

 private:
  void FillList();
  std::unique_ptr<TRememberedEntries> entries_;
};

}  // namespace sorbelin
