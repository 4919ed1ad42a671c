// The report viewer of the administration program: the lines of an analysis report,
// read only, which the user may save to a text file, clear, or leave as they are; the
// reports of the earlier analyses stay reachable from a list above it.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "framework/MxTypes.h"

class QComboBox;
class QPlainTextEdit;

namespace sorbelin {

class TfmViewStrings : public QDialog {
  Q_OBJECT

 public:
  // `earlier`: the reports before this one, the latest last (a list to choose from when
  // there are any).
  TfmViewStrings(const std::string& title, const TStrings& lines, QWidget* parent = nullptr,
                 const std::vector<TStringList>& earlier = {});

  // Writes the lines to the file, one a line (UTF-8); raises EFCreateError when it
  // cannot be written.
  void SaveTo(const std::string& fileName) const;
  // True once the user asked for the report to be cleared.
  bool ClearAsked() const { return clearAsked_; }

 private:
  void Save();
  void ShowLines(const TStrings& lines);

  std::vector<TStringList> reports_;  // with earlier ones: the latest first, as listed
  QComboBox* cbReports_ = nullptr;
  QPlainTextEdit* moLines_;
  bool clearAsked_ = false;
};

// Shows the report (and the earlier ones); true when the user asked to clear them (the
// caller then empties them). Closing the viewer, by its button, Escape or the title bar,
// keeps them.
bool ViewReport(const std::string& title, const TStrings& lines, QWidget* parent = nullptr,
                const std::vector<TStringList>& earlier = {});

}  // namespace sorbelin
