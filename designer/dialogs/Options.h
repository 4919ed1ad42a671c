// The general options: the user's query and data model directories, the size of the
// recent-file lists, the language, and the Word and Excel settings of the Office
// destinations. TOptionsValues with ReadOptions and WriteOptions is what the window reads
// and writes through the settings object, without a window.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace sorbelin {

struct TOptionsValues {
  std::string PrivateQueryPath;
  std::string DMPath;
  int RecentCount = 5;  // 0 to 20
  int Language = 1;     // position in LanguageEntries()
  int WordVersion = 0, WordLanguage = 0, ExcelVersion = 0, ExcelLanguage = 0;
};

// "Francais", "English": the texts stored under "Lang".
const std::vector<std::string>& LanguageEntries();
// The entry the stored text names (without regard to case), the first for another text.
int LanguageIndex(const std::string& stored);

// The options as the settings object holds them: the directories, "Lang" ("English"
// when missing), the recent-list size in use, and "Lang"/"Version" of sections
// "MSWord" and "MSExcel" (positions; a value out of its list reads as 0).
TOptionsValues ReadOptions();
// Writes every option; the recent-list size applies at once (every list is trimmed),
// the private query directory also to the destinations of this session. The language
// takes effect at the next start.
void WriteOptions(const TOptionsValues& values);

// Whether the destination catalogue has a destination of that name ("Word", "Excel").
bool HasDestination(const std::string& name);

class TfmOptions : public QDialog {
  Q_OBJECT

 public:
  explicit TfmOptions(QWidget* parent = nullptr);
  // The values the controls show.
  TOptionsValues Values() const;
  // OK writes the options; Cancel writes nothing.
  void accept() override;

 private:
  QWidget* GeneralPage(const TOptionsValues& values);
  QWidget* LanguagePage(const TOptionsValues& values);
  QWidget* OfficePage(const char* name, const std::vector<const char*>& versions, int version,
                      int language, QComboBox*& versionBox, QComboBox*& languageBox);

  QTabWidget* pcOptions_ = nullptr;
  QLineEdit* edPrivateQueryPath_ = nullptr;
  QLineEdit* edDMPath_ = nullptr;
  QSpinBox* edRecentCount_ = nullptr;
  QComboBox* cobLanguage_ = nullptr;
  QComboBox *cobWordVersion_ = nullptr, *cobWordLanguage_ = nullptr;
  QComboBox *cobExcelVersion_ = nullptr, *cobExcelLanguage_ = nullptr;
  TOptionsValues values_;
};

// Shows the options window; true when confirmed.
bool EditOptions(QWidget* parent = nullptr);

}  // namespace sorbelin
