// The report viewer of the administration program: the lines of an analysis report,
// read only, which the user may save to a text file, clear, or leave as they are.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace sorbelin {

class TStrings;

class TfmViewStrings : public QDialog {
  Q_OBJECT

 public:
  TfmViewStrings(const std::string& title, const TStrings& lines, QWidget* parent = nullptr);

  // Writes the lines to the file, one a line (UTF-8); raises EFCreateError when it
  // cannot be written.
  void SaveTo(const std::string& fileName) const;
  // True once the user asked for the report to be cleared.
  bool ClearAsked() const { return clearAsked_; }

 private:
  void Save();

  QPlainTextEdit* moLines_;
  bool clearAsked_ = false;
};

// Shows the report; true when the user asked to clear it (the caller then empties it).
// Closing the viewer, by its button, Escape or the title bar, keeps the report.
bool ViewReport(const std::string& title, const TStrings& lines, QWidget* parent = nullptr);

}  // namespace sorbelin
