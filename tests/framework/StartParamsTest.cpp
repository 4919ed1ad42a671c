#include <gtest/gtest.h>

#include "framework/MxCommandLine.h"
#include "framework/Tricks.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin {
namespace {

struct ParseCase {
  std::vector<std::string> arguments;
  std::vector<std::string> lines;  // the parameters in the order they were stored
};

void PrintTo(const ParseCase& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) *out << "[" << argument << "] ";
}

class StartParamsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StartParamsParse, StoresTheExpectedLines) {
  TStartParams params;
  params.Parse(GetParam().arguments);
  EXPECT_EQ(params.ToVector(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StartParamsParse,
    ::testing::Values(
        // A pending name not yet used is replaced by the next one.
        ParseCase{{"-A", "-B", "x"}, {"B=x"}},
        // A pending name at the end stores nothing.
        ParseCase{{"-A"}, {}},
        ParseCase{{"-FILE", "query.mqr", "/NOSPLASH", "report.mqr"},
                  {"FILE=query.mqr", "NOSPLASH=TRUE", "Param0=report.mqr"}},
        ParseCase{{"a.mqr", "b.mqr", "-x", "c"}, {"Param0=a.mqr", "Param1=b.mqr", "X=c"}},
        // Names after "-" go to upper case; names after "/" keep their case.
        ParseCase{{"-dbeng", "QD32ODBC", "/Silent"}, {"DBENG=QD32ODBC", "Silent=TRUE"}},
        // Empty arguments are skipped, also between a name and its value.
        ParseCase{{"", "-FILE", "", "q.mqr", ""}, {"FILE=q.mqr"}},
        // A value is used once: the next plain argument is positional again.
        ParseCase{{"-FILE", "a", "b"}, {"FILE=a", "Param0=b"}},
        // Giving a name again replaces its value.
        ParseCase{{"-FILE", "a", "-file", "b"}, {"FILE=b"}},
        ParseCase{{"-CurrentDir", "/tmp/x y"}, {"CURRENTDIR=/tmp/x y"}},
        // Paths begin with "/" too: only "/" and a plain name is a switch.
        ParseCase{{"/EXE", "/home/q/SALES.MQR"}, {"EXE=TRUE", "Param0=/home/q/SALES.MQR"}},
        ParseCase{{"/q.mqr", "/", "/No_Splash2"}, {"Param0=/q.mqr", "Param1=/", "No_Splash2=TRUE"}},
        // While a name is pending, a plain name that exists is its value...
        ParseCase{{"-CurrentDir", "/tmp"}, {"CURRENTDIR=/tmp"}},
        // ... and one that does not exist stays a switch.
        ParseCase{{"-A", "/NOSPLASH", "x"}, {"NOSPLASH=TRUE", "A=x"}},
        ParseCase{{"/tmp"}, {"tmp=TRUE"}},
        // "-q" (a quiet batch run) takes no value: the query file after it is positional.
        ParseCase{{"/EXE", "-q", "SALES.MQR"}, {"EXE=TRUE", "Q=TRUE", "Param0=SALES.MQR"}},
        ParseCase{{"-Q", "-USER", "jd"}, {"Q=TRUE", "USER=jd"}}));

TEST(StartParams, LookupIgnoresCaseAndAbsentNamesAreEmpty) {
  TStartParams params;
  params.Parse({"-FILE", "query.mqr", "/NoSplash"});
  EXPECT_EQ(params.Values("file"), "query.mqr");
  EXPECT_EQ(params.Values("NOSPLASH"), "TRUE");
  EXPECT_EQ(params.Values("SRV"), "");
}

TEST(StartParams, StoringAnEmptyValueRemovesTheName) {
  TStartParams params;
  params.Parse({"-FILE", "query.mqr", "-DIR", "x"});
  params.SetValue("file", "");
  EXPECT_EQ(params.ToVector(), std::vector<std::string>{"DIR=x"});
}

TEST(StartParams, ParseReplacesThePreviousContent) {
  TStartParams params;
  params.Parse({"-A", "1", "b"});
  params.Parse({"c"});
  EXPECT_EQ(params.ToVector(), std::vector<std::string>{"Param0=c"});
}

TEST(StartParams, ProcessParametersComeFromTheRecordedCommandLine) {
  const char* argv[] = {"/opt/sorbelin/sorbelin", "-CurrentDir", "/data/q", "/NOSPLASH"};
  SetCommandLine(4, argv);
  EXPECT_EQ(CommandLineArgs(), (std::vector<std::string>{"-CurrentDir", "/data/q", "/NOSPLASH"}));
  StartParams().Parse(CommandLineArgs());
  EXPECT_EQ(StartParams().Values("CURRENTDIR"), "/data/q");
  EXPECT_TRUE(IsSilentStart());
  StartParams().Parse({});
  EXPECT_FALSE(IsSilentStart());
}

struct SilentCase {
  std::vector<std::string> arguments;
  bool silent;
};

void PrintTo(const SilentCase& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) *out << "[" << argument << "] ";
}

class SilentStart : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentStart, FollowsTheServerAndSplashSwitches) {
  TStartParams params;
  params.Parse(GetParam().arguments);
  EXPECT_EQ(IsSilentStart(params), GetParam().silent);
}

INSTANTIATE_TEST_SUITE_P(Switches, SilentStart,
                         ::testing::Values(SilentCase{{}, false}, SilentCase{{"/SRV"}, true},
                                           SilentCase{{"/nosplash"}, true},
                                           SilentCase{{"/RegServer"}, true},
                                           SilentCase{{"-NOSPLASH", "true"}, true},
                                           SilentCase{{"-NOSPLASH", "no"}, false},
                                           SilentCase{{"/SPLASH", "a.mqr"}, false}));

struct FindCase {
  bool byExtension;
  std::string name;
  std::vector<std::string> arguments;
  std::string result;
};

void PrintTo(const FindCase& c, std::ostream* out) {
  *out << (c.byExtension ? "extension " : "name ") << c.name;
}

class FindCmdLine : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindCmdLine, FindsTheArgument) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindCmdLineArg(c.byExtension, c.name, c.arguments), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FindCmdLine,
    ::testing::Values(
        FindCase{false, "dbeng", {"-x", "-dbeng", "QD32ODBC", "y"}, "QD32ODBC"},
        FindCase{false, "dbeng", {"/DBENG", "QD32BDE"}, "QD32BDE"},
        FindCase{false, "dbeng", {"-dbeng"}, ""},
        FindCase{false, "dbeng", {"dbeng", "x"}, ""},  // the first character is not part of it
        FindCase{false, "dbeng", {"-dbengine", "x"}, ""},
        FindCase{false, "x", {"x", "-x", "v"}, "v"},  // one-character arguments are skipped
        FindCase{true, "mqr", {"-FILE", "a.txt", "/data/orders.MQR", "b.mqr"}, "/data/orders.MQR"},
        FindCase{true, "mqr", {"mqr", "-mqr"}, "-mqr"},  // must be longer than the name
        FindCase{true, "mdd", {"a.mqr"}, ""}));

}  // namespace
}  // namespace sorbelin
