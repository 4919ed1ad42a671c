/*
 * Lets the user choose the fields of an entity with two lists and move buttons. The left list
 * holds the table fields no entity of the table lists, kept sorted by display name; the right one
 * holds the entity's fields in their order. Each item carries its field's position in the table,
 * and OK rebuilds the entity's field list from those positions in the right list's order. Every
 * move and every selection change ends in UpdateButtons, which enables a button only when it has
 * something to move.
 */
#include "admin/SelectEntityFields.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

// The field's position in its table, which stays for the life of the window.
constexpr int kFieldRole = Qt::UserRole;

// The position, not the display name, identifies the field, so two fields showing the same name
// stay distinct.
QListWidgetItem* FieldItem(const TDmField& field, int position) {
  auto* item = new QListWidgetItem(ToQString(field.FullName()));
  item->setData(kFieldRole, position);
  return item;
}

// Inserts the item where the sorted list keeps it, after the entries of equal text.
void InsertSorted(QListWidget& list, QListWidgetItem* item) {
  // Case-insensitive: inserting "B" into "a", "b", "b", "c" stops past both "b" entries, at row 3.
  int row = 0;
  while (row < list.count() &&
         QString::compare(list.item(row)->text(), item->text(), Qt::CaseInsensitive) <= 0)
    ++row;
  list.insertItem(row, item);
}

// Rows come back in ascending order, which MoveSelected relies on to take them from last to first.
std::vector<int> SelectedRows(const QListWidget& list) {
  std::vector<int> rows;
  for (int row = 0; row < list.count(); ++row)
    if (list.item(row)->isSelected()) rows.push_back(row);
  return rows;
}

}  // namespace

TfmSelectEntityFields::TfmSelectEntityFields(TMxTable& table, TMxEntity& entity, QWidget* parent)
    : QDialog(parent),
      table_(table),
      entity_(entity),
      lbAvailable_(new QListWidget(this)),
      lbEntity_(new QListWidget(this)) {
  setObjectName(QStringLiteral("fmSelectEntityFields"));
  setWindowTitle(
      ToQString(TranslateFormat("Choisissez les champs de l'entité : %s", entity.GetName())));
  lbAvailable_->setObjectName(QStringLiteral("lbAvailable"));
  lbEntity_->setObjectName(QStringLiteral("lbEntity"));
  // Both lists take multiple selection, are at least 30 average characters wide and refresh the
  // buttons on any selection change.
  for (QListWidget* list : {lbAvailable_, lbEntity_}) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumWidth(list->fontMetrics().averageCharWidth() * 30);
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  }
  // a field any entity of the table holds is not available
  for (int i = 0; i < table_.Fields->Count(); ++i) {
    TDmField& field = *table_.Fields->Items(i);
    if (!table_.Entities->FindEntry(field.GetName()))
      InsertSorted(*lbAvailable_, FieldItem(field, i));
  }
  // Only fields of type TDmField are listed; one the table does not hold gets position -1, which
  // accept drops.
  for (int i = 0; i < entity_.WFields->Count(); ++i)
    if (auto* field = dynamic_cast<TDmField*>(entity_.GetField(i)))
      lbEntity_->addItem(FieldItem(*field, table_.Fields->IndexOf(field)));
  connect(lbAvailable_, &QListWidget::itemDoubleClicked, this, [this] { MoveSelectedIn(); });
  connect(lbEntity_, &QListWidget::itemDoubleClicked, this, [this] { MoveSelectedOut(); });

  auto button = [this](const char* name, const char* text, QStyle::StandardPixmap glyph,
                       void (TfmSelectEntityFields::*command)()) {
    auto* created = new QPushButton(style()->standardIcon(glyph), QString::fromUtf8(text), this);
    created->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so Enter in a list triggers the dialog's default button rather than a move
    // button.
    created->setAutoDefault(false);
    connect(created, &QPushButton::clicked, this, [this, command] { (this->*command)(); });
    return created;
  };
  btIn_ = button("btIn", ">", QStyle::SP_ArrowRight, &TfmSelectEntityFields::MoveSelectedIn);
  btAllIn_ =
      button("btAllIn", ">>", QStyle::SP_MediaSkipForward, &TfmSelectEntityFields::MoveAllIn);
  btOut_ = button("btOut", "<", QStyle::SP_ArrowLeft, &TfmSelectEntityFields::MoveSelectedOut);
  btAllOut_ =
      button("btAllOut", "<<", QStyle::SP_MediaSkipBackward, &TfmSelectEntityFields::MoveAllOut);

  auto* laTable = new QLabel(QStringLiteral("|&Table :"), this);
  laTable->setObjectName(QStringLiteral("laTable"));
  auto* edTable = new QLineEdit(ToQString(table_.GetName()), this);
  edTable->setObjectName(QStringLiteral("edTable"));
  edTable->setReadOnly(true);
  laTable->setBuddy(edTable);
  auto* laAvailable = new QLabel(QStringLiteral("|Champs &disponibles :"), this);
  laAvailable->setObjectName(QStringLiteral("laAvailable"));
  laAvailable->setBuddy(lbAvailable_);
  auto* laEntity = new QLabel(QStringLiteral("|Champs de l'&entité :"), this);
  laEntity->setObjectName(QStringLiteral("laEntity"));
  laEntity->setBuddy(lbEntity_);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  auto* moves = new QVBoxLayout;
  moves->addStretch();
  for (QPushButton* move : {btIn_, btAllIn_, btOut_, btAllOut_}) moves->addWidget(move);
  moves->addStretch();
  auto* grid = new QGridLayout;
  auto* tableLine = new QHBoxLayout;
  tableLine->addWidget(laTable);
  tableLine->addWidget(edTable, 1);
  grid->addLayout(tableLine, 0, 0, 1, 3);
  grid->addWidget(laAvailable, 1, 0);
  grid->addWidget(laEntity, 1, 2);
  grid->addWidget(lbAvailable_, 2, 0);
  grid->addLayout(moves, 2, 1);
  grid->addWidget(lbEntity_, 2, 2);
  grid->setRowStretch(2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addWidget(footer.Box);
  resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 24);
  TranslateWidgetTexts(*this);
  UpdateButtons();
}

void TfmSelectEntityFields::MoveSelected(QListWidget& from, QListWidget& to) {
  const std::vector<int> rows = SelectedRows(from);
  if (rows.empty()) return;
  // last to first, each appended: several fields arrive in reverse order
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    QListWidgetItem* item = from.takeItem(*row);
    if (&to == lbAvailable_)
      InsertSorted(to, item);
    else
      to.addItem(item);
  }
  to.clearSelection();
  from.clearSelection();
  from.setFocus();
  // The current row goes to the first row that was moved, clamped to the end: moving row 4 out of
  // 5 leaves 4 items and row 3 current.
  if (from.count() > 0) from.setCurrentRow(std::min(rows.front(), from.count() - 1));
  UpdateButtons();
}

// Items are taken from the top, so the entity list receives them in the available list's sorted
// order.
void TfmSelectEntityFields::MoveAll(QListWidget& from, QListWidget& to) {
  while (from.count() > 0) {
    QListWidgetItem* item = from.takeItem(0);
    if (&to == lbAvailable_)
      InsertSorted(to, item);
    else
      to.addItem(item);
  }
  to.clearSelection();
  from.setFocus();
  UpdateButtons();
}

void TfmSelectEntityFields::UpdateButtons() {
  btIn_->setEnabled(lbAvailable_->count() > 0 && !lbAvailable_->selectedItems().isEmpty());
  btAllIn_->setEnabled(lbAvailable_->count() > 0);
  btOut_->setEnabled(lbEntity_->count() > 0 && !lbEntity_->selectedItems().isEmpty());
  btAllOut_->setEnabled(lbEntity_->count() > 0);
}

void TfmSelectEntityFields::accept() {
  // The entity's list is rebuilt from scratch; nothing changes on cancel, since only accept
  // touches the entity.
  entity_.WFields->Clear();
  for (int row = 0; row < lbEntity_->count(); ++row) {
    const int position = lbEntity_->item(row)->data(kFieldRole).toInt();
    // Positions outside the table's fields, such as -1, are skipped.
    if (position >= 0 && position < table_.Fields->Count())
      entity_.AddField(table_.Fields->Items(position));
  }
  QDialog::accept();
}

// True when OK rewrote the entity's fields.
bool SelectEntityFields(TMxTable& table, TMxEntity& entity, QWidget* parent) {
  TfmSelectEntityFields window(table, entity, parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace sorbelin
