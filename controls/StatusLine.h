// The status line of a working window: the middle section with status texts and hints,
// the progress gauge of long work and its Cancel button. The message interface shows its
// status texts and progress in the status line of the working window activated last.
#pragma once

#include <QPointer>
#include <QStatusBar>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sorbelin {

class TStatusLine : public QStatusBar {
  Q_OBJECT

 public:
  explicit TStatusLine(QWidget* parent = nullptr);

  // The middle section (hints of the window's commands show there a moment too); the
  // text is painted at once, long work or not.
  void ShowText(const QString& text);
  QString Text() const;

  // The gauge: shown with `max` steps at position 0 (moving to and fro when `max` is 0,
  // for work whose length nobody knows), advanced by one step, hidden.
  void StartProgress(int max);
  void StepProgress();
  void EndProgress();

  // The Cancel button beside the gauge while work may be stopped; a click calls
  // `onCancel` once and disables the button.
  void ShowCancel(std::function<void()> onCancel);
  void HideCancel();

  QLabel* TextSection() const { return text_; }
  QProgressBar* Gauge() const { return gauge_; }
  QPushButton* CancelButton() const { return cancel_; }

  // The status line of the working window activated last, or nullptr.
  static TStatusLine* Active();
  void MakeActive();
  // Makes this status line the active one whenever `window` is activated, and now.
  void FollowActivationOf(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Repaint(QWidget* widget);

  QLabel* text_;
  QProgressBar* gauge_;
  QPushButton* cancel_;
  std::function<void()> onCancel_;
  static QPointer<TStatusLine> active_;
};

}  // namespace sorbelin
