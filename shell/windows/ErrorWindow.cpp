/*
 * Shows a modal error dialog with a critical icon, a short fixed message and a hidden label for
 * the error's details. Ignore closes it with accept(), Abort with reject(), and each first records
 * the user's choice in choice_. Details reveals the label and grows the window to fit it.
 * ShowErrorWindow builds the dialog and gives it the detail text and caption. It beeps, holds a
 * TDialogCursor while the dialog runs, and returns the recorded choice.
 */
#include "shell/windows/ErrorWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "controls/LongWork.h"
#include "controls/WindowTexts.h"

namespace sorbelin {
namespace {

// The client area the window opens with.
constexpr int kClientWidth = 409;
constexpr int kClientHeight = 110;
// The same size is used for the pixmap and for the label's fixed size, so the icon label never
// stretches with the layout.
constexpr int kIconSize = 32;

}  // namespace

TfmErrorHandler2::TfmErrorHandler2(QWidget* parent)
    : QDialog(parent),
      im(new QLabel(this)),
      laUserInfo(new QLabel(this)),
      laDetailInfo(new QLabel(this)),
      bbIgnore(new QPushButton(this)),
      bbAbort(new QPushButton(this)),
      bbDetail(new QPushButton(this)) {
  setObjectName(QStringLiteral("fmErrorHandler2"));
  // This title is replaced by the caption in ShowErrorWindow.
  setWindowTitle(QStringLiteral("|Erreur de l'application"));
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  im->setObjectName(QStringLiteral("im"));
  // The icon comes from the current style's standard critical message box icon.
  im->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(kIconSize, kIconSize));
  im->setFixedSize(kIconSize, kIconSize);
  laUserInfo->setObjectName(QStringLiteral("laUserInfo"));
  laUserInfo->setText(
      QStringLiteral("|L'application a provoqué une erreur inattendue. Vous pouvez poursuivre où "
                     "quitter le programme."));
  laUserInfo->setWordWrap(true);
  laDetailInfo->setObjectName(QStringLiteral("laDetailInfo"));
  laDetailInfo->setWordWrap(true);
  // Plain text makes a detail containing angle brackets show literally instead of being read as
  // markup.
  laDetailInfo->setTextFormat(Qt::PlainText);
  laDetailInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // the user may copy the details into a report
  laDetailInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  laDetailInfo->hide();
  bbIgnore->setObjectName(QStringLiteral("bbIgnore"));
  bbIgnore->setText(QStringLiteral("|Ignorer"));
  // Ignore is the default button, so Enter continues the program.
  bbIgnore->setDefault(true);
  bbAbort->setObjectName(QStringLiteral("bbAbort"));
  bbAbort->setText(QStringLiteral("|&Abandon"));
  bbDetail->setObjectName(QStringLiteral("bbDetail"));
  bbDetail->setText(QStringLiteral("|&Détails..."));

  auto* top = new QHBoxLayout;
  top->addWidget(im, 0, Qt::AlignTop);
  // A stretch factor of 1 gives the message all the width the icon does not take.
  top->addWidget(laUserInfo, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bbIgnore);
  buttons->addWidget(bbAbort);
  buttons->addWidget(bbDetail);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  // A stretch factor of 1 lets the details take the height left once they are shown.
  layout->addWidget(laDetailInfo, 1);
  layout->addLayout(buttons);

  connect(bbIgnore, &QPushButton::clicked, this, [this] {
    // The choice is stored before the dialog closes, so Choice() reads it after exec returns.
    choice_ = TErrorChoice::ecIgnore;
    accept();
  });
  connect(bbAbort, &QPushButton::clicked, this, [this] {
    choice_ = TErrorChoice::ecAbort;
    reject();
  });
  connect(bbDetail, &QPushButton::clicked, this, &TfmErrorHandler2::ShowDetail);

  // Translation runs after every text is set, so it sees all of them.
  TranslateWidgetTexts(*this);
  // The window is sized only after the layout exists.
  resize(kClientWidth, kClientHeight);
  bbIgnore->setFocus();
}

// Only the text is set; the label stays hidden until Details is pressed.
void TfmErrorHandler2::SetDetail(const QString& detail) { laDetailInfo->setText(detail); }

void TfmErrorHandler2::ShowDetail() {
  laDetailInfo->show();
  // Disabling the button makes Details a one-time action.
  bbDetail->setEnabled(false);
  // the window grows to show the details, and never shrinks
  layout()->activate();
  // Example: a hint of 409x240 against a current size of 500x110 gives 500x240, so the width kept
  // is the larger one.
  QSize wanted = sizeHint().expandedTo(size());
  resize(wanted);
}

TErrorChoice ShowErrorWindow(const QString& caption, const QString& detail, QWidget* parent) {
  TfmErrorHandler2 window(parent);
  window.SetDetail(detail);
  QApplication::beep();
  // The caller's caption overrides the constructor's fixed title.
  window.setWindowTitle(caption);
  // The cursor object lives across exec and ends when the function returns.
  TDialogCursor cursor;
  window.exec();
  // Escape or the close box rejects without setting choice_, so either one answers ecIgnore.
  return window.Choice();
}

}  // namespace sorbelin
