/*
 * Lists a proposed display name for each field of the tables, one grid row per field, table by
 * table, and writes the ticked names back on OK. The proposals come from ReadableFullNames indexed
 * [table][field], and accept walks tables and fields in that same order, so rows match fields by
 * position alone. The model overload edits a copy of the tables and puts it into the model only
 * when the window is accepted.
 */
#include "admin/ReadableNames.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "admin/TableProperties.h"
#include "controls/DialogButtons.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

// Column indexes of the grid, in the order of the header labels set in the constructor.
enum TColumn { ncTable, ncField, ncCurrent, ncProposed };

// Enabled and selectable but not editable: only the proposed column takes input.
QTableWidgetItem* Fixed(const std::string& text) {
  auto* item = new QTableWidgetItem(ToQString(text));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

// Whether the field's display name is still the one the table analysis gave: its column
// name, or that name with a "_k" suffix that set it apart from another field's.
bool AnalysedName(const TDmField& field) {
  // Example with column "price": "price" and "price_2" count as analysed; "price_" fails the
  // length test (6 < 7), and "price_x" fails the digits test.
  const std::string& shown = field.FullName();
  const std::string& column = field.GetName();
  if (SameText(shown, column)) return true;
  if (shown.size() < column.size() + 2 || !SameText(shown.substr(0, column.size()), column) ||
      shown[column.size()] != '_')
    return false;
  return std::all_of(shown.begin() + static_cast<std::ptrdiff_t>(column.size()) + 1, shown.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TfmReadableNames::TfmReadableNames(TMxTableList& tables, QWidget* parent)
    : QDialog(parent),
      tables_(tables),
      sgNames_(new QTableWidget(this)),
      cbMixedCase_(new QCheckBox(this)) {
  setObjectName(QStringLiteral("fmReadableNames"));
  setWindowTitle(QStringLiteral("|Noms lisibles"));
  auto* laHelp = new QLabel(
      QStringLiteral("|Noms d'affichage proposés pour les champs : modifiez ceux qui ne vous "
                     "conviennent pas, cochez ceux à appliquer, puis validez."),
      this);
  laHelp->setObjectName(QStringLiteral("laHelp"));
  laHelp->setWordWrap(true);

  sgNames_->setObjectName(QStringLiteral("sgNames"));
  sgNames_->setColumnCount(4);
  sgNames_->setHorizontalHeaderLabels({ToQString(Translate("Table")), ToQString(Translate("Champ")),
                                       ToQString(Translate("Nom actuel")),
                                       ToQString(Translate("Nom proposé"))});
  sgNames_->verticalHeader()->hide();
  sgNames_->horizontalHeader()->setStretchLastSection(true);
  sgNames_->setSelectionMode(QAbstractItemView::SingleSelection);
  sgNames_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  // Indexed first by table, then by field, in the order the rows are filled below.
  const std::vector<std::vector<std::string>> proposed = tables_.ReadableFullNames();
  int rows = 0;
  // Rows are counted first, so the grid is sized once before filling.
  for (const TMxTable* table : tables_) rows += table->Fields->Count();
  sgNames_->setRowCount(rows);
  int row = 0;
  for (int t = 0; t < tables_.Count(); ++t) {
    const TMxTable& table = *tables_.Items(t);
    for (int f = 0; f < table.Fields->Count(); ++f, ++row) {
      const TDmField& field = *table.Fields->Items(f);
      sgNames_->setItem(row, ncTable, Fixed(table.GetName()));
      sgNames_->setItem(row, ncField, Fixed(field.GetName()));
      sgNames_->setItem(row, ncCurrent, Fixed(field.FullName()));
      auto* item =
          new QTableWidgetItem(ToQString(proposed[static_cast<size_t>(t)][static_cast<size_t>(f)]));
      // a name the administrator chose is kept unless ticked; one the analysis gave is not
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(AnalysedName(field) ? Qt::Checked : Qt::Unchecked);
      sgNames_->setItem(row, ncProposed, item);
    }
  }
  sgNames_->resizeColumnsToContents();
  // The cursor starts on the first proposed name, so typing edits it at once.
  if (rows > 0) sgNames_->setCurrentCell(0, ncProposed);

  cbMixedCase_->setObjectName(QStringLiteral("cbMixedCase"));
  cbMixedCase_->setText(QStringLiteral(
      "|Noms d'entités dans la casse de leur table (OrderLine plutôt que Orderline)"));

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laHelp);
  layout->addWidget(sgNames_, 1);
  layout->addWidget(cbMixedCase_);
  layout->addWidget(footer.Box);
  resize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 30);
  TranslateWidgetTexts(*this);
}

void TfmReadableNames::accept() {
  CommitOpenEditor(*sgNames_);  // the cell being edited counts
  int row = 0;
  for (TMxTable* table : tables_) {
    for (TDmField* field : *table->Fields) {
      // The row counter advances for every field, skipped or not, keeping rows aligned with
      // fields.
      const QTableWidgetItem* item = sgNames_->item(row++, ncProposed);
      if (!item || item->checkState() != Qt::Checked) continue;
      const std::string name = ToStdString(item->text().trimmed());
      if (!name.empty()) field->SetFullName(name);  // an emptied cell keeps the name
    }
    // asked for: an entity still named as the analysis named it takes the table's case
    if (!cbMixedCase_->isChecked()) continue;
    // Only entities still bearing the name EntityNameFor gives without mixed case are renamed; a
    // name chosen differently is left alone.
    const std::string analysed = EntityNameFor(table->GetName(), false);
    for (TMxEntity* entity : *table->Entities)
      if (entity->GetName() == analysed) entity->SetName(EntityNameFor(table->GetName(), true));
  }
  // Runs after all renames, so it sees the final display names of every table.
  tables_.MarkDuplicateFullNames();
  QDialog::accept();
}

bool ProposeReadableNames(TMxTableList& tables, QWidget* parent) {
  TfmReadableNames window(tables, parent);
  return window.exec() == QDialog::Accepted;
}

bool ProposeReadableNames(TMxDataModel& model, QWidget* parent) {
  // A model without tables answers false without opening the window.
  if (model.Tables->Count() == 0) return false;
  TMxTableList copy(nullptr);
  copy.Assign(model.Tables.get());
  // On cancel only the copy was edited, so the model is left as it was.
  if (!ProposeReadableNames(copy, parent)) return false;
  AssignTablesInPlace(model, copy);
  return true;
}

}  // namespace sorbelin
