// The query program speaks the user's language, as "Options"/"Lang" of the user settings
// says: its usage and the messages of a batch run, with the real Sorb32 and LINGO32.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/framework/StreamTestSupport.h"
#include "tests/localisation/SourceTexts.h"
#include "tests/shell/ProcessTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The usage key as written in the dictionary. The expected usage line in each language comes from
// its row.
const char* const kUsageKey = "Usage : Sorb32 /EXE REQUETE.MQR [options]";

// Runs the built Sorb32 with XDG_CONFIG_HOME pointing at a temporary config directory, and reads
// its expected texts from the same dictionary rows as the library tests.
class Sorb32LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "config/sorbelin");
    for (const TDictionaryRow& row : ReadDictionary(DICTIONARY_FILE))
      if (!english_.count(row.Key)) {
        english_[row.Key] = row.English;
        french_[row.Key] = row.French;
      }
  }

  // An empty optional leaves any existing settings file untouched, which means the default
  // language when nothing has been written.
  void SetLanguage(std::optional<std::string> bytes) {
    if (bytes)
      WriteBytes(dir_ / "config/sorbelin/SORBELIN.INI", "[Options]\r\nLang=" + *bytes + "\r\n");
  }

  TRun Run(const std::string& program, std::vector<std::string> arguments,
           std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), program);
    // XDG_CONFIG_HOME is appended after the caller's variables, so every run reads the temporary
    // settings.
    environment.push_back("XDG_CONFIG_HOME=" + (dir_ / "config"));
    return Spawn(arguments, environment, dir_.Path());
  }

  // The demo installation copied with the dictionary library, so the run writes there.
  std::string CopyDemoInstallation() {
    fs::path copy = dir_ / "install";
    fs::create_directories(copy / "data");
    // Besides the program, its libraries, data and LINGO32.so are copied, so the run finds the
    // dictionary in its own installation.
    for (const char* name : {"Sorb32", "QD32LIST.so", "QD32MSOF.so", "LINGO32.so", "OPER.MXF",
                             "FILCHECK.MXF", "FORCHECK.MXF", "FLDTYPES.MXF", "BDEDRIV.MXF",
                             "BDEDST32.MXF", "ALIASES.INI", "DEMO.MDD", "DEMO.MQR", "data/DEMO.DB"})
      fs::copy_file(fs::path(InstallDir()) / name, copy / name);
    return copy.string();
  }

  class TempDir dir_;  // the class, not the function of the same name
  std::map<std::string, std::string> english_, french_;
};

TEST_F(Sorb32LanguageTest, HelpInEnglishByDefault) {
  TRun run = Run(InstallDir() + "/Sorb32", {"--help"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // A position of 0 means the translated usage line opens the output.
  EXPECT_EQ(run.Out.find(english_[kUsageKey]), 0u) << run.Out;
  EXPECT_NE(run.Out.find("Usage: Sorb32 /EXE QUERY.MQR [options]"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find(english_["Options :"]), std::string::npos) << run.Out;
}

TEST_F(Sorb32LanguageTest, HelpInEnglishOrFrenchBySetting) {
  SetLanguage("English");
  TRun english = Run(InstallDir() + "/Sorb32", {"--help"});
  EXPECT_EQ(english.Out.find(english_[kUsageKey]), 0u) << english.Out;

  SetLanguage(
      "Fran\xE7"
      "ais");
  TRun french = Run(InstallDir() + "/Sorb32", {"--help"});
  EXPECT_EQ(french.Status, 0) << french.Err;
  EXPECT_EQ(french.Out.find(french_[kUsageKey]), 0u) << french.Out;
  // Besides starting with the French usage line, the French help must not contain the English
  // "Usage:" at all.
  EXPECT_EQ(french.Out.find("Usage:"), std::string::npos) << french.Out;
}

TEST_F(Sorb32LanguageTest, BatchRunSpeaksTheUsersLanguage) {
  std::string install = CopyDemoInstallation();
  // The password comes from SORBELIN_PASSWORD in the environment, not from the arguments.
  std::vector<std::string> arguments = {"/EXE", install + "/DEMO.MQR", "-USER", "demo"};

  TRun english = Run(install + "/Sorb32", arguments, {"SORBELIN_PASSWORD=demo"});
  ASSERT_EQ(english.Status, 0) << english.Err;
  // Stdout holds only the completion message. Progress messages go to stderr.
  EXPECT_EQ(english.Out, english_["Impression terminée."] + "\n");
  EXPECT_EQ(english.Out, "Printing complete.\n");
  EXPECT_NE(english.Err.find("Executing step 1 ..."), std::string::npos) << english.Err;

  SetLanguage(
      "Fran\xE7"
      "ais");
  TRun french = Run(install + "/Sorb32", arguments, {"SORBELIN_PASSWORD=demo"});
  ASSERT_EQ(french.Status, 0) << french.Err;
  EXPECT_EQ(french.Out, "Impression terminée.\n");
  EXPECT_NE(french.Err.find("Exécution de l'étape 1 ..."), std::string::npos) << french.Err;
}

TEST_F(Sorb32LanguageTest, FailureMessagesFollowTheLanguage) {
  std::string install = CopyDemoInstallation();
  // Without -USER the run fails with status 5, and the login message on stderr follows the
  // language.
  TRun english = Run(install + "/Sorb32", {"/EXE", install + "/DEMO.MQR"});
  EXPECT_EQ(english.Status, 5) << english.Err;
  EXPECT_NE(english.Err.find("Login required"), std::string::npos) << english.Err;

  // The setting is the spelling without the accented byte.
  SetLanguage("Francais");
  TRun french = Run(install + "/Sorb32", {"/EXE", install + "/DEMO.MQR"});
  EXPECT_EQ(french.Status, 5) << french.Err;
  EXPECT_NE(french.Err.find("Identifiant requis"), std::string::npos) << french.Err;
}

}  // namespace
}  // namespace sorbelin::testing
