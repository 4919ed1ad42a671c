// What the tests of the dialogs and controls share: a user settings file and an
// installation of their own (the settings object started on them, as a program does),
// typing and clicking as a user does, Qt's file dialogs filled in, and a desktop opener that
// records what it is asked to open. The modal dialogs are answered by the watches every
// window test has (tests/windows/WindowTestSupport.h).
#pragma once

#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "framework/MxFormatSettings.h"
#include "framework/MxPaths.h"
#include "framework/MxProcess.h"
#include "framework/MxServices.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "tests/framework/SettingsTestSupport.h"
#include "tests/windows/WindowTestSupport.h"

// Failures show Qt texts as text, not as lists of 2-byte objects.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace sorbelin::testing {

// A test with its own installation directory (OPER.MXF only, unless the test adds more)
// and its own user settings directory, the settings object started on them. Messages go
// to messages_; the services and the format settings are put back afterwards.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(temp_ / "install");
    std::filesystem::create_directories(temp_ / "config");
    WriteBytes(temp_ / "install/OPER.MXF", "x");
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    savedCwd_ = buffer;
    SetProgramDir(temp_ / "install");
    SetRootDirConfFile(temp_ / "no.conf");
    StartParams().Parse({});
    MRUs().Clear();
    MRUs().SetMaxCount(5);
    savedFormat_ = FormatSettings();
    TFormatSettings settings;
    settings.ShortDateFormat = "dd/MM/yyyy";
    settings.DecimalSeparator = ',';
    SetFormatSettings(settings);
  }
  void TearDown() override {
    DestroyGlobal();
    EXPECT_EQ(::chdir(savedCwd_.c_str()), 0);
    SetProgramDir("");
    SetRootDirConfFile("");
    StartParams().Parse({});
    MRUs().Clear();
    MRUs().SetMaxCount(5);
    SetFormatSettings(savedFormat_);
  }

  // Writes the user settings file (UTF-8 text; plain ASCII is the same in code page 1252).
  void WriteUserSettings(const std::string& text) {
    std::filesystem::create_directories(temp_ / "config/sorbelin");
    WriteBytes(UserSettingsFile(), text);
  }
  std::string UserSettingsFile() const { return temp_ / "config/sorbelin/SORBELIN.INI"; }
  // The settings object's start, as a program's (it reads the user settings file).
  void StartSettings() { CreateGlobal(); }
  std::string InstallDir() const { return temp_ / "install"; }

  TempDir temp_;
  EnvGuard xdg_{"XDG_CONFIG_HOME", temp_ / "config"};
  EnvGuard root_{"SORBELIN_ROOTDIR", std::nullopt};
  TServicesScope services_;
  RecordingHandler messages_;

 private:
  TFormatSettings savedFormat_;
  std::string savedCwd_;
};

// --- acting as a user ---

// Types `text` with one key press per character, also characters QTest's keyboard has no
// key for ("é", "°"): those come as the text of a key event, as an input method sends.
void TypeText(QWidget& widget, const QString& text);
// Selects the whole text of the edit, deletes it and types `text`.
void Retype(QLineEdit& edit, const QString& text);
// Clicks the line of a list (with modifiers: Ctrl adds to the selection).
void ClickLine(QListWidget& list, int row, Qt::KeyboardModifiers modifiers = {});
// Clicks the one line showing exactly `text` (the test fails when there is none or more).
void ClickLineOf(QListWidget& list, const QString& text, Qt::KeyboardModifiers modifiers = {});
// The texts of a list's lines, in order.
QStringList LinesOf(const QListWidget& list);
// Double-clicks the line of a list as a mouse does: press, release, the second press
// that makes the double click, release.
void DoubleClickLine(QListWidget& list, int row);
// The same on a cell of a table.
void DoubleClickCell(QTableWidget& table, int row, int column);
// Clicks the tab of a page.
void ClickTab(QTabWidget& pages, int index);
// Chooses a line of a drop-down list as the keyboard does: open it, go to the line, Enter
// (the combo box's `activated` follows, as for a user).
void ChooseLine(QComboBox& combo, int row);
void ChooseText(QComboBox& combo, const QString& text);

// --- Qt's file dialogs ---

// Puts `name` into the name edit of one of Qt's file dialogs as a user pastes it (Ctrl+A,
// Ctrl+V) and presses Enter. Typed letter by letter, the name would meet the dialog's
// completion list and its selection of matching files, which rewrite the edit while the
// folder's listing arrives in the background; pasted, it gives the same result each time.
void EnterFileName(QWidget& dialog, const QString& name);

// --- the desktop opener ---

// The desktop opener replaced by a script that writes each document it is given as one
// line into a pipe the test reads, waiting for the line: what was opened, in order.
class OpenedDocuments {
 public:
  OpenedDocuments();
  ~OpenedDocuments();
  OpenedDocuments(const OpenedDocuments&) = delete;
  OpenedDocuments& operator=(const OpenedDocuments&) = delete;

  // The next document opened; waits for it, at most `timeout` (the test fails and the
  // answer is empty when nothing comes).
  std::string Next(std::chrono::milliseconds timeout = kModalTimeout);

 private:
  TempDir directory_;
  int fd_ = -1;
};

}  // namespace sorbelin::testing
