// The window side of the start both programs share (the query program now, the
// administration program later): the application object, made only when windows are
// wanted; the Qt message interface; the shared initialisation (shell/StartUp.h) with the
// splash; the hidden main window; the program's first working window; and the message
// loop, which ends when the last working window is closed.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "shell/windows/Splash.h"

class QWidget;

namespace sorbelin {

struct TWindowProgram {
  std::string ApplicationName;  // the shared initialisation's name: "Sorbelin", "SorbAdm"
  std::string Title;            // the application title: "Sorbelin", "Sorbelin Administration"
  // Opens the first working window once the program is initialised: made, registered
  // with AddWorkingWindow and shown, then given its document. Opening none ends the
  // program.
  std::function<void()> OpenFirstWindow;
  // How long the splash stays; tests shorten it.
  int SplashMilliseconds = kSplashMilliseconds;
};

// The whole windowed program: answers its exit status (bsStartFailed when the start
// failed; its error was shown). Must be the only application object of the process.
int RunWindowProgram(int& argc, char** argv, const TWindowProgram& program);

// --- the steps of RunWindowProgram, for the tests and a program that needs them apart ---

// Once an application object exists: its names and title, the Qt message interface
// installed in the services, the shared initialisation with the splash (unless the
// start is silent), the hidden main window. False when the program may not go on.
bool StartWindows(const TWindowProgram& program);
// Makes a top-level window a working window: deleted when closed, and the message loop
// ends when the last one is closed. Hidden windows, dialogs and the main window do not
// count.
void AddWorkingWindow(QWidget* window);
int WorkingWindowCount();
// The message loop: events until the last working window is closed (at once when there
// is none). Answers the status the loop ended with.
int RunMessageLoop();
// The hidden main window ("fmMainForm"), never shown; nullptr outside the start.
QWidget* MainWindow();
// The application title of the start ("Sorbelin").
QString ApplicationTitle();
// The end: the main window and the message interface go, then the program's objects
// (FinaliseProgram, which saves the recent-file lists).
void FinishWindows();

}  // namespace sorbelin
