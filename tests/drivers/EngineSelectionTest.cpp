// Which engine driver the process gets: the engine name from the start parameters or the
// installation's settings, driver classes compiled into the program, the test factory,
// the engine's file names and the order of the program's end.
#include <memory>
#include <string>
#include <vector>

#include "tests/drivers/DriverTestSupport.h"

namespace sorbelin::testing {
namespace {

using DriverEngineNameTest = InstallationTest;

// With no start parameters and no settings file, the engine name falls back to "QD32BDE".
TEST_F(DriverEngineNameTest, WithoutParameterOrSettingsFileIsQd32Bde) {
  EXPECT_EQ(EngineName(), "QD32BDE");
}

TEST_F(DriverEngineNameTest, WithoutKeyInSettingsFileIsQd32Bde) {
  // The key counts only under the [Config] section, so a DbEngine32 key under [Other] leaves the
  // default in place.
  WriteInstallSettings("[Config]\nScrambleMask=90\n[Other]\nDbEngine32=QD32ELSEWHERE\n");
  EXPECT_EQ(EngineName(), "QD32BDE");
}

TEST_F(DriverEngineNameTest, EmptyKeyMeansTheDefault) {
  // A key with an empty value is treated like a missing key and gives the default.
  WriteInstallSettings("[Config]\nDbEngine32=\n");
  EXPECT_EQ(EngineName(), "QD32BDE");
}

// The switch matches as "-dbeng" or "/DBENG", in either case and after other arguments; its value
// gets the prefix "QD32" and keeps its own case, so "odbc" becomes "QD32odbc".
TEST_F(DriverEngineNameTest, DbengParameterIsPrefixedWithQd32AsTyped) {
  SetArguments({"-dbeng", "ODBC"});
  EXPECT_EQ(EngineName(), "QD32ODBC");
  SetArguments({"query.mqr", "/DBENG", "odbc"});
  EXPECT_EQ(EngineName(), "QD32odbc");
}

TEST_F(DriverEngineNameTest, ParameterIsNotFoundByExtension) {
  // "xdbeng" ends with the name but is no parameter of that name.
  SetArguments({"xdbeng"});
  EXPECT_EQ(EngineName(), "QD32BDE");
}

TEST_F(DriverEngineNameTest, KeyOfTheInstallationSettingsFile) {
  // Section and key names match in any case, and the key's value is taken whole, with no "QD32"
  // prefix added.
  WriteInstallSettings("[config]\ndbengine32=QD32SPECIAL\n");
  EXPECT_EQ(EngineName(), "QD32SPECIAL");
}

// The start parameter is consulted before the settings file, so "-dbeng ODBC" overrides the
// configured "QD32SPECIAL".
TEST_F(DriverEngineNameTest, ParameterWinsOverTheKey) {
  WriteInstallSettings("[Config]\nDbEngine32=QD32SPECIAL\n");
  SetArguments({"-dbeng", "ODBC"});
  EXPECT_EQ(EngineName(), "QD32ODBC");
}

// The name is not cached: the settings file is read again on each call, so rewriting it between
// calls changes the answer.
TEST_F(DriverEngineNameTest, ReadAnewAtEveryCall) {
  WriteInstallSettings("[Config]\nDbEngine32=QD32FIRST\n");
  EXPECT_EQ(EngineName(), "QD32FIRST");
  WriteInstallSettings("[Config]\nDbEngine32=QD32SECOND\n");
  EXPECT_EQ(EngineName(), "QD32SECOND");
}

// --- driver classes compiled into the program ---

class DriverClassTest : public InstallationTest {
 protected:
  // Registers a class serving one engine name; counts the drivers it creates.
  void Register(const std::string& className, const std::string& engineName,
                std::string datasourceFile = {}, std::string destFile = {}) {
    TMxDriverClass driverClass;
    driverClass.ClassName = className;
    // The class serves exactly one engine name, compared with exact case.
    driverClass.IsDriverFor = [engineName](const std::string& name) { return name == engineName; };
    // Create captures this so that each driver it makes is recorded in created_, which lets tests
    // check whether a driver was made and how often.
    driverClass.Create = [this, className]() -> std::unique_ptr<TIMxDriver> {
      created_.push_back(className);
      return std::make_unique<StubDriver>(className);
    };
    // File-name functions are set only for non-empty names, so a class registered without them
    // stays without them and is expected to answer empty names.
    if (!datasourceFile.empty())
      driverClass.DatasourceFile = [datasourceFile] { return datasourceFile; };
    if (!destFile.empty()) driverClass.DestFile = [destFile] { return destFile; };
    services_->DriverClasses.push_back(std::move(driverClass));
  }

  // Class names in the order their drivers were created.
  std::vector<std::string> created_;
};

TEST_F(DriverClassTest, NoClassRegisteredAnswersNone) {
  EXPECT_EQ(GetClassByName("QD32BDE"), nullptr);
}

TEST_F(DriverClassTest, FirstRegisteredClassThatServesTheNameWins) {
  Register("TOtherDriver", "QD32OTHER");
  Register("TFirstBde", "QD32BDE");
  Register("TSecondBde", "QD32BDE");
  // Classes are searched in registration order, so "TSecondBde" is shadowed by "TFirstBde", and a
  // name no class serves yields null.
  const TMxDriverClass* found = GetClassByName("QD32BDE");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ClassName, "TFirstBde");
  ASSERT_NE(GetClassByName("QD32OTHER"), nullptr);
  EXPECT_EQ(GetClassByName("QD32OTHER")->ClassName, "TOtherDriver");
  EXPECT_EQ(GetClassByName("QD32ODBC"), nullptr);
}

TEST_F(DriverClassTest, RegisteredClassServesTheDefaultEngineAndNoLibraryLoads) {
  Register("TOtherDriver", "QD32OTHER");
  Register("TBdeDriver", "QD32BDE");
  EXPECT_EQ(EngineDriver(), nullptr);
  // EnsureDriver builds the driver from the matching compiled-in class, so no library is loaded
  // and no loader exists.
  TIMxDriver& driver = EnsureDriver();
  EXPECT_EQ(driver.GetDriverName(), "TBdeDriver");
  EXPECT_EQ(EngineDriver(), &driver);
  EXPECT_EQ(LoadedLibraries().Count(), 0);
  EXPECT_EQ(EngineLoader(), nullptr);
  // Made once, then kept.
  EXPECT_EQ(&EnsureDriver(), &driver);
  EXPECT_EQ(created_, std::vector<std::string>{"TBdeDriver"});
}

TEST_F(DriverClassTest, RegisteredClassServesAConfiguredEngine) {
  Register("TBdeDriver", "QD32BDE");
  Register("TOtherDriver", "QD32OTHER");
  WriteInstallSettings("[Config]\nDbEngine32=QD32OTHER\n");
  EXPECT_EQ(EnsureDriver().GetDriverName(), "TOtherDriver");
  EXPECT_EQ(LoadedLibraries().Count(), 0);
}

// Asking for file names looks up the class only; no driver is created and no library is loaded.
TEST_F(DriverClassTest, FileNamesComeFromTheClassWithoutCreatingTheDriver) {
  Register("TBdeDriver", "QD32BDE", "BDESQL.MXF", "BDEDEST.MXF");
  EXPECT_EQ(DatasourceFileName(), "BDESQL.MXF");
  EXPECT_EQ(DestFileName(), "BDEDEST.MXF");
  EXPECT_EQ(EngineDriver(), nullptr);
  EXPECT_TRUE(created_.empty());
  EXPECT_EQ(LoadedLibraries().Count(), 0);
}

TEST_F(DriverClassTest, ClassWithoutFileFunctionsAnswersEmptyNames) {
  Register("TBdeDriver", "QD32BDE");
  EXPECT_EQ(DatasourceFileName(), "");
  EXPECT_EQ(DestFileName(), "");
  EXPECT_EQ(EngineDriver(), nullptr);
}

TEST_F(DriverClassTest, TestFactoryComesBeforeTheEngineName) {
  Register("TBdeDriver", "QD32BDE");
  // A factory in the services takes precedence over the engine name and the registered classes.
  services_->DriverFactory = [] { return std::make_unique<StubDriver>("factory"); };
  EXPECT_EQ(EnsureDriver().GetDriverName(), "factory");
  EXPECT_TRUE(created_.empty());
  // The factory's driver stays until it is dropped; then the engine name decides again.
  services_->DriverFactory = nullptr;
  EXPECT_EQ(EnsureDriver().GetDriverName(), "factory");
  // Dropping clears only the current driver, so the next EnsureDriver consults the engine name
  // again.
  DropEngineDriver();
  EXPECT_EQ(EngineDriver(), nullptr);
  EXPECT_EQ(EnsureDriver().GetDriverName(), "TBdeDriver");
  EXPECT_EQ(GetClassByName("QD32BDE")->ClassName, "TBdeDriver") << "dropping keeps the classes";
}

TEST_F(DriverClassTest, FactoryDriverComesWithoutFileNames) {
  services_->DriverFactory = [] { return std::make_unique<StubDriver>("factory"); };
  EXPECT_EQ(DatasourceFileName(), "");
  EXPECT_EQ(DestFileName(), "");
  ASSERT_NE(EngineDriver(), nullptr);
  EXPECT_EQ(EngineDriver()->GetDriverName(), "factory");
  EXPECT_EQ(LoadedLibraries().Count(), 0);
}

TEST_F(DriverClassTest, FactoryThatGivesNothingIsRefused) {
  services_->DriverFactory = [] { return std::unique_ptr<TIMxDriver>(); };
  // A factory that returns null makes EnsureDriver throw EMxInternal and leaves no driver behind.
  EXPECT_THROW(EnsureDriver(), EMxInternal);
  EXPECT_EQ(EngineDriver(), nullptr);
}

TEST_F(DriverClassTest, ProgramEndDestroysDriverThenRegistryThenLibraries) {
  // The pointer is static so that the capture-free lambdas and the local destructor can reach the
  // events vector.
  static std::vector<std::string>* order = nullptr;
  std::vector<std::string> events;
  order = &events;
  TMxDriverClass driverClass;
  driverClass.ClassName = "TBdeDriver";
  driverClass.IsDriverFor = [](const std::string& name) { return name == "QD32BDE"; };
  driverClass.Create = [] {
    return std::make_unique<StubDriver>("bde", [] { order->push_back("driver"); });
  };
  services_->DriverClasses.push_back(std::move(driverClass));
  // CleanUpDestinations runs while the registry is cleared, and it records whether any classes
  // remain at that point.
  services_->CleanUpDestinations = [] {
    // The driver classes are gone by now.
    order->push_back(GetClassByName("QD32BDE") ? "registry with classes" : "registry");
  };
  EnsureDriver();
  // A library entry (never loaded) that says when it goes.
  struct RecordingLoader : TDllLoader {
    using TDllLoader::TDllLoader;
    ~RecordingLoader() override { order->push_back("library"); }
  };
  // The entry is handed to LoadedLibraries through its constructor, and the test expects
  // DestroyDrivers to delete it, which records "library".
  new RecordingLoader(&LoadedLibraries());
  // The expected order is the driver first, then the registry, then the libraries; afterwards no
  // driver, class or library entry remains.
  DestroyDrivers();
  // The pointer is cleared before events goes out of scope, so no later callback can write through
  // it.
  order = nullptr;
  EXPECT_EQ(events, (std::vector<std::string>{"driver", "registry", "library"}));
  EXPECT_EQ(EngineDriver(), nullptr);
  EXPECT_EQ(GetClassByName("QD32BDE"), nullptr);
  EXPECT_EQ(LoadedLibraries().Count(), 0);
}

}  // namespace
}  // namespace sorbelin::testing
