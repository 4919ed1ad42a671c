// Whole-file replacement: the temporary file without a name where the file system
// allows it, with a name of our pattern where it does not, and the removal of the named
// ones that ended writers left behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/MxExceptions.h"
#include "framework/MxSafeWrite.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& fileName) {
  struct stat info {};
  ::stat(fileName.c_str(), &info);
  return info.st_mode & 07777;
}

// Whether another open file (as another process would have) gets the lock of `fileName`.
bool Lockable(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}

// Sets a file's change time an hour back: before this test process started.
void MakeOld(const std::string& fileName) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, fileName.c_str(), times, 0);
}

class SafeWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = dir_.Path() + "/OUT.TXT";
    WriteBytes(target_, "previous\r\n");
    ::chmod(target_.c_str(), 0640);
  }
  // Whether the tests' file system takes unnamed temporary files.
  bool UnnamedAllowed() { return TReplacingFile(target_).Unnamed(); }

  TempDir dir_;
  std::string target_;
};

TEST_F(SafeWriteTest, UnnamedTemporaryIsInvisibleUntilItTakesThePlace) {
  if (!UnnamedAllowed())
    GTEST_SKIP() << "the file system of " << dir_.Path() << " refuses O_TMPFILE";
  {
    TReplacingFile file(target_);
    ASSERT_TRUE(file.Unnamed());
    file.Append(std::string(200000, 'x'));  // beyond the buffer: bytes reach the file
    EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"OUT.TXT"});
    EXPECT_EQ(ReadBytes(target_), "previous\r\n");
    file.Append("end");
    file.Commit();
  }
  EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"OUT.TXT"});
  EXPECT_EQ(ReadBytes(target_), std::string(200000, 'x') + "end");
  EXPECT_EQ(ModeOf(target_), 0640u);
}

TEST_F(SafeWriteTest, UnnamedTemporaryAbandonedLeavesThePreviousFile) {
  if (!UnnamedAllowed())
    GTEST_SKIP() << "the file system of " << dir_.Path() << " refuses O_TMPFILE";
  {
    TReplacingFile file(target_);
    file.Append(std::string(200000, 'x'));
  }
  EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"OUT.TXT"});
  EXPECT_EQ(ReadBytes(target_), "previous\r\n");
}

TEST_F(SafeWriteTest, UnnamedTemporaryKeepsTheBackupStepBeforeTheReplacement) {
  if (!UnnamedAllowed())
    GTEST_SKIP() << "the file system of " << dir_.Path() << " refuses O_TMPFILE";
  std::string document = dir_.Path() + "/ORDERS.MDD";
  WriteBytes(document, "old");
  WriteFileReplacing(document, "new", 3, [&] { MakeBackup(document); });
  EXPECT_EQ(ReadBytes(document), "new");
  EXPECT_EQ(ReadBytes(dir_.Path() + "/ORDERS.~MD"), "old");
  EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"ORDERS.MDD", "ORDERS.~MD", "OUT.TXT"}));
}

TEST_F(SafeWriteTest, NamedTemporaryIsOursAndLockedWhileItLives) {
  {
    TReplacingFile file(target_, TReplacingFile::TTemporary::Named);
    EXPECT_FALSE(file.Unnamed());
    file.Append("new\r\n");
    std::vector<std::string> names = Names(dir_.Path());
    ASSERT_EQ(names.size(), 2u);
    const std::string& temporary = names[0];  // "." sorts first
    EXPECT_EQ(temporary.rfind(".OUT.TXT.sorbelin-", 0), 0u) << temporary;
    EXPECT_EQ(temporary.size(), std::string(".OUT.TXT.sorbelin-").size() + 6);
    EXPECT_FALSE(Lockable(dir_.Path() + "/" + temporary));
    file.Commit();
  }
  EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"OUT.TXT"});
  EXPECT_EQ(ReadBytes(target_), "new\r\n");
  EXPECT_EQ(ModeOf(target_), 0640u);
  {
    TReplacingFile abandoned(target_, TReplacingFile::TTemporary::Named);
    abandoned.Append("half");
  }
  EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"OUT.TXT"});
  EXPECT_EQ(ReadBytes(target_), "new\r\n");
}

TEST_F(SafeWriteTest, FailureNamesTheFinalFile) {
  std::string missing = dir_.Path() + "/none/OUT.TXT";
  for (auto kind : {TReplacingFile::TTemporary::Unnamed, TReplacingFile::TTemporary::Named}) {
    try {
      TReplacingFile file(missing, kind);
      ADD_FAILURE() << "a file in a missing directory was created";
    } catch (const EFCreateError& error) {
      EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
  }
}

// The rule: our pattern, a regular file of ours, changed before this process started,
// and no lock held on it. Anything else stays.
TEST_F(SafeWriteTest, StaleTemporariesAreOursOldAndUnlocked) {
  const std::string d = dir_.Path() + "/";
  std::vector<std::string> kept = {
      ".OUT.TXT.sorbelin-fresh1",  // changed since this process started
      ".OUT.TXT.sorbelin-lockd1",  // locked: its writer lives
      ".OUT.TXT.abcdef",           // not our pattern
      "OUT.TXT.sorbelin-abcdef",   // not hidden
      ".OUT.TXT.sorbelin-abcde",   // five letters
      ".OUT.TXT.sorbelin-abc-ef",  // not letters and digits
      ".OUT.TXT.sorbelin-dir123",  // a directory
  };
  for (const std::string& name : kept) {
    if (name.ends_with("dir123"))
      fs::create_directory(d + name);
    else
      WriteBytes(d + name, "kept");
    if (!name.ends_with("fresh1")) MakeOld(d + name);
  }
  WriteBytes(d + ".OUT.TXT.sorbelin-Stale9", "stale");
  MakeOld(d + ".OUT.TXT.sorbelin-Stale9");
  WriteBytes(d + ".A.sorbelin-000000", "stale too");
  MakeOld(d + ".A.sorbelin-000000");
  int holder = ::open((d + ".OUT.TXT.sorbelin-lockd1").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  if (::geteuid() == 0) {
    // another user's file is not ours to remove, whatever its age
    WriteBytes(d + ".OUT.TXT.sorbelin-other1", "theirs");
    ASSERT_EQ(::chown((d + ".OUT.TXT.sorbelin-other1").c_str(), 65534, 65534), 0);
    MakeOld(d + ".OUT.TXT.sorbelin-other1");
    kept.push_back(".OUT.TXT.sorbelin-other1");
  }
  kept.push_back("OUT.TXT");
  std::sort(kept.begin(), kept.end());

  EXPECT_EQ(RemoveStaleTemporaries(dir_.Path(), true), 2);
  EXPECT_EQ(Names(dir_.Path()), kept);
  ::close(holder);
}

// Where the file system refuses unnamed files, a killed run leaves its named temporary:
// the first replacement of a process in that directory clears what earlier runs left.
TEST_F(SafeWriteTest, NamedTemporaryClearsTheStaleOnesOfItsDirectoryFirst) {
  std::string stale = dir_.Path() + "/.OUT.TXT.sorbelin-k9Ll1x";
  WriteBytes(stale, "left by a run that was killed");
  MakeOld(stale);
  {
    TReplacingFile file(target_, TReplacingFile::TTemporary::Named);
    file.Append("new");
    EXPECT_FALSE(fs::exists(stale));
    file.Commit();
  }
  EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"OUT.TXT"});
  EXPECT_EQ(ReadBytes(target_), "new");
}

}  // namespace
}  // namespace sorbelin
