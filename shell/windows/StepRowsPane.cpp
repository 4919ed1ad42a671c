/*
 * A combo box of the query's step names chooses the step to show. Choosing one puts that step's
 * data model entities in the outline and its answer in the grid. SetQuery clears the pane and
 * refills the steps; FillSteps selects the first step and calls ShowStep; ShowRows makes one
 * column object and one title per answer field before it attaches the answer. The grid draws
 * through the OnGetInfo callback, which reads titles_ and the attached dataset. That is why
 * ReleaseRows detaches the dataset before it clears the columns and titles.
 */
#include "shell/windows/StepRowsPane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "designer/EntityOutline.h"
#include "designer/MxGrid.h"
#include "drivers/MxIntf.h"
#include "query/MxQuery.h"

namespace sorbelin {

TStepRowsPane::TStepRowsPane(QWidget* parent)
    : QWidget(parent),
      cobSteps_(new QComboBox),
      laRows_(new QLabel),
      olEntities_(new TEntityOutline),
      grdData_(new TMxGrid) {
  setObjectName(QStringLiteral("pnStepRows"));
  cobSteps_->setObjectName(QStringLiteral("cobSteps"));
  laRows_->setObjectName(QStringLiteral("laRows"));
  olEntities_->setObjectName(QStringLiteral("olEntities"));
  grdData_->setObjectName(QStringLiteral("grdData"));
  grdData_->SetShowHeaders(true);
  // the grid alone (no field panels above it scrolling with it): its own scroll bar
  grdData_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  auto* laStep = new QLabel(QStringLiteral("|&Étape :"));
  laStep->setBuddy(cobSteps_);
  auto* stepLine = new QHBoxLayout;
  stepLine->addWidget(laStep);
  stepLine->addWidget(cobSteps_, 1);
  stepLine->addWidget(laRows_);
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->addLayout(stepLine);
  rowsLayout->addWidget(grdData_, 1);

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->setObjectName(QStringLiteral("spEntities"));
  splitter->addWidget(olEntities_);
  splitter->addWidget(rows);
  splitter->setStretchFactor(1, 1);
  // The outline and the rows start at about 30 and 80 average characters wide. The stretch factor
  // gives any extra width to the rows side.
  splitter->setSizes(
      {fontMetrics().averageCharWidth() * 30, fontMetrics().averageCharWidth() * 80});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(splitter);

  grdData_->OnGetInfo = [this](TMxGrid& grid, int col, TMxGridDrawInfoKind kind) {
    TIMxDataset* dataset = grid.Dataset();
    switch (kind) {
      // The driver's width is clamped to 4..24 characters, then 8 pixels are added. With an
      // 8-pixel average character, a width of 40 gives 24*8+8 = 200 pixels and a width of 2 gives
      // 4*8+8 = 40.
      case dikWidth:
        // the width the driver gives the column, within reason, in characters of the grid
        if (dataset)
          grid.DrawInfo().Width = std::clamp(dataset->FieldDisplayWidth(col), 4, 24) *
                                      grid.fontMetrics().averageCharWidth() +
                                  8;
        break;
      case dikTitle:
        // Titles exist only for the columns ShowRows made; a column beyond them gets no title text
        // here.
        if (static_cast<size_t>(col) < titles_.size())
          grid.DrawInfo().Text = titles_[static_cast<size_t>(col)];
        break;
      case dikCell:
        // With no dataset attached, neither widths nor cell texts are set.
        if (dataset) grid.DrawInfo().Text = dataset->FieldValue(col);
        break;
      case dikColors:
        break;
    }
  };
  grdData_->OnRowsChanged = [this](TMxGrid& grid, int /*lastRow*/) {
    laRows_->setText(grid.statusTip());
  };
  // Each choice of a step in the box goes through ShowStep. FillSteps blocks this signal while it
  // fills the box and then calls ShowStep itself once.
  connect(cobSteps_, &QComboBox::currentIndexChanged, this, [this](int index) { ShowStep(index); });
  TranslateWidgetTexts(*this);
}

// columns_ is a member, so it is destroyed before the QWidget base deletes the grid. The grid
// therefore has to drop its dataset and its column list here, while both still exist.
TStepRowsPane::~TStepRowsPane() { ReleaseRows(); }

void TStepRowsPane::SetQuery(TMxQuery* query) {
  ReleaseRows();
  // The outline lets go of the old query's entities before query_ changes.
  olEntities_->SetEntities(nullptr);
  query_ = query;
  FillSteps();
}

void TStepRowsPane::FillSteps() {
  // The blocker keeps clear and addItem from calling ShowStep once per change while the list is
  // being built.
  QSignalBlocker quiet(cobSteps_);
  cobSteps_->clear();
  if (query_)
    for (TMxQueryStep* step : query_->Steps()) cobSteps_->addItem(ToQString(step->GetName()));
  // With no query, or a query without steps, the index is -1. CurrentStep is then null, so the
  // outline is empty and the grid has no columns.
  cobSteps_->setCurrentIndex(cobSteps_->count() > 0 ? 0 : -1);
  ShowStep(cobSteps_->currentIndex());
}

TMxQueryStep* TStepRowsPane::CurrentStep() const {
  int index = cobSteps_->currentIndex();
  // Null for no query, for no selection (-1), or for an index beyond the query's steps.
  if (!query_ || index < 0 || index >= query_->Steps().Count()) return nullptr;
  return query_->Steps().Items(index);
}

void TStepRowsPane::ShowStep(int index) {
  // Called from outside with another index, this pass only moves the selection. The pass that
  // follows through the signal has a matching index and does the work once.
  if (index != cobSteps_->currentIndex()) {
    cobSteps_->setCurrentIndex(index);  // comes back here through the signal
    return;
  }
  TMxQueryStep* step = CurrentStep();
  TMxDataModel* model = step ? step->DataModel() : nullptr;
  olEntities_->SetEntities(model ? &model->CurrentEntities() : nullptr);
  ShowRows();
}

void TStepRowsPane::ReleaseRows() {
  // The dataset goes first, so the grid stops reading the answer before its columns and titles
  // disappear.
  grdData_->AttachDataset(nullptr);
  grdData_->Columns().Clear();
  columns_.clear();
  titles_.clear();
  laRows_->clear();
}

void TStepRowsPane::ShowRows() {
  ReleaseRows();
  TMxQueryStep* step = CurrentStep();
  TIMxDataset* answer = step ? step->Answer() : nullptr;
  // A step that was never run, or whose answer is closed, shows an empty grid: columns are rebuilt
  // with none attached and no dataset.
  if (!answer || !answer->Active()) {
    grdData_->RebuildColumns();
    return;
  }
  // the step's names for its columns when they match the answer, else the driver's
  std::vector<std::pair<std::string, char>> resultColumns = step->ResultColumns();
  // Example: if a step has 3 result columns and its answer has 3 fields, the step's names are
  // used. If the answer has 4 fields, every title is the driver's field name.
  bool named = static_cast<int>(resultColumns.size()) == answer->FieldCount();
  for (int i = 0; i < answer->FieldCount(); ++i) {
    titles_.push_back(named ? resultColumns[static_cast<size_t>(i)].first : answer->FieldName(i));
    // columns_ owns each column object; the grid's column list only refers to it.
    columns_.push_back(std::make_unique<TMxItem>(nullptr));
    grdData_->Columns().Append(columns_.back().get());
  }
  // The answer is attached last, when titles_ and the columns already match its field count, so
  // the callback's first reads find a title for every column.
  grdData_->AttachDataset(answer);
}

}  // namespace sorbelin
