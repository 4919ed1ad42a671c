/*
 * Builds a modal dialog that shows one tip at a time from its own vector and cycles through it
 * with the next-tip button. On closing it writes the show-at-start flag and where the next showing
 * starts. ShowTipsOfTheDay reads the file and the start index and runs the dialog.
 */
#include "controls/TfmTips.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "controls/Tips.h"
#include "controls/WindowTexts.h"
#include "framework/F_Errors.h"
#include "framework/U_Global.h"

namespace sorbelin {

TfmTips::TfmTips(std::vector<std::string> tips, int first, QWidget* parent)
    : QDialog(parent), tips_(std::move(tips)) {
  setObjectName("fmTips");
  setWindowTitle(WindowText("|Astuce du jour"));
  // An out-of-range start falls back to tip 0, so current_ indexes tips_ from the start.
  current_ = first >= 0 && first < static_cast<int>(tips_.size()) ? first : 0;

  auto* icon = new QLabel(this);
  icon->setObjectName("imTip");
  int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(
      style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
  icon->setAlignment(Qt::AlignTop);

  laTip_ = new QLabel(this);
  laTip_->setObjectName("laTip");
  laTip_->setWordWrap(true);
  laTip_->setTextFormat(Qt::PlainText);
  laTip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  laTip_->setMinimumWidth(laTip_->fontMetrics().averageCharWidth() * 50);
  laTip_->setMinimumHeight(laTip_->fontMetrics().lineSpacing() * 5);
  laTip_->setFrameShape(QFrame::StyledPanel);
  laTip_->setMargin(laTip_->fontMetrics().averageCharWidth());
  laTip_->setBackgroundRole(QPalette::Base);
  laTip_->setAutoFillBackground(true);

  cbDontShow_ = new QCheckBox(WindowText("|&Ne plus afficher cette boîte au démarrage"), this);
  cbDontShow_->setObjectName("cbDontShow");
  // The box is the inverse of the flag: checked when tips are not shown at start.
  cbDontShow_->setChecked(!Global().ReadFlag(cfShowTips));

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName("buttons");
  btNextTip_ = buttons->addButton(WindowText("|&Astuce suivante"), QDialogButtonBox::ActionRole);
  btNextTip_->setObjectName("btNextTip");
  // With a single tip the next-tip button would only show the same tip again, so it starts
  // disabled.
  btNextTip_->setEnabled(tips_.size() > 1);
  QPushButton* close = buttons->addButton(WindowText("|OK"), QDialogButtonBox::AcceptRole);
  close->setObjectName("btOk");
  close->setDefault(true);
  connect(btNextTip_, &QPushButton::clicked, this, &TfmTips::ShowNextTip);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* tipRow = new QHBoxLayout;
  tipRow->addWidget(icon);
  tipRow->addWidget(laTip_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tipRow, 1);
  layout->addWidget(cbDontShow_);
  layout->addWidget(buttons);
  ShowTip();
}

void TfmTips::ShowTip() { laTip_->setText(ToQString(tips_[static_cast<size_t>(current_)])); }

void TfmTips::ShowNextTip() {
  // Wraps round: with 4 tips, the next after tip 3 is tip 0.
  current_ = (current_ + 1) % static_cast<int>(tips_.size());
  ShowTip();
}

void TfmTips::done(int result) {
  // OK, Escape and the close box all end here through QDialog's accept or reject, so each way of
  // closing saves the choice.
  RunHandled(nullptr, [this] {
    Global().WriteFlag(cfShowTips, !cbDontShow_->isChecked());
    // The saved index is the tip after the one shown: with 4 tips, closing on tip 3 stores 0.
    SaveNextTipIndex((current_ + 1) % static_cast<int>(tips_.size()));
  });
  QDialog::done(result);
}

bool ShowTipsOfTheDay(QWidget* parent, bool atStart) {
  if (atStart && !Global().ReadFlag(cfShowTips)) return false;
  std::vector<std::string> tips = ReadTips(TipsFileName());
  if (tips.empty()) return false;
  int first = NextTipIndex(static_cast<int>(tips.size()));
  TfmTips window(std::move(tips), first, parent);
  window.exec();
  return true;
}

}  // namespace sorbelin
