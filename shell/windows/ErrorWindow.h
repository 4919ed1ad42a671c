// TfmErrorHandler2: the error window of an unexpected error (one outside the system's
// own EMxException family). It tells the user the application met an unexpected error;
// the details (the error's message, with the classes of the control and of the error)
// show on demand; Ignore goes on, Abort ends the program. HandleException opens it
// through the Qt message interface.
#pragma once

#include <QDialog>

#include "framework/F_Errors.h"

class QLabel;
class QPushButton;

namespace sorbelin {

class TfmErrorHandler2 : public QDialog {
  Q_OBJECT

 public:
  explicit TfmErrorHandler2(QWidget* parent = nullptr);

  void SetDetail(const QString& detail);
  // Ignore until the user chose Abort.
  TErrorChoice Choice() const { return choice_; }

  QLabel* im;
  QLabel* laUserInfo;
  QLabel* laDetailInfo;
  QPushButton* bbIgnore;
  QPushButton* bbAbort;
  QPushButton* bbDetail;  // shows laDetailInfo below the text (it takes the height left)

 private:
  void ShowDetail();

  TErrorChoice choice_ = TErrorChoice::ecIgnore;
};

// The window shown modally for an error: the detail in laDetailInfo, the caption, the
// error beep; answers the user's choice.
TErrorChoice ShowErrorWindow(const QString& caption, const QString& detail,
                             QWidget* parent = nullptr);

}  // namespace sorbelin
