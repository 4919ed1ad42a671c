// The tips-of-the-day window: one tip of the installation's tips file at a time, the next
// one on demand, and the choice of showing the window when the program starts (the flag
// ShowTips of the user settings).
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace sorbelin {

class TfmTips : public QDialog {
  Q_OBJECT

 public:
  // Shows tips[first] (the first tip when out of range); `tips` must not be empty.
  TfmTips(std::vector<std::string> tips, int first, QWidget* parent = nullptr);

  int CurrentTip() const { return current_; }
  void ShowNextTip();

  // Closing keeps the choice of the check box in ShowTips and, in NextTip, the tip
  // after the one shown, so that the next showing goes on from there.
  void done(int result) override;

 private:
  void ShowTip();
  std::vector<std::string> tips_;
  int current_ = 0;
  QLabel* laTip_ = nullptr;
  QCheckBox* cbDontShow_ = nullptr;
  QPushButton* btNextTip_ = nullptr;
};

// Shows the window modally on the tips of the installation. At the program's start
// (`atStart`) nothing is shown unless ShowTips is set. False when nothing was shown
// (no tips file, or no tip in it).
bool ShowTipsOfTheDay(QWidget* parent, bool atStart);

}  // namespace sorbelin
