// What the tests of the programs' window start share: the window start run in the test's
// process (its application is the tests' own) on a copy of the demo installation, with a
// user settings directory of the test; the windows, the settings object and the process's
// paths are put back afterwards.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "shell/StartUp.h"
#include "shell/windows/WindowStart.h"
#include "tests/framework/SettingsTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/windows/WindowTestSupport.h"

namespace sorbelin::testing {

class WindowProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::create_directories(Install() + "/data");
    fs::create_directories(temp_ / "config");
    for (const char* name :
         {"OPER.MXF", "FILCHECK.MXF", "FORCHECK.MXF", "FLDTYPES.MXF", "BDEDRIV.MXF", "BDEDST32.MXF",
          "QD32LIST.so", "QD32MSOF.so", "ALIASES.INI", "DEMO.MDD", "DEMO.MQR", "data/DEMO.DB"}) {
      ASSERT_TRUE(fs::exists(InstallDir() + "/" + name)) << name << ": build demo_installation";
      fs::copy_file(InstallDir() + "/" + name, Install() + "/" + name);
    }
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    savedCwd_ = buffer;
    SetProgramDir(Install());
    SetRootDirConfFile(temp_ / "no.conf");
    StartParams().Parse({});
    MRUs().Clear();
    MRUs().SetMaxCount(5);
  }

  void TearDown() override {
    CloseWorkingWindows();
    if (started_) FinishWindows();
    if (GlobalCreated()) DestroyGlobal();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    EXPECT_EQ(::chdir(savedCwd_.c_str()), 0);
    SetProgramDir("");
    SetRootDirConfFile("");
    StartParams().Parse({});
    MRUs().Clear();
    MRUs().SetMaxCount(5);
  }

  // The window start of a program (no splash wait) with the command line `arguments`.
  bool Start(const std::vector<std::string>& arguments = {}) {
    StartParams().Parse(arguments);
    TWindowProgram program;
    program.ApplicationName = kQueryProgramName;
    program.Title = "Sorbelin";
    program.SplashMilliseconds = splashMilliseconds_;
    started_ = true;
    return StartWindows(program);
  }

  // Every working window left open goes, as the end of the program would take it.
  static void CloseWorkingWindows() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->testAttribute(Qt::WA_DeleteOnClose)) window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::string Install() const { return temp_ / "install"; }
  std::string UserSettingsFile() const { return temp_ / "config/sorbelin/SORBELIN.INI"; }

  TempDir temp_;
  EnvGuard xdg_{"XDG_CONFIG_HOME", temp_ / "config"};
  EnvGuard root_{"SORBELIN_ROOTDIR", std::nullopt};
  TServicesScope services_;
  int splashMilliseconds_ = 0;

 private:
  std::string savedCwd_;
  bool started_ = false;
};

}  // namespace sorbelin::testing
