/*
 * Shows a modal window with two pages for picking tables to add to a data model. The databases
 * page lists the engine's databases and their tables, and the file page lists the table files of a
 * directory. A single button switches between the two pages, and the OK button enables according
 * to the page shown and the database chosen. On OK, the references list is cleared and refilled,
 * one entry per table, and the database entry is named and filled from the engine. The
 * readable-names choice is saved only on OK.
 */
#include "admin/SelectTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxIniFile.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"
#include "framework/U_Global.h"

namespace sorbelin {

namespace {

// Large enough for the table names of any database a model describes; a longer list
// would lose its last names, never its form.
constexpr size_t kNamesBufferSize = 1 << 20;

// Splits the buffer the driver filled into names, then sorts them ignoring case, so "clients"
// comes before "Orders".
QStringList SortedNames(const std::vector<uint8_t>& buffer) {
  TStringList names;
  BufferToStrings(buffer, names);
  QStringList sorted;
  for (int i = 0; i < names.Count(); ++i) sorted << ToQString(names[i]);
  sorted.sort(Qt::CaseInsensitive);
  return sorted;
}

// The selected lines in the list's order, which is the order the tables are added in.
QList<QListWidgetItem*> SelectedInOrder(QListWidget& list) {
  // selectedItems() does not give rows in list order, so they are sorted by row; picking rows 3,
  // then 1, then 2 yields 1, 2, 3.
  QList<QListWidgetItem*> chosen = list.selectedItems();
  std::sort(chosen.begin(), chosen.end(),
            [&list](QListWidgetItem* a, QListWidgetItem* b) { return list.row(a) < list.row(b); });
  return chosen;
}

// The buddy lets the label's mnemonic move focus to the field it names.
QLabel* BuddyLabel(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TfmSelectTable::TfmSelectTable(TStrings& references, TMxDatabaseItem& database, QWidget* parent)
    : QDialog(parent),
      references_(references),
      database_(database),
      pages_(new QStackedWidget(this)),
      btPage_(new QPushButton(QStringLiteral("|Standard..."), this)),
      cbDatabases_(new QComboBox(this)),
      lbTables_(new QListWidget(this)),
      edFileName_(new QLineEdit(this)),
      lbFiles_(new QListWidget(this)),
      laDirectory_(new QLabel(this)),
      tvDirectories_(new QTreeView(this)),
      directories_(new QFileSystemModel(this)),
      cbFileTypes_(new QComboBox(this)) {
  setObjectName(QStringLiteral("fmSelectTable"));
  setWindowTitle(QStringLiteral("|Ouvrir une table"));
  TBusyCursor busy;

  // --- the databases page ---
  auto* pgDatabases = new QWidget(pages_);
  pgDatabases->setObjectName(QStringLiteral("pgDatabases"));
  cbDatabases_->setObjectName(QStringLiteral("cbDatabases"));
  lbTables_->setObjectName(QStringLiteral("lbTables"));
  lbTables_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* laHelp = new QLabel(pgDatabases);
  laHelp->setObjectName(QStringLiteral("laHelp"));
  laHelp->setWordWrap(true);
  QStringList help;
  // the help's lines are dictionary keys of their own, joined into one wrapped text
  for (const char* line : {"|Sélectionnez le nom d'une", "|base de données dans la",
                           "|liste déroulante et", "|sélectionnez ensuite", "|les tables que vous",
                           "|souhaitez intégrer dans le", "|modèle de données."})

    help << WindowText(line);
  laHelp->setText(help.join(QLatin1Char(' ')));
  laHelp->setMaximumWidth(laHelp->fontMetrics().averageCharWidth() * 28);

  // One buffer is sized by kNamesBufferSize and handed to the driver together with its size, which
  // is the most the driver may write.
  std::vector<uint8_t> buffer(kNamesBufferSize);
  EnsureDriver().GetDatabaseNames(buffer.data(), buffer.size());
  // Row 0 is a placeholder rather than a database, so everywhere else an index above 0 means a
  // real database has been chosen.
  cbDatabases_->addItem(ToQString(Translate("<Select Database>")));
  cbDatabases_->addItems(SortedNames(buffer));
  // Changing the database refills the tables and re-enables OK; picking the placeholder empties
  // the list and disables OK.
  connect(cbDatabases_, &QComboBox::currentIndexChanged, this, [this] {
    FillTables();
    UpdateOk();
  });
  auto* databasesLayout = new QGridLayout(pgDatabases);
  databasesLayout->setContentsMargins(0, 0, 0, 0);
  databasesLayout->addWidget(cbDatabases_, 0, 0);
  databasesLayout->addWidget(lbTables_, 1, 0);
  databasesLayout->addWidget(laHelp, 0, 1, 2, 1, Qt::AlignTop);
  databasesLayout->setRowStretch(1, 1);

  // --- the file page: a directory of table files (no drives on this platform) ---
  auto* pgFiles = new QWidget(pages_);
  pgFiles->setObjectName(QStringLiteral("pgFiles"));
  edFileName_->setObjectName(QStringLiteral("edFileName"));
  lbFiles_->setObjectName(QStringLiteral("lbFiles"));
  lbFiles_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  laDirectory_->setObjectName(QStringLiteral("laDirectory"));
  tvDirectories_->setObjectName(QStringLiteral("tvDirectories"));
  cbFileTypes_->setObjectName(QStringLiteral("cbFileTypes"));
  // The tree shows folders only, from the file system root; files appear only in lbFiles_.
  directories_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  directories_->setRootPath(QStringLiteral("/"));
  tvDirectories_->setModel(directories_);
  // Column 0 holds the name; the model's other columns are hidden, so the tree is a bare folder
  // list.
  for (int column = 1; column < directories_->columnCount(); ++column)
    tvDirectories_->hideColumn(column);
  tvDirectories_->header()->hide();
  // the model reads folders in the background: the directory's branch is opened once read
  connect(directories_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
    // A directory loaded above or at directory_ may be the one holding its index, so only those
    // loads are followed up.
    if (!directory_.startsWith(path)) return;  // a branch the user opened elsewhere
    const QModelIndex index = directories_->index(directory_);
    // The index stays invalid until the model has read that branch; a later directoryLoaded
    // retries.
    if (!index.isValid()) return;
    tvDirectories_->setCurrentIndex(index);
    tvDirectories_->scrollTo(index);
  });
  connect(tvDirectories_, &QTreeView::clicked, this,
          [this](const QModelIndex& index) { SetDirectory(directories_->filePath(index)); });
  // descriptions and patterns in turn
  const QStringList types =
      WindowText("|Tous les fichiers (*.*)|*.*|dBASE (*.DBF)|*.DBF|Paradox (*.DB)|*.DB")
          .split(QLatin1Char('|'));
  // The entries are taken two at a time as description and pattern, and a trailing odd entry is
  // ignored, so patterns_ and the combo's rows stay index-aligned.
  for (qsizetype i = 0; i + 1 < types.size(); i += 2) {
    cbFileTypes_->addItem(types[i]);
    // every file, also one without an extension
    patterns_ << (types[i + 1] == QStringLiteral("*.*") ? QStringLiteral("*") : types[i + 1]);
  }
  connect(cbFileTypes_, &QComboBox::currentIndexChanged, this, [this] { FillFiles(); });
  // The file name follows the selection, joined by spaces; when the selection is emptied, the
  // typed text is kept.
  connect(lbFiles_, &QListWidget::itemSelectionChanged, this, [this] {
    QStringList names;
    for (QListWidgetItem* item : SelectedInOrder(*lbFiles_)) names << item->text();
    if (!names.isEmpty()) edFileName_->setText(names.join(QLatin1Char(' ')));
  });
  // On the file page, accept() goes on to AcceptFiles, so a double-click adds the selected files.
  connect(lbFiles_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  auto* filesLayout = new QGridLayout(pgFiles);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  filesLayout->addWidget(BuddyLabel(pgFiles, "laFileName", "|&Fichier :", edFileName_), 0, 0);
  filesLayout->addWidget(edFileName_, 1, 0);
  filesLayout->addWidget(lbFiles_, 2, 0);
  filesLayout->addWidget(BuddyLabel(pgFiles, "laDirectories", "|&Répertoire :", tvDirectories_), 0,
                         1);
  filesLayout->addWidget(laDirectory_, 1, 1);
  filesLayout->addWidget(tvDirectories_, 2, 1);
  filesLayout->addWidget(BuddyLabel(pgFiles, "laFileTypes", "|&Type de tables :", cbFileTypes_), 3,
                         0);
  filesLayout->addWidget(cbFileTypes_, 4, 0);
  filesLayout->setRowStretch(2, 1);
  filesLayout->setColumnStretch(0, 1);
  filesLayout->setColumnStretch(1, 1);

  pages_->addWidget(pgDatabases);
  pages_->addWidget(pgFiles);
  btPage_->setObjectName(QStringLiteral("btPage"));
  // Without this, Enter in the file name could press the page button instead of OK.
  btPage_->setAutoDefault(false);
  connect(btPage_, &QPushButton::clicked, this, [this] { SwitchPage(); });

  // remembered: an administrator who wants readable names wants them every time
  cbReadableNames_ = new QCheckBox(QStringLiteral("|Proposer des noms &lisibles"), this);
  cbReadableNames_->setObjectName(QStringLiteral("cbReadableNames"));
  // The choice is read here but written back only when a selection is accepted, so Cancel leaves
  // the stored value unchanged.
  cbReadableNames_->setChecked(
      Global().IniFile().ReadBool(kOptionsSection, "ReadableNames", false));
  TOkCancelButtons footer = AddOkCancelButtons(*this);
  btOk_ = footer.Ok;
  footer.Box->addButton(btPage_, QDialogButtonBox::ActionRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addWidget(cbReadableNames_);
  layout->addWidget(footer.Box);
  resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 26);
  TranslateWidgetTexts(*this);
  // Sets the directory at start, filling the file list even though the databases page is shown
  // first.
  SetDirectory(QDir::currentPath());
  // The placeholder is current at start, so OK begins disabled.
  UpdateOk();
}

bool TfmSelectTable::FilePageShown() const { return pages_->currentIndex() == 1; }

void TfmSelectTable::SwitchPage() {
  // The button names the other page: "Bases..." while files are shown and "Standard..." while
  // databases are shown.
  const bool files = !FilePageShown();
  pages_->setCurrentIndex(files ? 1 : 0);
  btPage_->setText(ToQString(Translate(files ? "Bases..." : "Standard...")));
  (files ? static_cast<QWidget*>(edFileName_) : cbDatabases_)->setFocus();
  UpdateOk();
}

void TfmSelectTable::SetDirectory(const QString& path) {
  // Relative paths and "." or ".." parts are resolved; for example, "/data/../tables/" becomes
  // "/tables".
  QString clean = QDir::cleanPath(QDir(path).absolutePath());
  // A path that is not an existing directory changes nothing, and the previous directory and file
  // list stay.
  if (!QFileInfo(clean).isDir()) return;
  directory_ = clean;
  laDirectory_->setText(directory_);
  // The tree may not have loaded this folder yet, in which case the directoryLoaded handler
  // selects it later.
  const QModelIndex index = directories_->index(directory_);
  if (index.isValid()) {
    tvDirectories_->setCurrentIndex(index);
    tvDirectories_->scrollTo(index);
  }
  FillFiles();
}

void TfmSelectTable::FillTables() {
  lbTables_->clear();
  // Index 0 is the placeholder and -1 means nothing is chosen; in both cases the table list stays
  // empty.
  if (cbDatabases_->currentIndex() <= 0) return;
  std::vector<uint8_t> buffer(kNamesBufferSize);
  EnsureDriver().GetTableNames(ToStdString(cbDatabases_->currentText()), buffer.data(),
                               buffer.size());
  lbTables_->addItems(SortedNames(buffer));
}

void TfmSelectTable::FillFiles() {
  lbFiles_->clear();
  if (directory_.isEmpty()) return;
  // An empty combo reports -1, which falls back to the first pattern.
  const int type = std::max(0, cbFileTypes_->currentIndex());
  // table files are matched without regard to case, as the engine finds them
  QStringList filter;
  // With no pattern the filter stays empty, and QDir then lists every file.
  if (type < patterns_.size()) filter << patterns_[type];
  lbFiles_->addItems(
      QDir(directory_)
          .entryList(filter, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase));
}

void TfmSelectTable::UpdateOk() {
  // The file page always enables OK, since AcceptFiles handles an empty choice with a warning; the
  // databases page needs a real database.
  btOk_->setEnabled(FilePageShown() || cbDatabases_->currentIndex() > 0);
}

void TfmSelectTable::accept() {
  if (FilePageShown()) {
    AcceptFiles();
    return;
  }
  // Adds tables in list order, which is sorted by name.
  QList<QListWidgetItem*> chosen = SelectedInOrder(*lbTables_);
  if (cbDatabases_->currentIndex() <= 0 || chosen.isEmpty()) {
    Messages().ShowWarning(Translate("Sélectionnez les tables à ajouter au modèle de données."));
    return;
  }
  std::string alias = ToStdString(cbDatabases_->currentText());
  // Cleared only after the checks pass, so a refused OK leaves the caller's references as they
  // were.
  references_.Clear();
  for (QListWidgetItem* item : chosen)
    references_.Add(":" + alias + ":" + ToStdString(item->text()));
  database_.SetName(alias);
  database_.FillFromEngine();
  Global().IniFile().WriteBool(kOptionsSection, "ReadableNames", cbReadableNames_->isChecked());
  QDialog::accept();
}

void TfmSelectTable::AcceptFiles() {
  // a directory typed into the file name is opened, as in a file dialog
  const QString typed = edFileName_->text().trimmed();
  // Selected files take precedence; the typed name is used only when nothing is selected.
  QStringList names;
  for (QListWidgetItem* item : SelectedInOrder(*lbFiles_)) names << item->text();
  if (names.isEmpty() && !typed.isEmpty()) {
    // A relative name is resolved against the current directory, while an absolute one is used as
    // it stands.
    QFileInfo target(QDir(directory_), typed);
    if (target.isDir()) {
      SetDirectory(target.absoluteFilePath());
      edFileName_->clear();
      return;
    }
    if (target.isFile()) {
      // Switching to the file's folder refills lbFiles_, but the name has already been collected.
      SetDirectory(target.absolutePath());
      names << target.fileName();
    }
  }
  if (names.isEmpty()) {
    Messages().ShowWarning(Translate("Sélectionnez les tables à ajouter au modèle de données."));
    return;
  }
  // the directory as it is written: paths are case-sensitive here
  const std::string directory = ToStdString(directory_);
  // "/data" with "CLIENTS.DBF" gives "/data/CLIENTS.DBF", and the root "/" gives "/CLIENTS.DBF"
  // without a doubled slash.
  const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
  references_.Clear();
  for (const QString& name : names) references_.Add(prefix + ToStdString(name));
  // The entry is named by the directory without a trailing slash added.
  database_.SetName(directory);
  database_.FillFromEngine();
  Global().IniFile().WriteBool(kOptionsSection, "ReadableNames", cbReadableNames_->isChecked());
  QDialog::accept();
}

bool SelectTables(TStrings& references, TMxDatabaseItem& database, QWidget* parent) {
  // The window is modal, and references and database are changed only on the paths that lead to
  // QDialog::accept().
  TfmSelectTable window(references, database, parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace sorbelin
