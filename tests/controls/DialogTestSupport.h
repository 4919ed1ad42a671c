// What the tests of the dialogs and controls share: a user settings file and an
// installation of their own (the settings object started on them, as a program does),
// acting on a modal dialog while the code under test waits in its exec(), and a desktop
// opener that records what it is asked to open.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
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

// Runs `action` on the modal widget named `name` as soon as it is the active modal widget
// (while the code under test waits in its exec()). Call it before the code that opens the
// dialog. When no such widget comes within many turns of the event loop, the test fails
// and the modal widgets are closed, so that the test ends.
inline void WhenModal(const QString& name, std::function<void(QWidget&)> action,
                      int turnsLeft = 2000) {
  QTimer::singleShot(0, [name, action = std::move(action), turnsLeft]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == name) {
      action(*modal);
      return;
    }
    if (turnsLeft > 0) {
      WhenModal(name, std::move(action), turnsLeft - 1);
      return;
    }
    ADD_FAILURE() << "no modal widget " << name.toStdString()
                  << " (active: " << (modal ? modal->objectName().toStdString() : "none") << ")";
    while (QWidget* open = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(open))
        dialog->reject();
      else
        open->close();
      if (QApplication::activeModalWidget() == open) break;
    }
  });
}

// Clicks the button of a message box.
inline void ClickMessageButton(QWidget& box, QMessageBox::StandardButton which) {
  auto* messageBox = qobject_cast<QMessageBox*>(&box);
  ASSERT_NE(messageBox, nullptr) << box.objectName().toStdString();
  ASSERT_NE(messageBox->button(which), nullptr);
  messageBox->button(which)->click();
}

// The desktop opener replaced by a script that writes each document it is given as one
// line into a pipe the test reads, waiting for the line: what was opened, in order.
class OpenedDocuments {
 public:
  OpenedDocuments() {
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
  ~OpenedDocuments() {
    SetOpenCommand("");
    ::close(fd_);
  }
  OpenedDocuments(const OpenedDocuments&) = delete;
  OpenedDocuments& operator=(const OpenedDocuments&) = delete;

  // The next document opened (waits for it).
  std::string Next() {
    std::string line;
    char c;
    while (::read(fd_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

 private:
  TempDir directory_;
  int fd_ = -1;
};

}  // namespace sorbelin::testing
