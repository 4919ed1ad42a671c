/*
 * Chooses a directory with Qt's own file dialog in directory mode, with translated labels. The
 * option bits decide whether a name may be typed, and whether accept first creates a missing
 * directory, optionally after a question. SelectDirectory runs the dialog modally and writes the
 * chosen absolute, cleaned path back into the caller's string only on OK.
 */
#include "designer/dialogs/SelectDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "controls/WindowTexts.h"
#include "framework/F_Errors.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

TSelectDirDlg::TSelectDirDlg(const std::string& directory, int options, QWidget* parent)
    : QFileDialog(parent), options_(options) {
  setObjectName("dlgSelectDirectory");
  // Qt's own dialog on every desktop: the same options and behaviour everywhere.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::Directory);
  setAcceptMode(QFileDialog::AcceptOpen);
  setWindowTitle(ToQString(Translate("Sélection du répertoire")));
  setLabelText(QFileDialog::LookIn, ToQString(Translate("&Répertoires")));
  setLabelText(QFileDialog::FileName, ToQString(Translate("&Nom du répertoire")));
  setLabelText(QFileDialog::FileType, ToQString(Translate("&Fichiers : (*.*)")));
  setLabelText(QFileDialog::Accept, ToQString(Translate("Ok")));
  setLabelText(QFileDialog::Reject, ToQString(Translate("Annuler")));
  // Qt gives only the name's label a buddy: the others would show their "&" as a letter
  // instead of reaching their list from the keyboard.
  auto buddy = [this](const char* labelName, const char* controlName) {
    // The label and control are looked up by the object names Qt's dialog gives its children. When
    // either is not found, the label is left as it is.
    auto* label = findChild<QLabel*>(labelName);
    auto* control = findChild<QWidget*>(controlName);
    if (label && control) label->setBuddy(control);
  };
  buddy("lookInLabel", "lookInCombo");
  buddy("fileTypeLabel", "fileTypeCombo");
  QString start = ToQString(directory);
  // An empty start, or one that is not an existing directory, falls back to the process's current
  // directory.
  setDirectory(!start.isEmpty() && QFileInfo(start).isDir() ? start : QDir::currentPath());
  // Without sdAllowCreate the name is only chosen from the folders shown.
  if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
    name->setReadOnly(!(options_ & sdAllowCreate));
}

std::string TSelectDirDlg::Directory() const {
  // When nothing is selected, an empty path is returned. Otherwise the first selection is made
  // absolute and cleaned: "a/b/../c/" becomes the absolute form of "a/c".
  QStringList chosen = selectedFiles();
  if (chosen.isEmpty()) return {};
  return ToStdString(QDir::cleanPath(QFileInfo(chosen.front()).absoluteFilePath()));
}

void TSelectDirDlg::accept() {
  QString path = ToQString(Directory());
  // Creation is tried only for a non-empty path that does not exist, and only with
  // sdPerformCreate. Without that option, the missing path is accepted as it stands.
  if (!path.isEmpty() && !QFileInfo::exists(path) && (options_ & sdPerformCreate)) {
    if (options_ & sdPrompt) {
      QMessageBox question(
          QMessageBox::Question, windowTitle(),
          ToQString(Translate("The specified directory does not exist. Create it?")),
          QMessageBox::Yes | QMessageBox::No, this);
      question.setObjectName("mbCreateDirectory");
      // Any answer but Yes returns without accepting, so the dialog stays open for another choice.
      if (question.exec() != QMessageBox::Yes) return;
    }
    // mkpath also creates the missing parent directories. On failure the warning is shown and the
    // dialog stays open.
    if (!QDir().mkpath(path)) {
      Messages().ShowWarning(
          TranslateFormat("Impossible de créer le répertoire %s", ToStdString(path)));
      return;
    }
  }
  QFileDialog::accept();
}

bool SelectDirectory(std::string& directory, int options, QWidget* parent) {
  TSelectDirDlg dialog(directory, options, parent);
  // On cancel, `directory` keeps its value.
  if (dialog.exec() != QDialog::Accepted) return false;
  directory = dialog.Directory();
  return true;
}

}  // namespace sorbelin
