// The automation interface as clients use it, each in a process of its own: a C program
// linked with the library, the Python example of the README, and gdbus talking to the
// session-bus server of the query program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/framework/StreamTestSupport.h"
#include "tests/shell/ProcessTestSupport.h"
#include "tests/shell/ShopQueries.h"

namespace sorbelin::testing {
namespace {

// The program of that name on the PATH; empty when there is none.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string candidate = rest.substr(0, colon) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return {};
}

// The Python example of the README: the code block between its markers.
std::string ReadmeExample() {
  std::string readme = ReadBytes(std::string(SORBELIN_SOURCE_DIR) + "/README.md");
  size_t begin = readme.find("<!-- automation-example: begin -->");
  size_t end = readme.find("<!-- automation-example: end -->");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
  size_t code = readme.find("```python\n", begin);
  size_t close = readme.rfind("```", end);
  if (code == std::string::npos || close == std::string::npos || close <= code) return {};
  code += std::string("```python\n").size();
  return readme.substr(code, close - code);
}

class AutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterQueryClasses();
    DestinationCatalogue().LoadFromFile(InstallDir() + "/BDEDST32.MXF");
    std::filesystem::create_directories(dir_ / "config/sorbelin");
    WriteShopDatabase(dir_ / "shop.db");
    WriteBytes(dir_ / "config/sorbelin/ALIASES.INI",
               "[SHOP]\nType=SQLITE\nPath=" + (dir_ / "shop.db") + "\n");
    WriteShopQueries(dir_.Path());
  }
  void TearDown() override { DestroyDestinationCatalogue(); }

  TRun Run(const std::vector<std::string>& arguments, std::vector<std::string> environment = {}) {
    environment.push_back("XDG_CONFIG_HOME=" + (dir_ / "config"));
    environment.push_back("SORBELIN_ROOTDIR=" + InstallDir());
    return Spawn(arguments, environment, dir_.Path());
  }

  TempDir dir_;
};

TEST_F(AutomationTest, CClientReadsEveryStep) {
  TRun run = Run({MXI_CLIENT, dir_ / "shop.mqr", "jd", "secret"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, std::string("version ") + SORBELIN_VERSION_TEXT +
                         "\n"
                         "second load 0 [A query is already loaded under the name SALES.]\n"
                         "after the run []\n"
                         "working directory kept 1\n"
                         "step 1\n"
                         "Anna Müller | Köln\n"
                         "Ben O'Brien | Paris\n"
                         "Carla Rossi | Marseille\n"
                         "step 2\n"
                         "Anna Müller | 42\n"
                         "Ben O'Brien | 100\n"
                         "Carla Rossi | 7\n"
                         "cut 1 [Anna ]\n"
                         "unknown eof 1, close 1, close again 0 [No query is loaded under the "
                         "name Sales.]\n")
      << run.Err;
}

// A step whose tables no link joins: the library runs it as it is and says so on
// standard error.
TEST_F(AutomationTest, CClientIsWarnedOfAStepOfTablesNoLinkJoins) {
  WriteStoresQuery(dir_.Path(), dir_ / "shop.db");
  TRun run = Run({MXI_CLIENT, dir_ / "stores.mqr", "jd", "secret"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, std::string("version ") + SORBELIN_VERSION_TEXT +
                         "\n"
                         "second load 0 [A query is already loaded under the name SALES.]\n"
                         "after the run []\n"
                         "working directory kept 1\n"
                         "step 1\n"
                         "Anna Müller | Köln\n"
                         "Anna Müller | Paris\n"
                         "Ben O'Brien | Köln\n"
                         "Ben O'Brien | Paris\n"
                         "Carla Rossi | Köln\n"
                         "Carla Rossi | Paris\n"
                         "cut 1 [Anna ]\n"
                         "unknown eof 1, close 1, close again 0 [No query is loaded under the "
                         "name Sales.]\n")
      << run.Err;
  EXPECT_EQ(run.Err,
            "Step 1: The entities Clients and Magasins are joined by no link: every row of one "
            "is combined with every row of the other.\n");
}

TEST_F(AutomationTest, CClientWithoutAnInstallation) {
  // no installation anywhere: every function answers its failure value
  TRun run =
      Spawn({MXI_CLIENT, dir_ / "shop.mqr", "jd", "secret"},
            {"SORBELIN_ROOTDIR=" + (dir_ / "nowhere"), "XDG_CONFIG_HOME=" + (dir_ / "config")},
            dir_.Path());
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("the query cannot be loaded: Sorbelin n'a pas pu démarrer"),
            std::string::npos)
      << run.Err;
  const std::string warning = "No Sorbelin installation was found";
  ASSERT_NE(run.Err.find(warning), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find(warning), run.Err.rfind(warning)) << "said once: " << run.Err;
}

// A step that fails (its table is gone) fails the run: 1 was answered, and the client read
// an empty result it could not tell from no rows. The last error names the step.
TEST_F(AutomationTest, CClientLearnsWhichStepFailedAndWhy) {
  ExecFile(dir_ / "shop.db", "DROP TABLE ORDERS");
  TRun run = Run({MXI_CLIENT, dir_ / "shop.mqr", "jd", "secret"});
  EXPECT_EQ(run.Status, 1) << run.Out;
  EXPECT_NE(run.Err.find("the query cannot run: Step 2: "), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("ORDERS"), std::string::npos) << run.Err;
}

TEST_F(AutomationTest, PythonExampleOfTheReadme) {
  std::string example = ReadmeExample();
  ASSERT_FALSE(example.empty()) << "no example between the markers of README.md";
  WriteBytes(dir_ / "rows.py", example);
  std::vector<std::string> environment;
#ifdef SORBELIN_ASAN_RUNTIME
  // the interpreter is not instrumented: the sanitizer runtime must come first, and the
  // interpreter's own allocations left at exit are no concern of ours
  environment.push_back(std::string("LD_PRELOAD=") + SORBELIN_ASAN_RUNTIME);
  environment.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  TRun run = Run({"python3", dir_ / "rows.py", dir_ / "shop.mqr", "jd", "secret"}, environment);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "Anna Müller | Köln\nBen O'Brien | Paris\nCarla Rossi | Marseille\n")
      << run.Err;
}

TEST_F(AutomationTest, SessionBusServer) {
  std::string session = OnPath("dbus-run-session"), gdbus = OnPath("gdbus");
  if (session.empty() || gdbus.empty())
    GTEST_SKIP() << "dbus-run-session (package dbus-daemon) or gdbus (package libglib2.0-bin) "
                    "is missing: the session-bus server is not tested";
  TRun run = Run({session, "--", "/bin/sh", BUS_SESSION_SCRIPT, InstallDir() + "/Sorb32",
                  dir_ / "shop.mqr", "jd", "secret", dir_.Path()});
  EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
  std::string server = ReadBytes(dir_ / "server.err");
  EXPECT_EQ(run.Out,
            "execute ()\n"
            "request (\"Ben O'Brien\\nParis\",)\n"
            "property (<\"Ben O'Brien\\nParis\">,)\n"
            "eof ('TRUE',)\n"
            "second server 3 The name org.sorbelin.Sorb32 is already taken on the session bus: "
            "another query server is running.\n"
            "server stopped 0\n"
            "signal DataChanged (\"Ben O'Brien\\nParis\",)\n"
            "signal DataChanged ('TRUE',)\n")
      << run.Err << "\nserver:\n"
      << server;
  // the server's /proc/PID/maps, copied while it ran: Qt's bus library, none of its
  // window or GUI libraries
  std::set<std::string> mapped = MappedFileNames(ReadBytes(dir_ / "server.maps"));
  EXPECT_NE(NamesStartingWith(mapped, "libQt6DBus"), "");
  EXPECT_EQ(NamesStartingWith(mapped, "libQt6Gui"), "");
  EXPECT_EQ(NamesStartingWith(mapped, "libQt6Widgets"), "");
  EXPECT_EQ(NamesStartingWith(mapped, "libsorbwindows"), "");
}

// The library maps no part of Qt: what the C client mapped, read from /proc/PID/maps at
// its end, after it ran every step of a query.
TEST_F(AutomationTest, TheLibraryMapsNoQtLibrary) {
  std::string maps = dir_ / "client.maps";
  TRun run = Run({MXI_CLIENT, dir_ / "shop.mqr", "jd", "secret"},
                 MapsAtExitEnvironment(MAPS_AT_EXIT, maps));
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("Carla Rossi | 7\n"), std::string::npos) << run.Out;
  std::set<std::string> mapped = MappedFileNames(ReadBytes(maps));
  EXPECT_EQ(mapped.count("libsorbmxi.so"), 1u);
  EXPECT_EQ(NamesStartingWith(mapped, "libQt"), "");
  EXPECT_EQ(NamesStartingWith(mapped, "libsorb"), "libsorbmxi.so\n");
}

}  // namespace
}  // namespace sorbelin::testing
