#include "tests/windows/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace sorbelin::testing {

using std::chrono::milliseconds;
using TModalMatch = std::function<bool(QWidget&)>;

namespace {

// Often enough that a test answering a window waits no longer than it needs.
constexpr milliseconds kPollInterval{5};

// A modal widget as a failure names it: its class, its object name, and a box's text,
// which says why it came.
std::string Described(const QWidget* widget) {
  if (!widget) return "none";
  std::string described = widget->metaObject()->className();
  if (!widget->objectName().isEmpty()) described += " " + widget->objectName().toStdString();
  if (auto* box = qobject_cast<const QMessageBox*>(widget))
    described += ": " + box->text().toStdString();
  return described;
}

// Closes the modal widgets from the top down to `last` included, all of them without it,
// so that every exec() waiting on them returns.
void CloseModalWidgets(const QWidget* last) {
  for (int guard = 0; guard < 50; ++guard) {
    QWidget* top = QApplication::activeModalWidget();
    if (!top) return;
    if (auto* dialog = qobject_cast<QDialog*>(top))
      dialog->reject();
    else
      top->close();
    if (QApplication::activeModalWidget() == top) top->hide();  // it refused to close
    if (top == last || QApplication::activeModalWidget() == top) return;
  }
}

// The watches alive, registered or scoped: a guard leaves alone the windows they expect.
std::vector<TModalWatch*>& LiveWatches() {
  static auto* live = new std::vector<TModalWatch*>;  // never destroyed: a watch may outlive it
  return *live;
}

}  // namespace

// One expected window: waited for, acted on, then watched until it closes. Two timers: the
// poll runs the action (and does not fire again while the action waits in a nested window),
// the deadline fires whatever the action is doing.
class TModalWatch {
 public:
  TModalWatch(std::string expected, TModalMatch matches, TModalAction action, milliseconds timeout)
      : expected_(std::move(expected)),
        matches_(std::move(matches)),
        action_(std::move(action)),
        timeout_(timeout) {
    LiveWatches().push_back(this);
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Poll(); });
    QObject::connect(&deadline_, &QTimer::timeout, &deadline_, [this] { Expire(); });
    deadline_.setSingleShot(true);
    poll_.start(kPollInterval);
    deadline_.start(timeout_);
  }
  ~TModalWatch() { std::erase(LiveWatches(), this); }
  TModalWatch(const TModalWatch&) = delete;
  TModalWatch& operator=(const TModalWatch&) = delete;

  bool Waiting() const { return state_ == kWaiting; }
  bool Acted() const { return acted_; }
  const std::string& Expected() const { return expected_; }
  // Whether `widget` is the window this watch waits for or the one it answers.
  bool Expects(QWidget& widget) const {
    return (state_ == kWaiting && matches_(widget)) || (state_ == kOpen && dialog_ == &widget);
  }

 private:
  enum TState { kWaiting, kOpen, kDone };

  void Poll() {
    if (state_ == kWaiting) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible() || !matches_(*modal)) return;
      state_ = kOpen;
      dialog_ = modal;
      deadline_.start(timeout_);  // from now on, the time it has to close
      acted_ = true;
      action_(*modal);
      return;
    }
    if (state_ == kOpen && (!dialog_ || !dialog_->isVisible())) Stop();
  }

  void Expire() {
    if (state_ == kWaiting) {
      ADD_FAILURE() << "no " << expected_ << " within " << timeout_.count()
                    << " ms; the modal widget on top: "
                    << Described(QApplication::activeModalWidget());
      Stop();
      CloseModalWidgets(nullptr);
    } else if (state_ == kOpen) {
      ADD_FAILURE() << expected_ << " is still open " << timeout_.count()
                    << " ms after it appeared; the modal widget on top: "
                    << Described(QApplication::activeModalWidget());
      Stop();
      CloseModalWidgets(dialog_);
    }
  }

  void Stop() {
    state_ = kDone;
    poll_.stop();
    deadline_.stop();
  }

  std::string expected_;
  TModalMatch matches_;
  TModalAction action_;
  milliseconds timeout_;
  TState state_ = kWaiting;
  bool acted_ = false;
  QPointer<QWidget> dialog_;
  QTimer poll_, deadline_;
};

// Watches over the modal windows that no watch expects: one that stays open `tolerance`
// (at once when it is zero) fails the test, and the modal widgets are closed.
class TModalGuard {
 public:
  explicit TModalGuard(milliseconds tolerance) : tolerance_(tolerance) {
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Poll(); });
    poll_.start(kPollInterval);
  }
  TModalGuard(const TModalGuard&) = delete;
  TModalGuard& operator=(const TModalGuard&) = delete;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() ||
        std::ranges::any_of(LiveWatches(),
                            [modal](TModalWatch* watch) { return watch->Expects(*modal); })) {
      unexpected_ = nullptr;
      return;
    }
    auto now = std::chrono::steady_clock::now();
    if (modal != unexpected_) {
      unexpected_ = modal;
      since_ = now;
    }
    if (now - since_ < tolerance_) return;
    if (tolerance_ == milliseconds::zero())
      ADD_FAILURE() << "a modal window came where none was expected: " << Described(modal);
    else
      ADD_FAILURE() << "a modal window that no watch expects stayed open " << tolerance_.count()
                    << " ms: " << Described(modal);
    unexpected_ = nullptr;
    CloseModalWidgets(nullptr);
  }

  milliseconds tolerance_;
  QPointer<QWidget> unexpected_;  // on top since since_
  std::chrono::steady_clock::time_point since_;
  QTimer poll_;
};

namespace {

// The watches of WhenModal in the running test. They end with it (never in a timer's call,
// which may be one of theirs), and one still waiting fails the test that set it rather than
// a later one.
class TRegisteredWatches : public ::testing::EmptyTestEventListener {
 public:
  static TRegisteredWatches& Instance() {
    static TRegisteredWatches* instance = [] {
      auto* watches = new TRegisteredWatches;  // the listener list owns it
      ::testing::UnitTest::GetInstance()->listeners().Append(watches);
      return watches;
    }();
    return *instance;
  }
  void Add(std::string expected, TModalMatch matches, TModalAction action, milliseconds timeout) {
    watches_.push_back(std::make_unique<TModalWatch>(std::move(expected), std::move(matches),
                                                     std::move(action), timeout));
  }
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
    for (const auto& watch : watches_)
      if (watch->Waiting()) ADD_FAILURE() << "the test ended before " << watch->Expected();
    watches_.clear();
  }

 private:
  std::vector<std::unique_ptr<TModalWatch>> watches_;
};

std::string NamedWidget(const QString& name) { return "modal widget " + name.toStdString(); }

TModalMatch Named(const QString& name) {
  return [name](QWidget& widget) { return widget.objectName() == name; };
}

}  // namespace

void SaveScreenshot(QWidget& widget, const std::string& name) {
  const char* directory = std::getenv("SORBELIN_SCREENSHOTS");
  if (!directory || !*directory) return;
  QDir().mkpath(QString::fromUtf8(directory));
  widget.show();
  QApplication::processEvents();
  QString path = QString::fromUtf8(directory) + "/" + QString::fromStdString(name) + ".png";
  EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

void WhenModal(const QString& name, TModalAction action, milliseconds timeout) {
  TRegisteredWatches::Instance().Add(NamedWidget(name), Named(name), std::move(action), timeout);
}

void WhenMessageBox(TModalAction action, milliseconds timeout) {
  TRegisteredWatches::Instance().Add(
      "message box", [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget); },
      std::move(action), timeout);
}

ModalWatch::ModalWatch(const QString& name, TModalAction answer, milliseconds within)
    : watch_(
          std::make_unique<TModalWatch>(NamedWidget(name), Named(name), std::move(answer), within)),
      guard_(std::make_unique<TModalGuard>(within)) {}

ModalWatch::ModalWatch() : guard_(std::make_unique<TModalGuard>(milliseconds::zero())) {}

ModalWatch ModalWatch::NoneExpected() { return ModalWatch(); }

ModalWatch::~ModalWatch() {
  if (watch_ && watch_->Waiting())
    ADD_FAILURE() << "the scope of its watch ended before " << watch_->Expected();
}

bool ModalWatch::Answered() const { return watch_ && watch_->Acted(); }

void ClickMessageButton(QWidget& box, QMessageBox::StandardButton which) {
  auto* messageBox = qobject_cast<QMessageBox*>(&box);
  ASSERT_NE(messageBox, nullptr) << Described(&box);
  QAbstractButton* button = messageBox->button(which);
  ASSERT_NE(button, nullptr) << "no such button in " << Described(&box);
  QTest::mouseClick(button, Qt::LeftButton);
}

Qt::DropAction DeliverDrop(const QMimeData& data, Qt::DropActions actions, QWidget& target,
                           std::optional<QPoint> at) {
  const QPoint point = at ? *at : target.rect().center();
  QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) return Qt::IgnoreAction;
  QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &move);
  if (!move.isAccepted()) return Qt::IgnoreAction;
  QDropEvent drop(QPointF(point), actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

}  // namespace sorbelin::testing

// The window tests' main: one application for the whole program, on the offscreen
// platform unless the caller chose another (xvfb-run for a person watching).
int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
