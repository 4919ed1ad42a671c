// Sorb32 where no window may open (a cron job, a service, an ssh session): a batch run
// works and never starts the window toolkit, and a command line that asks for windows
// says why there are none. Qt reports every plug-in it looks for when QT_DEBUG_PLUGINS is
// set, the platform plug-in first of all, which a windowed start cannot do without: its
// report is what tells a start that made a Qt application from one that did not.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "shell/CommandLineRun.h"
#include "tests/framework/SettingsTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/shell/ProcessTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// What Qt writes when it starts looking for its plug-ins.
const char* const kPluginReport = "qt.core.plugin";

class WindowlessStartTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "config"); }

  // Sorb32 with no display at all, Qt's plug-in reports asked for.
  TRun Sorb32(const std::string& program, std::vector<std::string> arguments,
              std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), program);
    environment.insert(environment.end(),
                       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_DEBUG_PLUGINS=1",
                        "XDG_CONFIG_HOME=" + (dir_ / "config")});
    return Spawn(arguments, environment, dir_.Path());
  }

  // Sorb32 and the demo's files in a directory of the test, which the run writes into.
  std::string CopyDemoInstallation() {
    fs::path copy = dir_ / "install";
    fs::create_directories(copy / "data");
    for (const char* name : {"Sorb32", "QD32LIST.so", "QD32MSOF.so", "OPER.MXF", "FILCHECK.MXF",
                             "FORCHECK.MXF", "FLDTYPES.MXF", "BDEDRIV.MXF", "BDEDST32.MXF",
                             "ALIASES.INI", "DEMO.MDD", "DEMO.MQR", "data/DEMO.DB"})
      fs::copy_file(fs::path(InstallDir()) / name, copy / name);
    return copy.string();
  }

  TempDir dir_;
};

// The report shows when Qt does start: a windowed start on the offscreen platform.
TEST_F(WindowlessStartTest, AWindowedStartIsSeenByItsPluginReport) {
  EnvGuard platform("QT_QPA_PLATFORM", "offscreen");
  EnvGuard report("QT_DEBUG_PLUGINS", "1");
  EnvGuard config("XDG_CONFIG_HOME", dir_ / "config");
  TRunningProgram program({InstallDir() + "/Sorb32", "/NOSPLASH"}, {}, dir_.Path(), false);
  ASSERT_TRUE(program.Started());
  EXPECT_TRUE(program.ReadUntil([](const std::string& err) {
    return err.find("libqoffscreen") != std::string::npos;
  })) << program.Err();
  EXPECT_NE(program.Err().find(kPluginReport), std::string::npos) << program.Err();
  program.Signal(SIGTERM);  // it waits for its user in its message loop
  EXPECT_EQ(program.Wait(), -SIGTERM);
}

TEST_F(WindowlessStartTest, ABatchRunNeverStartsTheWindowToolkit) {
  std::string install = CopyDemoInstallation();
  TRun run = Sorb32(install + "/Sorb32", {"/EXE", install + "/DEMO.MQR", "-USER", "demo"},
                    {"SORBELIN_PASSWORD=demo"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "Impression terminée.\n");
  EXPECT_TRUE(fs::exists(install + "/DEMO.TXT"));
  EXPECT_EQ(run.Err.find(kPluginReport), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("qt."), std::string::npos) << run.Err;
}

// What the process maps, read from /proc/PID/maps at its end: a batch run of the demo
// query (two steps, a text file and a workbook, no report) and mxconvert load no part of
// Qt and not the windows library. BatchReportTest shows the same check seeing them when a
// run prints a report.
TEST_F(WindowlessStartTest, ABatchRunAndMxconvertMapNoQtLibrary) {
  std::string install = CopyDemoInstallation();
  fs::copy_file(fs::path(InstallDir()) / "libsorbwindows.so",
                fs::path(install) / "libsorbwindows.so");
  struct TCase {
    std::string Name;
    std::vector<std::string> CommandLine;
  };
  const std::vector<TCase> cases = {
      {"batch run", {install + "/Sorb32", "/EXE", install + "/DEMO.MQR", "-USER", "demo"}},
      {"mxconvert", {MXCONVERT, "--to-binary", MXCONVERT_SAMPLE, dir_ / "tables.MXF"}},
  };
  for (const TCase& program : cases) {
    std::string maps = dir_ / (program.Name + ".maps");
    std::vector<std::string> environment = MapsAtExitEnvironment(MAPS_AT_EXIT, maps);
    environment.insert(environment.end(),
                       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SORBELIN_PASSWORD=demo",
                        "XDG_CONFIG_HOME=" + (dir_ / "config")});
    TRun run = Spawn(program.CommandLine, environment, dir_.Path());
    ASSERT_EQ(run.Status, 0) << program.Name << ": " << run.Err;
    std::set<std::string> mapped = MappedFileNames(ReadBytes(maps));
    ASSERT_EQ(mapped.count("maps_at_exit.so") + mapped.count("libmaps_at_exit.so"), 1u)
        << program.Name << ": no copy of the maps";
    EXPECT_EQ(NamesStartingWith(mapped, "libQt"), "") << program.Name;
    EXPECT_EQ(NamesStartingWith(mapped, "libsorbwindows"), "") << program.Name;
    EXPECT_EQ(NamesStartingWith(mapped, "libsorbbus"), "") << program.Name;
  }
  EXPECT_TRUE(fs::exists(install + "/DEMO.TXT"));
  EXPECT_TRUE(fs::exists(dir_ / "tables.MXF"));
}

TEST_F(WindowlessStartTest, WithoutADisplayACommandLineForWindowsGetsTheUsageAndTheReason) {
  const std::vector<std::vector<std::string>> commandLines = {
      {},
      {"/NOSPLASH"},
      {InstallDir() + "/DEMO.MQR"},
      {"-EXE", "FALSE", InstallDir() + "/DEMO.MDD"},
  };
  for (const std::vector<std::string>& arguments : commandLines) {
    std::string described = arguments.empty() ? "(nothing)" : arguments.back();
    TRun run = Sorb32(InstallDir() + "/Sorb32", arguments);
    EXPECT_EQ(run.Status, bsUsage) << described << ": " << run.Err;
    EXPECT_EQ(run.Err.find("Usage: Sorb32 /EXE QUERY.MQR [options]"), 0u) << described << run.Err;
    EXPECT_NE(run.Err.find("\nNo display is available (DISPLAY, WAYLAND_DISPLAY or "
                           "QT_QPA_PLATFORM): the windows cannot open.\n"),
              std::string::npos)
        << described << ": " << run.Err;
    EXPECT_EQ(run.Err.find(kPluginReport), std::string::npos) << described << ": " << run.Err;
    EXPECT_EQ(run.Out, "") << described;
  }
}

}  // namespace
}  // namespace sorbelin::testing
