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
        std::vector<std::string>{"SORBELIN_PASSWORD=secret",
                                 "XDG_CONFIG_HOME=" + (dir_ / "config")},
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
  EXPECT_GE(
      std::distance(std::sregex_iterator(err.begin(), err.end(), redraw), std::sregex_iterator()),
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
  EXPECT_EQ(ReadBytes(dir_ / "out/OUT.TXT"),
            "\"ID\";\"NAME\"\r\n\"1\";\"one\"\r\n\"2\";\"two\"\r\n");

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

TEST_F(BatchInterruptTest, UsageNamesTheQuietSwitchAndTheInterruptedStatuses) {
  TRun help = Spawn({InstallDir() + "/Sorb32", "--help"}, {"XDG_CONFIG_HOME=" + (dir_ / "config")},
                    dir_.Path());
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("  -q  "), std::string::npos) << help.Out;
  EXPECT_NE(help.Out.find("no progress"), std::string::npos) << help.Out;
  EXPECT_NE(help.Out.find("130 or 143"), std::string::npos) << help.Out;
}

}  // namespace
}  // namespace sorbelin::testing
