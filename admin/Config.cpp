/*
 * Edits working copies of the program's destination catalogue and engine datasource descriptions
 * in a two-page dialog. The grid is only a view of `catalogue_`: WriteGridBack copies the cells
 * into the entries before the catalogue changes or is saved, and FillGrid rebuilds the rows from
 * it. On the drivers page, the selected line sets `selected_`, and LoadSelectedValues pushes its
 * values into the controls with `loading_` raised so their handlers stay idle. Every later edit
 * writes through `selected_` and calls RefreshPreview, which copies the description's syntax into
 * the preview's own description and regenerates the preview query's SQL. accept assigns both
 * copies to the program's lists and saves them; any failure keeps the dialog open.
 */
#include "admin/Config.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <vector>

#include "controls/DialogButtons.h"
#include "controls/IniComboBox.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "designer/dialogs/RunDoc.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxIniFile.h"
#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "query/MxQuery.h"

namespace sorbelin {
namespace {

// In the order of TDestinationOutput.
constexpr std::array<const char*, 5> kTypeKeys = {"Dest_Report", "Dest_File", "Dest_Graph",
                                                  "Dest_CrossTab", "Dest_Table"};

// The grid's columns; the first holds the row number and is not edited.
enum TGridColumn { gcNumber, gcName, gcType, gcLibrary, gcExtension, gcColumnCount };

// The engine's driver names fit in this; a longer list would lose its last names.
constexpr size_t kDriverNamesBufferSize = 8096;

// Marks a driver line whose driver the engine does not know.
constexpr int kMissingRole = Qt::UserRole + 1;

// The preview's installation data, beside the program.
constexpr const char* kPreviewModelFile = "defmodel.mxf";
constexpr const char* kPreviewQueryFile = "DefQuery.mxf";

// Where the engines' configuration can be had when its file is missing.
constexpr const char* kSqliteAddress = "https://www.sqlite.org/";
constexpr const char* kOdbcAddress = "https://www.unixodbc.org/";

// A warning with Yes and No, named for the tests.
QMessageBox::StandardButton Ask(QWidget* parent, const char* name, const std::string& text) {
  return AskQuestion(parent, QMessageBox::Warning, name, text, QMessageBox::Yes | QMessageBox::No);
}

// Linear scan using SameText for each entry; an empty list yields false.
bool ContainsIgnoringCase(const TStringList& names, const std::string& name) {
  for (int i = 0; i < names.Count(); ++i)
    if (SameText(names[i], name)) return true;
  return false;
}

// unixODBC's data sources of the user: $ODBCINI, else ~/.odbc.ini.
std::string OdbcDataSourceFile() {
  // getenv gives null when the variable is unset; an empty value is treated the same, so both fall
  // back to the file in the home directory.
  const char* named = std::getenv("ODBCINI");
  if (named && *named) return named;
  return ExpandHomeDir("~/.odbc.ini");
}

// The type cell's editor: free text, completed with the type names (any other text is
// read as a report by the type rule).
class TTypeCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Only an editor that is a QLineEdit gets the completer; any other editor is returned untouched.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      QStringList names;
      for (const char* key : kTypeKeys) names << ToQString(Translate(key));
      // The completer is parented to the edit, so it goes when the editor is destroyed.
      // Case-insensitive matching lets "dest_graph" complete to the translated name.
      auto* completer = new QCompleter(names, edit);
      completer->setCaseSensitivity(Qt::CaseInsensitive);
      completer->setObjectName(QStringLiteral("coTypeNames"));
      edit->setCompleter(completer);
    }
    return editor;
  }
};

// Cells that never received an item give a null pointer here; they read as an empty text instead.
QString CellText(const QTableWidget& grid, int row, int column) {
  const QTableWidgetItem* item = grid.item(row, column);
  return item ? item->text() : QString();
}

}  // namespace

// ---------------------------------------------------------------- rules

TDestinationOutput OutputFromTypeText(const std::string& text) {
  // An index into kTypeKeys is the enum value, because the keys follow TDestinationOutput's order.
  // Either the translation or the raw key matches, compared case-sensitively. For example,
  // "Dest_Graph" returns index 2. An unknown text falls through to doReport.
  for (size_t i = 0; i < kTypeKeys.size(); ++i)
    if (Translate(kTypeKeys[i]) == text || text == kTypeKeys[i])
      return static_cast<TDestinationOutput>(i);
  return doReport;
}

std::string TypeTextOf(TDestinationOutput output) {
  // An output beyond the five keys yields an empty text rather than indexing past the array.
  const auto index = static_cast<size_t>(output);
  return index < kTypeKeys.size() ? Translate(kTypeKeys[index]) : std::string();
}

int32_t RowCountUp(int32_t count) {
  // no bound but the integer's own
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The test is written as count > kMax - 100, so the addition itself never overflows. 250 gives
  // 350; kMax - 50 gives kMax.
  return count > kMax - 100 ? kMax : count + 100;
}

// 250 gives 150. 60 gives 60: a step that would go below zero is refused, not clamped to zero.
int32_t RowCountDown(int32_t count) { return count - 100 >= 0 ? count - 100 : count; }

// ---------------------------------------------------------------- the window

TfmConfig::TfmConfig(QWidget* parent)
    : QDialog(parent),
      catalogue_(std::make_unique<TDestinationList>(nullptr)),
      descriptions_(std::make_unique<TDbEngDatasourceList>(nullptr)),
      previewDescriptions_(std::make_unique<TDbEngDatasourceList>(nullptr)),
      missingDrivers_(std::make_unique<TStringList>()) {
  setObjectName(QStringLiteral("fmConfig"));
  setWindowTitle(QStringLiteral("|Configuration"));
  setProperty("helpContext", 129);

  // --- the working copies ---
  // the preview's description is the program's first, which an empty list lacks
  // (EListError)
  DbEngDatasources().Items(0)->Duplicate(previewDescriptions_.get());
  // Assign copies the program's lists, so the dialog edits only these copies and Cancel leaves the
  // originals untouched.
  catalogue_->Assign(&DestinationCatalogue());
  descriptions_->Assign(&DbEngDatasources());

  // --- the controls ---
  pcMain_ = new QTabWidget(this);
  pcMain_->setObjectName(QStringLiteral("pcMain"));
  pcMain_->addTab(BuildResultsPage(), QStringLiteral("|&Résultats"));
  pcMain_->addTab(BuildDriversPage(), QStringLiteral("|&Pilotes"));
  // The help context follows the visible page: page 0 gives 129, and any other page gives 105.
  connect(pcMain_, &QTabWidget::currentChanged, this,
          [this](int page) { setProperty("helpContext", page == 0 ? 129 : 105); });
  TOkCancelButtons footer = AddOkCancelButtons(*this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcMain_, 1);
  layout->addWidget(footer.Box);
  // The size is in character units: 100 average character widths by 32 line heights.
  resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 32);
  // Runs after every page is built, so all the controls created above exist when the texts are
  // translated.
  TranslateWidgetTexts(*this);
  // the proposals come from the installation settings
  LoadIniComboBoxes(*this, Global().InstallIniFile().FileName());

  // --- opening ---
  LoadPreview();
  pcMain_->setCurrentIndex(0);
  // FillGrid adds a blank entry when the catalogue is empty, so the grid opens with at least one
  // row.
  FillGrid();
  FillDriverList();
}

TfmConfig::~TfmConfig() {
  // The controls go after this part of the window: a field that loses its focus then
  // must not reach the handlers.
  edRowCount_->removeEventFilter(this);
  // disconnect(this) drops every connection from that child to this dialog, including the
  // HandledCommand lambdas that reach members being torn down.
  for (QObject* control : findChildren<QObject*>()) control->disconnect(this);
  // the query refers to the model and to the preview's descriptions
  previewQuery_.reset();
  previewModel_.reset();
}

QWidget* TfmConfig::BuildResultsPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsResults"));
  grdDestinations_ = new QTableWidget(0, gcColumnCount, page);
  grdDestinations_->setObjectName(QStringLiteral("grdDestinations"));
  grdDestinations_->setHorizontalHeaderLabels({WindowText("|N°"), WindowText("|DestName"),
                                               WindowText("|Type"), WindowText("|Fichier .DLL"),
                                               WindowText("|Extension")});
  grdDestinations_->verticalHeader()->hide();
  grdDestinations_->setSelectionMode(QAbstractItemView::SingleSelection);
  grdDestinations_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // One width per TGridColumn value, indexed by the enum.
  const std::array<int, gcColumnCount> widths = {20, 128, 73, 120, 111};
  for (int column = 0; column < gcColumnCount; ++column)
    grdDestinations_->setColumnWidth(column, widths[static_cast<size_t>(column)]);
  grdDestinations_->horizontalHeader()->setStretchLastSection(true);
  // Only the type column gets the completing editor; the other columns use the default editor.
  grdDestinations_->setItemDelegateForColumn(gcType, new TTypeCellDelegate(grdDestinations_));

  auto* btAdd = new QPushButton(QStringLiteral("A&dd"), page);
  btAdd->setObjectName(QStringLiteral("btAdd"));
  auto* btRemove = new QPushButton(QStringLiteral("&Remove"), page);
  btRemove->setObjectName(QStringLiteral("btRemove"));
  auto* btHelp = new QPushButton(QStringLiteral("|Aide"), page);
  btHelp->setObjectName(QStringLiteral("btHelpResults"));
  connect(btAdd, &QPushButton::clicked, this, HandledCommand(btAdd, [this] { AddDestination(); }));
  connect(btRemove, &QPushButton::clicked, this,
          HandledCommand(btRemove, [this] { RemoveDestination(); }));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btAdd);
  buttons->addWidget(btRemove);
  buttons->addStretch(1);
  buttons->addWidget(btHelp);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(grdDestinations_, 1);
  layout->addLayout(buttons);
  return page;
}

QWidget* TfmConfig::BuildDriversPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsDrivers"));
  lbDrivers_ = new QListWidget(page);
  lbDrivers_->setObjectName(QStringLiteral("lbDrivers"));
  auto* laDrivers = new QLabel(QStringLiteral("|&Liste des pilotes :"), page);
  laDrivers->setBuddy(lbDrivers_);
  // The list's rows line up with descriptions_ by position, which SelectDriver relies on.
  connect(lbDrivers_, &QListWidget::currentRowChanged, this,
          HandledCommand(lbDrivers_, [this] { SelectDriver(lbDrivers_->currentRow()); }));

  auto* btRefresh = new QPushButton(QStringLiteral("|&Rafraichir"), page);
  btRefresh->setObjectName(QStringLiteral("btRefresh"));
  auto* btDelete = new QPushButton(QStringLiteral("|&Supprimer"), page);
  btDelete->setObjectName(QStringLiteral("btDelete"));
  auto* btDriverConfig = new QPushButton(QStringLiteral("|&Driver Config."), page);
  btDriverConfig->setObjectName(QStringLiteral("btDriverConfig"));
  auto* btHelp = new QPushButton(QStringLiteral("|Aide"), page);
  btHelp->setObjectName(QStringLiteral("btHelpDrivers"));
  connect(btRefresh, &QPushButton::clicked, this,
          HandledCommand(btRefresh, [this] { RefreshDrivers(); }));
  connect(btDelete, &QPushButton::clicked, this,
          HandledCommand(btDelete, [this] { RemoveDriver(); }));
  connect(btDriverConfig, &QPushButton::clicked, this,
          HandledCommand(btDriverConfig, [this] { OpenDriverConfiguration(); }));

  // Each sub-page builder registers its controls in capabilityBoxes_ and textFields_. That is how
  // LoadSelectedValues and the key handling find them later.
  pcSyntax_ = new QTabWidget(page);
  pcSyntax_->setObjectName(QStringLiteral("pcSyntax"));
  pcSyntax_->addTab(BuildSyntaxPage(), QStringLiteral("|Syntaxe"));
  pcSyntax_->addTab(BuildServerPage(), QStringLiteral("|Serveur"));
  pcSyntax_->addTab(BuildFormatsPage(), QStringLiteral("|Formats"));

  auto* gbPreview = new QGroupBox(QStringLiteral("|Apercu SQL"), page);
  gbPreview->setObjectName(QStringLiteral("gbPreview"));
  memSQL_ = new QPlainTextEdit(gbPreview);
  memSQL_->setObjectName(QStringLiteral("memSQL"));
  memSQL_->setReadOnly(true);
  memSQL_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memSQL_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* previewLayout = new QVBoxLayout(gbPreview);
  previewLayout->addWidget(memSQL_);

  auto* left = new QVBoxLayout;
  left->addWidget(laDrivers);
  left->addWidget(lbDrivers_, 1);
  left->addWidget(btRefresh);
  left->addWidget(btDelete);
  left->addWidget(btDriverConfig);
  left->addWidget(btHelp);
  auto* right = new QVBoxLayout;
  right->addWidget(pcSyntax_);
  right->addWidget(gbPreview, 1);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 1);
  // The driver list takes a quarter of the width and the options take three quarters.
  layout->addLayout(right, 3);
  return page;
}

QCheckBox* TfmConfig::AddCapabilityBox(QWidget* page, const char* name, const char* caption,
                                       TSQLCapabilities capability) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), page);
  box->setObjectName(QString::fromLatin1(name));
  // Registering the pair lets LoadSelectedValues set every box from the selected description's
  // capability set in one loop.
  capabilityBoxes_.emplace_back(box, capability);
  // Toggles caused by LoadSelectedValues also arrive here; CapabilityChanged ignores them while
  // `loading_` is set.
  connect(box, &QCheckBox::toggled, this, HandledCommand(box, [this, box, capability] {
            CapabilityChanged(capability, box->isChecked());
          }));
  return box;
}

TIniComboBox* TfmConfig::AddTextField(QWidget* page, const char* name, const char* section,
                                      std::string TDbEngDatasource::*field) {
  auto* box = new TIniComboBox(page);
  box->setObjectName(QString::fromLatin1(name));
  box->SetIniSection(QString::fromLatin1(section));
  // An empty section turns automatic lookup off. `section` must not be null, because it is
  // dereferenced here.
  box->SetIniAutoFind(*section != '\0');
  textFields_.emplace_back(box, field);
  auto store = [this, box, field] {
    if (loading_ || !selected_) return;
    // Reads currentText, so both a typed text and a chosen proposal are stored.
    selected_->*field = ToStdString(box->currentText());
    RefreshPreview();
  };
  // The combo must be editable: lineEdit() is used without a null check.
  connect(box->lineEdit(), &QLineEdit::editingFinished, this, HandledCommand(box, store));
  // a proposal chosen from the list counts at once
  connect(box, &QComboBox::activated, this, HandledCommand(box, store));
  return box;
}

QWidget* TfmConfig::BuildSyntaxPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsSyntax"));
  auto* boxes = new QVBoxLayout;
  boxes->addWidget(
      AddCapabilityBox(page, "cbPrefixAsField", "|Préfixer champs résultat", scPrefixAsField));
  boxes->addWidget(
      AddCapabilityBox(page, "cbQuoteAsField", "|Délimiter champs résultat", scQuoteAsField));
  boxes->addWidget(
      AddCapabilityBox(page, "cbQuoteTableName", "|Délimiter tables", scQuoteTableName));
  boxes->addWidget(AddCapabilityBox(page, "cbPrefixSourceField", "|Préfixer champs source",
                                    scPrefixSourceField));
  boxes->addWidget(
      AddCapabilityBox(page, "cbQuoteSourceField", "|Délimiter champs source", scQuoteSourceField));
  boxes->addStretch(1);
  TIniComboBox* concat =
      AddTextField(page, "cbConcatOperator", "", &TDbEngDatasource::SQLStringConcatOperator);
  concat->addItems({QStringLiteral("+"), QStringLiteral("||")});
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("|Opérateur de concaténation"), concat);
  fields->addRow(
      QStringLiteral("|Délimiteur de champs"),
      AddTextField(page, "cbFieldQuoter", "SQL.FieldQuoters", &TDbEngDatasource::FieldQuoter));
  fields->addRow(QStringLiteral("|Délimiteur de constantes"),
                 AddTextField(page, "cbConstantQuoter", "SQL.FieldQuoters",
                              &TDbEngDatasource::ConstantQuoter));
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(boxes);
  layout->addLayout(fields, 1);
  return page;
}

QWidget* TfmConfig::BuildServerPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsServer"));
  auto* layout = new QGridLayout(page);
  layout->addWidget(
      AddCapabilityBox(page, "cbCalculatedSum", "|Agrégats calculés", scCalculatedSum), 0, 0);
  // Kept as a member because RefreshPreview reads it to enable or disable the row-limit controls.
  cbLimitRows_ = AddCapabilityBox(page, "cbLimitRows", "|Limiter lignes réponse", scLimitRows);
  layout->addWidget(cbLimitRows_, 1, 0);
  cbLimitRowsSyntax_ =
      AddTextField(page, "cbLimitRowsSyntax", "", &TDbEngDatasource::SQLLimitRowsSyntax);
  // This item is index 0, which CapabilityChanged picks when row limiting is turned on with an
  // empty syntax.
  cbLimitRowsSyntax_->addItem(QStringLiteral("LIMIT TO %d ROWS"));
  layout->addWidget(cbLimitRowsSyntax_, 1, 1);

  laRowCount_ = new QLabel(QStringLiteral("|Nombre de lignes"), page);
  laRowCount_->setObjectName(QStringLiteral("laRowCount"));
  edRowCount_ = new QLineEdit(page);
  edRowCount_->setObjectName(QStringLiteral("edRowCount"));
  // The filter is removed in the destructor before the field is destroyed.
  edRowCount_->installEventFilter(this);
  // only typed digits: no pasting through the context menu or a drop either
  edRowCount_->setContextMenuPolicy(Qt::NoContextMenu);
  edRowCount_->setAcceptDrops(false);
  laRowCount_->setBuddy(edRowCount_);
  btRowCountUp_ = new QToolButton(page);
  btRowCountUp_->setObjectName(QStringLiteral("btRowCountUp"));
  btRowCountUp_->setArrowType(Qt::UpArrow);
  btRowCountDown_ = new QToolButton(page);
  btRowCountDown_->setObjectName(QStringLiteral("btRowCountDown"));
  btRowCountDown_->setArrowType(Qt::DownArrow);
  connect(edRowCount_, &QLineEdit::editingFinished, this,
          HandledCommand(edRowCount_, [this] { StoreRowCount(); }));
  connect(btRowCountUp_, &QToolButton::clicked, this,
          HandledCommand(btRowCountUp_, [this] { StepRowCount(true); }));
  connect(btRowCountDown_, &QToolButton::clicked, this,
          HandledCommand(btRowCountDown_, [this] { StepRowCount(false); }));
  auto* count = new QHBoxLayout;
  count->addWidget(edRowCount_, 1);
  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  arrows->addWidget(btRowCountUp_);
  arrows->addWidget(btRowCountDown_);
  count->addLayout(arrows);
  layout->addWidget(laRowCount_, 2, 0, Qt::AlignRight);
  layout->addLayout(count, 2, 1);

  // Capabilities the window carries through unchanged: shown, out of the user's reach.
  QCheckBox* limitTime =
      AddCapabilityBox(page, "cbLimitTime", "|Limiter temps requête", scLimitTime);
  cbCreateViews_ = AddCapabilityBox(page, "cbCreateViews", "|Créer des vues", scCreateViews);
  cbAgregateViews_ =
      AddCapabilityBox(page, "cbAgregateViews", "|Vues avec agrégats", scAgregateViews);
  // The three boxes share one grid cell and stay hidden. LoadSelectedValues still sets them, and
  // the create-views box still decides whether the aggregate-views box is enabled.
  for (QCheckBox* hidden : {limitTime, cbCreateViews_, cbAgregateViews_}) {
    hidden->setVisible(false);
    layout->addWidget(hidden, 3, 0);
  }
  // The stretch on the empty row 4 keeps the visible rows packed at the top.
  layout->setRowStretch(4, 1);
  layout->setColumnStretch(1, 1);
  return page;
}

QWidget* TfmConfig::BuildFormatsPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsFormats"));
  auto* layout = new QFormLayout(page);
  layout->addRow(
      AddCapabilityBox(page, "cbQuoteDates", "|Délimiter les constantes dates", scQuoteDates));
  layout->addRow(
      QStringLiteral("|Format saisie date"),
      AddTextField(page, "cbDateEditor", "SQL.DateEditors", &TDbEngDatasource::SQLDateEditor));
  layout->addRow(QStringLiteral("|Formatage de dates"),
                 AddTextField(page, "cbDateFormater", "SQL.DateFormaters",
                              &TDbEngDatasource::SQLDateFormater));
  return page;
}

void TfmConfig::LoadPreview() {
  try {
    // Missing installation data is said once, here; nobody is asked where it went.
    TServicesScope quiet;
    quiet->RelocateFile = nullptr;
    // The query is built in a local and moved in only after both files load. So HasPreview stays
    // false on any failure, even when the model already loaded.
    previewModel_ = std::make_unique<TMxDataModel>();
    previewModel_->LoadFromFileAs(PathIgnoringCase(ProgramDir(), kPreviewModelFile), "Admin", "");
    auto query = std::make_unique<TMxQuery>();
    // The query reads the preview's single duplicated description, not descriptions_.
    // RefreshPreview overwrites that description's syntax before each generation.
    query->SetDatasources(previewDescriptions_.get());
    query->SetDataModel(previewModel_.get());
    query->LoadFromFile(PathIgnoringCase(ProgramDir(), kPreviewQueryFile));
    previewQuery_ = std::move(query);
  } catch (const std::exception& error) {
    // Only std::exception-derived errors are caught here; anything else leaves the constructor.
    previewQuery_.reset();
    Messages().ShowWarning(ExceptionMessage(error));
  }
}

// ---------------------------------------------------------------- destinations

void TfmConfig::FillGrid() {
  // An empty catalogue gets one blank entry, so the grid never shows zero rows.
  if (catalogue_->Count() == 0) catalogue_->Add();
  grdDestinations_->setRowCount(catalogue_->Count());
  int row = 0;
  for (TDestinationItem* entry : *catalogue_) {
    // The number column is 1-based and read-only; it is never written back.
    auto* number = new QTableWidgetItem(QString::number(row + 1));
    number->setFlags(number->flags() & ~Qt::ItemIsEditable);
    grdDestinations_->setItem(row, gcNumber, number);
    grdDestinations_->setItem(row, gcName, new QTableWidgetItem(ToQString(entry->GetName())));
    grdDestinations_->setItem(row, gcType,
                              new QTableWidgetItem(ToQString(TypeTextOf(entry->Output))));
    grdDestinations_->setItem(row, gcLibrary, new QTableWidgetItem(ToQString(entry->DllName)));
    grdDestinations_->setItem(row, gcExtension, new QTableWidgetItem(ToQString(entry->Extension)));
    ++row;
  }
  // The current cell is kept while it still points at an existing row; otherwise the first row's
  // name cell becomes current.
  if (grdDestinations_->currentRow() < 0 || grdDestinations_->currentRow() >= row)
    grdDestinations_->setCurrentCell(0, gcName);
}

void TfmConfig::WriteGridBack() {
  int row = 0;
  // Rows and entries are paired by position. This must run before the catalogue gains or loses an
  // entry, while both still line up.
  for (TDestinationItem* entry : *catalogue_) {
    entry->SetName(ToStdString(CellText(*grdDestinations_, row, gcName)));
    // An unrecognized type text is stored as a report.
    entry->Output = OutputFromTypeText(ToStdString(CellText(*grdDestinations_, row, gcType)));
    entry->DllName = ToStdString(CellText(*grdDestinations_, row, gcLibrary));
    entry->Extension = ToStdString(CellText(*grdDestinations_, row, gcExtension));
    ++row;
  }
}

void TfmConfig::AddDestination() {
  catalogue_->Add();
  // The new last entry has no grid row yet, so CellText gives it empty texts. FillGrid then shows
  // it as a blank row.
  WriteGridBack();
  FillGrid();
}

void TfmConfig::RemoveDestination() {
  if (catalogue_->Count() == 0) return;
  // A lone blank row is kept; removing it would only bring it back through FillGrid's
  // empty-catalogue rule.
  if (catalogue_->Count() == 1 && CellText(*grdDestinations_, 0, gcName).isEmpty()) return;
  const int row = grdDestinations_->currentRow();
  if (row < 0 || row >= catalogue_->Count()) return;
  const std::string name = ToStdString(CellText(*grdDestinations_, row, gcName));
  if (Ask(this, "mbRemoveDestination",
          Translate("Attention, vous allez supprimer un résultat.") +
              Translate(" Certaines extractions pourraient ne plus fonctionner.") +
              TranslateFormat("Confirmez-vous la suppression du résultat %s ?", name)) ==
      QMessageBox::No)
    return;
  // Pending cell edits are saved while the rows still match the entries. After Free, every later
  // entry moves up one position.
  WriteGridBack();
  // FillGrid then rebuilds the rows from what the catalogue holds after Free.
  catalogue_->Items(row)->Free();
  FillGrid();
}

// ---------------------------------------------------------------- drivers

void TfmConfig::FillDriverList() {
  const QIcon normal = style()->standardIcon(QStyle::SP_DriveHDIcon);
  const QIcon missing = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  {
    // Signals are blocked so that clearing and refilling the list do not call SelectDriver with
    // rows that are being replaced.
    const QSignalBlocker quiet(lbDrivers_);
    lbDrivers_->clear();
    for (TDbEngDatasource* description : *descriptions_) {
      // missingDrivers_ is filled only by RefreshDrivers; until the first refresh, every line gets
      // the normal icon.
      const bool unknown = ContainsIgnoringCase(*missingDrivers_, description->GetName());
      auto* line = new QListWidgetItem(unknown ? missing : normal,
                                       ToQString(description->GetName()), lbDrivers_);
      line->setData(kMissingRole, unknown);
    }
  }
  // Cleared first, so an empty list leaves nothing selected.
  selected_ = nullptr;
  if (lbDrivers_->count() > 0) {
    const QSignalBlocker quiet(lbDrivers_);
    lbDrivers_->setCurrentRow(0);
  }
  // Called directly because the signal was blocked. With an empty list, the row is -1, selected_
  // stays null, and the controls keep their previous values.
  SelectDriver(lbDrivers_->currentRow());
}

void TfmConfig::SelectDriver(int row) {
  // A row outside descriptions_ selects nothing.
  selected_ = row >= 0 && row < descriptions_->Count() ? descriptions_->Items(row) : nullptr;
  LoadSelectedValues();
}

void TfmConfig::LoadSelectedValues() {
  if (!selected_) return;
  // Setting the boxes and texts emits their change signals; `loading_` keeps those handlers from
  // writing the values back or refreshing once per control.
  loading_ = true;
  for (auto [box, capability] : capabilityBoxes_)
    box->setChecked(selected_->SQLCapabilities.Contains(capability));
  // The enable state is set here because the CapabilityChanged path that usually sets it is muted
  // during loading.
  cbAgregateViews_->setEnabled(cbCreateViews_->isChecked());
  for (auto [box, field] : textFields_) box->setEditText(ToQString(selected_->*field));
  edRowCount_->setText(QString::number(selected_->SQLLimitRowCount));
  loading_ = false;
  // One refresh once everything is shown, instead of one per control.
  RefreshPreview();
}

void TfmConfig::CapabilityChanged(TSQLCapabilities capability, bool checked) {
  if (loading_ || !selected_) return;
  if (checked)
    selected_->SQLCapabilities.Include(capability);
  else
    selected_->SQLCapabilities.Exclude(capability);
  if (capability == scCreateViews) cbAgregateViews_->setEnabled(checked);
  // Turning on row limiting with an empty syntax picks the first proposal, so the generated SQL
  // has a syntax to use.
  if (capability == scLimitRows && checked && cbLimitRowsSyntax_->currentText().isEmpty())
    cbLimitRowsSyntax_->setCurrentIndex(0);
  RefreshPreview();
}

bool TfmConfig::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edRowCount_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // a pasted text is typed all at once
    if (key->matches(QKeySequence::Paste)) return true;
    // Backspace counts as a typed character, as in the count fields this window always
    // had; Delete and the shortcuts (select all, copy) are no typed characters
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
      return QDialog::eventFilter(watched, event);
    // Keys with no text, such as the arrows and Delete, pass. For example, "7" passes, "a" or a
    // space is swallowed, and Backspace's "\b" is swallowed too.
    for (QChar c : key->text()) {
      const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
      if (c == QLatin1Char('\b') || (c.isPrint() && !digit)) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfmConfig::keyPressEvent(QKeyEvent* event) {
  // Enter in a field of the description applies it (the field has stored its text and
  // the preview follows); it does not confirm the window, which would write the
  // installation's files
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QWidget* focused = focusWidget();
  bool inField = focused == edRowCount_;
  // Both the combo and its inner line edit count, because focus can rest on either.
  for (const auto& [box, field] : textFields_)
    inField = inField || focused == box || focused == box->lineEdit();
  if (enter && inField) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfmConfig::StoreRowCount() {
  if (loading_ || !selected_) return;
  // An empty field is taken as 1 and shown as such.
  if (edRowCount_->text().isEmpty()) edRowCount_->setText(QStringLiteral("1"));
  const std::string text = ToStdString(edRowCount_->text());
  int32_t count = 0;
  // from_chars must consume the whole text. "123" gives 123; a value above the int32 range, such
  // as "99999999999", reports result_out_of_range and fails.
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (failure != std::errc() || end != text.data() + text.size()) {
    // The field gets the stored value back before the error is raised, so it never keeps text that
    // was refused.
    edRowCount_->setText(QString::number(selected_->SQLLimitRowCount));
    throw EConvertError(TranslateFormat("'%s' n'est pas un nombre entier valide", text));
  }
  selected_->SQLLimitRowCount = count;
  RefreshPreview();
}

void TfmConfig::StepRowCount(bool up) {
  if (!selected_) return;
  // The description changes first, and the field then shows the stored value. setText does not
  // emit editingFinished, so StoreRowCount is not re-entered.
  selected_->SQLLimitRowCount =
      up ? RowCountUp(selected_->SQLLimitRowCount) : RowCountDown(selected_->SQLLimitRowCount);
  edRowCount_->setText(QString::number(selected_->SQLLimitRowCount));
}

void TfmConfig::RefreshPreview() {
  if (!selected_) return;
  // The enable state is set before the preview check, so it applies even when there is no preview.
  const bool limited = cbLimitRows_->isChecked();
  for (QWidget* control :
       {static_cast<QWidget*>(cbLimitRowsSyntax_), static_cast<QWidget*>(laRowCount_),
        static_cast<QWidget*>(edRowCount_), static_cast<QWidget*>(btRowCountUp_),
        static_cast<QWidget*>(btRowCountDown_)})
    control->setEnabled(limited);
  memSQL_->clear();
  if (!previewQuery_) {
    memSQL_->setPlainText(ToQString(Translate("Aperçu non disponible")));
    return;
  }
  try {
    TSQLSyntaxProperties syntax;
    SyntaxFromDatasource(*selected_, syntax);
    // The selected driver's syntax is copied onto the preview's own description. The preview shows
    // that dialect without the preview query ever touching descriptions_.
    SyntaxToDatasource(*previewDescriptions_->Items(0), syntax);
    previewQuery_->GenerateSQL(true);
    QStringList lines;
    // Only the first step's SQL is shown; a query without steps leaves the box empty.
    if (previewQuery_->Steps().Count() > 0) {
      const TStrings& sql = previewQuery_->Steps().Items(0)->SQL;
      for (int i = 0; i < sql.Count(); ++i) lines << ToQString(sql[i]);
    }
    memSQL_->setPlainText(lines.join(QLatin1Char('\n')));
  } catch (const EMxException& error) {
    memSQL_->setPlainText(
        ToQString(Translate("Erreur, les options de syntaxe SQL sont probablement incorrectes.")) +
        QLatin1Char('\n') + ToQString(error.Message()));
  } catch (const std::exception&) {
    memSQL_->setPlainText(ToQString(Translate("Erreur de construction de l'ordre SQL")));
  }
}

void TfmConfig::RefreshDrivers() {
  std::vector<uint8_t> buffer(kDriverNamesBufferSize);
  // The engine fills a fixed-size byte buffer, and BufferToStrings splits it into names.
  EnsureDriver().GetDriverNames(buffer.data(), buffer.size());
  TStringList engineNames;
  BufferToStrings(buffer, engineNames);

  // The missing set is recomputed from scratch on each refresh.
  missingDrivers_->Clear();
  TStringList listed;
  for (TDbEngDatasource* description : *descriptions_) {
    listed.Add(description->GetName());
    // A description unknown to the engine is kept and only marked. For example, with descriptions
    // {STANDARD, Foo} and engine names {foo, Bar}: Foo matches foo, STANDARD is marked missing,
    // and Bar is added below.
    if (!ContainsIgnoringCase(engineNames, description->GetName()))
      missingDrivers_->Add(description->GetName());
  }
  for (int i = 0; i < engineNames.Count(); ++i) {
    if (ContainsIgnoringCase(listed, engineNames[i])) continue;
    // The new description carries only the engine's name. Adding it to `listed` means a name the
    // engine reports twice adds one description.
    descriptions_->Add()->SetName(engineNames[i]);
    listed.Add(engineNames[i]);
  }
  // Rebuilding the list also resets the selection to the first line.
  FillDriverList();
  if (missingDrivers_->Count() > 0)
    Messages().ShowWarning(
        Translate("Attention, certains pilotes sont introuvables sur ce poste.") +
        Translate("Veuillez vérifier votre configuration de bases de données."));
}

void TfmConfig::RemoveDriver() {
  // Only a description named exactly "STANDARD", compared case-sensitively, is protected; with
  // nothing selected the command does nothing.
  if (!selected_ || selected_->GetName() == "STANDARD") return;
  // the message's two parts on two lines
  if (Ask(this, "mbRemoveDriver",
          Translate("Attention, la suppression d'un driver peut entrainer le "
                    "non-fonctionnement du logiciel.") +
              "\n" +
              TranslateFormat("Confirmez-vous la suppression du driver %s ?",
                              selected_->GetName())) == QMessageBox::No)
    return;
  TDbEngDatasource* removed = selected_;
  // selected_ is cleared before Free, so no handler reached during the rebuild reads the freed
  // description.
  selected_ = nullptr;
  removed->Free();
  FillDriverList();
}

void TfmConfig::OpenDriverConfiguration() {
  // This platform has no administration program of the engines: what configures them
  // is a file, which the desktop opens.
  const std::string engine = EnsureDriver().GetDriverName();
  // These are case-sensitive substring tests on the engine's name, and the first test wins.
  if (engine.find("SQLite") != std::string::npos) {
    RunDocument(PathIgnoringCase(RootDir(), "ALIASES.INI"), kSqliteAddress, true, this);
  } else if (engine.find("ODBC") != std::string::npos) {
    RunDocument(OdbcDataSourceFile(), kOdbcAddress, true, this);
  } else {
    Messages().ShowInformation(
        TranslateFormat("Le moteur %s n'a pas de programme de configuration.", engine));
  }
}

// ---------------------------------------------------------------- OK

void TfmConfig::accept() {
  try {
    // Cell edits not yet written back reach the catalogue copy before it is assigned.
    WriteGridBack();
    TDestinationList& catalogue = DestinationCatalogue();
    // The catalogue is assigned and saved before the descriptions. If saving the descriptions
    // fails, the catalogue has already been replaced and written.
    catalogue.Assign(catalogue_.get());
    catalogue.SaveToFile(RootDir() + DestFileName());
    TDbEngDatasourceList& descriptions = DbEngDatasources();
    descriptions.Assign(descriptions_.get());
    descriptions.SaveToFile(RootDir() + DatasourceFileName());
  } catch (const std::exception& error) {
    // Returning before QDialog::accept keeps the dialog open after the error is reported.
    HandleException("TfmConfig", error);
    return;
  }
  QDialog::accept();
}

bool ShowConfiguration(QWidget* parent) {
  TfmConfig window(parent);
  // The lookups go by object name; if either is missing, the sub-pages open on whichever page was
  // current when built.
  QWidget* syntax = window.findChild<QWidget*>(QStringLiteral("tsSyntax"));
  if (auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pcSyntax")); pages && syntax)
    pages->setCurrentWidget(syntax);
  // The dialog lives on the stack, so its copies and preview objects go when this returns.
  return window.exec() == QDialog::Accepted;
}

}  // namespace sorbelin
