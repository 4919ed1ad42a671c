/*
 * Edits the names, aliases and full names of a model's tables and the display names of their
 * fields on a private copy of the table list. The list on the left chooses which copied table the
 * grid and the three edits show. Each edit writes straight into that table, while grid cells are
 * collected by StoreGrid, which then recomputes the duplicate marks and repaints them as list
 * icons and bold rows. A change of table, the readable names button and OK each first commit any
 * open cell editor and store the grid. On OK, EditTableProperties hands the copy to
 * AssignTablesInPlace, which puts it into the model without replacing its table and field objects.
 */
#include "admin/TableProperties.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "admin/ReadableNames.h"
#include "admin/TableTexts.h"
#include "controls/DialogButtons.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

enum TGridColumn { gcName, gcType, gcFullName };
// The design's row height in pixels; a font taller than 13 pixels (17 less the 4 of margin added
// below) makes the rows taller.
constexpr int kRowHeight = 17;

}  // namespace

TfmTableProperties::TfmTableProperties(const TMxTableList& tables, const TMxTable* table,
                                       QWidget* parent)
    : QDialog(parent),
      copy_(std::make_unique<TMxTableList>(nullptr)),
      lbTables_(new QListWidget(this)),
      sgFields_(new QTableWidget(this)),
      edName_(new QLineEdit(this)),
      edAlias_(new QLineEdit(this)),
      edFullName_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("fmTableProperties"));
  setWindowTitle(QStringLiteral("|Propriétés de table"));
  // copy_ has no owner (nullptr) and is filled from the caller's list here; everything below reads
  // and writes only this copy, so Cancel leaves `tables` as it was.
  copy_->Assign(&tables);

  lbTables_->setObjectName(QStringLiteral("lbTables"));
  for (TMxTable* copied : *copy_) lbTables_->addItem(ToQString(copied->GetName()));
  lbTables_->setMinimumWidth(lbTables_->fontMetrics().averageCharWidth() * 24);
  const int iconSide = lbTables_->style()->pixelMetric(QStyle::PM_SmallIconSize);
  lbTables_->setIconSize(QSize(iconSide, iconSide));

  sgFields_->setObjectName(QStringLiteral("sgFields"));
  sgFields_->setColumnCount(3);
  sgFields_->setHorizontalHeaderLabels({ToQString(Translate("Nom du champ")), QStringLiteral("I"),
                                        ToQString(Translate("Nom complet"))});
  sgFields_->verticalHeader()->hide();
  // the widths and height of the design, grown when the font needs more
  sgFields_->setColumnWidth(gcName, 136);
  sgFields_->setColumnWidth(
      gcType,
      std::max(33, sgFields_->fontMetrics().horizontalAdvance(QStringLiteral("N10,2*")) + 8));
  sgFields_->setColumnWidth(gcFullName, 182);
  sgFields_->verticalHeader()->setDefaultSectionSize(
      std::max(kRowHeight, sgFields_->fontMetrics().height() + 4));
  sgFields_->horizontalHeader()->setStretchLastSection(true);
  sgFields_->setSelectionMode(QAbstractItemView::SingleSelection);
  // AnyKeyPressed lets typing start a cell edit at once; only the full-name cells accept it, since
  // ShowTable leaves the other two without the editable flag.
  sgFields_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
  // The three column widths plus both frame edges and 4 pixels, so that all columns fit side by
  // side.
  sgFields_->setMinimumWidth(136 + sgFields_->columnWidth(gcType) + 182 +
                             sgFields_->frameWidth() * 2 + 4);

  edName_->setObjectName(QStringLiteral("edName"));
  edAlias_->setObjectName(QStringLiteral("edAlias"));
  edFullName_->setObjectName(QStringLiteral("edFullName"));
  // each keystroke changes the shown table of the copy
  connect(edName_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // shown_ stays -1 while no table has been shown, as with an empty list.
    if (shown_ < 0) return;
    copy_->Items(shown_)->SetName(ToStdString(text));
    if (QListWidgetItem* item = lbTables_->item(shown_)) item->setText(text);
  });
  connect(edAlias_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (shown_ >= 0) copy_->Items(shown_)->Database = ToStdString(text);
  });
  connect(edFullName_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (shown_ >= 0) copy_->Items(shown_)->FullName = ToStdString(text);
  });
  connect(lbTables_, &QListWidget::currentRowChanged, this, [this](int row) {
    // A negative row means the list has no current row, and the table already shown needs no
    // reload.
    if (row < 0 || row == shown_) return;
    // The open cell editor is committed and the grid stored into the table still in shown_ before
    // ShowTable replaces both the grid and shown_; in the other order the last edits would reach
    // the wrong table or be lost.
    FinishEditing();
    StoreGrid();
    ShowTable(row);
  });

  auto* gbTables = new QGroupBox(QStringLiteral("|C&hoisissez une table"), this);
  gbTables->setObjectName(QStringLiteral("gbTables"));
  (new QVBoxLayout(gbTables))->addWidget(lbTables_);
  auto* gbFields = new QGroupBox(QStringLiteral("|&Champs"), this);
  gbFields->setObjectName(QStringLiteral("gbFields"));
  (new QVBoxLayout(gbFields))->addWidget(sgFields_);
  auto* gbTable = new QGroupBox(QStringLiteral("|&Table"), this);
  gbTable->setObjectName(QStringLiteral("gbTable"));
  auto* tableLayout = new QGridLayout(gbTable);
  auto label = [gbTable](const char* name, const char* text, QWidget* buddy) {
    auto* created = new QLabel(QString::fromUtf8(text), gbTable);
    created->setObjectName(QString::fromLatin1(name));
    created->setBuddy(buddy);
    return created;
  };
  tableLayout->addWidget(label("laName", "|&Nom :", edName_), 0, 0);
  tableLayout->addWidget(edName_, 0, 1);
  tableLayout->addWidget(label("laAlias", "|&Alias :", edAlias_), 0, 2);
  tableLayout->addWidget(edAlias_, 0, 3);
  tableLayout->addWidget(label("laFullName", "|Nom c&omplet :", edFullName_), 1, 0);
  tableLayout->addWidget(edFullName_, 1, 1, 1, 3);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  QPushButton* btReadable =
      footer.Box->addButton(QStringLiteral("|Noms &lisibles..."), QDialogButtonBox::ActionRole);
  btReadable->setObjectName(QStringLiteral("btReadableNames"));
  // Kept from becoming the default button when it gets focus, so Enter does not press it.
  btReadable->setAutoDefault(false);
  connect(btReadable, &QPushButton::clicked, this, [this] {
    FinishEditing();
    StoreGrid();
    // ProposeReadableNames works on the whole copy; only when it returns true is the shown table
    // reloaded, so the grid and edits show the new names.
    if (shown_ >= 0 && ProposeReadableNames(*copy_, this)) ShowTable(shown_);
  });
  QPushButton* btHelp = footer.Box->addButton(QStringLiteral("|Aide"), QDialogButtonBox::HelpRole);
  btHelp->setObjectName(QStringLiteral("btHelp"));

  auto* top = new QHBoxLayout;
  top->addWidget(gbTables);
  top->addWidget(gbFields, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(gbTable);
  layout->addWidget(footer.Box);
  resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 28);
  TranslateWidgetTexts(*this);

  // the list by the table's Id, the grid by its position
  int listed = 0;
  int position = 0;
  if (table) {
    for (int i = 0; i < copy_->Count(); ++i)
      if (copy_->Items(i)->Id() == table->Id()) {
        listed = i;
        break;
      }
    // IndexOf gives -1 when `table` is not in `tables`; max turns that into 0, the first table,
    // and listed also stays 0 when no Id matches.
    position = std::max(0, tables.IndexOf(table));
  }
  // With no tables nothing is shown and shown_ stays -1, which every handler checks.
  if (copy_->Count() > 0) {
    copy_->MarkDuplicateFullNames();
    ShowTable(std::min(position, copy_->Count() - 1));
    // Blocks currentRowChanged while the row is selected, so its handler does not reload the grid
    // ShowTable has just filled.
    const QSignalBlocker quiet(lbTables_);
    lbTables_->setCurrentRow(listed);
  }
  PaintMarks();
  // Installed on the application rather than on the window, so key presses pass eventFilter before
  // any control handles them; the destructor removes it again.
  qApp->installEventFilter(this);
}

TfmTableProperties::~TfmTableProperties() { qApp->removeEventFilter(this); }

void TfmTableProperties::ShowTable(int index) {
  shown_ = index;
  TMxTable& table = *copy_->Items(index);
  filling_ = true;
  // setRowCount grows or shrinks the grid to the field count, so rows of the previous table do not
  // stay behind.
  sgFields_->setRowCount(table.Fields->Count());
  for (int row = 0; row < table.Fields->Count(); ++row) {
    TDmField& field = *table.Fields->Items(row);
    auto fixed = [](const std::string& text) {
      auto* item = new QTableWidgetItem(ToQString(text));
      // Without Qt::ItemIsEditable the name and type cells can be selected but not edited; only
      // the full-name cell made below is editable.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      return item;
    };
    sgFields_->setItem(row, gcName, fixed(field.GetName()));
    sgFields_->setItem(row, gcType, fixed(FieldTypeText(field)));
    sgFields_->setItem(row, gcFullName, new QTableWidgetItem(ToQString(field.FullName())));
  }
  // The first editable cell becomes current, so typing starts on a display name.
  if (table.Fields->Count() > 0) sgFields_->setCurrentCell(0, gcFullName);
  filling_ = false;
  edName_->setText(ToQString(table.GetName()));
  edAlias_->setText(ToQString(table.Database));
  edFullName_->setText(ToQString(table.FullName));
  PaintMarks();
}

void TfmTableProperties::FinishEditing() { CommitOpenEditor(*sgFields_); }

void TfmTableProperties::StoreGrid() {
  if (shown_ < 0 || shown_ >= copy_->Count()) return;
  TMxTable& table = *copy_->Items(shown_);
  // The smaller of the two counts keeps both indexes in range; fields without a grid cell keep
  // their display names.
  const int rows = std::min(table.Fields->Count(), sgFields_->rowCount());
  for (int row = 0; row < rows; ++row)
    if (QTableWidgetItem* item = sgFields_->item(row, gcFullName))
      table.Fields->Items(row)->SetFullName(ToStdString(item->text()));
  // The marks are computed again over the whole copy after every store, so a rename can both clear
  // and create marks.
  copy_->MarkDuplicateFullNames();
  PaintMarks();
}

void TfmTableProperties::PaintMarks() {
  const QIcon normal = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  // A table with any marked field gets the warning icon in the list, every other one the plain
  // details icon.
  for (int i = 0; i < lbTables_->count() && i < copy_->Count(); ++i)
    lbTables_->item(i)->setIcon(copy_->HasMarkedField(*copy_->Items(i)) ? warning : normal);
  if (shown_ < 0) return;
  const TDmFieldList& fields = *copy_->Items(shown_)->Fields;
  // Every cell of a row is bold when its field carries DuplicateMark and regular otherwise, so
  // clearing a duplicate also clears the bold.
  for (int row = 0; row < sgFields_->rowCount() && row < fields.Count(); ++row)
    for (int column = gcName; column <= gcFullName; ++column)
      if (QTableWidgetItem* item = sgFields_->item(row, column)) {
        QFont font = sgFields_->font();
        font.setBold(fields.Items(row)->DuplicateMark);
        item->setFont(font);
      }
}

bool TfmTableProperties::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees the key presses of every window of the application; those outside this dialog
  // go on untouched.
  if (!widget || (widget != this && !isAncestorOf(widget)))
    return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool control = key->modifiers().testFlag(Qt::ControlModifier);
  switch (key->key()) {
    case Qt::Key_Escape:
      // Handled before any control sees the key, so one Escape closes the window even from an open
      // cell editor.
      reject();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (control) {
        FinishEditing();
        StoreGrid();
        // Ctrl+Up on the first table gives -1 and Ctrl+Down on the last gives Count(); both leave
        // the list as it is, and the key is consumed either way.
        int next = shown_ + (key->key() == Qt::Key_Up ? -1 : 1);
        if (next >= 0 && next < copy_->Count()) lbTables_->setCurrentRow(next);
        return true;
      }
      // Without Ctrl, Up and Down move within the grid and, like Tab, schedule a store.
      [[fallthrough]];
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // once the control has moved on, its edit committed
      QTimer::singleShot(0, this, [this] { StoreGrid(); });
      break;
    default:
      break;
  }
  // The base result lets the control still handle the key after the store has been scheduled.
  return QDialog::eventFilter(watched, event);
}

void TfmTableProperties::accept() {
  FinishEditing();
  StoreGrid();
  try {
    // CheckAllFullNames throws while two fields share a display name; the message is shown and the
    // window stays open with the copy as edited.
    copy_->CheckAllFullNames();
  } catch (const std::exception& error) {
    Messages().ShowError(ExceptionMessage(error));
    return;
  }
  QDialog::accept();
}

bool EditTableProperties(TMxDataModel& model, TMxTable* table, QWidget* parent) {
  // Without tables the window would have nothing to show, so it is not opened.
  if (model.Tables->Count() == 0) return false;
  TfmTableProperties window(*model.Tables, table, parent);
  if (window.exec() != QDialog::Accepted) return false;
  window.StoreGrid();
  // window.Copy() is read while the window exists, since the copy belongs to it and goes with it.
  AssignTablesInPlace(model, window.Copy());
  return true;
}

void AssignTablesInPlace(TMxDataModel& model, const TMxTableList& copy) {
  // the sets name their fields by display names: they follow the renames
  const std::vector<TMxDataModel::TFieldRename> renames =
      TMxDataModel::FieldRenames(*model.Tables, copy);
  {
    // in place: every table and field object stays the one the diagram's boxes show
    TSwitchScope inPlace(ListAssignReplaces, false);
    model.Tables->Assign(&copy);
  }
  model.FollowFieldRenames(renames);
  // Every table is told it changed, whatever was edited.
  for (TMxTable* changed : *model.Tables) changed->Changed();
  // The main set and the list of all fields name the fields by their display names:
  // rebuilt now, they offer a renamed field under its new name (the sets window would
  // otherwise offer the old one, which names no field once the model is read again).
  const int currentSetId = model.CurrentSet() ? model.CurrentSet()->Id() : -1;
  model.SetCurrentSet(nullptr);
  model.RebuildAllFields();
  if (currentSetId >= 0) model.SetCurrentSetById(currentSetId);
}

}  // namespace sorbelin
