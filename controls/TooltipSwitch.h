// The hints of the whole program ("Afficher les bulles d'aide"): while they are off, no
// tooltip shows in any window. One switch per process, which every window's menu item
// follows.
#pragma once

#include <QObject>

class QAction;

namespace sorbelin {

class TTooltipSwitch : public QObject {
  Q_OBJECT

 public:
  static TTooltipSwitch& Instance();
  bool Shown() const { return shown_; }
  void SetShown(bool value) { shown_ = value; }
  // Makes `action` a checkable menu item that switches the hints and shows their state
  // each time its menu opens.
  static void Attach(QAction& action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TTooltipSwitch(QObject* parent);
  bool shown_ = true;
};

}  // namespace sorbelin
