// Helpers of the driver tests: a temporary installation directory that RootDir finds, an
// empty command line, and the engine driver state of the process put back after each
// test (no driver, no loaded library; what a test puts in the services goes with the
// fixture's scope).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/DataIntf.h"
#include "drivers/MxIntf.h"
#include "drivers/MxLoaders.h"
#include "framework/MxCommandLine.h"
#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin::testing {

// A driver that does nothing but answer its name and say when it goes.
class StubDriver : public TMxDriver {
 public:
  explicit StubDriver(std::string name, std::function<void()> onDestroy = {})
      : name_(std::move(name)), onDestroy_(std::move(onDestroy)) {}
  ~StubDriver() override {
    if (onDestroy_) onDestroy_();
  }
  std::string GetDriverName() override { return name_; }
  std::string GetDriverVersion() override { return "1.0.17"; }
  TIMxDataset* OpenQuery(const uint8_t*, size_t, const std::string&, const std::string&,
                         const std::string&, const std::string&) override {
    return nullptr;
  }
  TIMxDataset* GetTable(const std::string&, const std::string&) override { return nullptr; }
  void DropView(const std::string&, const std::string&, const std::string&,
                const std::string&) override {}
  void GetTableNames(const std::string&, uint8_t*, size_t) override {}
  void GetDatabaseNames(uint8_t*, size_t) override {}
  void GetDriverNames(uint8_t*, size_t) override {}
  std::string GetDatabaseDriver(const std::string&) override { return {}; }
  std::string GetPassword(const std::string&) override { return {}; }
  std::string GetUserName(const std::string&) override { return {}; }
  void Cancel() override {}
  TObject* Connect(const std::string&, const std::string&, const std::string&) override {
    return ConnectAnswer ? ConnectAnswer() : nullptr;
  }

  std::function<TObject*()> ConnectAnswer;  // what Connect does (may raise)

 protected:
  std::unique_ptr<TIMxDataset> OpenValues(const std::string&, const std::string&,
                                          const std::string&, const std::string&) override {
    return nullptr;
  }
  const char* ValuesDatasetClass() const override { return "StubDataset"; }

 private:
  std::string name_;
  std::function<void()> onDestroy_;
};

class InstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDrivers();
    savedArguments_ = CommandLineArgs();
    SetCommandLine(std::vector<std::string>{});
    WriteBytes(root_ / kReferenceFileName, "");
    SetProgramDir(root_.Path());
  }
  void TearDown() override {
    ResetDrivers();
    SetProgramDir("");
    SetCommandLine(savedArguments_);
  }

  static void ResetDrivers() {
    DropEngineDriver();  // first: its code may live in a library
    DestroyLoadedLibraries();
  }
  // The installation's settings file, named in another case than the programs ask for.
  void WriteInstallSettings(const std::string& text) { WriteBytes(root_ / "Sorbelin.ini", text); }
  void SetArguments(std::vector<std::string> arguments) { SetCommandLine(std::move(arguments)); }

  TServicesScope services_;  // what a test puts in the services goes with it
  TempDir root_;
  RecordingHandler messages_;

 private:
  std::vector<std::string> savedArguments_;
};

}  // namespace sorbelin::testing
