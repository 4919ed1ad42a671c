// The window side of a program's start: whether windows may open at all, the document the
// query program's first window opens, the start with its splash and hidden main window,
// the message loop that lasts as long as a working window, and the end.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/MxCommandLine.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "shell/StartUp.h"
#include "shell/windows/QtMessages.h"
#include "shell/windows/Splash.h"
#include "shell/windows/WindowStart.h"
#include "tests/shell/windows/WindowProgramTestSupport.h"

namespace sorbelin::testing {
namespace {

// Each case is a whole environment: only the variables listed exist. An empty value counts as
// absent. offscreen and vnc need no display. xcb needs DISPLAY, and wayland or wayland-egl need
// WAYLAND_DISPLAY, whatever the other variable holds. An empty QT_QPA_PLATFORM falls back to the
// display variables alone.
TEST(DisplayAvailable, WindowsNeedADisplayOrAPlatformWithoutOne) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool available;
  };
  const Case cases[] = {
      {{}, false},
      {{{"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", "localhost:10.0"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, false},
      {{{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "wayland-1"}}, true},
      {{{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":0"}}, true},
      // a list is tried in order: one platform that can start is enough
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb;offscreen"}}, true},
  };
  for (const Case& test : cases) {
    std::string described;
    // Every variable of the case goes into the failure message, so two cases with the same
    // platform can be told apart.
    for (const auto& [name, value] : test.environment) described += name + "=" + value + " ";
    // The lookup answers nullptr for a variable the case does not set, as getenv would, so a
    // missing variable and an empty one reach DisplayAvailable differently.
    bool available = DisplayAvailable([&test](const char* name) -> const char* {
      auto found = test.environment.find(name);
      return found == test.environment.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(available, test.available) << described;
  }
}

// The cases show that a model argument wins over any query, wherever it stands, and the first
// model is taken. Extensions match without regard to case. Relative names are joined to the
// directory and normalised. Absolute names stay as they are. Switches, other files and names that
// only contain ".mqr" give nothing.
TEST(QueryProgramFirstDocument, ModelBeforeQueryNamesTakenWhereTheCommandWasTyped) {
  struct Case {
    std::vector<std::string> arguments;
    TFirstDocument::TKind kind;
    std::string fileName;
  };
  const std::string dir = "/home/anne/rapports";
  const Case cases[] = {
      {{}, TFirstDocument::fdNone, ""},
      {{"/NOSPLASH", "notes.txt"}, TFirstDocument::fdNone, ""},
      {{"ventes.mqr"}, TFirstDocument::fdQuery, dir + "/ventes.mqr"},
      {{"Ventes.MQR"}, TFirstDocument::fdQuery, dir + "/Ventes.MQR"},
      {{"ventes.mqr", "demo.MDD"}, TFirstDocument::fdDataModel, dir + "/demo.MDD"},
      {{"stock.Mdd", "ventes.mqr", "autre.mdd"}, TFirstDocument::fdDataModel, dir + "/stock.Mdd"},
      {{"/srv/modeles/demo.mdd"}, TFirstDocument::fdDataModel, "/srv/modeles/demo.mdd"},
      {{"../archives/2024.mqr"}, TFirstDocument::fdQuery, "/home/anne/archives/2024.mqr"},
      {{"./q/./ventes.mqr"}, TFirstDocument::fdQuery, dir + "/q/ventes.mqr"},
      {{"-USER", "demo", "ventes.mqr.bak", "b.mqr"}, TFirstDocument::fdQuery, dir + "/b.mqr"},
  };
  for (const Case& test : cases) {
    TFirstDocument document = QueryProgramFirstDocument(test.arguments, dir);
    // Only the last argument names the case; that is enough to tell these cases apart.
    std::string described = test.arguments.empty() ? "(none)" : test.arguments.back();
    EXPECT_EQ(document.Kind, test.kind) << described;
    EXPECT_EQ(document.FileName, test.fileName) << described;
  }
}

// A logo picture of `size`, blue, with a red pixel at its top left corner.
void WriteLogo(const std::string& fileName, QSize size) {
  // The picture is RGB32, so the splash test can compare exact colours at given pixels.
  QImage logo(size, QImage::Format_RGB32);
  logo.fill(QColor(30, 60, 160));
  {
    QPainter painter(&logo);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // The text is a third of the picture's height, for example 40 pixels for a 120-pixel-high
    // logo, so it fits inside whatever size a test asks for.
    font.setPixelSize(size.height() / 3);
    painter.setFont(font);
    painter.drawText(logo.rect(), Qt::AlignCenter, "Sorbelin");
  }
  // The red pixel is set after the text is drawn, so nothing covers it; the splash test finds the
  // picture's offset inside its frame by this pixel.
  logo.setPixel(0, 0, qRgb(255, 0, 0));
  // An ASSERT in a void helper only leaves WriteLogo; the calling test goes on with a missing
  // file.
  ASSERT_TRUE(logo.save(QString::fromStdString(fileName), "BMP")) << fileName;
}

// The visible splash windows, looked for on every turn of the events while it lives.
class TSplashWatch {
 public:
  // A 1 ms timer looks at the top-level windows on each turn of the event loop. A splash that
  // lives only while the start processes events is seen only if the watch exists before the start.
  // Only a splash that is visible at that moment counts.
  TSplashWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "fmSplash" && window->isVisible()) {
          seen = true;
          // The title label is optional; without it, titleText stays empty and titleShown false.
          if (auto* title = window->findChild<QLabel*>("laTitle")) {
            titleText = title->text();
            titleShown = title->isVisible();
          }
        }
    });
    timer_.start(1);
  }
  bool seen = false;
  QString titleText;
  bool titleShown = false;

 private:
  QTimer timer_;
};

// Counts splash windows whether visible or not, so a splash that is hidden but not yet deleted
// still counts as left.
int SplashWindowsLeft() {
  int left = 0;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == "fmSplash") ++left;
  return left;
}

class WindowStartTest : public WindowProgramTest {};

// The name looked for follows the language even when no such file exists. An installed lower-case
// name is returned as it is. In French with only the English logo, the French name is asked for,
// the file is missing, and no splash is made.
TEST_F(WindowStartTest, TheSplashPictureFollowsTheLanguageAndIsFoundWithoutRegardToCase) {
  struct Case {
    const char* language;  // the user's "Options"/"Lang"
    const char* file;      // the logo installed, "" for none
    std::string expected;  // what the splash looks for
  };
  const Case cases[] = {
      {"English", "", "LOGOEn.BMP"},
      {"English", "LOGOEn.BMP", "LOGOEn.BMP"},
      {"English", "logoen.bmp", "logoen.bmp"},
      {"Francais", "LOGOFr.BMP", "LOGOFr.BMP"},
      {"Francais", "LOGOEn.BMP", "LOGOFr.BMP"},
  };
  for (const Case& test : cases) {
    // Earlier cases' logos are removed first, so a file from one case cannot satisfy the next.
    for (const auto& entry : std::filesystem::directory_iterator(Install()))
      if (StartsWithText(entry.path().filename().string(), "logo")) std::filesystem::remove(entry);
    if (*test.file) WriteLogo(Install() + "/" + test.file, QSize(40, 20));
    std::filesystem::create_directories(temp_ / "config/sorbelin");
    WriteBytes(UserSettingsFile(), std::string("[Options]\r\nLang=") + test.language + "\r\n");
    // Each case makes and destroys its own global, so the user settings written just above are
    // read anew.
    CreateGlobal();
    EXPECT_EQ(SplashFileName(), Install() + "/" + test.expected) << test.language << test.file;
    bool found = std::filesystem::exists(SplashFileName());
    // A splash is made exactly when the file named exists.
    EXPECT_EQ(CreateSplash("titre") != nullptr, found) << test.language << test.file;
    DestroyGlobal();
  }
}

// A 320x120 picture gives a 322x122 pixmap: a one-pixel white frame on each side. The red corner
// pixel moves from (0, 0) to (1, 1). The splash is centred: on a 1920x1080 screen at the origin,
// (1920 - 322) / 2 = 799 and (1080 - 122) / 2 = 479.
TEST_F(WindowStartTest, TheSplashFramesThePictureInWhiteCentredOnTheScreen) {
  WriteLogo(Install() + "/LOGOEn.BMP", QSize(320, 120));
  CreateGlobal();
  // The splash's caption comes from the application's display name; it is cleared again further
  // down so later tests see none.
  QGuiApplication::setApplicationDisplayName("Sorbelin");
  std::unique_ptr<QSplashScreen> splash = CreateSplash("Sorbelin Module Title");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->objectName(), "fmSplash");
  EXPECT_EQ(splash->windowTitle(), "Sorbelin");
  QImage shown = splash->pixmap().toImage();
  EXPECT_EQ(shown.size(), QSize(322, 122)) << "one pixel of frame around the picture";
  EXPECT_EQ(QColor(shown.pixel(0, 0)), QColor(Qt::white));
  EXPECT_EQ(QColor(shown.pixel(321, 121)), QColor(Qt::white));
  EXPECT_EQ(QColor(shown.pixel(1, 1)), QColor(255, 0, 0)) << "the picture at (1, 1)";
  EXPECT_EQ(QColor(shown.pixel(2, 1)), QColor(30, 60, 160));
  auto* title = splash->findChild<QLabel*>("laTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Sorbelin Module Title");
  EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(splash->pos(), QPoint(screen.x() + (screen.width() - 322) / 2,
                                  screen.y() + (screen.height() - 122) / 2));
  splash->show();
  // The title label holds the module title but is never shown over the picture.
  EXPECT_FALSE(title->isVisible()) << "the title stays invisible";
  SaveScreenshot(*splash, "splash");
  QGuiApplication::setApplicationDisplayName(QString());

  // a file that is no picture gives no splash
  WriteBytes(Install() + "/LOGOEn.BMP", "BM not a picture");
  EXPECT_EQ(CreateSplash("x"), nullptr);
}

// /NOSPLASH in any case, /SRV and -REGSERVER TRUE each silence the splash. No logo means no
// splash. -NOSPLASH FALSE still shows it.
TEST_F(WindowStartTest, TheStartShowsTheSplashUnlessSilent) {
  struct Case {
    std::vector<std::string> arguments;
    bool logo;
    bool splash;
  };
  const Case cases[] = {
      {{}, true, true},
      {{"/NOSPLASH"}, true, false},
      {{"/SRV"}, true, false},
      {{"-REGSERVER", "TRUE"}, true, false},
      {{"/nosplash"}, true, false},
      {{}, false, false},
      {{"-NOSPLASH", "FALSE"}, true, true},
  };
  // The splash stays 40 ms, long enough for the watch's 1 ms timer to see it during the start.
  splashMilliseconds_ = 40;
  for (const Case& test : cases) {
    std::string described = test.logo ? "with a logo" : "without a logo";
    for (const std::string& argument : test.arguments) described += " " + argument;
    if (test.logo)
      WriteLogo(Install() + "/LOGOEn.BMP", QSize(60, 30));
    else
      std::filesystem::remove(Install() + "/LOGOEn.BMP");
    // The watch is made before Start so its timer runs through the start's own turns of the event
    // loop.
    TSplashWatch watch;
    ASSERT_TRUE(Start(test.arguments)) << described;
    EXPECT_EQ(watch.seen, test.splash) << described;
    if (test.splash) {
      EXPECT_EQ(watch.titleText, "Sorbelin Module Title") << described;
      EXPECT_FALSE(watch.titleShown) << described;
    }
    EXPECT_EQ(SplashWindowsLeft(), 0) << described << ": gone once the start is done";
    // Each case finishes its windows, so the next Start begins from nothing. StartParams keeps
    // this case's arguments, which the ShowSplash call below still goes by.
    FinishWindows();
    // and alone, as a program may show it
    EXPECT_EQ(ShowSplash("titre", 0), test.splash) << described;
    EXPECT_EQ(SplashWindowsLeft(), 0) << described;
  }
}

// The start names the application, creates the global, installs the Qt message handler, and turns
// off quitting on the last closed window, so only working windows govern the loop. The main window
// stays hidden, typed as a dialog, with its object name as its caption. The end undoes each of
// these.
TEST_F(WindowStartTest, TheStartMakesTheHiddenMainWindowAndTheEndTakesItAway) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(QCoreApplication::applicationName(), "Sorbelin");
  EXPECT_EQ(ApplicationTitle(), "Sorbelin");
  EXPECT_TRUE(GlobalCreated());
  EXPECT_NE(dynamic_cast<TQtMessageHandler*>(Services().MessageHandler), nullptr);
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  QWidget* main = MainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->objectName(), "fmMainForm");
  EXPECT_EQ(main->windowTitle(), "fmMainForm");
  EXPECT_EQ(main->windowType(), Qt::Dialog);
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(WorkingWindowCount(), 0);

  // A recent file is added before the end, so the settings file written at the end can be searched
  // for it.
  Global().History(10).Add(Install() + "/DEMO.MQR");
  FinishWindows();
  EXPECT_EQ(MainWindow(), nullptr);
  EXPECT_FALSE(GlobalCreated());
  EXPECT_EQ(Services().MessageHandler, nullptr);
  EXPECT_NE(ReadBytes(UserSettingsFile()).find(Install() + "/DEMO.MQR"), std::string::npos)
      << "the recent-file lists are saved at the end";
}

// Qt's own texts, such as the standard buttons of the programs' questions, follow the
// user's language from the start on.
TEST_F(WindowStartTest, QtsOwnButtonsSpeakTheInterfacesLanguage) {
  // Both spellings of the French name, with and without the cedilla, must give French buttons.
  struct Case {
    const char* language;
    const char* yes;
    const char* no;
  };
  // Each language writes its settings before its own Start and finishes after, so each start reads
  // its language afresh.
  for (const Case& test : {Case{"Français", "&Oui", "&Non"}, Case{"English", "&Yes", "&No"},
                           Case{"Francais", "&Oui", "&Non"}}) {
    std::filesystem::create_directories(temp_ / "config/sorbelin");
    WriteBytes(UserSettingsFile(), std::string("[Options]\r\nLang=") + test.language + "\r\n");
    ASSERT_TRUE(Start()) << test.language;
    QMessageBox question(QMessageBox::Question, "Sorbelin", "?",
                         QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text(), test.yes) << test.language;
    EXPECT_EQ(question.button(QMessageBox::No)->text(), test.no) << test.language;
    FinishWindows();
  }
}

TEST_F(WindowStartTest, AnUnreadableInstallationIsShownAndStopsTheStart) {
  // A broken reference file makes the start fail with a message box.
  WriteBytes(Install() + "/OPER.MXF", "not a reference file");
  QString text;
  {
    // The watch answers the modal box with OK; otherwise the box's own loop would keep Start from
    // returning.
    ModalWatch watch("MessageBox", [&text](QWidget& box) {
      text = qobject_cast<QMessageBox*>(&box)->text();
      ClickMessageButton(box, QMessageBox::Ok);
    });
    EXPECT_FALSE(Start());
  }
  EXPECT_TRUE(text.contains(QString::fromStdString(Install()))) << text.toStdString();
  EXPECT_EQ(MainWindow(), nullptr);
}

// A user's session, one step per turn of the loop: a working window closed while another
// stays, the other minimised away so that a dialog is the last window shown, that dialog
// closed, the hidden main window closed; only the last working window's end ends the loop.
TEST_F(WindowStartTest, TheLoopEndsWhenTheLastWorkingWindowIsClosed) {
  // Two working windows and one plain dialog. Hiding the second window, closing the dialog (the
  // last window shown) and closing the main window each leave one working window. Only closing the
  // second window ends the loop, so no fifth record is ever written.
  ASSERT_TRUE(Start());
  auto* first = new QMainWindow;
  auto* second = new QMainWindow;
  for (QMainWindow* window : {first, second}) {
    AddWorkingWindow(window);
    window->show();
  }
  QDialog dialog;
  dialog.show();
  EXPECT_EQ(WorkingWindowCount(), 2);

  std::vector<std::string> done;
  std::vector<std::function<void()>> steps = {
      [&] { first->close(); },
      [&] { second->hide(); },
      [&] { dialog.close(); },
      [&] {
        MainWindow()->show();
        MainWindow()->close();
      },
      [&] { second->close(); },
  };
  QTimer stepper;
  size_t next = 0;
  // On the first tick no step has run yet, so nothing is recorded. Each later tick records the
  // count left by the previous step, then runs the next step.
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    if (next > 0)
      done.push_back("after step " + std::to_string(next) + ": " +
                     std::to_string(WorkingWindowCount()) + " working windows");
    if (next < steps.size()) steps[next++]();
  });
  stepper.start(20);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // Exiting with 99 keeps a loop that never ends from hanging the test run, and the status check
  // then fails too.
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    ADD_FAILURE() << "the loop did not end";
    QCoreApplication::exit(99);
  });
  watchdog.start(10000);

  int status = RunMessageLoop();
  stepper.stop();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(done, (std::vector<std::string>{
                      "after step 1: 1 working windows", "after step 2: 1 working windows",
                      "after step 3: 1 working windows", "after step 4: 1 working windows"}));
  EXPECT_EQ(WorkingWindowCount(), 0);
  // Closing the main window hides it but leaves the object, which later code reaches through
  // MainWindow().
  EXPECT_NE(MainWindow(), nullptr) << "the main window is never deleted by a close";

  // without a working window, the loop is over at once
  watchdog.start(10000);
  EXPECT_EQ(RunMessageLoop(), 0);
  watchdog.stop();
}

// AddWorkingWindow marks the window to be deleted on close. The deferred delete only happens once
// posted events are sent, so that step is made by hand here. The later loop returning 5, the
// timer's code, shows it was the timer that ended that loop.
TEST_F(WindowStartTest, AWorkingWindowClosedOutsideTheLoopEndsNothing) {
  ASSERT_TRUE(Start());
  auto* window = new QMainWindow;
  AddWorkingWindow(window);
  window->show();
  EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
  QPointer<QMainWindow> watched(window);
  window->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull()) << "deleted when closed";
  EXPECT_EQ(WorkingWindowCount(), 0);
  // the next loop runs until it is ended
  QTimer later;
  bool ran = false;
  QObject::connect(&later, &QTimer::timeout, [&ran] {
    ran = true;
    QCoreApplication::exit(5);
  });
  auto* next = new QMainWindow;
  AddWorkingWindow(next);
  later.start(30);
  EXPECT_EQ(RunMessageLoop(), 5);
  EXPECT_TRUE(ran);
  later.stop();
}

}  // namespace
}  // namespace sorbelin::testing
