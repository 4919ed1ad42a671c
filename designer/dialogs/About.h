// The About box: the program's version, the plug-in libraries loaded in the process with
// their own name, version and description, and the link to the web site the
// installation names.
#pragma once

#include <QDialog>
#include <string>

namespace sorbelin {

// "Version 1.0.17".
std::string VersionText();
// For every loaded plug-in library, in load order: "NAME vVERSION", its description and
// an empty line, from the library's exports.
std::string LoadedLibrariesText();
// The web site of the installation settings, [Config] WebSite; empty when not set.
std::string WebSiteAddress();

class TfmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfmAbout(QWidget* parent = nullptr);
};

void ShowAbout(QWidget* parent = nullptr);

}  // namespace sorbelin
