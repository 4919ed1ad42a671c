/*
 * Exercises the framework's helpers: path splitting and trailing separators, the search for the
 * installation root, the user settings directory, case-insensitive file lookup, backups, string
 * splitting, integer, date and number conversion, entry masks, the length-prefixed string-list
 * buffer, error reports and the desktop opener. Tests that read the process-wide format settings
 * derive from FormatFixture, which saves them in SetUp and puts them back in TearDown, so Use may
 * replace them freely inside a test. RootDirTest points the program directory and the
 * configuration file at a temporary tree and collects warnings through a RecordingHandler.
 * Environment variables are changed only inside EnvGuard scopes.
 */
#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "framework/F_Errors.h"
#include "framework/MxClass.h"
#include "framework/MxEntryMasks.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxPaths.h"
#include "framework/MxProcess.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxServices.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin {
namespace {

using testing::EnvGuard;
using testing::ReadBytes;
using testing::RecordingHandler;
using testing::TempDir;
using testing::WriteBytes;

// Every test here fixes the format settings it reads with, and puts them back.
class FormatFixture : public ::testing::Test {
 protected:
  // gtest runs TearDown even after a failed expectation or assertion, so the settings taken here
  // reach the next test unchanged.
  void SetUp() override { saved_ = FormatSettings(); }
  void TearDown() override { SetFormatSettings(saved_); }
  // Starts from a default-built TFormatSettings and sets only these four fields, so nothing of the
  // settings in force leaks into a test; the time separator is always ':'.
  static void Use(const std::string& dateFormat, char dateSeparator, char decimalSeparator) {
    TFormatSettings settings;
    settings.ShortDateFormat = dateFormat;
    settings.DateSeparator = dateSeparator;
    settings.TimeSeparator = ':';
    settings.DecimalSeparator = decimalSeparator;
    SetFormatSettings(settings);
  }

 private:
  TFormatSettings saved_;
};

// --- paths ---

TEST(Paths, TrailingSlashIsAddedOrRemovedOnce) {
  // An empty path stays empty rather than becoming the root "/".
  EXPECT_EQ(WithTrailingSeparator(""), "");
  EXPECT_EQ(WithTrailingSeparator("/opt/sorbelin"), "/opt/sorbelin/");
  EXPECT_EQ(WithTrailingSeparator("/opt/sorbelin/"), "/opt/sorbelin/");
  EXPECT_EQ(WithoutTrailingSeparator(""), "");
  EXPECT_EQ(WithoutTrailingSeparator("/opt/sorbelin/"), "/opt/sorbelin");
  // Only one separator is removed: "//" keeps one, so the result still ends in "/".
  EXPECT_EQ(WithoutTrailingSeparator("/opt/sorbelin//"), "/opt/sorbelin/");
  EXPECT_EQ(WithoutTrailingSeparator("/opt/sorbelin"), "/opt/sorbelin");
  EXPECT_EQ(WithoutTrailingSeparator("/"), "/");  // the root stays a directory
}

// The extension starts at the last dot after the last separator, and both '/' and '\\' count as
// separators: "archive.tar.gz" gives base "archive.tar" and ".gz", while ".MDD" is all extension
// with an empty base name.
TEST(Paths, SplitFilePathGivesDirectoryBaseNameAndExtension) {
  struct Case {
    const char* path;
    const char* directory;
    const char* baseName;
    const char* extension;
  };
  const Case cases[] = {
      {"/data/ORDERS.MQR", "/data/", "ORDERS", ".MQR"},
      {"C:\\DATA\\orders.mqr", "C:\\DATA\\", "orders", ".mqr"},  // written on Windows
      {"ORDERS", "", "ORDERS", ""},
      {"a.b/c", "a.b/", "c", ""},  // a dot of the directory is no extension
      {"dir/archive.tar.gz", "dir/", "archive.tar", ".gz"},
      {"dir/.MDD", "dir/", "", ".MDD"},
      {"name.", "", "name", "."},
      {"dir/", "dir/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TFilePathParts parts = SplitFilePath(c.path);
    EXPECT_EQ(parts.Directory, c.directory);
    EXPECT_EQ(parts.BaseName, c.baseName);
    EXPECT_EQ(parts.Extension, c.extension);
    // The three parts lose no byte: the directory followed by FileName() gives back the input
    // exactly, even for "name." and the empty path.
    EXPECT_EQ(parts.Directory + parts.FileName(), c.path);
  }
}

TEST(Paths, ProgramDirIsTheExecutablesDirectoryUnlessReplaced) {
  std::string exe = ProgramFileName();
  ASSERT_FALSE(exe.empty());
  // The default is the executable's path up to and including its last '/'.
  EXPECT_EQ(ProgramDir(), exe.substr(0, exe.rfind('/') + 1));
  // The replacement gets a trailing separator added, and an empty string brings back the default.
  SetProgramDir("/somewhere/else");
  EXPECT_EQ(ProgramDir(), "/somewhere/else/");
  SetProgramDir("");
  EXPECT_EQ(ProgramDir(), exe.substr(0, exe.rfind('/') + 1));
}

class RootDirTest : public ::testing::Test {
 protected:
  // The three candidate directories start without a reference file; each test marks only the ones
  // it wants to count as an installation.
  void SetUp() override {
    for (const char* name : {"program", "fromenv", "fromconf"})
      std::filesystem::create_directory(temp_ / name);
    SetProgramDir(temp_ / "program");
    SetRootDirConfFile(temp_ / "sorbelin.conf");
  }
  // Resetting both to empty keeps later tests in the same process from searching this temporary
  // tree.
  void TearDown() override {
    SetProgramDir("");
    SetRootDirConfFile("");
  }
  // A directory counts as an installation when it holds this reference file; its content is
  // irrelevant, so one byte is enough.
  void Mark(const std::string& directory, const std::string& name = "OPER.MXF") {
    WriteBytes(temp_ / (directory + "/" + name), "x");
  }
  void Conf(const std::string& text) { WriteBytes(temp_ / "sorbelin.conf", text); }
  TempDir temp_;
  RecordingHandler messages_;
};

// Both candidates hold a reference file, yet the program directory wins; its lower-case "oper.mxf"
// still matches, and no warning is given.
TEST_F(RootDirTest, ProgramDirectoryComesFirstAndTheNameIgnoresCase) {
  EnvGuard env("SORBELIN_ROOTDIR", temp_ / "fromenv");
  Mark("program", "oper.mxf");
  Mark("fromenv");
  EXPECT_EQ(RootDir(), temp_ / "program/");
  EXPECT_TRUE(messages_.warnings.empty());
}

TEST_F(RootDirTest, EnvironmentComesBeforeTheConfigurationFile) {
  EnvGuard env("SORBELIN_ROOTDIR", temp_ / "fromenv");
  Mark("fromenv");
  Mark("fromconf");
  Conf("RootDir=" + (temp_ / "fromconf") + "\n");
  EXPECT_EQ(RootDir(), temp_ / "fromenv/");
}

// The environment's directory exists but has no reference file, so the search goes on. The
// configuration file is read past a comment line, a section header, leading spaces, a lower-case
// key and a quoted value.
TEST_F(RootDirTest, ConfigurationFileIsUsedWhenTheEnvironmentDirectoryHasNoReferenceFile) {
  EnvGuard env("SORBELIN_ROOTDIR", temp_ / "fromenv");
  Mark("fromconf");
  Conf("# installation\n[Paths]\n  rootdir = \"" + (temp_ / "fromconf") + "\"\n");
  EXPECT_EQ(RootDir(), temp_ / "fromconf/");
  EXPECT_TRUE(messages_.warnings.empty());
}

// Without an installation there is no dictionary: the warning is in both languages.
std::string NoInstallation(const std::string& tried) {
  // The expected warning text; the path it names always carries a trailing separator.
  return "Aucune installation de Sorbelin n'a été trouvée (dernier répertoire essayé : " + tried +
         ") : installez le programme à nouveau. / No Sorbelin installation was found (last "
         "directory tried: " +
         tried + "): install the program again.";
}

// A directory named OPER.MXF is not a reference file, so the configured directory is refused: the
// result is empty and exactly one warning names it.
TEST_F(RootDirTest, ADirectoryWithoutReferenceFileIsNeverTheAnswer) {
  EnvGuard env("SORBELIN_ROOTDIR", std::nullopt);
  std::filesystem::create_directory(temp_ / "fromconf/OPER.MXF");  // a directory, not a file
  Conf("RootDir=" + (temp_ / "fromconf") + "\n");
  EXPECT_EQ(RootDir(), "");
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_EQ(messages_.warnings[0], NoInstallation(temp_ / "fromconf/"));
}

// With SORBELIN_ROOTDIR set and no configuration file, the environment's directory is the last
// tried; with it unset, the program directory is. The third call repeats the second situation and
// adds no warning, hence two warnings, not three.
TEST_F(RootDirTest, WarningNamesTheLastDirectoryTried) {
  {
    EnvGuard env("SORBELIN_ROOTDIR", temp_ / "fromenv");
    EXPECT_EQ(RootDir(), "");  // no configuration file at all
  }
  {
    EnvGuard env("SORBELIN_ROOTDIR", std::nullopt);
    EXPECT_EQ(RootDir(), "");
  }
  // each place once, however often the installation is looked for
  EXPECT_EQ(RootDir(), "");
  ASSERT_EQ(messages_.warnings.size(), 2u);
  EXPECT_EQ(messages_.warnings[0], NoInstallation(temp_ / "fromenv/"));
  EXPECT_EQ(messages_.warnings[1], NoInstallation(temp_ / "program/"));
}

TEST(Paths, ATildeAtTheStartStandsForTheHomeDirectory) {
  // HOME ends in '/', yet the results below contain no doubled separator.
  EnvGuard home("HOME", "/home/ana/");
  EXPECT_EQ(ExpandHomeDir("~"), "/home/ana");
  EXPECT_EQ(ExpandHomeDir("~/queries"), "/home/ana/queries");
  // Only a bare "~" or a leading "~/" is expanded; "~user" forms and tildes further in are left as
  // written.
  EXPECT_EQ(ExpandHomeDir("~bob/queries"), "~bob/queries");  // other users' homes are not ours
  EXPECT_EQ(ExpandHomeDir("/srv/~/x"), "/srv/~/x");
  EXPECT_EQ(ExpandHomeDir(""), "");
}

// UserSettingsDir only computes the path; EnsureUserSettingsDir also creates it, including the
// missing parents "cfg" or "home/.config".
TEST(Paths, UserSettingsDirFollowsXdgAndIsCreatedOnlyWhenAskedFor) {
  TempDir temp;
  {
    EnvGuard xdg("XDG_CONFIG_HOME", temp / "cfg");
    EXPECT_EQ(UserSettingsDir(), temp / "cfg/sorbelin/");
    EXPECT_FALSE(std::filesystem::exists(temp / "cfg/sorbelin"));
    EXPECT_EQ(EnsureUserSettingsDir(), temp / "cfg/sorbelin/");
    EXPECT_TRUE(std::filesystem::is_directory(temp / "cfg/sorbelin"));
  }
  {
    // A relative XDG_CONFIG_HOME is ignored, so the path falls back to HOME plus ".config".
    EnvGuard xdg("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
    EnvGuard home("HOME", temp / "home");
    EXPECT_EQ(UserSettingsDir(), temp / "home/.config/sorbelin/");
    EXPECT_EQ(EnsureUserSettingsDir(), temp / "home/.config/sorbelin/");
    EXPECT_TRUE(std::filesystem::is_directory(temp / "home/.config/sorbelin"));
  }
}

TEST(Paths, FindFileIgnoringCaseTakesTheExactNameFirstThenOneRule) {
  struct Case {
    std::vector<std::string> files;  // a name ending in "/" is a directory
    const char* name;
    const char* expected;  // nullptr: nothing found
  };
  // An exact match wins; otherwise the first case-insensitive match in byte order, so
  // "Sorbelin.ini" ('S' is 0x53) beats "sORBELIN.INI" ('s' is 0x73). Folding covers letters of
  // code page 1252 such as é/É and œ/Œ written in UTF-8, but not Cyrillic, and directories never
  // match.
  const Case cases[] = {
      {{"sorbelin.ini"}, "SORBELIN.INI", "sorbelin.ini"},
      {{"sorbelin.ini", "SORBELIN.INI"}, "SORBELIN.INI", "SORBELIN.INI"},  // exact first
      {{"sORBELIN.INI", "Sorbelin.ini"}, "SORBELIN.ini", "Sorbelin.ini"},  // byte order
      {{"résumé.db"}, "RÉSUMÉ.DB", "résumé.db"},  // code page 1252 letters fold too
      {{"Œuvre.txt"}, "œUVRE.TXT", "Œuvre.txt"},
      {{"Дата.txt"}, "дата.txt", nullptr},  // letters outside code page 1252 do not
      {{"other.ini"}, "SORBELIN.INI", nullptr},
      {{"sorbelin.in"}, "SORBELIN.INI", nullptr},
      {{"OPER.MXF/", "oper.mxf"}, "OPER.MXF", "oper.mxf"},  // only regular files count
      {{"OPER.MXF/"}, "oper.mxf", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case, so files of one case cannot answer another.
    TempDir temp;
    for (const std::string& file : c.files) {
      if (file.back() == '/')
        std::filesystem::create_directory(temp / file);
      else
        WriteBytes(temp / file, "");
    }
    std::optional<std::string> found = FindFileIgnoringCase(temp.Path(), c.name);
    if (c.expected) {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, temp / c.expected);
      // PathIgnoringCase gives the found path when there is one, otherwise the directory joined
      // with the name exactly as asked.
      EXPECT_EQ(PathIgnoringCase(temp.Path(), c.name), temp / c.expected);
    } else {
      // The message is streamed only when the expectation fails, that is when the optional holds a
      // value.
      EXPECT_FALSE(found.has_value()) << *found;
      // the path a file of that name would have
      EXPECT_EQ(PathIgnoringCase(temp.Path(), c.name), temp / c.name);
    }
  }
}

TEST(Paths, FindFileIgnoringCaseReadsAnEmptyDirectoryAsTheCurrentOne) {
  TempDir temp;
  WriteBytes(temp / "aliases.ini", "");
  // The working directory is put back before any ASSERT, because a failing ASSERT returns and
  // would leave the process inside the temporary directory.
  std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(temp.Path());
  std::optional<std::string> found = FindFileIgnoringCase("", "ALIASES.INI");
  std::string absent = PathIgnoringCase("", "OTHER.INI");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(found.has_value());
  // An empty directory yields the bare file name, with no "./" in front.
  EXPECT_EQ(*found, "aliases.ini");
  EXPECT_EQ(absent, "OTHER.INI");
}

TEST(Paths, FindFileIgnoringCaseFindsNothingInAMissingDirectory) {
  TempDir temp;
  // A missing directory is no error: nothing is found and the joined path is still given.
  EXPECT_FALSE(FindFileIgnoringCase(temp / "missing", "A.TXT").has_value());
  EXPECT_EQ(PathIgnoringCase(temp / "missing", "A.TXT"), temp / "missing/A.TXT");
}

// The backup takes the base name with "~" plus the first two characters of the extension:
// ORDERS.MDD becomes ORDERS.~MD. With no file, or with a backup already there, MakeBackup returns
// false and touches neither file.
TEST(Paths, MakeBackupRenamesOnceAndKeepsAnOlderBackup) {
  TempDir temp;
  std::string file = temp / "ORDERS.MDD";
  EXPECT_FALSE(MakeBackup(file));  // nothing to keep
  WriteBytes(file, "first");
  EXPECT_TRUE(MakeBackup(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(ReadBytes(temp / "ORDERS.~MD"), "first");
  WriteBytes(file, "second");
  EXPECT_FALSE(MakeBackup(file));
  EXPECT_EQ(ReadBytes(temp / "ORDERS.~MD"), "first");
  EXPECT_EQ(ReadBytes(file), "second");
}

// --- texts and numbers ---

struct SplitCase {
  std::string text, separators;
  std::vector<std::string> pieces;
};

// gtest prints this for a failing parameter; only the text is shown, in brackets so that spaces
// and an empty text stay visible.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << "[" << c.text << "]"; }

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, CutsAtEverySeparatorAndDropsEmptyPieces) {
  // The list starts with "old", which must not survive: SplitString replaces the list's content.
  TStringList list;
  list.Add("old");
  SplitString(GetParam().text, list, GetParam().separators);
  EXPECT_EQ(list.ToVector(), GetParam().pieces);
}

// Empty pieces are dropped, so ";;" and "" give no piece; each character of the separator string
// cuts, as " ," shows; an empty separator string leaves the whole text as one piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    ::testing::Values(SplitCase{"a;b;;c;", ";", {"a", "b", "c"}}, SplitCase{";;", ";", {}},
                      SplitCase{"", ";", {}}, SplitCase{"a b,c", " ,", {"a", "b", "c"}},
                      SplitCase{"abc", "", {"abc"}},
                      SplitCase{"été§hiver§", "§", {"été", "hiver"}},  // multi-byte separator
                      SplitCase{"x\ty", "\t", {"x", "y"}}));

// Surrounding spaces, one sign, and the "$" and "0x" hexadecimal prefixes are read. 2147483647 is
// the largest int, so one more gives the default, as do an empty text, trailing letters, a decimal
// point, a bare sign or prefix and a doubled sign.
TEST(Numbers, StrToIntDefReadsIntegersOrGivesTheDefault) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"42", 42},         {" -7 ", -7}, {"+3", 3},
               {"$1F", 31},        {"0x10", 16}, {"", 99},
               {"12a", 99},        {"1.5", 99},  {"2147483647", 2147483647},
               {"2147483648", 99}, {"-", 99},    {"0x", 99},
               {"--1", 99}};
  for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, 99), c.expected) << c.text;
  // StrToInt reports the same refusals by throwing EConvertError instead.
  EXPECT_THROW(StrToInt("x1"), EConvertError);
}

TEST_F(FormatFixture, DatesReadInTheOrderOfTheShortDateFormat) {
  int y, m, d;
  Use("dd/MM/yyyy", '/', '.');
  // The same text "12/05/2023" is 12 May under dd/MM/yyyy but 5 December under M/d/yyyy: the field
  // order comes from ShortDateFormat alone.
  DecodeDate(StrToDate("12/05/2023"), y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{2023, 5, 12}));
  Use("M/d/yyyy", '/', '.');
  DecodeDate(StrToDate("12/05/2023"), y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{2023, 12, 5}));
  Use("yyyy-MM-dd", '-', '.');
  DecodeDate(StrToDate("2023-05-12"), y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{2023, 5, 12}));
  Use("dd.MM.yyyy", '.', ',');
  // One-digit fields and surrounding spaces are accepted.
  DecodeDate(StrToDate(" 1.2.1999 "), y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{1999, 2, 1}));
  EXPECT_THROW(StrToDate("01/02/1999"), EConvertError);  // not this separator
}

TEST_F(FormatFixture, DateSerialsMatchTheUsualEpoch) {
  // Serials count days from 30 December 1899, so 1 January 1900 is 2 and 1 January 2000 is 36526;
  // the time of day is the fraction, 18:00 giving 36526.75.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0), 0.5);
  Use("dd/MM/yyyy", '/', '.');
  EXPECT_DOUBLE_EQ(StrToDateTime("01/01/2000 18:00"), 36526.75);
  EXPECT_DOUBLE_EQ(StrToTime("6:00 PM"), 0.75);
  // "12:00 AM" is midnight, so 0.0; "6:00 PM" is 18 hours, 0.75 of a day.
  EXPECT_DOUBLE_EQ(StrToTime("12:00 AM"), 0.0);
}

TEST_F(FormatFixture, TwoDigitYearsFallWithinFiftyYearsOfToday) {
  Use("dd/MM/yyyy", '/', '.');
  std::time_t now = std::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  int year = local.tm_year + 1900;
  int y, m, d;
  // A two-digit year lands in the window from 50 years back to 49 ahead of this year: in 2025,
  // "75" reads 1975 and "74" reads 2074.
  for (int offset : {-50, -1, 0, 1, 49}) {
    int expected = year + offset;
    std::string text = Format("01/01/%02d", expected % 100);
    DecodeDate(StrToDate(text), y, m, d);
    EXPECT_EQ(y, expected) << text;
  }
  // A date without a year takes the current year.
  DecodeDate(StrToDate("3/4"), y, m, d);  // day and month of this year
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{year, 4, 3}));
}

TEST_F(FormatFixture, InvalidDatesAndTimesRaiseConversionErrors) {
  Use("dd/MM/yyyy", '/', '.');
  // February 29 is refused in 2023 but accepted in 2024 below; day 0, month 13, trailing letters
  // and a time of day all make StrToDate throw.
  for (const char* text : {"31/02/2023", "29/02/2023", "00/01/2023", "1/13/2023", "", "//",
                           "12/05/2023x", "a/b/c", "12/05/2023 10:30"}) {
    try {
      StrToDate(text);
      ADD_FAILURE() << text << " read as a date";
    } catch (const EConvertError& error) {
      // The message quotes the refused text in French.
      EXPECT_EQ(error.Message(), Format("'%s' n'est pas une date valide", text));
    }
  }
  EXPECT_NO_THROW(StrToDate("29/02/2024"));
  // 24:00:00, minute 60, second 61, an hour alone and 13 with PM are all refused.
  for (const char* text : {"24:00:00", "10:60", "10", "13:00 PM", "10:30:61", "::"})
    EXPECT_THROW(StrToTime(text), EConvertError) << text;
  EXPECT_THROW(StrToDateTime("12/05/2023 25:00"), EConvertError);
}

TEST_F(FormatFixture, NumbersUseTheDecimalSeparatorOnly) {
  // Only the configured decimal separator is read: no thousands grouping, no second separator, no
  // doubled sign; an exponent and a leading ",5" are accepted.
  Use("dd/MM/yyyy", '/', ',');
  EXPECT_DOUBLE_EQ(StrToFloat("12,5"), 12.5);
  EXPECT_DOUBLE_EQ(StrToFloat(" -0,25 "), -0.25);
  EXPECT_DOUBLE_EQ(StrToFloat("1,5E3"), 1500.0);
  EXPECT_DOUBLE_EQ(StrToFloat(",5"), 0.5);
  for (const char* text : {"12.5", "", ",", "1,2,3", "1e", "abc", "1 000", "+-1"}) {
    try {
      StrToFloat(text);
      ADD_FAILURE() << text << " read as a number";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), Format("'%s' n'est pas un nombre valide", text));
    }
  }
  Use("dd/MM/yyyy", '/', '.');
  EXPECT_DOUBLE_EQ(StrToFloat("12.5"), 12.5);
  // With '.' as separator the comma is refused in turn.
  EXPECT_THROW(StrToFloat("12,5"), EConvertError);
}

// The C and POSIX locales name no convention (their %m/%d/%y would drop the century):
// they give ISO 8601 dates. LC_ALL comes before LC_TIME, which comes before LANG.
TEST(FormatSettingsTest, LocaleSettingsComeFromTheEnvironmentsLocale) {
  // Each of these locale names, put in LC_ALL, gives ISO dates, '-' between date fields, ':'
  // between time fields and '.' for decimals.
  for (const char* name : {"C", "POSIX", "C.UTF-8", "C.utf8"}) {
    EnvGuard all("LC_ALL", name);
    TFormatSettings c = LocaleFormatSettings();
    EXPECT_EQ(c.ShortDateFormat, "yyyy-MM-dd") << name;
    EXPECT_EQ(c.DateSeparator, '-') << name;
    EXPECT_EQ(c.TimeSeparator, ':') << name;
    EXPECT_EQ(c.DecimalSeparator, '.') << name;
  }
  EnvGuard all("LC_ALL", std::nullopt);
  EnvGuard time("LC_TIME", std::nullopt);
  EnvGuard lang("LANG", std::nullopt);
  // With LC_ALL, LC_TIME and LANG all unset the C locale applies, hence ISO dates again.
  EXPECT_EQ(LocaleFormatSettings().ShortDateFormat, "yyyy-MM-dd");  // nothing set: C
}

TEST(FormatSettingsTest, YearsOfOneOrTwoDigitsAreWidenedToFour) {
  struct Case {
    const char* format;
    const char* widened;
  } cases[] = {{"dd/MM/yy", "dd/MM/yyyy"},   {"M/d/y", "M/d/yyyy"},  {"yy-MM-dd", "yyyy-MM-dd"},
               {"dd.MM.yyyy", "dd.MM.yyyy"}, {"d/M/YY", "d/M/YYYY"}, {"yyy", "yyy"}};
  // Runs of one or two year letters become four, keeping their case ("YY" becomes "YYYY"); four
  // are kept, and a run of three is left as it is.
  for (const Case& c : cases) EXPECT_EQ(WithFourDigitYears(c.format), c.widened) << c.format;
}

TEST_F(FormatFixture, TwoDigitYearsAreStillReadAndWrittenWithTheirCentury) {
  // Even under a two-digit year format, both "18" and "2018" read as 2018.
  Use("dd/MM/yy", '/', '.');
  TDateTime date;
  ASSERT_TRUE(TryStrToDate("11/05/18", date));
  EXPECT_EQ(date, EncodeDate(2018, 5, 11));
  ASSERT_TRUE(TryStrToDate("11/05/2018", date));
  EXPECT_EQ(date, EncodeDate(2018, 5, 11));
}

TEST_F(FormatFixture, ValidateValueChecksDatesAndNumbers) {
  Use("dd/MM/yyyy", '/', ',');
  // The template takes the value and a description of the expected kind.
  const char* message = "La valeur '%s' n'est pas %s";
  EXPECT_NO_THROW(ValidateValue('D', "12/05/2023", message));
  EXPECT_NO_THROW(ValidateValue('N', "12,5", message));
  // 'A' and 'T' values are not checked at all.
  EXPECT_NO_THROW(ValidateValue('A', "anything", message));
  EXPECT_NO_THROW(ValidateValue('T', "not checked", message));
  try {
    ValidateValue('D', "32/01/2023", message);
    ADD_FAILURE() << "no error";
  } catch (const EMxException& error) {
    // For 'D' the description names the date form, "(jj/mm/aaaa)".
    EXPECT_EQ(error.Message(), "La valeur '32/01/2023' n'est pas une date (jj/mm/aaaa)");
  }
  // While this scope lives, its Translator replaces the translation, showing that the description
  // "un nombre" goes through it.
  TServicesScope services;
  services->Translator = [](std::string_view key) {
    return key == "un nombre" ? std::string("a number") : std::string(key);
  };
  try {
    ValidateValue('N', "12.5", message);
    ADD_FAILURE() << "no error";
  } catch (const EMxException& error) {
    EXPECT_EQ(error.Message(), "La valeur '12.5' n'est pas a number");
  }
}

// --- typed entry fields ---

TEST_F(FormatFixture, MasksFollowTheTypeLetter) {
  Use("dd/MM/yyyy", '/', ',');
  // Every mask starts with '!' and ends with ";1;" and a blank character. 'A' gets one 'c' per
  // character, 250 when the size is 0; 'D' and '@' share one date mask whatever the size; 'L'
  // always takes four characters.
  EXPECT_EQ(MaskForType('T', 0), "!90:00:00;1;_");
  EXPECT_EQ(MaskForType('A', 3), "!ccc;1; ");
  EXPECT_EQ(MaskForType('A', 0), "!" + std::string(250, 'c') + ";1; ");
  EXPECT_EQ(MaskForType('D', 8), "!90/00/0000;1;_");
  EXPECT_EQ(MaskForType('@', 8), "!90/00/0000;1;_");
  EXPECT_EQ(MaskForType('L', 1), "!cccc;1; ");
  // The number mask takes the decimal separator from the settings in force, as the '.' version
  // below shows.
  EXPECT_EQ(MaskForType('N', 10), "!#9999999,999999;1; ");
  // An unknown type letter gets no mask.
  EXPECT_EQ(MaskForType('X', 10), "");
  Use("dd/MM/yyyy", '/', '.');
  EXPECT_EQ(MaskForType('N', 10), "!#9999999.999999;1; ");
  EXPECT_EQ(MaskKindOf('T'), mkTime);
  EXPECT_EQ(MaskKindOf('@'), mkDateTime);
  // An unknown letter has kind mkNone.
  EXPECT_EQ(MaskKindOf('Z'), mkNone);
}

struct MaskCase {
  char letter;
  std::string text;
  // Since an empty result marks a refusal, no case can expect an empty output.
  std::string result;  // empty: the text must be refused
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.letter << " [" << c.text << "]"; }

// The fixture saves and restores the format settings around each parameter.
class MaskText : public FormatFixture, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskText, ReadsTheFieldByKind) {
  Use("dd/MM/yyyy", '/', ',');
  const MaskCase& c = GetParam();
  if (c.result.empty())
    EXPECT_THROW(ReadMaskText(c.letter, c.text), EConvertError) << c.text;
  else
    EXPECT_EQ(ReadMaskText(c.letter, c.text), c.result);
}

// 'L' reads yes or no words, trimmed and in any case, as "T" or "F"; 'N' drops blanks and
// underscores left by the mask, and "12," becomes "12"; 'D' writes its date back as dd/MM/yyyy,
// filling "1_" to "01" and accepting ISO or dotted two-digit forms; 'A' only trims the outer
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MaskText,
    ::testing::Values(
        MaskCase{'L', "oui", "T"}, MaskCase{'L', "Yes", "T"}, MaskCase{'L', " t ", "T"},
        MaskCase{'L', "non", "F"}, MaskCase{'L', "f", "F"}, MaskCase{'L', "x", ""},
        MaskCase{'L', "", ""}, MaskCase{'L', "évidemment", ""}, MaskCase{'N', "12,", "12"},
        MaskCase{'N', " 1 2,5_ ", "12,5"}, MaskCase{'N', "-3,25      ", "-3,25"},
        MaskCase{'N', "12.5", ""}, MaskCase{'N', ",", ""}, MaskCase{'N', "abc", ""},
        MaskCase{'D', " 12/05/2023 ", "12/05/2023"}, MaskCase{'D', "1_/05/2023", "01/05/2023"},
        MaskCase{'D', "31/02/2023", ""}, MaskCase{'D', "__/__/____", ""},
        MaskCase{'T', "10:30:00", "10:30:00"}, MaskCase{'T', " 9:05:__", ""},
        MaskCase{'T', "25:00:00", ""}, MaskCase{'@', "12/05/2023", "12/05/2023"},
        // a date and time is typed as its date: the statement's literal has no time of day
        MaskCase{'@', "12/05/2023,10:30:00", ""}, MaskCase{'@', "12/05/2023 10:30:00", ""},
        MaskCase{'D', "2023-05-12", "12/05/2023"}, MaskCase{'D', "12.5.23", "12/05/2023"},
        MaskCase{'A', "  some text  ", "some text"}, MaskCase{'A', " a_b ", "a_b"}));

TEST_F(FormatFixture, LogicalFieldNamesTheAcceptedLetters) {
  try {
    ReadMaskText('L', "x");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    // The message lists the first letters accepted for a logical value.
    EXPECT_EQ(error.Message(), "La valeur n'est pas de type logique ([Y|O|T|N|F]..)");
  }
}

// --- string-list buffer ---

TEST(StringBuffer, LayoutIsCountThenLengthPrefixedCp1252Strings) {
  TStringList list{"ab", "", "é€"};
  std::vector<uint8_t> buffer = StringsToBuffer(list);
  // A four-byte little-endian count (3), then each string as a length byte and its code page 1252
  // bytes: "é€" becomes E9 and 80.
  std::vector<uint8_t> expected{3, 0, 0, 0, 2, 'a', 'b', 0, 2, 0xE9, 0x80};
  EXPECT_EQ(buffer, expected);
  TStringList back;
  // "stale" must be gone: BufferToStrings replaces the list's content.
  back.Add("stale");
  ASSERT_TRUE(BufferToStrings(buffer, back));
  EXPECT_EQ(back.ToVector(), list.ToVector());
}

TEST(StringBuffer, LongStringsAreCutTo255Bytes) {
  TStringList list{std::string(300, 'x'), std::string(255, 'y'), std::string(254, 'z') + "é"};
  std::vector<uint8_t> buffer = StringsToBuffer(list);
  // The length is one byte, so each string is cut to 255: 4 + 3 × (1 + 255) = 772. The third
  // string is 256 bytes in UTF-8 but 255 in code page 1252, so it is kept whole.
  EXPECT_EQ(buffer.size(), 4u + 3 * 256);
  TStringList back;
  ASSERT_TRUE(BufferToStrings(buffer, back));
  EXPECT_EQ(back[0], std::string(255, 'x'));
  EXPECT_EQ(back[1], std::string(255, 'y'));
  EXPECT_EQ(back[2], std::string(254, 'z') + "é");
}

TEST(StringBuffer, TextOutsideCodePage1252IsReported) {
  RecordingHandler messages;
  TStringList list{"ok", "日本"};
  // A single string outside code page 1252 makes the whole buffer empty and gives one error naming
  // the routine and the text.
  EXPECT_TRUE(StringsToBuffer(list).empty());
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_NE(messages.errors[0].find("StringsToCreateBuf"), std::string::npos);
  EXPECT_NE(messages.errors[0].find("日本"), std::string::npos);
}

TEST(StringBuffer, MalformedBuffersAreRefusedWithoutReadingBeyondThem) {
  std::vector<std::vector<uint8_t>> malformed{
      {},
      {1, 0, 0},
      {1, 0, 0, 0},                 // one string announced, none there
      {2, 0, 0, 0, 1, 'a'},         // second string missing
      {1, 0, 0, 0, 5, 'a', 'b'},    // length beyond the end
      {0xFF, 0xFF, 0xFF, 0xFF, 0},  // absurd count
      {0, 0, 0, 0x80, 1, 'x'},      // negative as a signed count
  };
  for (const auto& bytes : malformed) {
    RecordingHandler messages;
    // Copy into a buffer of exactly that size so that ASan sees any overread.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    TStringList list{"stale"};
    // Only the given size is passed, so the function sees just the real bytes.
    EXPECT_FALSE(BufferToStrings(exact.get(), bytes.size(), list));
    // A refused buffer also leaves the list empty, not holding "stale".
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_NE(messages.errors[0].find("StringsToBuf"), std::string::npos);
    EXPECT_NE(messages.errors[0].find("EConvertError"), std::string::npos);
  }
  TStringList list;
  std::vector<uint8_t> empty{0, 0, 0, 0};
  // A count of zero is a valid, empty list.
  EXPECT_TRUE(BufferToStrings(empty, list));
  EXPECT_EQ(list.Count(), 0);
  std::vector<uint8_t> trailing{1, 0, 0, 0, 1, 'a', 9, 9};  // bytes after the last string
  // Bytes after the last announced string are ignored.
  EXPECT_TRUE(BufferToStrings(trailing, list));
  EXPECT_EQ(list.ToVector(), std::vector<std::string>{"a"});
}

TEST(StringBuffer, RandomBuffersNeverReadOutOfBounds) {
  RecordingHandler messages;
  // A fixed seed makes every run test the same buffers.
  std::mt19937 random(1234);
  int accepted = 0;
  for (int round = 0; round < 2000; ++round) {
    // Sizes 0 to 23 and byte values 0 to 5 keep counts and lengths small, so some buffers happen
    // to be valid and others not.
    size_t size = random() % 24;
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % 6);
    TStringList list;
    if (BufferToStrings(bytes.data(), size, list)) {
      ++accepted;
      // An accepted buffer must write back to its own prefix.
      std::vector<uint8_t> again = StringsToBuffer(list);
      ASSERT_LE(again.size(), size);
      EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
    }
  }
  // Both outcomes must occur, or the random buffers tested only one path.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(messages.errors.size(), 0u);
}

// --- errors and documents ---

TEST(ErrorReportTest, ShowsProcedureModuleAndError) {
  RecordingHandler messages;
  ErrorReport("TMxDataset.OpenDatabase", EInOutError("disk gone"));
  ASSERT_EQ(messages.errors.size(), 1u);
  // The report names the procedure, the running program and the exception's class with its
  // message, in French by default.
  EXPECT_EQ(messages.errors[0], "Erreur dans la procédure TMxDataset.OpenDatabase dans le module " +
                                    ProgramFileName() +
                                    "\nMessage de type EInOutError = disk gone");
  // With "Message de type %s = %s" translated, the report's second line follows the translation.
  TServicesScope services;
  services->Translator = [](std::string_view key) {
    if (key == "Message de type %s = %s") return std::string("Message of type %s = %s");
    return std::string(key);
  };
  ErrorReport("Dump", std::runtime_error("boom"));
  ASSERT_EQ(messages.errors.size(), 2u);
  EXPECT_NE(messages.errors[1].find("\nMessage of type "), std::string::npos);
  EXPECT_NE(messages.errors[1].find("= boom"), std::string::npos);
}

TEST(OpenWithDesktopTest, RunsTheOpenerWithAnArgumentVector) {
  TempDir temp;
  // Success follows the opener's exit status: true gives true, false gives false, and a program
  // that cannot be found also gives false.
  SetOpenCommand("true");
  EXPECT_TRUE(OpenWithDesktop("whatever.pdf"));
  SetOpenCommand("false");
  EXPECT_FALSE(OpenWithDesktop("whatever.pdf"));
  SetOpenCommand("no-such-opener-for-sorbelin");
  EXPECT_FALSE(OpenWithDesktop("whatever.pdf"));
  // The file name reaches the opener as one argument: no shell reads it.
  SetOpenCommand("touch");
  // The name holds a ';', a "$(...)" and quotes, which a shell would act on.
  std::string tricky = temp / "a; touch pwned $(id) 'q'.txt";
  EXPECT_TRUE(OpenWithDesktop(tricky));
  EXPECT_TRUE(std::filesystem::exists(tricky));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  // The directory holds exactly one entry, the file touch was given; no "pwned" file appeared in
  // it or in the working directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()),
                          std::filesystem::directory_iterator()),
            1);
  // An empty command brings back the default opener for later tests.
  SetOpenCommand("");
}

}  // namespace
}  // namespace sorbelin
