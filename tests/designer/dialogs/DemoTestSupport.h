// The dialogs' tests on the demo installation: a copy of the demo database, model and
// query in the test's installation directory, with the destination catalogue and the SQL
// dialects of the embedded engine, and the query loaded with a login.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "datamodel/MxGlob.h"
#include "destinations/MxDest.h"
#include "query/MxQuery.h"
#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {

class DemoTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    RegisterQueryClasses();
    const std::string built = SORBELIN_TEST_INSTALL_DIR;
    for (const char* name :
         {"ALIASES.INI", "DEMO.MDD", "DEMO.MQR", "BDEDST32.MXF", "BDEDRIV.MXF", "data/DEMO.DB"}) {
      ASSERT_TRUE(std::filesystem::exists(built + "/" + name)) << name << ": build the demo";
      std::filesystem::create_directories(
          std::filesystem::path(InstallDir() + "/" + name).parent_path());
      std::filesystem::copy_file(built + "/" + name, InstallDir() + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    DestinationCatalogue().LoadFromFile(InstallDir() + "/BDEDST32.MXF");
    DbEngDatasources().LoadFromFile(InstallDir() + "/BDEDRIV.MXF");
  }
  void TearDown() override {
    query_.reset();
    DestroyDestinationCatalogue();
    DbEngDatasources().Clear();
    SettingsTest::TearDown();
  }

  // Loads a query file; with a user name, that login is used instead of the services'.
  TMxQuery& LoadQuery(const std::string& fileName, const std::string& user = "demo",
                      const std::string& password = "demo") {
    query_ = std::make_unique<TMxQuery>();
    if (!user.empty()) query_->SetLogin(user, password);
    query_->LoadFromFile(fileName);
    return *query_;
  }
  TMxQuery& LoadDemoQuery() { return LoadQuery(InstallDir() + "/DEMO.MQR"); }

  // The reference tables of the installation (totals, operators, field types) copied in
  // and loaded by a query global of the test's own; the test sets it to none at the end.
  void LoadQueryReferenceTables() {
    const std::string built = SORBELIN_TEST_INSTALL_DIR;
    for (const char* name : {"FILCHECK.MXF", "FORCHECK.MXF", "OPER.MXF", "FLDTYPES.MXF"})
      std::filesystem::copy_file(built + "/" + name, InstallDir() + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    SetQueryGlobal(std::make_unique<TMxQueryGlobal>(nullptr, "BDEDST32.MXF", "BDEDRIV.MXF"));
    QueryGlobal()->LoadReferenceTables();
  }

  std::unique_ptr<TMxQuery> query_;
};

}  // namespace sorbelin::testing
