/*
 * Wraps Qt's non-native file dialog for opening and saving queries, data models, images and other
 * files, and asks where a missing file went. ChooseFileToOpen and ChooseFileToSave take a
 * TOpenRequest and turn its pipe-separated filter into Qt name filters with QtFileFilters. They
 * start in the request's folder when it exists and return the first chosen path, or an empty
 * string on cancel. The open side can also offer the folders of a recent-files list through
 * HistoryFolders.
 */
#include "designer/dialogs/OpenDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "controls/WindowTexts.h"
#include "framework/MxPaths.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"

namespace sorbelin {
std::string ChooseImageFile(QWidget* parent) {
  return ChooseFileToOpen(
      {.ObjectName = "dlgOpenPicture",
       .Title = Translate("Selection d'image"),
       .Filter = Translate("Images (*.bmp;*.png;*.ico;*.jpg;*.jpeg)|*.bmp;*.png;"
                           "*.ico;*.jpg;*.jpeg|Tous (*.*)|*.*"),
       .Directory = {},
       .FileName = {},
       .History = -1,
       .Multiple = false},
      parent);
}

std::string ChooseFileToOpen(const TOpenRequest& request, QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setObjectName(request.ObjectName);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.Multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setWindowTitle(ToQString(request.Title));
  dialog.setNameFilters(QtFileFilters(request.Filter));
  // A negative History skips the recent folders; otherwise the global recent list at that index
  // supplies them.
  if (request.History >= 0) dialog.setHistory(HistoryFolders(Global().History(request.History)));
  QString directory = ToQString(request.Directory);
  // A missing directory, or a path that is not a folder, is ignored, and the dialog keeps its own
  // starting folder.
  if (!directory.isEmpty() && QFileInfo(directory).isDir()) dialog.setDirectory(directory);
  if (!request.FileName.empty()) dialog.selectFile(ToQString(request.FileName));
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog.selectedFiles();
  // The first selected path is returned, and a cancel gives an empty string.
  return chosen.isEmpty() ? std::string() : ToStdString(chosen.front());
}

QStringList QtFileFilters(std::string_view filter) {
  QStringList parts = ToQString(filter).split('|');
  QStringList filters;
  // Parts are taken in pairs, description then patterns, and an unpaired last part is dropped.
  // "Texte|*.txt;*.csv" gives "Texte (*.txt *.csv)", while "Tous (*.*)|*.*" already holds its
  // patterns in parentheses and stays as it is.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(';', ' ');
    if (!description.contains('(' + patterns + ')')) description += " (" + patterns + ")";
    filters.append(description.trimmed());
  }
  return filters;
}

// The folders of the recent files, in list order, each listed once and only if it still exists.
QStringList HistoryFolders(const TMRU& recentFiles) {
  QStringList folders;
  for (int i = 0; i < recentFiles.Count(); ++i) {
    QString folder = QFileInfo(ToQString(recentFiles[i])).absolutePath();
    if (!folders.contains(folder) && QFileInfo(folder).isDir()) folders.append(folder);
  }
  return folders;
}

std::string OpenQueryDialog(QWidget* parent) {
  return ChooseFileToOpen({.ObjectName = "dlgOpenQuery",
                           .Title = Translate("Ouvrir une requête"),
                           .Filter = Translate("Requêtes (*.MQR)|*.MQR"),
                           .Directory = Global().ReadStr(csPrivateQueryPath),
                           .FileName = {},
                           .History = kRecentQueries,
                           .Multiple = true},
                          parent);
}

std::string ChooseFileToSave(const TOpenRequest& options, const char* suffix, QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QString::fromLatin1(options.ObjectName));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt adds this suffix when the typed name has none, so "report" is saved as "report.MQR".
  dialog.setDefaultSuffix(QString::fromLatin1(suffix));
  dialog.setWindowTitle(ToQString(options.Title));
  dialog.setNameFilters(QtFileFilters(options.Filter));
  QString directory = ToQString(options.Directory);
  if (!directory.isEmpty() && QFileInfo(directory).isDir()) dialog.setDirectory(directory);
  if (!options.FileName.empty()) dialog.selectFile(ToQString(options.FileName));
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? std::string() : ToStdString(chosen.front());
}

std::string SaveQueryDialog(const std::string& current, QWidget* parent) {
  return ChooseFileToSave({.ObjectName = "dlgSaveQuery",
                           .Title = Translate("Sauvegarder requête sous..."),
                           .Filter = Translate("Requête (*.MQR)|*.MQR"),
                           .Directory = Global().ReadStr(csPrivateQueryPath),
                           .FileName = current},
                          "MQR", parent);
}

std::string SaveDataModelDialog(const std::string& current, QWidget* parent) {
  return ChooseFileToSave({.ObjectName = "dlgSaveDataModel",
                           .Title = Translate("Enregistrer le modèle de données"),
                           .Filter = Translate("Dict. de données (*.MDD)|*.MDD"),
                           .Directory = Global().ReadStr(csDMPath),
                           .FileName = current},
                          "MDD", parent);
}

std::string OpenDataModelDialog(QWidget* parent) {
  return ChooseFileToOpen({.ObjectName = "dlgOpenDataModel",
                           .Title = Translate("Ouvrir un modèle de données"),
                           .Filter = Translate("Modèle de données (*.MDD)|*.MDD"),
                           .Directory = Global().ReadStr(csDMPath),
                           .FileName = {},
                           .History = kRecentDataModels,
                           .Multiple = false},
                          parent);
}

// Asks whether to look for the file. On Yes, it opens a dialog named after the missing file,
// filtered on its extension and starting in its old folder. Returns true with `path` replaced only
// when a file was chosen; No or a cancel leaves `path` unchanged. The file object is not used.
bool RelocateMissingFile(TMxFile& /*file*/, std::string& path) {
  // The active window, which may be none, parents both the question and the file dialog.
  QWidget* parent = QApplication::activeWindow();
  QMessageBox question(
      QMessageBox::Question, QApplication::applicationDisplayName(),
      ToQString(path + "\n" + Translate("Le fichier requis est introuvable.") + "\n" +
                Translate("Il a pu être renommé, déplacé ou supprimé. Voulez-vous "
                          "le relocaliser ?")),
      QMessageBox::Yes | QMessageBox::No, parent);
  question.setObjectName("mbRelocate");
  if (question.exec() != QMessageBox::Yes) return false;

  TFilePathParts parts = SplitFilePath(path);
  std::string chosen =
      ChooseFileToOpen({.ObjectName = "dlgLocateFile",
                        .Title = TranslateFormat("Localiser %s", parts.FileName()),
                        .Filter = Format("(*%s)|*%s", parts.Extension, parts.Extension),
                        .Directory = parts.Directory,
                        .FileName = parts.FileName(),
                        .History = kRecentQueries,
                        .Multiple = false},
                       parent);
  if (chosen.empty()) return false;
  path = chosen;
  return true;
}

}  // namespace sorbelin
