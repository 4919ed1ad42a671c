// A batch run interrupted as users interrupt it (Ctrl-C, kill, kill -9) and the progress
// it shows on a terminal. The rows come from a view of the SQLite database that counts
// far beyond what any run writes before the test stops it, so the run is always still
// writing when the signal comes; the test waits for the progress to show written rows
// before sending it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "destinations/MxDest.h"
#include "framework/MxSafeWrite.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/SettingsTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/shell/ProcessTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Rows enough for minutes of writing; bounded all the same, so that a run that does not
// stop ends some day.
const char* const kEndlessRows =
    "CREATE VIEW BIG AS WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N"
    " LIMIT 20000000) SELECT I AS ID, 'row number ' || I AS NAME FROM N;";
const char* const kFewRows =
    "CREATE VIEW BIG AS SELECT 1 AS ID, 'one' AS NAME UNION ALL SELECT 2, 'two';";
// A statement that works long before its first row: the engine itself must be stopped.
const char* const kSlowFirstRow =
    "CREATE VIEW BIG AS WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N"
    " LIMIT 2000000000) SELECT count(*) AS ID, 'all' AS NAME FROM N;";

const std::string kPrevious = "\"ID\";\"NAME\"\r\n\"1\";\"the previous export\"\r\n";

// Sorb32 in a process of its own, its standard error on a pseudo-terminal (as when run
// from a terminal) or a pipe, its standard output in a file.
class TRunningProgram {
 public:
  TRunningProgram(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::string& dir,
                  bool terminal) {
    int other = -1;
    if (terminal) {
      master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ::grantpt(master_);
      ::unlockpt(master_);
      other = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
      // the bytes as the program writes them, without the terminal's line-end translation
      termios settings{};
      ::tcgetattr(other, &settings);
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ::tcsetattr(other, TCSANOW, &settings);
    } else {
      int ends[2];
      ::pipe2(ends, O_CLOEXEC);
      master_ = ends[0];
      other = ends[1];
    }
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    out_ = dir + "/run.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, other, 2);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(other);
  }
  ~TRunningProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  // Reads standard error until `enough` says so or it ends; false when it ended first or
  // nothing came for a minute (a run that hangs fails instead of hanging the tests).
  bool ReadUntil(const std::function<bool(const std::string&)>& enough) {
    while (!enough(err_))
      if (!ReadSome()) return false;
    return true;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Reads the rest and waits for the end: the exit status, or minus the signal that
  // ended the process (a shell would say 128 + the signal for both).
  int Wait() {
    while (ReadSome()) {
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the run did not end";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  const std::string& Err() const { return err_; }
  std::string Out() const { return ReadBytes(out_); }

 private:
  bool ReadSome() {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0) return false;
    char buffer[4096];
    ssize_t count = ::read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;  // the end (a terminal whose last writer left says EIO)
    err_.append(buffer, static_cast<size_t>(count));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_, err_;
};

// The row counts the progress has shown, in order.
std::vector<long long> RowCounts(const std::string& err) {
  std::vector<long long> counts;
  static const std::regex count("([0-9]+) rows written");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), count); it != std::sregex_iterator();
       ++it)
    counts.push_back(std::stoll((*it)[1]));
  return counts;
}

bool RowsShown(const std::string& err) {
  std::vector<long long> counts = RowCounts(err);
  return !counts.empty() && counts.back() > 0;
}

class BatchInterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterQueryClasses();
    DestinationCatalogue().LoadFromFile(InstallDir() + "/BDEDST32.MXF");
    fs::create_directories(dir_ / "config/sorbelin");
    fs::create_directories(dir_ / "out");
    WriteBytes(dir_ / "config/sorbelin/ALIASES.INI",
               "[SHOP]\nType=SQLITE\nPath=" + (dir_ / "shop.db") + "\n");
    SetRows(kEndlessRows);
    SaveQuery();
    WriteBytes(dir_ / "out/OUT.TXT", kPrevious);
  }
  void TearDown() override { DestroyDestinationCatalogue(); }

  void SetRows(const char* view) {
    ExecFile(dir_ / "shop.db", std::string("DROP VIEW IF EXISTS BIG;") + view);
  }

  // One step: the rows of BIG written by the text destination to out/OUT.TXT.
  void SaveQuery() {
    TMxDataModel model;
    AddTestTable(model, 1, "BIG", "SHOP", {{"ID", "ID", 'N'}, {"NAME", "NAME"}});
    TMxDatabaseItem* shop = model.Databases->Add();
    shop->SetName("SHOP");
    shop->DriverName = "SQLITE";
    AddTestEntity(*model.Tables->Items(0), 1, "Lignes", {"ID", "NAME"});
    TMxUser* analyst = model.Users->Add();
    analyst->SetName("jd");
    analyst->SetPassword("secret");
    model.Groups->Items(0)->Users->Add()->SetName("jd");
    model.RebuildAllFields();
    model.SetCurrentSet(model.MainSet());
    model.SaveToFile(dir_ / "big.mdd");
    model.SetFileName(dir_ / "big.mdd");
    TMxQuery query;
    query.SetDataModel(&model);
    query.SetDomId(model.MainSet()->Id());
    TMxQueryStep* step = query.AddStep();
    TMxDataModel& copy = *step->DataModel();
    for (int column = 0; column < 2; ++column)
      step->AddToStep(copy.Tables->Items(0)->Entities->Items(0),
                      copy.Tables->Items(0)->Fields->Items(column));
    step->Destinations->FindByName("Ascii")->FileName = dir_ / "out/OUT";
    query.SaveToFile(dir_ / "big.mqr");
  }

  std::unique_ptr<TRunningProgram> Start(bool terminal, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {InstallDir() + "/Sorb32", "/EXE", dir_ / "big.mqr",
                                          "-USER", "jd"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto program = std::make_unique<TRunningProgram>(
        arguments,
        std::vector<std::string>{"SORBELIN_PASSWORD=secret", "XDG_CONFIG_HOME=" + (dir_ / "config")},
        dir_.Path(), terminal);
    EXPECT_TRUE(program->Started());
    return program;
  }

  std::vector<std::string> OutputFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "out"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A signal while the rows are being written: the run stops with 128 + the signal,
  // says so, and the previous file is all that is left, byte for byte.
  void InterruptWhileWriting(int signal, int status) {
    std::unique_ptr<TRunningProgram> run = Start(true);
    ASSERT_TRUE(run->ReadUntil(RowsShown)) << run->Err();
    run->Signal(signal);
    EXPECT_EQ(run->Wait(), status) << run->Err();
    EXPECT_NE(run->Err().find("Interrupted."), std::string::npos) << run->Err();
    EXPECT_EQ(run->Out().find("Printing complete."), std::string::npos);
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"OUT.TXT"});
    EXPECT_EQ(ReadBytes(dir_ / "out/OUT.TXT"), kPrevious);
  }

  TempDir dir_;
};

TEST_F(BatchInterruptTest, SigtermWhileWritingLeavesThePreviousFile) {
  InterruptWhileWriting(SIGTERM, 143);
}

TEST_F(BatchInterruptTest, SigintWhileWritingLeavesThePreviousFile) {
  InterruptWhileWriting(SIGINT, 130);
}

// A statement that works long before giving its first row is stopped by the engine.
TEST_F(BatchInterruptTest, SignalStopsTheStatementTheEngineIsWorkingOn) {
  SetRows(kSlowFirstRow);
  std::unique_ptr<TRunningProgram> run = Start(true);
  ASSERT_TRUE(run->ReadUntil([](const std::string& err) {
    return err.find("Executing step 1") != std::string::npos;
  })) << run->Err();
  run->Signal(SIGTERM);
  EXPECT_EQ(run->Wait(), 143) << run->Err();
  EXPECT_NE(run->Err().find("Interrupted."), std::string::npos) << run->Err();
  // the engine's own complaint about the stopped statement is not shown
  EXPECT_EQ(run->Err().find("interrupt"), std::string::npos) << run->Err();
  EXPECT_EQ(ReadBytes(dir_ / "out/OUT.TXT"), kPrevious);
}

// kill -9 gives the program no chance to clean up: the file being written had no name,
// so nothing is left. Where the file system refuses unnamed files, the named one left
// behind goes at the next run into that directory.
TEST_F(BatchInterruptTest, KillLeavesNothingBehind) {
  bool unnamed = TReplacingFile(dir_ / "out/PROBE").Unnamed();
  std::unique_ptr<TRunningProgram> run = Start(true);
  ASSERT_TRUE(run->ReadUntil(RowsShown)) << run->Err();
  if (unnamed) {
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"OUT.TXT"});
  }
  run->Signal(SIGKILL);
  EXPECT_EQ(run->Wait(), -SIGKILL);
  EXPECT_EQ(ReadBytes(dir_ / "out/OUT.TXT"), kPrevious);
  if (unnamed) {
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"OUT.TXT"});
    return;
  }
  std::vector<std::string> left = OutputFiles();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].rfind(".OUT.TXT.sorbelin-", 0), 0u) << left[0];
  SetRows(kFewRows);
  std::unique_ptr<TRunningProgram> next = Start(false);
  EXPECT_EQ(next->Wait(), 0) << next->Err();
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{"OUT.TXT"});
}

// On a terminal the step's line shows the rows written and their rate, redrawn in place.
TEST_F(BatchInterruptTest, ProgressOnATerminalIsRedrawnInPlace) {
  std::unique_ptr<TRunningProgram> run = Start(true);
  ASSERT_TRUE(run->ReadUntil([](const std::string& err) {
    std::vector<long long> counts = RowCounts(err);
    return std::set<long long>(counts.begin(), counts.end()).size() >= 3 &&
           err.find(" rows/s") != std::string::npos;
  })) << run->Err();
  run->Signal(SIGTERM);
  EXPECT_EQ(run->Wait(), 143);
  const std::string& err = run->Err();
  // each redraw goes back to the start of the line and erases what the last one left
  std::regex redraw("\r[^\r\n]*Executing step 1 \\.\\.\\.  [0-9]+ rows written[^\r\n]*\x1b\\[K");
  EXPECT_GE(std::distance(std::sregex_iterator(err.begin(), err.end(), redraw),
                          std::sregex_iterator()),
            3)
      << err;
  std::vector<long long> counts = RowCounts(err);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << err;
  // the interruption is said on a line of its own, after the progress line
  EXPECT_NE(err.find("\nInterrupted.\n"), std::string::npos) << err;
}

// To a pipe or a file, plain lines as a log wants them; -q shows no progress at all.
TEST_F(BatchInterruptTest, ProgressIsPlainLinesOnAPipeAndNothingWhenQuiet) {
  SetRows(kFewRows);
  std::unique_ptr<TRunningProgram> piped = Start(false);
  EXPECT_EQ(piped->Wait(), 0) << piped->Err();
  EXPECT_EQ(piped->Err(), "Executing step 1 ...\n");
  EXPECT_EQ(piped->Out(), "Printing complete.\n");
  EXPECT_EQ(ReadBytes(dir_ / "out/OUT.TXT"), "\"ID\";\"NAME\"\r\n\"1\";\"one\"\r\n\"2\";\"two\"\r\n");

  for (bool terminal : {true, false}) {
    std::unique_ptr<TRunningProgram> quiet = Start(terminal, {"-q"});
    EXPECT_EQ(quiet->Wait(), 0) << quiet->Err();
    EXPECT_EQ(quiet->Err(), "") << "terminal " << terminal;
    EXPECT_EQ(quiet->Out(), "Printing complete.\n");
  }
  // errors are still shown
  fs::remove(dir_ / "shop.db");
  ExecFile(dir_ / "shop.db", "CREATE TABLE OTHER(X INTEGER)");
  std::unique_ptr<TRunningProgram> failing = Start(false, {"-q"});
  EXPECT_EQ(failing->Wait(), 1);
  EXPECT_NE(failing->Err().find("BIG"), std::string::npos) << failing->Err();
}

}  // namespace
}  // namespace sorbelin::testing
