/*
 * Builds the status bar from a stretching text label, a gauge and a Cancel button, the last two
 * kept hidden until long work shows them. One static guarded pointer tracks which status line
 * belongs to the window activated last.
 */
#include "controls/StatusLine.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "controls/WindowTexts.h"

namespace sorbelin {

// Guarded, so Active() answers nullptr once that status line is destroyed.
QPointer<TStatusLine> TStatusLine::active_;

TStatusLine::TStatusLine(QWidget* parent)
    : QStatusBar(parent),
      text_(new QLabel(this)),
      gauge_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("|Annuler"), this)) {
  setObjectName(QStringLiteral("sbStatus"));
  text_->setObjectName(QStringLiteral("laStatus"));
  text_->setTextFormat(Qt::PlainText);
  // long texts (a path) must not widen the window
  text_->setMinimumWidth(1);
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  gauge_->setObjectName(QStringLiteral("pbProgress"));
  gauge_->setMaximumWidth(fontMetrics().averageCharWidth() * 30);
  gauge_->setTextVisible(false);
  gauge_->hide();
  cancel_->setObjectName(QStringLiteral("btCancel"));
  cancel_->hide();
  addWidget(text_, 1);
  addPermanentWidget(gauge_);
  addPermanentWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    cancel_->setEnabled(false);
    // Taken out and then cleared explicitly, since a moved-from std::function is left unspecified;
    // the callback thus runs at most once per ShowCancel.
    std::function<void()> onCancel = std::move(onCancel_);
    onCancel_ = nullptr;
    if (onCancel) onCancel();
  });
  TranslateWidgetTexts(*this);
}

void TStatusLine::Repaint(QWidget* widget) {
  // "at once": painted now, without letting other events run in the middle of the work
  if (widget->isVisible()) widget->repaint();
}

void TStatusLine::ShowText(const QString& text) {
  text_->setText(text);
  Repaint(text_);
}

QString TStatusLine::Text() const { return text_->text(); }

void TStatusLine::StartProgress(int max) {
  // A maximum of 0 or below gives the range 0 to 0, which QProgressBar draws as a busy indicator.
  gauge_->setRange(0, max > 0 ? max : 0);
  gauge_->setValue(0);
  gauge_->show();
  Repaint(gauge_);
}

void TStatusLine::StepProgress() {
  // Clamped at the maximum: with 5 steps a sixth StepProgress leaves the gauge at 5; a busy gauge
  // is only repainted.
  if (gauge_->maximum() > 0) gauge_->setValue(std::min(gauge_->value() + 1, gauge_->maximum()));
  Repaint(gauge_);
}

void TStatusLine::EndProgress() {
  gauge_->hide();
  gauge_->reset();
}

void TStatusLine::ShowCancel(std::function<void()> onCancel) {
  onCancel_ = std::move(onCancel);
  cancel_->setEnabled(true);
  cancel_->show();
  Repaint(cancel_);
}

void TStatusLine::HideCancel() {
  onCancel_ = nullptr;
  cancel_->hide();
}

TStatusLine* TStatusLine::Active() { return active_.data(); }

void TStatusLine::MakeActive() { active_ = this; }

void TStatusLine::FollowActivationOf(QWidget& window) {
  window.installEventFilter(this);
  MakeActive();
}

bool TStatusLine::eventFilter(QObject* watched, QEvent* event) {
  // The event still goes on to the window: activation only marks this line active.
  if (event->type() == QEvent::WindowActivate) MakeActive();
  return QStatusBar::eventFilter(watched, event);
}

}  // namespace sorbelin
