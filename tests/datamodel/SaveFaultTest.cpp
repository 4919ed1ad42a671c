// The disk fills up while a data model is saved: the save fails with its message, the
// previous file and its backup stay as they were, and no temporary file is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datamodel/MxDm.h"
#include "framework/MxExceptions.h"
#include "framework/MxSafeWrite.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

std::vector<char> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST(SaveFaultTest, FullDiskLeavesTheModelAndItsBackupIntact) {
  RegisterDataModelClasses();
  class TempDir dir;
  fs::path file = dir / "SITE.MDD";
  TMxDataModel model;
  AddTestTable(model, 1, "CUSTOMER", "SALES", {{"CUSTNO"}, {"NAME"}});
  model.SaveToFile(file.string());  // the backup of the next save
  AddTestTable(model, 2, "ORDERS", "SALES", {{"ORDERNO"}, {"AMOUNT", "", 'N'}});
  model.SaveToFile(file.string());
  fs::path backup = BackupFileName(file.string());
  ASSERT_TRUE(fs::exists(backup));
  std::vector<char> savedFile = Bytes(file), savedBackup = Bytes(backup);

  // a model far larger than what the "disk" still takes
  for (int id = 3; id < 200; ++id)
    AddTestTable(model, id, "TABLE" + std::to_string(id), "SALES",
                 {{"FIELD_A"}, {"FIELD_B"}, {"FIELD_C"}, {"FIELD_D"}});
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // the process may write no file beyond 4 KiB: writes past it fail as on a full disk
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      model.SaveToFile(file.string());
    } catch (const EFCreateError& error) {
      _exit(error.Message().find("SITE.MDD") != std::string::npos ? 0 : 2);
    } catch (...) {
      _exit(3);
    }
    _exit(4);  // the save claimed success
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: message without the file name, 3: another error, "
                                       "4: the save succeeded";
  EXPECT_EQ(Bytes(file), savedFile);
  EXPECT_EQ(Bytes(backup), savedBackup);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2)
      << "no temporary file is left";
}

}  // namespace
}  // namespace sorbelin::testing
