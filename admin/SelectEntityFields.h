// The field selection of one entity: which fields of its table the entity shows, and in
// what order. A field already in another entity of the table is not offered. The
// entities window opens it; the entity changes only on OK.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace sorbelin {

class TMxEntity;
class TMxTable;

class TfmSelectEntityFields : public QDialog {
  Q_OBJECT

 public:
  TfmSelectEntityFields(TMxTable& table, TMxEntity& entity, QWidget* parent = nullptr);

  // The entity's fields become those of the right list, in its order.
  void accept() override;

  // The four moves, as their buttons run them.
  void MoveSelectedIn() { MoveSelected(*lbAvailable_, *lbEntity_); }
  void MoveAllIn() { MoveAll(*lbAvailable_, *lbEntity_); }
  void MoveSelectedOut() { MoveSelected(*lbEntity_, *lbAvailable_); }
  void MoveAllOut() { MoveAll(*lbEntity_, *lbAvailable_); }

 private:
  void MoveSelected(QListWidget& from, QListWidget& to);
  void MoveAll(QListWidget& from, QListWidget& to);
  void UpdateButtons();

  TMxTable& table_;
  TMxEntity& entity_;
  QListWidget* lbAvailable_;
  QListWidget* lbEntity_;
  QPushButton *btIn_, *btAllIn_, *btOut_, *btAllOut_;
};

// Opens the field selection for the entity of the table; the entity changes on OK.
bool SelectEntityFields(TMxTable& table, TMxEntity& entity, QWidget* parent = nullptr);

}  // namespace sorbelin
