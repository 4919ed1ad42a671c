/*
 * Builds and shows the modal About box with the program name, version and build date, a read-only
 * list of the loaded driver libraries, and an optional web site link. VersionText,
 * LoadedLibrariesText and WebSiteAddress each compute one text that the constructor places. The
 * web site comes from the installation settings. When it is set, both the link and the program
 * icon open it.
 */
#include "designer/dialogs/About.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/WindowTexts.h"
#include "drivers/MxLoaders.h"
#include "framework/MxIniFile.h"
#include "framework/MxProcess.h"
#include "framework/MxText.h"
#include "framework/U_Global.h"

namespace sorbelin {

std::string VersionText() {
  // The inner Format joins the three version parts with dots, and the outer one puts the word in
  // front.
  return Format("Version %s", Format("%s.%s.%s", SORBELIN_VERSION_MAJOR, SORBELIN_VERSION_MINOR,
                                     SORBELIN_VERSION_PATCH));
}

std::string LoadedLibrariesText() {
  std::string text;
  for (TDllLoader* loader : LoadedLibraries()) {
    // A loader that is not a TMxDllLoader is skipped like one with a null handle, so only loaded
    // TMxDllLoader libraries add lines. Each library ends with a blank line after its description.
    auto* library = dynamic_cast<TMxDllLoader*>(loader);
    if (!library || !library->Handle()) continue;  // a library that failed to load
    text += Format("%s v%s", library->DllName(), library->DllVersion()) + "\n";
    text += library->DllDescription() + "\n\n";
  }
  return text;
}

std::string WebSiteAddress() {
  // Trimming makes a value of only blanks count as empty, which hides the link.
  return Trim(Global().InstallIniFile().ReadString("Config", "WebSite"));
}

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("fmAbout");
  setWindowTitle(WindowText("|A propos"));
  std::string address = WebSiteAddress();

  auto* panel = new QFrame(this);
  panel->setObjectName("pnProgram");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* imProgram = new QToolButton(panel);
  imProgram->setObjectName("imProgram");
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon, nullptr, this);
  imProgram->setIcon(icon);
  int size = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
  imProgram->setIconSize(QSize(size, size));
  imProgram->setAutoRaise(true);
  auto* laProgram = new QLabel(QApplication::applicationDisplayName(), panel);
  laProgram->setObjectName("laProgram");
  QFont bold = laProgram->font();
  bold.setBold(true);
  laProgram->setFont(bold);
  auto* laVersion = new QLabel(ToQString(VersionText()), panel);
  laVersion->setObjectName("laVersion");
  auto* laBuildDate = new QLabel(SORBELIN_BUILD_DATE, panel);
  laBuildDate->setObjectName("laBuildDate");
  auto* laWebSite = new QLabel(panel);
  laWebSite->setObjectName("laWebSite");
  // Without an address, neither the label nor the icon button has anything to open, so one is
  // hidden and the other disabled.
  if (address.empty()) {
    laWebSite->hide();
    imProgram->setEnabled(false);
  } else {
    // The address is HTML-escaped before it goes into the rich-text anchor, where it serves as
    // both the href and the shown text.
    QString link = ToQString(address).toHtmlEscaped();
    laWebSite->setText(QString("<a href=\"%1\">%1</a>").arg(link));
    laWebSite->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    imProgram->setToolTip(ToQString(address));
    // The lambda captures its own copy of the address, so both connections still open it after the
    // constructor's local is gone.
    auto openSite = [address] { OpenWithDesktop(address); };
    connect(laWebSite, &QLabel::linkActivated, this, openSite);
    connect(imProgram, &QToolButton::clicked, this, openSite);
  }
  auto* texts = new QVBoxLayout;
  for (QLabel* label : {laProgram, laVersion, laBuildDate, laWebSite}) texts->addWidget(label);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->addWidget(imProgram, 0, Qt::AlignTop);
  panelLayout->addLayout(texts, 1);

  auto* gbDrivers = new QGroupBox(WindowText("|Pilotes chargés"), this);
  gbDrivers->setObjectName("gbDrivers");
  auto* mmDrivers = new QPlainTextEdit(gbDrivers);
  mmDrivers->setObjectName("mmDrivers");
  mmDrivers->setReadOnly(true);
  mmDrivers->setPlainText(ToQString(LoadedLibrariesText()));
  auto* driversLayout = new QVBoxLayout(gbDrivers);
  driversLayout->addWidget(mmDrivers);

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName("buttons");
  QPushButton* ok = buttons->addButton(WindowText("|Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btOk");
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addWidget(gbDrivers, 1);
  layout->addWidget(buttons);
  ok->setFocus();
}

void ShowAbout(QWidget* parent) {
  // The dialog lives on the stack, and exec blocks until it is closed.
  TfmAbout about(parent);
  about.exec();
}

}  // namespace sorbelin
