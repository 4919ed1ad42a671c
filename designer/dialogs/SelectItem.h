// The item selection dialog: the names of a list's items, sorted, to choose one or
// several of (a double click chooses one and confirms).
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

namespace sorbelin {

class TMxItem;
class TMxList;

class TfmSelectItem : public QDialog {
  Q_OBJECT

 public:
  TfmSelectItem(const std::string& caption, const TMxList& items, bool multiple,
                QWidget* parent = nullptr);
  // The chosen items in the list's sorted order.
  std::vector<TMxItem*> Chosen() const;

 private:
  QListWidget* lbItems_;
};

// Single selection: the chosen item, nullptr when cancelled or nothing is chosen.
TMxItem* SelectItem(const std::string& caption, const TMxList& items, QWidget* parent = nullptr);
// Multiple selection: the chosen items, none when cancelled.
std::vector<TMxItem*> SelectItems(const std::string& caption, const TMxList& items,
                                  QWidget* parent = nullptr);

}  // namespace sorbelin
