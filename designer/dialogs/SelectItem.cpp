/*
 * Shows the names of a list's items in a list widget for choosing one or several. Each row carries
 * a pointer to its item, so sorting the rows by name keeps the link to the item. Chosen reads the
 * selected rows back in displayed order. SelectItem and SelectItems run the dialog in single or
 * extended selection mode and answer nothing when it is cancelled.
 */
#include "designer/dialogs/SelectItem.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "framework/MxClass.h"

namespace sorbelin {

TfmSelectItem::TfmSelectItem(const std::string& caption, const TMxList& items, bool multiple,
                             QWidget* parent)
    : QDialog(parent), lbItems_(new QListWidget(this)) {
  setObjectName(QStringLiteral("fmSelectItem"));
  setWindowTitle(ToQString(caption));
  lbItems_->setObjectName(QStringLiteral("lbItems"));
  lbItems_->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                      : QAbstractItemView::SingleSelection);
  for (int i = 0; i < items.Count(); ++i) {
    auto* entry = new QListWidgetItem(ToQString(items.Items(i)->GetName()));
    // The pointer is stored as a void* in the user role. It is not owned, so the items must
    // outlive the dialog.
    entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(items.Items(i))));
    lbItems_->addItem(entry);
  }
  // Rows are sorted by their text in ascending order. Items with the same name stay separate rows,
  // each with its own pointer.
  lbItems_->sortItems();
  // The double click first clears the other selections, so even in extended mode it answers only
  // the clicked item.
  connect(lbItems_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    lbItems_->clearSelection();
    item->setSelected(true);
    accept();
  });
  TOkCancelButtons footer = AddOkCancelButtons(*this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbItems_, 1);
  layout->addWidget(footer.Box);
  resize(fontMetrics().averageCharWidth() * 40, fontMetrics().height() * 20);
  TranslateWidgetTexts(*this);
}

std::vector<TMxItem*> TfmSelectItem::Chosen() const {
  std::vector<TMxItem*> chosen;
  for (int row = 0; row < lbItems_->count(); ++row)
    if (lbItems_->item(row)->isSelected())
      chosen.push_back(
          static_cast<TMxItem*>(lbItems_->item(row)->data(Qt::UserRole).value<void*>()));
  return chosen;
}

TMxItem* SelectItem(const std::string& caption, const TMxList& items, QWidget* parent) {
  TfmSelectItem dialog(caption, items, false, parent);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  std::vector<TMxItem*> chosen = dialog.Chosen();
  // When the dialog is accepted with no row selected, the answer is nullptr.
  return chosen.empty() ? nullptr : chosen.front();
}

std::vector<TMxItem*> SelectItems(const std::string& caption, const TMxList& items,
                                  QWidget* parent) {
  TfmSelectItem dialog(caption, items, true, parent);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.Chosen();
}

}  // namespace sorbelin
