// Opening queries and data models, and finding a file a document needs that is not where
// it was: Qt's own file dialogs with the system's filters and titles, starting in the
// folders of the options, the folders of the recent files offered as history.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

class QWidget;

namespace sorbelin {

class TMRU;
class TMxFile;

// What a file-open dialog shows and where it starts.
struct TOpenRequest {
  const char* ObjectName = "dlgOpenFile";
  std::string Title;
  std::string Filter;     // as the dictionary holds it: "Requêtes (*.MQR)|*.MQR"
  std::string Directory;  // the folder it starts in (when it exists)
  std::string FileName;   // the name filled in
  int History = -1;       // the recent-file list whose folders it offers; -1: none
  bool Multiple = false;  // several files may be chosen (the first is answered)
};
// Qt's own file dialog on every desktop (it keeps the history and the filters as given);
// the first file chosen, empty when cancelled.
std::string ChooseFileToOpen(const TOpenRequest& request, QWidget* parent = nullptr);
// The open dialog of an image file (bmp, png, ico, jpeg, "dlgOpenPicture"); the file
// chosen, empty when cancelled.
std::string ChooseImageFile(QWidget* parent = nullptr);
// Qt's own save dialog, asking before a file is replaced; `suffix` is added to a name
// typed without one (History and Multiple are not used). The file chosen, empty when
// cancelled.
std::string ChooseFileToSave(const TOpenRequest& request, const char* suffix,
                             QWidget* parent = nullptr);

// A filter written as the dictionary holds it, description and pattern separated by "|"
// ("Requêtes (*.MQR)|*.MQR|Tous (*.*)|*.*"), as Qt's filter list ("Requêtes (*.MQR)",
// "Tous (*.*)"): a description that does not show its pattern in parentheses gets it.
QStringList QtFileFilters(std::string_view filter);
// The folders of the recent files, most recent first, each once, those that exist.
QStringList HistoryFolders(const TMRU& recentFiles);

// "Ouvrir une requête" in PrivateQueryPath: the first of the files chosen, empty when
// cancelled.
std::string OpenQueryDialog(QWidget* parent = nullptr);
// "Ouvrir un modèle de données" in DMPath: the file chosen, empty when cancelled.
std::string OpenDataModelDialog(QWidget* parent = nullptr);

// "Sauvegarder requête sous..." in PrivateQueryPath with `current` filled in, asking
// before replacing a file: the file chosen, empty when cancelled.
std::string SaveQueryDialog(const std::string& current, QWidget* parent = nullptr);
// "Enregistrer le modèle de données" in DMPath with `current` filled in, asking before
// replacing a file: the file chosen, empty when cancelled.
std::string SaveDataModelDialog(const std::string& current, QWidget* parent = nullptr);

// The services' relocation question, asked while a document to load is missing (the
// query loader has looked beside the query already): Yes opens a file dialog in the
// missing file's folder with its name filled in; true with `path` changed to the file
// chosen, false on No or Cancel.
bool RelocateMissingFile(TMxFile& file, std::string& path);

}  // namespace sorbelin
