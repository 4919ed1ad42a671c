// LINGO32 and a module's translation through it, each in a process of its own (the
// dictionary's language is fixed by the first lookup of a process): the language of the
// user settings, exact keys, keys missing from the dictionary recorded in SBKW.INI, and a
// module whose installation has no dictionary library.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/MxIniFile.h"
#include "framework/MxTypes.h"
#include "tests/localisation/SourceTexts.h"
#include "tests/shell/ProcessTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

const char* const kFrenchSetting =
    "Fran\xE7"
    "ais";  // "Français" as the settings file holds it

// Each test gets a fresh temporary directory holding the user settings under config and an
// installation under install. Probe gives each call its own process, with XDG_CONFIG_HOME pointing
// at that config directory, so a setting written before a call applies to that call only.
class LingoLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "config/sorbelin");
    fs::create_directories(dir_ / "install");
    WriteBytes(dir_ / "install/OPER.MXF", "");  // what makes a directory an installation
    // The check on english_ keeps the first row of a duplicated key and skips later ones, so the
    // expectations use the same row as the first lookup.
    for (const TDictionaryRow& row : ReadDictionary(DICTIONARY_FILE))
      if (!english_.count(row.Key)) {
        english_[row.Key] = row.English;
        french_[row.Key] = row.French;
      }
  }

  // The installation holds the library under a name of another case: it is found all the same.
  void InstallLibrary() { fs::copy_file(LINGO32_FILE, dir_ / "install/lingo32.so"); }

  // Replaces the whole settings file, so a second call in the same test drops the language written
  // by the first.
  void SetLanguage(const std::string& bytes) {
    WriteBytes(dir_ / "config/sorbelin/SORBELIN.INI", "[Options]\r\nLang=" + bytes + "\r\n");
  }

  // Runs the probe from dir_ and fails the test on a nonzero exit, printing the probe's stderr.
  // Stdout is then split into one entry per line, so there is one answer per text given.
  std::vector<std::string> Probe(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), LINGO_PROBE);
    TRun run = Spawn(arguments, {"XDG_CONFIG_HOME=" + (dir_ / "config")}, dir_.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::vector<std::string> lines;
    std::istringstream out(run.Out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }

  // The probe loads the library straight from LINGO32_FILE, so no installation or module start is
  // involved.
  std::vector<std::string> Traduce(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"traduce", LINGO32_FILE});
    return Probe(keys);
  }

  // The probe starts a module on dir_/install, so the result depends on whether InstallLibrary was
  // called first.
  std::vector<std::string> Module(std::vector<std::string> texts) {
    texts.insert(texts.begin(), {"module", dir_ / "install"});
    return Probe(texts);
  }

  std::string SbkwFile() { return dir_ / "config/sorbelin/SBKW.INI"; }

  TempDir dir_;
  std::map<std::string, std::string> english_, french_;  // the first row of each key
};

// There is no settings file here, so the answers are English. Leading spaces, the bare "%d" and
// the lone "|" all survive the lookup.
TEST_F(LingoLibraryTest, EnglishWithoutALanguageSetting) {
  EXPECT_EQ(Traduce({"Annuler", "Ok", "     Autres", "Etape %d", "|", "Query is empty",
                     "Propriétés de fichier Ascii"}),
            (std::vector<std::string>{"Cancel", "OK", "     Others", "Step %d", "|",
                                      "The Query is empty.", "ASCII Properties"}));
}

TEST_F(LingoLibraryTest, EnglishWhateverTheCaseOfTheSetting) {
  // The setting is written in lower case.
  SetLanguage("english");
  EXPECT_EQ(Traduce({"Annuler"}), (std::vector<std::string>{"Cancel"}));
}

TEST_F(LingoLibraryTest, FrenchForAnyOtherLanguage) {
  SetLanguage(kFrenchSetting);
  EXPECT_EQ(
      Traduce({"La vue n'est pas active, veuillez lancer l'extraction.", "Annuler",
               "Propriétés de la requête", "Exécution de l'extraction phase %d", "Result Options"}),
      (std::vector<std::string>{"La requête n'a pas été lancée -- pas de résultats disponibles.",
                                "Annuler", "Propriété de la requête", "Exécution de l'étape %d ...",
                                "Options & résultats"}));
  // The next Traduce is a new process, so this second spelling of the setting is the one read.
  SetLanguage("Francais");
  EXPECT_EQ(Traduce({"Grandes/Petites icônes"}),
            (std::vector<std::string>{"Grandes/Petites icônes"}));
}

// Every key of the data file answers its own row's text in both languages.
TEST_F(LingoLibraryTest, EveryKeyAnswersItsRowInBothLanguages) {
  std::vector<std::string> keys, english, french;
  for (const auto& [key, text] : english_) {
    if (key.find('\n') != std::string::npos) continue;  // the answers are read line by line
    keys.push_back(key);
    english.push_back(text);
    french.push_back(french_[key]);
  }
  // The settings file has not been written yet, so this first pass answers in English.
  EXPECT_EQ(Traduce(keys), english);
  SetLanguage(kFrenchSetting);
  EXPECT_EQ(Traduce(keys), french);
  // SBKW.INI is only written for missing keys, so its absence shows that every key was found in
  // both passes.
  EXPECT_FALSE(fs::exists(SbkwFile())) << "a key was reported missing:\n" << ReadBytes(SbkwFile());
}

TEST_F(LingoLibraryTest, MissingKeysComeBackAndAreRecordedOnce) {
  // The file is seeded with an unrelated section and a key already recorded, to check that both
  // are kept when new keys are added.
  WriteBytes(SbkwFile(), "[Other]\r\nKept=yes\r\n\r\n[Missing]\r\nAncienne=1\r\n");
  // The keys are exact: "annuler" does not match "Annuler", and "Autres" does not match "
  // Autres". Each missing key comes back as written.
  EXPECT_EQ(Traduce({"Texte absenté", "annuler", "Autres", "Texte absenté", "Ancienne"}),
            (std::vector<std::string>{"Texte absenté", "annuler", "Autres", "Texte absenté",
                                      "Ancienne"}));
  TIniFile ini(SbkwFile());
  EXPECT_EQ(ini.ReadString("Other", "Kept"), "yes");
  TStringList missing;
  ini.ReadSectionValues("Missing", missing);
  std::vector<std::string> lines;
  for (int i = 0; i < missing.Count(); ++i) lines.push_back(missing[i]);
  // Entries already in the file come first, then new keys in order of first lookup, each with the
  // value 1. The repeated "Texte absenté" appears only once.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Ancienne=1", "Texte absenté=1", "annuler=1", "Autres=1"}));
}

TEST_F(LingoLibraryTest, ModuleTranslatesItsTextsInEnglish) {
  InstallLibrary();
  // With "window:", only marked texts are translated. "|Annuler" gives "Cancel" but "Annuler"
  // stays as written. "||" loses one marker and gives "|", and "|" alone gives an empty text.
  EXPECT_EQ(Module({"Annuler", "window:|Annuler", "window:Annuler", "window:||", "window:|",
                    "Usage : Sorb32 /EXE REQUETE.MQR [options]"}),
            (std::vector<std::string>{"Cancel", "Cancel", "Annuler", "|", "",
                                      english_["Usage : Sorb32 /EXE REQUETE.MQR [options]"]}));
  // The format text is translated first and the number filled in after, so "Etape %d" with 3 gives
  // "Step 3".
  EXPECT_EQ(Probe({"format", dir_ / "install", "Etape %d", "3"}),
            (std::vector<std::string>{"Step 3"}));
}

TEST_F(LingoLibraryTest, ModuleTranslatesItsTextsInFrench) {
  InstallLibrary();
  SetLanguage(kFrenchSetting);
  EXPECT_EQ(
      Module({"Annuler", "window:|Annuler", "Query is empty",
              "La vue n'est pas active, veuillez lancer l'extraction."}),
      (std::vector<std::string>{"Annuler", "Annuler", "La requête est vide.",
                                "La requête n'a pas été lancée -- pas de résultats disponibles."}));
}

TEST_F(LingoLibraryTest, ModuleWithoutTheLibraryKeepsItsTexts) {
  // InstallLibrary is not called, so the module finds no library and every text, marked or not,
  // comes back as written.
  EXPECT_EQ(Module({"Annuler", "window:|Annuler", "Query is empty"}),
            (std::vector<std::string>{"Annuler", "Annuler", "Query is empty"}));
  // With no library, missing keys are not recorded either.
  EXPECT_FALSE(fs::exists(SbkwFile()));
}

}  // namespace
}  // namespace sorbelin::testing
