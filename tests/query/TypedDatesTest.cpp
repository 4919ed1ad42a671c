// Dates typed by users, whatever the locale: the text a filter constant or an answer is
// stored as, and the literal the statement gets. A date read in another order than it was
// typed in selects other rows without a word, so every case names the locale, the text
// and the dialect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/MxEntryMasks.h"
#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxServices.h"
#include "query/MxSqlText.h"

namespace sorbelin::testing {
namespace {

struct Locale {
  const char* name;
  TFormatSettings settings;
};

// The short date formats these locales give (glibc's d_fmt widened to four-digit years),
// fixed here so that the test does not depend on the locales installed.
std::vector<Locale> Locales() {
  auto make = [](const char* format, char separator, char decimal) {
    TFormatSettings settings;
    settings.ShortDateFormat = format;
    settings.DateSeparator = separator;
    settings.DecimalSeparator = decimal;
    return settings;
  };
  return {{"fr_FR", make("dd/MM/yyyy", '/', ',')},
          {"en_US", make("MM/dd/yyyy", '/', '.')},
          {"de_DE", make("dd.MM.yyyy", '.', ',')},
          {"C.UTF-8", make("yyyy-MM-dd", '-', '.')}};
}

struct Dialect {
  const char* name;
  const char* formatter;
  bool quoteDates;
};

const std::vector<Dialect> kDialects = {
    {"SQLite", "%y-%m-%d", true},
    {"day first", "%d/%m/%y", false},
    {"ODBC escape", "{d '%y-%m-%d'}", false},
    {"month first", "%m/%d/%y", true},
};

// The literal each dialect writes for the first of June 2021.
std::string JuneTheFirst(const Dialect& dialect) {
  const std::string name = dialect.name;
  if (name == "SQLite") return "'2021-06-01'";
  if (name == "day first") return "01/06/2021";
  if (name == "ODBC escape") return "{d '2021-06-01'}";
  return "'06/01/2021'";
}

TSQLSyntaxProperties SyntaxOf(const Dialect& dialect) {
  TSQLSyntaxProperties syntax;
  syntax.ConstantQuoter = "'";
  syntax.SQLDateEditor = "d/m/y";
  syntax.SQLDateFormater = dialect.formatter;
  if (dialect.quoteDates) syntax.SQLCapabilities.Include(scQuoteDates);
  return syntax;
}

class TypedDatesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDateEntryPattern(kDefaultDateEditor); }
  void TearDown() override {
    SetFormatSettings(saved_);
    SetDateEntryPattern(kDefaultDateEditor);
  }
  TFormatSettings saved_ = FormatSettings();
};

TEST_F(TypedDatesTest, ADateIsStoredAndWrittenAsTypedWhateverTheLocale) {
  // every way of typing the first of June 2021 that the rule takes
  const std::vector<std::string> typed = {"01/06/2021", "1/6/2021",   " 01-06-2021 ",
                                          "01.06.2021", "1/6/21",     "2021-06-01",
                                          "2021/6/1",   "01 06 2021", "01/06/2021_"};
  for (const Locale& locale : Locales()) {
    SetFormatSettings(locale.settings);
    for (const std::string& text : typed) {
      // the formula editor's constant (ReadMaskText is what it stores)
      std::string stored;
      ASSERT_NO_THROW(stored = ReadMaskText('D', text)) << locale.name << " " << text;
      EXPECT_EQ(stored, "01/06/2021") << locale.name << " " << text;
      EXPECT_EQ(ReadMaskText('@', text), "01/06/2021") << locale.name << " " << text;
      for (const Dialect& dialect : kDialects) {
        EXPECT_EQ(SqlLiteral(SyntaxOf(dialect), stored, 'D'), JuneTheFirst(dialect))
            << locale.name << " " << text << " " << dialect.name;
        // a value that reaches the statement without an entry (a -P answer, a file of
        // an older version) is read by the same rule; "_" is only an entry mask's blank
        if (text.find('_') == std::string::npos) {
          EXPECT_EQ(SqlLiteral(SyntaxOf(dialect), text, 'D'), JuneTheFirst(dialect))
              << locale.name << " " << text << " " << dialect.name;
        }
      }
    }
  }
}

TEST_F(TypedDatesTest, ATextThatIsNoDateOfTheRuleIsRefusedWithTheFormExpected) {
  const std::vector<std::string> refused = {
      "13/13/2021",        // no thirteenth month
      "31/02/2021",        // no 31 February
      "06/31/2021",        // read day first: no 31st month
      "2021-13-01",        // ISO, thirteenth month
      "01/06",             // no year
      "01/06/2021 10:30",  // a time of day is no date
      "1/6/202",           // a year of three digits
      "x1/06/2021",        // not a number
      "",                  // nothing
  };
  for (const Locale& locale : Locales()) {
    SetFormatSettings(locale.settings);
    for (const std::string& text : refused) {
      try {
        ReadMaskText('D', text);
        ADD_FAILURE() << locale.name << ": " << text << " was taken";
      } catch (const EConvertError& error) {
        EXPECT_NE(std::string(error.what()).find("doit être de la forme jj/mm/aaaa"),
                  std::string::npos)
            << locale.name << ": " << error.what();
      }
      EXPECT_THROW(SqlLiteral(SyntaxOf(kDialects[0]), text, 'D'), EMxException)
          << locale.name << ": " << text;
    }
  }
  // the checks of stored constants say the form too
  try {
    ValidateValue('D', "31/02/1999", "La constante %s doit être %s");
    ADD_FAILURE() << "31/02/1999 was taken";
  } catch (const EMxException& error) {
    EXPECT_STREQ(error.what(), "La constante 31/02/1999 doit être une date (jj/mm/aaaa)");
  }
}

// Day and month of the United States' order are not guessed: 06/01/2021 is the sixth of
// January for a day-first site, whatever the locale says, and 06/13/2021 is refused.
TEST_F(TypedDatesTest, AMonthFirstTextIsReadDayFirstOrRefused) {
  for (const Locale& locale : Locales()) {
    SetFormatSettings(locale.settings);
    EXPECT_EQ(ReadMaskText('D', "06/01/2021"), "06/01/2021") << locale.name;
    EXPECT_EQ(SqlLiteral(SyntaxOf(kDialects[0]), "06/01/2021", 'D'), "'2021-01-06'") << locale.name;
    EXPECT_THROW(ReadMaskText('D', "06/13/2021"), EConvertError) << locale.name;
  }
}

// A site whose dialects say that dates are typed month first: the entries follow it.
TEST_F(TypedDatesTest, ASiteOfAnotherOrderTypesItsOwn) {
  SetDateEntryPattern("m/d/y");
  TSQLSyntaxProperties syntax = SyntaxOf(kDialects[0]);
  syntax.SQLDateEditor = "m/d/y";
  for (const Locale& locale : Locales()) {
    SetFormatSettings(locale.settings);
    EXPECT_EQ(ReadMaskText('D', "6/1/2021"), "06/01/2021") << locale.name;
    EXPECT_EQ(ReadMaskText('D', "2021-06-01"), "06/01/2021") << locale.name;
    EXPECT_EQ(SqlLiteral(syntax, "06/01/2021", 'D'), "'2021-06-01'") << locale.name;
  }
  EXPECT_EQ(TypedDateForm(DateEntryPattern()), "mm/jj/aaaa");
}

TEST_F(TypedDatesTest, TwoDigitYearsAreWidenedWithinFiftyYears) {
  TTypedDate date;
  ASSERT_TRUE(ReadTypedDate("1/6/21", "d/m/y", date));
  EXPECT_EQ(date.Year, 2021);
  // fifty years or more back from today is the next century's
  ASSERT_TRUE(ReadTypedDate("1/6/99", "d/m/y", date));
  EXPECT_EQ(date.Year, 1999);
  EXPECT_EQ(WriteTypedDate({905, 3, 7}, "y/m/d"), "0905/03/07");
}

TEST_F(TypedDatesTest, SystemVariablesAreTodayWhateverTheLocale) {
  TServicesScope services;
  services->Clock = [] { return EncodeDate(2026, 3, 5) + EncodeTime(23, 59, 0); };
  for (const Locale& locale : Locales()) {
    SetFormatSettings(locale.settings);
    for (const Dialect& dialect : kDialects) {
      std::string expected = std::string(dialect.name) == "day first"     ? "05/03/2026"
                             : std::string(dialect.name) == "ODBC escape" ? "{d '2026-03-05'}"
                             : std::string(dialect.name) == "month first" ? "'03/05/2026'"
                                                                          : "'2026-03-05'";
      EXPECT_EQ(SystemVariableLiteral(SyntaxOf(dialect), "AUJOURD'HUI"), expected)
          << locale.name << " " << dialect.name;
      EXPECT_EQ(SystemVariableLiteral(SyntaxOf(dialect), "MAINTENANT"), expected)
          << locale.name << " " << dialect.name;
    }
  }
}

}  // namespace
}  // namespace sorbelin::testing
