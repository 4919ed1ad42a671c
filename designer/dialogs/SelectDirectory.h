// The directory chooser: Qt's own file dialog in directory mode (files of the folder shown
// greyed), with the choices of typing a directory, creating one that does not exist, and
// asking before creating it.
#pragma once

#include <QFileDialog>
#include <string>

namespace sorbelin {

// The chooser's options, combined with "|".
enum TSelectDirOption : int {
  sdAllowCreate = 1,    // the directory may be typed
  sdPerformCreate = 2,  // a chosen directory that does not exist is created
  sdPrompt = 4,         // before creating a typed directory, the user confirms
};

class TSelectDirDlg : public QFileDialog {
  Q_OBJECT

 public:
  // Opens on `directory` when it exists, else on the current directory.
  TSelectDirDlg(const std::string& directory, int options, QWidget* parent = nullptr);

  // The chosen directory, absolute, without trailing separator.
  std::string Directory() const;
  // A typed directory that does not exist is created first (sdPerformCreate), after the
  // question when sdPrompt asks for it; No keeps the dialog open.
  void accept() override;

 private:
  int options_;
};

// Opens the chooser on `directory`; true with `directory` changed to the choice. The
// choice keeps its case: names differ by case on this platform.
bool SelectDirectory(std::string& directory, int options, QWidget* parent = nullptr);

}  // namespace sorbelin
