/*
 * Edits a query step's result options: a file name for each destination, which outer join sides
 * are also extracted, and the distinct and view flags. The helpers without widgets translate
 * between the step and a TResultOptionsChoice snapshot. CurrentResultOptions reads the step and
 * ApplyResultOptions writes to it, matching join values by position in JoinBoxes order. TfmExtDest
 * builds its widgets from a snapshot, and Choice() reads them back in the same order for accept().
 * The destinations are backed up at the end of construction, so reject() undoes what Edit changed
 * in them meanwhile.
 */
#include "designer/dialogs/ResultOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/DialogButtons.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "destinations/MxDest.h"
#include "framework/F_Errors.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "query/MxQuery.h"

namespace sorbelin {

// ---------------------------------------------------------------- without widgets

const std::string& TJoinBox::Caption() const {
  // RightSide picks which side of the join the caption, value and setter use.
  return RightSide ? Join->RightCaption : Join->LeftCaption;
}

bool TJoinBox::Value() const { return RightSide ? Join->RightValue : Join->LeftValue; }

void TJoinBox::SetValue(bool value) const {
  (RightSide ? Join->RightValue : Join->LeftValue) = value;
}

// Each outer side of a join gets its own box, left before right, with joins in list order. A join
// outer on both sides yields two boxes, and an inner join yields none. This order is the index
// that links JoinValues to the check boxes.
std::vector<TJoinBox> JoinBoxes(const TMxSqlJoinList& joins) {
  std::vector<TJoinBox> boxes;
  for (TMxSqlJoin* join : joins) {
    if (join->LeftOuter) boxes.push_back({join, false});
    if (join->RightOuter) boxes.push_back({join, true});
  }
  return boxes;
}

TResultOptionsChoice CurrentResultOptions(const TMxQueryStep& step) {
  TResultOptionsChoice choice;
  for (TQueryDestinationItem* item : *step.Destinations) choice.FileNames.push_back(item->FileName);
  for (const TJoinBox& box : JoinBoxes(*step.SQLJoins)) choice.JoinValues.push_back(box.Value());
  choice.DistinctSelect = step.DistinctSelect;
  choice.GenerateView = step.Destinations->GenerateView;
  return choice;
}

// The values are applied by position. If the counts differ, the extra join values or file names on
// either side are ignored.
void ApplyResultOptions(TMxQueryStep& step, const TResultOptionsChoice& choice) {
  std::vector<TJoinBox> boxes = JoinBoxes(*step.SQLJoins);
  for (size_t i = 0; i < boxes.size() && i < choice.JoinValues.size(); ++i)
    boxes[i].SetValue(choice.JoinValues[i]);
  step.Destinations->GenerateView = choice.GenerateView;
  step.DistinctSelect = choice.DistinctSelect;
  TQueryDestinationList& items = *step.Destinations;
  // Names are trimmed when stored, so " out.csv " is saved as "out.csv".
  for (size_t i = 0; i < choice.FileNames.size() && static_cast<int>(i) < items.Count(); ++i)
    items.Items(static_cast<int>(i))->FileName = Trim(choice.FileNames[i]);
}

// Null both when the step has no answer and when its answer is not active.
TIMxDataset* ActiveResult(const TMxQueryStep& step) {
  TIMxDataset* result = step.Answer();
  return result && result->Active() ? result : nullptr;
}

// ---------------------------------------------------------------- the window

namespace {

// The only editable column; the number and name columns use read-only cells.
constexpr int kFileNameColumn = 2;

QTableWidgetItem* ReadOnlyCell(const QString& text) {
  auto* cell = new QTableWidgetItem(text);
  // Only the editable flag is cleared, so the cell can still be selected and clicked.
  cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
  return cell;
}

}  // namespace

TfmExtDest::TfmExtDest(TMxQueryStep& step, QWidget* parent) : QDialog(parent), step_(step) {
  setObjectName("fmExtDest");
  setWindowTitle("|Result Options");
  setProperty("helpContext", 4);
  TResultOptionsChoice shown = CurrentResultOptions(step);

  auto* pcPages = new QTabWidget(this);
  pcPages->setObjectName("pcPages");

  // Results: one row per destination; only the file name is typed in.
  auto* tsResults = new QWidget(pcPages);
  tsResults->setObjectName("tsResults");
  // CurrentResultOptions pushes one file name per destination, so shown.FileNames has exactly as
  // many entries as this table has rows.
  grdResults_ = new QTableWidget(step.Destinations->Count(), 3, tsResults);
  grdResults_->setObjectName("grdResults");
  grdResults_->setHorizontalHeaderLabels({"|N°", "|Résultats", "|Nom du fichier"});
  grdResults_->verticalHeader()->hide();
  grdResults_->setSelectionMode(QAbstractItemView::SingleSelection);
  // A double click edits the destination's properties, as "Editer..." does; the name is
  // typed in at once or after F2.
  grdResults_->setEditTriggers(QAbstractItemView::AnyKeyPressed |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
  for (int row = 0; row < step.Destinations->Count(); ++row) {
    grdResults_->setItem(row, 0, ReadOnlyCell(QString::number(row + 1)));
    grdResults_->setItem(row, 1, ReadOnlyCell(ToQString(step.Destinations->Items(row)->GetName())));
    grdResults_->setItem(
        row, kFileNameColumn,
        new QTableWidgetItem(ToQString(shown.FileNames[static_cast<size_t>(row)])));
  }
  QHeaderView* header = grdResults_->horizontalHeader();
  header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  header->setStretchLastSection(true);
  grdResults_->setMinimumWidth(grdResults_->fontMetrics().averageCharWidth() * 50);
  // every destination of the catalogue in sight, up to a dozen
  int shownRows = std::min(grdResults_->rowCount(), 12);
  grdResults_->setMinimumHeight(header->sizeHint().height() +
                                shownRows * grdResults_->verticalHeader()->defaultSectionSize() +
                                2 * grdResults_->frameWidth());
  // Starting on the file name cell lets typing go straight into the first name.
  if (grdResults_->rowCount() > 0) grdResults_->setCurrentCell(0, kFileNameColumn);

  auto* btEdit = AddPushButton(tsResults, "btEdit", "|&Editer...");
  auto* btView = AddPushButton(tsResults, "btView", "|&Voir...");
  auto* btPrint = AddPushButton(tsResults, "btPrint", "|&Imprimer...");
  auto* itemButtons = new QHBoxLayout;
  itemButtons->addStretch(1);
  for (QPushButton* button : {btEdit, btView, btPrint}) itemButtons->addWidget(button);
  itemButtons->addStretch(1);
  auto* resultsLayout = new QVBoxLayout(tsResults);
  resultsLayout->addWidget(grdResults_, 1);
  resultsLayout->addLayout(itemButtons);
  pcPages->addTab(tsResults, "|Résultats");

  // Options: the outer joins the step may also extract, and the step's two options.
  auto* tsOptions = new QWidget(pcPages);
  tsOptions->setObjectName("tsOptions");
  auto* gbJoins = new QGroupBox("|Extraire aussi", tsOptions);
  gbJoins->setObjectName("gbJoins");
  auto* sbJoins = new QScrollArea(gbJoins);
  sbJoins->setObjectName("sbJoins");
  sbJoins->setWidgetResizable(true);
  auto* pnJoins = new QWidget;
  pnJoins->setObjectName("pnJoins");
  auto* joinsLayout = new QVBoxLayout(pnJoins);
  // This is the same JoinBoxes order as in the snapshot, so shown.JoinValues[i] belongs to
  // boxes[i].
  std::vector<TJoinBox> boxes = JoinBoxes(*step.SQLJoins);
  for (size_t i = 0; i < boxes.size(); ++i) {
    auto* box = new QCheckBox(ToQString(boxes[i].Caption()), pnJoins);
    // Names run cbJoin0, cbJoin1 and so on, by position in JoinBoxes.
    box->setObjectName(QString("cbJoin%1").arg(i));
    box->setChecked(shown.JoinValues[i]);
    joinsLayout->addWidget(box, 0, Qt::AlignLeft);
    joinBoxes_.push_back(box);
  }
  joinsLayout->addStretch(1);
  sbJoins->setWidget(pnJoins);
  // room for a few joins before the area scrolls
  sbJoins->setMinimumHeight(sbJoins->fontMetrics().height() * 6);
  auto* gbJoinsLayout = new QVBoxLayout(gbJoins);
  gbJoinsLayout->addWidget(sbJoins);

  auto* gbOptions = new QGroupBox("|Options", tsOptions);
  gbOptions->setObjectName("gbOptions");
  cbDistinct_ = new QCheckBox("|Supprimer toutes les lignes identiques", gbOptions);
  cbDistinct_->setObjectName("cbDistinct");
  cbDistinct_->setChecked(shown.DistinctSelect);
  // Kept with the step but not offered: the box carries the value through OK.
  cbGenerateView_ = new QCheckBox("|La réponse sera stockée sur le serveur", gbOptions);
  cbGenerateView_->setObjectName("cbGenerateView");
  cbGenerateView_->setChecked(shown.GenerateView);
  // The enabled state follows CanCreateView even though the box stays hidden.
  cbGenerateView_->setEnabled(step.CanCreateView());
  cbGenerateView_->setVisible(false);
  auto* optionsLayout = new QVBoxLayout(gbOptions);
  optionsLayout->addWidget(cbDistinct_);
  optionsLayout->addWidget(cbGenerateView_);

  auto* optionsPageLayout = new QVBoxLayout(tsOptions);
  optionsPageLayout->addWidget(gbJoins, 1);
  optionsPageLayout->addWidget(gbOptions);
  pcPages->addTab(tsOptions, "|Options");

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  QPushButton* btHelp = footer.Box->addButton("|Aide", QDialogButtonBox::HelpRole);
  btHelp->setObjectName("btHelp");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcPages, 1);
  layout->addWidget(footer.Box);

  // Edit, View and Print act on the destination in the grid's current row; a double click on any
  // cell does the same as Edit.
  connect(btEdit, &QPushButton::clicked, this,
          HandledCommand(btEdit, [this] { RunOnCurrentItem(&TQueryDestinationItem::Edit); }));
  connect(btView, &QPushButton::clicked, this,
          HandledCommand(btView, [this] { RunOnCurrentItem(&TQueryDestinationItem::View); }));
  connect(btPrint, &QPushButton::clicked, this,
          HandledCommand(btPrint, [this] { RunOnCurrentItem(&TQueryDestinationItem::Print); }));
  connect(grdResults_, &QTableWidget::cellDoubleClicked, this,
          HandledCommand(grdResults_, [this] { RunOnCurrentItem(&TQueryDestinationItem::Edit); }));

  TranslateWidgetTexts(*this);
  pcPages->setCurrentIndex(0);
  // The copies that Cancel gives back, once the window is whole.
  step_.Destinations->BackupAll();
}

TResultOptionsChoice TfmExtDest::Choice() const {
  TResultOptionsChoice choice;
  for (int row = 0; row < grdResults_->rowCount(); ++row) {
    QTableWidgetItem* cell = grdResults_->item(row, kFileNameColumn);
    // A row without a file name cell yields an empty name, keeping FileNames aligned with the row
    // numbers.
    choice.FileNames.push_back(cell ? ToStdString(cell->text()) : std::string());
  }
  for (QCheckBox* box : joinBoxes_) choice.JoinValues.push_back(box->isChecked());
  choice.DistinctSelect = cbDistinct_->isChecked();
  choice.GenerateView = cbGenerateView_->isChecked();
  return choice;
}

// Needs the step's active answer, which is passed to the operation; without it an information
// message is shown. An out-of-range or missing current row does nothing.
void TfmExtDest::RunOnCurrentItem(TItemOperation operation) {
  TIMxDataset* result = ActiveResult(step_);
  if (!result) {
    Messages().ShowInformation(Translate("La vue n'est pas active, veuillez lancer l'extraction."));
    return;
  }
  int row = grdResults_->currentRow();
  if (row < 0 || row >= step_.Destinations->Count()) return;
  (step_.Destinations->Items(row)->*operation)(result);
}

void TfmExtDest::accept() {
  // A name still in its editor counts: moving off the cell commits it.
  grdResults_->setCurrentIndex(QModelIndex());
  // The backup is not restored here, so changes made through Edit while the window was open stay.
  ApplyResultOptions(step_, Choice());
  QDialog::accept();
}

void TfmExtDest::reject() {
  // File names, joins and options were only in the widgets and never reached the step; only
  // changes made to the destinations through Edit need undoing.
  step_.Destinations->RestoreAll();
  QDialog::reject();
}

bool EditStepResults(TMxQueryStep& step, QWidget* parent) {
  TfmExtDest window(step, parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace sorbelin
