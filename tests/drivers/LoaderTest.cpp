// Loading plug-in libraries: finding the file in the installation without regard to case,
// the exports each loader resolves and in which order, the failures and their messages,
// the one engine library of the process and the engine driver it hands out.
#include <filesystem>
#include <memory>
#include <string>

#include "drivers/MxIntf.h"
#include "framework/MxPaths.h"
#include "tests/drivers/DriverTestSupport.h"

namespace sorbelin::testing {
namespace {

// Each test works in the installation directory root_; the libraries are files built by the suite
// (TEST_ENGINE_*), copied under the names the loader has to find.
class DriverLoaderTest : public InstallationTest {
 protected:
  // Copies a library built by the test suite into a directory under another name.
  std::string Install(const char* builtLibrary, const std::string& fileName,
                      const std::string& directory = {}) {
    std::string target = (directory.empty() ? root_.Path() : directory) + "/" + fileName;
    // overwrite_existing lets a name be installed over a file already there.
    std::filesystem::copy_file(builtLibrary, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
  }

  // The message of what the action raises; empty when it raises nothing.
  template <typename Action>
  static std::string MessageOf(Action&& action) {
    // Only std::exception is caught; anything else thrown goes on to the test framework.
    try {
      action();
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }
};

TEST_F(DriverLoaderTest, DbengOdbcLoadsTheEngineLibraryOfTheInstallation) {
  // The file is in mixed case, yet -dbeng ODBC finds it as QD32ODBC without regard to case, and
  // the loader's name becomes QD32ODBC.DLL.
  Install(TEST_ENGINE_COMPLETE, "Qd32Odbc.So");
  SetArguments({"-dbeng", "ODBC"});
  TIMxDriver& driver = EnsureDriver();
  EXPECT_EQ(driver.GetDriverName(), "Test engine complete");
  // One engine driver per process: the global accessor and a second EnsureDriver give back the
  // same object.
  EXPECT_EQ(EngineDriver(), &driver);
  EXPECT_EQ(&EnsureDriver(), &driver);

  ASSERT_EQ(LoadedLibraries().Count(), 1);
  auto* loader = dynamic_cast<TMxDBEngDllLoader*>(LoadedLibraries().FindLoader("QD32ODBC"));
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader, EngineLoader());
  EXPECT_EQ(loader->Name(), "QD32ODBC.DLL");
  EXPECT_NE(loader->Handle(), nullptr);
  EXPECT_EQ(loader->DllName(), "Test engine complete");
  EXPECT_EQ(loader->DllVersion(), "1.0.17");
  EXPECT_EQ(loader->DllDescription(), "Engine library of the loader tests");
  // This test library answers no destination driver for "Excel".
  EXPECT_EQ(loader->GetDestDriver("Excel"), nullptr);

  // These file names come from exports of the engine library and load nothing more, as the
  // unchanged count shows.
  EXPECT_EQ(DatasourceFileName(), "TESTDS.MXF");
  EXPECT_EQ(DestFileName(), "TESTDEST.MXF");
  EXPECT_EQ(LoadedLibraries().Count(), 1);
}

TEST_F(DriverLoaderTest, DllExtensionInTheSettingsIsReadAsASharedObject) {
  Install(TEST_ENGINE_COMPLETE, "qd32case.SO");
  // A .DLL name in the settings is matched to the .SO file without regard to case.
  WriteInstallSettings("[Config]\nDbEngine32=QD32CASE.DLL\n");
  EXPECT_EQ(EnsureDriver().GetDriverName(), "Test engine complete");
  ASSERT_NE(EngineLoader(), nullptr);
  EXPECT_EQ(EngineLoader()->Name(), "QD32CASE.DLL");
  EXPECT_EQ(LoadedLibraries().FindLoader("QD32CASE"), EngineLoader());
}

TEST_F(DriverLoaderTest, ConfiguredPathWithExtensionLoadsThatVeryFile) {
  std::filesystem::create_directory(root_ / "engines");
  std::string path = Install(TEST_ENGINE_COMPLETE, "My.Engine-Lib.so", root_ / "engines");
  // A configured full path with an extension is loaded as written, and the loader's name is that
  // path.
  WriteInstallSettings("[Config]\nDbEngine32=" + path + "\n");
  EXPECT_EQ(EnsureDriver().GetDriverName(), "Test engine complete");
  ASSERT_NE(EngineLoader(), nullptr);
  EXPECT_EQ(EngineLoader()->Name(), path);
}

TEST_F(DriverLoaderTest, PathIsTakenAsWrittenNotMatchedWithoutCase) {
  std::filesystem::create_directory(root_ / "engines");
  Install(TEST_ENGINE_COMPLETE, "engine.so", root_ / "engines");
  // The configured path differs from the file only in case and must not be found, so the message
  // names the whole path, without a directory to look in.
  WriteInstallSettings("[Config]\nDbEngine32=" + (root_ / "engines/ENGINE.SO") + "\n");
  std::string message = MessageOf([] { EnsureDriver(); });
  EXPECT_EQ(message, "La bibliothèque " + (root_ / "engines/ENGINE.SO") + " est introuvable.");
}

TEST_F(DriverLoaderTest, MissingLibraryFailsOnceAndIsNeverLoadedAgain) {
  // With -dbeng NOWHERE the file name is QD32NOWHERE.so; the failed loader stays registered with a
  // null handle.
  SetArguments({"-dbeng", "NOWHERE"});
  std::string message = MessageOf([] { EnsureDriver(); });
  // one line: the file and where it was looked for
  EXPECT_EQ(message, "La bibliothèque QD32NOWHERE.so est introuvable dans " + RootDir() + ".");
  EXPECT_EQ(EngineDriver(), nullptr);
  ASSERT_EQ(LoadedLibraries().Count(), 1);
  EXPECT_EQ(LoadedLibraries().Items(0)->Handle(), nullptr);

  // Even once the file is there, the failed loader is found again and not loaded twice.
  Install(TEST_ENGINE_COMPLETE, "QD32NOWHERE.so");
  // The second call reuses the failed loader without loading the file that now exists, so
  // GetMxDriver is still unresolved.
  EXPECT_EQ(MessageOf([] { EnsureDriver(); }), "Function not initialized : GetMxDriver");
  EXPECT_EQ(LoadedLibraries().Count(), 1);
  EXPECT_EQ(EngineDriver(), nullptr);
}

TEST_F(DriverLoaderTest, MissingExportNamesTheExportAndTheModule) {
  Install(TEST_ENGINE_NO_DATASOURCE, "qd32part.so");
  // The constructor registers the loader in LoadedLibraries, as the count of 1 at the check below
  // shows.
  auto* loader = new TMxDBEngDllLoader(&LoadedLibraries());
  loader->SetName("QD32PART");
  // Load resolves exports in order and throws at the first one missing, naming it and the module
  // under its .DLL name.
  EXPECT_EQ(MessageOf([loader] { loader->Load(); }),
            "Proc GetDatasourceFileName not found in module QD32PART.DLL");
  EXPECT_EQ(LoadedLibraries().Count(), 1);
  // What was resolved before the missing export stays resolved; the rest does not.
  EXPECT_EQ(loader->DllName(), "Test engine no-datasource");
  EXPECT_EQ(loader->GetDestFileName(), "TESTDEST.MXF");
  // GetMxDriver was resolved before the missing export; the caller owns the driver it returns.
  std::unique_ptr<TIMxDriver> driver(loader->GetMxDriver());
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->GetDriverName(), "Test engine no-datasource");
  EXPECT_EQ(MessageOf([loader] { loader->GetDatasourceFileName(); }),
            "Function not initialized : GetDatasourceFileName");
}

TEST_F(DriverLoaderTest, LibraryWithoutOnlyMxDllLanguageFails) {
  Install(TEST_ENGINE_NO_LANGUAGE, "QD32lang.so");
  SetArguments({"-dbeng", "LANG"});
  // MxDllLanguage is required; DllName was resolved before it, GetMxDriver was not, and the retry
  // below loads nothing again.
  EXPECT_EQ(MessageOf([] { EnsureDriver(); }),
            "Proc MxDllLanguage not found in module QD32LANG.DLL");
  EXPECT_EQ(EngineDriver(), nullptr);
  ASSERT_NE(EngineLoader(), nullptr);
  EXPECT_EQ(EngineLoader()->DllName(), "Test engine no-language");
  EXPECT_EQ(MessageOf([] { EnsureDriver(); }), "Function not initialized : GetMxDriver");
  EXPECT_EQ(LoadedLibraries().Count(), 1);
}

TEST_F(DriverLoaderTest, DestinationLibraryWithoutMxDllLanguageFailsToo) {
  Install(TEST_ENGINE_NO_LANGUAGE, "qd32list.so");
  auto* loader = new TMxDestDllLoader(&LoadedLibraries());
  loader->SetName("QD32LIST");
  // A destination loader requires MxDllLanguage too, and MxDestDriver stays unresolved after the
  // failure.
  EXPECT_EQ(MessageOf([loader] { loader->Load(); }),
            "Proc MxDllLanguage not found in module QD32LIST.DLL");
  EXPECT_EQ(MessageOf([loader] { loader->GetDestDriver("Liste"); }),
            "Function not initialized : MxDestDriver");
}

TEST_F(DriverLoaderTest, CompleteDestinationLibraryLoads) {
  Install(TEST_ENGINE_COMPLETE, "QD32LIST.so");
  auto* loader = new TMxDestDllLoader(&LoadedLibraries());
  loader->SetName("QD32LIST");
  // The complete engine library loads as a destination loader as well; the same "Liste" request
  // that failed above now answers null.
  loader->Load();
  EXPECT_EQ(loader->Name(), "QD32LIST.DLL");
  EXPECT_EQ(loader->DllVersion(), "1.0.17");
  EXPECT_EQ(loader->GetDestDriver("Liste"), nullptr);
  // A destination library is no engine library.
  EXPECT_EQ(EngineLoader(), nullptr);
}

TEST_F(DriverLoaderTest, SecondEngineLoaderIsRefused) {
  Install(TEST_ENGINE_COMPLETE, "qd32odbc.so");
  SetArguments({"-dbeng", "ODBC"});
  EnsureDriver();
  ASSERT_EQ(LoadedLibraries().Count(), 1);
  // Constructing a second engine loader throws before it gets registered, so the count stays at 1.
  EXPECT_EQ(MessageOf([] { new TMxDBEngDllLoader(&LoadedLibraries()); }),
            "Try to load more than one database driver");
  EXPECT_EQ(LoadedLibraries().Count(), 1);

  // Another engine name after the driver went: its library would be a second one.
  DropEngineDriver();
  SetArguments({"-dbeng", "OTHER"});
  EXPECT_EQ(MessageOf([] { EnsureDriver(); }), "Try to load more than one database driver");
  EXPECT_EQ(LoadedLibraries().Count(), 1);

  // Once the libraries are gone, an engine loader may be made again.
  DestroyDrivers();
  EXPECT_EQ(EngineLoader(), nullptr);
  SetArguments({"-dbeng", "ODBC"});
  EXPECT_EQ(EnsureDriver().GetDriverName(), "Test engine complete");
}

TEST_F(DriverLoaderTest, UnloadedLoaderAnswersEmptyTextsAndRaisesForFunctions) {
  // Before Load the texts are empty and every function export raises with its own name.
  auto* loader = new TMxDBEngDllLoader(&LoadedLibraries());
  EXPECT_EQ(loader->Handle(), nullptr);
  EXPECT_EQ(loader->DllName(), "");
  EXPECT_EQ(loader->DllVersion(), "");
  EXPECT_EQ(loader->DllDescription(), "");
  EXPECT_EQ(MessageOf([loader] { loader->GetMxDriver(); }),
            "Function not initialized : GetMxDriver");
  EXPECT_EQ(MessageOf([loader] { loader->GetDestFileName(); }),
            "Function not initialized : GetDestFileName");
  EXPECT_EQ(MessageOf([loader] { loader->GetDatasourceFileName(); }),
            "Function not initialized : GetDatasourceFileName");
  EXPECT_EQ(MessageOf([loader] { loader->GetDestDriver("Excel"); }),
            "Function not initialized : MxDestDriver");
}

TEST_F(DriverLoaderTest, FindLoaderAddsDllToANameWithoutDot) {
  auto* lingo = new TDllLoader(&LoadedLibraries());
  lingo->SetName("LINGO32.DLL");
  auto* list = new TDllLoader(&LoadedLibraries());
  list->SetName("QD32LIST");  // never loaded: its name stays as given
  // FindLoader appends .DLL to a name without a dot; "LINGO32.so" has a dot and is compared as
  // given.
  EXPECT_EQ(LoadedLibraries().FindLoader("LINGO32"), lingo);
  EXPECT_EQ(LoadedLibraries().FindLoader("LINGO32.DLL"), lingo);
  EXPECT_EQ(LoadedLibraries().FindLoader("LINGO32.so"), nullptr);
  // Both lookups become QD32LIST.DLL, which does not match the stored name QD32LIST.
  EXPECT_EQ(LoadedLibraries().FindLoader("QD32LIST"), nullptr);
  EXPECT_EQ(LoadedLibraries().FindLoader("QD32LIST.DLL"), nullptr);
}

TEST_F(DriverLoaderTest, WithoutInstallationNothingIsLoadedFromTheSystemPath) {
  TempDir elsewhere;
  // Program directory, configuration file and environment variable are all pointed away, so no
  // installation directory is known.
  SetProgramDir(elsewhere.Path());
  SetRootDirConfFile(elsewhere / "missing.conf");
  EnvGuard noRoot("SORBELIN_ROOTDIR", std::nullopt);
  auto* loader = new TDllLoader(&LoadedLibraries());
  // A library every process has, found by the system loader if it were asked.
  loader->SetName("libc.so.6");
  std::string message = MessageOf([loader] { loader->Load(); });
  // The configuration file is reset right after Load, before any check can stop the test.
  SetRootDirConfFile("");
  EXPECT_EQ(message,
            "La bibliothèque libc.so.6 est introuvable : aucun répertoire d'installation n'est "
            "connu.");
  EXPECT_EQ(loader->Handle(), nullptr);
}

// A file that is there but no library: the file and the loader's own reason, on one line.
TEST_F(DriverLoaderTest, AFileThatIsNoLibraryGivesTheLoadersReason) {
  WriteBytes(root_ / "QD32BROKEN.so", "not a library");
  SetArguments({"-dbeng", "BROKEN"});
  // UnknownEngineText is empty while the file exists, even though loading it fails.
  EXPECT_EQ(UnknownEngineText("QD32BROKEN"), "") << "the file is there";
  std::string message = MessageOf([] { EnsureDriver(); });
  const std::string start =
      "La bibliothèque " + (root_ / "QD32BROKEN.so") + " ne peut pas être chargée : ";
  // rfind with position 0 checks that the message starts with the expected prefix; the loader's
  // reason follows, with no line break.
  EXPECT_EQ(message.rfind(start, 0), 0u) << message;
  EXPECT_GT(message.size(), start.size()) << "the loader's reason follows";
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
  // For a missing file the engine text wraps the same "not found" message.
  EXPECT_EQ(UnknownEngineText("QD32NOTHERE"),
            "Le moteur de bases de données QD32NOTHERE est inconnu : La bibliothèque "
            "QD32NOTHERE.so est introuvable dans " +
                RootDir() + ".");
}

}  // namespace
}  // namespace sorbelin::testing
