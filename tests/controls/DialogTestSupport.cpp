#include "tests/controls/DialogTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sorbelin::testing {
namespace {

using std::chrono::milliseconds;
using TModalMatch = std::function<bool(QWidget&)>;

// A modal widget as a failure names it: its class and its object name.
std::string Described(const QWidget* widget) {
  if (!widget) return "none";
  std::string name = widget->objectName().toStdString();
  return std::string(widget->metaObject()->className()) + (name.empty() ? "" : " " + name);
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

// One expected dialog: waited for, acted on, then watched until it closes. Two timers:
// the poll runs the action (and does not fire again while the action waits in a nested
// dialog), the deadline fires whatever the action is doing.
class TModalWatch {
 public:
  TModalWatch(std::string expected, TModalMatch matches, TModalAction action, milliseconds timeout)
      : expected_(std::move(expected)),
        matches_(std::move(matches)),
        action_(std::move(action)),
        timeout_(timeout) {
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Poll(); });
    QObject::connect(&deadline_, &QTimer::timeout, &deadline_, [this] { Expire(); });
    deadline_.setSingleShot(true);
    poll_.start(milliseconds(5));
    deadline_.start(timeout_);
  }
  TModalWatch(const TModalWatch&) = delete;
  TModalWatch& operator=(const TModalWatch&) = delete;

  bool Waiting() const { return state_ == kWaiting; }
  const std::string& Expected() const { return expected_; }

 private:
  enum TState { kWaiting, kOpen, kDone };

  void Poll() {
    if (state_ == kWaiting) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible() || !matches_(*modal)) return;
      state_ = kOpen;
      dialog_ = modal;
      deadline_.start(timeout_);  // from now on, the time it has to close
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
  QPointer<QWidget> dialog_;
  QTimer poll_, deadline_;
};

// The watches of the running test. They end with it (never in a timer's call, which may
// be one of theirs), and one still waiting fails the test that set it rather than a
// later one.
class TModalWatches : public ::testing::EmptyTestEventListener {
 public:
  static TModalWatches& Instance() {
    static TModalWatches* instance = [] {
      auto* watches = new TModalWatches;  // the listener list owns it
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

}  // namespace

void WhenModal(const QString& name, TModalAction action, milliseconds timeout) {
  TModalWatches::Instance().Add(
      "modal widget " + name.toStdString(),
      [name](QWidget& widget) { return widget.objectName() == name; }, std::move(action), timeout);
}

void WhenMessageBox(TModalAction action, milliseconds timeout) {
  TModalWatches::Instance().Add(
      "message box", [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget); },
      std::move(action), timeout);
}

void ClickMessageButton(QWidget& box, QMessageBox::StandardButton which) {
  auto* messageBox = qobject_cast<QMessageBox*>(&box);
  ASSERT_NE(messageBox, nullptr) << Described(&box);
  QAbstractButton* button = messageBox->button(which);
  ASSERT_NE(button, nullptr) << "no such button in " << Described(&box);
  QTest::mouseClick(button, Qt::LeftButton);
}

void TypeText(QWidget& widget, const QString& text) {
  for (uint code : text.toUcs4()) {
    if (code < 0x80 && QChar::isPrint(code)) {
      QTest::keyClick(&widget, static_cast<char>(code));
    } else {
      auto character = static_cast<char32_t>(code);
      QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString::fromUcs4(&character, 1),
                          Qt::NoModifier);
    }
  }
}

void Retype(QLineEdit& edit, const QString& text) {
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Delete);
  TypeText(edit, text);
}

void ClickLine(QListWidget& list, int row, Qt::KeyboardModifiers modifiers) {
  QListWidgetItem* item = list.item(row);
  ASSERT_NE(item, nullptr) << list.objectName().toStdString() << " has no line " << row;
  list.scrollToItem(item);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(item).center());
}

void DoubleClickLine(QListWidget& list, int row) {
  QListWidgetItem* item = list.item(row);
  ASSERT_NE(item, nullptr) << list.objectName().toStdString() << " has no line " << row;
  list.scrollToItem(item);
  QPoint center = list.visualItemRect(item).center();
  // QTest's double click on a widget is the second press alone; a view that did not see
  // the first press takes it for a single press.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, center);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, center);
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, center);
}

void ClickTab(QTabWidget& pages, int index) {
  QTabBar* tabs = pages.tabBar();
  ASSERT_LT(index, tabs->count()) << pages.objectName().toStdString();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

// ---------------------------------------------------------------- Qt's file dialogs

void EnterFileName(QWidget& dialog, const QString& name) {
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr) << Described(&dialog) << " is not one of Qt's file dialogs";
  QApplication::clipboard()->setText(name);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Return);
}

// ---------------------------------------------------------------- the desktop opener

OpenedDocuments::OpenedDocuments() {
  std::string pipe = directory_ / "opened";
  if (::mkfifo(pipe.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  // Read and write: the pipe always has a writer, so reading waits for a line instead of
  // seeing the end, and the script's open never waits for a reader.
  fd_ = ::open(pipe.c_str(), O_RDWR);
  if (fd_ < 0) throw std::runtime_error("cannot open the pipe");
  std::string script = directory_ / "opener.sh";
  WriteBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + pipe + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  SetOpenCommand(script);
}

OpenedDocuments::~OpenedDocuments() {
  SetOpenCommand("");
  ::close(fd_);
}

std::string OpenedDocuments::Next(milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string line;
  for (;;) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    pollfd wait{fd_, POLLIN, 0};
    int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    char c = 0;
    if (ready <= 0 || ::read(fd_, &c, 1) != 1) {
      ADD_FAILURE() << "nothing opened within " << timeout.count() << " ms (so far: \"" << line
                    << "\")";
      return line;
    }
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace sorbelin::testing
