// Preloaded into Sorb32 (LD_PRELOAD) by bench/designer-open-benchmark.sh, so that the
// program itself is timed from its start to a usable designer window, with no switch
// added to it. Through Qt alone (the controls' object names) the watch answers the login
// dialog (fmPassword) with SORBELIN_WATCH_LOGIN ("user:password") and waits until the
// designer window (fmQueryDesigner) is exposed, lists the query's steps with the first
// one current, shows the first step's field headers with their check boxes, and its SQL
// view shows the first step's statement, all as the file SORBELIN_WATCH_EXPECT says
// (written by designer_bench_setup from the query). Then it closes the window, which ends
// the program as the user's close would, and the program's own exit status stands.
// Anything still missing after SORBELIN_WATCH_TIMEOUT_MS (20,000 by default) ends the
// process with status 3 and says what was missing on standard error.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Started when the library is loaded, before the program's main.
QElapsedTimer& SinceStart() {
  static QElapsedTimer timer = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return timer;
}
[[maybe_unused]] const bool kStartNoted = (SinceStart(), true);

// What the watchdog thread reads: never destroyed, since the thread may outlive the
// application object.
struct TWatchState {
  std::mutex Mutex;
  bool Done = false;
  std::string Missing = "nothing shown yet";
};
TWatchState& State() {
  static auto* state = new TWatchState;
  return *state;
}

struct TExpected {
  int Steps = -1;
  QStringList Fields;  // sorted
  QString Sql;
};

TExpected ReadExpected(const char* fileName) {
  TExpected expected;
  if (!fileName) return expected;
  std::ifstream in(fileName);
  std::string line;
  std::vector<std::string> sql;
  bool inSql = false;
  while (std::getline(in, line)) {
    if (inSql)
      sql.push_back(line);
    else if (line.rfind("steps ", 0) == 0)
      expected.Steps = std::stoi(line.substr(6));
    else if (line.rfind("field ", 0) == 0)
      expected.Fields.append(QString::fromStdString(line.substr(6)));
    else if (line == "sql")
      inSql = true;
  }
  expected.Fields.sort();
  for (size_t i = 0; i < sql.size(); ++i)
    expected.Sql += (i ? QStringLiteral("\n") : QString()) + QString::fromStdString(sql[i]);
  return expected;
}

class TReadyWatch : public QObject {
 public:
  TReadyWatch() : QObject(QCoreApplication::instance()) {
    expected_ = ReadExpected(std::getenv("SORBELIN_WATCH_EXPECT"));
    const std::string login =
        std::getenv("SORBELIN_WATCH_LOGIN") ? std::getenv("SORBELIN_WATCH_LOGIN") : "";
    const size_t colon = login.find(':');
    user_ = QString::fromStdString(login.substr(0, colon));
    if (colon != std::string::npos) password_ = QString::fromStdString(login.substr(colon + 1));
    poll_.setTimerType(Qt::PreciseTimer);
    poll_.setInterval(1);
    connect(&poll_, &QTimer::timeout, this, [this] { Check(); });
    QCoreApplication::instance()->installEventFilter(this);
    StartWatchdog();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    if (auto* dialog = qobject_cast<QDialog*>(watched);
        dialog && dialog->objectName() == QLatin1String("fmPassword"))
      // answered once the dialog's own loop runs, as a user would
      QMetaObject::invokeMethod(
          this, [this, answered = QPointer<QDialog>(dialog)] { AnswerLogin(answered); },
          Qt::QueuedConnection);
    if (!poll_.isActive() && !ready_) poll_.start();
    return false;
  }

 private:
  void AnswerLogin(QDialog* dialog) {
    if (!dialog) return;
    auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("edUser"));
    auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"));
    if (!user || !password) return;
    user->setText(user_);
    password->setText(password_);
    dialog->accept();
  }

  static QWidget* DesignerWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == QLatin1String("fmQueryDesigner") && window->isVisible())
        return window;
    return nullptr;
  }

  // What the window does not show yet; empty once it is usable.
  QString Missing() const {
    if (expected_.Steps < 0) return QStringLiteral("SORBELIN_WATCH_EXPECT names no readable file");
    QWidget* window = DesignerWindow();
    if (!window) return QStringLiteral("no designer window shown");
    if (!window->windowHandle() || !window->windowHandle()->isExposed())
      return QStringLiteral("the designer window is not exposed");
    auto* steps = window->findChild<QListWidget*>(QStringLiteral("lbSteps"));
    if (!steps || steps->count() != expected_.Steps || steps->currentRow() != 0)
      return QStringLiteral("the steps list does not show the %1 steps with the first current")
          .arg(expected_.Steps);
    QWidget* stepEditor = window->findChild<QWidget*>(QStringLiteral("edStep"));
    if (!stepEditor || !stepEditor->isVisible()) return QStringLiteral("no step editor shown");
    QStringList names;
    for (QWidget* panel : stepEditor->findChildren<QWidget*>(QStringLiteral("pnField"))) {
      auto* name = panel->findChild<QLabel*>(QStringLiteral("laName"));
      auto* box = panel->findChild<QCheckBox*>(QStringLiteral("cbChecked"));
      if (!panel->isVisible() || !name || !box || !box->isVisible())
        return QStringLiteral("a field header or its check box is not shown");
      names.append(name->text());
    }
    names.sort();
    if (names != expected_.Fields)
      return QStringLiteral("the step editor shows the fields [%1] instead of [%2]")
          .arg(names.join(QStringLiteral(", ")), expected_.Fields.join(QStringLiteral(", ")));
    auto* sql = window->findChild<QPlainTextEdit*>(QStringLiteral("moSQL"));
    if (!sql || !sql->isVisible() || sql->toPlainText() != expected_.Sql)
      return QStringLiteral("the SQL view does not show the first step's statement");
    return {};
  }

  void Check() {
    const QString missing = Missing();
    {
      TWatchState& state = State();
      const std::lock_guard<std::mutex> lock(state.Mutex);
      if (!missing.isEmpty()) {
        state.Missing = missing.toStdString();
        return;
      }
      state.Done = true;
    }
    ready_ = true;
    poll_.stop();
    std::fprintf(stderr, "designer window usable %lld ms after the start\n",
                 static_cast<long long>(SinceStart().elapsed()));
    DesignerWindow()->close();
  }

  static void StartWatchdog() {
    const char* timeout = std::getenv("SORBELIN_WATCH_TIMEOUT_MS");
    const int milliseconds = timeout ? std::atoi(timeout) : 20000;
    std::thread([milliseconds] {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      TWatchState& state = State();
      const std::lock_guard<std::mutex> lock(state.Mutex);
      if (state.Done) return;
      std::fprintf(stderr, "designer window not usable after %d ms: %s\n", milliseconds,
                   state.Missing.c_str());
      std::_Exit(3);
    }).detach();
  }

  TExpected expected_;
  QString user_, password_;
  QTimer poll_;
  bool ready_ = false;
};

void StartWatch() { new TReadyWatch; }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartWatch)
