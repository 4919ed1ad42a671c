// The properties window of the text file destination: the layout (delimited or fixed
// width), the delimiter, the separator, the line of field names and the character set,
// with a preview of the first lines drawn by the destination's own writing code.
#pragma once

#include <QDialog>

#include "plugins/textfile/TextFileWindow.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

namespace sorbelin {

class TfmAsciiProperties : public QDialog {
  Q_OBJECT

 public:
  // `preview` writes the lines the preview shows; `sampleRows` says they are made up.
  TfmAsciiProperties(const TTextFileChoice& choice, TTextFilePreview preview, bool sampleRows,
                     QWidget* parent = nullptr);

  // The choices as the controls show them.
  TTextFileChoice Choice() const;
  // With the delimited layout, an empty separator or delimiter box, or a character that
  // code page 1252 cannot store, is refused with a warning and the focus goes to the box.
  void accept() override;

 private:
  void ListChanged(QComboBox& list, QLineEdit& edit);
  void ShowPage();
  void DrawPreview();
  bool CheckBox(QLineEdit& edit, const char* emptyMessage);

  TTextFilePreview preview_;
  QRadioButton* rbDelimited_ = nullptr;
  QRadioButton* rbFixedSize_ = nullptr;
  QStackedWidget* nbProperties_ = nullptr;
  QComboBox* cbSeparator_ = nullptr;
  QLineEdit* edSeparator_ = nullptr;
  QComboBox* cbDelimitor_ = nullptr;
  QLineEdit* edDelimitor_ = nullptr;
  QCheckBox* chkFieldsTitle_ = nullptr;
  QComboBox* cbEncoding_ = nullptr;
  QTableWidget* grdPreview_ = nullptr;
  bool building_ = true;  // no preview until every control shows its value
};

// The window the programs register for QD32LIST's "Ascii" destination: true on OK with
// the request's choice changed.
bool EditTextFileProperties(TTextFileWindowRequest& request);

}  // namespace sorbelin
