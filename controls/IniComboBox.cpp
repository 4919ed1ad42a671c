#include "controls/IniComboBox.h"

#include "controls/WindowTexts.h"
#include "framework/MxIniFile.h"
#include "framework/MxTypes.h"

namespace sorbelin {

TIniComboBox::TIniComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // a typed text is the value; it never becomes a proposal of its own
  setInsertPolicy(QComboBox::NoInsert);
}

void TIniComboBox::Loaded(const std::string& fileName) {
  if (!iniAutoFind_) return;
  iniFileName_ = ToQString(fileName);
  ReadProposals();
}

void TIniComboBox::ReadProposals() {
  if (iniFileName_.isEmpty() || iniSection_.isEmpty()) return;
  TIniFile file(ToStdString(iniFileName_));
  TStringList lines;
  file.ReadSectionValues(ToStdString(iniSection_), lines);
  QStringList proposals;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    size_t equal = line.find('=');
    proposals << ToQString(equal == std::string::npos ? line : line.substr(equal + 1));
  }
  // clearing the list would empty the edit too
  const QString text = currentText();
  clear();
  addItems(proposals);
  setEditText(text);
}

void LoadIniComboBoxes(QWidget& window, const std::string& fileName) {
  for (TIniComboBox* box : window.findChildren<TIniComboBox*>()) box->Loaded(fileName);
}

}  // namespace sorbelin
