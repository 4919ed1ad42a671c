/*
 * Moves the general options between the settings object and a tabbed window. ReadOptions gathers
 * the stored values, turning any out-of-range position into 0. The constructor builds each page
 * from those values. Values reads the controls back, and accept hands the result to WriteOptions.
 * WriteOptions groups every settings write between BeginUpdate and EndUpdate, then applies the
 * recent-list size and the private query path to the running session. An office page is built only
 * when the destination catalogue has that destination; otherwise its combo pointers stay null and
 * Values keeps what was read.
 */
#include "designer/dialogs/Options.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxGlob.h"
#include "designer/dialogs/SelectDirectory.h"
#include "destinations/MxDest.h"
#include "framework/F_Errors.h"
#include "framework/MxIniFile.h"
#include "framework/MxText.h"
#include "framework/ScopeGuard.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"

namespace sorbelin {
namespace {

// Upper bound of the recent-file count, shared by the spin box range and both clamps, so the spin
// box can never offer a value that WriteOptions would change.
constexpr int kMaxRecentCount = 20;
constexpr const char* kWordSection = "MSWord";
constexpr const char* kExcelSection = "MSExcel";
// The stored "Version" is a position in these lists, so the order of the entries gives the meaning
// of the values already stored.
const std::vector<const char*> kWordVersions = {"Word 6.0", "Word 7.0/95", "Word 97"};
const std::vector<const char*> kExcelVersions = {"Excel 5.0", "Excel 7.0/95", "Excel 97"};

// Reads a stored position, defaulting to 0; a negative value or one past the list reads as 0. With
// count 3, a stored 5 gives 0 and a stored 2 gives 2.
int ReadPosition(const TIniFile& file, const char* section, const char* key, size_t count) {
  int position = file.ReadInteger(section, key, 0);
  return position >= 0 && static_cast<size_t>(position) < count ? position : 0;
}

}  // namespace

// Built once on first call. The order of the entries is what "Language" and the office "Lang"
// positions refer to.
const std::vector<std::string>& LanguageEntries() {
  static const std::vector<std::string> entries = {"Francais", "English"};
  return entries;
}

// Linear search with SameText, so "english" gives 1. An unknown or empty text gives 0, the first
// entry.
int LanguageIndex(const std::string& stored) {
  const std::vector<std::string>& entries = LanguageEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (SameText(entries[i], stored)) return static_cast<int>(i);
  return 0;
}

// RecentCount comes from the size the recent lists use now, clamped into 0..20, so 35 reads as 20
// and -1 reads as 0.
TOptionsValues ReadOptions() {
  TGlobal& global = Global();
  const TIniFile& file = global.IniFile();
  TOptionsValues values;
  values.PrivateQueryPath = global.ReadStr(csPrivateQueryPath);
  values.DMPath = global.ReadStr(csDMPath);
  values.RecentCount = std::clamp(MRUs().MaxCount(), 0, kMaxRecentCount);
  // The main language is stored as the entry's text, not its position; a missing key reads as
  // "English", position 1.
  values.Language = LanguageIndex(file.ReadString(kOptionsSection, "Lang", "English"));
  size_t languages = LanguageEntries().size();
  values.WordVersion = ReadPosition(file, kWordSection, "Version", kWordVersions.size());
  values.WordLanguage = ReadPosition(file, kWordSection, "Lang", languages);
  values.ExcelVersion = ReadPosition(file, kExcelSection, "Version", kExcelVersions.size());
  values.ExcelLanguage = ReadPosition(file, kExcelSection, "Lang", languages);
  return values;
}

// RecentCount is clamped before anything is written, so the settings file and the recent lists get
// the same number.
void WriteOptions(const TOptionsValues& values) {
  TGlobal& global = Global();
  TIniFile& file = global.IniFile();
  int recentCount = std::clamp(values.RecentCount, 0, kMaxRecentCount);
  {
    // The scope guard makes EndUpdate run even when a write throws; the exception still reaches
    // the caller, where accept shows it.
    file.BeginUpdate();
    TScopeExit write([&file] { file.EndUpdate(); });
    file.WriteInteger(kOptionsSection, "MRUsize", recentCount);
    global.WriteStr(csPrivateQueryPath, values.PrivateQueryPath);
    global.WriteStr(csDMPath, values.DMPath);
    const std::vector<std::string>& languages = LanguageEntries();
    // The position is clamped before indexing, so -1 stores "Francais" and 7 stores the last
    // entry.
    file.WriteString(kOptionsSection, "Lang",
                     languages[static_cast<size_t>(
                         std::clamp(values.Language, 0, static_cast<int>(languages.size()) - 1))]);
    // The office positions are written as given; ReadOptions turns any position outside its list
    // back into 0.
    file.WriteInteger(kWordSection, "Version", values.WordVersion);
    file.WriteInteger(kWordSection, "Lang", values.WordLanguage);
    file.WriteInteger(kExcelSection, "Version", values.ExcelVersion);
    file.WriteInteger(kExcelSection, "Lang", values.ExcelLanguage);
  }
  // Placed after the block, so it runs only once every write has succeeded and EndUpdate has run;
  // the lists are trimmed to the new size.
  MRUs().SetMaxCount(recentCount);
  // There may be no query global; its path is taken back from the global object after the write,
  // not from `values`.
  if (TMxQueryGlobal* queryGlobal = QueryGlobal())
    queryGlobal->PrivateQueryPath = global.PrivateQueryPath();
}

// A name lookup in the destination catalogue; the window uses it to decide which office tabs to
// build.
bool HasDestination(const std::string& name) {
  return DestinationCatalogue().FindByName(name) != nullptr;
}

// ---------------------------------------------------------------- the window

TfmOptions::TfmOptions(QWidget* parent) : QDialog(parent), values_(ReadOptions()) {
  // The pages are filled from values_, which is read once when the window is built; later changes
  // to the settings are not shown.
  setObjectName("fmOptions");
  setWindowTitle(WindowText("|Options"));
  setProperty("helpContext", 3);

  pcOptions_ = new QTabWidget(this);
  pcOptions_->setObjectName("pcOptions");
  pcOptions_->addTab(GeneralPage(values_), WindowText("|General options"));
  pcOptions_->addTab(LanguagePage(values_), WindowText("|Language"));
  // Without this destination its tab is not built, and its two combo pointers stay null for Values
  // to test.
  if (HasDestination("Word"))
    pcOptions_->addTab(OfficePage("tsWord", kWordVersions, values_.WordVersion,
                                  values_.WordLanguage, cobWordVersion_, cobWordLanguage_),
                       "MS-Word");
  if (HasDestination("Excel"))
    pcOptions_->addTab(OfficePage("tsExcel", kExcelVersions, values_.ExcelVersion,
                                  values_.ExcelLanguage, cobExcelVersion_, cobExcelLanguage_),
                       "MS-Excel");
  pcOptions_->setCurrentIndex(0);

  QDialogButtonBox* buttons = AddOkCancelButtons(*this).Box;

  // The tabs take all extra height, with the button box below them.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcOptions_, 1);
  layout->addWidget(buttons);
}

// directoryRow builds a caption, an edit and a Browse button for one directory and returns the
// edit, which is kept as a member.
QWidget* TfmOptions::GeneralPage(const TOptionsValues& values) {
  auto* page = new QWidget(this);
  page->setObjectName("tsGeneral");
  auto* form = new QFormLayout(page);

  auto directoryRow = [this, page, form](const char* caption, const char* editName,
                                         const char* buttonName, const std::string& value) {
    auto* edit = new QLineEdit(ToQString(value), page);
    edit->setObjectName(editName);
    // About forty average characters wide.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40);
    auto* browse = new QPushButton(WindowText("|Browse..."), page);
    browse->setObjectName(buttonName);
    // Not auto-default, so Enter keeps going to the dialog's default button rather than opening
    // the directory chooser.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, [this, edit] {
      // The chooser starts from the edit's current text and may create the folder; when it returns
      // false the edit is left as it was.
      std::string directory = ToStdString(edit->text());
      if (SelectDirectory(directory, sdAllowCreate | sdPerformCreate | sdPrompt, this))
        edit->setText(ToQString(directory));
    });
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    auto* label = new QLabel(WindowText(caption), page);
    label->setBuddy(edit);
    form->addRow(label, row);
    return edit;
  };
  edPrivateQueryPath_ = directoryRow("|Répertoire des &requêtes privées :", "edPrivateQueryPath",
                                     "btBrowsePrivateQueryPath", values.PrivateQueryPath);
  edDMPath_ = directoryRow("|Répertoire des &modèles de données :", "edDMPath", "btBrowseDMPath",
                           values.DMPath);

  edRecentCount_ = new QSpinBox(page);
  edRecentCount_->setObjectName("edRecentCount");
  // The same range as kMaxRecentCount.
  edRecentCount_->setRange(0, kMaxRecentCount);
  edRecentCount_->setValue(values.RecentCount);
  auto* laRecentCount = new QLabel(WindowText("|Documents à mémoriser en fin de session :"), page);
  laRecentCount->setBuddy(edRecentCount_);
  form->addRow(laRecentCount, edRecentCount_);
  return page;
}

namespace {

// Adds one line per entry in order and selects `selected`; callers pass positions that ReadOptions
// has already kept in range.
QComboBox* ComboOf(QWidget* page, const char* name, const std::vector<std::string>& entries,
                   int selected) {
  auto* box = new QComboBox(page);
  box->setObjectName(name);
  for (const std::string& entry : entries) box->addItem(ToQString(entry));
  box->setCurrentIndex(selected);
  return box;
}

}  // namespace

QWidget* TfmOptions::LanguagePage(const TOptionsValues& values) {
  auto* page = new QWidget(this);
  page->setObjectName("tsLanguage");
  auto* form = new QFormLayout(page);
  cobLanguage_ = ComboOf(page, "cobLanguage", LanguageEntries(), values.Language);
  auto* label = new QLabel(WindowText("|Langue :"), page);
  label->setBuddy(cobLanguage_);
  form->addRow(label, cobLanguage_);
  return page;
}

QWidget* TfmOptions::OfficePage(const char* name, const std::vector<const char*>& versions,
                                int version, int language, QComboBox*& versionBox,
                                QComboBox*& languageBox) {
  auto* page = new QWidget(this);
  page->setObjectName(name);
  auto* form = new QFormLayout(page);
  // Drops the two-letter page prefix: "tsWord" gives "Word", so the combos are named
  // "cobWordVersion" and "cobWordLang".
  std::string prefix = std::string(name).substr(2);  // "Word", "Excel"
  // The version texts are copied into strings because ComboOf takes std::string entries.
  versionBox = ComboOf(page, ("cob" + prefix + "Version").c_str(),
                       std::vector<std::string>(versions.begin(), versions.end()), version);
  languageBox = ComboOf(page, ("cob" + prefix + "Lang").c_str(), LanguageEntries(), language);
  auto* laVersion = new QLabel(WindowText("|Version :"), page);
  laVersion->setBuddy(versionBox);
  auto* laLanguage = new QLabel(WindowText("|Langue :"), page);
  laLanguage->setBuddy(languageBox);
  form->addRow(laVersion, versionBox);
  form->addRow(laLanguage, languageBox);
  return page;
}

// Starts from values_, so any option without a control on screen keeps the value that was read.
TOptionsValues TfmOptions::Values() const {
  TOptionsValues values = values_;
  values.PrivateQueryPath = ToStdString(edPrivateQueryPath_->text());
  values.DMPath = ToStdString(edDMPath_->text());
  values.RecentCount = edRecentCount_->value();
  values.Language = cobLanguage_->currentIndex();
  // a page that is not shown keeps what the settings hold
  if (cobWordVersion_) {
    values.WordVersion = cobWordVersion_->currentIndex();
    values.WordLanguage = cobWordLanguage_->currentIndex();
  }
  if (cobExcelVersion_) {
    values.ExcelVersion = cobExcelVersion_->currentIndex();
    values.ExcelLanguage = cobExcelLanguage_->currentIndex();
  }
  return values;
}

void TfmOptions::accept() {
  // a value the settings file cannot hold is shown and the window stays open
  if (!RunHandled(nullptr, [this] { WriteOptions(Values()); })) return;
  QDialog::accept();
}

// Modal. When the result is Accepted, accept has already written the options.
bool EditOptions(QWidget* parent) {
  TfmOptions window(parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace sorbelin
