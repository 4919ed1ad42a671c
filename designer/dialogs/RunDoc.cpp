/*
 * Opens a document of the installation, and when it is not at its path, shows the "File Missing"
 * window with the file name as a link to its download address and the expected directory. The link
 * and Download open the address with the desktop and leave the window open. Browse picks another
 * file and closes the window as accepted. Cancel closes it as rejected. RunDocument then opens the
 * existing or chosen path when asked. OpenManual adds an information box offering a PDF reader
 * download whenever that gives nothing.
 */
#include "designer/dialogs/RunDoc.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/WindowTexts.h"
#include "designer/dialogs/OpenDialogs.h"
#include "framework/MxPaths.h"
#include "framework/MxProcess.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

TfmRunDoc::TfmRunDoc(const std::string& path, const std::string& address, QWidget* parent)
    : QDialog(parent), path_(path), address_(address) {
  setObjectName("fmRunDoc");
  setWindowTitle(WindowText("|File Missing"));
  TFilePathParts parts = SplitFilePath(path);

  // Each label is parented to the window and named. Each is also word-wrapped, so long translated
  // texts break within the minimum width set at the end.
  auto label = [this](const char* name, const QString& text) {
    auto* item = new QLabel(text, this);
    item->setObjectName(name);
    item->setWordWrap(true);
    return item;
  };
  QLabel* laIntro = label(
      "laIntro", WindowText("|The following file has not been found at the required location :"));
  QLabel* laFileCaption = label("laFileCaption", WindowText("|File :"));
  QLabel* laFile = label("laFile", {});
  // Rich text makes the anchor a link. The address and file name are HTML-escaped, so an "&" or
  // "<" in them shows as text instead of being read as markup.
  laFile->setTextFormat(Qt::RichText);
  // the link's colour and underline are the palette's
  laFile->setText(
      QString("<a href=\"%1\">%2</a>")
          .arg(ToQString(address).toHtmlEscaped(), ToQString(parts.FileName()).toHtmlEscaped()));
  // The link shows only the file name, so the tooltip gives the whole address.
  laFile->setToolTip(ToQString(address));
  // External links are not opened by the label itself here. Activating the link only emits
  // linkActivated, which is connected below to the same handler as Download.
  laFile->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  QLabel* laLocationCaption = label("laLocationCaption", WindowText("|Location :"));
  // The directory is shown without its trailing separator and can be selected with the mouse, so
  // it can be copied.
  QLabel* laLocation = label("laLocation", ToQString(WithoutTrailingSeparator(parts.Directory)));
  laLocation->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QLabel* laHelp =
      label("laHelp", WindowText("|You can either try to find the file yourself or download it "
                                 "directly from our website."));
  auto* separator = new QFrame(this);
  separator->setObjectName("bvSeparator");
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  QLabel* laNote =
      label("laNote", WindowText("|Note : If the required file is located elsewhere on your "
                                 "computer, please make sure to move it to the above default "
                                 "directory."));

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName("buttons");
  QPushButton* browse = buttons->addButton(WindowText("|&Browse"), QDialogButtonBox::ActionRole);
  browse->setObjectName("btBrowse");
  // As the default button, Browse answers Enter.
  browse->setDefault(true);
  QPushButton* download =
      buttons->addButton(WindowText("|&Download"), QDialogButtonBox::ActionRole);
  download->setObjectName("btDownload");
  buttons->addButton(WindowText("|&Cancel"), QDialogButtonBox::RejectRole)
      ->setObjectName("btCancel");
  connect(browse, &QPushButton::clicked, this, &TfmRunDoc::Browse);
  // One handler serves both the link and Download, and neither closes the window. Only Browse with
  // a choice, or Cancel, ends it.
  auto openAddress = [this] { OpenWithDesktop(address_); };
  connect(download, &QPushButton::clicked, this, openAddress);
  connect(laFile, &QLabel::linkActivated, this, openAddress);
  // Only the reject role is connected, because action-role buttons emit neither accepted nor
  // rejected. Browse calls accept itself.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* details = new QGridLayout;
  details->addWidget(laFileCaption, 0, 0);
  details->addWidget(laFile, 0, 1);
  details->addWidget(laLocationCaption, 1, 0);
  details->addWidget(laLocation, 1, 1);
  details->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laIntro);
  layout->addLayout(details);
  layout->addWidget(laHelp);
  layout->addWidget(separator);
  layout->addWidget(laNote);
  layout->addWidget(buttons);
  // Sets a minimum of about seventy average characters, so the wrapped texts keep lines of a
  // readable length.
  setMinimumWidth(fontMetrics().averageCharWidth() * 70);
}

// Opens the file chooser on the expected directory with the expected name already typed, with a
// single choice. An empty answer (cancelled) leaves the window open. Otherwise the path is kept
// and accept ends exec with Accepted, which RunDocument reads.
void TfmRunDoc::Browse() {
  TFilePathParts parts = SplitFilePath(path_);
  std::string chosen = ChooseFileToOpen({.ObjectName = "dlgFindFile",
                                         .Title = ToStdString(WindowText("|Find File")),
                                         .Filter = ToStdString(WindowText("|All Files (*.*)|*.*")),
                                         .Directory = parts.Directory,
                                         .FileName = parts.FileName(),
                                         .History = -1,
                                         .Multiple = false},
                                        this);
  if (chosen.empty()) return;
  chosen_ = chosen;
  accept();
}

// A document found at `path` skips the window. Otherwise the file name is put into
// `addressFormat`: a format ending in "/%s" and the path ".../manual.pdf" give an address ending
// in "/manual.pdf".
std::string RunDocument(const std::string& path, const std::string& addressFormat, bool open,
                        QWidget* parent) {
  std::string document = path;
  if (!QFileInfo::exists(ToQString(document))) {
    TfmRunDoc window(path, Format(addressFormat, SplitFilePath(path).FileName()), parent);
    // Cancel, or closing the window, answers an empty string and opens nothing.
    if (window.exec() != QDialog::Accepted) return {};
    // The chosen path may differ in both directory and name from the expected one.
    document = window.ChosenPath();
  }
  // With `open` false, the found or chosen path is only answered. With `open` true, a desktop
  // failure turns the answer empty as well.
  if (open && !OpenWithDesktop(document)) return {};
  return document;
}

bool OpenManual(const std::string& path, const std::string& addressFormat, QWidget* parent) {
  // An empty answer covers both a cancelled window and a document the desktop could not open. Both
  // lead to the reader information below.
  if (!RunDocument(path, addressFormat, true, parent).empty()) return true;
  std::string text = Translate("Sorbelin could not open the PDF document.") + " " +
                     Translate("Please make sure Adobe Acrobat Reader is properly installed.") +
                     Translate(" If you don't have Adobe Acrobat Reader,") +
                     Translate(" you can download it for free from the following site:") + "\n\n" +
                     kReaderDownloadAddress + "\n\n" +
                     Translate("Do you want to download Adobe Acrobat Reader now ?");
  QMessageBox warning(QMessageBox::Information, QApplication::applicationDisplayName(),
                      ToQString(text), QMessageBox::Yes | QMessageBox::Cancel, parent);
  warning.setObjectName("mbReaderWarning");
  // Yes opens the reader's download address with the desktop. The answer stays false either way,
  // because the manual itself was not opened.
  if (warning.exec() == QMessageBox::Yes) OpenWithDesktop(kReaderDownloadAddress);
  return false;
}

}  // namespace sorbelin
