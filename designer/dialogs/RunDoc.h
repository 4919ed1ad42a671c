// Opening a document of the installation (the user manual) with the desktop's program:
// when the file is not where it should be, the window "File Missing" offers to find it
// or to download it from the address the caller gives.
#pragma once

#include <QDialog>
#include <string>

namespace sorbelin {

class TfmRunDoc : public QDialog {
  Q_OBJECT

 public:
  // `address` is where the document can be downloaded (the link and "Download").
  TfmRunDoc(const std::string& path, const std::string& address, QWidget* parent = nullptr);
  // The file chosen with "Browse"; the window then closes as confirmed.
  const std::string& ChosenPath() const { return chosen_; }

 private:
  void Browse();
  std::string path_, address_, chosen_;
};

// The document opener: an existing document is opened with the desktop (when `open`)
// and its path answered; a missing one shows TfmRunDoc, whose Browse gives the path to
// open instead. Empty when cancelled or when the desktop cannot open the document.
// `addressFormat` gives the download address from the file name ("https://.../%s").
std::string RunDocument(const std::string& path, const std::string& addressFormat, bool open,
                        QWidget* parent = nullptr);

// The user manual: RunDocument, and when nothing was opened, the information that a PDF
// reader is needed, with the offer to download one. True when the manual was opened.
bool OpenManual(const std::string& path, const std::string& addressFormat,
                QWidget* parent = nullptr);

// Where the PDF reader is downloaded.
inline constexpr const char* kReaderDownloadAddress = "https://get.adobe.com/reader/";

}  // namespace sorbelin
