/*
 * Tests for the settings file class TIniFile, the process-wide recent-file lists under MRUs(), and
 * the settings object made by CreateGlobal. TIniFile matches sections and keys without regard to
 * case and keeps the file's layout and comments. It stores texts in code page 1252 unless the file
 * reads as UTF-8, writes CRLF lines, and refuses a value before changing anything. The lists share
 * one maximum count and load from and save to a settings file. GlobalTest points the installation
 * and user configuration at temporary directories and restores the global formats, scramble mask
 * and current directory afterwards.
 */
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "framework/MxEntryMasks.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxIniFile.h"
#include "framework/MxPaths.h"
#include "framework/MxStreams.h"
#include "framework/MxText.h"
#include "framework/MxTypes.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin {
namespace {

using testing::EnvGuard;
using testing::ReadBytes;
using testing::RecordingHandler;
using testing::TempDir;
using testing::WriteBytes;

// Collects a section's key names in file order, as ReadSection fills them.
std::vector<std::string> Keys(const TIniFile& file, const std::string& section) {
  TStringList keys;
  file.ReadSection(section, keys);
  return keys.ToVector();
}

// --- the settings file ---

TEST(IniFile, MissingFileReadsAsEmptyAndIsNotCreatedByReading) {
  // Reading a file in a missing directory gives the defaults and creates neither the file nor its
  // directory.
  TempDir temp;
  TIniFile file(temp / "none/SORBELIN.INI");
  EXPECT_EQ(file.ReadString("Options", "Lang", "English"), "English");
  EXPECT_EQ(file.ReadInteger("Options", "MRUsize", 5), 5);
  EXPECT_FALSE(file.SectionExists("Options"));
  EXPECT_FALSE(std::filesystem::exists(temp / "none"));
}

TEST(IniFile, ChangesKeepTheFileOrderCommentsAndLineLayout) {
  TempDir temp;
  std::string name = temp / "SORBELIN.INI";
  WriteBytes(name,
             "; settings\n"
             "[Options]\n"
             "Lang=Français\n"
             "MRUsize = 5\n"
             "\n"
             "[History_10]\n"
             "0=/data/a.mqr\n"
             "# old entry\n"
             "1=/data/b.mqr\n");
  // The file above was written as UTF-8 bytes: rewrite it in code page 1252 like real files.
  std::string bytes = ReadBytes(name);
  std::string cp;
  // The conversion must succeed, or the file would not hold the code page 1252 bytes that the rest
  // of the test expects.
  ASSERT_TRUE(Utf8ToCp1252(bytes, cp));
  WriteBytes(name, cp);

  TIniFile file(name);
  // Lookup ignores case in both the section and the key name.
  EXPECT_EQ(file.ReadString("options", "LANG"), "Français");
  EXPECT_EQ(file.ReadInteger("OPTIONS", "mrusize", 0), 5);
  // A new key goes after the last key of its section, before the blank separating line, and a
  // changed key is replaced in place. A new section is added at the end after a blank line. Every
  // line comes out with CRLF, including the original ones.
  file.WriteString("Options", "ShowTips", "1");
  file.WriteString("History_10", "1", "/data/c.mqr");
  file.WriteString("MSWord", "Version", "0");
  EXPECT_EQ(ReadBytes(name),
            "; settings\r\n"
            "[Options]\r\n"
            "Lang=Fran\xE7"
            "ais\r\n"
            "MRUsize = 5\r\n"
            "ShowTips=1\r\n"
            "\r\n"
            "[History_10]\r\n"
            "0=/data/a.mqr\r\n"
            "# old entry\r\n"
            "1=/data/c.mqr\r\n"
            "\r\n"
            "[MSWord]\r\n"
            "Version=0\r\n");
  // Comment lines such as "# old entry" are not keys.
  EXPECT_EQ(Keys(file, "history_10"), (std::vector<std::string>{"0", "1"}));
  TStringList sections;
  file.ReadSections(sections);
  EXPECT_EQ(sections.ToVector(), (std::vector<std::string>{"Options", "History_10", "MSWord"}));
}

TEST(IniFile, TextsAreCodePage1252OnDiskAndUtf8InMemory) {
  TempDir temp;
  std::string name = temp / "SORBELIN.INI";
  {
    TIniFile file(name);
    // Each character is converted to its single code page 1252 byte: é becomes 0xE9, € 0x80, the
    // en dash 0x96 and œ 0x9C.
    file.WriteString("Été", "Clé", "Café 5 € – œuvre");
  }
  EXPECT_EQ(ReadBytes(name), "[\xC9t\xE9]\r\nCl\xE9=Caf\xE9 5 \x80 \x96 \x9Cuvre\r\n");
  TIniFile again(name);
  // Case folding also covers accented letters, so "ÉTÉ" finds "Été".
  EXPECT_EQ(again.ReadString("ÉTÉ", "CLÉ"), "Café 5 € – œuvre");
}

// A file saved by an editor here is UTF-8: it reads as such (an accented path was read
// "requÃªtes") and is written back in UTF-8, its byte order mark kept; a code page 1252
// file stays one; a file of ASCII only reads alike either way and stays code page 1252.
TEST(IniFile, Utf8FilesAreReadAndWrittenBackAsUtf8) {
  TempDir temp;
  struct Case {
    std::string bytes;         // as the editor saved it
    bool utf8;                 // read as UTF-8
    std::string value;         // the path read
    std::string afterWriting;  // the file after one more key
  };
  const std::vector<Case> cases = {
      {"[Options]\nPrivateQueryPath=/home/ana/requ\xC3\xAAtes\n", true, "/home/ana/requêtes",
       "[Options]\r\nPrivateQueryPath=/home/ana/requ\xC3\xAAtes\r\nLang=日本\r\n"},
      {"\xEF\xBB\xBF[Options]\r\nPrivateQueryPath=/srv/q\r\n", true, "/srv/q",
       "\xEF\xBB\xBF[Options]\r\nPrivateQueryPath=/srv/q\r\nLang=日本\r\n"},
      {"[Options]\r\nPrivateQueryPath=/home/ana/requ\xEAtes\r\n", false, "/home/ana/requêtes", ""},
      {"[Options]\r\nPrivateQueryPath=/srv/q\r\n", false, "/srv/q", ""},
  };
  for (const Case& c : cases) {
    std::string name = temp / "SORBELIN.INI";
    WriteBytes(name, c.bytes);
    TIniFile file(name);
    // The first two cases are UTF-8, one through a valid multi-byte sequence and one through the
    // byte order mark. A lone 0xEA is not valid UTF-8, so the third reads as code page 1252, and
    // the ASCII-only case reads as code page 1252 too.
    EXPECT_EQ(file.Utf8(), c.utf8) << c.value;
    EXPECT_EQ(file.ReadString("Options", "PrivateQueryPath"), c.value);
    if (c.utf8) {
      // The new line follows the existing one in UTF-8 and CRLF, and the byte order mark stays in
      // front.
      file.WriteString("Options", "Lang", "日本");
      EXPECT_EQ(ReadBytes(name), c.afterWriting);
    } else {
      // a code page 1252 file refuses what it cannot hold, and keeps its bytes
      EXPECT_THROW(file.WriteString("Options", "Lang", "日本"), EMxException);
      // ç is stored as the single byte 0xE7.
      file.WriteString("Options", "Lang", "Fran\u00E7ais");
      EXPECT_NE(ReadBytes(name).find("Lang=Fran\xE7"
                                     "ais\r\n"),
                std::string::npos);
    }
  }
}

TEST(IniFile, ValuesCodePage1252CannotHoldAreRefusedAndTheFileStays) {
  TempDir temp;
  std::string name = temp / "SORBELIN.INI";
  TIniFile file(name);
  file.WriteString("Options", "Lang", "English");
  std::string before = ReadBytes(name);
  try {
    // The message names the file, the "[section] key" and the code point of the first character
    // refused, here U+65E5 for 日.
    file.WriteString("Options", "PrivateQueryPath", "/home/user/日本");
    ADD_FAILURE() << "no error";
  } catch (const EMxException& error) {
    EXPECT_NE(error.Message().find(name), std::string::npos) << error.Message();
    EXPECT_NE(error.Message().find("[Options] PrivateQueryPath"), std::string::npos)
        << error.Message();
    EXPECT_NE(error.Message().find("U+65E5"), std::string::npos) << error.Message();
  }
  // The next four writes are each refused: a line break in a value, "=" in a key, "]" in a section
  // name, and an empty key.
  EXPECT_THROW(file.WriteString("Options", "Key", "two\nlines"), EMxException);
  EXPECT_THROW(file.WriteString("Options", "A=B", "x"), EMxException);
  EXPECT_THROW(file.WriteString("Opt]ions", "A", "x"), EMxException);
  EXPECT_THROW(file.WriteString("Options", "", "x"), EMxException);
  // None of the refused writes reached the disk or the file's content in memory.
  EXPECT_EQ(ReadBytes(name), before);
  EXPECT_FALSE(file.ValueExists("Options", "PrivateQueryPath"));
}

TEST(IniFile, LineFeedOnlyFilesReadAndAreWrittenWithCrLf) {
  TempDir temp;
  std::string name = temp / "SORBELIN.INI";
  // The mixed line ends and the missing final line end are read; the file is then rewritten
  // entirely with CRLF.
  WriteBytes(name, "[A]\nx=1\r\ny=2");
  TIniFile file(name);
  EXPECT_EQ(file.ReadString("A", "x"), "1");
  EXPECT_EQ(file.ReadString("A", "y"), "2");
  file.WriteString("A", "z", "3");
  EXPECT_EQ(ReadBytes(name), "[A]\r\nx=1\r\ny=2\r\nz=3\r\n");
}

TEST(IniFile, IntegersAndBooleans) {
  TempDir temp;
  TIniFile file(temp / "SORBELIN.INI");
  file.WriteInteger("S", "Count", -12);
  file.WriteBool("S", "On", true);
  file.WriteBool("S", "Off", false);
  file.WriteString("S", "Text", "abc");
  // Booleans are written as 1 and 0; the text "True" is written as it stands.
  file.WriteString("S", "Word", "True");
  EXPECT_EQ(ReadBytes(temp / "SORBELIN.INI"),
            "[S]\r\nCount=-12\r\nOn=1\r\nOff=0\r\nText=abc\r\nWord=True\r\n");
  EXPECT_EQ(file.ReadInteger("S", "Count", 0), -12);
  // A value that is not a number gives the default.
  EXPECT_EQ(file.ReadInteger("S", "Text", 7), 7);
  EXPECT_TRUE(file.ReadBool("S", "On", false));
  EXPECT_FALSE(file.ReadBool("S", "Off", true));
  // "True" reads as true.
  EXPECT_TRUE(file.ReadBool("S", "Word", false));
  // "abc" is neither form of a Boolean, so each of the next two calls returns its default.
  EXPECT_TRUE(file.ReadBool("S", "Text", true));  // not a Boolean: the default
  EXPECT_FALSE(file.ReadBool("S", "Text", false));
  EXPECT_TRUE(file.ReadBool("S", "Missing", true));
}

TEST(IniFile, EraseDeleteAndExistence) {
  TempDir temp;
  std::string name = temp / "SORBELIN.INI";
  WriteBytes(name, "[A]\r\nk=1\r\nK2=2\r\n[B]\r\nk=3\r\n[a]\r\nk=dup\r\n");
  TIniFile file(name);
  // Both [A] and [a] exist, and reading takes the first.
  EXPECT_EQ(file.ReadString("A", "K"), "1");  // the first of duplicates
  EXPECT_TRUE(file.ValueExists("b", "K"));
  EXPECT_FALSE(file.ValueExists("B", "k2"));
  // DeleteKey finds K2 without regard to case.
  file.DeleteKey("a", "k2");
  EXPECT_EQ(Keys(file, "A"), std::vector<std::string>{"k"});
  // EraseSection removes [A] and the later [a] with their keys.
  file.EraseSection("A");  // every section of that name
  EXPECT_FALSE(file.SectionExists("a"));
  EXPECT_TRUE(file.SectionExists("B"));
  EXPECT_EQ(ReadBytes(name), "[B]\r\nk=3\r\n");
  TStringList values;
  // Values come back as "key=value" lines.
  file.ReadSectionValues("B", values);
  EXPECT_EQ(values.ToVector(), std::vector<std::string>{"k=3"});
}

TEST(IniFile, UpdatesAreGroupedUntilTheLastEndUpdate) {
  TempDir temp;
  std::string name = temp / "SORBELIN.INI";
  TIniFile file(name);
  // Updates nest. Writes stay in memory until the outermost EndUpdate, so after the inner one the
  // file does not exist yet and Modified is true.
  file.BeginUpdate();
  file.WriteString("A", "x", "1");
  file.BeginUpdate();
  file.WriteString("A", "y", "2");
  file.EndUpdate();
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_TRUE(file.Modified());
  file.EndUpdate();
  EXPECT_FALSE(file.Modified());
  EXPECT_EQ(ReadBytes(name), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST(IniFile, TwoObjectsOnOneFileSeeEachOthersChanges) {
  TempDir temp;
  std::string name = temp / "SORBELIN.INI";
  // Each write reaches the disk at once, and the other object's next read sees it. Because first's
  // later write keeps second's MRUsize, a write starts from the file's current content rather than
  // an older copy.
  TIniFile first(name);
  TIniFile second(name);
  first.WriteString("Options", "Lang", "Français");
  EXPECT_EQ(second.ReadString("Options", "Lang"), "Français");
  second.WriteString("Options", "MRUsize", "7");
  first.WriteString("Options", "ShowTips", "1");
  TIniFile third(name);
  EXPECT_EQ(third.ReadString("Options", "MRUsize"), "7");
  EXPECT_EQ(third.ReadString("Options", "ShowTips"), "1");
}

TEST(IniFile, AFailedWriteLeavesThePreviousFileWhole) {
  TempDir temp;
  std::string name = temp / "SORBELIN.INI";
  std::string previous = "[Options]\r\nLang=English\r\nMRUsize=5\r\n";
  WriteBytes(name, previous);
  TIniFile file(name);
  // Files may not grow beyond 16 bytes: writing the new content fails half-way.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    // The whole-file replacement fails half-way and raises EFCreateError naming the file.
    file.WriteString("Options", "PrivateQueryPath", "/home/user/queries");
  } catch (const EFCreateError& error) {
    failed = true;
    EXPECT_NE(error.Message().find(name), std::string::npos);
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The limit and handler are restored before the checks below, which read and write files.
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(failed);
  EXPECT_EQ(ReadBytes(name), previous);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()),
                          std::filesystem::directory_iterator()),
            1);
  // The change is still pending and goes out with the next update.
  EXPECT_TRUE(file.Modified());
  // The change refused by the disk stays pending, and UpdateFile writes it once the limit is gone.
  file.UpdateFile();
  EXPECT_EQ(TIniFile(name).ReadString("Options", "PrivateQueryPath"), "/home/user/queries");
}

TEST(IniFile, WritingThroughALinkKeepsTheLink) {
  TempDir temp;
  std::filesystem::create_directory(temp / "real");
  WriteBytes(temp / "real/SORBELIN.INI", "[A]\r\nx=1\r\n");
  // The replacement goes into the link's target, and the link itself stays a link.
  std::filesystem::create_symlink(temp / "real/SORBELIN.INI", temp / "SORBELIN.INI");
  TIniFile file(temp / "SORBELIN.INI");
  file.WriteString("A", "y", "2");
  EXPECT_TRUE(std::filesystem::is_symlink(temp / "SORBELIN.INI"));
  EXPECT_EQ(ReadBytes(temp / "real/SORBELIN.INI"), "[A]\r\nx=1\r\ny=2\r\n");
}

// --- recent-file lists ---

class MRUTest : public ::testing::Test {
 protected:
  // MRUs() lives for the whole process, so clearing it here and in TearDown keeps lists and the
  // maximum count from leaking between tests.
  void SetUp() override {
    MRUs().Clear();
    MRUs().SetMaxCount(5);
  }
  void TearDown() override {
    MRUs().Clear();
    MRUs().SetMaxCount(5);
  }
  TempDir temp_;
};

TEST_F(MRUTest, AddMovesAnEntryInAnotherCaseToTheTop) {
  TMRU& list = MRUs().Get("History_10");
  list.Add("/data/A.mqr");
  list.Add("/data/b.mqr");
  list.Add("/data/c.mqr");
  // Paths are compared without regard to case. This entry replaces "/data/A.mqr", takes the top,
  // and keeps its new spelling.
  list.Add("/DATA/a.MQR");
  EXPECT_EQ(list.ToVector(),
            (std::vector<std::string>{"/DATA/a.MQR", "/data/c.mqr", "/data/b.mqr"}));
  // An empty name is ignored.
  list.Add("");
  EXPECT_EQ(list.Count(), 3);
}

TEST_F(MRUTest, TheSixthEntryDropsTheOldest) {
  TMRU& list = MRUs().Get("History_10");
  // With a maximum of 5, the sixth Add drops /q1, the oldest, and the newest stays first.
  for (int i = 1; i <= 6; ++i) list.Add("/q" + std::to_string(i) + ".mqr");
  EXPECT_EQ(list.ToVector(),
            (std::vector<std::string>{"/q6.mqr", "/q5.mqr", "/q4.mqr", "/q3.mqr", "/q2.mqr"}));
}

TEST_F(MRUTest, MaximumZeroEmptiesEveryListAndDisablesBareMenus) {
  TMRU& queries = MRUs().Get("History_10");
  TMRU& models = MRUs().Get("History_11");
  queries.Add("/a.mqr");
  models.Add("/a.mdd");
  int notices = 0;
  queries.OnMRUChange = [&notices](TMRU&) { ++notices; };
  // Setting 0 empties every list. Only the queries list has a callback, and it fires once.
  MRUs().SetMaxCount(0);
  EXPECT_EQ(queries.Count(), 0);
  EXPECT_EQ(models.Count(), 0);
  EXPECT_EQ(notices, 1);
  // An empty list given no other menu items yields a disabled menu.
  EXPECT_FALSE(queries.MenuEntries(0).Enabled);
  EXPECT_TRUE(queries.MenuEntries(2).Enabled);  // the menu keeps its own items
  // While the maximum is 0, Add keeps nothing.
  queries.Add("/b.mqr");
  EXPECT_EQ(queries.Count(), 0);
  // A negative maximum is raised to 0.
  MRUs().SetMaxCount(-4);
  EXPECT_EQ(MRUs().MaxCount(), 0);
}

TEST_F(MRUTest, GetFindsListsWithoutRegardToCase) {
  TMRU& list = MRUs().Get("History_10");
  // Names are matched ignoring case, so only two lists exist.
  EXPECT_EQ(&MRUs().Get("HISTORY_10"), &list);
  EXPECT_NE(&MRUs().Get("History_11"), &list);
  EXPECT_EQ(MRUs().Count(), 2);
}

TEST_F(MRUTest, SaveErasesTheSectionAndLoadReadsKeysInOrder) {
  std::string name = temp_ / "SORBELIN.INI";
  // The section has four keys, so Load reads keys "0" to "3" in numeric order, not file order, and
  // skips the empty value of "2".
  WriteBytes(name, "[History_10]\r\n1=/second.mqr\r\n0=/first.mqr\r\n2=\r\n3=/fourth.mqr\r\n");
  MRUs().SetIniFileName(name);
  TMRU& list = MRUs().Get("history_10");
  // Four keys: "0" to "3"; the empty one is skipped.
  EXPECT_EQ(list.ToVector(),
            (std::vector<std::string>{"/first.mqr", "/second.mqr", "/fourth.mqr"}));
  list.Add("/new.mqr");
  // Save erases the section and writes keys from 0, newest first.
  list.Save();
  EXPECT_EQ(ReadBytes(name),
            "[History_10]\r\n0=/new.mqr\r\n1=/first.mqr\r\n2=/second.mqr\r\n3=/fourth.mqr\r\n");
}

TEST_F(MRUTest, LoadStopsAtTheNumberOfKeys) {
  std::string name = temp_ / "SORBELIN.INI";
  // With two keys only "0" and "1" are sought, so "5" is never read.
  WriteBytes(name, "[History_10]\r\n0=/a.mqr\r\n5=/lost.mqr\r\n");
  MRUs().SetIniFileName(name);
  EXPECT_EQ(MRUs().Get("History_10").ToVector(), std::vector<std::string>{"/a.mqr"});
}

TEST_F(MRUTest, ChangingTheFileSavesIntoThePreviousOne) {
  std::string first = temp_ / "first.ini";
  std::string second = temp_ / "second.ini";
  MRUs().SetIniFileName(first);
  MRUs().Get("History_10").Add("/a.mqr");
  MRUs().Get("History_11").Add("/m.mdd");
  // Switching files first saves every list into the previous file. The lists are written last-made
  // first, and the new file is not created.
  MRUs().SetIniFileName(second);
  TIniFile check(first);
  EXPECT_EQ(check.ReadString("History_10", "0"), "/a.mqr");
  EXPECT_EQ(check.ReadString("History_11", "0"), "/m.mdd");
  // Last list first.
  TStringList sections;
  check.ReadSections(sections);
  EXPECT_EQ(sections.ToVector(), (std::vector<std::string>{"History_11", "History_10"}));
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(MRUTest, AnEntryThatCannotBeStoredStopsTheSaveBeforeAnyChange) {
  std::string name = temp_ / "SORBELIN.INI";
  WriteBytes(name, "[History_10]\r\n0=/old.mqr\r\n");
  MRUs().SetIniFileName(name);
  TMRU& list = MRUs().Get("History_10");
  // Code page 1252 cannot hold 日. Save checks every entry before it erases the section, so the
  // file keeps its old content.
  list.Add("/日本.mqr");
  EXPECT_THROW(list.Save(), EMxException);
  EXPECT_EQ(ReadBytes(name), "[History_10]\r\n0=/old.mqr\r\n");
  list.Delete(0);
  // A line break in an entry is refused the same way.
  list.Add("/two\nlines.mqr");
  EXPECT_THROW(list.Save(), EMxException);
  EXPECT_EQ(ReadBytes(name), "[History_10]\r\n0=/old.mqr\r\n");
}

TEST_F(MRUTest, MenuEntriesNumberAndNameTheFiles) {
  // A maximum of 20 lets the list hold all 13 entries. Adding 12 down to 1 leaves QUERY01 at the
  // top.
  MRUs().SetMaxCount(20);
  TMRU& list = MRUs().Get("History_10");
  for (int i = 12; i >= 1; --i) list.Add(Format("/data/QUERY%02d.MQR", i));
  // At index 2, the entry whose name ends in ".mqr" with nothing before it has an empty display
  // name. It gets no menu entry, but the numbering still counts it, so Query03 at index 3 is
  // numbered 4.
  list.Insert(2, "/data/.mqr");  // no display name: skipped but still counted
  TMRUMenu menu = list.MenuEntries();
  EXPECT_TRUE(menu.Enabled);
  ASSERT_EQ(menu.Entries.size(), 12u);
  EXPECT_EQ(menu.Entries[0].Caption, "&1. Query01");
  EXPECT_EQ(menu.Entries[0].Hint, "/data/QUERY01.MQR");
  EXPECT_EQ(menu.Entries[1].Caption, "&2. Query02");
  EXPECT_EQ(menu.Entries[2].Caption, "&4. Query03");
  EXPECT_EQ(menu.Entries[2].Index, 3);
  // Numbers 1 to 9 show with a "&" accelerator. The tenth position shows as "&0", and numbers from
  // 11 on have no accelerator; for example, Query10 at index 10 shows as "11.".
  EXPECT_EQ(menu.Entries[8].Caption, "&0. Query09");
  EXPECT_EQ(menu.Entries[9].Caption, "11. Query10");
  EXPECT_EQ(menu.Entries[11].Caption, "13. Query12");
  // The display name is the file name without its last extension, with its first letter upper case
  // and the rest lower case, accented letters included.
  EXPECT_EQ(MRUDisplayName("/home/x/ÉTATS.2024.mqr"), "États.2024");
  EXPECT_EQ(MRUDisplayName("plain"), "Plain");
}

TEST_F(MRUTest, ChangeCallbackFollowsAddAndTrim) {
  TMRU& list = MRUs().Get("History_10");
  std::vector<int> counts;
  // The callback runs after each Add and after Trim, even when Trim leaves the count at 2.
  list.OnMRUChange = [&counts](TMRU& changed) { counts.push_back(changed.Count()); };
  list.Add("/a.mqr");
  list.Add("/b.mqr");
  list.Trim();
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 2}));
}

// --- the settings object ---

class GlobalTest : public ::testing::Test {
 protected:
  // An OPER.MXF file in the program directory marks an installation (without it, CreateGlobal
  // warns). The user file falls under XDG_CONFIG_HOME. The global format settings, scramble mask
  // and current directory are saved because CreateGlobal changes them.
  void SetUp() override {
    std::filesystem::create_directory(temp_ / "install");
    std::filesystem::create_directory(temp_ / "config");
    WriteBytes(temp_ / "install/OPER.MXF", "x");
    SetProgramDir(temp_ / "install");
    SetRootDirConfFile(temp_ / "no.conf");
    StartParams().Parse({});
    MRUs().Clear();
    MRUs().SetMaxCount(5);
    savedFormat_ = FormatSettings();
    savedMask_ = ScrambleMask();
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    savedCwd_ = buffer;
  }
  void TearDown() override {
    // The settings object is destroyed first, so it writes its settings before the globals it
    // reads are reset.
    DestroyGlobal();
    EXPECT_EQ(::chdir(savedCwd_.c_str()), 0);
    SetProgramDir("");
    SetRootDirConfFile("");
    StartParams().Parse({});
    MRUs().Clear();
    MRUs().SetMaxCount(5);
    SetFormatSettings(savedFormat_);
    SetScrambleMask(savedMask_);
  }
  std::string UserIni() const { return temp_ / "config/sorbelin/SORBELIN.INI"; }
  std::string Cwd() const {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
  }

  TempDir temp_;
  // These members are declared after temp_ so its path exists when they are built. Being destroyed
  // in reverse order, they restore the environment before the directory goes.
  EnvGuard xdg_{"XDG_CONFIG_HOME", temp_ / "config"};
  EnvGuard root_{"SORBELIN_ROOTDIR", std::nullopt};
  RecordingHandler messages_;
  TFormatSettings savedFormat_;
  uint8_t savedMask_ = 0;
  std::string savedCwd_;
};

TEST_F(GlobalTest, DoesNotExistBeforeItIsCreated) {
  EXPECT_FALSE(GlobalCreated());
  // Global() before CreateGlobal raises EMxInternal.
  EXPECT_THROW(Global(), EMxInternal);
}

TEST_F(GlobalTest, StartReadsTheUserSettingsAndEndWritesThemBack) {
  std::filesystem::create_directories(temp_ / "config/sorbelin");
  WriteBytes(UserIni(),
             "[Options]\r\nMRUsize=3\r\nLang=Fran\xE7"
             "ais\r\n"
             "[History_10]\r\n0=/data/old.mqr\r\n");
  // Creation applies MRUsize to the lists, reads the language and changes to the installation
  // directory. RootDir is that directory with a trailing separator.
  CreateGlobal();
  EXPECT_EQ(MRUs().MaxCount(), 3);
  EXPECT_EQ(Global().Language(), "Français");
  // The two-letter code fills the "%s" of FormatWithLanguage.
  EXPECT_EQ(Global().LanguageCode(), "Fr");
  EXPECT_EQ(Global().FormatWithLanguage("Aide%s.html"), "AideFr.html");
  EXPECT_EQ(Cwd(), temp_ / "install");
  EXPECT_EQ(RootDir(), temp_ / "install/");

  TMRU& queries = Global().History(10);
  EXPECT_EQ(queries.ToVector(), std::vector<std::string>{"/data/old.mqr"});
  // The maximum is still 3, so adding three names drops /data/old.mqr.
  for (const char* name : {"/q/a.mqr", "/q/b.mqr", "/q/c.mqr"}) queries.Add(name);
  Global().History(11).Add("/m/orders.mdd");
  // The new maximum is written as MRUsize when the object ends, together with every list.
  MRUs().SetMaxCount(4);
  DestroyGlobal();
  EXPECT_FALSE(GlobalCreated());
  EXPECT_EQ(ReadBytes(UserIni()),
            "[Options]\r\nMRUsize=4\r\nLang=Fran\xE7"
            "ais\r\n"
            "[History_10]\r\n0=/q/c.mqr\r\n1=/q/b.mqr\r\n2=/q/a.mqr\r\n\r\n"
            "[History_11]\r\n0=/m/orders.mdd\r\n");
  EXPECT_TRUE(messages_.errors.empty());
}

TEST_F(GlobalTest, DefaultsWithoutUserSettings) {
  CreateGlobal();
  EXPECT_EQ(MRUs().MaxCount(), 5);
  EXPECT_EQ(Global().Language(), "English");
  EXPECT_EQ(Global().FormatWithLanguage("manual%s.pdf"), "manualEn.pdf");
  EXPECT_FALSE(Global().ReadFlag(cfShowTips));
  EXPECT_EQ(Global().ReadStr(csDMPath), "");
  DestroyGlobal();
  // Even with nothing changed, ending creates the user file with the current maximum.
  EXPECT_EQ(ReadBytes(UserIni()), "[Options]\r\nMRUsize=5\r\n");
}

TEST_F(GlobalTest, FlagsAndTextsUseTheNamesWithoutPrefix) {
  CreateGlobal();
  // Keys are the flag and text names without their prefix, and each write reaches the user file at
  // once.
  Global().WriteFlag(cfShowWelcomeForm, true);
  Global().WriteFlag(cfShowTips, false);
  Global().WriteStr(csPrivateQueryPath, "/home/u/requêtes");
  Global().WriteStr(csDMPath, "/srv/models");
  EXPECT_EQ(ReadBytes(UserIni()),
            "[Options]\r\nShowWelcomeForm=1\r\nShowTips=0\r\n"
            "PrivateQueryPath=/home/u/requ\xEAtes\r\nDMPath=/srv/models\r\n");
  EXPECT_TRUE(Global().ReadFlag(cfShowWelcomeForm));
  EXPECT_FALSE(Global().ReadFlag(cfShowTips));
  EXPECT_EQ(Global().ReadStr(csPrivateQueryPath), "/home/u/requêtes");
  EXPECT_EQ(TGlobal::FlagKey(cfShowTips), "ShowTips");
  EXPECT_EQ(TGlobal::StrKey(csDMPath), "DMPath");
}

TEST_F(GlobalTest, TheInstallationGivesTheQueryDirectoryOfUsersWithoutOne) {
  EnvGuard home("HOME", temp_ / "home");
  WriteBytes(temp_ / "install/SORBELIN.INI", "[Options]\r\nPrivateQueryPath=~/queries\r\n");
  CreateGlobal();
  // The user file has no query path, so the installation's "~/queries" applies, with "~" taken
  // from HOME.
  EXPECT_EQ(Global().PrivateQueryPath(), temp_ / "home/queries");
  // the user's own choice comes first
  Global().WriteStr(csPrivateQueryPath, "/srv/mine");
  EXPECT_EQ(Global().PrivateQueryPath(), "/srv/mine");
}

// In the user's own file as in the installation's, "~" is the home and a relative path
// starts from the directory of the file that names it.
TEST_F(GlobalTest, QueryDirectoriesOfEitherFileExpandTheHomeAndReadRelativeToTheFile) {
  EnvGuard home("HOME", temp_ / "home");
  std::filesystem::create_directories(temp_ / "config/sorbelin");
  WriteBytes(UserIni(), "[Options]\nPrivateQueryPath=~/requ\xC3\xAAtes\n");
  CreateGlobal();
  EXPECT_EQ(Global().PrivateQueryPath(), temp_ / "home/requêtes");
  // A relative path starts from the directory of the user file.
  Global().WriteStr(csPrivateQueryPath, "mes requêtes");
  EXPECT_EQ(Global().PrivateQueryPath(), temp_ / "config/sorbelin/mes requêtes");
  // written back in UTF-8, as the editor saved it
  EXPECT_NE(ReadBytes(UserIni()).find("PrivateQueryPath=mes requ\xC3\xAAtes"), std::string::npos);
  // With the user value emptied, the installation file is read again at the call, so its new
  // "../shared" resolves from the installation directory to temp/shared.
  Global().WriteStr(csPrivateQueryPath, "");
  WriteBytes(temp_ / "install/SORBELIN.INI", "[Options]\r\nPrivateQueryPath=../shared\r\n");
  EXPECT_EQ(Global().PrivateQueryPath(), temp_ / "shared");
}

TEST_F(GlobalTest, WithoutAnyQueryDirectoryTheUsersIsEmpty) {
  CreateGlobal();
  EXPECT_EQ(Global().PrivateQueryPath(), "");
}

TEST_F(GlobalTest, CurrentDirectoryComesFromTheStartParameter) {
  std::filesystem::create_directory(temp_ / "work");
  // The -CurrentDir start parameter overrides the installation directory.
  StartParams().Parse({"-CurrentDir", temp_ / "work"});
  CreateGlobal();
  EXPECT_EQ(Cwd(), temp_ / "work");
}

TEST_F(GlobalTest, AnImpossibleCurrentDirectoryIsAnInputOutputError) {
  // The option name is matched without regard to case.
  StartParams().Parse({"-CURRENTDIR", temp_ / "missing"});
  EXPECT_THROW(CreateGlobal(), EInOutError);
  // The settings object stays usable and still ends normally.
  EXPECT_TRUE(GlobalCreated());
  EXPECT_EQ(Cwd(), savedCwd_);
  DestroyGlobal();
  EXPECT_EQ(ReadBytes(UserIni()), "[Options]\r\nMRUsize=5\r\n");
}

TEST_F(GlobalTest, InstallationSettingsSetTheScrambleMask) {
  struct Case {
    const char* setting;
    uint8_t expected;  // 0: the mask stays as it was
  } cases[] = {{"0x3C", 0x3C}, {"77", 77}, {" 0XfF ", 0xFF}, {"zz", 0},   {"0", 0},
               {"256", 0},     {"-1", 0},  {"0x", 0},        {"12abc", 0}};
  // The mask is set from hexadecimal with 0x or 0X, decimal, and surrounding spaces. The values 0
  // and 256, negatives, "0x" with no digits, and trailing letters all leave it at 0x11.
  for (const Case& c : cases) {
    SetScrambleMask(0x11);
    WriteBytes(temp_ / "install/sorbelin.ini",
               std::string("[Config]\r\nScrambleMask=") + c.setting + "\r\n");
    CreateGlobal();
    EXPECT_EQ(ScrambleMask(), c.expected ? c.expected : 0x11) << c.setting;
    DestroyGlobal();
  }
}

TEST_F(GlobalTest, LocaleSettingsFixTheFormats) {
  // The installation file sets the date format and separators, and the user file, read after it,
  // overrides the decimal separator.
  WriteBytes(temp_ / "install/SORBELIN.INI",
             "[Locale]\r\nShortDateFormat=yyyy-MM-dd\r\nDateSeparator=-\r\nDecimalSeparator=.\r\n");
  std::filesystem::create_directories(temp_ / "config/sorbelin");
  WriteBytes(UserIni(), "[Locale]\r\nDecimalSeparator=,\r\n");
  CreateGlobal();
  EXPECT_EQ(FormatSettings().ShortDateFormat, "yyyy-MM-dd");
  EXPECT_EQ(FormatSettings().DateSeparator, '-');
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');  // the user's file has the last word
  EXPECT_EQ(ReadMaskText('N', "3,"), "3");
  // The date parser uses the yyyy-MM-dd format with its "-" separator.
  EXPECT_NO_THROW(StrToDate("2024-02-29"));
}

TEST_F(GlobalTest, StatusAndProgressGoToTheMessageInterface) {
  CreateGlobal();
  Global().ShowStatus("Ouverture");
  EXPECT_EQ(messages_.statuses, std::vector<std::string>{"Ouverture"});
  Global().StartProgress(2);
  Global().StepProgress();
  Global().EndProgress();
  EXPECT_EQ(messages_.progress, (std::vector<std::string>{"start 2", "step", "end"}));
  // the scoped helpers of the core: the gauge hidden and the cursor back on every exit
  messages_.progress.clear();
  // When EMxAbort leaves the block, the gauge ends before the cursor returns, in reverse order of
  // construction.
  EXPECT_THROW(
      {
        TBusyCursor busy;
        TProgressGauge gauge(3);
        gauge.Step();
        throw EMxAbort("Requête vide");
      },
      EMxAbort);
  EXPECT_EQ(messages_.progress,
            (std::vector<std::string>{"busy", "start 3", "step", "end", "not busy"}));
}

TEST_F(GlobalTest, MissingInstallationWarnsAndKeepsInstallationSettingsEmpty) {
  // Without OPER.MXF no installation is found. A single warning names the last directory tried,
  // the installation file reads as empty, and the mask stays at 0x11.
  std::filesystem::remove(temp_ / "install/OPER.MXF");
  WriteBytes(temp_ / "install/SORBELIN.INI", "[Config]\r\nScrambleMask=0x22\r\n");
  SetScrambleMask(0x11);
  CreateGlobal();
  EXPECT_EQ(Global().InstallIniFile().ReadString("Config", "ScrambleMask"), "");
  EXPECT_EQ(ScrambleMask(), 0x11);
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_EQ(messages_.warnings[0].rfind("Aucune installation de Sorbelin n'a été trouvée (dernier "
                                        "répertoire essayé : " +
                                            (temp_ / "install/") + ")",
                                        0),
            0u)
      << messages_.warnings[0];
}

}  // namespace
}  // namespace sorbelin
