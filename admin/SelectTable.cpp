#include "admin/SelectTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <vector>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"

namespace sorbelin {

namespace {

// Large enough for the table names of any database a model describes; a longer list
// would lose its last names, never its form.
constexpr size_t kNamesBufferSize = 1 << 20;

QStringList SortedNames(const std::vector<uint8_t>& buffer) {
  TStringList names;
  BufferToStrings(buffer, names);
  QStringList sorted;
  for (int i = 0; i < names.Count(); ++i) sorted << ToQString(names[i]);
  sorted.sort(Qt::CaseInsensitive);
  return sorted;
}

}  // namespace

TfmSelectTable::TfmSelectTable(TStrings& references, TMxDatabaseItem& database, QWidget* parent)
    : QDialog(parent),
      references_(references),
      database_(database),
      cbDatabases_(new QComboBox(this)),
      lbTables_(new QListWidget(this)) {
  setObjectName(QStringLiteral("fmSelectTable"));
  setWindowTitle(QStringLiteral("|Ouvrir une table"));
  cbDatabases_->setObjectName(QStringLiteral("cbDatabases"));
  lbTables_->setObjectName(QStringLiteral("lbTables"));
  lbTables_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* laHelp = new QLabel(this);
  laHelp->setObjectName(QStringLiteral("laHelp"));
  laHelp->setWordWrap(true);
  QStringList help;
  for (const char* line : {"Sélectionnez le nom d'une", "base de données dans la",
                           "liste déroulante et", "sélectionnez ensuite", "les tables que vous",
                           "souhaitez intégrer dans le", "modèle de données."})
    help << WindowText(line);
  laHelp->setText(help.join(QLatin1Char(' ')));
  laHelp->setMaximumWidth(laHelp->fontMetrics().averageCharWidth() * 28);

  std::vector<uint8_t> buffer(kNamesBufferSize);
  EnsureDriver().GetDatabaseNames(buffer.data(), buffer.size());
  cbDatabases_->addItem(ToQString(Translate("<Select Database>")));
  cbDatabases_->addItems(SortedNames(buffer));
  connect(cbDatabases_, &QComboBox::currentIndexChanged, this, [this] { FillTables(); });

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  auto* layout = new QGridLayout(this);
  layout->addWidget(cbDatabases_, 0, 0);
  layout->addWidget(lbTables_, 1, 0);
  layout->addWidget(laHelp, 0, 1, 2, 1, Qt::AlignTop);
  layout->addWidget(footer.Box, 2, 0, 1, 2);
  layout->setRowStretch(1, 1);
  resize(fontMetrics().averageCharWidth() * 70, fontMetrics().height() * 24);
  TranslateWidgetTexts(*this);
}

void TfmSelectTable::FillTables() {
  lbTables_->clear();
  if (cbDatabases_->currentIndex() <= 0) return;
  std::vector<uint8_t> buffer(kNamesBufferSize);
  EnsureDriver().GetTableNames(ToStdString(cbDatabases_->currentText()), buffer.data(),
                               buffer.size());
  lbTables_->addItems(SortedNames(buffer));
}

void TfmSelectTable::accept() {
  QList<QListWidgetItem*> chosen = lbTables_->selectedItems();
  if (cbDatabases_->currentIndex() <= 0 || chosen.isEmpty()) {
    Messages().ShowWarning(Translate("Sélectionnez les tables à ajouter au modèle de données."));
    return;
  }
  // in the list's order, which is the order the tables are added in
  std::sort(chosen.begin(), chosen.end(), [this](QListWidgetItem* a, QListWidgetItem* b) {
    return lbTables_->row(a) < lbTables_->row(b);
  });
  std::string alias = ToStdString(cbDatabases_->currentText());
  for (QListWidgetItem* item : chosen)
    references_.Add(":" + alias + ":" + ToStdString(item->text()));
  database_.SetName(alias);
  database_.FillFromEngine();
  QDialog::accept();
}

bool SelectTables(TStrings& references, TMxDatabaseItem& database, QWidget* parent) {
  TfmSelectTable window(references, database, parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace sorbelin
